// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/led_info.h"
#include "drivers/placeholder.h"

tavik_status get_led_info(const char*, char*, char*, char*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}
