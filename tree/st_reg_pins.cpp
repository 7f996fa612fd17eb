/*
 * Routes each pin request for a device record to the driver that can serve it, chosen from the
 * record's bus type and device type. Most entry points hand two lambdas to one routing template,
 * which runs the CPLD one, the expander one or neither. Two setters switch on the owner themselves
 * because they must also reach kinds the template leaves alone. No state is kept here, and status
 * codes come back from the drivers. The last function stands apart and turns a CPLD LED mask into
 * a colour code.
 */
#include "tree/st_reg_pins.h"

#include "access/device/dev_cap.h"
#include "access/device/gpio_pins.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "tree/catalogue.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

// passive and pseudo get the same answer from route(); they are separate values because
// id_reg_set_pin and id_reg_set_out_pin_by_comp treat them differently.
enum class pin_owner { invalid, cpld, passive, pseudo, expander };

// Reads through dev without a check, so callers test the pointer first. The bus type is looked at
// before the device type: a record above BUS_TYPE_FS is invalid even when its type is a known
// CPLD.
pin_owner owner_of(const i2c_dev* dev) {
    if (dev->bus_type > BUS_TYPE_FS)
        return pin_owner::invalid;
    switch (dev->dev_info.type) {
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
        return pin_owner::cpld;
    case CPLD_PORT:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_UNIFIED:
    case CPLD_LED:
    case CPLD_GearBox:
        return pin_owner::passive;
    case PSEUDO_FW:
        return pin_owner::pseudo;
    // Every type not listed above counts as an expander, so a new CPLD kind has to be added to one
    // of the lists or its requests go to the GPIO layer.
    default:
        return pin_owner::expander;
    }
}

// The common routing: CPLD kinds to the CPLD driver, expanders to the device layer, the
// passive kinds (the pseudo device among them) answer 0 and touch nothing.
template <typename Cpld, typename Gpio>
tavik_status route(i2c_dev* dev, Cpld cpld, Gpio gpio) {
    // Has to come before owner_of, which dereferences dev. The lambdas capture by reference, which
    // holds because they run before route returns.
    CHECK_PARAM(dev);
    switch (owner_of(dev)) {
    case pin_owner::invalid:
        return TAVIK_ERROR;
    case pin_owner::cpld:
        return cpld();
    case pin_owner::passive:
    case pin_owner::pseudo:
        // Success here does not mean that a value was produced. Output arguments keep what the
        // caller put in them, so a getter's caller should set them beforehand and not take
        // TAVIK_OK from a find as proof of a match.
        return TAVIK_OK;
    case pin_owner::expander:
        break;
    }
    return gpio();
}

}  // namespace

tavik_status id_reg_init(i2c_dev* dev) {
    return route(
        dev, [&] { return id_cpld_init(dev); }, [&] { return id_gpio_init(dev); });
}

tavik_status id_reg_init_pin(i2c_dev* dev, const char* pin) {
    return route(
        dev, [&] { return id_cpld_init_pin(dev, pin); }, [&] { return id_gpio_init_pin(dev, pin); });
}

// The layout behind pins depends on the device: the expander path reads it as a gpio_topology,
// while the CPLD path passes the pointer on untyped. The caller must pair table and device, since
// nothing here can tell a mismatch.
tavik_status id_reg_set_default_pins(i2c_dev* dev, const void* pins) {
    return route(
        dev, [&] { return id_cpld_set_default_pins(dev, pins); },
        [&] { return id_gpio_set_default_pins(dev, static_cast<const gpio_topology*>(pins)); });
}

tavik_status id_reg_update_int_cache(i2c_dev* dev) {
    return route(
        dev, [&] { return id_cpld_update_int_cache(dev); }, [&] { return id_gpio_update_int_cache(dev); });
}

tavik_status id_reg_clean_input_cashe(i2c_dev* dev) {
    return route(
        dev, [&] { return id_cpld_clean_input_cashe(dev); }, [&] { return id_gpio_clean_input_cashe(dev); });
}

tavik_status id_reg_up_out(i2c_dev* dev, uint8_t level) {
    return route(
        dev, [&] { return id_cpld_up_out(dev, level); }, [&] { return id_gpio_up_out(dev, level); });
}

tavik_status id_reg_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value) {
    CHECK_PARAM(dev);
    switch (owner_of(dev)) {
    case pin_owner::invalid:
        return TAVIK_ERROR;
    case pin_owner::cpld:
    // Unlike in route(), the passive kinds are written here through the CPLD driver; sending this
    // function through the template would silently drop those writes.
    case pin_owner::passive:
        return id_cpld_set_out_pin_by_comp(dev, comp, value);
    case pin_owner::pseudo:
        return TAVIK_OK;
    case pin_owner::expander:
        break;
    }
    return id_gpio_set_out_pin_by_comp(dev, comp, value);
}

// The role reaches only the CPLD driver; the pseudo device and the expanders find the pin by name
// alone.
tavik_status id_reg_set_pin(i2c_dev* dev, const char* name, uint32_t role, uint8_t value) {
    CHECK_PARAM(dev);
    switch (owner_of(dev)) {
    case pin_owner::invalid:
        return TAVIK_ERROR;
    case pin_owner::cpld:
    case pin_owner::passive:
        return id_cpld_set_pin(dev, name, role, value);
    // The one request in these routines that reaches a handler of the pseudo device; elsewhere it
    // is answered with TAVIK_OK and no action.
    case pin_owner::pseudo:
        return id_pseudo_fw_set_pin(dev, name, value);
    case pin_owner::expander:
        break;
    }
    return id_set_gpio_pin(dev, name, value);
}

tavik_status id_reg_set_pin_conf(i2c_dev* dev, const char* pin, uint8_t direction) {
    return route(
        dev, [&] { return id_cpld_set_pin_conf(dev, pin, direction); },
        [&] { return id_set_gpio_pin_conf(dev, pin, direction); });
}

tavik_status id_reg_config_input_pin_by_comp(i2c_dev* dev, const char* comp) {
    return route(
        dev, [&] { return id_cpld_config_input_pin_by_comp(dev, comp); },
        [&] { return id_gpio_config_input_pin_by_comp(dev, comp); });
}

tavik_status id_reg_find_comp_with_type(i2c_dev* dev, const char* comp, uint32_t role) {
    return route(
        dev, [&] { return id_cpld_find_comp_with_type(dev, comp, role); },
        [&] { return id_gpio_find_comp_with_type(dev, comp, role); });
}

tavik_status id_reg_find_pwr_pin(i2c_dev* dev, const char* comp) {
    return route(
        dev, [&] { return id_cpld_find_pwr_pin(dev, comp); },
        [&] { return id_gpio_find_pwr_pin(dev, comp); });
}

tavik_status id_reg_check_pwr_on(i2c_dev* dev, const char* comp, uint8_t* powered) {
    return route(
        dev, [&] { return id_cpld_check_pwr_on(dev, comp, powered); },
        [&] { return id_gpio_check_pwr_on(dev, comp, powered); });
}

// Switching on a module CPLD takes two steps in a fixed order, default pins and then power.
// Switching off (value 0) and other CPLD types go straight to the power step.
tavik_status id_reg_up_pwr_on(i2c_dev* dev, const char* comp, uint8_t value) {
    return route(
        dev,
        [&]() -> tavik_status {
            // A module CPLD comes up with its pins at reset levels; they get the board's
            // defaults before the module is switched on.
            if (dev->dev_info.type == CPLD_MODULE && value != 0) {
                const subsystem* subsys = dev->parent_subsystem;
                const cpld_reg_map* map = subsys ? subsys->cpld_map : nullptr;
                // The defaults come from the map of the owning subsystem. A device without a
                // parent, map or pin table skips them and is still powered.
                if (map && map->gp_pins)
                    CHECK_RC(id_cpld_dev_set_default_pins(dev, const_cast<gpio_pin_info*>(map->gp_pins)));
            }
            CHECK_RC(id_cpld_up_pwr_on(dev, comp, value));
            return TAVIK_OK;
        },
        [&] { return id_up_pwr_on(dev, comp, value); });
}

tavik_status id_reg_get_present(i2c_dev* dev, const char* comp, uint8_t* present) {
    return route(
        dev, [&] { return id_cpld_get_present(dev, comp, present); },
        [&] { return id_gpio_get_present(dev, comp, present); });
}

tavik_status id_reg_get_pin_by_comp(i2c_dev* dev, const char* comp, const char** pin) {
    // Checked here as well as in route() because the log line below already reads dev.
    CHECK_PARAM(dev);
    TAVIK_LOG_D("%s bus_type=%d type=%d comp_name=%s\n", __func__, dev->bus_type, dev->dev_info.type,
                comp ? comp : "(null)");
    return route(
        dev, [&] { return id_cpld_get_pin_by_comp(dev, comp, pin); },
        [&] { return id_gpio_get_pin_by_comp(dev, comp, pin); });
}

tavik_status id_reg_get_output_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    return route(
        dev, [&] { return id_cpld_get_output_val_by_comp(dev, comp, value); },
        [&] { return id_gpio_get_output_val_by_comp(dev, comp, value); });
}

tavik_status id_reg_get_conf_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    return route(
        dev, [&] { return id_cpld_get_conf_val_by_comp(dev, comp, value); },
        [&] { return id_gpio_get_conf_val_by_comp(dev, comp, value); });
}

tavik_status id_reg_get_pin_val_by_name(i2c_dev* dev, const char* pin, uint8_t* value) {
    return route(
        dev, [&] { return cpld_get_pin_val_by_name(dev, pin, value); },
        [&] { return id_gpio_get_pin_value(dev, pin, value); });
}

// Both drivers get the caller's memo, so one memo can be handed along whichever kind of device is
// read.
tavik_status id_reg_get_pin_val_by_name_memo(i2c_dev* dev, const char* pin, cpld_read_memo* memo,
                                             uint8_t* value) {
    return route(
        dev, [&] { return cpld_get_pin_val_by_name_memo(dev, pin, memo, value); },
        [&] { return id_gpio_get_pin_value_memo(dev, pin, memo, value); });
}

tavik_status id_reg_get_pin_val_by_comp_and_type(i2c_dev* dev, const char* comp, uint32_t role,
                                                 uint8_t* value) {
    return route(
        dev, [&] { return id_cpld_get_pin_val_by_comp_and_type(dev, comp, role, value); },
        [&] { return id_gpio_get_pin_val_by_comp_and_type(dev, comp, role, value); });
}

tavik_status id_reg_get_slot_num(i2c_dev* dev, uint8_t* slot) {
    return route(
        dev, [&] { return id_cpld_get_slot_num(dev, slot); },
        [&] { return id_gpio_get_slot_num(dev, slot); });
}

tavik_status id_reg_get_all_int_comp_info(i2c_dev* dev, gpio_int_comp* comps, uint8_t* count, uint8_t* flag,
                                          uint32_t capacity) {
    return route(
        dev, [&] { return id_cpld_get_all_int_comp_info(dev, comps, count, flag); },
        [&] { return id_gpio_get_all_int_comp_info(dev, comps, count, flag, capacity); });
}

tavik_status id_reg_get_int_mask(i2c_dev* dev, uint32_t role, const char* comp, uint32_t* mask) {
    return route(
        dev, [&] { return id_cpld_get_int_mask(dev, role, comp, mask); },
        [&] { return id_gpio_get_int_mask(dev, role, comp, mask); });
}

tavik_status id_reg_up_led_pins(i2c_dev* dev, const char* comp, led_pin_info* pins, int32_t* count,
                                uint32_t role, uint32_t capacity) {
    return route(
        dev, [&] { return id_cpld_up_led_pins(dev, comp, pins, count, role, capacity); },
        [&] { return id_gpio_up_led_pins(dev, comp, pins, count, role, capacity); });
}

// The mask reads as two bit pairs. The upper pair picks the colour: 0 leaves control to the CPLD,
// 1 is red, 2 yellow, 3 green. The lower pair picks the manner: 1 steady, 2 blink, 3 the BLINK6
// form. Mask 6 is 01 10, so red blinking, or yellow blinking when red_to_yellow is set.
tavik_status id_cpld_led_mask_to_color(uint8_t mask, int32_t* color, uint8_t red_to_yellow, uint8_t blue) {
    CHECK_PARAM(color);
    int32_t c = 0;
    switch (mask) {
    // Only the full zero mask means no light; 4, 8 and 12, which also have an empty lower pair,
    // end in the default branch.
    case 0:
        c = LED_NONE;
        break;
    case 1:
    case 2:
    case 3:
        c = LED_CPLD_CONTROL;
        break;
    case 5:
        c = red_to_yellow ? LED_YELLOW : LED_RED;
        break;
    case 6:
        c = red_to_yellow ? LED_YBLINK : LED_RBLINK;
        break;
    case 7:
        c = red_to_yellow ? LED_YBLINK6 : LED_RBLINK6;
        break;
    case 9:
        c = LED_YELLOW;
        break;
    case 10:
        c = LED_YBLINK;
        break;
    case 11:
        c = LED_YBLINK6;
        break;
    case 13:
        // blue replaces green only for the steady light; masks 14 and 15 stay green whatever the
        // flag says.
        c = blue ? LED_BLUE : LED_GREEN;
        break;
    case 14:
        c = LED_GBLINK;
        break;
    case 15:
        c = LED_GBLINK6;
        break;
    default:
        TAVIK_LOG_E("id_cpld_led_mask_to_color: unexpected mask=%x\n", mask);
        // Returns before the store below, so *color keeps its earlier value on an unknown mask.
        return TAVIK_INT_ERROR;
    }
    *color = c;
    return TAVIK_OK;
}
