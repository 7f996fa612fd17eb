// The device look-up and failure lines of the device commands.

#include "cli/cmd_device.h"

#include <cstdio>

#include "api/mi_inventory.h"
#include "common/names.h"

namespace cli {

// Looks devices up by name and prints the failure line where a step fails, so callers only pass
// the status on. locate_typed_device builds on locate_device, and both report through
// print_failure, which ends its message with print_status_line.
void print_status_line(tavik_status rc) {
    printf(": %s (%d)\n", status_name(rc), rc);
}

void print_failure(const char* format, const char* arg, tavik_status rc) {
    printf("-E- tavik: ");
    printf(format, arg);
    print_status_line(rc);
}

tavik_status locate_device(mi_handle* handle, const char* name, uint32_t* dhndl) {
    const tavik_status rc = mi_get_dev_by_name(handle, name, dhndl);
    if (rc != TAVIK_OK)
        print_failure("Failed to locate device %s ", name, rc);
    return rc;
}

tavik_status locate_typed_device(mi_handle* handle, const char* name, uint32_t* dhndl, uint32_t* type) {
    tavik_status rc = locate_device(handle, name, dhndl);
    if (rc != TAVIK_OK)
        return rc;
    // *dhndl is read only after the look-up has succeeded; its failure was already printed there.
    rc = mi_get_i2c_dev_type(handle, *dhndl, type);
    if (rc != TAVIK_OK)
        print_failure("Failed get type for device %s ", name, rc);
    return rc;
}

}  // namespace cli
