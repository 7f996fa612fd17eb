#pragma once

// GPIO expanders PCA9505, PCA9555 and MCP23017 (device types 5 to 7): pins by position
// or by component, register caches, QSFP classification, interrupt masks.

#include <cstdint>
#include <memory>

#include "access/bus/write_back.h"
#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct gpio_topology;  // catalogue pin table of one expander
struct cpld_read_memo;

constexpr int GPIO_MAX_PORTS = 5;

// Register kinds, in the order the caches are walked: output levels reach the chip before
// the direction turns pins to outputs.
enum gpio_reg_kind : uint32_t {
    GPIO_REG_INPUT = 0,
    GPIO_REG_OUTPUT = 1,
    GPIO_REG_P_INV = 2,
    GPIO_REG_IO_CONF = 3,
    GPIO_REG_MASK = 4,
    GPIO_REG_KINDS = 5,
};

// One pin of a query, filled per pin-table row; the texts are borrowed from the table.
struct gpio_pin_state {
    const char* pin;
    uint32_t role;
    uint8_t conf;   // direction bit, 1 = input
    uint8_t value;  // pin level
    uint8_t mask;
    uint8_t pinv;
    const char* comp;
    const char* desc;
};

// One component with an interrupt pin and the level read from it.
struct gpio_int_comp {
    const char* comp;  // borrowed from the pin table
    uint8_t value;
};

// A reset pin (by component name) and the level to drive on it.
struct gpio_reset_req {
    const char* comp;
    uint8_t value;
};

struct gpio_cache_entry {
    uint8_t snapshot;        // input kind: the value at the last interrupt-cache update
    uint8_t value;           // register image
    uint8_t is_updated;      // 1: the image matches the chip
    uint8_t snapshot_valid;  // input kind: a snapshot was taken
    // A register read as 0xFF may be a chip that stopped driving the bus: before the image goes
    // back to the chip, such a read is read again (write_back.h).
    uint8_t unsettled;  // 1: the image is a 0xFF read that no second read has confirmed
    uint8_t changed;    // the bits this driver set in the image since it was read
};

struct gpio_state : driver_state {
    gpio_cache_entry cache[GPIO_REG_KINDS][GPIO_MAX_PORTS] = {};
    const gpio_topology* pins = nullptr;  // borrowed from the catalogue
    bus_stream* mfile = nullptr;          // borrowed
    uint8_t slave = 0;
    uint32_t type = 0;  // dev_type 5, 6 or 7
    uint8_t is_qsfp = 0;
    uint32_t qsfp_type = 0;
    i2c_dev* dev = nullptr;  // owning device, borrowed
    // The last register whose reads did not settle, for the failure line of a default pin.
    uint8_t unsettled_reg = 0;
    write_back_reads unsettled_reads;
};

tavik_status gp9505_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, bus_stream* mfile,
                           uint8_t slave, const gpio_topology* pins, uint32_t type);
tavik_status gp9505_destroy(std::unique_ptr<driver_state> state);
tavik_status gp9505_init(gpio_state* gpio);
// `capacity` records; a table with more rows fails before any is written.
tavik_status gp9505_query(gpio_state* gpio, gpio_pin_state* pins, uint32_t capacity);
// The level of the component's power-on pin; a latch read as 0xFF stands only when the chip says
// so again (write_back.h), as the answer decides whether the pin is written.
tavik_status gp9505_check_pwr_on(gpio_state* gpio, const char* comp, uint8_t* powered);
tavik_status gp9505_find_comp_with_type(gpio_state* gpio, const char* comp, uint32_t role);
tavik_status gp9505_get_is_qsfp(gpio_state* gpio, uint8_t* is_qsfp);
tavik_status gp9505_get_present(gpio_state* gpio, const char* comp, uint8_t* present);
tavik_status gp9505_get_qsfp_type(gpio_state* gpio, uint32_t* qsfp_type);
tavik_status gp9505_up_pwr_on(gpio_state* gpio, const char* comp, uint8_t level);
tavik_status gp9505_update_reset(gpio_state* gpio, const gpio_reset_req* reqs, uint32_t count);

tavik_status gpio_set_mfile(gpio_state* gpio, bus_stream* mfile);
tavik_status gpio_set_default_pins(gpio_state* gpio, const gpio_topology* pins);
tavik_status gpio_clean_cache(gpio_state* gpio);
tavik_status gpio_clean_input_cashe(gpio_state* gpio);
tavik_status gpio_dump(gpio_state* gpio, const gpio_pin_state* pins);
tavik_status gpio_find_pwr_pin(gpio_state* gpio, const char* comp);
// The count is a byte, as the interrupt loop keeps it; `flag` may be null. More interrupt
// components than `capacity` fail before the list is written past its end.
tavik_status gpio_get_all_int_comp_info(gpio_state* gpio, gpio_int_comp* comps, uint8_t* count, uint8_t* flag,
                                        uint32_t capacity);
tavik_status gpio_get_input_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value);
// The level an output drives, its latch read as gp9505_check_pwr_on reads it.
tavik_status gpio_get_output_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value);
tavik_status gpio_get_conf_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value);
tavik_status gpio_get_int_mask(gpio_state* gpio, uint32_t role, const char* comp, uint32_t* mask);
tavik_status gpio_get_pin_by_comp(gpio_state* gpio, const char* comp, const char** pin);
tavik_status gpio_get_pin_val(gpio_state* gpio, const char* pin, uint8_t* value);
// The same, each input port read once per `memo` (null: always read).
tavik_status gpio_get_pin_val_memo(gpio_state* gpio, const char* pin, cpld_read_memo* memo, uint8_t* value);
tavik_status gpio_init_pin(gpio_state* gpio, const char* pin);
tavik_status gpio_init_pin_by_comp(gpio_state* gpio, const char* comp);
tavik_status gpio_input_is_cached(gpio_state* gpio, uint8_t* cached);
tavik_status gpio_pin_val_by_comp_and_type(gpio_state* gpio, const char* comp, uint32_t role, uint8_t* value);
tavik_status gpio_read_full_input(gpio_state* gpio);
tavik_status gpio_set_int_masks(gpio_state* gpio);
tavik_status gpio_set_pin(gpio_state* gpio, const char* pin, uint8_t level);
tavik_status gpio_set_pin_conf(gpio_state* gpio, const char* pin, uint8_t direction);
// `capacity`: the records left in the caller's array; one pin more fails before it is written.
tavik_status gpio_up_led_pins(gpio_state* gpio, const char* led, led_pin_info* pins, int32_t* count,
                              uint32_t role, i2c_dev* owner, uint32_t capacity);
tavik_status gpio_up_out(gpio_state* gpio, uint8_t on);
tavik_status gpio_update_int_cache(gpio_state* gpio);

// Colour and active level of an LED pin from the texts of its LED description.
tavik_status update_led_info(led_pin_info* led, const char* color, const char* level);
// "H" 1, "L" 0.
tavik_status parse_led_bit_status(const char* level, uint32_t* value);
// 1 for the roles the expander reads, 0 for those it drives.
int gpio_pin_type_is_input(uint32_t role);
// Port and bit of a "p.b" pin name on a chip of `ports` ports.
tavik_status gpio_parse_pin_name(const char* pin, int ports, uint8_t* port, uint8_t* bit);
