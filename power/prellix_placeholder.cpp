// Entry points of a driver family that is not built yet (see drivers/placeholder.h).

#include "drivers/placeholder.h"
#include "power/prellix.h"

// Every function here answers without touching its arguments: the parameters have no names, so
// counts, data buffers and the bitmap keep whatever the caller put in them. The status functions
// run DRIVER_PLACEHOLDER() and hand back TAVIK_UNSUPPORTED_DEV, so a caller must check the status
// before it uses an output.
tavik_status prellix_query(i2c_dev*, prellix_block*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status prellix_read(i2c_dev*, uint8_t, uint32_t, int32_t*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status prellix_fruread(i2c_dev*, uint8_t, uint32_t, int32_t*, uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status prellix_write(i2c_dev*, uint8_t, uint32_t, const uint8_t*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status prellix_dirty(i2c_dev*, uint32_t*, uint8_t[32]) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status prellix_startinit(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status prellix_stopinit(i2c_dev*, uint8_t) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status prellix_uninit(i2c_dev*) {
    DRIVER_PLACEHOLDER();
    return TAVIK_UNSUPPORTED_DEV;
}

// With no status to return, this one gives its caller no sign that nothing was dumped.
void prellix_dump(const prellix_block*, uint8_t) {
    DRIVER_PLACEHOLDER();
}
