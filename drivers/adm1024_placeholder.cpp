// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/adm1024.h"
#include "drivers/placeholder.h"

// Success here comes with a null record, so a caller has to test the pointer as well as the
// status.
tavik_status adm_get_regs_info(i2c_dev* dev, adm_regs_info* records, adm_regs_info** record) {
    CHECK_PARAM(dev);
    CHECK_PARAM(records);
    CHECK_PARAM(record);
    *record = nullptr;
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Returns TAVIK_OK without assigning *state, which keeps whatever the caller had in it. An OK is
// therefore no proof that a driver state exists.
tavik_status adm_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm_regs_info*) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status adm_clean_regs_info(adm_regs_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

// Unlike the set-up calls above, which return TAVIK_OK, the calls that work on the chip answer
// TAVIK_UNSUPPORTED_DEV.
tavik_status adm_startup(i2c_dev*, bus_stream*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The query record is not written, so its fields hold only what the caller put there.
tavik_status adm_query_all(i2c_dev*, bus_stream*, uint8_t, adm_query_info*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm_get_volt(i2c_dev*, bus_stream*, uint8_t, adm_query_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm_get_temp(i2c_dev*, bus_stream*, uint8_t, uint32_t, adm_query_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm_query_volt(i2c_dev*, bus_stream*, uint8_t, monitor_volt_list*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm_query_temp(i2c_dev*, bus_stream*, uint8_t, monitor_temp_list*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// The return type has no room for a status, so -1.0 stands for "no expected value". The row
// pointer is not written either.
double adm_get_expected_volt(adm_state*, const char*, adm_volt_req**) {
    DRIVER_PLACEHOLDER();
    return -1.0;
}

tavik_status adm_update_reg(double, adm_state*, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm_set_threshold(i2c_dev*, bus_stream*, uint8_t, double, double) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Neither the count nor the array is filled; check the status before using them.
tavik_status adm_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status adm_get_temp_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
