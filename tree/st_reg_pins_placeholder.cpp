// Pin access that is not built yet. Each of these answers TAVIK_UNSUPPORTED_DEV and touches
// nothing:
//   id_reg_set_pin, id_reg_set_out_pin_by_comp, id_reg_init, id_reg_up_out,
//   id_reg_get_slot_num.
// The pins issue replaces this file with the dispatch to the GPIO-expander and CPLD drivers.

#include "common/log.h"
#include "tree/st_reg_pins.h"

tavik_status id_reg_set_pin(i2c_dev*, const char*, uint32_t, uint8_t) {
    TAVIK_LOG_D("%s: pin access not built yet\n", __func__);
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_reg_set_out_pin_by_comp(i2c_dev*, const char*, uint8_t) {
    TAVIK_LOG_D("%s: pin access not built yet\n", __func__);
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_reg_init(i2c_dev*) {
    TAVIK_LOG_D("%s: pin access not built yet\n", __func__);
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_reg_up_out(i2c_dev*, uint8_t) {
    TAVIK_LOG_D("%s: pin access not built yet\n", __func__);
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_reg_get_slot_num(i2c_dev*, uint8_t*) {
    TAVIK_LOG_D("%s: pin access not built yet\n", __func__);
    return TAVIK_UNSUPPORTED_DEV;
}
