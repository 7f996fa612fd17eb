// PCF8591, PCF8574 and LTC4151: the conversions by table, then the bytes on the wire and the
// readings from the simulated chips, failures included.

#include "drivers/psu_monitors.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/record/i2c_dev.h"
#include "sim/chips/psu_monitors.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Ltc4151;
using tavik::sim::Pcf8574;
using tavik::sim::Pcf8591;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 9;

// Channel 0 is the voltage at a fixed 0.2344 V per step, channel 1 the current with gain and
// offset, channel 2 the temperature with a gain only. First row: 255 * 0.2344 = 59.772 V, 128 *
// 0.05 + 0.5 = 6.9 A and 64 * 0.5 = 32 degrees.
TEST(PsuMonitorConversion, Pcf8591Channels) {
    const struct {
        uint8_t ch[3];
        double gain, offset, temp_gain;
        double volts, amperes, temperature;
    } cases[] = {
        {{0xFF, 0x80, 0x40}, 0.05, 0.5, 0.5, 59.772, 0x80 * 0.05 + 0.5, 32.0},
        {{0x00, 100, 0x00}, 0.0, 0.25, 1.0, 0.0, 9.77 + 0.25, 0.0},  // gain 0.0 stands for 0.0977
        {{200, 0, 255}, 0.1, 0.0, 0.4, 200 * 0.2344, 0.0, 102.0},
    };
    for (const auto& c : cases) {
        ps_analog_info info = {};
        pcf8591_convert(c.ch, c.gain, c.offset, c.temp_gain, &info);
        EXPECT_NEAR(info.volts, c.volts, 1e-9);
        EXPECT_NEAR(info.amperes, c.amperes, 1e-9);
        EXPECT_NEAR(info.temperature, c.temperature, 1e-9);
        // Power is not measured but is the product of the two converted values, so an error in
        // either gain shows up here too.
        EXPECT_NEAR(info.power, c.volts * c.amperes, 1e-9);
    }
}

// The code has twelve bits: the high byte, then the upper half of the low byte. 0x12 and 0x34 give
// 0x123 = 291. The lower half of the low byte is dropped, which is why 0x34 and 0x3F agree and
// 0x0F alone is 0.
TEST(PsuMonitorConversion, Ltc4151SenseCode) {
    const struct {
        uint8_t high, low;
        uint16_t code;
    } cases[] = {
        {0x12, 0x34, 291}, {0x12, 0x3F, 291}, {0xFF, 0xF0, 4095}, {0x00, 0x0F, 0}, {0x80, 0x00, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(ltc4151_sense_code(c.high, c.low), c.code) << int(c.high) << " " << int(c.low);
    // One step is 20 microvolts across the sense resistor: 291 * 0.00002 / 0.02 = 0.291 A. The
    // result grows as the resistance falls.
    EXPECT_DOUBLE_EQ(ltc4151_amperes(291, 0.02), 0.291);
    EXPECT_DOUBLE_EQ(ltc4151_amperes(4095, 0.015), 4095 * 0.00002 / 0.015);
}

// The members are destroyed in reverse order, so the simulator scope, declared first, outlives the
// tree and the stream. Each test adds its chip to the simulated bus and then places its device at
// the same bus and address.
class PsuMonitors : public ::testing::Test {
protected:
    void place(i2c_dev& dev, uint8_t addr) {
        tree.place_i2c(dev, kBus, addr);
        // The tests hand dev.mfile on to the queries, so a device has to pass through here first;
        // the PCF8591 query, for one, refuses a null stream.
        dev.mfile = &stream;
    }
    SimScope s;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
};

// The control byte goes out as the register pointer and four bytes come back; the first is
// the conversion made before the request and counts for nothing.
TEST_F(PsuMonitors, Pcf8591ReadsFourChannelsAfterTheControlByte) {
    auto chip = std::make_shared<Pcf8591>();
    // Different from channel 0 on purpose: if the stale byte were taken for the first channel, the
    // voltage would come out as 0 and the others would shift by one.
    chip->stale = 0x00;
    chip->channels[0] = 0xFF;
    chip->channels[1] = 0x80;
    chip->channels[2] = 0x40;
    // Channel 3 does not fit into the four bytes, because the stale one takes the first place. Its
    // value must not appear in the read below.
    chip->channels[3] = 0x11;
    s.sim.add_chip(kBus, 0x48, chip);
    // The query has no parameters for the gains, so it finds them, and the rated power, in the
    // module that holds the device.
    tree.module.ps_curr_gain = 0.05;
    tree.module.ps_curr_offset = 0.5;
    tree.module.ps_temp_gain = 0.5;
    tree.module.ps_rated_power = 460;
    i2c_dev dev;
    place(dev, 0x48);
    ps_analog_info info = {};
    ASSERT_EQ(pcf8591_query(&dev, dev.mfile, 0x48, &info), TAVIK_OK);
    // The write and the read have to be two messages of one transfer, not two transfers.
    ASSERT_EQ(s.sim.transfers().size(), 1u);
    const auto& msgs = s.sim.transfers()[0].msgs;
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].bytes, Bytes{0x44});
    EXPECT_EQ(msgs[1].bytes, (Bytes{0x00, 0xFF, 0x80, 0x40}));
    EXPECT_NEAR(info.volts, 59.772, 1e-9);
    EXPECT_NEAR(info.amperes, 0x80 * 0.05 + 0.5, 1e-9);
    EXPECT_NEAR(info.temperature, 32.0, 1e-9);
    EXPECT_DOUBLE_EQ(info.rated_power, 460.0);

    // A failed read leaves the record as it was.
    s.sim.fail_next(kBus, 0x48, 10);
    // A copy of the good reading goes in, so an unchanged voltage shows that the failed query did
    // not write to it.
    ps_analog_info kept = info;
    EXPECT_NE(pcf8591_query(&dev, dev.mfile, 0x48, &kept), TAVIK_OK);
    EXPECT_EQ(kept.volts, info.volts);
    EXPECT_EQ(pcf8591_query(&dev, nullptr, 0x48, &kept), TAVIK_BAD_PARAMS);
}

TEST_F(PsuMonitors, Pcf8574IsOnePlainByte) {
    auto chip = std::make_shared<Pcf8574>();
    chip->pins = 0xA5;
    s.sim.add_chip(kBus, 0x20, chip);
    i2c_dev dev;
    place(dev, 0x20);
    uint8_t port = 0;
    ASSERT_EQ(pcf8574_query(&dev, dev.mfile, 0x20, &port), TAVIK_OK);
    EXPECT_EQ(port, 0xA5);
    ASSERT_EQ(s.sim.transfers().size(), 1u);
    const auto& msgs = s.sim.transfers()[0].msgs;
    ASSERT_EQ(msgs.size(), 1u);  // no write phase
    // Flag 1 marks a read message in the Linux I2C interface.
    EXPECT_EQ(msgs[0].flags, 1u);
    EXPECT_EQ(msgs[0].bytes, Bytes{0xA5});
    // On this chip a written byte sets the output pins, so even a register pointer sent ahead of
    // the read would change the port.
    EXPECT_TRUE(chip->outputs.empty());
}

TEST_F(PsuMonitors, Ltc4151CurrentAtTheNominalVoltage) {
    auto chip = std::make_shared<Ltc4151>();
    chip->set_sense(0x123, 0x4);  // registers 0x12, 0x34
    s.sim.add_chip(kBus, 0x6F, chip);
    i2c_dev dev;
    place(dev, 0x6F);
    // The nominal voltage and the sense resistor in ohms come from this record. The voltage is
    // copied into the reading, and the power follows from it: 48 * 0.291 = 13.968 W.
    const ltc4151_info info = {"current-monitor1", 48.0, 0.02};
    power_reading reading = {};
    ASSERT_EQ(ltc4151_query(&dev, &info, dev.mfile, 0x6F, &reading), TAVIK_OK);
    EXPECT_DOUBLE_EQ(reading.amperes, 0.291);
    EXPECT_DOUBLE_EQ(reading.volts, 48.0);
    EXPECT_NEAR(reading.power, 13.968, 1e-9);
    EXPECT_STREQ(reading.label, "P-V-C");
    EXPECT_EQ(reading.flags, 1u);
    EXPECT_EQ(reading.input_type, 1u);
    std::vector<Bytes> wire;
    for (const auto& t : s.sim.transfers())
        for (const auto& m : t.msgs)
            wire.push_back(m.bytes);
    // Each register is read by itself, pointer first and then one byte, with the high half before
    // the low. No voltage register is asked for.
    EXPECT_EQ(wire, (std::vector<Bytes>{{0x00}, {0x12}, {0x01}, {0x34}}));

    // The low register failing leaves the reading untouched.
    tavik::sim::I2cFault fault;
    // The fault sits on the second register only, so the high byte still arrives. The reading may
    // therefore be filled only once both bytes are in; a null label shows that not even the
    // constant fields were set early.
    fault.reg = Ltc4151::kSenseLow;
    s.sim.add_fault(kBus, 0x6F, fault);
    power_reading kept = {};
    kept.amperes = 7.0;
    EXPECT_NE(ltc4151_query(&dev, &info, dev.mfile, 0x6F, &kept), TAVIK_OK);
    EXPECT_EQ(kept.amperes, 7.0);
    EXPECT_EQ(kept.label, nullptr);
    EXPECT_EQ(ltc4151_query(&dev, nullptr, dev.mfile, 0x6F, &kept), TAVIK_BAD_PARAMS);
}

// The lists are fixed and need no device, hence the null pointer. Count and entries start at zero,
// so the name, the count of one and the show flag must all come from the call.
TEST(PsuMonitorSensors, OneShownSensorEach) {
    using list_fn = tavik_status (*)(i2c_dev*, uint32_t*, sensor_info*);
    const struct {
        list_fn list;
        const char* name;
    } cases[] = {{pcf8591_get_volt_sensors, "PS voltage"},
                 {pcf8591_get_temp_sensors, "PS temp"},
                 {pcf8591_get_power_sensors, "PS current"},
                 {ltc4151_get_power_sensors, "Current board"}};
    for (const auto& c : cases) {
        sensor_info list[2] = {};
        uint32_t count = 0;
        ASSERT_EQ(c.list(nullptr, &count, list), TAVIK_OK);
        EXPECT_EQ(count, 1u);
        EXPECT_STREQ(list[0].name, c.name);
        EXPECT_EQ(list[0].show, 1u);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
