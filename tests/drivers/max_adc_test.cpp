// MAX1160x driver: candidate detection by table, the set-up at open on the resolved bus, a
// two-pass multiplexed query through the LPC CPLD, the VCCSA selection, and what the voltage,
// power and sensor fillers make of the values.

#include "drivers/max_adc.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chips/cpld.h"
#include "sim/chips/max1160x.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tests/sim/write_back_faults.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CpldChip;
using tavik::sim::Max1160x;
using tavik::sim::SimScope;

constexpr uint8_t kAddr = 0x64;
constexpr uint8_t kCatalogueBus = 5;
constexpr uint16_t kSlotBus = 2;
constexpr int kResolvedBus = (kSlotBus << 8) | kCatalogueBus;
constexpr uint8_t kMuxReg = 0x30, kMuxMask = 0x0C, kMuxShift = 2;

constexpr adc_name_slot kEmpty = {nullptr, 0x8000};

adc_volt_chan chan(const char* name, double expected, double coef, adc_chan_kind kind = ADC_CHAN_PLAIN,
                   uint32_t flags = 1) {
    return {name,
            1,
            {expected, 65535.0, 65535.0, 65535.0},
            {coef, 0, 0, 0},
            kind,
            {{name, flags}, kEmpty, kEmpty, kEmpty}};
}

TEST(MaxAdcDetect, CandidateWithinTenPercentElseByRange) {
    const adc_volt_chan vccsa = {"VCCSA",
                                 4,
                                 {0.9, 0.775, 0.85, 0.75},
                                 {0.008, 0.008, 0.008, 0.008},
                                 ADC_CHAN_AUTO,
                                 {{"VCCSA", 1}, {"VCCSA", 1}, {"VCCSA", 1}, {"VCCSA", 1}}};
    const struct {
        uint8_t raw;
        double value;
        uint8_t candidate;
    } cases[] = {
        {100, 0.8, 1},    // outside 0.9 +- 10%, inside 0.775 +- 10%
        {112, 0.896, 0},  // the first that fits wins
        {125, 1.0, 0},    // none fits, above the first expected: the largest
        {50, 0.4, 3},     // none fits, below: the smallest
    };
    for (const auto& c : cases) {
        double value = 0;
        uint8_t candidate = 9;
        max_adc_detect(vccsa, c.raw, &value, &candidate);
        EXPECT_NEAR(value, c.value, 1e-9) << int(c.raw);
        EXPECT_EQ(candidate, c.candidate) << int(c.raw);
    }
    const struct { uint8_t reg, sel; } sels[] = {{0x60, 3}, {0x20, 1}, {0x40, 2}, {0x9F, 0}, {0xFF, 3}};
    for (const auto& c : sels)
        EXPECT_EQ(max_adc_vccsa_from_reg(c.reg), c.sel) << int(c.reg);
}

// A board monitor with a multiplexer in front of two of its eight inputs.
struct Board {
    Board() {
        chans = {
            chan("12V", 12.0, 0.0586),
            {"MUX1",
             2,
             {5.0, 65535.0},
             {0.03, 0.1},
             ADC_CHAN_MUXED,
             {{"5V", 1}, {"PS current", 0x121}, kEmpty, kEmpty}},
            {"VCCSA",
             4,
             {0.9, 0.85, 0.8, 1.05},
             {0.008, 0.008, 0.008, 0.01},
             ADC_CHAN_VCCSA_SEL,
             {{"VCCSA", 1}, {"VCCSA 0.85", 1}, {"VCCSA 0.8", 1}, {"VCCSA 1.05", 1}}},
            chan(nullptr, 65535.0, 0.0, ADC_CHAN_SKIP, 0x8000),
            chan("Vcore", 0.9, 0.01, ADC_CHAN_VARIABLE),
            chan("3.3V", 3.3, 0.02),
            {"MUX2", 2, {1.8, 1.2}, {0.01, 0.01}, ADC_CHAN_MUXED, {{"1.8V", 1}, {"1.2V", 1}, kEmpty, kEmpty}},
            chan("1.0V", 1.0, 0.005),
        };
        table[0] = {9, 0xDA, 0x0F, 8, chans.data(), 2, 0, 0, 0, 1, {0, 1, 2, 3, 4, 5, 6, 7}, 0};
        table[1] = {kCatalogueBus,
                    0xDA,
                    0x0F,
                    8,
                    chans.data(),
                    0,
                    kMuxReg,
                    kMuxMask,
                    kMuxShift,
                    2,
                    {0, 1, 2, 3, 4, 5, 6, 7},
                    0};
    }
    std::vector<adc_volt_chan> chans;
    max_adc_info table[2] = {};
};

class MaxAdcDevice : public ::testing::Test {
protected:
    void SetUp() override {
        tree.root.status.master_mode = 1;
        tree.module.slot.bus_id = kSlotBus;
        tree.module.bus_num = kSlotBus;
        tree.module.hier_name = const_cast<char*>("/MGMT");

        adc = std::make_shared<Max1160x>();
        adc->values = {{205, 167, 100, 0, 90, 165, 180, 200}, {205, 30, 100, 0, 90, 165, 120, 200}};
        s.sim.add_chip(kResolvedBus, kAddr, adc);
        tree.place_i2c(dev, 0, kAddr);
        dev.dev_info.bus_id = kResolvedBus;  // as the tree's open composes it
        dev.dev_info.type = MAX11603;
        dev.dev_info.name = "acdc-monitor1";
        dev.mfile = &stream;

        cpld = std::make_shared<CpldChip>(cpld_reg_map{});
        cpld->add_register(MAX_ADC_VCCSA_SEL_REG, 0x60);
        cpld->add_register(kMuxReg, 0xA5);
        tavik::sim::attach_cpld_lpc(s.sim, LPC_CPLD_BASE, cpld);
        adc->position = [c = cpld.get()] { return (c->reg(kMuxReg) & kMuxMask) >> kMuxShift; };
        cpld_dev.dev_info.type = CPLD_TOR;
        cpld_dev.dev_info.name = "CPLD_TOR";
        cpld_dev.bus_type = BUS_TYPE_LPC;
        cpld_dev.bus = LPC_CPLD_BASE;
        cpld_dev.lpc_size = LPC_WINDOW_SIZE;
        cpld_dev.parent_subsystem = &tree.module;
        devs[0] = &cpld_dev;
        devs[1] = &dev;
        tree.module.i2c_devs_list = devs;
        tree.module.num_of_i2c_devs = 2;
    }
    void TearDown() override { tree.module.hier_name = nullptr; }

    SimScope s;
    tavik::test::SmallTree tree;
    Board board;
    std::shared_ptr<Max1160x> adc;
    std::shared_ptr<CpldChip> cpld;
    bus_stream stream{-1};
    i2c_dev dev, cpld_dev;
    i2c_dev* devs[2] = {};
};

// The set-up bytes reach the bus the device's reads use, not the bus the catalogue numbers.
TEST_F(MaxAdcDevice, OpenFindsTheEntryAndSetsUpTheChipOnItsBus) {
    ASSERT_EQ(max_adc_create(&dev, board.table), TAVIK_OK);
    EXPECT_EQ(dev.extra_info.catalogue_as<max_adc_info>(), &board.table[1]);
    EXPECT_EQ(dev.bus, kResolvedBus);
    EXPECT_EQ(adc->setups, std::vector<uint8_t>{0xDA});
    EXPECT_EQ(adc->configs, std::vector<uint8_t>{0x0F});
    for (const auto& t : s.sim.transfers())
        EXPECT_EQ(t.bus, kResolvedBus);

    ASSERT_EQ(max_adc_attach(&dev), TAVIK_OK);
    EXPECT_EQ(adc->setups.size(), 2u);

    // Not I2C master: nothing is written.
    tree.root.status.master_mode = 0;
    ASSERT_EQ(max_adc_attach(&dev), TAVIK_OK);
    EXPECT_EQ(adc->setups.size(), 2u);

    i2c_dev stranger;
    tree.place_i2c(stranger, 0, 0x65);
    stranger.dev_info.bus_id = 3;
    EXPECT_EQ(max_adc_create(&stranger, board.table), TAVIK_NOT_EXIST_DEV);
}

TEST_F(MaxAdcDevice, FailedSetUpIsTriedSixTimesAndStillOpens) {
    s.sim.fail_forever(kResolvedBus, kAddr);
    ASSERT_EQ(max_adc_create(&dev, board.table), TAVIK_OK);
    EXPECT_EQ(dev.extra_info.catalogue_as<max_adc_info>(), &board.table[1]);
    size_t setups = 0;
    for (const auto& t : s.sim.transfers())
        setups += t.msgs.size() == 1 && t.msgs[0].bytes == std::vector<uint8_t>{0xDA};
    EXPECT_EQ(setups, 6u);
}

// Each pass sets the multiplexer field, keeping the register's other bits, then reads all
// eight inputs once; the multiplexed channels add a value per further pass.
TEST_F(MaxAdcDevice, TwoPassQueryThroughTheCpldMultiplexer) {
    ASSERT_EQ(max_adc_create(&dev, board.table), TAVIK_OK);
    cpld->clear_log();
    double values[MAX_ADC_VALUES] = {};
    uint8_t selection = 0, count = 0;
    ASSERT_EQ(max_adc_query(&dev, values, &selection, &count), TAVIK_OK);
    std::vector<uint8_t> mux_writes;
    for (const auto& w : cpld->writes())
        if (w.addr == kMuxReg)
            mux_writes.push_back(w.value);
    EXPECT_EQ(mux_writes, (std::vector<uint8_t>{0xA1, 0xA5}));
    EXPECT_EQ(adc->read_lengths, (std::vector<size_t>{8, 8}));
    ASSERT_EQ(count, 10);
    EXPECT_EQ(selection, 3);  // the CPLD's VCCSA selection
    const double want[10] = {205 * 0.0586, 5.01, 1.0, 0.0, 0.9, 3.3, 1.8, 1.0, 3.0, 1.2};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(values[i], want[i], 1e-9) << i;

    // Voltage entries: the current stays out, the skipped input is not shown.
    volt_info volts = {};
    ASSERT_EQ(max_add_fill_volt_req(&dev, values, selection, &volts, count), TAVIK_OK);
    const struct {
        const char* name;
        double expected, measured;
    } entries[] = {{"12V", 12.0, 205 * 0.0586}, {"5V", 5.0, 5.01},   {"VCCSA 1.05", 0.9, 1.0},
                   {nullptr, 0.0, 0.0},         {"Vcore", 0.9, 0.9}, {"3.3V", 3.3, 3.3},
                   {"1.8V", 1.8, 1.8},          {"1.0V", 1.0, 1.0},  {"1.2V", 1.2, 1.2}};
    ASSERT_EQ(volts.count, 9u);
    for (uint32_t i = 0; i < volts.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(volts.sensors[i].name ? std::string(volts.sensors[i].name) : "",
                  entries[i].name ? entries[i].name : "");
        EXPECT_NEAR(volts.sensors[i].expected, entries[i].expected, 1e-9);
        EXPECT_NEAR(volts.sensors[i].measured, entries[i].measured, 1e-9);
    }
    EXPECT_EQ(volts.sensors[3].show, 0x2u);

    // The auxiliary current is the multiplexed current slot.
    power_reading aux = {};
    ASSERT_EQ(max_add_fill_power_req(&dev, values, selection, &aux, count), TAVIK_OK);
    EXPECT_NEAR(aux.amperes, 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(aux.volts, 12.0);
    EXPECT_NEAR(aux.power, 36.0, 1e-9);
    EXPECT_EQ(aux.flags, 0x101u);
    EXPECT_STREQ(aux.label, "PS 12V aux current");

    uint32_t n = 0;
    sensor_info sensors[16] = {};
    ASSERT_EQ(max_adc_get_volt_sensors(&dev, &n, sensors), TAVIK_OK);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i)
        names.push_back(sensors[i].name);
    // The selected rail takes the slot of the CPLD's selection, the variable rail its one name;
    // the multiplexed channels list every voltage slot.
    EXPECT_EQ(names,
              (std::vector<std::string>{"12V", "5V", "VCCSA 1.05", "Vcore", "3.3V", "1.8V", "1.2V", "1.0V"}));
}

// The multiplexer field goes back with the register's other bits as the CPLD holds them: a read
// of 0xFF (a CPLD that did not answer the cycle) is read again before the field is written.
TEST_F(MaxAdcDevice, TheMultiplexerRegisterReadAs0xFFIsReadAgain) {
    ASSERT_EQ(max_adc_create(&dev, board.table), TAVIK_OK);
    const struct {
        const char* what;
        std::vector<uint8_t> answers;  // the window's first answers for the register
        std::vector<uint8_t> writes;
    } cases[] = {
        {"0xFF once", {0xFF}, {0xA1, 0xA5}},
        {"0xFF, the register, another byte", {0xFF, 0xA5, 0x00}, {0xA5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cpld->set_reg(kMuxReg, 0xA5);
        tavik::sim::answer_port_reads(s.sim, cpld, kMuxReg, c.answers);
        cpld->clear_log();
        double values[MAX_ADC_VALUES] = {};
        uint8_t selection = 0, count = 0;
        tavik::test::DebugLevel quiet(0);
        ASSERT_EQ(max_adc_query(&dev, values, &selection, &count), TAVIK_OK);
        std::vector<uint8_t> mux_writes;
        for (const auto& w : cpld->writes())
            if (w.addr == kMuxReg)
                mux_writes.push_back(w.value);
        EXPECT_EQ(mux_writes, c.writes);
    }
}

// Whatever the CPLD selects, the sensor list names the rails the voltage readings name: a
// rail read but missing from the list, or listed under another name, is a reading no report
// can place.
TEST_F(MaxAdcDevice, SensorListNamesTheRailsTheReadingsName) {
    ASSERT_EQ(max_adc_create(&dev, board.table), TAVIK_OK);
    const struct {
        uint8_t reg;
        const char* vccsa;
    } cases[] = {{0x00, "VCCSA"}, {0x20, "VCCSA 0.85"}, {0x40, "VCCSA 0.8"}, {0x60, "VCCSA 1.05"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vccsa);
        cpld->set_reg(MAX_ADC_VCCSA_SEL_REG, c.reg);
        double values[MAX_ADC_VALUES] = {};
        uint8_t selection = 0, count = 0;
        ASSERT_EQ(max_adc_query(&dev, values, &selection, &count), TAVIK_OK);
        volt_info volts = {};
        ASSERT_EQ(max_add_fill_volt_req(&dev, values, selection, &volts, count), TAVIK_OK);
        std::multiset<std::string> read;
        for (uint32_t i = 0; i < volts.count; ++i)
            if (volts.sensors[i].name)
                read.insert(volts.sensors[i].name);
        uint32_t n = 0;
        sensor_info sensors[16] = {};
        ASSERT_EQ(max_adc_get_volt_sensors(&dev, &n, sensors), TAVIK_OK);
        std::multiset<std::string> listed;
        for (uint32_t i = 0; i < n; ++i)
            listed.insert(sensors[i].name);
        EXPECT_EQ(listed, read);
        EXPECT_EQ(read.count("Vcore"), 1u);
        EXPECT_EQ(read.count(c.vccsa), 1u);
    }
}

TEST_F(MaxAdcDevice, VccsaSelectionFromTheCpld) {
    ASSERT_EQ(max_adc_create(&dev, board.table), TAVIK_OK);
    const struct {
        uint8_t reg;
        uint8_t sel;
    } cases[] = {{0x60, 3}, {0x00, 0}, {0x20, 1}, {0xDF, 2}};
    for (const auto& c : cases) {
        cpld->set_reg(MAX_ADC_VCCSA_SEL_REG, c.reg);
        uint8_t sel = 9;
        ASSERT_EQ(max_adc_get_vccsa_sel(&dev, &sel), TAVIK_OK);
        EXPECT_EQ(sel, c.sel) << int(c.reg);
    }
    // A CPLD that cannot be read answers 2 and the failure.
    s.sim.set_iopl_allowed(false);
    uint8_t sel = 9;
    EXPECT_NE(max_adc_get_vccsa_sel(&dev, &sel), TAVIK_OK);
    EXPECT_EQ(sel, 2);
    // No CPLD on the board: the selection stays.
    s.sim.set_iopl_allowed(true);
    tree.module.num_of_i2c_devs = 0;
    sel = 9;
    EXPECT_EQ(max_adc_get_vccsa_sel(&dev, &sel), TAVIK_OK);
    EXPECT_EQ(sel, 9);
}

TEST_F(MaxAdcDevice, FailedReadEndsTheQuery) {
    ASSERT_EQ(max_adc_create(&dev, board.table), TAVIK_OK);
    s.sim.fail_forever(kResolvedBus, kAddr);
    double values[MAX_ADC_VALUES] = {};
    uint8_t selection = 0, count = 0;
    EXPECT_EQ(max_adc_query(&dev, values, &selection, &count), TAVIK_ERROR);
    EXPECT_EQ(count, 0);
}

// The fixed supplies' readings: the 12 V of the chosen supply (the larger of the two for
// both) and the sum of their currents.
TEST(MaxAdcFill, SupplyReadings) {
    const adc_volt_chan chans[] = {
        chan("PS1 12V", 12.0, 0.0625, ADC_CHAN_PS1_12V, 0x41),
        chan("PS2 12V", 12.0, 0.0625, ADC_CHAN_PS2_12V, 0x41),
        chan("PS1 current", 65535.0, 0.25, ADC_CHAN_PS1_CURR, 0x21),
        chan("PS2 current", 65535.0, 0.25, ADC_CHAN_PS2_CURR, 0x21),
        chan("3.3V", 3.3, 0.02),
    };
    const max_adc_info entry = {1, 0xDA, 0x0F, 5, chans, 1, 0, 0, 0, 1, {0, 1, 2, 3, 4}, 0};
    i2c_dev dev;
    dev.extra_info.set_catalogue(&entry);
    const double values[] = {12.1, 11.9, 10.0, 5.0, 3.3};
    const struct {
        uint8_t selector, a2d;
        double volts, amperes, capacity;
        uint32_t input;
        const char* label;
    } cases[] = {
        {0, 0, 12.1, 10.0, 460.0, 1, "PS1 12V"},
        {1, 0, 11.9, 5.0, 460.0, 1, "PS2 12V"},
        {2, 0, 12.1, 15.0, 460.0, 1, "PS2 12V"},
        {0, 1, 12.1, 10.0, 0.0, 0, "a2d mon"},
    };
    for (const auto& c : cases) {
        power_reading r = {};
        r.in_volts = 7.0;
        ASSERT_EQ(max_add_fill_power_req_fixed_ps(&dev, values, 0xFF, &r, 5, c.selector, c.a2d), TAVIK_OK);
        EXPECT_DOUBLE_EQ(r.volts, c.volts);
        EXPECT_DOUBLE_EQ(r.amperes, c.amperes);
        EXPECT_DOUBLE_EQ(r.power, c.volts * c.amperes);
        EXPECT_DOUBLE_EQ(r.designed_capacity, c.capacity);
        EXPECT_EQ(r.input_type, c.input);
        EXPECT_STREQ(r.label, c.label);
        EXPECT_EQ(r.flags, 1u);
        EXPECT_EQ(r.in_volts, 0.0);
    }
    power_reading r = {};
    EXPECT_EQ(max_add_fill_power_req_fixed_ps(nullptr, values, 0xFF, &r, 5, 0, 0), TAVIK_BAD_PARAMS);

    // Without a selection every entry takes its first candidate; currents never appear.
    volt_info volts = {};
    ASSERT_EQ(max_add_fill_volt_req(&dev, values, 0xFF, &volts, 5), TAVIK_OK);
    ASSERT_EQ(volts.count, 3u);
    EXPECT_STREQ(volts.sensors[0].name, "PS1 12V");
    EXPECT_STREQ(volts.sensors[2].name, "3.3V");
    EXPECT_DOUBLE_EQ(volts.sensors[2].measured, 3.3);
    // Only the first `count` entries are looked at.
    ASSERT_EQ(max_add_fill_volt_req(&dev, values, 0xFF, &volts, 2), TAVIK_OK);
    EXPECT_EQ(volts.count, 2u);
}

// A plain channel of the catalogue's kind converts with its coefficient.
TEST(MaxAdcFill, PlainChannelReadsTwelveVolts) {
    SimScope s;
    tavik::test::SmallTree tree;
    const adc_volt_chan chans[] = {chan("12V", 12.0, 0.0586)};
    const max_adc_info entry = {1, 0xDA, 0x0F, 1, chans, 1, 0, 0, 0, 1, {0}, 0};
    auto adc = std::make_shared<Max1160x>();
    adc->values = {{205}};
    s.sim.add_chip(1, kAddr, adc);
    i2c_dev dev;
    tree.place_i2c(dev, 1, kAddr);
    dev.extra_info.set_catalogue(&entry);
    double values[MAX_ADC_VALUES] = {};
    uint8_t selection = 0, count = 0;
    ASSERT_EQ(max_adc_query(&dev, values, &selection, &count), TAVIK_OK);
    EXPECT_NEAR(values[0], 12.013, 1e-9);
    EXPECT_EQ(selection, MAX_ADC_NO_SELECTION);
    EXPECT_EQ(count, 1);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
