#pragma once

// What a device can do, asked before any bus access: one predicate per feature, each a
// function of the device's type (in a few cases of its companion device or of its
// module's board type), and the capability mask that bundles twelve of them.
//
// Every predicate answers TAVIK_OK when the device has the feature and
// TAVIK_UNSUPPORTED_DEV when it has not; id_support_fit_min_ver answers
// TAVIK_UNSUPPORTED_SUBSYS instead. The ones noted as unguarded require a device; the
// others answer TAVIK_BAD_PARAMS for a null one.

#include <cstdint>

#include "common/status.h"

struct i2c_dev;

// One bit per row of the capability table, in table order.
using dev_cap = uint32_t;

enum dev_cap_bit : dev_cap {
    DEV_CAP_FW_VER = 0x1,
    DEV_CAP_FIT_MIN_VER = 0x2,
    DEV_CAP_FAN_SPEED = 0x4,
    DEV_CAP_VOLT = 0x8,
    DEV_CAP_SUPPLIED_POWER = 0x10,
    DEV_CAP_CONSUMED_POWER = 0x20,
    DEV_CAP_TEMP = 0x40,
    DEV_CAP_QD = 0x80,
    DEV_CAP_BATTERY = 0x100,
    DEV_CAP_ALARM = 0x200,
    DEV_CAP_PS_BURNABLE = 0x400,
    DEV_CAP_VPD = 0x800,
};

using dev_cap_predicate = tavik_status (*)(i2c_dev* dev);

struct dev_cap_row {
    uint64_t mask;  // 1 << row index
    dev_cap_predicate supported;
};

constexpr int DEV_CAP_ROWS = 12;
extern const dev_cap_row dev_cap_table[DEV_CAP_ROWS];

// The mask of the rows whose predicate answers TAVIK_OK for the device.
tavik_status id_get_dev_cap(i2c_dev* dev, dev_cap* caps);

// ---- The predicates of the capability table ----

// The device's companion is a TPS53679, which carries the firmware version.
tavik_status id_support_fw_ver(i2c_dev* dev);
tavik_status id_support_fit_min_ver(i2c_dev* dev);
tavik_status id_support_fan_speed(i2c_dev* dev);
tavik_status id_support_volt(i2c_dev* dev);
tavik_status id_support_supplied_power(i2c_dev* dev);  // unguarded
// Unguarded. The board-side monitors do not count on a ZM186 module.
tavik_status id_support_consumed_power(i2c_dev* dev);
tavik_status id_support_temp(i2c_dev* dev);
tavik_status id_is_qd(i2c_dev* dev);
tavik_status id_support_battery(i2c_dev* dev);
tavik_status id_support_alarm(i2c_dev* dev);
tavik_status id_support_ps_burnable(i2c_dev* dev);
tavik_status id_support_vpd(i2c_dev* dev);

// ---- Predicates outside the table ----

// The device sits on a fan module (board type 85 or 97), which has a direction pin.
tavik_status id_support_fan_direction(i2c_dev* dev);
tavik_status id_support_fan_speed_ctrl(i2c_dev* dev);
tavik_status id_support_fan_min_thresholds(i2c_dev* dev);
tavik_status id_support_fan_max_thresholds(i2c_dev* dev);
tavik_status id_support_fan_set_thresholds(i2c_dev* dev);
tavik_status id_is_qd_kw(i2c_dev* dev);
// A switch or bridge ASIC.
tavik_status id_is_orvn_dev(i2c_dev* dev);
tavik_status id_support_lpc(i2c_dev* dev);
tavik_status id_support_sysfs(i2c_dev* dev);
tavik_status id_support_power_fae(i2c_dev* dev);  // unguarded
// Unguarded: supplied or consumed power.
tavik_status id_support_power(i2c_dev* dev);
// Unguarded: the companion device (PS VPD, battery VPD or TPS53679) carries the firmware.
tavik_status id_support_dev_fw(i2c_dev* dev);

// Pins of the firmware-access pseudo device (type 76), served through its companion. The
// LED colour reads BLUE while the firmware owns the LED (the root's device, or a powered,
// healthy module with a command interface), else 0.
tavik_status id_pseudo_fw_set_pin(i2c_dev* dev, const char* pin, uint32_t value);
tavik_status id_pseudo_fw_get_pin(i2c_dev* dev, const char* pin, int32_t* value);
