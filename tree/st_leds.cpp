/*
 * Builds the LED records of a subsystem from the pins of its devices, then reads and drives the
 * LEDs through those records; the end of the code finds management spines by name. st_init_leds
 * scans the devices once and has fill_led sort the pins of each LED into lists by role, and
 * st_get_leds and st_set_led work from these lists until st_free_leds drops them. Boards with
 * has_cpld_mgmt take a different path throughout: there a pin's value stands for a whole colour
 * code, while on an expander each pin stands for one colour and is lit at its own level.
 */
#include "tree/st_leds.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "access/device/dev_cap.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "tree/st_bus_owner.h"
#include "tree/st_inventory.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

bool is_uid(const char* led) {
    return led && std::strcmp(led, "UID") == 0;
}

// The board's CPLD drives the UID LED: the firmware holds it, the pins do not.
bool uid_under_cpld(const subsystem* subsys, const char* led) {
    // is_uid_cpld_control gives its yes as TAVIK_OK. The name is tested first, so the board is not
    // asked about other LEDs.
    return is_uid(led) && is_uid_cpld_control(subsys) == TAVIK_OK;
}

// The limits match the arrays of st_led_rec: one slot in `fw`, ST_LED_MAX_PINS in the other lists.
// A larger value here would let pins be written past them.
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
    // A subsystem without a device list gives an empty vector, and its LEDs then get no pins.
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        const bool has_pins = id_has_pins_dev(dev);
        const bool pseudo_fw = id_is_pseudo_fw_dev(dev);
        // A device that is both kinds is entered once with both flags set, and update_led_pins
        // handles each flag in turn.
        if (has_pins || pseudo_fw)
            out.push_back({dev, has_pins, pseudo_fw});
    }
    return out;
}

// Appends the pins of one role device by device, with *count as the write position. For LED_OUT
// the capacity is 12: if the first device adds 3 pins, the next one writes from pins + 3 and is
// told it has room for 9.
tavik_status update_led_pins(subsystem* subsys, const std::vector<led_dev>& devs, const char* led_name,
                             led_pin_info* pins, int32_t* count, uint32_t role) {
    *count = 0;
    const uint32_t capacity = capacity_of(role);
    const bool cpld_uid = uid_under_cpld(subsys, led_name);
    for (const led_dev& d : devs) {
        // When the CPLD drives the UID LED, ordinary pins are passed over and just the pseudo
        // firmware device can add one.
        if (d.has_pins && !cpld_uid) {
            int32_t added = 0;
            const uint32_t room = capacity - static_cast<uint32_t>(*count);
            CHECK_RC(id_reg_up_led_pins(d.dev, led_name, pins + *count, &added, role, room));
            *count += added;
            if (*count > ST_LED_MAX_PINS)
                return too_many_colors(led_name, *count, capacity);
        }
        // On a ZM180 the pseudo firmware device adds its pin to every LED, on other boards to the
        // UID LED alone. This happens for whichever role is being collected.
        if (d.pseudo_fw && (subsys->slot.subsystem_type == SUBSYS_ZM180 || is_uid(led_name))) {
            // Tested before the write. With FW_CTRL the capacity is 1, so a second pseudo firmware
            // device fails here with a count of 2 in the log.
            if (static_cast<uint32_t>(*count) >= capacity)
                return too_many_colors(led_name, *count + 1, capacity);
            // The 2 is the value of kCodeLevel: readers and writers then treat the pin's value as
            // the colour code itself.
            pins[*count] = {d.dev, "UID", 0, 2};
            ++*count;
        }
    }
    return TAVIK_OK;
}

// A UID LED under the CPLD gets its firmware pin and nothing else; any other LED gets the three
// remaining lists and keeps num_fw at 0. That zero is what makes st_set_led refuse a colour such
// an LED cannot show.
tavik_status fill_led(subsystem* subsys, const std::vector<led_dev>& devs, st_led_rec& rec) {
    if (uid_under_cpld(subsys, rec.name))
        return update_led_pins(subsys, devs, rec.name, rec.fw, &rec.num_fw, FW_CTRL);
    CHECK_RC(update_led_pins(subsys, devs, rec.name, rec.in, &rec.num_in, LED_IN));
    CHECK_RC(update_led_pins(subsys, devs, rec.name, rec.out, &rec.num_out, LED_OUT));
    CHECK_RC(update_led_pins(subsys, devs, rec.name, rec.ctrl, &rec.num_ctrl, LED_CTRL));
    return TAVIK_OK;
}

}  // namespace

// The records keep the name pointers and do not copy the text, so the strings must outlive them.
// The array pointer is overwritten, so records of an earlier call have to go through st_free_leds
// first.
tavik_status st_init_leds(subsystem* subsys, const char* const* names, uint32_t count) {
    CHECK_PARAM(subsys);
    if (!names || count == 0) {
        subsys->leds = nullptr;
        return TAVIK_OK;
    }
    // The trailing parentheses zero the records; fill_led leaves some counts untouched and relies
    // on that.
    auto* leds = new (std::nothrow) st_led_rec[count]();
    if (!leds)
        return TAVIK_MEM_ERROR;
    // Attached before it is filled, so that the failure path below can release it through
    // st_free_leds.
    subsys->leds = leds;
    subsys->num_of_leds = static_cast<int32_t>(count);
    const std::vector<led_dev> devs = led_devs_of(subsys);
    for (uint32_t i = 0; i < count; ++i) {
        leds[i].name = names[i];
        const tavik_status rc = fill_led(subsys, devs, leds[i]);
        if (rc != TAVIK_OK) {
            LOG_CHECK_RC_GOTO(rc);
            st_free_leds(subsys);
            // st_free_leds clears the array but leaves the count, so the count is reset here.
            subsys->num_of_leds = 0;
            return rc;
        }
    }
    return TAVIK_OK;
}

// Scans the device list anew at each call; st_init_leds avoids that by sharing one scan among all
// its LEDs.
tavik_status st_update_led_pins(subsystem* subsys, const char* led_name, led_pin_info* pins, int32_t* count,
                                uint32_t role) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(led_name);
    CHECK_PARAM(pins);
    CHECK_PARAM(count);
    return update_led_pins(subsys, led_devs_of(subsys), led_name, pins, count, role);
}

// num_of_leds keeps its old value, which is why the loops over the records test `leds` before they
// use the count.
tavik_status st_free_leds(subsystem* subsys) {
    CHECK_PARAM(subsys);
    delete[] subsys->leds;
    subsys->leds = nullptr;
    return TAVIK_OK;
}

// ---- Reading and setting LEDs ----

namespace {

constexpr int kMaxLedInDevices = 5;
// Contains the bits of every pin colour, so set_led_out drives each plain expander pin to its own
// level for it.
constexpr uint32_t kAllColors = 0xFFFFFFFF;
constexpr uint32_t kCodeLevel = 2;  // the pin's value is the colour code itself

// Boards whose LED named "UID" shows blue where its pins say green.
bool is_uid_board(uint32_t type) {
    switch (type) {
    case SUBSYS_ZM180:
    case SUBSYS_ZM177:
    case SUBSYS_ZM175:
    case SUBSYS_ZM176:
    case SUBSYS_ZM174:
        return true;
    default:
        return false;
    }
}

// Keeps the blink rate and changes the hue alone: a blinking red becomes the yellow that blinks
// the same way. Colours outside the three red ones pass through.
uint32_t red_to_yellow(uint32_t color) {
    switch (color) {
    case LED_RBLINK:
        return LED_YBLINK;
    case LED_RBLINK6:
        return LED_YBLINK6;
    case LED_RED:
        return LED_YELLOW;
    default:
        return color;
    }
}

// The query's status is not looked at; `converted` starts at 0, so a query that writes nothing
// counts as no conversion.
bool shows_red_as_yellow(const subsystem* subsys) {
    uint8_t converted = 0;
    is_led_red_to_yellow_converted(subsys, &converted);
    return converted != 0;
}

// An expander pin shows its colour at its level: a level-1 pin when it reads 1, a level-0
// pin when it reads 0.
bool is_active(const led_pin_info& pin, uint8_t value) {
    return (pin.level & value) != 0 || (pin.level == 0 && value == 0);
}

// `memo` may be null, as update_leds_color passes it; st_get_leds shares one among all LEDs of a
// listing.
tavik_status read_led_color(subsystem* subsys, const st_led_rec& led, cpld_read_memo* memo, uint32_t* color) {
    *color = LED_NONE;
    // No pin is read in a dry run: every LED reads dark.
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    const bool r2y = shows_red_as_yellow(subsys);
    const bool uid = is_uid_board(subsys->slot.subsystem_type) && is_uid(led.name);
    for (int32_t i = 0; i < led.num_out && i < ST_LED_MAX_PINS; ++i) {
        const led_pin_info& pin = led.out[i];
        uint8_t value = 0;
        CHECK_RC(id_reg_get_pin_val_by_name_memo(pin.dev, pin.pin, memo, &value));
        // On a CPLD the reading is a code, and the colour of each pin replaces that of the one
        // before. On an expander the colours of the active pins are joined by OR.
        if (subsys->has_cpld_mgmt) {
            int32_t code_color = 0;
            CHECK_RC(id_cpld_led_mask_to_color(value, &code_color, r2y, uid));
            *color = static_cast<uint32_t>(code_color);
        } else if (is_active(pin, value)) {
            if (r2y)
                *color = red_to_yellow(*color);
            if (uid && *color == LED_GREEN)
                *color = LED_BLUE;
            *color |= pin.color;
        }
    }
    // Runs after the output pins, so a firmware code replaces the colour they gave. `fw` has a
    // single element, hence the bound of 1.
    for (int32_t i = 0; i < led.num_fw && i < 1; ++i) {
        const led_pin_info& pin = led.fw[i];
        if (pin.level != kCodeLevel)
            continue;
        int32_t fw_color = 0;
        CHECK_RC(id_pseudo_fw_get_pin(pin.dev, pin.pin, &fw_color));
        *color = static_cast<uint32_t>(fw_color);
    }
    return TAVIK_OK;
}

// A CPLD LED field holds one code: the colour must be one of the LED's rows, or a pin of the
// LED must take the code itself (the firmware's). The pseudo firmware device's pin beside the
// UID rows takes any code and sets nothing: it shows no colour.
bool cpld_led_shows(const st_led_rec& led, uint32_t color) {
    for (int32_t i = 0; i < led.num_out && i < ST_LED_MAX_PINS; ++i) {
        const led_pin_info& pin = led.out[i];
        // This pin has level kCodeLevel, so without the skip the test below would accept any
        // colour at all.
        if (id_is_pseudo_fw_dev(pin.dev))
            continue;
        if (pin.color == color || pin.level == kCodeLevel)
            return true;
    }
    for (int32_t i = 0; i < led.num_fw && i < 1; ++i)
        if (led.fw[i].level == kCodeLevel)
            return true;
    return false;
}

// Returns the first exact match, or null. The pointer leads into the subsystem's array and dies
// with st_free_leds.
const st_led_rec* find_led(const subsystem* subsys, const char* name) {
    for (int32_t i = 0; subsys->leds && i < subsys->num_of_leds; ++i)
        if (subsys->leds[i].name && std::strcmp(subsys->leds[i].name, name) == 0)
            return &subsys->leds[i];
    return nullptr;
}

}  // namespace

// Several pins usually share a device, so `seen` records the devices already handled and each has
// its cache dropped once.
tavik_status cleanup_gpio_cashes(subsystem* subsys) {
    CHECK_PARAM(subsys);
    i2c_dev* seen[kMaxLedInDevices] = {};
    int num_seen = 0;
    for (int32_t l = 0; subsys->leds && l < subsys->num_of_leds; ++l) {
        const st_led_rec& led = subsys->leds[l];
        for (int32_t i = 0; i < led.num_in && i < ST_LED_MAX_PINS; ++i) {
            i2c_dev* dev = led.in[i].dev;
            bool known = false;
            for (int k = 0; k < num_seen && !known; ++k)
                known = seen[k] == dev;
            if (known)
                continue;
            CHECK_RC(id_reg_clean_input_cashe(dev));
            // Five distinct devices fill `seen`; a sixth ends the call with an error, while
            // further pins of the known five do not count.
            if (num_seen == kMaxLedInDevices) {
                TAVIK_LOG_E("TAVIK Supposed that the led info is diffused on up to %d here is: %d\n",
                            kMaxLedInDevices, num_seen);
                return TAVIK_INT_ERROR;
            }
            seen[num_seen++] = dev;
        }
    }
    return TAVIK_OK;
}

// Reads with no memo and does not drop the input caches; a caller that needs that calls
// cleanup_gpio_cashes first.
tavik_status update_leds_color(subsystem* subsys, const st_led_rec* led, uint32_t* color) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(led);
    CHECK_PARAM(color);
    return read_led_color(subsys, *led, nullptr, color);
}

tavik_status st_get_leds(subsystem* subsys, int32_t names_only, st_led_state* leds, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    // Must be read before the next statement, which overwrites the caller's room with the LED
    // count.
    const int32_t room = leds ? *count : 0;
    *count = subsys->leds ? subsys->num_of_leds : 0;
    if (!leds)
        return TAVIK_OK;
    // *count restarts at 0 and grows with each finished entry, so after a failed read it still
    // tells how many entries are complete.
    const int32_t total = *count;
    *count = 0;
    CHECK_RC(cleanup_gpio_cashes(subsys));
    // Lives for this listing alone, so the next listing reads the registers again.
    cpld_read_memo memo;
    for (int32_t i = 0; i < total; ++i) {
        // With 6 LEDs and room for 4, four entries are filled and the fifth pass returns with
        // *count at 4.
        if (i >= room) {
            TAVIK_LOG_D("%s: no room after %d LEDs\n", __func__, *count);
            return TAVIK_ERROR;
        }
        const st_led_rec& led = subsys->leds[i];
        st_led_state& out = leds[i];
        // strncpy adds no terminator to a name of 49 characters or more; the cleared bytes behind
        // it supply one.
        std::memset(out.name, 0, sizeof(out.name));
        std::strncpy(out.name, text(led.name), ST_LED_NAME_MAX);
        // With `names_only` the colour field of the caller's entry is left as it was.
        if (!names_only)
            CHECK_RC(read_led_color(subsys, led, &memo, &out.color));
        ++*count;
        TAVIK_LOG_D("-D- %s: %#x\n", out.name, out.color);
    }
    return TAVIK_OK;
}

// Colours are compared for equality, so a mix of two pin colours is refused unless one pin carries
// exactly that mix. LED_NONE needs no pin, since dark is reached by driving every pin to its off
// level.
tavik_status st_is_led_color_supported(const led_pin_info* pins, int32_t count, uint32_t color) {
    if (color == LED_NONE || color == kAllColors)
        return TAVIK_OK;
    for (int32_t i = 0; pins && i < count; ++i)
        if (pins[i].color == color)
            return TAVIK_OK;
    return TAVIK_UNSUPPORTED_COLOR;
}

// Stops at the first pin that fails, with the earlier ones already driven. A null or empty list
// writes nothing and returns TAVIK_OK.
tavik_status set_led_out(subsystem* subsys, const led_pin_info* pins, int32_t count, uint32_t color,
                         uint8_t force) {
    CHECK_PARAM(subsys);
    tavik_status rc = TAVIK_OK;
    for (int32_t i = 0; pins && i < count; ++i) {
        const led_pin_info& pin = pins[i];
        const uint8_t code = static_cast<uint8_t>(color & 0xFF);
        if (subsys->has_cpld_mgmt) {
            const uint8_t value = pin.level == kCodeLevel ? code : static_cast<uint8_t>(pin.level);
            TAVIK_LOG_D("Set pin \"%s\", color \"%s\", value \"%d\" color=%x pin_info->color=%x\n",
                        text(pin.pin), led_color_name(color), value, color, pin.color);
            // Just the matching row or a code pin may be written on a CPLD: the rows share one
            // field, and writing another row's level would replace the wanted colour.
            if (pin.color != color && pin.level != kCodeLevel)
                continue;
            rc = id_reg_set_pin(pin.dev, pin.pin, LED_OUT, value);
            CHECK_RC(rc);
            continue;
        }
        uint8_t value = 0;
        // An expander pin is lit when its colour bits all lie within `color`. For `color` 3, a pin
        // of colour 1 and level 0 is written 0 and lights; a pin of colour 4 and level 0 is
        // written 1 and stays dark.
        if (pin.level == kCodeLevel)
            value = code;
        else if ((pin.color & color) == pin.color || force)
            value = static_cast<uint8_t>(pin.level);
        else
            value = pin.level == 0 ? 1 : 0;
        TAVIK_LOG_D("Set pin \"%s\", color \"%s\", value \"%d\" \n", text(pin.pin), led_color_name(color),
                    value);
        // The pin is configured before its value is written; CPLD pins have no such step.
        CHECK_RC(id_reg_set_pin_conf(pin.dev, pin.pin, 0));
        rc = id_reg_set_pin(pin.dev, pin.pin, LED_OUT, value);
        CHECK_RC(rc);
    }
    return rc;
}

tavik_status st_set_led(subsystem* subsys, const char* name, uint32_t color) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    const uint32_t type = subsys->slot.subsystem_type;
    // The alias applies when a third LED exists; otherwise "PS" is looked up as an ordinary name.
    if ((type == SUBSYS_ZM164 || type == SUBSYS_ZM180) && std::strcmp(name, "PS") == 0 && subsys->leds &&
        subsys->num_of_leds >= 3)
        name = subsys->leds[2].name;
    // Converted before the checks, so on such a board a request for red is tested and driven as
    // yellow.
    if (shows_red_as_yellow(subsys))
        color = red_to_yellow(color);
    const st_led_rec* led = find_led(subsys, name);
    if (!led)
        return TAVIK_UNKNOWN_LED_NAME;
    const bool cpld = subsys->has_cpld_mgmt != 0;
    // Without a row for it, the CPLD would be left showing the old colour.
    if (cpld && !cpld_led_shows(*led, color))
        return TAVIK_UNSUPPORTED_COLOR;
    if (!cpld && st_is_led_color_supported(led->out, led->num_out, color) != TAVIK_OK) {
        // A colour the pins cannot show goes to the firmware's pin; an LED without one
        // refuses it rather than drive every pin dark.
        if (led->num_fw == 0)
            return TAVIK_UNSUPPORTED_COLOR;
        CHECK_RC(set_led_out(subsys, led->fw, led->num_fw, color, 0));
    }
    // Control pins do not depend on the colour: `force` brings them to their own level, even for
    // LED_NONE. They are driven ahead of the colour pins.
    if (!cpld)
        CHECK_RC(set_led_out(subsys, led->ctrl, led->num_ctrl, color, 1));
    CHECK_RC(set_led_out(subsys, led->out, led->num_out, color, 0));
    CHECK_RC(set_led_out(subsys, led->fw, led->num_fw, color, 0));
    return TAVIK_OK;
}

tavik_status st_can_temp_controller_work(subsystem* subsys, uint8_t* can_work) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(can_work);
    if (subsys->slot.subsystem_type != SUBSYS_ZM111) {
        *can_work = 1;
        return TAVIK_OK;
    }
    uint8_t value = 0;
    // *can_work is written after a successful read; if the read fails it keeps the caller's value.
    CHECK_RC(id_reg_get_pin_val_by_name(subsys->st_int_src_gpios[0], "0.1", &value));
    *can_work = value;
    return TAVIK_OK;
}

// ---- Management spines ----

tavik_status st_get_mgmt_spine_pointer(subsystem* subsys, subsystem** spine, const char* spine_name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(spine);
    if (!spine_name) {
        TAVIK_LOG_D("The subsystem \"%s\" (type: \"%s\") does not have mgmt spines!!\n",
                    text(subsys->hier_name), subsys_type_name(static_cast<int>(subsys->slot.subsystem_type)));
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    return st_find_subsystem(subsys, spine_name, spine);
}

// Yields the handle of the spine, not its name: the child is found by name and then asked for its
// handle.
tavik_status st_get_mgmt_spine_name(subsystem* subsys, uint32_t* hndl, const char* spine_name) {
    CHECK_PARAM(hndl);
    subsystem* spine = nullptr;
    CHECK_RC(st_get_mgmt_spine_pointer(subsys, &spine, spine_name));
    return st_get_subsystem_hndl(spine, hndl);
}

tavik_status st_get_main_spine(subsystem* subsys, uint32_t* hndl) {
    // Checked here because main_spine is read from `subsys` before the helper can test it.
    CHECK_PARAM(subsys);
    return st_get_mgmt_spine_name(subsys, hndl, subsys->main_spine);
}

tavik_status st_get_other_main_spine(subsystem* subsys, uint32_t* hndl) {
    CHECK_PARAM(subsys);
    return st_get_mgmt_spine_name(subsys, hndl, subsys->other_main_spine);
}

tavik_status st_get_other_main_spine_pointer(subsystem* subsys, subsystem** spine) {
    CHECK_PARAM(subsys);
    return st_get_mgmt_spine_pointer(subsys, spine, subsys->other_main_spine);
}

// A failed look-up is returned as its own status, so 0 is the one answer that means yes, and 1 is
// not the only other result.
tavik_status st_is_other_main_spine(subsystem* root, subsystem* subsys) {
    CHECK_PARAM(root);
    CHECK_PARAM(subsys);
    subsystem* other = nullptr;
    CHECK_RC(st_get_other_main_spine_pointer(root, &other));
    // The spines are matched by hier_name rather than by address, so two records with the same
    // name count as the same spine.
    return std::strcmp(text(other->hier_name), text(subsys->hier_name)) == 0 ? 0 : 1;
}

tavik_status st_is_other_spine_of_felnor(subsystem* root, i2c_dev* dev) {
    CHECK_PARAM(root);
    CHECK_PARAM(dev);
    // Other roots are answered before the device's owner is looked up.
    if (root->slot.subsystem_type != SUBSYS_ZM102_MGMT)
        return 1;
    subsystem* owner = nullptr;
    CHECK_RC(id_get_parent_subsystem(dev, &owner));
    return st_is_other_main_spine(root, owner);
}
