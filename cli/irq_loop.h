#pragma once

// The interrupt service loop: a handle of its own subscribed to the kernel interrupt service,
// and a worker that handles each notification (mastership, leaf and spine cards, fans and
// supplies, ASIC health, alarms, the PRELLIX doorbell) until a termination signal.

#include <cstdint>

#include "common/status.h"

// The start-up, then the worker until a termination signal ends the process (mode 0 master,
// any other slave). With a turn limit the event loop ends after that many receives, in the
// calling thread, and the handle is closed. A failed start-up, or a failed connection,
// registration or subscription of the worker with the kernel interrupt service, prints its line
// whatever the debug level and answers its status, the process unregistered and disconnected
// from the service; a loop that ran answers 0.
tavik_status irq_work_thread_create(uint8_t mode);

// The pieces irq_work_thread_create runs, for a test that drives them one by one: the start-up
// (the loop's handle open, the modules listed, the PRELLIX located), the worker (set-up, then
// the event loop; it answers what the set-up answered), and the release of the handle and the
// streams.
tavik_status irq_loop_start(uint8_t mode);
tavik_status irq_loop_work();
void irq_loop_release();

// A test seam: when set, each step of the worker's set-up after the registration
// ("mi_get_interrupts_capability", "mi_set_interrupts_capability", "mi_subscribe_interrupts")
// that succeeded asks it with its name, and any answer but TAVIK_OK becomes the step's answer.
// Null in production.
using irq_set_up_hook_fn = tavik_status (*)(const char* step);
void irq_loop_set_set_up_hook(irq_set_up_hook_fn fn);

// The termination steps: the line "irq_thread_termination <signum>" whatever the debug level,
// the PRELLIX stopped and the modules unsubscribed (master mode), the chassis unsubscribed, the
// event loop told to end, the process unregistered and the service disconnected. It waits for
// a worker's set-up under way; a worker that has not begun its set-up then makes none. The
// caller ends the process.
void irq_thread_termination(int signum);

// The receive's report of a bus error (84), a recovered error (85) or a false alarm (86):
// after a bus error the main bus is probed and reset when stuck.
void irq_rx_err_handler_callback(tavik_status status);
