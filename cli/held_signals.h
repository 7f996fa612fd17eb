#pragma once

// The termination signals held back while a command writes firmware, so that the command,
// and the programmer it starts, run to their end and the process ends with its status.

#include <csignal>

// The line that answers a termination signal, in the handler and after a hold.
constexpr char k_not_stopped_line[] = "-I- It is not allowed to stop tavik by Ctrl C\n";

// While it lives, SIGINT, SIGTERM and SIGHUP are blocked in the calling thread (a programmer
// the command starts runs out of the terminal's reach besides: Host::run_shielded). When it
// ends, the actions that were in force when it began are put back and the signals that came
// are taken off (the line above is printed once when there was one) before they are
// unblocked: none reaches a handler installed meanwhile, which would end the process with 0,
// and one that comes after the last look meets the caller's own action, as it would after
// the command. A signal that the caller had blocked already stays blocked and pending for
// the caller. An inactive hold changes nothing. `before_unblock`, when given, runs between
// the last look and the unblock: a test's way into that moment.
class held_signals {
public:
    explicit held_signals(bool active, void (*before_unblock)() = nullptr);
    ~held_signals();
    held_signals(const held_signals&) = delete;
    held_signals& operator=(const held_signals&) = delete;

private:
    static constexpr int k_count = 3;
    static constexpr int k_signals[k_count] = {SIGINT, SIGTERM, SIGHUP};

    // Takes off the held signals that are pending: whether there was one.
    bool take_pending() const;

    bool active_;
    void (*before_unblock_)();
    sigset_t held_;                     // the signals this hold blocked
    struct sigaction before_[k_count];  // their actions when it began
};
