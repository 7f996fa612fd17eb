// ADM1191 driver: the conversion codes by table, the configuration at open on the simulated
// chip (order, a NAK in the middle, a device the table does not know) and the readings.

#include "drivers/adm1191.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chips/adm1191.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Adm1191;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 7;
// The simulated chip, the device record and the catalogue row share this address, because the
// driver looks its row up by it.
constexpr uint8_t kAddr = 0x3F;
// The catalogue's row: both conversions, 26.52 V range, 1 mOhm.
constexpr adm1191_info kRow[] = {{kAddr, 0x05, 0x06, 0x3E, 0x00, 12.0, 0.001, 1}};

TEST(Adm1191Conversion, CommandByteAndCodes) {
    // The rows separate the bits: 0x01 turns the voltage on, 0x04 the current, and 0x10 selects
    // the 6.65 V range. 0x40 changes none of the three settings.
    const struct {
        uint8_t cmd;
        bool volts, amps;
        double scale;
    } cmds[] = {{0x05, true, true, 26.52},  {0x15, true, true, 6.65},   {0x01, true, false, 26.52},
                {0x04, false, true, 26.52}, {0x10, false, false, 6.65}, {0x40, false, false, 26.52}};
    for (const auto& c : cmds) {
        const adm1191_settings s = adm1191_settings_of(c.cmd);
        EXPECT_EQ(s.volts_on, c.volts) << int(c.cmd);
        EXPECT_EQ(s.amps_on, c.amps) << int(c.cmd);
        EXPECT_DOUBLE_EQ(s.full_scale, c.scale) << int(c.cmd);
    }

    // With both conversions on, the first two bytes hold the high eight bits of each code and the
    // third holds the low nibbles: 0x9A and 5 give 0x9A5, 0x40 and C give 0x40C. With one on, the
    // table has the low nibble in the first byte and the high bits in the second.
    const struct {
        uint8_t cmd;
        uint8_t bytes[3];
        uint16_t volt_code, amp_code;
    } codes[] = {
        {0x05, {0x9A, 0x40, 0x5C}, 0x9A5, 0x40C},
        {0x01, {0x50, 0x9A, 0x00}, 0x9A5, 0},
        {0x04, {0xC0, 0x40, 0x00}, 0, 0x40C},
        {0x00, {0xFF, 0xFF, 0xFF}, 0, 0},
    };
    for (const auto& c : codes) {
        // Starting at 1 shows that the code of a conversion that is off is written as 0, not
        // skipped.
        uint16_t v = 1, a = 1;
        adm1191_codes(adm1191_settings_of(c.cmd), c.bytes, &v, &a);
        EXPECT_EQ(v, c.volt_code) << int(c.cmd);
        EXPECT_EQ(a, c.amp_code) << int(c.cmd);
    }
    // Codes are parts of 4096: 2469 / 4096 * 26.52 = 15.9858 V, so the top code 4095 stays just
    // below full scale. For the current, 1036 / 4096 * 0.10584 V over 0.001 Ohm gives 26.7701 A.
    EXPECT_NEAR(adm1191_volts(2469, 26.52), 15.9858, 1e-4);
    EXPECT_NEAR(adm1191_volts(4095, 6.65), 6.6484, 1e-4);
    EXPECT_NEAR(adm1191_amperes(1036, 0.001), 26.7701, 1e-4);
}

class Adm1191Device : public ::testing::Test {
protected:
    void SetUp() override {
        chip = std::make_shared<Adm1191>();
        s.sim.add_chip(kBus, kAddr, chip);
        // The record starts on bus 0 while the chip sits on kBus. The open has to take the bus
        // from bus_id, or its transfers would miss the chip.
        tree.place_i2c(dev, 0, kAddr);
        dev.dev_info.bus_id = kBus;  // resolved at the open
        dev.dev_info.type = ADM1191;
        dev.dev_info.name = "CURR_MONITOR";
        dev.mfile = &stream;
    }
    // Flattens the transfers to the bytes of each message in bus order, so a test can compare the
    // sequence as well as the content.
    std::vector<Bytes> wire() const {
        std::vector<Bytes> out;
        for (const auto& t : s.sim.transfers())
            for (const auto& m : t.msgs)
                out.push_back(m.bytes);
        return out;
    }
    // ASSERT macros cannot be used in a function that returns a value, so a failure is only
    // recorded here and callers check the pointer. The device owns the state; the returned pointer
    // is borrowed.
    adm1191_state* open() {
        std::unique_ptr<driver_state> state;
        EXPECT_EQ(adm1191_create(&state, &dev, kRow), TAVIK_OK);
        dev.extra_info.set_state(std::move(state));
        return dev.extra_info.state_as<adm1191_state>();
    }

    SimScope s;
    std::shared_ptr<Adm1191> chip;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev dev;
};

TEST_F(Adm1191Device, OpenConfiguresCommandAlertAndControlInOrder) {
    adm1191_state* adm = open();
    ASSERT_NE(adm, nullptr);
    EXPECT_EQ(dev.bus, kBus);
    // The command goes out as a single byte without a register number; the other three writes are
    // register and value, taken from kRow.
    EXPECT_EQ(wire(), (std::vector<Bytes>{{0x05}, {0x81, 0x06}, {0x82, 0x3E}, {0x83, 0x00}}));
    EXPECT_TRUE(adm->settings.volts_on && adm->settings.amps_on);

    chip->volt_code = 0x9A5;
    chip->amp_code = 0x40C;
    power_reading reading = {};
    ASSERT_EQ(adm1191_query(adm, kAddr, &reading), TAVIK_OK);
    // One read serves both conversions, so volts and amperes come from the same transfer.
    EXPECT_EQ(chip->reads, 1);
    EXPECT_NEAR(reading.volts, 15.9858, 1e-4);
    EXPECT_NEAR(reading.amperes, 26.7701, 1e-4);
    EXPECT_DOUBLE_EQ(reading.power, reading.volts * reading.amperes);
    EXPECT_STREQ(reading.label, "12V");
    EXPECT_EQ(reading.flags, 1u);
    EXPECT_EQ(reading.input_type, 1u);

    // The expected value comes from the catalogue row: 12.0, not the 15.9858 V just measured.
    volt_reading entry = {};
    ASSERT_EQ(adm1191_get_max_volt(adm, &entry), TAVIK_OK);
    EXPECT_DOUBLE_EQ(entry.expected, 12.0);
    EXPECT_STREQ(entry.name, "12V");
    EXPECT_EQ(entry.show, 1u);
}

// A NAK on the alert enable ends the configuration there; the device still opens.
TEST_F(Adm1191Device, NakedAlertEnableStopsTheConfiguration) {
    // The command byte precedes this register and is still accepted. Registers 0x82 and 0x83 would
    // be acknowledged, so an empty register map shows they were not tried after the refusal.
    chip->nak_register = 0x81;
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(chip->writes, (std::vector<Bytes>{{0x05}}));
    EXPECT_TRUE(chip->regs.empty());
}

TEST_F(Adm1191Device, CommandByteSelectsRangeAndReadLength) {
    adm1191_state* adm = open();
    ASSERT_NE(adm, nullptr);
    const struct {
        uint8_t cmd;
        uint16_t volt_code, amp_code;
        int reads;
        size_t length;  // of the read; 0: none
        double volts, amperes;
    } cases[] = {
        {0x15, 4095, 0, 1, 3, 6.6484, 0.0},
        {0x01, 2469, 0, 1, 2, 15.9858, 0.0},
        {0x04, 0, 1036, 1, 2, 0.0, 26.7701},
        {0x00, 4095, 4095, 0, 0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cmd));
        // Sends the command and updates the settings in the state, which the next query uses for
        // its read length and scale.
        ASSERT_EQ(adm1191_set_byte_cmd(adm, c.cmd), TAVIK_OK);
        EXPECT_EQ(chip->command, c.cmd);
        chip->volt_code = c.volt_code;
        chip->amp_code = c.amp_code;
        chip->reads = 0;
        // Drops the command write from the log, so what is counted below belongs to the query
        // alone.
        s.sim.clear_transfers();
        power_reading reading = {};
        // A stale value that the query must replace even in the 0x00 row, where no conversion is
        // on and nothing is read.
        reading.volts = 99.0;
        ASSERT_EQ(adm1191_query(adm, kAddr, &reading), TAVIK_OK);
        EXPECT_EQ(chip->reads, c.reads);
        if (c.length) {
            ASSERT_EQ(s.sim.transfers().size(), 1u);
            ASSERT_EQ(s.sim.transfers()[0].msgs.size(), 1u);  // no register pointer
            EXPECT_EQ(s.sim.transfers()[0].msgs[0].len, c.length);
        } else {
            EXPECT_EQ(s.sim.transfers().size(), 0u);
        }
        EXPECT_NEAR(reading.volts, c.volts, 1e-4);
        EXPECT_NEAR(reading.amperes, c.amperes, 1e-4);
        EXPECT_STREQ(reading.label, "12V");
    }
}

TEST_F(Adm1191Device, FailedReadReportsZerosAndItsStatus) {
    adm1191_state* adm = open();
    ASSERT_NE(adm, nullptr);
    chip->volt_code = 0x9A5;
    // Set after the open, so the configuration succeeds and only the query meets the fault.
    s.sim.fail_forever(kBus, kAddr);
    power_reading reading = {};
    reading.volts = 99.0;
    EXPECT_NE(adm1191_query(adm, kAddr, &reading), TAVIK_OK);
    EXPECT_EQ(reading.volts, 0.0);
    EXPECT_STREQ(reading.label, "12V");
}

TEST_F(Adm1191Device, OpenFailuresHandNoStateOut) {
    std::unique_ptr<driver_state> state;
    // kRow has no entry for this address, so the open ends at the lookup, before any transfer.
    dev.dev_info.slave_addr = 0x3E;
    EXPECT_EQ(adm1191_create(&state, &dev, kRow), TAVIK_BAD_ADDR);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(adm1191_create(&state, &dev, nullptr), TAVIK_BAD_PARAMS);

    // No state was ever given to this device: the sensor lists do not depend on a successful open.
    sensor_info list[2] = {};
    uint32_t count = 0;
    ASSERT_EQ(adm1191_get_volt_sensors(&dev, &count, list), TAVIK_OK);
    EXPECT_STREQ(list[0].name, "12V");
    ASSERT_EQ(adm1191_get_power_sensors(&dev, &count, list), TAVIK_OK);
    EXPECT_STREQ(list[0].name, "Current board");
    // Still 1 after two calls on the same counter: each list starts afresh at entry 0.
    EXPECT_EQ(count, 1u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
