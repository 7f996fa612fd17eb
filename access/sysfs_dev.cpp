#include "access/sysfs_dev.h"

// Placeholder until the kernel-device access is built: every access fails as a bus failure.
tavik_status sysfs_read(i2c_dev*, uint32_t, uint8_t*, uint32_t, uint8_t, uint8_t) { return TAVIK_CR_ERROR; }
tavik_status sysfs_write(i2c_dev*, uint32_t, const uint8_t*, uint32_t, uint8_t, uint8_t) {
    return TAVIK_CR_ERROR;
}
