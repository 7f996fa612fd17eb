/*
 * Turns a device's type, its companion's type or its board's type into yes-or-no answers, given as
 * status codes. Most predicates test one family flag of the type through has_family; the companion
 * and board tests cover features that the device's own type does not settle. id_get_dev_cap runs
 * the table's predicates in order and gathers the positive ones in a mask, so a change to one of
 * those predicates also changes the mask. The last two functions act instead of answering: they
 * pass pin accesses of the pseudo firmware device to its companion.
 */
#include "access/device/dev_cap.h"

#include "access/bus/com.h"
#include "access/record/dev_types.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/qd_asic.h"
#include "tree/st_device_services.h"

namespace {

tavik_status has_family(const i2c_dev* dev, uint32_t family) {
    return dev_type_has(dev->dev_info.type, family) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV;
}

// A device without a companion answers false, so the predicates built on this need no check of
// their own for it.
bool companion_is(const i2c_dev* dev, uint32_t type) {
    return dev->companion && dev->companion->dev_info.type == type;
}

// A device outside any subsystem is on no particular board.
bool on_board(const i2c_dev* dev, uint32_t board_type) {
    uint32_t type = 0;
    // The parent is tested before it is passed on, and a failed type query counts as not being on
    // the board.
    return dev->parent_subsystem && st_get_subsystem_type(dev->parent_subsystem, &type) == TAVIK_OK &&
           type == board_type;
}

}  // namespace

// Each mask must be the bit of the feature its predicate tests: id_get_dev_cap pairs the two by
// row and has no other link between them.
const dev_cap_row dev_cap_table[DEV_CAP_ROWS] = {
    {DEV_CAP_FW_VER, id_support_fw_ver},
    {DEV_CAP_FIT_MIN_VER, id_support_fit_min_ver},
    {DEV_CAP_FAN_SPEED, id_support_fan_speed},
    {DEV_CAP_VOLT, id_support_volt},
    {DEV_CAP_SUPPLIED_POWER, id_support_supplied_power},
    {DEV_CAP_CONSUMED_POWER, id_support_consumed_power},
    {DEV_CAP_TEMP, id_support_temp},
    {DEV_CAP_QD, id_is_qd},
    {DEV_CAP_BATTERY, id_support_battery},
    {DEV_CAP_ALARM, id_support_alarm},
    {DEV_CAP_PS_BURNABLE, id_support_ps_burnable},
    {DEV_CAP_VPD, id_support_vpd},
};

tavik_status id_get_dev_cap(i2c_dev* dev, dev_cap* caps) {
    CHECK_PARAM(dev);
    CHECK_PARAM(caps);
    *caps = 0;
    // Any answer other than TAVIK_OK, an error included, only leaves the bit out, and the loop
    // goes on. A device with just the fan speed and temperature features gets 0x4 | 0x40 = 0x44.
    for (const dev_cap_row& row : dev_cap_table)
        if (row.supported(dev) == TAVIK_OK)
            *caps |= static_cast<dev_cap>(row.mask);
    return TAVIK_OK;
}

tavik_status id_support_fw_ver(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return companion_is(dev, TPS53679) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_support_fit_min_ver(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return dev_type_has(dev->dev_info.type, DT_FIT_MIN_VER) ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status id_support_fan_speed(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_FAN_SPEED);
}

tavik_status id_support_volt(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_VOLT);
}

tavik_status id_support_supplied_power(i2c_dev* dev) {
    return has_family(dev, DT_POWER_SUPPLIED);
}

tavik_status id_support_consumed_power(i2c_dev* dev) {
    // The exclusion has to precede the family test, which knows nothing of boards. If the board
    // type cannot be read, on_board is false and the family test alone decides.
    if (dev_type_has(dev->dev_info.type, DT_POWER_CONSUMED_NOT_ZM186) && on_board(dev, SUBSYS_ZM186))
        return TAVIK_UNSUPPORTED_DEV;
    return has_family(dev, DT_POWER_CONSUMED);
}

tavik_status id_support_temp(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_TEMP);
}

// The switch ASICs of the QD line are exactly the ones that get a kernel client.
tavik_status id_is_qd(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_ASIC_CLIENT);
}

tavik_status id_support_battery(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_BATTERY);
}

tavik_status id_support_alarm(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_ALARM);
}

tavik_status id_support_ps_burnable(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_FW_BURN);
}

tavik_status id_support_vpd(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_VPD);
}

tavik_status id_support_fan_direction(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // The conditional operator binds more loosely than ||, so either board gives TAVIK_OK.
    return on_board(dev, SUBSYS_FAN_85) || on_board(dev, SUBSYS_CPLD_FAN) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_support_fan_speed_ctrl(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_FAN_CTRL);
}

tavik_status id_support_fan_min_thresholds(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_FAN_THRESHOLDS);
}

tavik_status id_support_fan_max_thresholds(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_FAN_THRESHOLDS);
}

tavik_status id_support_fan_set_thresholds(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_FAN_THRESHOLDS);
}

tavik_status id_is_qd_kw(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_QD_KW);
}

tavik_status id_is_orvn_dev(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return com_is_asic_dev_type(dev->dev_info.type);
}

tavik_status id_support_lpc(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_LPC);
}

tavik_status id_support_sysfs(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return has_family(dev, DT_SYSFS);
}

tavik_status id_support_power_fae(i2c_dev* dev) {
    return has_family(dev, DT_POWER_REPORT);
}

tavik_status id_support_power(i2c_dev* dev) {
    // Consumed power is asked about only when supplied power is not supported.
    return id_support_supplied_power(dev) == TAVIK_OK || id_support_consumed_power(dev) == TAVIK_OK
               ? TAVIK_OK
               : TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_support_dev_fw(i2c_dev* dev) {
    return companion_is(dev, PMBUS_PS_VPD) || companion_is(dev, SBS_BBU_VPD) || companion_is(dev, TPS53679)
               ? TAVIK_OK
               : TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_pseudo_fw_set_pin(i2c_dev* dev, const char* pin, uint32_t value) {
    CHECK_PARAM(dev);
    if (dev->dev_info.type != PSEUDO_FW)
        return TAVIK_UNSUPPORTED_DEV;
    if (!dev->companion)
        return TAVIK_INT_ERROR;
    return pseudo_fw_set_pin(dev->companion, pin, value);
}

tavik_status id_pseudo_fw_get_pin(i2c_dev* dev, const char* pin, int32_t* value) {
    CHECK_PARAM(dev);
    CHECK_PARAM(value);
    if (dev->dev_info.type != PSEUDO_FW)
        return TAVIK_UNSUPPORTED_DEV;
    if (!dev->companion)
        return TAVIK_INT_ERROR;
    subsystem* subsys = dev->parent_subsystem;
    uint8_t powered = 0, health = 0;
    // Evaluated left to right: a device without a subsystem, or in one without a parent, counts as
    // firmware-owned with no further queries. Otherwise all the remaining conditions must hold,
    // and a failed power or health query counts against ownership. A health of 0 is the good value
    // here.
    const bool fw_owns_led =
        !subsys || !st_get_parent(subsys) ||
        (st_get_is_powered_on(subsys, &powered) == TAVIK_OK && powered == 1 && st_has_cmdif_hndl(subsys) &&
         st_get_i2c_health_status(subsys, &health) == TAVIK_OK && health == 0);
    // When the firmware does not own the LED, the companion is not asked at all: the value is 0
    // and the status still TAVIK_OK.
    if (fw_owns_led)
        return pseudo_fw_get_led_color(dev->companion, pin, value);
    *value = 0;
    return TAVIK_OK;
}
