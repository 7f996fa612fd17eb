// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "drivers/tps_status.h"

tavik_status id_get_tps_status(subsystem*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status get_all_tps(subsystem*, subsystem*, dev_name_list*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
