// Device-layer readings that are not built yet. Each answers TAVIK_UNSUPPORTED_DEV and
// touches neither the device nor the record; the tree's gatherers then mark the record
// with query status 1. What replaces them:
//   id_get_fw_ver, id_get_fit_min_ver, id_dev_fw_burn: the firmware issue.

#include "access/device/dev_readings.h"
#include "common/log.h"

namespace {

tavik_status not_built(const char* what) {
    TAVIK_LOG_D("%s: not built yet\n", what);
    return TAVIK_UNSUPPORTED_DEV;
}

}  // namespace

tavik_status id_get_fw_ver(i2c_dev*, fw_ver_info*) {
    return not_built(__func__);
}
tavik_status id_get_fit_min_ver(i2c_dev*, fw_ver_info*) {
    return not_built(__func__);
}
tavik_status id_dev_fw_burn(i2c_dev*, const char*) {
    return not_built(__func__);
}
