/*
 * Leads from a port number to a cage name, from there to the cage's device, and then to the select
 * and reset pins that carry the same name. Routing and freeing a port both start in present_cage,
 * so neither drives a pin for an unknown port or an empty cage. The select and reset devices come
 * from the record and may be missing on a board. The presence checks at the end compare a pin with
 * the recorded state and report the result without storing it in the record themselves.
 */
#include "tree/st_qsfp.h"

#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/driver_records.h"
#include "tree/catalogue.h"
#include "tree/st_bus_owner.h"
#include "tree/st_device_services.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

// The select and reset pins of a cage carry the cage's name. On a board whose two groups sit
// in one CPLD both pins share that name, so there the pin is told by its role.
tavik_status drive_cage_pin(i2c_dev* dev, const char* cage, uint32_t role, uint8_t value) {
    if (id_is_cpld_dev(dev))
        return id_reg_set_pin(dev, cage, role, value);
    return id_reg_set_out_pin_by_comp(dev, cage, value);
}

// The cage of `port`, with a module plugged in.
tavik_status present_cage(subsystem* subsys, uint8_t port, const char** cage) {
    CHECK_RC(get_qsp_dev_name(subsys, port, cage));
    i2c_dev* dev = nullptr;
    CHECK_RC(get_qsfp_dev_handler_and_check_present(subsys, *cage, &dev));
    return TAVIK_OK;
}

}  // namespace

tavik_status get_qsp_dev_name(subsystem* subsys, uint8_t port, const char** name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    // A record without a port table ends like one without a matching row, with TAVIK_BAD_PORT_NUM.
    // The name is handed out without a copy, so the caller must not free it.
    for (uint32_t i = 0; subsys->qsfp_ports && i < subsys->num_of_ports; ++i) {
        if (subsys->qsfp_ports[i].port == port) {
            *name = subsys->qsfp_ports[i].name;
            TAVIK_LOG_D("get_qsp_dev_name: QSFP gpio %s.\n", text(*name));
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_D("Didn't find the mapping of %d port\n", port);
    TAVIK_LOG_E("-E- Failed to find the HW port of the given IB port %d.\n", port);
    return TAVIK_BAD_PORT_NUM;
}

tavik_status get_qsfp_dev_handler_and_check_present(subsystem* subsys, const char* name, i2c_dev** dev) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    CHECK_PARAM(dev);
    CHECK_RC(st_db_find_int_dev(subsys, name, dev));
    uint8_t present = 0;
    // This is the presence recorded for the device, the same value that st_check_present_for_dev
    // compares with the pin. *dev is already set at this point, so a caller gets the device even
    // when the answer is TAVIK_NOT_EXIST_QSFP_CABLE.
    CHECK_RC(id_get_present(*dev, &present));
    return present ? TAVIK_OK : TAVIK_NOT_EXIST_QSFP_CABLE;
}

tavik_status select_qsfp_device(subsystem* subsys, const char* name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    if (!subsys->qsfp_sel_gp) {
        TAVIK_LOG_E("-D- NO select QSFP GPIO on the \"%s\".\n", text(subsys->display_name));
        return TAVIK_INT_ERROR;
    }
    // The select device is initialised on every call, before its pin is driven; the 0 written next
    // is the active level of the select pin.
    CHECK_RC(id_reg_init(subsys->qsfp_sel_gp));
    CHECK_RC(drive_cage_pin(subsys->qsfp_sel_gp, name, SELECT, 0));
    return TAVIK_OK;
}

tavik_status set_reset_qsfp_device(subsystem* subsys, const char* name, uint8_t value) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    if (!subsys->qsfp_res_gp) {
        TAVIK_LOG_E("-D- NO Reset QSFP GPIO on the \"%s\".\n", text(subsys->display_name));
        return TAVIK_INT_ERROR;
    }
    return drive_cage_pin(subsys->qsfp_res_gp, name, RESET, value);
}

// The steps run from check to select to reset, and a failure stops the rest. If the reset can't be
// released, the cage stays selected, as nothing here undoes the selection. With release_reset 0
// the reset pin isn't touched at all.
tavik_status st_route_to_port(subsystem* subsys, uint8_t port, uint8_t release_reset) {
    CHECK_PARAM(subsys);
    const char* cage = nullptr;
    CHECK_RC(present_cage(subsys, port, &cage));
    CHECK_RC(select_qsfp_device(subsys, cage));
    if (release_reset)
        CHECK_RC(set_reset_qsfp_device(subsys, cage, 0));
    return TAVIK_OK;
}

tavik_status st_free_qsfp_port(subsystem* subsys, uint8_t port) {
    CHECK_PARAM(subsys);
    const char* cage = nullptr;
    // The port is resolved and checked anew, so a module recorded as unplugged since the routing
    // ends the call here and the reset pin keeps its level.
    CHECK_RC(present_cage(subsys, port, &cage));
    CHECK_RC(set_reset_qsfp_device(subsys, cage, 1));
    return TAVIK_OK;
}

tavik_status st_is_an_mgmt_zr4_present(subsystem* subsys, uint8_t* present) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(present);
    // Without a main spine name there is no pin to ask, and the answer is a fixed 1.
    if (!subsys->main_spine) {
        *present = 1;
        return TAVIK_OK;
    }
    CHECK_RC(st_gpio_access_int(subsys, subsys->main_spine, present, ST_GPIO_PRESENCE, nullptr, 0));
    return TAVIK_OK;
}

tavik_status check_present_status_for_gpio_ind(subsystem* subsys, const char* name, uint8_t detachable,
                                               uint8_t present, int32_t use_cache, uint8_t* changed) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    CHECK_PARAM(changed);
    *changed = 0;
    // Only a pluggable device has a presence pin; the fixed kinds, the second-bus kind and
    // the kinds whose presence comes from elsewhere have none to read.
    if (detachable != SLOT_PLUGGABLE && detachable != SLOT_PLUGGABLE_HEALTH)
        return TAVIK_OK;
    uint8_t now = 0;
    // Any non-zero use_cache is passed on as 1. The comparison after it is exact, so `present`
    // must be 0 or 1 like the pin: recorded 1 with the pin at 0 gives changed 1, and equal values
    // give 0.
    CHECK_RC(st_gpio_access_int(subsys, name, &now, ST_GPIO_PRESENCE, nullptr, use_cache ? 1 : 0));
    *changed = now != present ? 1 : 0;
    return TAVIK_OK;
}

// Collects the name, kind and recorded presence from the device and leaves the decision to
// check_present_status_for_gpio_ind. It doesn't update the recorded presence, so a caller that
// acts on a change must see to that itself.
tavik_status st_check_present_for_dev(subsystem* subsys, i2c_dev* dev, uint8_t* changed, int32_t use_cache) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(changed);
    const char* name = nullptr;
    uint8_t detachable = 0;
    uint8_t present = 0;
    CHECK_RC(id_get_name(dev, &name));
    CHECK_RC(id_get_detachable(dev, &detachable));
    CHECK_RC(id_get_present(dev, &present));
    return check_present_status_for_gpio_ind(subsys, name, detachable, present, use_cache, changed);
}
