#pragma once

// The LED records of a subsystem: one per LED name of its board, with the pins that show
// each of its colours by pin role; reading, setting and listing the LEDs through them. Also
// the management spines of a chassis (which child is this CPU's main spine, which the other
// CPU's) and the temperature-controller test of the boards that gate it by a pin.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct subsystem;
struct i2c_dev;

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

// ---- Reading and setting LEDs ----

// One LED of a listing: its name (at most 49 characters, zero-terminated) and its led_color.
constexpr int ST_LED_NAME_SIZE = 52;
constexpr int ST_LED_NAME_MAX = 49;
struct st_led_state {
    char name[ST_LED_NAME_SIZE];
    uint32_t color;
};

// Without `leds`, *count becomes the subsystem's LED count and nothing is read. With it,
// *count is the room of the array on entry: every LED's name, and unless `names_only` its
// colour read now, fill it in order, and *count becomes the number filled. A subsystem with
// more LEDs than room answers TAVIK_ERROR with the array full. The input caches of the LED_IN
// devices are dropped first (more than five such devices: TAVIK_INT_ERROR before any read);
// on a CPLD each LED register is read once per listing. A dry run reads every colour as 0.
tavik_status st_get_leds(subsystem* subsys, int32_t names_only, st_led_state* leds, int32_t* count);
// The colour one LED shows now, from its LED_OUT pins and its firmware-controlled pin.
tavik_status update_leds_color(subsystem* subsys, const st_led_rec* led, uint32_t* color);
// Drops the input caches of the (at most five) devices that carry the LED_IN pins.
tavik_status cleanup_gpio_cashes(subsystem* subsys);
// Drives the LED `name` to `color`. On boards 63 and 87 "PS" names the third LED. An unknown
// name answers TAVIK_UNKNOWN_LED_NAME; a colour none of an expander LED's pins shows goes to
// its firmware-controlled pin, and without one answers TAVIK_UNSUPPORTED_COLOR with nothing
// written; so does a colour for which a CPLD LED has no row.
tavik_status st_set_led(subsystem* subsys, const char* name, uint32_t color);
// Drives one pin list towards `color`; `force` drives every expander pin to its own level.
tavik_status set_led_out(subsystem* subsys, const led_pin_info* pins, int32_t count, uint32_t color,
                         uint8_t force);
// 0 when `color` is 0, all ones, or the colour of one of the pins; else TAVIK_UNSUPPORTED_COLOR.
tavik_status st_is_led_color_supported(const led_pin_info* pins, int32_t count, uint32_t color);

// A board of type 12 lets its temperature controller work while pin "0.1" of its first
// interrupt-source expander reads 1; every other board always does.
tavik_status st_can_temp_controller_work(subsystem* subsys, uint8_t* can_work);

// ---- Management spines ----

// The direct child named `spine_name`; a null name (a board without spines) answers
// TAVIK_UNSUPPORTED_SUBSYS, a missing child the look-up's status.
tavik_status st_get_mgmt_spine_pointer(subsystem* subsys, subsystem** spine, const char* spine_name);
tavik_status st_get_mgmt_spine_name(subsystem* subsys, uint32_t* hndl, const char* spine_name);
tavik_status st_get_main_spine(subsystem* subsys, uint32_t* hndl);
tavik_status st_get_other_main_spine(subsystem* subsys, uint32_t* hndl);
tavik_status st_get_other_main_spine_pointer(subsystem* subsys, subsystem** spine);
// A truth value in the status position: 0 when `subsys` is the root's other main spine, 1
// when it is not; the look-up's failure otherwise.
tavik_status st_is_other_main_spine(subsystem* root, subsystem* subsys);
// 1 on a root other than type 1; there, st_is_other_main_spine of the device's subsystem.
tavik_status st_is_other_spine_of_felnor(subsystem* root, i2c_dev* dev);
