/*
 * Reads and sets fan speeds, and manages fan and temperature thresholds, by choosing a chip driver
 * from the device's type. The fan calls check the type or its family before they take the driver
 * state out of the record, because that state has a different layout for each kind of controller.
 * A speed reading has two results: the returned status, and the record's query_status, which
 * carries chip failures and absent fans. Temperature limits are kept in the device record;
 * id_init_thresholds has to run before they can be changed or restored.
 */
#include "access/device/dev_fans.h"

#include <algorithm>
#include <cstdio>

#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/device/gpio_pins.h"
#include "access/device/supply_gates.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/adm1024.h"
#include "drivers/adt7470.h"
#include "drivers/cpld.h"
#include "drivers/fan_cpld.h"
#include "drivers/lm75.h"
#include "drivers/qd_asic.h"
#include "power/pmbus_ps.h"
#include "tree/st_device_services.h"

namespace {

// Distance between the two limits when the caller gives only the upper one: a high threshold of 85
// gets a low one of 80.
constexpr double kHighToLowGap = 5.0;

bool is_asic_fan_ctrl(uint32_t type) {
    return type == QD || type == HD || type == VLM || type == FTN;
}

bool is_cpld_fan_ctrl(uint32_t type) {
    return type == CHASSIS_FAN || type == REMOTE_CHASSIS_FAN;
}

// A percent past a byte would wrap to a small duty; the drivers clamp anything above 100.
uint8_t percent_byte(uint32_t percent) {
    // 300 becomes 255 here, which the drivers then clamp; a plain cast would give 300 - 256 = 44.
    return static_cast<uint8_t>(std::min<uint32_t>(percent, 0xFF));
}

uint32_t subsystem_type_of(const i2c_dev* dev) {
    uint32_t type = SUBSYS_UNKNOWN;
    (void)st_get_subsystem_type(dev->parent_subsystem, &type);
    return type;
}

// The fan unit of these boards can be pulled while the ASIC keeps reading; their monitor
// device shows whether it is in. *go_on false when the record is settled.
tavik_status asic_fan_present(i2c_dev* ctrl, qd_fan_state* qd, fan_speed_info* speeds, bool* go_on) {
    *go_on = false;
    const uint32_t board = subsystem_type_of(ctrl);
    // Other boards skip the presence test and go straight to the ASIC reading.
    if (board != SUBSYS_QD_SPINE && board != SUBSYS_ZM160 && board != SUBSYS_ZM162 && board != SUBSYS_ZM178) {
        *go_on = true;
        return TAVIK_OK;
    }
    i2c_dev* monitor = nullptr;
    const tavik_status found = st_db_find_int_dev(ctrl->parent_subsystem, "INT_MONITOR", &monitor);
    // One of these boards without a monitor fails the whole call as well as the record; other
    // lookup errors are returned without touching query_status.
    if (found == TAVIK_NOT_EXIST_DEV || (found == TAVIK_OK && !monitor)) {
        speeds->query_status = QS_ERROR;
        return TAVIK_BAD_FLOW;
    }
    CHECK_RC(found);

    // The spine has a single presence pin. Cached inputs are dropped before it is read, so that a
    // fan pulled since the last read is noticed.
    if (board == SUBSYS_QD_SPINE) {
        (void)id_gpio_clean_input_cashe(monitor);
        uint8_t present = 0;
        const tavik_status rc = id_gpio_get_input_val_by_comp(monitor, "FAN_S_PRSNT", &present);
        TAVIK_LOG_D("%s rc=%d spine_fan_present=%d\n", __func__, rc, present);
        // The pin reads 1 when the fan is out. In the two settled cases go_on stays false and the
        // function still answers TAVIK_OK, the result being in query_status.
        if (rc != TAVIK_OK)
            speeds->query_status = QS_ERROR;
        else if (present == 1)
            speeds->query_status = QS_NOT_PRESENT;
        else
            *go_on = true;
        return TAVIK_OK;
    }

    uint32_t fan_hndl = 0;
    if (speeds->dev)
        (void)id_get_dev_hndl(speeds->dev, &fan_hndl);
    const char* const pins[] = {"FAN_S_PRSNT", "FAN_S_PRSNT_2"};
    cpld_read_memo memo;  // both units' pins share one register
    // The pin counts only for the unit whose handle is the wanted fan's. For a fan that is unit 1,
    // a 1 on unit 0's pin is ignored and a 1 on its own pin gives QS_NOT_PRESENT. A failed read
    // settles the record as QS_ERROR, even when the pin belongs to the other unit.
    for (uint32_t unit = 0; unit < 2; ++unit) {
        uint8_t pin = 0;
        const qd_fan_entry* entry = nullptr;
        if (id_reg_get_pin_value_memo(monitor, pins[unit], &memo, &pin) != TAVIK_OK ||
            qd_get_fan_dev_info_by_index(qd, unit, &entry) != TAVIK_OK) {
            speeds->query_status = QS_ERROR;
            return TAVIK_OK;
        }
        if (entry->hndl == fan_hndl && pin != 0) {
            speeds->query_status = QS_NOT_PRESENT;
            return TAVIK_OK;
        }
    }
    *go_on = true;
    return TAVIK_OK;
}

// The type is not checked here, so callers must have established that the device keeps an
// adt_state.
adt_state* adt_of(i2c_dev* dev) {
    return dev->extra_info.state_as<adt_state>();
}

}  // namespace

// ---- Readings ----

tavik_status id_get_number_of_fans(i2c_dev* ctrl, i2c_dev* fan, uint32_t* count) {
    CHECK_PARAM(ctrl && count);
    CHECK_RC(id_support_fan_speed_ctrl(ctrl));
    const uint32_t type = ctrl->dev_info.type;
    if (type == ADT7470) {
        *count = adt_get_number_of_fans(adt_of(ctrl));
        return TAVIK_OK;
    }
    if (type == PMBUS_PS_FAN)
        return pmbus_ps_get_number_of_fans(ctrl, count);
    if (!is_asic_fan_ctrl(type) && !is_cpld_fan_ctrl(type))
        return TAVIK_UNSUPPORTED_DEV;
    // Required only from here on, because the ADT7470 and power-supply branches above do not use
    // the fan and work with a null one.
    CHECK_PARAM(fan);
    const tavik_status rc =
        is_asic_fan_ctrl(type)
            ? qd_get_number_of_fans(ctrl->extra_info.state_as<qd_fan_state>(), fan->hndl, count)
            : fan_cpld_get_number_of_fans(ctrl->extra_info.state_as<fan_cpld_state>(), fan->hndl, count);
    // The driver's own status goes to the log; callers see just TAVIK_ERROR.
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return TAVIK_ERROR;
    }
    return TAVIK_OK;
}

// A chip that cannot be read still gives TAVIK_OK, with QS_ERROR in the record, so callers have to
// check both. Bad parameters, an unsupported type, a missing companion or a missing fan monitor
// fail the call itself.
tavik_status id_get_fan_speed(i2c_dev* ctrl, fan_speed_info* speeds) {
    CHECK_PARAM(ctrl && speeds);
    CHECK_RC(id_support_fan_speed_ctrl(ctrl));
    speeds->first_tach = 0xFF;
    const uint32_t type = ctrl->dev_info.type;
    uint32_t* qs = &speeds->query_status;
    if (type == ADT7470) {
        speeds->dev = ctrl;
        adt_state* adt = adt_of(ctrl);
        if (adt_get_fan_speeds(adt, ctrl->mfile, ctrl->dev_info.slave_addr, speeds) != TAVIK_OK) {
            *qs = QS_ERROR;
        } else {
            *qs = QS_OK;
            speeds->num_of_fans = adt_get_number_of_fans(adt);
        }
    } else if (is_asic_fan_ctrl(type)) {
        // speeds->dev is left as the caller set it, because the presence test takes the fan's
        // handle from it; the ADT7470 and CPLD branches overwrite it with the controller.
        qd_fan_state* qd = ctrl->extra_info.state_as<qd_fan_state>();
        bool go_on = false;
        CHECK_RC(asic_fan_present(ctrl, qd, speeds, &go_on));
        if (go_on)
            *qs = qd_get_fan_speeds(qd, speeds) == TAVIK_OK ? QS_OK : QS_ERROR;
    } else if (type == PMBUS_PS_FAN) {
        // Health is tested first, then the companion, then a running burn; the speeds are read
        // through the companion only when all three allow it.
        if (!ps_health_ok(ctrl, ctrl, qs))
            return TAVIK_OK;
        if (!ctrl->companion)
            return TAVIK_INT_ERROR;
        if (!ps_fw_burn_running(ctrl, qs))
            *qs = pmbus_ps_get_fan_speeds(ctrl->companion, speeds) == TAVIK_OK ? QS_OK : QS_ERROR;
    } else if (is_cpld_fan_ctrl(type)) {
        speeds->dev = ctrl;
        // The driver can succeed and still report the fan as absent; that result must not be
        // overwritten with QS_OK.
        if (fan_cpld_get_fan_speeds(ctrl->extra_info.state_as<fan_cpld_state>(), speeds) != TAVIK_OK)
            *qs = QS_ERROR;
        else if (*qs != QS_NOT_PRESENT)
            *qs = QS_OK;
    } else {
        return TAVIK_UNSUPPORTED_DEV;
    }
    return TAVIK_OK;
}

// Only the ADT7470 keeps a full-speed state; another controller's state is no ADT7470's.
tavik_status id_get_fan_full_speed(i2c_dev* dev, fan_full_speed_info* full) {
    CHECK_PARAM(dev && full);
    CHECK_RC(id_support_fan_speed(dev));
    if (dev->dev_info.type != ADT7470)
        return TAVIK_UNSUPPORTED_DEV;
    full->dev = dev;
    adt_state* adt = adt_of(dev);
    // The same limited count goes to the driver and into the record, so the record never claims
    // more fans than were asked for.
    const uint32_t count = std::min<uint32_t>(adt_get_number_of_fans(adt), FAN_FULL_SPEED_FANS);
    if (adt_get_full_speed_state(adt, dev->mfile, dev->dev_info.slave_addr, full->full_speed, count) !=
        TAVIK_OK) {
        full->query_status = QS_ERROR;
    } else {
        full->query_status = QS_OK;
        full->num_of_fans = count;
    }
    return TAVIK_OK;
}

// ---- Control ----

tavik_status id_init_fan(i2c_dev* dev) {
    CHECK_PARAM(dev);
    CHECK_RC(id_support_fan_speed(dev));
    if (dev->dev_info.type != ADT7470)
        return TAVIK_UNSUPPORTED_DEV;
    return adt_init(adt_of(dev), dev->mfile, dev->dev_info.slave_addr);
}

// The flag reaches the ADT7470 driver alone, and the power-supply branch uses neither the fan
// number nor the flag.
tavik_status id_set_fan_power(i2c_dev* ctrl, uint8_t fan, uint32_t percent, uint8_t flag) {
    CHECK_PARAM(ctrl);
    CHECK_RC(id_support_fan_speed_ctrl(ctrl));
    const uint32_t type = ctrl->dev_info.type;
    const uint8_t value = percent_byte(percent);
    if (is_asic_fan_ctrl(type))
        return qd_set_fan_power(ctrl->extra_info.state_as<qd_fan_state>(), fan, value);
    if (is_cpld_fan_ctrl(type))
        return fan_cpld_set_fan_pwm(ctrl->extra_info.state_as<fan_cpld_state>(), fan, value);
    if (type == ADT7470)
        return adt_set_fan_power(adt_of(ctrl), ctrl->mfile, ctrl->dev_info.slave_addr, fan, value, flag);
    if (type != PMBUS_PS_FAN)
        return TAVIK_UNSUPPORTED_DEV;
    // A supply that is unhealthy or busy burning keeps its fan as it is.
    uint8_t health = 0;
    // A skipped write is reported as TAVIK_OK, so the caller cannot tell it from a fan that was
    // set. This health value reads the opposite way to the I2C health in id_pseudo_fw_get_pin: 0
    // is bad here and good there.
    if (!ctrl->companion || st_get_parent_ps_health(ctrl->parent_subsystem, &health) != TAVIK_OK ||
        health == 0 || ps_fw_burn_running(ctrl))
        return TAVIK_OK;
    return pmbus_ps_set_fan_power(ctrl->companion, value);
}

// ---- ADT7470 speed thresholds ----

tavik_status id_get_default_min_speed_threshold(i2c_dev* dev, uint8_t fan, double* rpm) {
    CHECK_PARAM(dev && rpm);
    CHECK_RC(id_support_fan_min_thresholds(dev));
    return adt_get_default_fan_speed_min_threshold(adt_of(dev), fan, rpm);
}

tavik_status id_get_curr_fan_speed_min_threshold(i2c_dev* dev, uint8_t fan, double* rpm) {
    CHECK_PARAM(dev && rpm);
    CHECK_RC(id_support_fan_max_thresholds(dev));
    return adt_get_curr_fan_speed_min_threshold(adt_of(dev), fan, rpm);
}

tavik_status id_change_fan_speed_thresholds(i2c_dev* dev, uint8_t fan, double rpm) {
    CHECK_PARAM(dev);
    CHECK_RC(id_support_fan_set_thresholds(dev));
    return adt_change_fan_speed_thresholds(adt_of(dev), dev->mfile, dev->dev_info.slave_addr, fan, rpm);
}

tavik_status id_restore_def_fan_speed_thresholds(i2c_dev* dev, uint8_t fan) {
    CHECK_PARAM(dev);
    CHECK_RC(id_support_fan_set_thresholds(dev));
    return adt_restore_def_fan_speed_thresholds(adt_of(dev), dev->mfile, dev->dev_info.slave_addr, fan);
}

// ---- Temperature thresholds ----

tavik_status id_apply_thresholds(i2c_dev* dev, double low, double high) {
    CHECK_PARAM(dev);
    dev->low_thresh = low;
    dev->high_thresh = high;
    const uint8_t slave = dev->dev_info.slave_addr;
    tavik_status rc = TAVIK_OK;
    switch (dev->dev_info.type) {
    case LM75:
        rc = lm_set_threshold(dev, dev->mfile, slave, low, high);
        break;
    case ADM1024:
        rc = adm_set_threshold(dev, dev->mfile, slave, low, high);
        break;
    case TMP102:
        rc = tmp102_set_threshold(dev, dev->mfile, slave, low, high);
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    // The thresholds stay what was asked even when the chip missed them: the next apply
    // writes them again.
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    return TAVIK_OK;
}

tavik_status id_init_thresholds(i2c_dev* dev, double low, double high) {
    CHECK_PARAM(dev);
    dev->def_low_thresh = low;
    dev->def_high_thresh = high;
    // A failed chip write does not stop the setup, as id_apply_thresholds answers TAVIK_OK for it.
    // A type without a threshold driver does, and thresh_init is then not set here.
    CHECK_RC(id_apply_thresholds(dev, low, high));
    dev->thresh_init = 1;
    return TAVIK_OK;
}

tavik_status id_change_thresholds(i2c_dev* dev, double low, double high) {
    CHECK_PARAM(dev);
    // Refusing here also keeps id_restore_def_thresholds from applying defaults that were never
    // stored.
    if (dev->thresh_init != 1)
        return TAVIK_UNSUPPORTED_DEV;
    return id_apply_thresholds(dev, low, high);
}

tavik_status id_restore_def_thresholds(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return id_change_thresholds(dev, dev->def_low_thresh, dev->def_high_thresh);
}

tavik_status id_set_temp_hi_threshold(i2c_dev* dev, double high) {
    CHECK_PARAM(dev);
    // The low limit is replaced too, whatever it was: with limits of 60 and 85, a new high of 90
    // leaves 85 and 90. The device must have been through id_init_thresholds.
    return id_change_thresholds(dev, high - kHighToLowGap, high);
}

tavik_status id_get_default_temp_hi_threshold(i2c_dev* dev, double* high) {
    CHECK_PARAM(dev && high);
    if (dev->thresh_init != 1)
        return TAVIK_UNSUPPORTED_DEV;
    *high = dev->high_thresh;
    return TAVIK_OK;
}

// ---- CPLD fan controller ----

tavik_status id_fan_cpld_init_fan_info(i2c_dev* dev, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                                       const char* name, uint8_t count) {
    CHECK_PARAM(dev);
    // The state is taken as a fan_cpld_state, which holds for the two CPLD controller types alone,
    // so the type has to be tested first.
    if (!is_cpld_fan_ctrl(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    return fan_cpld_init_fan_info(dev->extra_info.state_as<fan_cpld_state>(), fan_hndl, fan, tach_id, name,
                                  count);
}

tavik_status id_fan_cpld_get_ctrl_tach_id(i2c_dev* dev, uint32_t fan_hndl, uint8_t tach) {
    CHECK_PARAM(dev);
    if (!is_cpld_fan_ctrl(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    return fan_cpld_get_ctrl_tach_id(dev->extra_info.state_as<fan_cpld_state>(), fan_hndl, tach);
}
