#pragma once

// The watchdog service loop of `wd_handler_debug`: with a management handle of its own it
// configures and enables the management board's watchdogs and keeps them from expiring until a
// termination signal ends the process.

#include <atomic>
#include <cstdint>

#include "cli/loops.h"
#include "common/status.h"

constexpr int WD_LOOP_WATCHDOGS = 4;

// One thread's view: the loop's modules and handle (main instance only), its termination flag
// and, per watchdog 1 to 4, whether it is served (the main instance keeps the capability words).
struct wd_loop_data {
    loop_modules mods;
    std::atomic<uint8_t> term;
    uint32_t enabled[WD_LOOP_WATCHDOGS];
    // Main instance: what the capability query, the configuration or the enabling answered
    // when it failed, else 0. Written by the main thread, read after its join.
    tavik_status started;
};

// The start-up, then the threads of the mode (0 normal, 1 no reboot, 2 the CPLD watchdog; any
// other starts none) until a termination signal ends the process. With a turn limit n the
// bodies run in the calling thread: n clearing passes each, or in mode 2 the timer window
// changes every n passes, n times; then the handle is closed. A failed start-up, capability
// query, configuration or enabling prints its line whatever the debug level and answers its
// status; a loop that ran answers 0.
tavik_status wd_work_thread_create(uint8_t mode);

// The threads of the mode on a started loop (`main` holds the handle), joined; the handle and
// the streams stay as they are. Answers the main thread's failed step, else 0. Tests run it on
// a tree they adjusted.
tavik_status wd_run_mode(wd_loop_data* main, uint8_t mode);

// The termination steps: the line "wd_thread_termination <signum>" whatever the debug level;
// the caller ends the process.
void wd_thread_termination(int signum);
