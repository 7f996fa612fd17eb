/*
 * Finds and drives the named signals of one record. A component name is first resolved to the
 * device that carries it by st_common_is_supporting_feature, and the pin operations then work on
 * that device through the id_reg calls. Both readers ask for the pin's direction before they
 * choose where its value comes from. The power-supply getters build a name from the supply's name
 * and go through the same reader. The remaining functions hand a device chosen by the caller to
 * the device layer, or keep the record's ignore_sem flag.
 */
#include "tree/st_pins.h"

#include <cstdio>

#include "access/device/dev_fans.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "common/names.h"
#include "drivers/driver_records.h"
#include "tree/st_bus_owner.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

constexpr size_t kPinNameSize = 256;

// Puts the supply's name into the pattern, so "%s:HEALTH" with "PS3" reads the pin "PS3:HEALTH".
// The pattern serves as a format string and must hold exactly one %s, which is why the callers
// pass literals.
tavik_status get_ps_pin(subsystem* subsys, const char* pattern, const char* ps_name, uint8_t* value) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(ps_name);
    CHECK_PARAM(value);
    char comp[kPinNameSize] = {};
    std::snprintf(comp, sizeof(comp), pattern, ps_name);
    return st_common_get_pin(subsys, comp, value);
}

}  // namespace

tavik_status st_common_is_supporting_feature(subsystem* subsys, const char* comp, i2c_dev** device) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(comp);
    i2c_dev* found = nullptr;
    const tavik_status rc = st_gpio_access_int(subsys, comp, nullptr, ST_GPIO_FIND_DEV, &found, 0);
    // Whatever status the lookup failed with, the caller gets TAVIK_UNSUPPORTED_SUBSYS; the
    // original status only reaches the debug log. *device is left as it was in that case.
    if (rc != TAVIK_OK) {
        TAVIK_LOG_D("Failed to find %s pin. status: %s\n", comp, status_name(rc));
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    if (device)
        *device = found;
    return TAVIK_OK;
}

tavik_status st_com_get_gpio_by_comp_and_route(subsystem* subsys, const char* comp, i2c_dev** device) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(comp);
    CHECK_PARAM(device);
    CHECK_RC(st_common_is_supporting_feature(subsys, comp, device));
    return TAVIK_OK;
}

tavik_status st_is_supporting_power_other_cpu(subsystem* subsys, i2c_dev** device) {
    return st_common_is_supporting_feature(subsys, "PWR_ON_TO_OTHER_CPU", device);
}

tavik_status st_is_supporting_reset_other_cpu(subsystem* subsys, i2c_dev** device) {
    return st_common_is_supporting_feature(subsys, "RESET_TO_OTHER_CPU", device);
}

tavik_status st_common_set_pin(subsystem* subsys, const char* comp, uint8_t value) {
    i2c_dev* dev = nullptr;
    CHECK_RC(st_com_get_gpio_by_comp_and_route(subsys, comp, &dev));
    CHECK_RC(id_reg_set_out_pin_by_comp(dev, comp, value));
    return TAVIK_OK;
}

tavik_status st_config_input_pin_by_comp(subsystem* subsys, const char* comp) {
    i2c_dev* dev = nullptr;
    CHECK_RC(st_com_get_gpio_by_comp_and_route(subsys, comp, &dev));
    CHECK_RC(id_reg_config_input_pin_by_comp(dev, comp));
    return TAVIK_OK;
}

tavik_status st_common_get_pin(subsystem* subsys, const char* comp, uint8_t* value) {
    CHECK_PARAM(value);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_com_get_gpio_by_comp_and_route(subsys, comp, &dev));
    // Drops the cached input so that the value read below is the pin's present level, not that of
    // an earlier read.
    CHECK_RC(id_reg_clean_input_cashe(dev));
    uint8_t direction = 0;
    CHECK_RC(id_reg_get_conf_val_by_comp(dev, comp, &direction));
    // Direction 0 means output, here and in st_common_get_pin_real_val.
    if (direction == 0) {
        TAVIK_LOG_D("Trying to get input value of output GPIO!!");
        return TAVIK_BAD_FLOW;
    }
    // Tested only after the lookup and the direction, so a dry run still reports an unsupported
    // component or an output pin.
    if (st_is_dryrun(subsys)) {
        *value = 0;
        return TAVIK_OK;
    }
    CHECK_RC(id_reg_get_pin_value(dev, comp, value));
    return TAVIK_OK;
}

tavik_status st_common_get_pin_real_val(subsystem* subsys, const char* comp, uint8_t* value) {
    CHECK_PARAM(value);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_com_get_gpio_by_comp_and_route(subsys, comp, &dev));
    uint8_t direction = 0;
    CHECK_RC(id_reg_get_conf_val_by_comp(dev, comp, &direction));
    if (direction == 0) {
        // Returns ahead of the dry-run test below, so an output pin gives its register value in a
        // dry run too, while an input pin gives 0.
        CHECK_RC(id_reg_get_output_val_by_comp(dev, comp, value));
        return TAVIK_OK;
    }
    CHECK_RC(id_reg_clean_input_cashe(dev));
    if (st_is_dryrun(subsys)) {
        *value = 0;
        return TAVIK_OK;
    }
    CHECK_RC(id_reg_get_pin_value(dev, comp, value));
    return TAVIK_OK;
}

tavik_status st_get_ps_ac_ok(subsystem* subsys, const char* ps_name, uint8_t* ac_ok) {
    return get_ps_pin(subsys, "%s:AC_OK", ps_name, ac_ok);
}

tavik_status st_get_ps_health(subsystem* subsys, const char* ps_name, uint8_t* health) {
    return get_ps_pin(subsys, "%s:HEALTH", ps_name, health);
}

tavik_status st_get_parent_ps_health(subsystem* subsys, uint8_t* health) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(health);
    // The health pin belongs to the parent's record and is named after the child's slot: the
    // supply in slot "PS3" asks its parent for "PS3:HEALTH". A root has nobody to ask.
    if (!subsys->parent)
        return TAVIK_UNSUPPORTED_SUBSYS;
    return st_get_ps_health(subsys->parent, subsys->slot.name, health);
}

tavik_status st_gpio_init(subsystem* subsys, i2c_dev* dev) {
    CHECK_PARAM(subsys);
    return id_reg_init(dev);
}

tavik_status st_set_gpio_pin(subsystem* subsys, i2c_dev* dev, const char* pin, uint8_t value) {
    CHECK_PARAM(subsys);
    return id_reg_set_pin(dev, pin, NC, value);
}

tavik_status st_set_fan_power(subsystem* subsys, i2c_dev* ctrl, uint8_t fan, uint32_t percent,
                              uint8_t set_max) {
    CHECK_PARAM(subsys);
    return id_set_fan_power(ctrl, fan, percent, set_max);
}

tavik_status st_set_ignore_sem(subsystem* subsys, uint8_t flag) {
    CHECK_PARAM(subsys);
    subsys->ignore_sem = flag;
    return TAVIK_OK;
}

tavik_status st_get_ignore_sem(subsystem* subsys, uint8_t* flag) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(flag);
    *flag = subsys->ignore_sem;
    return TAVIK_OK;
}
