// Entry points of the CPLD driver that are not built yet: versions and part numbers, field
// upgrade (see drivers/placeholder.h).

#include "drivers/cpld.h"
#include "drivers/placeholder.h"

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
