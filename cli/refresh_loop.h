#pragma once

// The refresh service loop (the module tree refreshed once a minute with a handle of its own),
// the `-refresh` stress loop of the front end, and `show refresh`.

#include <cstdint>

#include "common/status.h"

struct mi_handle;

// The loop's start-up, then the worker until a termination signal ends the process (mode 0
// master, any other slave). With a turn limit the worker runs that many cycles in the calling
// thread and the handle is closed. A start-up that fails prints its line whatever the debug
// level and answers its status; a loop that ran answers 0.
tavik_status refresh_work_thread_create(uint8_t mode);
// The termination steps: the line "refresh_thread_termination <signum>" whatever the debug
// level, and the per-module traces; the caller ends the process.
void refresh_thread_termination(int signum);

// Up to 10 scans of the handle's tree, waiting for a key between scans that found nothing; the
// modules a scan changed are listed, and leaf and spine cards among them are powered on.
tavik_status refresh_stress_loop(mi_handle* handle);
