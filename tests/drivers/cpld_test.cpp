// CPLD driver on the simulated CPLD over I2C and over the LPC window: the write primitive, pin
// readers by kind, active-low lines, the PSU LED fix-up, the name indexes and searches, the
// register cache, default pins and the top-of-rack CPLD map of the catalogue.

#include "drivers/cpld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "host/host.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/dry_tree.h"
#include "tests/common/small_tree.h"
#include "tests/sim/write_back_faults.h"
#include "tree/catalogue.h"
#include "tree/catalogue/filled.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::CpldChip;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;
using Access = CpldChip::Access;

constexpr int kBus = 6;
constexpr uint8_t kAddr = 0x60;

// Register indexes of the fixture map. The addresses differ from the indexes, so a pin that
// reaches its register by the wrong one shows.
enum : uint8_t { R_VER, R_PRSNT, R_PWR, R_LED1, R_LED2, R_SCRATCH, R_RSVD, R_GP, R_EVENT, R_RST };
constexpr uint8_t A_PRSNT = 0x30, A_PWR = 0x31, A_LED1 = 0x20, A_LED2 = 0x21, A_SCRATCH = 0x40, A_GP = 0x70,
                  A_EVENT = 0x52;

cpld_reg_info reg(const char* name, uint8_t addr, uint32_t type, uint8_t rw, uint8_t def) {
    return cpld_reg_info{name, 0, 0, 0, addr, type, rw, def, {}, "GRP"};
}

gpio_pin_info pin(const char* cmp, uint32_t role, uint8_t ind, uint8_t bit, uint8_t code = CPLD_PIN_BIT,
                  cpld_fixup_kind fixup = CPLD_FIXUP_NONE) {
    return gpio_pin_info{"OBJ", "N/E", cmp, role, ind, bit, code, 1, fixup};
}

gpio_pin_info end_row() {
    return gpio_pin_info{"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE};
}

// Short reads of the given reads of one register (counted from 0), as a chip that stopped driving
// the bus answers them.
void strike_reads(SimScope& s, uint8_t reg, const std::vector<int>& reads) {
    tavik::sim::strike_short_reads(s.sim, kBus, kAddr, reg, reads);
}

// The PS1 colour rows in table order; the search gives them back the other way round.
const char* const kPs1Leds[] = {"PS1:GREEN:H",   "PS1:RED:H",    "PS1:RBLINK:H",  "PS1:RBLINK6:H",
                                "PS1:YELLOW:H",  "PS1:YBLINK:H", "PS1:YBLINK6:H", "PS1:GBLINK:H",
                                "PS1:GBLINK6:H", "PS1:NONE:H"};
const uint8_t kPs1Codes[] = {0xD, 0x5, 0x6, 0x7, 0x9, 0xA, 0xB, 0xE, 0xF, 0x0};

// A CPLD with presence and power lines, two LED registers (the second one the single PSU LED
// behind the fix-up), a scratch register for the write primitive and two general-purpose bits.
struct MapFixture {
    MapFixture() {
        regs = {
            reg("CPLD1_VER_REG", 0x01, INFO, 0, 0x12),
            reg("PSU_PRSNT_REG", A_PRSNT, PRESENT, 0, 0xFF),
            reg("PWR_CTRL_REG", A_PWR, PWR_ON, 1, 0xFF),
            reg("LEDs_REG_1", A_LED1, LED_OUT, 1, 0xDD),
            reg("LEDs_REG_2", A_LED2, LED_OUT, 1, 0xDD),
            reg("SCRATCH_REG", A_SCRATCH, INFO, 1, 0x5D),
            reg("RSVD", 0x41, REG_RESERVED, 3, 0x00),
            reg("GEN_PURP_REG_1", A_GP, REG_GEN_PURPOSE, 1, 0x00),
            reg("PSU_EVENT_REG", A_EVENT, REG_EVENT, 0, 0x00),
            reg("Reset_REG_1", 0x13, RESET, 1, 0xFF),
        };
        pins = {
            pin("PS1", PRESENT, R_PRSNT, 0),
            pin("PS2", PRESENT, R_PRSNT, 1),
            pin("MOD", PRESENT, R_PRSNT, 2),
            pin("LC1", PWR_ON, R_PWR, 3),
            pin("OFF", OUTPUT, R_PWR, 5),
            pin("RST", RESET, R_RST, 1),
            pin("WIDE", INFO, R_SCRATCH, 8, 0),
            pin("NIB", INFO, R_SCRATCH, 4, 9),
            pin("TACH", INFO, R_SCRATCH, 8),
            pin("RSV", INFO, R_RSVD, 0),
            // A second row of PS2 with another role, after the presence row.
            pin("PS2", INFO, R_SCRATCH, 0),
        };
        for (size_t i = 0; i < 10; ++i)
            pins.push_back(pin(kPs1Leds[i], LED_OUT, R_LED2, 0, kPs1Codes[i], CPLD_FIXUP_LED_WARDEL));
        for (auto [name, code] : {std::pair{"PS2:GREEN:H", 0xD}, {"PS2:RED:H", 0x5}, {"PS2:NONE:H", 0x0}})
            pins.push_back(pin(name, LED_OUT, R_LED2, 4, static_cast<uint8_t>(code), CPLD_FIXUP_LED_WARDEL));
        pins.push_back(pin("STATUS:GREEN:H", LED_OUT, R_LED1, 4, 0xD));
        pins.push_back(pin("STATUS:RED:H", LED_OUT, R_LED1, 4, 0x5));
        pins.push_back(end_row());
        gp = {pin("WD_DISABLE", REG_GEN_PURPOSE, R_GP, 0, 1), pin("LED_AUTO", REG_GEN_PURPOSE, R_GP, 3, 1),
              end_row()};
        refresh();
    }
    void refresh() {
        map = cpld_reg_map{"CPLD_TEST", static_cast<uint8_t>(regs.size()), 7, pins.data(), gp.data(), nullptr,
                           regs.data()};
    }
    std::vector<cpld_reg_info> regs;
    std::vector<gpio_pin_info> pins;
    std::vector<gpio_pin_info> gp;
    cpld_reg_map map{};
};

enum class Via { i2c, lpc };

const char* name_of(Via via) {
    return via == Via::i2c ? "i2c" : "lpc";
}

// A CPLD record with its driver state over `map` (the fixture's unless given), and the model
// behind it on an I2C bus or in the LPC window.
struct Cpld {
    explicit Cpld(Via via = Via::i2c, cpld_reg_map* given = nullptr, uint32_t type = CPLD_TOR) {
        map = given ? given : &fx.map;
        chip = std::make_shared<CpldChip>(*map);
        if (via == Via::i2c) {
            s.sim.add_chip(kBus, kAddr, chip);
            tree.place_i2c(dev, kBus, kAddr);
        } else {
            dev.bus_type = BUS_TYPE_LPC;
            dev.bus = LPC_CPLD_BASE;
            dev.lpc_size = LPC_WINDOW_SIZE;
            dev.dev_info.slave_addr = kAddr;
            dev.parent_subsystem = &tree.module;
            tavik::sim::attach_cpld_lpc(s.sim, LPC_CPLD_BASE, chip);
        }
        dev.dev_info.type = type;
        dev.dev_info.name = "CPLD_TEST";
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(cpld_create(&dev, map, type, 3, kAddr, &st), TAVIK_OK);
        dev.extra_info.set_state(std::move(st));
        cpld = dev.extra_info.state_as<cpld_state>();
    }
    cpld_reg_info& row(uint8_t index) { return const_cast<cpld_reg_info&>(map->regs[index]); }
    const gpio_pin_info* pin_row(const char* cmp) {
        for (const gpio_pin_info* p = map->cmp_pins; p->type <= 40; ++p)
            if (std::string(p->cmp_name) == cmp)
                return p;
        return nullptr;
    }
    std::vector<Access> writes() const { return chip->writes(); }

    SimScope s;
    MapFixture fx;
    tavik::test::SmallTree tree;
    i2c_dev dev;
    cpld_reg_map* map = nullptr;
    std::shared_ptr<CpldChip> chip;
    cpld_state* cpld = nullptr;
};

// ---- The write primitive ----

TEST(CpldSetPinValue, NibbleShiftsAndSingleBits) {
    const struct {
        const char* what;
        uint8_t start;
        uint8_t value;  // bit, or shift
        uint8_t mask;
        uint8_t want;
    } cases[] = {
        {"high nibble", 0x5D, 4, 0x9, 0x9D},
        {"low nibble", 0x5A, 0, 0xD, 0x5D},
        {"whole byte written back as read", 0x5D, 8, 0x3, 0x5D},
        {"bit set", 0x00, 1, CPLD_PIN_BIT, 0x10},
        {"bit cleared, others kept", 0xFF, 0, CPLD_PIN_BIT, 0xEF},
    };
    for (Via via : {Via::i2c, Via::lpc}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " over " + name_of(via));
            Cpld t(via);
            t.chip->set_reg(A_SCRATCH, c.start);
            const gpio_pin_info row = pin("SCR", INFO, R_SCRATCH, 4);
            ASSERT_EQ(cpld_set_pin_value(t.cpld, t.map, &row, c.value, c.mask), TAVIK_OK);
            EXPECT_EQ(t.chip->reg(A_SCRATCH), c.want);
            const std::vector<Access> w = t.writes();
            ASSERT_EQ(w.size(), 1u);
            EXPECT_EQ(w[0].addr, A_SCRATCH);
            EXPECT_EQ(t.row(R_SCRATCH).last_val, c.want);
            EXPECT_EQ(t.row(R_SCRATCH).is_upd, 1);
        }
    }
}

TEST(CpldSetPinValue, RefusesBadValuesShiftsAndBitsBeforeWriting) {
    const struct {
        const char* what;
        uint8_t bit_num;
        uint8_t value;
        uint8_t mask;
        const char* line;
    } cases[] = {
        {"bit value 2", 1, 2, CPLD_PIN_BIT, "bit value of range 2"},
        {"shift 3", 0, 3, 0x9, "bit is not valid 3 mask=9"},
        {"bit 8 of a single-bit pin", 8, 1, CPLD_PIN_BIT, "bit out of range 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cpld t;
        const gpio_pin_info row = pin("SCR", INFO, R_SCRATCH, c.bit_num);
        DebugLevel debug(1);
        CapturedOutput cap;
        EXPECT_EQ(cpld_set_pin_value(t.cpld, t.map, &row, c.value, c.mask), TAVIK_INT_ERROR);
        const std::string out = cap.out();
        EXPECT_NE(out.find(std::string("cpld_set_pin_value(")), std::string::npos) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_TRUE(t.writes().empty());
        EXPECT_EQ(t.row(R_SCRATCH).is_upd, 0);
    }
}

// A failed read leaves the other nibble unknown: nothing is written and the read's answer
// comes back, for nibble rows as for single bits.
TEST(CpldSetPinValue, FailedReadWritesNothing) {
    for (uint8_t mask : {uint8_t{0x9}, CPLD_PIN_BIT}) {
        SCOPED_TRACE(mask);
        Cpld t;
        t.row(R_SCRATCH).last_val = 0x11;
        // Every attempt of the read fails; a write after it would go through.
        t.s.sim.fail_next(kBus, kAddr, 5);
        const gpio_pin_info row = pin("SCR", INFO, R_SCRATCH, 4);
        const tavik_status rc = cpld_set_pin_value(t.cpld, t.map, &row, mask == CPLD_PIN_BIT ? 1 : 4, mask);
        EXPECT_NE(rc, TAVIK_OK);
        EXPECT_EQ(t.s.sim.transfer_count(), 5u);
        EXPECT_TRUE(t.chip->log().empty());
        EXPECT_EQ(t.chip->reg(A_SCRATCH), 0x5D);
        EXPECT_EQ(t.row(R_SCRATCH).last_val, 0x11);
    }
}

// The write primitive writes back the register's other bits as the chip holds them: a read of
// 0xFF is read again, and the byte is taken only when a second read agrees or a third agrees
// with the second; otherwise nothing is written and the answer is TAVIK_CR_ERROR. So do the
// component setters built on it and the get-or-set pin.
TEST(CpldSetPinValue, AReadOf0xFFIsTakenOnlyWhenTheChipSaysSoAgain) {
    const std::vector<tavik::sim::WriteBackCase> cases = tavik::sim::write_back_cases(0x5D);
    // Each setter, and what it makes of the register's byte.
    const struct {
        const char* what;
        uint8_t reg;
        std::function<tavik_status(Cpld&)> set;
        std::function<uint8_t(uint8_t)> want;
    } setters[] = {
        {"single bit", A_SCRATCH,
         [](Cpld& t) {
             const gpio_pin_info row = pin("SCR", INFO, R_SCRATCH, 1);
             return cpld_set_pin_value(t.cpld, t.map, &row, 0, CPLD_PIN_BIT);
         },
         [](uint8_t b) { return static_cast<uint8_t>(b & ~0x02); }},
        {"nibble", A_SCRATCH,
         [](Cpld& t) {
             const gpio_pin_info row = pin("SCR", INFO, R_SCRATCH, 4);
             return cpld_set_pin_value(t.cpld, t.map, &row, 4, 0x9);
         },
         [](uint8_t b) { return static_cast<uint8_t>((b & 0x0F) | 0x90); }},
        {"get-or-set", A_PWR,
         [](Cpld& t) {
             uint8_t zero = 0;
             return cpld_get_set_pin(&t.dev, "OFF", &zero, 0, 1, t.pin_row("OFF"));
         },
         [](uint8_t b) { return static_cast<uint8_t>(b & ~0x20); }},
    };
    for (const auto& set : setters) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(set.what) + ": " + c.what);
            Cpld t;
            t.chip->set_reg(set.reg, c.held);
            t.s.sim.clear_transfers();
            strike_reads(t.s, set.reg, c.struck);
            EXPECT_EQ(set.set(t), c.rc);
            const size_t writes = c.rc == TAVIK_OK ? 1 : 0;
            EXPECT_EQ(t.s.sim.transfer_count(), c.reads + writes);
            ASSERT_EQ(t.writes().size(), writes);
            if (writes) {
                EXPECT_EQ(t.writes()[0].value, set.want(c.held));
            }
        }
    }
}

// The fast path skips a set that the cache shows done; a cached 0xFF, which a read the CPLD cut
// short leaves there, skips it only when a second read agrees (or a third agrees with a second
// that differed); reads that do not settle write nothing and answer TAVIK_CR_ERROR.
TEST(CpldPins, FastSetTrustsACached0xFFOnlyWhenTheChipSaysSoAgain) {
    const struct {
        const char* what;
        uint8_t held;
        std::vector<int> struck;  // reads of the register, the one that fills the cache first
        tavik_status rc;
        size_t transfers;
        uint8_t after;
    } cases[] = {
        {"a short read cached, then the register twice", 0x00, {0}, TAVIK_OK, 5, 0x01},  // then read, write
        {"0xFF held", 0xFF, {}, TAVIK_OK, 2, 0xFF},
        {"a short read cached, the register, 0xFF", 0x00, {0, 2}, TAVIK_CR_ERROR, 3, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Cpld t;
        t.chip->set_reg(A_PWR, c.held);
        t.s.sim.clear_transfers();
        strike_reads(t.s, A_PWR, c.struck);
        uint8_t level = 0;
        ASSERT_EQ(cpld_get_pin_val_by_name(&t.dev, "OFF", &level), TAVIK_OK);
        ASSERT_EQ(t.row(R_PWR).last_val, 0xFF);
        uint8_t one = 1;
        EXPECT_EQ(cpld_get_set_pin_fast(&t.dev, 0, 1, R_PWR, 0, A_PWR, &one), c.rc);
        EXPECT_EQ(t.s.sim.transfer_count(), c.transfers);
        EXPECT_EQ(t.chip->reg(A_PWR), c.after);
    }
}

// ---- Readers ----

TEST(CpldPins, ReadersByPinKind) {
    const struct {
        const char* comp;
        tavik_status rc;
        uint8_t value;
    } cases[] = {
        {"WIDE", TAVIK_OK, 0xA7},         // the whole byte
        {"NIB", TAVIK_OK, 0xA},           // high nibble
        {"PS1", TAVIK_OK, 1},             // bit 0
        {"TACH", TAVIK_INT_ERROR, 0xEE},  // a single bit numbered 8 cannot be read
        {"NOPE", TAVIK_OK, 0xEE},         // missing: untouched
    };
    for (Via via : {Via::i2c, Via::lpc}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.comp) + " over " + name_of(via));
            Cpld t(via);
            t.chip->set_reg(A_SCRATCH, 0xA7);
            t.chip->set_reg(A_PRSNT, 0xF1);
            uint8_t value = 0xEE;
            EXPECT_EQ(id_cpld_get_input_val_by_comp(&t.dev, c.comp, &value), c.rc);
            EXPECT_EQ(value, c.value);
            value = 0xEE;
            EXPECT_EQ(cpld_get_pin_val_by_name(&t.dev, c.comp, &value), c.rc);
            EXPECT_EQ(value, c.value);
        }
    }
}

// The output reader takes the bit numbered by the row, whatever the row's kind.
TEST(CpldPins, OutputValueIsASingleBit) {
    Cpld t;
    t.chip->set_reg(A_SCRATCH, 0xA7);
    uint8_t value = 0xEE;
    EXPECT_EQ(id_cpld_get_output_val_by_comp(&t.dev, "NIB", &value), TAVIK_OK);
    EXPECT_EQ(value, 0);  // bit 4 of 0xA7
    EXPECT_EQ(id_cpld_get_output_val_by_comp(&t.dev, "WIDE", &value), TAVIK_INT_ERROR);
    EXPECT_EQ(id_cpld_get_output_val_by_comp(&t.dev, "PS2", &value), TAVIK_OK);
    EXPECT_EQ(value, 1);  // the later INFO row of PS2: bit 0 of the scratch register
}

// Presence and power-on lines are active low; a component the map lacks answers 0 and leaves
// the output alone.
TEST(CpldPins, ActiveLowLines) {
    for (Via via : {Via::i2c, Via::lpc}) {
        SCOPED_TRACE(name_of(via));
        Cpld t(via);
        t.chip->set_reg(A_PRSNT, 0xFF);
        t.chip->drive_bit(A_PRSNT, 1, false);
        const struct {
            const char* comp;
            uint8_t want;
        } present[] = {{"PS1", 0}, {"PS2", 1}, {"NOPE", 0xEE}, {"LC1", 0xEE}};
        for (const auto& c : present) {
            SCOPED_TRACE(c.comp);
            uint8_t value = 0xEE;
            EXPECT_EQ(id_cpld_get_present(&t.dev, c.comp, &value), TAVIK_OK);
            EXPECT_EQ(value, c.want);
        }

        t.chip->set_reg(A_PWR, 0xF7);
        uint8_t powered = 0xEE;
        EXPECT_EQ(id_cpld_check_pwr_on(&t.dev, "LC1", &powered), TAVIK_OK);
        EXPECT_EQ(powered, 1);
        powered = 0xEE;
        EXPECT_EQ(id_cpld_check_pwr_on(&t.dev, "PS1", &powered), TAVIK_OK);  // no power-on row
        EXPECT_EQ(powered, 0xEE);

        t.chip->clear_log();
        EXPECT_EQ(id_cpld_up_pwr_on(&t.dev, "LC1", 0), TAVIK_OK);
        EXPECT_EQ(t.chip->reg(A_PWR), 0xFF);
        EXPECT_EQ(id_cpld_up_pwr_on(&t.dev, "LC1", 1), TAVIK_OK);
        EXPECT_EQ(t.chip->reg(A_PWR), 0xF7);
        EXPECT_EQ(id_cpld_up_pwr_on(&t.dev, "NOPE", 1), TAVIK_OK);
        const std::vector<Access> w = t.writes();
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0].value, 0xFF);
        EXPECT_EQ(w[1].value, 0xF7);
        EXPECT_EQ(id_cpld_check_pwr_on(&t.dev, "LC1", &powered), TAVIK_OK);
        EXPECT_EQ(powered, 1);
    }
}

// Whether a module's power-on line is on and the level an output drives tell whether the pin is
// written: a register read as 0xFF, which a CPLD that stops driving the bus also answers, is
// taken only when a second read agrees or a third agrees with a second that differed; reads that
// do not settle answer TAVIK_CR_ERROR. Any other byte costs no further read.
TEST(CpldPins, PowerAndOutputLevelsTakeA0xFFOnlyWhenTheChipSaysSoAgain) {
    const struct {
        const char* what;
        std::function<tavik_status(Cpld&, uint8_t*)> read;
        std::function<uint8_t(uint8_t)> want;  // from the register's byte
    } readers[] = {
        {"power-on line", [](Cpld& t, uint8_t* v) { return id_cpld_check_pwr_on(&t.dev, "LC1", v); },
         [](uint8_t b) { return static_cast<uint8_t>(((b >> 3) & 1) == 0); }},
        {"output level", [](Cpld& t, uint8_t* v) { return id_cpld_get_output_val_by_comp(&t.dev, "OFF", v); },
         [](uint8_t b) { return static_cast<uint8_t>((b >> 5) & 1); }},
    };
    for (const auto& r : readers) {
        for (const auto& c : tavik::sim::write_back_cases(0xD7)) {
            SCOPED_TRACE(std::string(r.what) + ": " + c.what);
            Cpld t;
            t.chip->set_reg(A_PWR, c.held);
            t.s.sim.clear_transfers();
            strike_reads(t.s, A_PWR, c.struck);
            uint8_t value = 0xEE;
            EXPECT_EQ(r.read(t, &value), c.rc);
            EXPECT_EQ(t.s.sim.transfer_count(), c.reads);
            EXPECT_EQ(value, c.rc == TAVIK_OK ? r.want(c.held) : 0xEE);
            EXPECT_TRUE(t.writes().empty());
        }
    }
}

// Direction from the pin's own register row: read-only is an input, writable an output, a
// reserved register no answer at all.
TEST(CpldPins, DirectionFromTheRegisterAccess) {
    Cpld t;
    const struct {
        const char* comp;
        tavik_status rc;
        uint8_t want;
    } cases[] = {
        {"PS1", TAVIK_OK, 1}, {"LC1", TAVIK_OK, 0}, {"RSV", TAVIK_INT_ERROR, 0xEE}, {"NOPE", TAVIK_OK, 0xEE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comp);
        uint8_t dir = 0xEE;
        EXPECT_EQ(id_cpld_get_conf_val_by_comp(&t.dev, c.comp, &dir), c.rc);
        EXPECT_EQ(dir, c.want);
    }
    EXPECT_TRUE(t.chip->log().empty());
}

TEST(CpldPins, SetPinByRole) {
    Cpld t;
    t.chip->set_reg(A_LED1, 0x0D);
    // A colour pin set to 1 puts its code into its nibble; 0 changes nothing.
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "STATUS:RED:H", LED_OUT, 0), TAVIK_OK);
    EXPECT_TRUE(t.chip->log().empty());
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "STATUS:RED:H", LED_OUT, 1), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(A_LED1), 0x5D);
    // The end-row role stands for an LED pin; NC for any role.
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "STATUS:GREEN:H", CPLD_PIN_END, 1), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(A_LED1), 0xDD);
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "RST", NC, 0), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(0x13), 0xFD);
    // Another role does not find the row: nothing is written and the answer is 0.
    t.chip->clear_log();
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "RST", PWR_ON, 1), TAVIK_OK);
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "NOPE", NC, 1), TAVIK_OK);
    EXPECT_TRUE(t.chip->log().empty());
    // A byte pin set to 1 writes the byte back as read.
    t.chip->set_reg(A_SCRATCH, 0x3C);
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "WIDE", NC, 1), TAVIK_OK);
    ASSERT_EQ(t.writes().size(), 1u);
    EXPECT_EQ(t.writes()[0].value, 0x3C);
}

// ---- The register cache ----

// After a write the cache holds the byte written, so the fast path skips only what is done.
TEST(CpldPins, CacheFollowsTheByteWritten) {
    Cpld t;
    t.chip->set_reg(A_PWR, 0x00);
    uint8_t one = 1;
    EXPECT_EQ(cpld_get_set_pin(&t.dev, "OFF", &one, 0, 1, t.pin_row("OFF")), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(A_PWR), 0x20);
    EXPECT_EQ(t.row(R_PWR).last_val, 0x20);

    // The fast path finds bit 5 already set: no access at all.
    t.chip->clear_log();
    EXPECT_EQ(cpld_get_set_pin_fast(&t.dev, 0, 1, R_PWR, 5, A_PWR, &one), TAVIK_OK);
    EXPECT_TRUE(t.chip->log().empty());
    // Bit 0 is not: read, write, and the cache then shows it.
    EXPECT_EQ(cpld_get_set_pin_fast(&t.dev, 0, 1, R_PWR, 0, A_PWR, &one), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(A_PWR), 0x21);
    EXPECT_EQ(t.row(R_PWR).last_val, 0x21);
    t.chip->clear_log();
    EXPECT_EQ(cpld_get_set_pin_fast(&t.dev, 0, 1, R_PWR, 0, A_PWR, &one), TAVIK_OK);
    EXPECT_TRUE(t.chip->log().empty());

    // A read refreshes the cache; bad values and modes are refused after it.
    uint8_t two = 2;
    EXPECT_EQ(cpld_get_set_pin(&t.dev, "OFF", &two, 0, 1, t.pin_row("OFF")), TAVIK_BAD_PARAMS);
    EXPECT_EQ(cpld_get_set_pin(&t.dev, "OFF", &one, 0, 7, t.pin_row("OFF")), TAVIK_BAD_PARAMS);
    EXPECT_EQ(cpld_get_set_pin_fast(&t.dev, 0, 1, R_PWR, 1, A_PWR, &two), TAVIK_BAD_PARAMS);
    EXPECT_TRUE(t.writes().empty());
}

TEST(CpldPins, SetOutputByComponentWalk) {
    Cpld t;
    t.chip->set_reg(A_PWR, 0xFF);
    EXPECT_EQ(id_cpld_set_out_pin_by_comp(&t.dev, "OFF", 0), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(A_PWR), 0xDF);
    EXPECT_EQ(id_cpld_set_out_pin_by_comp(&t.dev, "NOPE", 0), TAVIK_UNSUPPORTED_SUBSYS);
    const char* pin_name = "untouched";
    EXPECT_EQ(id_cpld_get_pin_by_comp(&t.dev, "OFF", &pin_name), TAVIK_OK);
    EXPECT_STREQ(pin_name, "N/E");
    pin_name = "untouched";
    EXPECT_EQ(id_cpld_get_pin_by_comp(&t.dev, "NOPE", &pin_name), TAVIK_BAD_PARAMS);
    EXPECT_STREQ(pin_name, "untouched");
}

// A dry run reads no data: readers report the cached byte and writes reach nothing.
TEST(CpldPins, DryRunAnswersFromTheCache) {
    Cpld t;
    TreeContext ctx;
    ctx.dry_run = true;
    t.tree.module.tree = &ctx;
    t.row(R_PRSNT).last_val = 0xFD;
    uint8_t present = 0xEE;
    EXPECT_EQ(id_cpld_get_present(&t.dev, "PS2", &present), TAVIK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(id_cpld_up_pwr_on(&t.dev, "LC1", 1), TAVIK_OK);
    EXPECT_EQ(t.row(R_PWR).last_val, 0x00);
    EXPECT_EQ(t.s.sim.total_hardware_calls(), 0u);
    EXPECT_TRUE(t.chip->log().empty());
}

// The CPLD trace switch alone prints the driver's lines, and only those.
TEST(CpldPins, PresenceTraceLines) {
    Cpld t;
    t.chip->set_reg(A_PRSNT, 0xFD);
    tavik::test::DebugLevel quiet(0);
    g_tavik_dbg.cpld = 1;
    CapturedOutput cap;
    uint8_t present = 0;
    EXPECT_EQ(id_cpld_get_present(&t.dev, "PS2", &present), TAVIK_OK);
    const std::string out = cap.out();
    char entry[160];
    snprintf(entry, sizeof(entry), "dev=CPLD_TEST extra=%p p_cpld=%p obj=%p\n", static_cast<void*>(t.cpld),
             static_cast<void*>(t.cpld), static_cast<void*>(t.map));
    const std::vector<std::string> want = {
        entry,
        "dev_name=PS2\n",
        "on cmp name PS2 PS2\n",
        "PS2 type=1 pin_ind=1 bit_num=1 addr=30\n",
        "reg_val=0xfd value=0 *is_present=1\n",
    };
    size_t pos = 0;
    for (const std::string& line : want) {
        SCOPED_TRACE(line);
        const size_t at = out.find(line, pos);
        ASSERT_NE(at, std::string::npos) << out;
        pos = at + line.size();
    }
    size_t lines = 0;
    for (size_t p = 0; (p = out.find("-CPLD- tavik: ", p)) != std::string::npos; ++p)
        ++lines;
    EXPECT_EQ(lines, want.size()) << out;
    EXPECT_EQ(out.find("-D-"), std::string::npos) << out;
}

// ---- PSU LED fix-up ----

// The upper layers see one nibble per supply; the LED in the register's high nibble shows
// the more severe of the two, and the register's low nibble (another LED) is kept.
TEST(CpldLedFixup, OneLedShowsTheWorseSupply) {
    for (Via via : {Via::i2c, Via::lpc}) {
        SCOPED_TRACE(name_of(via));
        Cpld t(via);
        t.chip->set_reg(A_LED2, 0xD9);
        const struct {
            const char* pin;
            uint8_t hardware;  // the register afterwards
            bool written;
        } steps[] = {
            {"PS2:RED:H", 0x59, true},
            {"PS1:GREEN:H", 0x59, false},  // still red: the LED shows it already
            {"PS2:NONE:H", 0xD9, true},    // off counts as green
            {"PS1:YELLOW:H", 0x99, true},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.pin);
            t.chip->clear_log();
            ASSERT_EQ(id_cpld_set_pin(&t.dev, s.pin, LED_OUT, 1), TAVIK_OK);
            EXPECT_EQ(t.chip->reg(A_LED2), s.hardware);
            EXPECT_EQ(t.writes().size(), s.written ? 1u : 0u);
        }
        // The virtual byte: PS2 off, PS1 yellow. Reads come from it, not from the bus.
        EXPECT_EQ(t.row(R_LED2).last_val, 0x09);
        t.chip->clear_log();
        uint8_t value = 0xEE;
        EXPECT_EQ(id_cpld_get_input_val_by_comp(&t.dev, "PS2:RED:H", &value), TAVIK_OK);
        EXPECT_EQ(value, 0x0);
        EXPECT_EQ(id_cpld_get_input_val_by_comp(&t.dev, "PS1:GREEN:H", &value), TAVIK_OK);
        EXPECT_EQ(value, 0x9);
        EXPECT_TRUE(t.chip->log().empty());
    }
}

TEST(CpldLedFixup, FailedHardwareReadWritesNothing) {
    Cpld t;
    t.s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(id_cpld_set_pin(&t.dev, "PS2:RED:H", LED_OUT, 1), TAVIK_ERROR);
    t.s.sim.fail_forever(kBus, kAddr, false);
    EXPECT_TRUE(t.chip->log().empty());
}

// ---- Indexes and searches ----

TEST(CpldSearch, LedPinsInReverseTableOrder) {
    Cpld t;
    led_pin_info leds[12] = {};
    int32_t count = -1;
    ASSERT_EQ(id_cpld_up_led_pins(&t.dev, "PS1", leds, &count, LED_OUT, 12), TAVIK_OK);
    ASSERT_EQ(count, 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(leds[i].pin, kPs1Leds[9 - i]);
        EXPECT_EQ(leds[i].dev, &t.dev);
        EXPECT_EQ(leds[i].level, 1u);
    }
    EXPECT_EQ(leds[9].color, 0x2u);  // GREEN
    EXPECT_EQ(leds[0].color, 0x0u);  // NONE

    // The search itself ends on the last pin it found: the first in table order.
    char name[48], color[48], level[48];
    led_pin_info more[12] = {};
    count = 0;
    const gpio_pin_info* row = nullptr;
    ASSERT_EQ(cpld_search_by(&t.dev, t.map->cmp_pins, t.map, "PS1", CPLD_SEARCH_LED, LED_OUT, name, color,
                             level, more, &count, 12, &row),
              TAVIK_OK);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->cmp_name, "PS1:GREEN:H");

    // A name of two characters hashes apart from its pins; a non-LED filter finds none.
    for (auto [led, role] : {std::pair{"PS", LED_OUT}, {"PS1", PRESENT}}) {
        SCOPED_TRACE(led);
        count = -1;
        EXPECT_EQ(id_cpld_up_led_pins(&t.dev, led, leds, &count, role, 12), TAVIK_OK);
        EXPECT_EQ(count, 0);
    }
    // A role without a register type fails the conversion.
    EXPECT_EQ(id_cpld_up_led_pins(&t.dev, "PS1", leds, &count, FW_CTRL, 12), TAVIK_INT_ERROR);
}

TEST(CpldSearch, LedPinsStopAtTheCapacity) {
    Cpld t;
    led_pin_info leds[10] = {};
    leds[9].pin = "sentinel";
    int32_t count = 0;
    EXPECT_EQ(id_cpld_up_led_pins(&t.dev, "PS1", leds, &count, LED_OUT, 9), TAVIK_EXCEED_PRE_ALLOCATED_MEM);
    EXPECT_EQ(count, 9);
    EXPECT_STREQ(leds[9].pin, "sentinel");
}

TEST(CpldSearch, ModesByPinComponentAndObject) {
    Cpld t;
    const gpio_pin_info* row = nullptr;
    auto search = [&](const char* name, uint8_t mode, uint32_t type) {
        row = reinterpret_cast<const gpio_pin_info*>(0x1);
        return cpld_search_by(&t.dev, t.map->cmp_pins, t.map, name, mode, type, nullptr, nullptr, nullptr,
                              nullptr, nullptr, 0, &row);
    };
    // Any role finds the row of PS2 linked last; PRESENT passes over it to the presence row.
    ASSERT_EQ(search("PS2", CPLD_SEARCH_COMP, NC), TAVIK_OK);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, static_cast<uint32_t>(INFO));
    ASSERT_EQ(search("PS2", CPLD_SEARCH_COMP, PRESENT), TAVIK_OK);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->type, static_cast<uint32_t>(PRESENT));
    ASSERT_EQ(search("PS2", CPLD_SEARCH_COMP, PWR_ON), TAVIK_OK);
    EXPECT_EQ(row, nullptr);
    // Pin names cover the general-purpose rows too, linked after the component rows.
    ASSERT_EQ(search("N/E", CPLD_SEARCH_PIN, NC), TAVIK_OK);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->cmp_name, "LED_AUTO");
    ASSERT_EQ(search("OBJ", CPLD_SEARCH_OBJ, NC), TAVIK_OK);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->cmp_name, "PS1");
    EXPECT_EQ(search("PS1", 4, NC), TAVIK_INT_ERROR);
}

TEST(CpldSearch, EmptyTableIndexesNothing) {
    MapFixture fx;
    fx.pins.insert(fx.pins.begin(), end_row());
    fx.refresh();
    Cpld t(Via::i2c, &fx.map);
    uint8_t present = 0xEE;
    EXPECT_EQ(id_cpld_get_present(&t.dev, "PS1", &present), TAVIK_OK);
    EXPECT_EQ(present, 0xEE);
    EXPECT_TRUE(t.chip->log().empty());
}

TEST(CpldSearch, RegisterByNamePrefix) {
    MapFixture fx;
    cpld_reg_info* found = nullptr;
    ASSERT_EQ(cpld_get_reg_by_name(&fx.map, "Reset_REG", &found), TAVIK_OK);
    EXPECT_STREQ(found->name, "Reset_REG_1");
    ASSERT_EQ(cpld_get_reg_by_name(&fx.map, "LEDs_REG_2", &found), TAVIK_OK);
    EXPECT_EQ(found->addr, A_LED2);
    EXPECT_EQ(cpld_get_reg_by_name(&fx.map, "NOPE", &found), TAVIK_BAD_REG_NAME);
    EXPECT_EQ(cpld_get_reg_by_name(&fx.map, nullptr, &found), TAVIK_BAD_PARAMS);
}

TEST(CpldSearch, NameHashCountsThreeCharacters) {
    EXPECT_EQ(cpld_name_hash("PS1"), cpld_name_hash("PS1:RED:H"));
    EXPECT_EQ(cpld_name_hash("PS1"), ('P' + 'S' + '1') & 0xF);
    EXPECT_EQ(cpld_name_hash("PS"), ('P' + 'S') & 0xF);
    EXPECT_EQ(cpld_name_hash(""), 0);
}

TEST(CpldTables, PinRoleToRegisterTypeAndAccess) {
    // clang-format off
    const struct { uint32_t role; uint32_t reg_type; uint8_t access; } cases[] = {
        {OUTPUT, 0, 1},      {PRESENT, 1, 0},    {LED_OUT, 2, 1},     {LED_IN, 3, 0},      {LED_CTRL, 4, 1},
        {RESET, 5, 1},       {INTERRUPT, 6, 0},  {SELECT, 7, 1},      {OVER_CURRENT, 8, 0}, {INFO, 9, 0},
        {PWR_ON, 10, 1},     {NC, 11, 3},        {DISABLE_WD, 13, 0}, {HEALTH, 14, 0},    {HA, 15, 0},
        {HA_OUT, 15, 1},     {INT_COMP, 17, 0},  {INT_MODULE, 18, 0}, {INT_INFO, 9, 0},   {INT_MOD_INFO, 20, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        uint32_t reg_type = 99;
        uint8_t access = 99;
        EXPECT_EQ(cpld_convert_pin_type_to_reg_type_and_access(c.role, &reg_type, &access), TAVIK_OK);
        EXPECT_EQ(reg_type, c.reg_type);
        EXPECT_EQ(access, c.access);
    }
    for (uint32_t role : {static_cast<uint32_t>(FW_CTRL), CPLD_PIN_END, 1000u}) {
        SCOPED_TRACE(role);
        uint32_t reg_type = 99;
        uint8_t access = 99;
        EXPECT_EQ(cpld_convert_pin_type_to_reg_type_and_access(role, &reg_type, &access), TAVIK_INT_ERROR);
        EXPECT_EQ(reg_type, 99u);
    }
}

TEST(CpldTables, TypePredicates) {
    for (uint32_t type = 0; type < 100; ++type) {
        SCOPED_TRACE(type);
        const bool cpld = type == 35 || type == 36 || type == 37 || type == 38 || type == 40 || type == 42 ||
                          type == 55 || type == 71 || type == 74 || type == 75 || type == 80 || type == 88;
        EXPECT_EQ(cpld_is_cpld_type(type), cpld ? 1 : 0);
        EXPECT_EQ(cpld_is_led_pin_type(type), type >= 2 && type <= 4 ? 1 : 0);
        EXPECT_EQ(cpld_is_over_current_type(type), type == 8 ? 1 : 0);
    }
}

// ---- Lifecycle ----

TEST(CpldState, CreateInitAndDestroy) {
    MapFixture fx;
    i2c_dev dev;
    std::unique_ptr<driver_state> st;
    const struct {
        uint32_t type;
        tavik_status create, init;
    } cases[] = {
        {CPLD_30, TAVIK_OK, TAVIK_UNSUPPORTED_DEV},
        {CPLD_MGMT, TAVIK_OK, TAVIK_OK},
        {CPLD_PORT, TAVIK_OK, TAVIK_UNSUPPORTED_DEV},
        {CPLD_MEZZ, TAVIK_OK, TAVIK_OK},
        {CPLD_PORT_41, TAVIK_OK, TAVIK_UNSUPPORTED_DEV},
        {CPLD_SWB_BUFF, TAVIK_UNSUPPORTED_DEV, TAVIK_UNSUPPORTED_DEV},
        {CPLD_GearBox, TAVIK_OK, TAVIK_OK},
        {PCA9505, TAVIK_UNSUPPORTED_DEV, TAVIK_UNSUPPORTED_DEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        st.reset();
        EXPECT_EQ(cpld_create(&dev, &fx.map, c.type, 3, 0x10, &st), c.create);
        EXPECT_EQ(st != nullptr, c.create == TAVIK_OK);
        st.reset();
        EXPECT_EQ(cpld_init(&st, &fx, c.type), c.init);
        EXPECT_EQ(st != nullptr, c.init == TAVIK_OK);
        cpld_exit(std::move(st));
    }
    EXPECT_EQ(cpld_create(&dev, nullptr, CPLD_TOR, 3, 0x10, &st), TAVIK_BAD_PARAMS);
    EXPECT_EQ(cpld_init(&st, nullptr, CPLD_TOR), TAVIK_BAD_PARAMS);
    EXPECT_EQ(cpld_destroy(nullptr), TAVIK_BAD_PARAMS);
    ASSERT_EQ(cpld_create(&dev, &fx.map, CPLD_TOR, 3, 0x10, &st), TAVIK_OK);
    EXPECT_EQ(cpld_destroy(std::move(st)), TAVIK_OK);

    // The pin operations need the state; init needs a CPLD kind.
    uint8_t value = 0xEE;
    dev.dev_info.type = CPLD_TOR;
    EXPECT_EQ(id_cpld_get_present(&dev, "PS1", &value), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_cpld_init(&dev), TAVIK_BAD_PARAMS);
    dev.dev_info.type = CPLD_MEZZ;
    EXPECT_EQ(id_cpld_init(&dev), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(value, 0xEE);
}

// ---- Default pins ----

TEST(CpldDefaults, GeneralPurposeBitsAreApplied) {
    Cpld t;
    t.chip->set_reg(A_GP, 0x80);
    const int context = 0;
    EXPECT_EQ(id_cpld_set_default_pins(&t.dev, &context), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(A_GP), 0x89);
    EXPECT_EQ(t.row(R_GP).last_val, 0x89);
    EXPECT_EQ(id_cpld_set_default_pins(&t.dev, nullptr), TAVIK_BAD_PARAMS);

    t.chip->set_reg(A_GP, 0x00);
    EXPECT_EQ(id_cpld_dev_set_default_pins(&t.dev, t.map->gp_pins), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(A_GP), 0x09);
}

// The chip's access log, read by read and write by write, against the one expected.
void expect_wire(const std::vector<CpldChip::Access>& log, const std::vector<CpldChip::Access>& wire) {
    ASSERT_EQ(log.size(), wire.size());
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].write, wire[i].write);
        EXPECT_EQ(log[i].addr, wire[i].addr);
        EXPECT_EQ(log[i].value, wire[i].value);
    }
}

// The two default-pin walks over the same rows. A card's walk: pins that follow each other on
// one register take one read and one write of it, the other bits of the byte kept; the registers
// are written in the table's order, and a row the write primitive refuses stops the walk after
// what came before it was written. The management CPLD's walk: each register read once, for the
// comparison with its default and for the pins' levels, and written once per run of its pins, in
// the table's order. Both end with the bytes of setting the pins one by one.
TEST(CpldDefaults, OneReadAndOneWritePerRegisterRunInBothWalks) {
    using A = CpldChip::Access;
    const struct {
        const char* what;
        std::vector<gpio_pin_info> rows;
        tavik_status rc;
        std::vector<A> card_wire;
        std::vector<A> mgmt_wire;
    } cases[] = {
        {"three bits of one register",
         {pin("WD", REG_GEN_PURPOSE, R_GP, 0, 1), pin("AUTO", REG_GEN_PURPOSE, R_GP, 3, 1),
          pin("MUTE", REG_GEN_PURPOSE, R_GP, 7, 0)},
         TAVIK_OK,
         {{false, A_GP, 0x84}, {true, A_GP, 0x0D}},
         {{false, A_GP, 0x84}, {true, A_GP, 0x0D}}},
        {"registers taken in turn",
         {pin("WD", REG_GEN_PURPOSE, R_GP, 0, 1), pin("S", INFO, R_SCRATCH, 1, 0),
          pin("AUTO", REG_GEN_PURPOSE, R_GP, 3, 1)},
         TAVIK_OK,
         {{false, A_GP, 0x84},
          {true, A_GP, 0x85},
          {false, A_SCRATCH, 0x5F},
          {true, A_SCRATCH, 0x5D},
          {false, A_GP, 0x85},
          {true, A_GP, 0x8D}},
         {{false, A_GP, 0x84},
          {false, A_SCRATCH, 0x5F},
          {true, A_GP, 0x85},
          {true, A_SCRATCH, 0x5D},
          {true, A_GP, 0x8D}}},
        {"a bad level after a good pin",
         {pin("WD", REG_GEN_PURPOSE, R_GP, 0, 1), pin("BAD", REG_GEN_PURPOSE, R_GP, 3, 2)},
         TAVIK_INT_ERROR,
         {{false, A_GP, 0x84}, {true, A_GP, 0x85}, {false, A_GP, 0x85}},
         {{false, A_GP, 0x84}, {true, A_GP, 0x85}}},
    };
    auto prime = [](Cpld& t) {
        t.chip->set_reg(A_GP, 0x84);
        t.chip->set_reg(A_SCRATCH, 0x5F);
        t.chip->clear_log();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("card");
            Cpld t;
            prime(t);
            std::vector<gpio_pin_info> rows = c.rows;
            rows.push_back(end_row());
            EXPECT_EQ(id_cpld_dev_set_default_pins(&t.dev, rows.data()), c.rc);
            expect_wire(t.chip->log(), c.card_wire);
            const uint8_t last = c.card_wire.back().value;
            EXPECT_EQ(t.row(R_GP).last_val, last);
            EXPECT_EQ(t.row(R_GP).is_upd, 1);
        }
        {
            SCOPED_TRACE("management");
            MapFixture fx;
            fx.gp = c.rows;
            fx.gp.push_back(end_row());
            fx.refresh();
            Cpld t(Via::i2c, &fx.map);
            prime(t);
            const int context = 0;
            EXPECT_EQ(id_cpld_set_default_pins(&t.dev, &context), c.rc);
            expect_wire(t.chip->log(), c.mgmt_wire);
            const uint8_t last = c.mgmt_wire.back().value;
            EXPECT_EQ(t.chip->reg(A_GP), last);
            EXPECT_EQ(t.row(R_GP).last_val, last);
            EXPECT_EQ(t.row(R_GP).is_upd, 1);
        }
    }
}

// A chip that stops driving the bus reads 0xFF, and the walks write back what they read. A
// register that reads 0xFF is read again: a second 0xFF stands; a second read that disagrees
// stands when a third one agrees with it; three different reads fail the walk with
// TAVIK_CR_ERROR, nothing written and a line whatever the debug level, since the open does not
// look at the walk's status. Both walks, card and management.
TEST(CpldDefaults, ARegisterReadAs0xFFIsReadAgain) {
    const std::vector<gpio_pin_info> rows = {pin("WD", REG_GEN_PURPOSE, R_GP, 0, 1),
                                             pin("AUTO", REG_GEN_PURPOSE, R_GP, 3, 1),
                                             pin("MUTE", REG_GEN_PURPOSE, R_GP, 7, 0), end_row()};
    const struct {
        const char* what;
        uint8_t held;
        std::vector<int> struck;  // the register's reads that answer nothing
        tavik_status rc;
        size_t transfers;
        uint8_t after;
        const char* line;
    } cases[] = {
        {"0xFF once", 0x84, {0}, TAVIK_OK, 4, 0x0D, ""},
        {"0xFF held", 0xFF, {}, TAVIK_OK, 3, 0x7F, ""},
        {"0xFF, the register, 0xFF",
         0x84,
         {0, 2},
         TAVIK_CR_ERROR,
         3,
         0x84,
         "-E- tavik: Failed to set the default pins of CPLD_TEST: register GEN_PURP_REG_1 (0x70) read 0xff, "
         "then 0x84, then 0xff\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool card : {true, false}) {
            SCOPED_TRACE(card ? "card" : "management");
            MapFixture fx;
            fx.gp = rows;
            fx.refresh();
            Cpld t(Via::i2c, &fx.map);
            t.chip->set_reg(A_GP, c.held);
            t.chip->clear_log();
            t.s.sim.clear_transfers();
            strike_reads(t.s, A_GP, c.struck);
            const int context = 0;
            DebugLevel quiet(0);
            CapturedOutput cap;
            EXPECT_EQ(card ? id_cpld_dev_set_default_pins(&t.dev, fx.gp.data())
                           : id_cpld_set_default_pins(&t.dev, &context),
                      c.rc);
            EXPECT_EQ(cap.out(), c.line);
            EXPECT_EQ(t.s.sim.transfer_count(), c.transfers);
            EXPECT_EQ(t.chip->reg(A_GP), c.after);
            for (const Access& w : t.writes())
                EXPECT_NE(w.value, 0xFF) << "register 0x" << std::hex << int(w.addr);
            EXPECT_EQ(t.writes().size(), c.rc == TAVIK_OK ? 1u : 0u);
        }
    }
}

// A row whose value is not a bit stops the walk with its status, in every form of the walk.
TEST(CpldDefaults, ABadRowStopsTheWalkAndIsReported) {
    MapFixture fx;
    fx.gp[0].value = 2;
    fx.refresh();
    Cpld t(Via::i2c, &fx.map);
    t.chip->set_reg(A_GP, 0x00);
    const int context = 0;
    EXPECT_EQ(id_cpld_set_default_pins(&t.dev, &context), TAVIK_INT_ERROR);
    EXPECT_EQ(cpld_set_general_purpose_regs(t.cpld), TAVIK_INT_ERROR);
    EXPECT_EQ(id_cpld_dev_set_default_pins(&t.dev, t.map->gp_pins), TAVIK_INT_ERROR);
    EXPECT_TRUE(t.writes().empty());
}

// ---- The event register of the model ----

TEST(CpldModel, EventBitsClearWhenWrittenAsOne) {
    Cpld t(Via::lpc);
    t.chip->set_reg(A_EVENT, 0x0F);
    tavik::host().outb(0x05, LPC_CPLD_BASE + A_EVENT);
    EXPECT_EQ(t.chip->reg(A_EVENT), 0x0A);
    tavik::host().outb(0x00, LPC_CPLD_BASE + A_PRSNT);  // read-only: ignored
    EXPECT_EQ(t.chip->reg(A_PRSNT), 0xFF);
    t.chip->add_register(0xDA, 0x00);  // the multiplexer select
    tavik::host().outb(0x03, LPC_CPLD_BASE + 0xDA);
    EXPECT_EQ(tavik::host().inb(LPC_CPLD_BASE + 0xDA), 0x03);
    EXPECT_EQ(tavik::host().inb(LPC_CPLD_BASE + 0xDB), 0xFF);  // not a register
}

// ---- The catalogue's top-of-rack CPLD ----

// The driver works on the tree's copy of the map; the catalogue rows stay as they are.
TEST(CpldCatalogue, TopOfRackMapThroughTheTreeCopy) {
    TreeContext ctx;
    cpld_reg_map* copy = st_tree_cpld_map(&ctx, &g_map_tor);
    ASSERT_NE(copy, nullptr);
    Cpld t(Via::lpc, copy, CPLD_TOR);
    t.tree.module.tree = &ctx;

    t.chip->drive_bit(0x30, 1, false);  // PS2 seated
    uint8_t present = 0xEE;
    EXPECT_EQ(id_cpld_get_present(&t.dev, "PS2", &present), TAVIK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(id_cpld_get_present(&t.dev, "PS1", &present), TAVIK_OK);
    EXPECT_EQ(present, 0);

    EXPECT_EQ(id_cpld_set_pin(&t.dev, "FAN:RED:H", LED_OUT, 1), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(0x20), 0x5D);
    led_pin_info leds[12] = {};
    int32_t count = 0;
    EXPECT_EQ(id_cpld_up_led_pins(&t.dev, "STATUS", leds, &count, LED_OUT, 12), TAVIK_OK);
    EXPECT_GE(count, 2);

    const int context = 0;
    EXPECT_EQ(id_cpld_set_default_pins(&t.dev, &context), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(0x70) & 0x03, 0x03);

    EXPECT_EQ(copy->regs[0x20].is_upd, 1);
    EXPECT_EQ(copy->regs[0x20].last_val, 0x5D);
    EXPECT_EQ(g_map_tor.regs[0x20].is_upd, 0);
    EXPECT_EQ(g_map_tor.regs[0x20].last_val, 0);
    EXPECT_EQ(g_map_tor.regs[0x30].is_upd, 0);
}

// A pin set on a board finds the board's first CPLD among its devices and the pin in the
// board's first map; the cache it changes is the tree's copy.
TEST(CpldSubsystem, SetsAPinOnTheBoardsFirstCpld) {
    TreeContext ctx;
    cpld_reg_map* copy = st_tree_cpld_map(&ctx, &g_map_tor);
    ASSERT_NE(copy, nullptr);
    Cpld t(Via::lpc, copy, CPLD_TOR);
    subsystem& board = t.tree.module;
    board.slot.subsystem_type = SUBSYS_ZM128;
    board.tree = &ctx;
    board.display_name = "BOARD";
    i2c_dev sensor;
    sensor.dev_info.type = LM75;
    i2c_dev* devs[] = {&sensor, &t.dev};
    board.i2c_devs_list = devs;
    board.num_of_i2c_devs = 1;
    EXPECT_EQ(id_cpld_susbsytem_set_pin_value(&board, "PS1_OFF", 1), TAVIK_UNSUPPORTED_SUBSYS);

    board.num_of_i2c_devs = 2;
    EXPECT_EQ(id_cpld_susbsytem_set_pin_value(&board, "PS1_OFF", 1), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(0x33), 0x01);
    EXPECT_EQ(id_cpld_susbsytem_set_pin_value(&board, "FAN:RED:H", 0), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(0x20), 0xDD);
    EXPECT_EQ(id_cpld_susbsytem_set_pin_value(&board, "FAN:RED:H", 1), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(0x20), 0x5D);
    EXPECT_EQ(id_cpld_susbsytem_set_pin_value(&board, "NOPE", 1), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(copy->regs[0x33].last_val, 0x01);
    EXPECT_EQ(g_map_tor.regs[0x33].is_upd, 0);
    board.i2c_devs_list = nullptr;
    board.num_of_i2c_devs = 0;
}

// ---- Pin-name indexes ----

// The indexes the CPLDs of a tree search, by the register map each CPLD uses.
struct MapUse {
    std::set<const cpld_pin_index*> indexes;
    size_t cplds = 0;
};

void collect_indexes(subsystem* subsys, std::map<const cpld_reg_map*, MapUse>& out) {
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        if (const cpld_state* st = subsys->i2c_devs_list[i]->extra_info.state_as<cpld_state>()) {
            out[st->map].indexes.insert(st->index);
            ++out[st->map].cplds;
        }
    }
    subsystem** children = nullptr;
    int32_t count = 0;
    ASSERT_EQ(st_get_children_list(subsys, &children, &count), TAVIK_OK);
    for (int32_t c = 0; c < count; ++c)
        collect_indexes(children[c], out);
}

// An index depends on its register map alone: the CPLDs of one tree that use a map share one
// index over the tree's copy of the map, and another tree (the watchdog's, on another thread)
// has its own.
TEST(CpldIndex, OnePerRegisterMapOfATree) {
    constexpr uint32_t kTolvek648 = 40;  // 36 line cards whose CPLDs use one map
    SimScope s;
    tavik::test::DryTree first(kTolvek648);
    tavik::test::DryTree second(kTolvek648);
    ASSERT_EQ(first.open(), TAVIK_OK);
    ASSERT_EQ(second.open(), TAVIK_OK);
    std::map<const cpld_reg_map*, MapUse> mine, theirs;
    collect_indexes(first.root, mine);
    collect_indexes(second.root, theirs);
    size_t most = 0;
    for (const auto& [map, use] : mine) {
        SCOPED_TRACE(map->name);
        ASSERT_EQ(use.indexes.size(), 1u);
        const cpld_pin_index* index = *use.indexes.begin();
        ASSERT_NE(index, nullptr);
        most = std::max(most, use.cplds);
        // The index holds the rows of the map the CPLDs use.
        size_t rows = 0;
        while (map->cmp_pins && map->cmp_pins[rows].type <= 40)
            ++rows;
        size_t indexed = 0;
        for (const cpld_bucket& bucket : index->by_comp) {
            for (const gpio_pin_info* r : bucket)
                EXPECT_TRUE(r >= map->cmp_pins && r < map->cmp_pins + rows);
            indexed += bucket.size();
        }
        EXPECT_EQ(indexed, rows);
        for (const auto& [other_map, other] : theirs) {
            EXPECT_NE(other_map, map);
            EXPECT_EQ(other.indexes.count(index), 0u);
        }
    }
    EXPECT_EQ(most, 36u);
    EXPECT_EQ(theirs.size(), mine.size());
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
