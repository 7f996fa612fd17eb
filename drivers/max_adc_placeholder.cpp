// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/max_adc.h"
#include "drivers/placeholder.h"

// Accepts the creation of an ADC device but none of its operations. Creation checks both pointers,
// logs and returns TAVIK_OK without attaching the table entry; the other functions log their name
// and return TAVIK_UNSUPPORTED_DEV.
tavik_status max_adc_create(i2c_dev* dev, const max_adc_info* table) {
    CHECK_PARAM(dev);
    CHECK_PARAM(table);
    DRIVER_PLACEHOLDER();
    return TAVIK_OK;
}

tavik_status max_adc_attach(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// Values, selection and count are left unwritten, so a caller must not pass them to the fill
// functions after this status.
tavik_status max_adc_query(i2c_dev*, double*, uint8_t*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status max_add_fill_volt_req(i2c_dev*, const double*, uint8_t, volt_info*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status max_add_fill_power_req(i2c_dev*, const double*, uint8_t, power_reading*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status max_add_fill_power_req_fixed_ps(i2c_dev*, const double*, uint8_t, power_reading*, uint8_t,
                                             uint8_t, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status max_adc_get_volt_sensors(i2c_dev*, uint32_t*, sensor_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
