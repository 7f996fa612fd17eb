#pragma once

// The LED records of a subsystem: one per LED name of its board, with the pins that show
// each of its colours by pin role.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct subsystem;

constexpr int ST_LED_MAX_PINS = 12;

struct st_led_rec {
    const char* name;
    int32_t num_in;  // role LED_IN
    led_pin_info in[ST_LED_MAX_PINS];
    int32_t num_ctrl;  // role LED_CTRL
    led_pin_info ctrl[ST_LED_MAX_PINS];
    int32_t num_out;  // role LED_OUT
    led_pin_info out[ST_LED_MAX_PINS];
    int32_t num_fw;  // role FW_CTRL
    led_pin_info fw[1];
};

// One record per name, each with the pins of every pin-carrying device of the record that
// show that LED; on failure no record is left.
tavik_status st_init_leds(subsystem* subsys, const char* const* names, uint32_t count);
// Fills `pins` with the LED's pins of role `role` (LED_IN, LED_OUT, LED_CTRL: up to
// ST_LED_MAX_PINS; FW_CTRL: one). A device with more pins than room left fails before
// anything is written past the list.
tavik_status st_update_led_pins(subsystem* subsys, const char* led_name, led_pin_info* pins, int32_t* count,
                                uint32_t role);
// Frees the records when the count and the array are set and clears the array; always 0.
tavik_status st_free_leds(subsystem* subsys);
