/*
 * Lets callers that hold only a device record work the expander pins. A pin call checks its
 * arguments, tests the device type, takes the driver state out of the record and hands it to the
 * expander driver, whose status it passes on. Pins are named directly or through a component; two
 * of the component calls look the pin name up first and then go through the by-name calls. Nothing
 * is stored here, since the state belongs to the record. The last calls serve an ADT7470 and an
 * LTC4151 and do their own type test.
 */
#include "access/device/gpio_pins.h"

#include <cstdio>
#include <cstring>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/adt7470.h"
#include "drivers/gpio_expander.h"

namespace {

// Decides by the recorded device type alone, so a true answer does not promise that the record
// already holds a driver state.
bool is_expander(const i2c_dev* dev) {
    return com_is_gpio_type(dev->dev_info.type);
}

// Null when the record holds no state or another driver's state, because state_as casts
// dynamically. The type test in GPIO_GATE does not rule that out, so a null can still be handed to
// the driver.
gpio_state* gpio_of(i2c_dev* dev) {
    return dev->extra_info.state_as<gpio_state>();
}

}  // namespace

// Only an expander's state is a gpio_state: every call refuses other devices before
// reaching the driver, as the gated ones must anyway.
#define GPIO_GATE(dev)                    \
    do {                                  \
        if (!is_expander(dev))            \
            return TAVIK_UNSUPPORTED_DEV; \
    } while (0)

tavik_status id_gpio_init(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // Has to follow the null check on dev, because the gate reads the device type through that
    // pointer. The calls below keep the same order.
    GPIO_GATE(dev);
    return gp9505_init(gpio_of(dev));
}

tavik_status id_gpio_init_pin(i2c_dev* dev, const char* pin) {
    CHECK_PARAM(dev);
    CHECK_PARAM(pin);
    GPIO_GATE(dev);
    return gpio_init_pin(gpio_of(dev), pin);
}

tavik_status id_gpio_init_pin_by_comp(i2c_dev* dev, const char* comp) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    GPIO_GATE(dev);
    return gpio_init_pin_by_comp(gpio_of(dev), comp);
}

tavik_status id_gpio_set_default_pins(i2c_dev* dev, const gpio_topology* pins) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    // A null table is not refused at this level; the driver receives it as given.
    return gpio_set_default_pins(gpio_of(dev), pins);
}

tavik_status id_set_gpio_pin(i2c_dev* dev, const char* pin, uint8_t value) {
    CHECK_PARAM(dev);
    CHECK_PARAM(pin);
    GPIO_GATE(dev);
    return gpio_set_pin(gpio_of(dev), pin, value);
}

tavik_status id_set_gpio_pin_conf(i2c_dev* dev, const char* pin, uint8_t direction) {
    CHECK_PARAM(dev);
    CHECK_PARAM(pin);
    GPIO_GATE(dev);
    return gpio_set_pin_conf(gpio_of(dev), pin, direction);
}

tavik_status id_gpio_up_out(i2c_dev* dev, uint8_t level) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_up_out(gpio_of(dev), level);
}

tavik_status id_gpio_update_reset(i2c_dev* dev, const gpio_reset_req* reqs, uint32_t count) {
    CHECK_PARAM(dev);
    // A null array is refused even when count is 0.
    CHECK_PARAM(reqs);
    GPIO_GATE(dev);
    return gp9505_update_reset(gpio_of(dev), reqs, count);
}

// Only dev is checked here; pin and value reach the driver as the caller gave them. The same holds
// for the lookups by component that follow, up to the presence query.
tavik_status id_gpio_get_pin_value(i2c_dev* dev, const char* pin, uint8_t* value) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_pin_val(gpio_of(dev), pin, value);
}

tavik_status id_gpio_get_pin_value_memo(i2c_dev* dev, const char* pin, cpld_read_memo* memo, uint8_t* value) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_pin_val_memo(gpio_of(dev), pin, memo, value);
}

tavik_status id_gpio_get_pin_by_comp(i2c_dev* dev, const char* comp, const char** pin) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_pin_by_comp(gpio_of(dev), comp, pin);
}

tavik_status id_gpio_get_input_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_input_val_by_comp(gpio_of(dev), comp, value);
}

tavik_status id_gpio_get_output_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_output_val_by_comp(gpio_of(dev), comp, value);
}

tavik_status id_gpio_get_conf_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_conf_val_by_comp(gpio_of(dev), comp, value);
}

tavik_status id_gpio_get_present(i2c_dev* dev, const char* comp, uint8_t* present) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    GPIO_GATE(dev);
    return gp9505_get_present(gpio_of(dev), comp, present);
}

tavik_status id_gpio_get_pins(i2c_dev* dev, const gpio_topology** pins) {
    CHECK_PARAM(dev);
    CHECK_PARAM(pins);
    GPIO_GATE(dev);
    const gpio_state* gpio = gpio_of(dev);
    // This call reads a field of the state itself instead of passing the pointer on, so an
    // expander without a state must be stopped here. The caller receives a pointer to the table
    // the state refers to, not a copy, and must not free it.
    CHECK_PARAM(gpio);
    *pins = gpio->pins;
    return TAVIK_OK;
}

tavik_status id_gpio_find_comp_with_type(i2c_dev* dev, const char* comp, uint32_t role) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    GPIO_GATE(dev);
    return gp9505_find_comp_with_type(gpio_of(dev), comp, role);
}

// A CPLD or sensor carries no expander power pin: nothing to find, nothing to fail.
tavik_status id_gpio_find_pwr_pin(i2c_dev* dev, const char* comp) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    if (!is_expander(dev))
        return TAVIK_OK;
    return gpio_find_pwr_pin(gpio_of(dev), comp);
}

tavik_status id_gpio_check_pwr_on(i2c_dev* dev, const char* comp, uint8_t* powered) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    CHECK_PARAM(powered);
    // For a device that is not an expander, TAVIK_OK comes back with *powered unwritten, so the
    // caller must set a starting value and cannot take the status as proof of an answer.
    if (!is_expander(dev))
        return TAVIK_OK;
    return gp9505_check_pwr_on(gpio_of(dev), comp, powered);
}

tavik_status id_gpio_get_pin_val_by_comp_and_type(i2c_dev* dev, const char* comp, uint32_t role,
                                                  uint8_t* value) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    CHECK_PARAM(value);
    GPIO_GATE(dev);
    return gpio_pin_val_by_comp_and_type(gpio_of(dev), comp, role, value);
}

tavik_status id_gpio_get_health(i2c_dev* dev, const char* comp, uint8_t* health) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    CHECK_PARAM(health);
    GPIO_GATE(dev);
    // A name too long for the buffer loses its suffix and is then simply not found.
    char name[256];
    // Health is an ordinary input pin filed under a derived component name: "FAN1" is looked up as
    // "FAN1:HEALTH". The suffix takes 7 characters and the terminator one, so a component name of
    // up to 248 characters fits whole.
    snprintf(name, sizeof(name), "%s:HEALTH", comp);
    return gpio_get_input_val_by_comp(gpio_of(dev), name, health);
}

// Nine characters are compared, so the cache exception is a prefix match: "LEDS_GP_2" and
// "LEDS_GP_27" keep the cache, "LEDS_GP_1" does not. The first failing step ends the call: a
// failed cache drop leaves the pin untouched, while a failed final write leaves it already
// configured as an output.
tavik_status id_gpio_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    GPIO_GATE(dev);
    // A cached output byte may be older than the chip's (another master, a module power
    // cycle); writing it back would undo those changes. The "LEDS_GP_2" LEDs are blinked
    // often and only by us, so they keep the cache.
    if (strncmp(comp, "LEDS_GP_2", 9) != 0)
        CHECK_RC(id_cleanup_gpio_cache(dev));
    const char* pin = nullptr;
    CHECK_RC(gpio_get_pin_by_comp(gpio_of(dev), comp, &pin));
    CHECK_RC(id_set_gpio_pin_conf(dev, pin, 0));
    CHECK_RC(id_set_gpio_pin(dev, pin, value));
    return TAVIK_OK;
}

// Same lookup as for an output, but direction 1 makes the pin an input, no level is written, and
// the caches are left as they are.
tavik_status id_gpio_config_input_pin_by_comp(i2c_dev* dev, const char* comp) {
    CHECK_PARAM(dev);
    CHECK_PARAM(comp);
    GPIO_GATE(dev);
    const char* pin = nullptr;
    CHECK_RC(gpio_get_pin_by_comp(gpio_of(dev), comp, &pin));
    CHECK_RC(id_set_gpio_pin_conf(dev, pin, 1));
    return TAVIK_OK;
}

tavik_status id_gpio_up_led_pins(i2c_dev* dev, const char* comp, led_pin_info* pins, int32_t* count,
                                 uint32_t role, uint32_t capacity) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    // Besides the state, the driver is given the device record itself, unlike in the other pin
    // calls.
    return gpio_up_led_pins(gpio_of(dev), comp, pins, count, role, dev, capacity);
}

tavik_status id_set_int_masks(i2c_dev* dev) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_set_int_masks(gpio_of(dev));
}

tavik_status id_gpio_get_all_int_comp_info(i2c_dev* dev, gpio_int_comp* comps, uint8_t* count, uint8_t* flag,
                                           uint32_t capacity) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_all_int_comp_info(gpio_of(dev), comps, count, flag, capacity);
}

tavik_status id_gpio_get_int_mask(i2c_dev* dev, uint32_t role, const char* comp, uint32_t* mask) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_get_int_mask(gpio_of(dev), role, comp, mask);
}

tavik_status id_read_full_gpio(i2c_dev* dev) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    // An unnamed device logs an empty string, because a null pointer for %s is undefined
    // behaviour.
    TAVIK_LOG_D("-D- Full GPIO %s\n", dev->hier_name ? dev->hier_name : "");
    return gpio_read_full_input(gpio_of(dev));
}

tavik_status id_gpio_update_int_cache(i2c_dev* dev) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_update_int_cache(gpio_of(dev));
}

tavik_status id_is_input_gpio_cached(i2c_dev* dev, uint8_t* cached) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gpio_input_is_cached(gpio_of(dev), cached);
}

tavik_status id_up_pwr_on(i2c_dev* dev, const char* comp, uint8_t value) {
    CHECK_PARAM(dev);
    GPIO_GATE(dev);
    return gp9505_up_pwr_on(gpio_of(dev), comp, value);
}

tavik_status id_clean_fan_int(i2c_dev* dev) {
    CHECK_PARAM(dev);
    if (dev->dev_info.type != ADT7470)
        return TAVIK_UNSUPPORTED_DEV;
    // The bus handle and slave address are passed beside the state, taken from the same record.
    return adt_clean_fan_int(dev->extra_info.state_as<adt_state>(), dev->mfile, dev->dev_info.slave_addr);
}

tavik_status id_check_device_availability(i2c_dev* dev, uint8_t* available) {
    CHECK_PARAM(dev);
    CHECK_PARAM(available);
    if (dev->dev_info.type != LTC4151)
        return TAVIK_UNSUPPORTED_DEV;
    // The byte itself is discarded; only the status of the read counts. Any failure, whatever its
    // cause, becomes 0 in *available.
    uint8_t byte = 0;
    *available = id_read_addr(dev, 1, &byte, 1) == TAVIK_OK ? 1 : 0;
    return TAVIK_OK;
}
