/*
 * Reads fan speeds and airflow directions and sets the PWM duty of fans behind a CPLD. Opening
 * looks up the board's tables and keeps a fan description, a borrowed control row and the
 * tachometer divider in the state, from which the later calls work. On boards other than the ZM180
 * the description stays empty until fan_cpld_init_fan_info supplies one, so until then the fan
 * count is 0 and the speed loop does nothing. The divider is read at open only, and every speed is
 * converted with that stored value.
 */
#include "drivers/fan_cpld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "tree/st_device_services.h"

namespace {

constexpr uint8_t kRegWidth = 1;
constexpr uint8_t kDividerReg = 0xF8;
constexpr uint8_t kDefaultDivider = 4;
constexpr uint8_t kMaxDivider = 64;
constexpr uint8_t kNoFan = 0xFF;

tavik_status read_reg(fan_cpld_state* fc, uint8_t offset, uint8_t* value) {
    return com_bus_read(fc->dev, fc->dev->mfile, offset, value, 1, 0, kRegWidth);
}

// The fan modules of the other management CPU are read through this CPU's CPLD; while
// that CPU is absent their bytes read 0xFF and the fans count as not present.
tavik_status other_side_absent(i2c_dev* dev, bool* absent) {
    *absent = false;
    subsystem* owner = dev->parent_subsystem;
    // Only a device with OTHER in its name whose subsystem has no parent is tied to the other CPU.
    // For the rest the presence query is skipped and absent stays false.
    if (!dev->dev_info.name || !strstr(dev->dev_info.name, "OTHER") || !owner || st_get_parent(owner))
        return TAVIK_OK;
    uint8_t present = 0;
    CHECK_RC(st_get_other_cpu_present(owner, &present));
    *absent = present == 0;
    return TAVIK_OK;
}

}  // namespace

// ---- Conversions ----

double fan_cpld_rpm(uint8_t tach, uint8_t divider) {
    if (tach == kNoFan)
        return 0.0;
    const double k = divider;
    // A larger byte means a slower fan. With divider 4, a byte of 100 gives 15000000 / (1132 +
    // 500), about 9191 RPM, and a byte of 0 gives 30000.
    return 15000000.0 / (tach * (k * 283) / 100.0 + k * 125);
}

// A divider of 0 would make the denominator in fan_cpld_rpm zero, so it is replaced here. 64 is
// kept, while 0 and 65 both become 4.
uint8_t fan_cpld_divider(bool read_ok, uint8_t value) {
    return !read_ok || value == 0 || value > kMaxDivider ? kDefaultDivider : value;
}

// percent x 2.55 in whole numbers: in floating point 100 x 2.55 lands just under 255 and a
// full-speed request would be written as 254.
uint8_t fan_cpld_duty(uint32_t percent) {
    // Clamping first keeps the quotient within a byte. The division rounds down: 50 gives 12750 /
    // 100 = 127.
    return static_cast<uint8_t>(std::min<uint32_t>(percent, 100) * 255 / 100);
}

// ---- Lifecycle ----

tavik_status fan_cpld_open(std::unique_ptr<driver_state>* state, i2c_dev* dev) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    auto fc = std::unique_ptr<fan_cpld_state>(new (std::nothrow) fan_cpld_state());
    if (!fc)
        return TAVIK_MEM_ERROR;
    // The board's tables as the catalogue has them; the look-up leaves the tree alone.
    const subsystem* owner = dev->parent_subsystem;
    CHECK_PARAM(owner);
    uint32_t type = SUBSYS_UNKNOWN;
    CHECK_RC(st_get_subsystem_type(owner, &type));
    uint32_t parent_type = SUBSYS_UNKNOWN;
    if (const subsystem* parent = st_get_parent(owner))
        CHECK_RC(st_get_subsystem_type(parent, &parent_type));
    subsystem_devs_info desc = {};
    board_settings settings = {};
    CHECK_RC(st_lookup_subsystem_devs_info(type, parent_type, &desc, &settings));
    // The bus and the LPC window go into the device before the divider is read below, because that
    // read uses the same device.
    if (desc.devs && desc.num_of_devs > 0)
        dev->bus = desc.devs[0].bus_id;
    dev->lpc_size = LPC_WINDOW_SIZE;

    if (type == SUBSYS_ZM180) {
        // The row's index byte picks the drawer: it must name one of the board's tables.
        const uint8_t index = dev->dev_info.first_mux_bus;
        // One index serves both tables, so it has to fit each of them. With four rows in both, 3
        // is accepted and 4 is refused.
        if (!desc.fans || !desc.fan_ctrls || index >= desc.num_of_fans || index >= desc.num_of_fan_ctrls) {
            TAVIK_LOG_E("Fan controller %s: no fan information for index %d\n",
                        dev->dev_info.name ? dev->dev_info.name : "", index);
            return TAVIK_INT_ERROR;
        }
        fc->module_index = index;
        // The description is copied, but ctrl points into the catalogue's table, which must
        // therefore outlive the state.
        fc->fan = desc.fans[index];
        fc->ctrl = &desc.fan_ctrls[index];
    } else if (desc.fan_ctrls && desc.num_of_fan_ctrls > 0) {
        fc->ctrl = &desc.fan_ctrls[0];
    }
    fc->dev = dev;
    uint8_t value = 0;
    // A failed read does not fail the open; the default divider takes its place.
    const bool read_ok = read_reg(fc.get(), kDividerReg, &value) == TAVIK_OK;
    fc->divider = fan_cpld_divider(read_ok, value);
    *state = std::move(fc);
    return TAVIK_OK;
}

tavik_status fan_cpld_close(std::unique_ptr<driver_state> state) {
    state.reset();
    return TAVIK_OK;
}

tavik_status fan_cpld_init_fan_info(fan_cpld_state* fc, uint32_t, const fan_info* fan, uint8_t, const char*,
                                    uint8_t count) {
    CHECK_PARAM(fc);
    // A zero count keeps the present description, and fan may then be null, which is why fan is
    // checked only afterwards.
    if (count == 0)
        return TAVIK_OK;
    CHECK_PARAM(fan);
    fc->fan = *fan;
    fc->module_index = count;
    return TAVIK_OK;
}

tavik_status fan_cpld_get_number_of_fans(fan_cpld_state* fc, uint32_t, uint32_t* count) {
    CHECK_PARAM(fc && count);
    *count = fc->fan.num_fans;
    return TAVIK_OK;
}

// Nothing is looked up here: fan_cpld_get_fan_speeds derives each register from the description
// itself.
tavik_status fan_cpld_get_ctrl_tach_id(fan_cpld_state* fc, uint32_t, uint32_t) {
    CHECK_PARAM(fc);
    return TAVIK_OK;
}

// ---- Readings and control ----

tavik_status fan_cpld_get_fan_speeds(fan_cpld_state* fc, fan_speed_info* speeds) {
    CHECK_PARAM(fc && fc->dev && speeds);
    const uint32_t count = std::min<uint32_t>(fc->fan.num_fans, FAN_INFO_FANS);
    speeds->num_of_fans = count;
    for (uint32_t i = 0; i < count; ++i) {
        // tach_id counts from 1. With address byte 0x20, tach_id 1 is read at 0x20 and tach_id 3
        // at 0x22.
        const uint8_t offset =
            static_cast<uint8_t>(fc->dev->dev_info.slave_addr + fc->fan.fans[i].tach_id - 1);
        uint8_t tach = 0;
        // A failed read ends the call at once; speeds stored so far stay in the record, whose
        // num_of_fans already holds the full count.
        CHECK_RC(read_reg(fc, offset, &tach));
        speeds->speed[i] = fan_cpld_rpm(tach, fc->divider);
        if (tach != kNoFan)
            continue;
        bool absent = false;
        CHECK_RC(other_side_absent(fc->dev, &absent));
        if (absent)
            speeds->query_status = QS_NOT_PRESENT;
    }
    return TAVIK_OK;
}

tavik_status fan_cpld_set_fan_pwm(fan_cpld_state* fc, uint32_t, uint8_t percent) {
    CHECK_PARAM(fc && fc->dev);
    // ctrl is null when the board's tables have no control row, and then there is no PWM register
    // to write.
    if (!fc->ctrl)
        return TAVIK_MISS_FAN_INFO;
    const uint8_t duty = fan_cpld_duty(percent);
    CHECK_RC(com_bus_write(fc->dev, fc->dev->mfile, fc->ctrl->pwm_reg, &duty, 1, 0, kRegWidth));
    return TAVIK_OK;
}

tavik_status fan_cpld_get_fan_dir(fan_cpld_state* fc, fan_direction_info* dirs) {
    CHECK_PARAM(fc && fc->dev && dirs);
    const uint32_t count = std::min<uint32_t>(fc->fan.num_fans, FAN_INFO_FANS);
    dirs->num_of_fans = count;
    subsystem* owner = fc->dev->parent_subsystem;
    i2c_dev* cpld = nullptr;
    CHECK_RC(st_db_find_dev(st_get_parent(owner), "/CPLD_TOR", &cpld));
    const subsystem* fan_module = dirs->dev ? dirs->dev->parent_subsystem : nullptr;
    const char* slot = nullptr;
    // A failed slot look-up is not an error here. The null check below keeps snprintf from being
    // handed a null string.
    if (fan_module)
        (void)st_get_slot_name(fan_module, &slot);
    if (!slot)
        slot = "";
    for (uint32_t i = 0; i < count; ++i) {
        char pin[64];
        // Fans count from 0 in the pin names: slot S with two fans gives S:0:DIR and S:1:DIR.
        snprintf(pin, sizeof pin, "%s:%d:DIR", slot, static_cast<int>(i));
        uint8_t value = 0;
        CHECK_RC(cpld_get_pin_val_by_name(cpld, pin, &value));
        dirs->direction[i] = value;
    }
    return TAVIK_OK;
}
