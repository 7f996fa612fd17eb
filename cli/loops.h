#pragma once

// What the front end's service loops share: their start-up (the bus streams, a management
// handle of their own, the list of the chassis' modules), the thread that ends the process
// when a termination signal arrives, the mode word of their debug commands, and a turn limit
// that lets a test run a loop for a few cycles in the foreground.

#include <cstddef>
#include <cstdint>

#include "common/status.h"

struct bus_stream;
struct mi_handle;

// A loop refuses a chassis with this many subsystems or more (the root included).
constexpr uint32_t LOOP_MAX_MODULES = 1024;
constexpr size_t LOOP_NAME_LEN = 64;

// A loop's view of the chassis, filled by loop_start_up.
struct loop_modules {
    uint32_t handles[LOOP_MAX_MODULES];  // from the root (255) on
    // Per list index: the type of a present leaf or spine module, else 0.
    uint32_t types[LOOP_MAX_MODULES];
    uint32_t mod_count;
    bus_stream* mfile;   // "/dev/i2c-1"
    bus_stream* mfile2;  // "/dev/i2c-0"
    mi_handle* handle;
    uint8_t slave;  // 0 master, 1 slave
    // Set by the watchdog loop before its start-up: its lines are "-WD-" traces, and each
    // module's line follows "Subystem number <index>".
    uint8_t watchdog;
};

// Called after each listed subsystem's readings, with its list index.
using loop_module_fn = void (*)(loop_modules* mods, uint32_t index, void* ctx);

// The start-up the loops share, after their own start notice: opens the two bus streams and
// the loop's own handle (system type detected, master mode forced, HA open), lists the
// subsystems, and reads and traces each one (only the root in slave mode), keeping its display
// name in `names` when given. A failure prints its line whatever the debug level, closes what
// was opened and answers its status.
tavik_status loop_start_up(loop_modules* mods, uint8_t mode, char (*names)[LOOP_NAME_LEN],
                           loop_module_fn each = nullptr, void* ctx = nullptr);
// A loop's trace line: "-IRQ- tavik: " or, for the watchdog loop, "-WD- tavik: ", then the
// text. It is printed when the loop's trace switch is on, and whatever the debug level when
// `failed`: a step that ends the loop always says which one.
void loop_trace(const loop_modules* mods, bool failed, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Closes the second and the main stream; the handle stays open.
void loop_close_streams(loop_modules* mods);
// Closes the handle and the streams (a loop that ran out of turns).
void loop_shut_down(loop_modules* mods);

// Blocks SIGINT, SIGHUP and SIGTERM in the calling thread, and so in every thread it starts
// afterwards, and starts the thread that waits for them: the first one runs `steps` with the
// signal number, then standard output is flushed and the process ends with status 0. Signal
// context is never used, so the steps may print and call the management interface.
tavik_status loop_watch_termination(void (*steps)(int signum));

// The mode word of a loop's debug command: none gives 0; one word is read as a number
// (decimal, 0x hexadecimal, leading-0 octal, up to the first character that does not fit) and
// kept to its low eight bits. More words print "<command> command requires 0 or 1 parameters"
// and answer -1.
int loop_mode_word(const char* command, int argc, char** argv, uint8_t* mode);

// 0 in production: a loop runs until a termination signal. With n, a loop runs n cycles in the
// calling thread, blocks no signal, starts no thread, and then closes its handle and streams.
void loop_set_turn_limit(uint32_t turns);
uint32_t loop_turn_limit();

// In a dry run: prints "<command> needs the hardware; it does not run in a dry run" and
// answers TAVIK_UNSUPPORTED_FEATURE. TAVIK_OK otherwise. A loop asks after its usage checks and
// before it opens anything.
tavik_status loop_refuse_dry_run(const char* command);

// Whether a subsystem type is a leaf or spine module, as the loops count them.
bool loop_is_leaf_or_spine(uint32_t type);
