// The firmware of the battery-backed supplies, battery units and TPS53679 regulators: whether a
// burn runs on the unit, and the version it reports.

#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "drivers/regulators.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"

namespace {

// The unit's update status while it is in programming mode: "ISP no Error" between blocks,
// "ISP Busy" while it writes.
constexpr uint8_t kIspNoError = 0x30;
constexpr uint8_t kIspBusy = 0x36;

constexpr uint32_t kVersionOk = 0;
constexpr uint32_t kVersionFailed = 8;

}  // namespace

tavik_status id_get_dev_fw_upgrade_status(i2c_dev* dev, uint8_t* busy) {
    CHECK_PARAM(dev);
    CHECK_PARAM(busy);
    CHECK_RC(id_support_dev_fw(dev));
    *busy = 0;
    uint8_t status = 0;
    tavik_status rc = TAVIK_OK;
    switch (dev->dev_info.type) {
    case PMBUS_PS_BBU:
    case PMBUS_PS_FAN:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        rc = pmbus_ps_get_fw_upgrade_status(dev->companion, &status);
        break;
    case SBS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        rc = sbs_bbu_get_fw_upgrade_status(dev->companion, &status);
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    CHECK_RC(rc);
    if (status == kIspNoError || status == kIspBusy) {
        TAVIK_LOG_N("%s(%d) device %s FW burn status 0x%02x %s\n", __func__, __LINE__,
                    dev->dev_info.name ? dev->dev_info.name : "", status, isp_status_name(status));
        *busy = 1;
    }
    return TAVIK_OK;
}

tavik_status id_get_dev_fw_version(i2c_dev* dev, dev_fw_ver_info* version) {
    CHECK_PARAM(dev);
    CHECK_PARAM(version);
    CHECK_RC(id_support_dev_fw(dev));
    const uint32_t type = dev->dev_info.type;
    if (type < PMBUS_PS_BBU)
        return TAVIK_UNSUPPORTED_DEV;
    tavik_status rc = TAVIK_OK;
    switch (type) {
    case PMBUS_PS_BBU:
    case SBS_BBU: {
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        uint8_t busy = 0;
        if (id_get_dev_fw_upgrade_status(dev, &busy) == TAVIK_OK && busy) {
            version->query_status = QS_BUSY_FW_BURN;
            return TAVIK_OK;
        }
        rc = type == PMBUS_PS_BBU ? pmbus_ps_get_fw_version(dev->companion, version)
                                  : sbs_bbu_get_fw_version(dev->companion, version);
        break;
    }
    case TPS53679:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        rc = tps53679_get_revision(dev->companion, version);
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    version->query_status = rc == TAVIK_OK ? kVersionOk : kVersionFailed;
    return rc;
}
