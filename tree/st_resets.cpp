/*
 * Answers small queries and controls for thresholds, bus health, resets and fans of one subsystem
 * or device. Most functions check their pointers and pass the request to a device, CPLD or pin
 * call, handing back its status when it fails. The reset-cause, reset-signal and fan-direction
 * paths first search the subsystem's own device list for a fitting CPLD and then read or drive
 * that one. Device handles and the command interface are instead resolved from the root of the
 * tree. Registers are read afresh on each call, and the one subsystem field written here is the
 * bus-recovery flag.
 */
#include "tree/st_resets.h"

#include <cstdio>
#include <cstring>

#include "access/device/dev_fans.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "host/host.h"
#include "tree/catalogue.h"
#include "tree/st_pins.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

constexpr uint32_t kUnknownCause1 = 0xFFFFFFFF;
constexpr int32_t kUnknownCause2 = -1;
constexpr uint32_t kFlashPresentSignal = 17;
constexpr uint64_t kResetPulseUs = 10000;
constexpr uint32_t kMaxFanIndex = 8;
constexpr int32_t kFanForward = 1;
constexpr int32_t kFanBackward = 0;

// Climbs the parent links to the top; a root returns itself. The pointer is followed at once, so
// callers check it for null first.
subsystem* root_of(subsystem* subsys) {
    while (subsys->parent)
        subsys = subsys->parent;
    return subsys;
}

// These types share the one-register reset-cause layout and carry the pulsed reset signals. The
// fan-direction read selects its CPLD by a different pair of types, so a type added here does not
// reach it.
bool is_tor_cpld(uint32_t type) {
    return type == CPLD_TOR || type == CPLD_MEZZ || type == CPLD_TOR_42;
}

// Takes the first match in list order, so the order of the device list decides between two fitting
// CPLDs. A null list, null entries and no match are all allowed; the last gives null, which
// callers have to test.
i2c_dev* first_dev(const subsystem* subsys, bool (*wanted)(uint32_t)) {
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (dev && wanted(dev->dev_info.type))
            return dev;
    }
    return nullptr;
}

tavik_status read_cause(i2c_dev* dev, const char* reg, uint8_t* value) {
    return id_cpld_get_input_val_by_comp(dev, reg, value);
}

// The second reset-cause register holds a cause number; 1 to 4 become the bits 0x10 to 0x80.
int32_t decoded_cause2(uint8_t reg, uint32_t mask) {
    // Reducing the number modulo 32 keeps the shift within the width of the type for every
    // register value. The 0xF0 filter then removes results outside the four cause bits: 0 gives 8
    // and 5 gives 0x100, and both end as 0, while 3 gives 0x40 if the mask lets that bit through.
    const uint32_t bit = 8u << (reg % 32);
    return static_cast<int32_t>(bit & 0xF0 & mask);
}

void unknown_causes(uint32_t* cause1, int32_t* cause2) {
    *cause1 = kUnknownCause1;
    *cause2 = kUnknownCause2;
}

}  // namespace

// ---- Thresholds ----

tavik_status st_change_thresholds(subsystem* subsys, i2c_dev* dev, double high) {
    CHECK_PARAM(subsys);
    CHECK_RC(id_set_temp_hi_threshold(dev, high));
    return TAVIK_OK;
}

tavik_status st_restore_default_thresholds(subsystem* subsys, i2c_dev* dev) {
    CHECK_PARAM(subsys);
    CHECK_RC(id_restore_def_thresholds(dev));
    return TAVIK_OK;
}

tavik_status st_change_fan_speed_thresholds(subsystem* subsys, i2c_dev* dev, uint32_t fan, double value) {
    CHECK_PARAM(subsys);
    CHECK_RC(id_change_fan_speed_thresholds(dev, static_cast<uint8_t>(fan), value));
    return TAVIK_OK;
}

tavik_status st_restore_default_speed_thresholds(subsystem* subsys, i2c_dev* dev, uint32_t fan) {
    CHECK_PARAM(subsys);
    CHECK_RC(id_restore_def_fan_speed_thresholds(dev, static_cast<uint8_t>(fan)));
    return TAVIK_OK;
}

// ---- Counts and bus health ----

tavik_status st_get_leaves_num(subsystem* subsys, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    *count = static_cast<int32_t>(subsys->leaf_count);
    return TAVIK_OK;
}

tavik_status st_set_system_bus_recovery(subsystem* subsys, uint8_t flag) {
    CHECK_PARAM(subsys);
    subsys->bus_recovery = flag;
    return TAVIK_OK;
}

tavik_status st_get_subsystem_bus_failure_cntr(subsystem* subsys, uint64_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    *count = subsys->bus_fail_count;
    return TAVIK_OK;
}

tavik_status st_get_device_bus_failure_cntr(i2c_dev* dev, uint64_t* count) {
    CHECK_PARAM(dev);
    CHECK_PARAM(count);
    *count = dev->bus_fail_count;
    return TAVIK_OK;
}

// Whichever subsystem of a tree is asked, the answer is the first handle entry of its root.
tavik_status st_get_cmdif_hndl(subsystem* subsys, void** handle) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(handle);
    *handle = root_of(subsys)->cmdif_hndl[0];
    return TAVIK_OK;
}

// ---- Resets ----

tavik_status st_hw_reset(subsystem* subsys) {
    CHECK_PARAM(subsys);
    CHECK_RC(st_common_set_pin(subsys, "PIN_HW_RESET", 0));
    return TAVIK_OK;
}

tavik_status st_get_system_reset_cause(subsystem* subsys, uint32_t* cause1, int32_t* cause2) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(cause1);
    CHECK_PARAM(cause2);
    if (!subsys->has_cpld_mgmt) {
        unknown_causes(cause1, cause2);
        return TAVIK_OK;
    }
    subsystem_devs_info desc{};
    CHECK_RC(get_subsystem_devs_info(subsys, &desc));
    TAVIK_LOG_D("%s(%d) num devfs=%d\n", __func__, __LINE__, subsys->num_of_i2c_devs);
    // A map without masks cannot say which causes are real.
    const uint32_t* masks = desc.cpld_map1 ? desc.cpld_map1->reset_cause_masks : nullptr;
    if (!masks) {
        unknown_causes(cause1, cause2);
        return TAVIK_OK;
    }
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (!dev)
            continue;
        const uint32_t type = dev->dev_info.type;
        const char* name = dev->dev_info.name ? dev->dev_info.name : "";
        TAVIK_LOG_D("%s(%d) %d %s\n", __func__, __LINE__, static_cast<int>(type), name);
        // A management CPLD counts only under this exact name; others are passed over and the
        // search goes on. The first fitting CPLD of either kind ends the loop, so list order
        // decides which registers are read.
        if ((type == CPLD_MGMT || type == CPLD_MGMT_40) && std::strcmp(name, "CPLD1_MGMT") == 0) {
            uint8_t reg1 = 0;
            tavik_status rc = read_cause(dev, "Reset_Cause_REG_1", &reg1);
            *cause1 = reg1 & masks[0];
            // The masked value is stored before the status is tested, so a failed first read still
            // writes cause1 but leaves cause2 as the caller set it.
            CHECK_RC(rc);
            uint8_t reg2 = 0;
            rc = read_cause(dev, "Reset_Cause_REG_2", &reg2);
            TAVIK_LOG_D("%s(%d) val1=%x val2=%x\n", __func__, __LINE__, reg1, reg2);
            *cause2 = decoded_cause2(reg2, masks[1]);
            // This type takes cause1 from the third register in place of the first, so its mask
            // table needs three entries.
            if (subsys->slot.subsystem_type == SUBSYS_ZM180) {
                uint8_t reg3 = 0;
                rc = read_cause(dev, "Reset_Cause_REG_3", &reg3);
                *cause1 = reg3 & masks[2];
            }
            return rc;
        }
        if (is_tor_cpld(type)) {
            uint8_t reg1 = 0;
            const tavik_status rc = read_cause(dev, "Reset_Cause_REG_1", &reg1);
            TAVIK_TRACE_CPLD("%s(%d) val1=%x val2=%x\n", __func__, __LINE__, reg1, 0);
            *cause1 = reg1 & masks[0];
            CHECK_RC(rc);
            *cause2 = kUnknownCause2;
            return TAVIK_OK;
        }
    }
    unknown_causes(cause1, cause2);
    return TAVIK_OK;
}

tavik_status st_assert_reset_signal(subsystem* subsys, uint32_t signal) {
    CHECK_PARAM(subsys);
    if (!subsys->has_cpld_mgmt)
        return TAVIK_UNSUPPORTED_FEATURE;
    subsystem_devs_info desc{};
    CHECK_RC(get_subsystem_devs_info(subsys, &desc));
    TAVIK_LOG_D("%s(%d) num devfs=%d\n", __func__, __LINE__, subsys->num_of_i2c_devs);
    i2c_dev* cpld = first_dev(subsys, is_tor_cpld);
    // The range test has to come before the name lookup: reset_signal_name is then asked only for
    // 0 to 16.
    if (!cpld || signal > kFlashPresentSignal)
        return TAVIK_UNSUPPORTED_FEATURE;
    const bool flash = signal == kFlashPresentSignal;
    const char* pin = flash ? "QD_RESET_N" : reset_signal_name(static_cast<int>(signal));
    char wp[32] = {};
    // The protection pin is named after the signal's pin, so "QD_RESET_N" gives "QD_RESET_N_WP".
    // The buffer has room for 31 characters.
    std::snprintf(wp, sizeof(wp), "%s_WP", pin);
    const char* extra = "FLASH_PRESENT";
    if (flash)
        CHECK_RC(id_reg_set_out_pin_by_comp(cpld, extra, 0));
    // Write protection is lowered before the reset pin is touched, and stays low until the pin is
    // high again.
    CHECK_RC(id_reg_set_out_pin_by_comp(cpld, wp, 0));
    CHECK_RC(id_reg_set_out_pin_by_comp(cpld, pin, 0));
    tavik::host().sleep_us(kResetPulseUs);
    // The lines are released in the reverse order: reset pin, write protection, then
    // "FLASH_PRESENT" for signal 17.
    CHECK_RC(id_reg_set_out_pin_by_comp(cpld, pin, 1));
    const tavik_status rc = id_reg_set_out_pin_by_comp(cpld, wp, 1);
    if (!flash)
        return rc;
    return id_reg_set_out_pin_by_comp(cpld, extra, 1);
}

// ---- Fans ----

tavik_status st_get_fan_direction_by_index(subsystem* subsys, uint32_t fan_index, int32_t* direction) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(direction);
    // The board type is tested before the index, so an unlisted board answers
    // TAVIK_UNSUPPORTED_FEATURE whatever fan is asked for.
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_ZM171:
    case SUBSYS_ZM183:
    case SUBSYS_ZM177:
    case SUBSYS_ZM175:
    case SUBSYS_ZM176:
    case SUBSYS_ZM174:
        break;
    default:
        return TAVIK_UNSUPPORTED_FEATURE;
    }
    // Fans count from 1, one bit each of the register's eight.
    if (fan_index == 0 || fan_index > kMaxFanIndex)
        return TAVIK_BAD_PARAMS;
    i2c_dev* cpld =
        first_dev(subsys, [](uint32_t type) { return type == CPLD_TOR_42 || type == CPLD_SWB_UNIFIED; });
    if (!cpld)
        return TAVIK_BAD_PARAMS;
    uint8_t value = 0;
    // A set bit means backward. With a register value of 0x04, fan 3 shifts by 2 and finds 1, so
    // it is backward; fan 1 finds 0 and is forward.
    CHECK_RC(id_cpld_get_input_val_by_comp(cpld, "FAN_DIRECTION", &value));
    *direction = (value >> (fan_index - 1)) & 1 ? kFanBackward : kFanForward;
    return TAVIK_OK;
}

tavik_status st_get_fan_ctrl_hndl(subsystem* subsys, uint32_t dhndl, uint32_t* ctrl_hndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(ctrl_hndl);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_get_global_i2c_dev_by_hndl(root_of(subsys), dhndl, &dev));
    CHECK_RC(id_get_fan_controller(dev, ctrl_hndl));
    return TAVIK_OK;
}

// Goes from device handle to controller handle to controller device. The first step also rejects a
// null subsystem, so root_of is safe to call in the second.
tavik_status st_get_fan_ctrl(subsystem* subsys, uint32_t dhndl, i2c_dev** ctrl) {
    CHECK_PARAM(ctrl);
    uint32_t ctrl_hndl = 0;
    CHECK_RC(st_get_fan_ctrl_hndl(subsys, dhndl, &ctrl_hndl));
    CHECK_RC(st_get_global_i2c_dev_by_hndl(root_of(subsys), ctrl_hndl, ctrl));
    return TAVIK_OK;
}
