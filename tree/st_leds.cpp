#include "tree/st_leds.h"

#include <cstring>
#include <new>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "tree/st_bus_owner.h"
#include "tree/st_open_standins.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

bool is_uid(const char* led) {
    return led && std::strcmp(led, "UID") == 0;
}

// The board's CPLD drives the UID LED: the firmware holds it, the pins do not.
bool uid_under_cpld(const subsystem* subsys, const char* led) {
    return is_uid(led) && is_uid_cpld_control(subsys) == TAVIK_OK;
}

uint32_t capacity_of(uint32_t role) {
    return role == FW_CTRL ? 1u : static_cast<uint32_t>(ST_LED_MAX_PINS);
}

tavik_status too_many_colors(const char* led, int32_t count, uint32_t capacity) {
    TAVIK_LOG_E("The LED %s, have %d colors, supported %d\n", led, count, static_cast<int>(capacity));
    return TAVIK_INT_ERROR;
}

// A device of the module that may carry LED pins: one with pins, or a pseudo firmware
// device, which stands for the UID LED.
struct led_dev {
    i2c_dev* dev;
    bool has_pins;
    bool pseudo_fw;
};

// The module's LED pin devices in list order, collected once for all of its LEDs.
std::vector<led_dev> led_devs_of(const subsystem* subsys) {
    std::vector<led_dev> out;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        const bool has_pins = id_has_pins_dev(dev);
        const bool pseudo_fw = id_is_pseudo_fw_dev(dev);
        if (has_pins || pseudo_fw)
            out.push_back({dev, has_pins, pseudo_fw});
    }
    return out;
}

tavik_status update_led_pins(subsystem* subsys, const std::vector<led_dev>& devs, const char* led_name,
                             led_pin_info* pins, int32_t* count, uint32_t role) {
    *count = 0;
    const uint32_t capacity = capacity_of(role);
    const bool cpld_uid = uid_under_cpld(subsys, led_name);
    for (const led_dev& d : devs) {
        if (d.has_pins && !cpld_uid) {
            int32_t added = 0;
            const uint32_t room = capacity - static_cast<uint32_t>(*count);
            CHECK_RC(id_reg_up_led_pins(d.dev, led_name, pins + *count, &added, role, room));
            *count += added;
            if (*count > ST_LED_MAX_PINS)
                return too_many_colors(led_name, *count, capacity);
        }
        if (d.pseudo_fw && (subsys->slot.subsystem_type == SUBSYS_ZM180 || is_uid(led_name))) {
            if (static_cast<uint32_t>(*count) >= capacity)
                return too_many_colors(led_name, *count + 1, capacity);
            pins[*count] = {d.dev, "UID", 0, 2};
            ++*count;
        }
    }
    return TAVIK_OK;
}

tavik_status fill_led(subsystem* subsys, const std::vector<led_dev>& devs, st_led_rec& rec) {
    if (uid_under_cpld(subsys, rec.name))
        return update_led_pins(subsys, devs, rec.name, rec.fw, &rec.num_fw, FW_CTRL);
    CHECK_RC(update_led_pins(subsys, devs, rec.name, rec.in, &rec.num_in, LED_IN));
    CHECK_RC(update_led_pins(subsys, devs, rec.name, rec.out, &rec.num_out, LED_OUT));
    CHECK_RC(update_led_pins(subsys, devs, rec.name, rec.ctrl, &rec.num_ctrl, LED_CTRL));
    return TAVIK_OK;
}

}  // namespace

tavik_status st_init_leds(subsystem* subsys, const char* const* names, uint32_t count) {
    CHECK_PARAM(subsys);
    if (!names || count == 0) {
        subsys->leds = nullptr;
        return TAVIK_OK;
    }
    auto* leds = new (std::nothrow) st_led_rec[count]();
    if (!leds)
        return TAVIK_MEM_ERROR;
    subsys->leds = leds;
    subsys->num_of_leds = static_cast<int32_t>(count);
    const std::vector<led_dev> devs = led_devs_of(subsys);
    for (uint32_t i = 0; i < count; ++i) {
        leds[i].name = names[i];
        const tavik_status rc = fill_led(subsys, devs, leds[i]);
        if (rc != TAVIK_OK) {
            LOG_CHECK_RC_GOTO(rc);
            st_free_leds(subsys);
            subsys->num_of_leds = 0;
            return rc;
        }
    }
    return TAVIK_OK;
}

tavik_status st_update_led_pins(subsystem* subsys, const char* led_name, led_pin_info* pins, int32_t* count,
                                uint32_t role) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(led_name);
    CHECK_PARAM(pins);
    CHECK_PARAM(count);
    return update_led_pins(subsys, led_devs_of(subsys), led_name, pins, count, role);
}

tavik_status st_free_leds(subsystem* subsys) {
    CHECK_PARAM(subsys);
    delete[] subsys->leds;
    subsys->leds = nullptr;
    return TAVIK_OK;
}
