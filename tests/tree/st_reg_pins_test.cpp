// Pin access of the tree: the routing of every call by device type and access kind, the
// module CPLD's power-up, the pseudo device's pins and the CPLD LED colour conversion.

#include "tree/st_reg_pins.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "access/dev_cap.h"
#include "access/i2c_dev.h"
#include "common/enums.h"
#include "drivers/driver_records.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

constexpr uint16_t kBus = 7;
constexpr uint8_t kSlave = 0x20;

struct Outputs {
    uint8_t byte = 0xEE;
    uint32_t word = 0xEEEEEEEE;
    int32_t count = -7;
    const char* pin = "untouched";
    led_pin_info leds[2] = {};
};

// Which callee a routed call reached. The CPLD driver is not built yet: its entry points
// name themselves at debug level 2, which is how the test sees them.
struct Reached {
    tavik_status rc;
    std::string trace;
};

Reached run(const std::function<tavik_status()>& call) {
    DebugLevel debug(2);
    CapturedOutput cap;
    const tavik_status rc = call();
    return {rc, cap.out()};
}

bool named(const std::string& trace, const std::string& fn) {
    return trace.find(fn + ": driver not built yet") != std::string::npos;
}

struct Op {
    const char* name;
    std::function<tavik_status(i2c_dev*, Outputs&)> call;
    const char* cpld;  // the CPLD driver's entry point
    bool writes_output;
};

// clang-format off
const Op kOps[] = {
    {"init", [](i2c_dev* d, Outputs&) { return id_reg_init(d); }, "id_cpld_init", false},
    {"init_pin", [](i2c_dev* d, Outputs&) { return id_reg_init_pin(d, "0.1"); }, "id_cpld_init_pin", false},
    {"set_default_pins", [](i2c_dev* d, Outputs&) { return id_reg_set_default_pins(d, nullptr); }, "id_cpld_set_default_pins", false},
    {"update_int_cache", [](i2c_dev* d, Outputs&) { return id_reg_update_int_cache(d); }, "id_cpld_update_int_cache", false},
    {"clean_input_cashe", [](i2c_dev* d, Outputs&) { return id_reg_clean_input_cashe(d); }, "id_cpld_clean_input_cashe", false},
    {"up_out", [](i2c_dev* d, Outputs&) { return id_reg_up_out(d, 1); }, "id_cpld_up_out", false},
    {"set_pin_conf", [](i2c_dev* d, Outputs&) { return id_reg_set_pin_conf(d, "0.1", 0); }, "id_cpld_set_pin_conf", false},
    {"config_input", [](i2c_dev* d, Outputs&) { return id_reg_config_input_pin_by_comp(d, "PS1"); }, "id_cpld_config_input_pin_by_comp", false},
    {"find_comp_with_type", [](i2c_dev* d, Outputs&) { return id_reg_find_comp_with_type(d, "PS1", PRESENT); }, "id_cpld_find_comp_with_type", false},
    {"find_pwr_pin", [](i2c_dev* d, Outputs&) { return id_reg_find_pwr_pin(d, "LC1"); }, "id_cpld_find_pwr_pin", false},
    {"check_pwr_on", [](i2c_dev* d, Outputs& o) { return id_reg_check_pwr_on(d, "LC1", &o.byte); }, "id_cpld_check_pwr_on", true},
    {"up_pwr_on", [](i2c_dev* d, Outputs&) { return id_reg_up_pwr_on(d, "LC1", 0); }, "id_cpld_up_pwr_on", false},
    {"present", [](i2c_dev* d, Outputs& o) { return id_reg_get_present(d, "PS1", &o.byte); }, "id_cpld_get_present", true},
    {"pin_by_comp", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_by_comp(d, "PS1", &o.pin); }, "id_cpld_get_pin_by_comp", true},
    {"pin_value", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_value(d, "PS1", &o.byte); }, "id_cpld_get_input_val_by_comp", true},
    {"output_by_comp", [](i2c_dev* d, Outputs& o) { return id_reg_get_output_val_by_comp(d, "PS1", &o.byte); }, "id_cpld_get_output_val_by_comp", true},
    {"conf_by_comp", [](i2c_dev* d, Outputs& o) { return id_reg_get_conf_val_by_comp(d, "PS1", &o.byte); }, "id_cpld_get_conf_val_by_comp", true},
    {"val_by_name", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_val_by_name(d, "0.1", &o.byte); }, "cpld_get_pin_val_by_name", true},
    {"by_comp_and_type", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_val_by_comp_and_type(d, "PS1", PRESENT, &o.byte); }, "id_cpld_get_pin_val_by_comp_and_type", true},
    {"slot_num", [](i2c_dev* d, Outputs& o) { return id_reg_get_slot_num(d, &o.byte); }, "id_cpld_get_slot_num", true},
    {"all_int_comp_info", [](i2c_dev* d, Outputs& o) { return id_reg_get_all_int_comp_info(d, nullptr, &o.byte, nullptr, 0); }, "id_cpld_get_all_int_comp_info", true},
    {"int_mask", [](i2c_dev* d, Outputs& o) { return id_reg_get_int_mask(d, PRESENT, "PS1", &o.word); }, "id_cpld_get_int_mask", true},
    {"up_led_pins", [](i2c_dev* d, Outputs& o) { return id_reg_up_led_pins(d, "PS1", o.leds, &o.count, LED_OUT, 2); }, "id_cpld_up_led_pins", true},
    {"set_out_pin_by_comp", [](i2c_dev* d, Outputs&) { return id_reg_set_out_pin_by_comp(d, "SW_PWR_ON", 1); }, "id_cpld_set_out_pin_by_comp", false},
    {"set_pin", [](i2c_dev* d, Outputs&) { return id_reg_set_pin(d, "SW_PWR_ON", RESET, 1); }, "id_cpld_set_pin", false},
};
// clang-format on

bool untouched(const Outputs& o) {
    return o.byte == 0xEE && o.word == 0xEEEEEEEE && o.count == -7 && std::string(o.pin) == "untouched";
}

struct Placed : tavik::test::SmallTree {
    explicit Placed(uint32_t type, uint8_t bus_type = BUS_TYPE_I2C) {
        dev.dev_info.type = type;
        dev.dev_info.name = "DEV";
        place_i2c(dev, kBus, kSlave);
        dev.bus_type = bus_type;
    }
    i2c_dev dev;
};

// Every call on a CPLD of the managed kinds reaches its CPLD entry point and nothing else.
TEST(RegPins, CpldKindsGoToTheCpldDriver) {
    SimScope s;
    for (uint32_t type : {CPLD_MGMT, CPLD_MODULE, CPLD_TOR, CPLD_MGMT_40, CPLD_TOR_42}) {
        Placed p(type);
        for (const auto& op : kOps) {
            SCOPED_TRACE(std::string(op.name) + " on type " + std::to_string(type));
            Outputs o;
            const Reached r = run([&] { return op.call(&p.dev, o); });
            EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, r.rc);
            EXPECT_TRUE(named(r.trace, op.cpld)) << r.trace;
        }
    }
}

// The passive CPLD kinds answer 0 and leave outputs alone, except the two pin writes, which
// they send to the CPLD driver; the pseudo device does nothing for all but the pin write,
// which goes to its own setter (without a companion: TAVIK_INT_ERROR).
TEST(RegPins, PassiveKindsAndThePseudoDevice) {
    SimScope s;
    for (uint32_t type :
         {CPLD_PORT, CPLD_SWITCH_BRD, CPLD_SW_BRD2, CPLD_SWB_UNIFIED, CPLD_LED, CPLD_GearBox, PSEUDO_FW}) {
        Placed p(type, BUS_TYPE_LPC);
        for (const auto& op : kOps) {
            SCOPED_TRACE(std::string(op.name) + " on type " + std::to_string(type));
            Outputs o;
            const Reached r = run([&] { return op.call(&p.dev, o); });
            EXPECT_TRUE(untouched(o));
            const std::string name = op.name;
            const bool pin_write = name == "set_out_pin_by_comp" || name == "set_pin";
            if (type == PSEUDO_FW && name == "set_pin") {
                EXPECT_EQ(TAVIK_INT_ERROR, r.rc);
                EXPECT_EQ(std::string::npos, r.trace.find("not built")) << r.trace;
            } else if (type != PSEUDO_FW && pin_write) {
                EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, r.rc);
                EXPECT_TRUE(named(r.trace, op.cpld)) << r.trace;
            } else {
                EXPECT_EQ(TAVIK_OK, r.rc);
                EXPECT_EQ(std::string::npos, r.trace.find("not built")) << r.trace;
            }
        }
    }
}

// Every other type goes to the expander calls of the device layer. A sensor in that group
// is refused there (no driver reached, outputs untouched), except the power-pin look-ups,
// which answer 0 for a device that carries no expander pins; only the slot number is read
// by the device layer itself, as the low three bits of register 0.
TEST(RegPins, OtherTypesGoToTheExpanderCalls) {
    SimScope s;
    auto chip = s.sim.add_register_file(kBus, kSlave, 1, 16, 0x00);
    chip->set(0, {0x2D});
    Placed p(LM75);
    for (const auto& op : kOps) {
        SCOPED_TRACE(op.name);
        Outputs o;
        const Reached r = run([&] { return op.call(&p.dev, o); });
        EXPECT_EQ(std::string::npos, r.trace.find("not built")) << r.trace;
        const std::string name = op.name;
        if (name == "slot_num") {
            EXPECT_EQ(TAVIK_OK, r.rc);
            EXPECT_EQ(5, o.byte);
        } else if (name == "find_pwr_pin" || name == "check_pwr_on") {
            EXPECT_EQ(TAVIK_OK, r.rc);
            EXPECT_TRUE(untouched(o));
        } else {
            EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, r.rc);
            EXPECT_TRUE(untouched(o));
        }
    }
}

// An access kind past FS answers TAVIK_ERROR for every type and reaches nothing.
TEST(RegPins, UnknownAccessKindReachesNothing) {
    SimScope s;
    for (uint32_t type : {CPLD_MGMT, CPLD_PORT, PSEUDO_FW, PCA9505, LM75}) {
        Placed p(type, 4);
        for (const auto& op : kOps) {
            SCOPED_TRACE(std::string(op.name) + " on type " + std::to_string(type));
            Outputs o;
            s.sim.clear_transfers();
            const Reached r = run([&] { return op.call(&p.dev, o); });
            EXPECT_EQ(TAVIK_ERROR, r.rc);
            EXPECT_EQ(std::string::npos, r.trace.find("not built")) << r.trace;
            EXPECT_EQ(0u, s.sim.transfer_count());
            EXPECT_TRUE(untouched(o));
        }
    }
}

TEST(RegPins, PinByComponentTracesTheDeviceItAsks) {
    Placed p(CPLD_PORT, BUS_TYPE_LPC);
    const char* pin = nullptr;
    const Reached r = run([&] { return id_reg_get_pin_by_comp(&p.dev, "PS1", &pin); });
    EXPECT_EQ(TAVIK_OK, r.rc);
    EXPECT_EQ("-D- tavik: id_reg_get_pin_by_comp bus_type=1 type=36 comp_name=PS1\n", r.trace);
}

// A module CPLD being switched on gets its default pins first, and a failure there stops the
// power-up; switching off, or another CPLD kind, goes straight to the power pin.
TEST(RegPins, ModuleCpldPowerUpWritesDefaultPinsFirst) {
    static const gpio_pin_info kPins[1] = {};
    static const cpld_reg_map kMap = {"CPLD", 0, 0, nullptr, kPins, nullptr, nullptr};
    const struct {
        uint32_t type;
        uint8_t value;
        bool defaults;
    } cases[] = {
        {CPLD_MODULE, 1, true}, {CPLD_MODULE, 0xFF, true}, {CPLD_MODULE, 0, false}, {CPLD_MGMT, 1, false},
        {CPLD_TOR, 1, false},   {CPLD_MGMT_40, 1, false},  {CPLD_TOR_42, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " value " + std::to_string(c.value));
        Placed p(c.type);
        p.module.cpld_map = &kMap;
        const Reached r = run([&] { return id_reg_up_pwr_on(&p.dev, "LC1", c.value); });
        // The unbuilt CPLD driver fails every call, so the first call made is the last.
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, r.rc);
        EXPECT_EQ(c.defaults, named(r.trace, "id_cpld_dev_set_default_pins")) << r.trace;
        EXPECT_EQ(!c.defaults, named(r.trace, "id_cpld_up_pwr_on")) << r.trace;
    }
}

TEST(RegPins, PseudoDevicePins) {
    SimScope s;
    tavik::test::SmallTree tree;
    i2c_dev companion;
    companion.dev_info.type = QD;

    i2c_dev other;
    other.dev_info.type = CPLD_MGMT;
    int32_t value = 0x55;
    EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_pseudo_fw_set_pin(&other, "LED", 1));
    EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_pseudo_fw_get_pin(&other, "LED", &value));

    i2c_dev dev;
    dev.dev_info.type = PSEUDO_FW;
    dev.parent_subsystem = &tree.module;
    EXPECT_EQ(TAVIK_INT_ERROR, id_pseudo_fw_set_pin(&dev, "LED", 1));
    EXPECT_EQ(TAVIK_INT_ERROR, id_pseudo_fw_get_pin(&dev, "LED", &value));
    EXPECT_EQ(0x55, value);

    dev.companion = &companion;
    EXPECT_EQ(TAVIK_OK, id_pseudo_fw_set_pin(&dev, "LED", 1));

    // The firmware owns the LED on the root's device, or on a module that is powered, healthy
    // and has a command interface, and shows it blue; elsewhere the colour reads 0.
    const struct {
        const char* name;
        bool on_root;
        uint8_t powered;
        bool cmdif;
        uint8_t health;
        bool fw_owns;
    } cases[] = {
        {"root", true, 0, false, 1, true},
        {"powered module", false, 1, true, 0, true},
        {"module off", false, 0, true, 0, false},
        {"no power control", false, 2, true, 0, false},
        {"no command interface", false, 1, false, 0, false},
        {"unhealthy", false, 1, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        subsystem* owner = c.on_root ? &tree.root : &tree.module;
        owner->status.is_powered_on = c.powered;
        owner->status.health = c.health;
        owner->cmdif_hndl[0] = c.cmdif ? &companion : nullptr;
        dev.parent_subsystem = owner;
        value = 0x55;
        EXPECT_EQ(TAVIK_OK, id_pseudo_fw_get_pin(&dev, "LED", &value));
        EXPECT_EQ(c.fw_owns ? 8 : 0, value);
        owner->cmdif_hndl[0] = nullptr;
    }
}

TEST(RegPins, CpldLedMaskToColor) {
    constexpr int32_t kBad = -1;  // TAVIK_INT_ERROR, colour left as it was
    // Per mask: the colour for the flag pairs (red-to-yellow, blue) 00, 10, 01.
    // clang-format off
    const struct { unsigned mask; int32_t plain, yellow, blue; } cases[] = {
        {0,  LED_NONE,         LED_NONE,         LED_NONE},
        {1,  LED_CPLD_CONTROL, LED_CPLD_CONTROL, LED_CPLD_CONTROL},
        {2,  LED_CPLD_CONTROL, LED_CPLD_CONTROL, LED_CPLD_CONTROL},
        {3,  LED_CPLD_CONTROL, LED_CPLD_CONTROL, LED_CPLD_CONTROL},
        {4,  kBad,             kBad,             kBad},
        {5,  LED_RED,          LED_YELLOW,       LED_RED},
        {6,  LED_RBLINK,       LED_YBLINK,       LED_RBLINK},
        {7,  LED_RBLINK6,      LED_YBLINK6,      LED_RBLINK6},
        {8,  kBad,             kBad,             kBad},
        {9,  LED_YELLOW,       LED_YELLOW,       LED_YELLOW},
        {10, LED_YBLINK,       LED_YBLINK,       LED_YBLINK},
        {11, LED_YBLINK6,      LED_YBLINK6,      LED_YBLINK6},
        {12, kBad,             kBad,             kBad},
        {13, LED_GREEN,        LED_GREEN,        LED_BLUE},
        {14, LED_GBLINK,       LED_GBLINK,       LED_GBLINK},
        {15, LED_GBLINK6,      LED_GBLINK6,      LED_GBLINK6},
        {16, kBad,             kBad,             kBad},
        {255, kBad,            kBad,             kBad},
    };
    // clang-format on
    for (const auto& c : cases) {
        const struct {
            uint8_t r2y, blue;
            int32_t want;
        } flags[] = {{0, 0, c.plain}, {1, 0, c.yellow}, {0, 1, c.blue}};
        for (const auto& f : flags) {
            SCOPED_TRACE("mask " + std::to_string(c.mask) + " flags " + std::to_string(f.r2y) +
                         std::to_string(f.blue));
            int32_t color = 0x7777;
            DebugLevel debug(1);
            CapturedOutput cap;
            const tavik_status rc =
                id_cpld_led_mask_to_color(static_cast<uint8_t>(c.mask), &color, f.r2y, f.blue);
            const std::string out = cap.out();
            if (f.want == kBad) {
                EXPECT_EQ(TAVIK_INT_ERROR, rc);
                EXPECT_EQ(0x7777, color);
                char line[80];
                snprintf(line, sizeof(line), "-E- tavik: id_cpld_led_mask_to_color: unexpected mask=%x\n",
                         c.mask);
                EXPECT_EQ(line, out);
            } else {
                EXPECT_EQ(TAVIK_OK, rc);
                EXPECT_EQ(f.want, color);
                EXPECT_EQ("", out);
            }
        }
    }
}

}  // namespace
