// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "power/quenta.h"

// Gives each entry point of the quenta family a body that runs DRIVER_PLACEHOLDER and answers
// TAVIK_UNSUPPORTED_DEV. The parameters are unnamed, so the bodies cannot reach the device or fill
// an output. Callers have to go by the status and take nothing from the pointers they passed.
tavik_status _id_query_quenta(i2c_dev*, quenta_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status _id_get_quenta(i2c_dev*, uint32_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status _id_set_quenta(i2c_dev*, uint32_t, const char*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status _id_get_quenta_int(i2c_dev*, uint32_t*, uint32_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status _id_dump_quenta_regs(const quenta_info*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status _id_quenta_read(i2c_dev*, uint32_t, uint32_t, int32_t*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status _id_quenta_write(i2c_dev*, uint32_t, uint32_t, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
