// The status of a module's TPS53679 regulators, which a status pin of the module's monitoring
// device carries, and the list of those regulators.

#include "drivers/tps_status.h"

#include <cstdio>

#include "access/device/gpio_pins.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "drivers/gpio_expander.h"
#include "tree/st_device_services.h"

namespace {

// Room for the pin name with its slot suffix; snprintf cuts a longer name to 127 characters and
// the null.
constexpr size_t kPinNameSize = 128;

}  // namespace

// The bus type is judged before the device type, so a device on any other bus answers TAVIK_ERROR
// even if its type is listed below.
tavik_status tps_get_input_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    CHECK_PARAM(dev);
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
    case BUS_TYPE_LPC:
    case BUS_TYPE_FW:
    case BUS_TYPE_FS:
        break;
    default:
        return TAVIK_ERROR;
    }
    switch (dev->dev_info.type) {
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
        return id_cpld_get_input_val_by_comp(dev, comp, value);
    // These kinds answer TAVIK_OK with *value left as the caller had it, so a caller that needs a
    // known value sets it before the call.
    case CPLD_PORT:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_UNIFIED:
    case PSEUDO_FW:
    case CPLD_LED:
    case CPLD_GearBox:
        return TAVIK_OK;
    default:
        // Only an expander's own state answers for its pins.
        if (!dev->extra_info.state_as<gpio_state>())
            return TAVIK_UNSUPPORTED_DEV;
        return id_gpio_get_input_val_by_comp(dev, comp, value);
    }
}

// The slot suffix needs both a subsystem and a type lookup that succeeds; a null subsystem or a
// failed lookup gives the plain name. A slot named "A" on a CPU module gives "TPS_STATUS:A". A
// null or zero-sized buffer is left alone.
void tps_status_pin_name(char* buf, size_t size, subsystem* subsys) {
    if (!buf || size == 0)
        return;
    uint32_t type = 0;
    const char* slot = nullptr;
    if (subsys && st_get_subsystem_type(subsys, &type) == TAVIK_OK && type == SUBSYS_CPU_X86_COMEX) {
        st_get_slot_name(subsys, &slot);
        snprintf(buf, size, "TPS_STATUS:%s", text(slot));
        return;
    }
    snprintf(buf, size, "%s", "TPS_STATUS");
}

tavik_status id_get_tps_status(subsystem* subsys, uint8_t* status) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(status);
    char pin[kPinNameSize];
    tps_status_pin_name(pin, sizeof(pin), subsys);
    i2c_dev* monitor = nullptr;
    tavik_status rc = st_db_find_int_dev(subsys, "INT_MONITOR", &monitor);
    // The pin name was built from the module itself and stays so when the parent's monitor is
    // used; on a CPU module its slot suffix then tells which module is meant.
    if (rc != TAVIK_OK) {
        subsystem* parent = st_get_parent(subsys);
        rc = parent ? st_db_find_int_dev(parent, "INT_MONITOR", &monitor) : TAVIK_UNSUPPORTED_SUBSYS;
    }
    CHECK_RC(rc);
    rc = tps_get_input_val_by_comp(monitor, pin, status);
    *status &= 3;
    CHECK_RC(rc);
    return TAVIK_OK;
}

// No monitor lookup and no fallback to the parent: `dev` itself is asked, and its value is passed
// on without the two-bit mask.
tavik_status id_tps_get_status(i2c_dev* dev, uint8_t* status) {
    CHECK_PARAM(dev);
    CHECK_PARAM(status);
    char pin[kPinNameSize];
    tps_status_pin_name(pin, sizeof(pin), dev->parent_subsystem);
    CHECK_RC(tps_get_input_val_by_comp(dev, pin, status));
    return TAVIK_OK;
}

tavik_status get_all_tps(subsystem* root, subsystem* subsys, dev_name_list* list) {
    CHECK_PARAM(root);
    CHECK_PARAM(subsys);
    CHECK_PARAM(list);
    *list = dev_name_list{};
    const char* shown = "";
    st_get_display_name(subsys, &shown);
    i2c_dev** devs = nullptr;
    int32_t num_devs = 0;
    CHECK_RC(st_get_i2c_devs(subsys, &devs, &num_devs));
    uint32_t count = 0;
    for (int32_t i = 0; i < num_devs; ++i) {
        if (!devs[i] || devs[i]->dev_info.type != TPS53679)
            continue;
        if (count < DEV_NAME_LIST_MAX)
            snprintf(list->names[count], sizeof(list->names[count]), "%s", text(devs[i]->dev_info.name));
        // Counting goes on past the last name slot, while storing stops there, so the error below
        // can log the real number. With room for four and six regulators found, four names are
        // stored, count reaches 6, and the list is answered with count 0.
        ++count;
        TAVIK_LOG_D("%s %s tps device %d: %s\n", __func__, shown, count, text(devs[i]->hier_name));
    }
    if (count > DEV_NAME_LIST_MAX) {
        TAVIK_LOG_E("%s tps_num %d for subsystem %s greater %d\n", __func__, count, shown, DEV_NAME_LIST_MAX);
        list->count = 0;
        return TAVIK_BAD_SUBSYSTEM;
    }
    list->count = count;
    return TAVIK_OK;
}
