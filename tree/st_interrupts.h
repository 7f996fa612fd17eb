#pragma once

// Interrupts found by polling: the management module's first-level GPIO latches the
// interrupt outputs of its second-level GPIOs and of the modules; each module's own
// first-level GPIO latches those of its devices.

#include <cstdint>

#include "common/status.h"

struct subsystem;

// One module that interrupted, and why.
struct st_int_info {
    uint32_t mask;
    uint32_t shndl;
};

// Mask bits the poll sets itself; every other bit comes from the GPIOs' interrupt rows.
constexpr uint32_t ST_INT_MODULE_PRESENCE = 0x1;
constexpr uint32_t ST_INT_FAN_SPEED = 0x10;
constexpr uint32_t ST_INT_DEV_PRESENCE = 0x40;

// `int_mode`: 0 reads every first-level GPIO, 2 reads every GPIO (the open's mode), any other
// value takes the management module's GPIOs from their caches where they hold.
constexpr uint32_t ST_INT_MODE_READ = 0;
constexpr uint32_t ST_INT_MODE_CACHED = 1;
constexpr uint32_t ST_INT_MODE_READ_ALL = 2;

// At most this many GPIOs are queued for the read after a poll, and this many interrupt
// components are listed per GPIO.
constexpr uint32_t ST_INT_MAX_GPIOS = 50;
constexpr uint32_t ST_INT_MAX_COMPS = 50;
// A module with more fan readings than this gets no fan-interrupt clean-up.
constexpr int32_t ST_INT_MAX_FANS = 15;

// One poll of the root: fills `out` with {mask, module handle} for every module that
// interrupted (`max` must leave room for each child) and answers TAVIK_MORE_INTS when
// interrupts are still pending after it. On a failure `count` says what was listed.
tavik_status st_get_interrupts(subsystem* root, st_int_info* out, uint32_t max, int32_t* count,
                               uint32_t int_mode);
// At open: reads the subsystem's first-level GPIO and the second-level GPIOs it names.
tavik_status init_interrupts_gpio(subsystem* subsys);
// When the children are built: arms the interrupt masks of the subsystem's GPIO expanders.
tavik_status set_int_masks(subsystem* subsys);
