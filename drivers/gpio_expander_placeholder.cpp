// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/gpio_expander.h"
#include "drivers/placeholder.h"

// Stands in for the expander driver with bodies that touch no chip, register cache or pin table.
// Creation and destruction report TAVIK_OK, while the other entry points here end in
// TAVIK_UNSUPPORTED_DEV, so a device can be set up and torn down but the first real operation on
// it reports that it is unsupported. Those other functions leave their parameters unnamed, so
// arguments are neither checked nor used and output arguments keep whatever the caller put there.
// No state passes from one call to the next, so call order does not affect the results.
tavik_status gp9505_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, bus_stream*, uint8_t,
                           const gpio_topology* pins, uint32_t) {
    // Only these three pointers are checked; the stream, slave address and type are unnamed and
    // have no effect on the result.
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(pins);
    DRIVER_PLACEHOLDER();
    // OK is returned without assigning *state, so the caller's pointer still holds what it held
    // before the call.
    return TAVIK_OK;
}

// The state is taken by value, so a caller has to move its unique_ptr in; the object is freed when
// the parameter goes out of scope, and an empty pointer frees nothing.
tavik_status gp9505_destroy(std::unique_ptr<driver_state>) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// This is the first step of the create, init, use sequence that reports the device as unsupported.
tavik_status gp9505_init(gpio_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gp9505_query(gpio_state*, gpio_pin_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gp9505_check_pwr_on(gpio_state*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// There is no output argument, so the status is the whole answer: a caller that takes any result
// but OK as "no such component" will see none.
tavik_status gp9505_find_comp_with_type(gpio_state*, const char*, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gp9505_get_is_qsfp(gpio_state*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gp9505_get_present(gpio_state*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gp9505_get_qsfp_type(gpio_state*, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gp9505_up_pwr_on(gpio_state*, const char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gp9505_update_reset(gpio_state*, const gpio_reset_req*, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_set_mfile(gpio_state*, bus_stream*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_set_default_pins(gpio_state*, const gpio_topology*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_clean_cache(gpio_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_clean_input_cashe(gpio_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_dump(gpio_state*, const gpio_pin_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_find_pwr_pin(gpio_state*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Neither the list nor the count is written, so a caller must test the status before looping up to
// the count.
tavik_status gpio_get_all_int_comp_info(gpio_state*, gpio_int_comp*, uint8_t*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_get_input_val_by_comp(gpio_state*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_get_output_val_by_comp(gpio_state*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_get_conf_val_by_comp(gpio_state*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_get_int_mask(gpio_state*, uint32_t, const char*, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The pin name pointer is left unset; using it without testing the status would follow whatever it
// held before.
tavik_status gpio_get_pin_by_comp(gpio_state*, const char*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_get_pin_val(gpio_state*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_init_pin(gpio_state*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_init_pin_by_comp(gpio_state*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_input_is_cached(gpio_state*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_pin_val_by_comp_and_type(gpio_state*, const char*, uint32_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_read_full_input(gpio_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_set_int_masks(gpio_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_set_pin(gpio_state*, const char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_set_pin_conf(gpio_state*, const char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_up_led_pins(gpio_state*, const char*, led_pin_info*, int32_t*, uint32_t, i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_up_out(gpio_state*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status gpio_update_int_cache(gpio_state*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status update_led_info(led_pin_info*, const char*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
