// Pin access of the tree: the routing of every call by device type and access kind (seen on a
// simulated CPLD), the module CPLD's power-up, the pseudo device's pins and the CPLD LED
// colour conversion.

#include "tree/st_reg_pins.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "access/device/dev_cap.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/cpld.h"
#include "drivers/driver_records.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::CpldChip;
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

// A routed call's answer with what it printed at debug level 2.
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

// The CPLD behind the routed calls: presence, power and an output line, one LED with two
// colours and a general-purpose bit. Each operation of the table leaves its own mark on it or
// in the outputs, so the mark shows which CPLD entry point ran.
constexpr uint8_t A_PRSNT = 0x30, A_PWR = 0x31, A_LED = 0x20, A_GP = 0x70;
constexpr uint8_t kPwrReset = 0xD7;  // LC1 (bit 3) powered, SW_PWR_ON (bit 5) low

struct PinMap {
    PinMap() {
        map = {"CPLD", static_cast<uint8_t>(sizeof(regs) / sizeof(regs[0])), 0, pins, gp, nullptr, regs};
    }
    cpld_reg_info regs[4] = {
        {"PSU_PRSNT_REG", 0, 0, 0, A_PRSNT, PRESENT, 0, 0xFE, {}, "PS"},
        {"PWR_REG", 0, 0, 0, A_PWR, PWR_ON, 1, kPwrReset, {}, "PWR"},
        {"LEDs_REG_1", 0, 0, 0, A_LED, LED_OUT, 1, 0xDD, {}, "LED"},
        {"GEN_PURP_REG_1", 0, 0, 0, A_GP, REG_GEN_PURPOSE, 1, 0x00, {}, "GP"},
    };
    gpio_pin_info pins[6] = {
        {"PS_GP", "0.0", "PS1", PRESENT, 0, 0, CPLD_PIN_BIT, 1, CPLD_FIXUP_NONE},
        {"PWR_GP", "1.3", "LC1", PWR_ON, 1, 3, CPLD_PIN_BIT, 1, CPLD_FIXUP_NONE},
        {"PWR_GP", "1.5", "SW_PWR_ON", OUTPUT, 1, 5, CPLD_PIN_BIT, 1, CPLD_FIXUP_NONE},
        {"LED_GP", "N/E", "PS1:GREEN:H", LED_OUT, 2, 0, 0xD, 1, CPLD_FIXUP_NONE},
        {"LED_GP", "N/E", "PS1:RED:H", LED_OUT, 2, 0, 0x5, 1, CPLD_FIXUP_NONE},
        {"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE},
    };
    gpio_pin_info gp[2] = {
        {"GEN_PURP", "N/E", "WD_DISABLE", REG_GEN_PURPOSE, 3, 0, 1, 1, CPLD_FIXUP_NONE},
        {"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE},
    };
    cpld_reg_map map{};
};

// What the CPLD driver gives for an operation: the answer, the outputs and the one register
// write it makes (none when `reg` is 0).
struct CpldMark {
    tavik_status rc = TAVIK_OK;
    uint8_t byte = 0xEE;
    int32_t count = -7;
    const char* pin = "untouched";
    uint8_t reg = 0;
    uint8_t value = 0;
};

struct Op {
    const char* name;
    std::function<tavik_status(i2c_dev*, Outputs&)> call;
    CpldMark cpld;
    bool writes_output;
    bool needs_state = true;  // the CPLD entry point refuses a record without its state
    // An entry point that has nothing to do on a CPLD leaves no mark on it: the line it traces
    // shows it ran.
    const char* cpld_trace = nullptr;
};

// clang-format off
const Op kOps[] = {
    {"init", [](i2c_dev* d, Outputs&) { return id_reg_init(d); }, {}, false},
    {"init_pin", [](i2c_dev* d, Outputs&) { return id_reg_init_pin(d, "0.1"); }, {}, false},
    {"set_default_pins", [](i2c_dev* d, Outputs&) { return id_reg_set_default_pins(d, nullptr); }, {TAVIK_BAD_PARAMS}, false},
    {"update_int_cache", [](i2c_dev* d, Outputs&) { return id_reg_update_int_cache(d); }, {}, false, false, "id_cpld_update_int_cache("},
    {"clean_input_cashe", [](i2c_dev* d, Outputs&) { return id_reg_clean_input_cashe(d); }, {}, false, false, "id_cpld_clean_input_cashe("},
    {"up_out", [](i2c_dev* d, Outputs&) { return id_reg_up_out(d, 1); }, {}, false},
    {"set_pin_conf", [](i2c_dev* d, Outputs&) { return id_reg_set_pin_conf(d, "0.1", 0); }, {}, false, false, "id_cpld_set_pin_conf("},
    {"config_input", [](i2c_dev* d, Outputs&) { return id_reg_config_input_pin_by_comp(d, "PS1"); }, {}, false},
    {"find_comp_with_type", [](i2c_dev* d, Outputs&) { return id_reg_find_comp_with_type(d, "PS1", PRESENT); }, {}, false},
    {"find_pwr_pin", [](i2c_dev* d, Outputs&) { return id_reg_find_pwr_pin(d, "LC1"); }, {}, false},
    {"check_pwr_on", [](i2c_dev* d, Outputs& o) { return id_reg_check_pwr_on(d, "LC1", &o.byte); }, {TAVIK_OK, 1}, true},
    {"up_pwr_on", [](i2c_dev* d, Outputs&) { return id_reg_up_pwr_on(d, "LC1", 0); }, {TAVIK_OK, 0xEE, -7, "untouched", A_PWR, 0xDF}, false},
    {"present", [](i2c_dev* d, Outputs& o) { return id_reg_get_present(d, "PS1", &o.byte); }, {TAVIK_OK, 1}, true},
    {"pin_by_comp", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_by_comp(d, "SW_PWR_ON", &o.pin); }, {TAVIK_OK, 0xEE, -7, "1.5"}, true},
    {"pin_value", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_value(d, "PS1:RED:H", &o.byte); }, {TAVIK_OK, 0xD}, true},
    {"output_by_comp", [](i2c_dev* d, Outputs& o) { return id_reg_get_output_val_by_comp(d, "PS1:RED:H", &o.byte); }, {TAVIK_OK, 1}, true},
    {"conf_by_comp", [](i2c_dev* d, Outputs& o) { return id_reg_get_conf_val_by_comp(d, "SW_PWR_ON", &o.byte); }, {TAVIK_OK, 0}, true},
    {"val_by_name", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_val_by_name(d, "PS1", &o.byte); }, {TAVIK_OK, 0}, true},
    {"by_comp_and_type", [](i2c_dev* d, Outputs& o) { return id_reg_get_pin_val_by_comp_and_type(d, "PS1", PRESENT, &o.byte); }, {}, true},
    {"slot_num", [](i2c_dev* d, Outputs& o) { return id_reg_get_slot_num(d, &o.byte); }, {}, true},
    {"all_int_comp_info", [](i2c_dev* d, Outputs& o) { return id_reg_get_all_int_comp_info(d, nullptr, &o.byte, nullptr, 0); }, {}, true},
    {"int_mask", [](i2c_dev* d, Outputs& o) { return id_reg_get_int_mask(d, PRESENT, "PS1", &o.word); }, {}, true},
    {"up_led_pins", [](i2c_dev* d, Outputs& o) { return id_reg_up_led_pins(d, "PS1", o.leds, &o.count, LED_OUT, 2); }, {TAVIK_OK, 0xEE, 2}, true},
    {"set_out_pin_by_comp", [](i2c_dev* d, Outputs&) { return id_reg_set_out_pin_by_comp(d, "SW_PWR_ON", 1); }, {TAVIK_OK, 0xEE, -7, "untouched", A_PWR, 0xF7}, false},
    {"set_pin", [](i2c_dev* d, Outputs&) { return id_reg_set_pin(d, "PS1:RED:H", LED_OUT, 1); }, {TAVIK_OK, 0xEE, -7, "untouched", A_LED, 0xD5}, false},
};
// clang-format on

bool untouched(const Outputs& o) {
    return o.byte == 0xEE && o.word == 0xEEEEEEEE && o.count == -7 && std::string(o.pin) == "untouched";
}

// A stand-in for another driver's state: the CPLD driver must not take it for its own.
struct ForeignState : driver_state {};

// A device of `type` on the module, with the CPLD model behind it on its I2C bus and in the
// LPC window. `with_state`: the record holds a CPLD driver state over the fixture map; else a
// state of another driver.
struct Placed : tavik::test::SmallTree {
    explicit Placed(uint32_t type, uint8_t bus_type = BUS_TYPE_I2C, bool with_state = false)
        : chip(std::make_shared<CpldChip>(pins.map)) {
        dev.dev_info.type = type;
        dev.dev_info.name = "DEV";
        place_i2c(dev, kBus, kSlave);
        dev.bus_type = bus_type;
        if (bus_type == BUS_TYPE_LPC) {
            dev.bus = LPC_CPLD_BASE;
            dev.lpc_size = LPC_WINDOW_SIZE;
        }
        module.cpld_map = &pins.map;
        if (with_state) {
            std::unique_ptr<driver_state> st;
            EXPECT_EQ(TAVIK_OK, cpld_create(&dev, &pins.map, CPLD_TOR, 3, kSlave, &st));
            dev.extra_info.set_state(std::move(st));
        } else {
            dev.extra_info.set_state(std::make_unique<ForeignState>());
        }
    }
    // Puts the model on the bus and in the window of the simulated host.
    void attach(SimScope& s) {
        s.sim.add_chip(kBus, kSlave, chip);
        tavik::sim::attach_cpld_lpc(s.sim, LPC_CPLD_BASE, chip);
    }
    PinMap pins;
    std::shared_ptr<CpldChip> chip;
    i2c_dev dev;
};

void expect_mark(const Op& op, const Placed& p, const Outputs& o, tavik_status rc) {
    EXPECT_EQ(op.cpld.rc, rc);
    EXPECT_EQ(op.cpld.byte, o.byte);
    EXPECT_EQ(op.cpld.count, o.count);
    EXPECT_STREQ(op.cpld.pin, o.pin);
    EXPECT_EQ(0xEEEEEEEEu, o.word);
    const std::vector<CpldChip::Access> writes = p.chip->writes();
    if (op.cpld.reg == 0) {
        EXPECT_TRUE(writes.empty());
    } else {
        ASSERT_EQ(1u, writes.size());
        EXPECT_EQ(op.cpld.reg, writes[0].addr);
        EXPECT_EQ(op.cpld.value, writes[0].value);
    }
}

// Every call on a CPLD of the managed kinds reaches its CPLD entry point: with the driver's
// state it leaves that entry point's mark (or, for those with nothing to do on a CPLD, their
// trace line), and without it the driver refuses the record.
TEST(RegPins, CpldKindsGoToTheCpldDriver) {
    for (uint32_t type : {CPLD_MGMT, CPLD_MODULE, CPLD_TOR, CPLD_MGMT_40, CPLD_TOR_42}) {
        for (const auto& op : kOps) {
            SCOPED_TRACE(std::string(op.name) + " on type " + std::to_string(type));
            {
                SimScope s;
                Placed p(type, BUS_TYPE_I2C, true);
                p.attach(s);
                Outputs o;
                const Reached r = run([&] { return op.call(&p.dev, o); });
                expect_mark(op, p, o, r.rc);
                if (op.cpld_trace) {
                    EXPECT_NE(r.trace.find(op.cpld_trace), std::string::npos) << r.trace;
                }
            }
            SimScope s;
            Placed p(type);
            Outputs o;
            const Reached r = run([&] { return op.call(&p.dev, o); });
            EXPECT_EQ(op.needs_state ? TAVIK_BAD_PARAMS : TAVIK_OK, r.rc);
            if (op.cpld_trace) {
                EXPECT_NE(r.trace.find(op.cpld_trace), std::string::npos) << r.trace;
            }
            EXPECT_TRUE(untouched(o));
            EXPECT_EQ(0u, s.sim.total_hardware_calls());
        }
    }
}

// The passive CPLD kinds answer 0 and leave outputs and the CPLD alone, except the two pin
// writes, which they send to the CPLD driver; the pseudo device does nothing for all but the
// pin write, which goes to its own setter (without a companion: TAVIK_INT_ERROR).
TEST(RegPins, PassiveKindsAndThePseudoDevice) {
    for (uint32_t type :
         {CPLD_PORT, CPLD_SWITCH_BRD, CPLD_SW_BRD2, CPLD_SWB_UNIFIED, CPLD_LED, CPLD_GearBox, PSEUDO_FW}) {
        for (const auto& op : kOps) {
            SCOPED_TRACE(std::string(op.name) + " on type " + std::to_string(type));
            SimScope s;
            Placed p(type, BUS_TYPE_LPC, true);
            p.attach(s);
            Outputs o;
            const Reached r = run([&] { return op.call(&p.dev, o); });
            EXPECT_TRUE(untouched(o));
            const std::string name = op.name;
            const bool pin_write = name == "set_out_pin_by_comp" || name == "set_pin";
            if (type == PSEUDO_FW && name == "set_pin") {
                EXPECT_EQ(TAVIK_INT_ERROR, r.rc);
                EXPECT_TRUE(p.chip->log().empty());
            } else if (type != PSEUDO_FW && pin_write) {
                expect_mark(op, p, o, r.rc);
            } else {
                EXPECT_EQ(TAVIK_OK, r.rc);
                EXPECT_TRUE(p.chip->log().empty());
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
        const tavik_status rc = op.call(&p.dev, o);
        const std::string name = op.name;
        if (name == "slot_num") {
            EXPECT_EQ(TAVIK_OK, rc);
            EXPECT_EQ(5, o.byte);
        } else if (name == "find_pwr_pin" || name == "check_pwr_on") {
            EXPECT_EQ(TAVIK_OK, rc);
            EXPECT_TRUE(untouched(o));
        } else {
            EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, rc);
            EXPECT_TRUE(untouched(o));
        }
    }
}

// An access kind past FS answers TAVIK_ERROR for every type and reaches nothing.
TEST(RegPins, UnknownAccessKindReachesNothing) {
    for (uint32_t type : {CPLD_MGMT, CPLD_PORT, PSEUDO_FW, PCA9505, LM75}) {
        for (const auto& op : kOps) {
            SCOPED_TRACE(std::string(op.name) + " on type " + std::to_string(type));
            SimScope s;
            Placed p(type, 4, true);
            p.attach(s);
            Outputs o;
            EXPECT_EQ(TAVIK_ERROR, op.call(&p.dev, o));
            EXPECT_EQ(0u, s.sim.transfer_count());
            EXPECT_TRUE(p.chip->log().empty());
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
    const struct {
        uint32_t type;
        uint8_t value;
        bool defaults;
    } cases[] = {
        {CPLD_MODULE, 1, true}, {CPLD_MODULE, 0xFF, true}, {CPLD_MODULE, 0, false}, {CPLD_MGMT, 1, false},
        {CPLD_TOR, 1, false},   {CPLD_MGMT_40, 1, false},  {CPLD_TOR_42, 1, false},
    };
    for (bool bad_default : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + " value " + std::to_string(c.value) +
                         (bad_default ? " bad default" : ""));
            SimScope s;
            Placed p(c.type, BUS_TYPE_I2C, true);
            p.attach(s);
            if (bad_default)
                p.pins.gp[0].value = 2;  // not a bit: the default-pin walk fails
            const tavik_status rc = id_reg_up_pwr_on(&p.dev, "LC1", c.value);
            std::vector<uint8_t> regs;
            for (const auto& w : p.chip->writes())
                regs.push_back(w.addr);
            if (c.defaults && bad_default) {
                EXPECT_EQ(TAVIK_INT_ERROR, rc);
                EXPECT_TRUE(regs.empty());
            } else if (c.defaults) {
                EXPECT_EQ(TAVIK_OK, rc);
                EXPECT_EQ((std::vector<uint8_t>{A_GP, A_PWR}), regs);
            } else {
                EXPECT_EQ(TAVIK_OK, rc);
                EXPECT_EQ(std::vector<uint8_t>{A_PWR}, regs);
            }
        }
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

}  // namespace TAVIK_UNITY_ID
}  // namespace
