#pragma once

// The termination signals held back while a command writes firmware, so that the command,
// and the programmer it starts, run to their end and the process ends with its status.

#include <csignal>

// The line that answers a termination signal, in the handler and after a hold.
constexpr char k_not_stopped_line[] = "-I- It is not allowed to stop tavik by Ctrl C\n";

// While it lives, SIGINT, SIGTERM and SIGHUP are blocked in the calling thread; the programs
// it starts inherit the mask, so a Ctrl-C at the terminal stops them neither. When it ends,
// the signals that came are taken off (the line above is printed once when there was one)
// before they are unblocked, so none reaches the handler that would end the process with 0.
// A signal that the caller had blocked already stays blocked and pending for the caller.
// An inactive hold changes nothing.
class held_signals {
public:
    explicit held_signals(bool active);
    ~held_signals();
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    bool active_;
    sigset_t held_;  // the signals this hold blocked
};
