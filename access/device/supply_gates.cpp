/*
 * Three gates tell whether a supply's chips may be read now; each writes *query_status only when
 * it blocks the read.
 */
#include "access/device/supply_gates.h"

#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "drivers/driver_records.h"
#include "tree/st_device_services.h"

bool ps_health_ok(i2c_dev* dev, i2c_dev* module_dev, uint32_t* query_status) {
    uint8_t health = 0;
    if (st_get_parent_ps_health(module_dev->parent_subsystem, &health) != TAVIK_OK) {
        *query_status = QS_ERROR;
        return false;
    }
    uint8_t module_health = 0;
    // The health byte is read only after a good pin. A device without a parent counts as bad
    // health, yet a failed byte read does not block.
    if (health == 0 || !dev->parent_subsystem ||
        (st_get_i2c_health_status(dev->parent_subsystem, &module_health) == TAVIK_OK && module_health == 0)) {
        *query_status = QS_BAD_PS_HEALTH;
        return false;
    }
    return true;
}

bool ps_pcf_health_ok(i2c_dev* dev, uint32_t* query_status) {
    constexpr int kReads = 6;
    uint8_t health = 0;
    // The first 0 passes: readings 1, 1, 0 stop at the third, while six nonzero readings are
    // refused. A failed read ends the loop at once.
    for (int read = 0; read < kReads; ++read) {
        if (st_get_parent_ps_health(dev->parent_subsystem, &health) != TAVIK_OK) {
            *query_status = QS_ERROR;
            return false;
        }
        if (health == 0)
            return true;
    }
    *query_status = QS_BAD_PS_HEALTH;
    return false;
}

bool ps_fw_burn_running(i2c_dev* dev, uint32_t* query_status) {
    uint8_t burning = 0;
    // A failed status query counts as no burn running.
    if (id_get_dev_fw_upgrade_status(dev, &burning) != TAVIK_OK || !burning)
        return false;
    if (query_status)
        *query_status = QS_BUSY_FW_BURN;
    return true;
}
