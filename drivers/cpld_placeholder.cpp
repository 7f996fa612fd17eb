// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/cpld.h"
#include "drivers/placeholder.h"

tavik_status cpld_create(i2c_dev* dev, cpld_reg_map* map, uint32_t, uint8_t, uint8_t,
                         std::unique_ptr<driver_state>* state) {
    CHECK_PARAM(dev);
    CHECK_PARAM(map);
    CHECK_PARAM(state);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status cpld_destroy(std::unique_ptr<driver_state>) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status cpld_get_pin_val_by_name(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_init(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_input_val_by_comp(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_output_val_by_comp(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_conf_val_by_comp(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_present(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_check_pwr_on(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_pin_by_comp(i2c_dev*, const char*, const char**) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_find_comp_with_type(i2c_dev*, const char*, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_find_pwr_pin(i2c_dev*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_set_pin(i2c_dev*, const char*, uint32_t, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_susbsytem_set_pin_value(subsystem*, const char*, int32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_up_pwr_on(i2c_dev*, const char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_set_out_pin_by_comp(i2c_dev*, const char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_up_led_pins(i2c_dev*, const char*, led_pin_info*, int32_t*, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_set_default_pins(i2c_dev*, const void*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_dev_set_default_pins(i2c_dev*, gpio_pin_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_init_pin(i2c_dev*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_up_out(i2c_dev*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_config_input_pin_by_comp(i2c_dev*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_pin_val_by_comp_and_type(i2c_dev*, const char*, uint32_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_all_int_comp_info(i2c_dev*, gpio_int_comp*, uint8_t*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_slot_num(i2c_dev*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_int_mask(i2c_dev*, uint32_t, const char*, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_set_pin_conf(i2c_dev*, const char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_update_int_cache(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_clean_input_cashe(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_read_reg(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_write_reg(i2c_dev*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_write_reg_with_mask(i2c_dev*, const char*, uint8_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_toggle_reg(i2c_dev*, const char*, uint8_t, uint32_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_version(i2c_dev*, uint8_t, uint8_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_get_pn(i2c_dev*, uint8_t, uint8_t, uint16_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_cpld_set_upgrade(i2c_dev*, uint8_t, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status get_all_cplds(subsystem*, subsystem*, dev_name_list*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_get_cpld_version(subsystem*, const char*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_update_cpld(subsystem*, const char*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
