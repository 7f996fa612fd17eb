// GPIO expander driver on the simulated PCA9505, PCA9555 and MCP23017: pin names, init order
// and final registers, single-bit writes against the chip's byte, the ZM127 register quirk,
// power-loss recovery, presence, LED pins and interrupt masks.

#include "drivers/gpio_expander.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/device/gpio_pins.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chips/mcp23017.h"
#include "sim/chips/pca95xx.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tests/sim/write_back_faults.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::GpioExpanderChip;
using tavik::sim::Mcp23017;
using tavik::sim::Pca9505;
using tavik::sim::Pca9555;
using tavik::sim::SimScope;
using Access = GpioExpanderChip::Access;

constexpr int kBus = 5;
constexpr uint8_t kAddr = 0x20;

// A pin table in port and bit order; rows not given are unconnected inputs.
struct Table {
    struct Row {
        std::string pin;
        uint32_t role;
        uint32_t value;
        std::string comp;
    };
    Table(const char* name, int ports, const std::vector<Row>& rows) : name_(name) {
        for (int p = 0; p < ports; ++p)
            for (int b = 0; b < 8; ++b)
                rows_.push_back({std::to_string(p) + "." + std::to_string(b), NC, 0, ""});
        for (const Row& r : rows)
            for (Row& slot : rows_)
                if (slot.pin == r.pin)
                    slot = r;
        for (const Row& r : rows_)
            pins_.push_back({r.pin.c_str(), r.role, r.value, r.comp.c_str(), "NET"});
        topo_ = {name_.c_str(), static_cast<uint32_t>(pins_.size()), pins_.data()};
    }
    const gpio_topology* topo() const { return &topo_; }
    gpio_pin_row& row(size_t i) { return pins_[i]; }

private:
    std::string name_;
    std::vector<Row> rows_;
    std::vector<gpio_pin_row> pins_;
    gpio_topology topo_{};
};

struct Expander {
    Expander(uint32_t type, const Table& table, uint32_t board = 0) {
        if (type == PCA9505)
            chip = std::make_shared<Pca9505>();
        else if (type == PCA9555)
            chip = std::make_shared<Pca9555>();
        else
            chip = std::make_shared<Mcp23017>();
        s.sim.add_chip(kBus, kAddr, chip);
        tree.module.slot.subsystem_type = board;
        tree.place_i2c(dev, kBus, kAddr);
        dev.dev_info.type = type;
        dev.mfile = &stream;
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(gp9505_create(&st, &dev, &stream, kAddr, table.topo(), type), TAVIK_OK);
        dev.extra_info.set_state(std::move(st));
        gpio = dev.extra_info.state_as<gpio_state>();
    }
    std::vector<Access> log() const { return chip->log(); }

    SimScope s;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev dev;
    std::shared_ptr<GpioExpanderChip> chip;
    gpio_state* gpio = nullptr;
};

// Short reads of the given reads of one register (counted from 0), as a chip that stopped driving
// the bus answers them.
void strike_reads(SimScope& s, uint8_t reg, const std::vector<int>& reads) {
    tavik::sim::strike_short_reads(s.sim, kBus, kAddr, reg, reads);
}

// The device's path, as the tree names it, for the lines that name the device.
struct NamedDev {
    NamedDev(i2c_dev& dev, const char* path) : dev_(dev) { dev_.hier_name = const_cast<char*>(path); }
    ~NamedDev() { dev_.hier_name = nullptr; }
    i2c_dev& dev_;
};

// Levels and directions that differ per port, so a register written to the wrong port shows.
std::vector<Table::Row> mixed_rows(int ports) {
    std::vector<Table::Row> rows;
    for (int p = 0; p < ports; ++p) {
        const std::string port = std::to_string(p);
        rows.push_back({port + ".0", OUTPUT, 1, "OUT" + port});
        rows.push_back({port + ".1", RESET, 0, "RST" + port});
        rows.push_back({port + ".2", PRESENT, 0, "MOD" + port});
        rows.push_back({port + "." + std::to_string(3 + p), PWR_ON, 1, "MOD" + port});
    }
    return rows;
}

// ---- Initialisation ----

TEST(GpioExpanderInit, WritesLevelsThenDirectionsThenMasks) {
    const struct {
        uint32_t type;
        int ports;
        uint8_t output, config, mask;  // register of port 0 on the wire
    } cases[] = {
        {PCA9505, 5, 0x88, 0x98, 0xA0},
        {PCA9555, 2, 0x02, 0x06, 0},
        {MCP23017, 2, 0x14, 0x00, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Table table("GP", c.ports, mixed_rows(c.ports));
        Expander e(c.type, table);
        EXPECT_TRUE(e.log().empty()) << "creation must not touch the chip";
        ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);

        std::vector<uint8_t> want;
        for (int p = 0; p < c.ports; ++p)
            want.push_back(static_cast<uint8_t>(c.output + p));
        for (int p = 0; p < c.ports; ++p)
            want.push_back(static_cast<uint8_t>(c.config + p));
        if (c.type != PCA9555)
            for (int p = 0; p < c.ports; ++p)
                want.push_back(static_cast<uint8_t>(c.mask + p));
        std::vector<uint8_t> got;
        for (const Access& a : e.log()) {
            EXPECT_TRUE(a.write);
            EXPECT_EQ(a.data.size(), 1u);
            got.push_back(a.reg);
        }
        EXPECT_EQ(got, want);

        for (int p = 0; p < c.ports; ++p) {
            SCOPED_TRACE(p);
            // Bits 0 (level 1) and the power pin at 3 + p (level 1) are driven high, bit 1 low;
            // the driven pins are outputs (0), all others inputs.
            const uint8_t pwr = static_cast<uint8_t>(1u << (3 + p));
            EXPECT_EQ(e.chip->pin_levels(p) & (0x03 | pwr), 0x01 | pwr);
            const uint8_t plain_cfg = c.type == PCA9505   ? Pca9505::kConfig
                                      : c.type == PCA9555 ? Pca9555::kConfig
                                                          : Mcp23017::kIodir;
            EXPECT_EQ(e.chip->reg(static_cast<uint8_t>(plain_cfg + p)), static_cast<uint8_t>(~(0x03 | pwr)));
        }
    }
}

TEST(GpioExpanderInit, PinCountMustMatchTheChip) {
    Table small("GP", 2, {});
    Expander e(PCA9505, small);
    EXPECT_EQ(gp9505_init(e.gpio), TAVIK_BAD_PARAMS);
    gpio_pin_state recs[40] = {};
    EXPECT_EQ(gp9505_query(e.gpio, recs, 40), TAVIK_BAD_PARAMS);
    EXPECT_TRUE(e.log().empty());

    Table big("GP", 5, {});
    std::unique_ptr<driver_state> st;
    EXPECT_EQ(gp9505_create(&st, &e.dev, &e.stream, kAddr, big.topo(), 8), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(st, nullptr);
}

TEST(GpioExpanderInit, BrokenRowFailsEveryWalkThatReachesIt) {
    Table table("GP", 2, {{"0.0", PRESENT, 0, "FAN1"}});
    table.row(1).desc = nullptr;
    Expander e(PCA9555, table);
    uint8_t present = 9;
    // The component's row comes first and ends the walk before the broken row.
    EXPECT_EQ(gp9505_get_present(e.gpio, "FAN1", &present), TAVIK_OK);
    EXPECT_EQ(gp9505_get_present(e.gpio, "FAN2", &present), TAVIK_INT_ERROR);
    EXPECT_EQ(gp9505_init(e.gpio), TAVIK_INT_ERROR);
    table.row(1).desc = "NET";
    table.row(3).pin = "1.9";
    EXPECT_EQ(gp9505_find_comp_with_type(e.gpio, "FAN2", PRESENT), TAVIK_BAD_PIN_NAME);
}

// ---- Pin names ----

// A name of another length than "p.b" is illegal; one of that length whose port the chip does
// not have, or whose bit is no bit, is a bad pin name. Both answer 36 without touching the
// chip, so the error line tells which check refused it.
TEST(GpioExpanderPins, PinNamesByChip) {
    const struct {
        uint32_t type;
        const char* pin;
        const char* error;  // the error line, or null for a pin the chip has
    } cases[] = {
        {PCA9505, "0.7", nullptr},
        {PCA9505, "4.7", nullptr},
        {PCA9505, "5.0", "Bad pin name 5.0"},
        {PCA9555, "1.7", nullptr},
        {PCA9555, "2.0", "Bad pin name 2.0"},
        {MCP23017, "2.0", "Bad pin name 2.0"},
        {PCA9505, "0.8", "Bad pin name 0.8"},
        {MCP23017, "0.8", "Bad pin name 0.8"},
        {PCA9555, "a.1", "Bad pin name a.1"},
        {PCA9505, "10.1", "the pin name 10.1 is Illegal"},
        {PCA9555, "1.10", "the pin name 1.10 is Illegal"},
        {PCA9555, "", "the pin name  is Illegal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pin) + " on " + std::to_string(c.type));
        Table table("GP", c.type == PCA9505 ? 5 : 2, {});
        Expander e(c.type, table);
        uint8_t value = 0;
        std::string out;
        {
            tavik::test::DebugLevel errors(1);
            tavik::sim::CapturedOutput cap;
            EXPECT_EQ(gpio_get_pin_val(e.gpio, c.pin, &value), c.error ? TAVIK_BAD_PIN_NAME : TAVIK_OK);
            out = cap.out();
        }
        EXPECT_EQ(out, c.error ? "-E- tavik: " + std::string(c.error) + "\n" : "");
        EXPECT_EQ(e.log().size(), c.error ? 0u : 1u);
    }
}

TEST(GpioExpanderPins, SetPinWritesOnlyAChangedBitOverTheChipsByte) {
    Table table("GP", 2, {{"1.3", OUTPUT, 0, "LED"}});
    Expander e(PCA9555, table);
    e.chip->set_reg(Pca9555::kOutput + 1, 0x08);
    // Same level: one read, no write.
    ASSERT_EQ(gpio_set_pin(e.gpio, "1.3", 1), TAVIK_OK);
    ASSERT_EQ(e.log().size(), 1u);
    EXPECT_FALSE(e.log()[0].write);
    EXPECT_EQ(e.log()[0].reg, Pca9555::kOutput + 1);

    // Another bit changed on the chip behind the driver's image: it survives the write.
    e.chip->set_reg(Pca9555::kOutput + 1, 0x88);
    e.chip->clear_log();
    ASSERT_EQ(gpio_set_pin(e.gpio, "1.3", 0), TAVIK_OK);
    ASSERT_EQ(e.log().size(), 2u);
    EXPECT_FALSE(e.log()[0].write);
    EXPECT_TRUE(e.log()[1].write);
    EXPECT_EQ(e.log()[1].reg, Pca9555::kOutput + 1);
    EXPECT_EQ(e.log()[1].data, std::vector<uint8_t>{0x80});
    EXPECT_EQ(e.chip->reg(Pca9555::kOutput + 1), 0x80);

    // Direction goes the same way, and an input reads the driven level.
    ASSERT_EQ(gpio_set_pin_conf(e.gpio, "0.4", 1), TAVIK_OK);  // already an input
    e.chip->drive_pin(0, 4, false);
    uint8_t v = 9;
    ASSERT_EQ(gpio_get_pin_val(e.gpio, "0.4", &v), TAVIK_OK);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(e.chip->writes().size(), 1u);
}

TEST(GpioExpanderPins, FailedWriteIsRetriedFromTheChipsByte) {
    Table table("GP", 2, {{"0.5", OUTPUT, 0, "LED"}});
    Expander e(PCA9555, table);
    tavik::sim::I2cFault f;
    f.reg = Pca9555::kOutput;
    f.after = 2;  // the register reads 0xFF, twice; its writes fail
    e.s.sim.add_fault(kBus, kAddr, f);
    EXPECT_NE(gpio_set_pin(e.gpio, "0.5", 0), TAVIK_OK);
    EXPECT_EQ(e.chip->reg(Pca9555::kOutput), 0xFF);
    e.s.sim.clear_faults(kBus, kAddr);
    e.chip->clear_log();
    ASSERT_EQ(gpio_set_pin(e.gpio, "0.5", 0), TAVIK_OK);
    // The latch holds its reset value 0xFF: read twice before it goes back.
    ASSERT_EQ(e.log().size(), 3u);
    EXPECT_FALSE(e.log()[0].write);
    EXPECT_FALSE(e.log()[1].write);
    EXPECT_EQ(e.log()[2].data, std::vector<uint8_t>{0xDF});
    EXPECT_EQ(e.chip->reg(Pca9555::kOutput), 0xDF);
}

// A chip that stops driving the bus in the middle of an answer reads 0xFF. Before a register
// goes back with one pin changed, a read of 0xFF is read again: it stands when a second read
// agrees, or when a third read agrees with a second that differed; otherwise nothing is written
// and the answer is TAVIK_CR_ERROR. Levels and directions alike, on the MCP23017 of the fan
// modules.
TEST(GpioExpanderPins, AReadOf0xFFIsTakenOnlyWhenTheChipSaysSoAgain) {
    const std::vector<tavik::sim::WriteBackCase> cases = tavik::sim::write_back_cases(0x0E);
    const struct {
        const char* what;
        uint8_t reg;
        tavik_status (*set)(gpio_state*, const char*, uint8_t);
    } registers[] = {
        {"level", Mcp23017::kOlat, gpio_set_pin},
        {"direction", Mcp23017::kIodir, gpio_set_pin_conf},
    };
    Table table("GP", 2, {{"0.1", LED_OUT, 0, "FAN:GREEN:H"}});
    for (const auto& r : registers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(r.what) + ": " + c.what);
            Expander e(MCP23017, table);
            e.chip->set_reg(r.reg, c.held);
            e.s.sim.clear_transfers();
            strike_reads(e.s, r.reg, c.struck);
            tavik::test::DebugLevel quiet(0);
            EXPECT_EQ(r.set(e.gpio, "0.1", 0), c.rc);
            const size_t writes = c.rc == TAVIK_OK ? 1 : 0;
            EXPECT_EQ(e.s.sim.transfer_count(), c.reads + writes);
            ASSERT_EQ(e.chip->writes().size(), writes);
            EXPECT_EQ(e.chip->reg(r.reg), c.rc == TAVIK_OK ? c.held & 0xFD : c.held);
        }
    }
}

// The interrupt masks go back over the image a query read: a mask read short is read again
// before the interrupt pins' bits are written over it, and only the port that changed is written.
TEST(GpioExpanderInterrupts, AMaskReadShortIsReadAgainBeforeItGoesBack) {
    Table table("GP", 2, {{"0.1", INT_COMP, 0, "A"}});
    Expander e(MCP23017, table);
    e.chip->set_reg(Mcp23017::kGpinten, 0x00);
    e.chip->set_reg(Mcp23017::kGpinten + 1, 0x00);
    // The query reads port 0's masks in a block, then once for each of its eight pins: the last
    // of these reads is short.
    strike_reads(e.s, Mcp23017::kGpinten, {8});
    gpio_pin_state pins[16] = {};
    ASSERT_EQ(gp9505_query(e.gpio, pins, 16), TAVIK_OK);
    EXPECT_EQ(pins[7].mask, 1);
    e.chip->clear_log();
    ASSERT_EQ(gpio_set_int_masks(e.gpio), TAVIK_OK);
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> got;
    for (const Access& a : e.log())
        got.push_back({a.reg, a.data});
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> want = {
        {Mcp23017::kGpinten, {0x00}}, {Mcp23017::kGpinten, {0x00}}, {Mcp23017::kGpinten, {0x02}}};
    EXPECT_EQ(got, want);
}

// A power-on pin that reads as an input means a power-cycled chip, whose levels and directions
// are given back; a short read of the port's direction is read again before it passes for one.
TEST(GpioExpanderPower, AShortDirectionReadIsNoPowerCycle) {
    Table table("GP", 5, {{"3.4", PWR_ON, 1, "LC1"}, {"3.5", OUTPUT, 1, "Y"}});
    Expander e(PCA9505, table);
    ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);
    e.chip->clear_log();
    e.s.sim.clear_transfers();
    strike_reads(e.s, 0x80 | (Pca9505::kConfig + 3), {0});  // the auto-increment bit on the wire
    uint8_t powered = 9;
    ASSERT_EQ(gp9505_check_pwr_on(e.gpio, "LC1", &powered), TAVIK_OK);
    EXPECT_EQ(powered, 1);
    EXPECT_TRUE(e.chip->writes().empty());
    EXPECT_EQ(e.s.sim.transfer_count(), 8u) << "five directions, port 3's twice more, the level";
}

// The level of a power-on pin (active high on an expander: a short read says the module is on)
// and of an output tell whether the pin is written: a latch read as 0xFF stands only when the
// chip says so again, and reads that do not settle answer TAVIK_CR_ERROR. Any other byte costs no
// further read.
TEST(GpioExpanderPower, PowerAndOutputLevelsTakeA0xFFOnlyWhenTheChipSaysSoAgain) {
    const struct {
        const char* what;
        size_t before;  // the reads ahead of the latch: the directions of both ports
        std::function<tavik_status(gpio_state*, uint8_t*)> read;
        int bit;
    } readers[] = {
        {"power-on pin", 2, [](gpio_state* g, uint8_t* v) { return gp9505_check_pwr_on(g, "LC1", v); }, 4},
        {"output level", 0, [](gpio_state* g, uint8_t* v) { return gpio_get_output_val_by_comp(g, "Y", v); },
         5},
    };
    Table table("GP", 2, {{"0.4", PWR_ON, 0, "LC1"}, {"0.5", OUTPUT, 0, "Y"}});
    for (const auto& r : readers) {
        for (const auto& c : tavik::sim::write_back_cases(0x0E)) {
            SCOPED_TRACE(std::string(r.what) + ": " + c.what);
            Expander e(PCA9555, table);
            ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);
            e.chip->set_reg(Pca9555::kOutput, c.held);
            e.chip->clear_log();
            e.s.sim.clear_transfers();
            strike_reads(e.s, Pca9555::kOutput, c.struck);
            uint8_t value = 9;
            EXPECT_EQ(r.read(e.gpio, &value), c.rc);
            EXPECT_EQ(e.s.sim.transfer_count(), r.before + c.reads);
            EXPECT_EQ(value, c.rc == TAVIK_OK ? (c.held >> r.bit) & 1 : 9);
            EXPECT_TRUE(e.chip->writes().empty());
        }
    }
}

// A default pin whose register does not settle is not set, and says so whatever the debug level:
// the open gives no other account of it.
TEST(GpioExpanderPins, ADefaultPinThatDoesNotSettleSaysSo) {
    Table table("GP", 2, {{"1.2", OUTPUT, 1, "X"}});
    Expander e(PCA9555, table);
    NamedDev named(e.dev, "/FAN1/LEDS_GP");
    e.chip->set_reg(Pca9555::kOutput + 1, 0x00);
    strike_reads(e.s, Pca9555::kOutput + 1, {0, 2});
    tavik::test::DebugLevel quiet(0);
    {
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(gpio_init_pin(e.gpio, "1.2"), TAVIK_CR_ERROR);
        EXPECT_EQ(cap.out(),
                  "-E- tavik: Failed to set the default pins of /FAN1/LEDS_GP: register 0x03 read 0xff, then "
                  "0x00, then 0xff\n");
    }
    EXPECT_TRUE(e.chip->writes().empty());

    // A command's pin fails the same way without the line: the command prints its own.
    strike_reads(e.s, Pca9555::kOutput + 1, {0, 2});
    {
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(gpio_set_pin(e.gpio, "1.2", 1), TAVIK_CR_ERROR);
        EXPECT_EQ(cap.out(), "");
    }
    EXPECT_TRUE(e.chip->writes().empty());
}

TEST(GpioExpanderPins, Zm127SingleAccessesDropTheAutoIncrementBit) {
    Table table("GP", 5, {{"2.1", OUTPUT, 0, "RST"}, {"1.2", PRESENT, 0, "MOD"}});
    Expander e(PCA9505, table, SUBSYS_ZM127);
    ASSERT_EQ(gpio_set_pin(e.gpio, "2.1", 1), TAVIK_OK);
    ASSERT_EQ(e.log().size(), 2u);
    EXPECT_EQ(e.log()[0].reg, 0x0A);
    EXPECT_EQ(e.log()[1].reg, 0x0A);
    EXPECT_EQ(e.chip->reg(Pca9505::kOutput + 2), 0x02);

    // Port-1 inputs come from the port-1 output register on this board.
    e.chip->set_reg(Pca9505::kOutput + 1, 0x00);
    e.chip->clear_log();
    uint8_t present = 9;
    ASSERT_EQ(gp9505_get_present(e.gpio, "MOD", &present), TAVIK_OK);
    // The presence walk reads the input register itself.
    ASSERT_EQ(e.log().size(), 1u);
    EXPECT_EQ(e.log()[0].reg, 0x01);
    uint8_t v = 9;
    e.chip->clear_log();
    ASSERT_EQ(gpio_get_input_val_by_comp(e.gpio, "MOD", &v), TAVIK_OK);
    EXPECT_EQ(e.log()[0].reg, 0x09);
    EXPECT_EQ(v, 0);

    // The query's block reads keep the bit and cover the five ports.
    e.chip->clear_log();
    gpio_pin_state recs[40] = {};
    ASSERT_EQ(gp9505_query(e.gpio, recs, 40), TAVIK_OK);
    ASSERT_GE(e.log().size(), 5u);
    const uint8_t bases[] = {0x80, 0x88, 0x90, 0x98, 0xA0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(e.log()[k].reg, bases[k]);
        EXPECT_EQ(e.log()[k].data.size(), 5u);
    }
    EXPECT_EQ(recs[17].value, 1);  // "2.1" output level
    EXPECT_EQ(recs[17].conf, 1);   // never turned to an output here
}

// ---- Query and dump ----

TEST(GpioExpanderQuery, RecordsAndDumpPerChip) {
    Table table("GP", 2, {{"0.0", OUTPUT, 1, "OUT"}, {"1.7", PRESENT, 0, "MOD"}});
    for (uint32_t type : {PCA9555, MCP23017}) {
        SCOPED_TRACE(type);
        Expander e(type, table);
        ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);
        e.chip->drive_pin(1, 7, false);
        gpio_pin_state recs[16];
        for (auto& r : recs)
            r.mask = 0x5A;
        EXPECT_EQ(gp9505_query(e.gpio, recs, 15), TAVIK_EXCEED_PRE_ALLOCATED_MEM);
        ASSERT_EQ(gp9505_query(e.gpio, recs, 16), TAVIK_OK);
        EXPECT_STREQ(recs[0].pin, "0.0");
        EXPECT_EQ(recs[0].conf, 0);
        EXPECT_EQ(recs[0].value, 1);
        EXPECT_EQ(recs[15].conf, 1);
        EXPECT_EQ(recs[15].value, 0);
        EXPECT_STREQ(recs[15].comp, "MOD");
        // The PCA9555 has no mask register: the byte stays as the caller left it.
        EXPECT_EQ(recs[15].mask, type == PCA9555 ? 0x5A : 1);
        if (type == PCA9555) {
            for (const Access& a : e.log()) {
                EXPECT_LT(a.reg, 8) << "a PCA9555 has no register " << int(a.reg);
            }
        }

        tavik::sim::CapturedOutput out;
        ASSERT_EQ(gpio_dump(e.gpio, recs), TAVIK_OK);
        const std::string text = out.out();
        const std::string head = type == PCA9555 ? " Name Type          CONF PINV VALUE DESC\n"
                                                 : " Name Type          CONF MASK PINV VALUE DESC\n";
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        const std::string row0 = type == PCA9555 ? " 0.0  OUTPUT        OUT   0     1   NET\n"
                                                 : " 0.0  OUTPUT        OUT   1    0     1   NET\n";
        EXPECT_NE(text.find(row0), std::string::npos) << text;
    }
}

// ---- Presence and power ----

TEST(GpioExpanderPower, PresenceAndRoleLookups) {
    Table table("GP", 2, {{"0.1", PRESENT, 0, "PS1"}, {"0.2", PWR_ON, 1, "PS2"}, {"0.3", PRESENT, 0, "PS2"}});
    Expander e(PCA9555, table);
    const struct {
        bool level;
        uint8_t present;
    } lines[] = {{false, 1}, {true, 0}};
    for (const auto& l : lines) {
        e.chip->drive_pin(0, 1, l.level);
        uint8_t present = 9;
        ASSERT_EQ(gp9505_get_present(e.gpio, "PS1", &present), TAVIK_OK);
        EXPECT_EQ(present, l.present);
    }
    uint8_t present = 9;
    EXPECT_EQ(gp9505_get_present(e.gpio, "FAN", &present), TAVIK_OK);
    EXPECT_EQ(present, 9);
    e.s.sim.fail_next(kBus, kAddr, 10);
    EXPECT_NE(gp9505_get_present(e.gpio, "PS1", &present), TAVIK_OK);
    EXPECT_EQ(present, 2);

    EXPECT_EQ(gp9505_find_comp_with_type(e.gpio, "PS1", PRESENT), TAVIK_OK);
    EXPECT_EQ(gp9505_find_comp_with_type(e.gpio, "PS1", PWR_ON), TAVIK_ERROR);
    EXPECT_EQ(gp9505_find_comp_with_type(e.gpio, "PS2", PWR_ON), TAVIK_OK);
    EXPECT_EQ(gp9505_find_comp_with_type(e.gpio, "PS1", INFO), TAVIK_INT_ERROR);
    EXPECT_EQ(gpio_find_pwr_pin(e.gpio, "PS2"), TAVIK_OK);
    EXPECT_EQ(gpio_find_pwr_pin(e.gpio, "PS1"), TAVIK_ERROR);
    const char* pin = nullptr;
    EXPECT_EQ(gpio_get_pin_by_comp(e.gpio, "PS2", &pin), TAVIK_OK);
    EXPECT_STREQ(pin, "0.2");
    EXPECT_EQ(gpio_init_pin_by_comp(e.gpio, "NONE"), TAVIK_INT_ERROR);
}

TEST(GpioExpanderPower, CheckPowerOnRestoresAPowerCycledChip) {
    Table table("GP", 5, {{"1.0", OUTPUT, 1, "X"}, {"3.4", PWR_ON, 1, "LC1"}, {"3.5", OUTPUT, 1, "Y"}});
    Expander e(PCA9505, table);
    ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);
    uint8_t powered = 9;
    e.chip->clear_log();
    ASSERT_EQ(gp9505_check_pwr_on(e.gpio, "LC1", &powered), TAVIK_OK);
    EXPECT_EQ(powered, 1);
    EXPECT_TRUE(e.chip->writes().empty()) << "a chip that kept its registers is not rewritten";

    e.chip->power_cycle();
    e.chip->clear_log();
    powered = 9;
    ASSERT_EQ(gp9505_check_pwr_on(e.gpio, "LC1", &powered), TAVIK_OK);
    EXPECT_EQ(powered, 1);
    std::vector<std::pair<bool, uint8_t>> got;
    for (const Access& a : e.log())
        got.push_back({a.write, a.reg});
    const std::vector<std::pair<bool, uint8_t>> want = {
        {false, 0x98}, {false, 0x99}, {false, 0x9A}, {false, 0x9B}, {false, 0x9C},  // directions
        {false, 0x9B},                // port 3 reads all inputs: once more
        {true, 0x8B},  {true, 0x9B},  // port 3 back
        {false, 0x8B},                // power state
    };
    EXPECT_EQ(got, want);
    // The port's levels come back from the image; its directions were just read from the
    // chip, so only the power pin turns to an output again.
    EXPECT_EQ(e.chip->reg(Pca9505::kOutput + 3), 0x30);
    EXPECT_EQ(e.chip->reg(Pca9505::kConfig + 3), 0xEF);

    uint8_t untouched = 7;
    EXPECT_EQ(gp9505_check_pwr_on(e.gpio, "X", &untouched), TAVIK_OK);
    EXPECT_EQ(untouched, 7);
}

TEST(GpioExpanderPower, ResetRequestsOnlyOnTheQsfpResetExpander) {
    Table resets("QSFP_RST", 2,
                 {{"0.0", RESET, 1, "P1"}, {"0.1", RESET, 1, "P2"}, {"0.2", PRESENT, 0, "P3"}});
    Expander e(PCA9555, resets);
    uint8_t q = 0;
    uint32_t kind = 0;
    ASSERT_EQ(gp9505_get_is_qsfp(e.gpio, &q), TAVIK_OK);
    ASSERT_EQ(gp9505_get_qsfp_type(e.gpio, &kind), TAVIK_OK);
    EXPECT_EQ(q, 1);
    EXPECT_EQ(kind, 1u);
    ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);
    const gpio_reset_req reqs[] = {{"P1", 0}, {"P2", 0}};
    ASSERT_EQ(gp9505_update_reset(e.gpio, reqs, 2), TAVIK_OK);
    EXPECT_EQ(e.chip->reg(Pca9555::kOutput) & 0x03, 0x00);
    const gpio_reset_req input[] = {{"P3", 0}};
    EXPECT_EQ(gp9505_update_reset(e.gpio, input, 1), TAVIK_NOT_INITIATED_GPIO);
    const gpio_reset_req missing[] = {{"P9", 0}};
    EXPECT_EQ(gp9505_update_reset(e.gpio, missing, 1), TAVIK_ERROR);

    Table plain("GP", 2, {{"0.0", RESET, 1, "P1"}});
    Expander f(PCA9555, plain);
    EXPECT_EQ(gp9505_update_reset(f.gpio, reqs, 1), TAVIK_INT_ERROR);
}

// A reset request writes the port's levels back over the byte it read: a short read of it is
// read again, and the other ports' resets keep their levels.
TEST(GpioExpanderPower, AResetRequestOverAShortReadKeepsTheOtherResets) {
    Table resets("QSFP_RST", 2, {{"0.0", RESET, 1, "P1"}, {"0.1", RESET, 1, "P2"}});
    Expander e(PCA9555, resets);
    ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);
    e.chip->set_reg(Pca9555::kOutput, 0x3D);
    e.chip->clear_log();
    strike_reads(e.s, Pca9555::kOutput, {0});
    const gpio_reset_req reqs[] = {{"P1", 0}};
    ASSERT_EQ(gp9505_update_reset(e.gpio, reqs, 1), TAVIK_OK);
    const std::vector<Access> writes = e.chip->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data, std::vector<uint8_t>{0x3C});
}

// ---- LEDs ----

TEST(GpioExpanderLeds, CollectsTheLedsPinsWithinTheCapacity) {
    Table table("GP", 2,
                {{"0.0", LED_OUT, 0, "PS1:GREEN:H"},
                 {"0.1", LED_OUT, 0, "PS2:RED:L"},
                 {"0.2", LED_OUT, 0, "PS1:RED:L"},
                 {"0.3", LED_IN, 0, "PS1:YELLOW:H"}});
    Expander e(PCA9555, table);
    led_pin_info recs[3] = {};
    int32_t count = -1;
    ASSERT_EQ(gpio_up_led_pins(e.gpio, "PS1", recs, &count, LED_OUT, &e.dev, 3), TAVIK_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(recs[0].pin, "0.0");
    EXPECT_EQ(recs[0].dev, &e.dev);
    EXPECT_EQ(recs[0].color, 0x2u);
    EXPECT_EQ(recs[0].level, 1u);
    EXPECT_STREQ(recs[1].pin, "0.2");
    EXPECT_EQ(recs[1].color, 0x4u);
    EXPECT_EQ(recs[1].level, 0u);
    EXPECT_TRUE(e.log().empty());

    recs[1] = {};
    EXPECT_EQ(gpio_up_led_pins(e.gpio, "PS1", recs, &count, LED_OUT, &e.dev, 1),
              TAVIK_EXCEED_PRE_ALLOCATED_MEM);
    EXPECT_EQ(recs[1].pin, nullptr);

    table.row(1).comp = "PS2:RED";  // the level is required
    EXPECT_EQ(gpio_up_led_pins(e.gpio, "PS1", recs, &count, LED_OUT, &e.dev, 3), TAVIK_INT_ERROR);
    table.row(1).comp = "PS2:RED:X";  // only a matching LED's level is parsed
    EXPECT_EQ(gpio_up_led_pins(e.gpio, "PS1", recs, &count, LED_OUT, &e.dev, 3), TAVIK_OK);
    EXPECT_EQ(gpio_up_led_pins(e.gpio, "PS2", recs, &count, LED_OUT, &e.dev, 3), TAVIK_INT_ERROR);
}

// ---- Interrupts ----

TEST(GpioExpanderInterrupts, MasksWrittenOnInterruptPins) {
    Table table("GP", 2, {{"0.1", INT_COMP, 0, "A"}, {"1.2", PRESENT, 0, "B"}, {"1.3", OUTPUT, 0, "C"}});
    Expander e(MCP23017, table);
    ASSERT_EQ(gpio_set_int_masks(e.gpio), TAVIK_OK);
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> got;
    for (const Access& a : e.chip->writes())
        got.push_back({a.reg, a.data});
    // The masks start all set, so every port is written 0xFF.
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> want = {{0x04, {0xFF}}, {0x05, {0xFF}}};
    EXPECT_EQ(got, want);

    e.chip->drive_pin(0, 1, false);
    gpio_int_comp comps[2] = {};
    uint8_t count = 0, flag = 0;
    ASSERT_EQ(gpio_get_all_int_comp_info(e.gpio, comps, &count, &flag, 2), TAVIK_OK);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(comps[0].comp, "A");
    EXPECT_EQ(comps[0].value, 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(gpio_get_all_int_comp_info(e.gpio, comps, &count, nullptr, 0), TAVIK_EXCEED_PRE_ALLOCATED_MEM);
}

TEST(GpioExpanderInterrupts, Pca9555HasNoMasks) {
    Table table("GP", 2, {{"0.1", INT_COMP, 0, "A"}});
    Expander e(PCA9555, table);
    EXPECT_EQ(gpio_set_int_masks(e.gpio), TAVIK_OK);
    EXPECT_TRUE(e.log().empty());
}

TEST(GpioExpanderInterrupts, MaskWordByMode) {
    // Each row adds its value to the mask when its pin is away from the expected level.
    Table table("GP", 2,
                {{"0.0", INT_INFO, 0x1, "M:H:L"},
                 {"0.1", INT_INFO, 0x2, "M:C:H"},
                 {"0.2", INT_INFO, 0x4, "M:C:L"},
                 {"0.3", INT_INFO, 0x8, "M"},
                 {"0.4", INT_INFO, 0x10, "OTHER:H:L"},
                 {"0.5", INT_MODULE, 0x20, "M:H:L"}});
    Expander e(PCA9555, table);
    e.chip->drive_port(0, 0x0F);  // pins 0-3 high
    uint32_t mask = 0;
    // H expects 0 (pin 0 high: counts); C before a snapshot expects the idle level's opposite
    // sense (idle H: 0, pin 1 high counts; idle L: 1, pin 2 high does not); other expects 1.
    ASSERT_EQ(gpio_get_int_mask(e.gpio, INT_INFO, "M", &mask), TAVIK_OK);
    EXPECT_EQ(mask, 0x1u | 0x2u);

    ASSERT_EQ(gpio_update_int_cache(e.gpio), TAVIK_OK);
    ASSERT_EQ(gpio_get_int_mask(e.gpio, INT_INFO, "M", &mask), TAVIK_OK);
    EXPECT_EQ(mask, 0x1u) << "unchanged since the snapshot";

    e.chip->drive_port(0, 0x0B);  // pin 2 falls
    ASSERT_EQ(gpio_get_int_mask(e.gpio, INT_INFO, "M", &mask), TAVIK_OK);
    EXPECT_EQ(mask, 0x1u | 0x4u);
    e.chip->drive_port(0, 0x00);
    ASSERT_EQ(gpio_get_int_mask(e.gpio, INT_INFO, "M", &mask), TAVIK_OK);
    EXPECT_EQ(mask, 0x2u | 0x4u | 0x8u);
}

TEST(GpioExpanderCaches, CleanAndFullInputRead) {
    Table table("GP", 2, {});
    Expander e(PCA9555, table);
    uint8_t cached = 9;
    ASSERT_EQ(gpio_input_is_cached(e.gpio, &cached), TAVIK_OK);
    EXPECT_EQ(cached, 0);
    e.chip->drive_port(1, 0x3C);
    ASSERT_EQ(gpio_read_full_input(e.gpio), TAVIK_OK);
    ASSERT_EQ(e.log().size(), 1u);
    EXPECT_EQ(e.log()[0].reg, Pca9555::kInput);
    EXPECT_EQ(e.log()[0].data, (std::vector<uint8_t>{0xFF, 0x3C}));
    ASSERT_EQ(gpio_input_is_cached(e.gpio, &cached), TAVIK_OK);
    EXPECT_EQ(cached, 1);
    ASSERT_EQ(gpio_clean_input_cashe(e.gpio), TAVIK_OK);
    ASSERT_EQ(gpio_input_is_cached(e.gpio, &cached), TAVIK_OK);
    EXPECT_EQ(cached, 0);

    ASSERT_EQ(gpio_up_out(e.gpio, 1), TAVIK_OK);
    EXPECT_EQ(e.chip->reg(Pca9555::kOutput), 0xFF);
    ASSERT_EQ(gpio_up_out(e.gpio, 0), TAVIK_OK);
    EXPECT_EQ(e.chip->reg(Pca9555::kOutput + 1), 0x00);
}

TEST(GpioExpanderPins, InitPinFromItsRowOrMcpPullups) {
    Table table("GP", 2, {{"1.2", OUTPUT, 1, "X"}});
    Expander e(PCA9555, table);
    ASSERT_EQ(gpio_init_pin_by_comp(e.gpio, "X"), TAVIK_OK);
    EXPECT_EQ(e.chip->reg(Pca9555::kOutput + 1) & 0x04, 0x04);
    EXPECT_EQ(e.chip->reg(Pca9555::kConfig + 1), 0xFB);

    Expander m(MCP23017, table);
    ASSERT_EQ(gpio_init_pin(m.gpio, "1.2"), TAVIK_OK);
    std::vector<uint8_t> regs;
    for (const Access& a : m.chip->writes())
        regs.push_back(a.reg);
    EXPECT_EQ(regs, (std::vector<uint8_t>{Mcp23017::kGppu, Mcp23017::kGppu + 1}));
    EXPECT_EQ(m.chip->reg(Mcp23017::kIodir + 1), 0xFF);
}

// Driving a component's output drops the register caches first, so the next cached read goes
// to the chip; the often-blinked "LEDS_GP_2" LEDs keep the caches. Both write only the
// changed bits of the pin's direction and level.
TEST(GpioExpanderCaches, OutputByComponentDropsTheCachesExceptForLedsGp2) {
    const struct {
        const char* comp;
        uint8_t cached_after;
    } cases[] = {
        {"SW_PWR_ON", 0},
        {"LEDS_GP_2:GREEN:H", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comp);
        Table table("GP", 2, {{"0.3", OUTPUT, 0, c.comp}});
        Expander e(PCA9555, table);
        ASSERT_EQ(gp9505_init(e.gpio), TAVIK_OK);
        ASSERT_EQ(gpio_read_full_input(e.gpio), TAVIK_OK);
        e.chip->clear_log();

        ASSERT_EQ(id_gpio_set_out_pin_by_comp(&e.dev, c.comp, 1), TAVIK_OK);
        uint8_t cached = 9;
        ASSERT_EQ(gpio_input_is_cached(e.gpio, &cached), TAVIK_OK);
        EXPECT_EQ(cached, c.cached_after);
        const std::vector<Access> writes = e.chip->writes();
        ASSERT_EQ(writes.size(), 1u) << "the pin already was an output: only its level is written";
        EXPECT_EQ(writes[0].reg, Pca9555::kOutput);
        EXPECT_EQ(writes[0].data, (std::vector<uint8_t>{0x08}));
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
