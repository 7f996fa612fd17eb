// Power readings of a device: the board monitors read from simulated chips, the plain and
// fixed supply rules with their pins on a simulated expander, the guards of the power-supply
// kinds, the FAE form, power sensor lists, alarms and attribute listings.

#include "access/device/dev_power.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/adm1191.h"
#include "drivers/max_adc.h"
#include "sim/chips/adm1191.h"
#include "sim/chips/max1160x.h"
#include "sim/chips/psu_monitors.h"
#include "sim/sim_host.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::PinBoard;
using tavik::test::PinExpander;

constexpr int kBus = 7;

class DevPower : public ::testing::Test {
protected:
    i2c_dev& place(i2c_dev& dev, uint32_t type, uint8_t slave, const char* name, subsystem* owner = nullptr) {
        b.tree.place_i2c(dev, kBus, slave, owner);
        dev.dev_info.type = type;
        dev.dev_info.name = name;
        dev.mfile = &b.stream;
        return dev;
    }
    PinBoard b;  // the module is "PS1", the root its parent
};

TEST_F(DevPower, BoardMonitorsFillTheRecordAndMarkItValid) {
    auto ltc = std::make_shared<tavik::sim::Ltc4151>();
    ltc->set_sense(0x123);
    b.s.sim.add_chip(kBus, 0x6F, ltc);
    const ltc4151_info info = {"current-monitor1", 48.0, 0.02};
    i2c_dev mon;
    place(mon, LTC4151, 0x6F, "current-monitor1");
    mon.extra_info.set_catalogue(&info);
    power_info power = {};
    power.capacity = 5.0;
    ASSERT_EQ(id_get_power(&mon, &power), TAVIK_OK);
    EXPECT_EQ(power.dev, &mon);
    EXPECT_EQ(power.query_status, 0u);
    EXPECT_EQ(power.valid, 1u);
    EXPECT_NEAR(power.reading.power, 13.968, 1e-9);
    EXPECT_STREQ(power.reading.label, "P-V-C");
    EXPECT_EQ(power.capacity, 0.0);  // the whole record starts from zero

    // A monitor that does not answer: read error, not valid, the call still answers 0.
    b.s.sim.fail_forever(kBus, 0x6F);
    ASSERT_EQ(id_get_power(&mon, &power), TAVIK_OK);
    EXPECT_EQ(power.query_status, 1u);
    EXPECT_EQ(power.valid, 0u);

    auto adm = std::make_shared<tavik::sim::Adm1191>();
    adm->command = 0x05;
    adm->volt_code = 0x9A5;
    adm->amp_code = 0x40C;
    b.s.sim.add_chip(kBus, 0x3F, adm);
    i2c_dev cur;
    place(cur, ADM1191, 0x3F, "CURR_MONITOR");
    auto state = std::make_unique<adm1191_state>();
    state->row = {0x3F, 0x05, 0x06, 0x3E, 0x00, 12.0, 0.001, 1};
    state->dev = &cur;
    state->settings = adm1191_settings_of(0x05);
    cur.extra_info.set_state(std::move(state));
    ASSERT_EQ(id_get_power(&cur, &power), TAVIK_OK);
    EXPECT_EQ(power.valid, 1u);
    EXPECT_NEAR(power.reading.volts, 15.9858, 1e-4);
    EXPECT_STREQ(power.reading.label, "12V");
}

// The older supplies' PCF8591 is read once the supply's HEALTH pin shows it healthy (low).
TEST_F(DevPower, Pcf8591SupplyAfterItsHealthPin) {
    PinExpander& e = b.add(0x20, {{"0.0", HEALTH, 0, "PS1:HEALTH"}}, &b.tree.root);
    auto pcf = std::make_shared<tavik::sim::Pcf8591>();
    pcf->channels[0] = 0xFF;
    pcf->channels[1] = 100;
    b.s.sim.add_chip(kBus, 0x48, pcf);
    b.tree.module.ps_rated_power = 300;
    i2c_dev dev;
    place(dev, PCF8591, 0x48, "PS_ANALOG");
    e.drive("0.0", false);
    power_info power = {};
    ASSERT_EQ(id_get_power(&dev, &power), TAVIK_OK);
    EXPECT_EQ(power.query_status, 0u);
    EXPECT_EQ(power.valid, 1u);
    EXPECT_NEAR(power.reading.volts, 59.772, 1e-9);
    EXPECT_NEAR(power.reading.amperes, 9.77, 1e-9);
    EXPECT_DOUBLE_EQ(power.reading.designed_capacity, 300.0);
    EXPECT_EQ(power.reading.input_type, 1u);

    e.drive("0.0", true);
    b.s.sim.clear_transfers();
    ASSERT_EQ(id_get_power(&dev, &power), TAVIK_OK);
    EXPECT_EQ(power.query_status, 6u);
    EXPECT_TRUE(pcf->controls.size() == 1);  // the supply's ADC is left alone
}

// A plain supply has no monitor: healthy, it reports -2 W and the rated power of its kind of
// chassis; unhealthy, status 6; a HEALTH pin that cannot be read is the answer itself.
TEST_F(DevPower, PlainSupplyByItsHealthAndTheChassis) {
    PinExpander& e = b.add(0x20, {{"0.0", HEALTH, 0, "PS1:HEALTH"}}, &b.tree.root);
    i2c_dev ps;
    place(ps, PS_26, 0, "PS");
    const struct {
        uint32_t chassis;
        bool health;
        uint32_t status;
        double power, capacity;
    } cases[] = {
        {SUBSYS_HOSKETX, true, 3, -2.0, 400.0}, {SUBSYS_ZM128, true, 3, -2.0, 400.0},
        {SUBSYS_ZM125, true, 3, -2.0, 250.0},   {SUBSYS_ZM147, true, 3, -2.0, 250.0},
        {SUBSYS_ZM171, true, 3, -2.0, 0.0},     {SUBSYS_HOSKETX, false, 6, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chassis);
        b.tree.root.slot.subsystem_type = c.chassis;
        e.drive("0.0", c.health);
        power_info power = {};
        ASSERT_EQ(id_get_power(&ps, &power), TAVIK_OK);
        EXPECT_EQ(power.query_status, c.status);
        EXPECT_EQ(power.reading.power, c.power);
        EXPECT_EQ(power.reading.designed_capacity, c.capacity);
    }
    b.tree.module.slot.name = "PS3";  // no pin of that name
    power_info power = {};
    EXPECT_EQ(id_get_power(&ps, &power), TAVIK_UNSUPPORTED_SUBSYS);
}

// A supply fixed on the board: its AC_OK and HEALTH pins are the board's, named after the
// device; two chassis kinds read its 12 V from the board's converter.
class FixedSupply : public DevPower {
protected:
    void SetUp() override {
        pins = &b.add(0x20, {{"0.0", INFO, 0, "PS1:AC_OK"}, {"0.1", HEALTH, 0, "PS1:HEALTH"}});
        place(ps, PS_FIX, 0, "PS1");
        ps.dev_info.id = 0x61;
        b.add_dev(&ps);

        chans[0] = {"PSU1_12V", 1, {12.0}, {0.0625}, ADC_CHAN_PS1_12V, {{"PS1 12V", 0x41}}};
        chans[1] = {"PSU1_CURR", 1, {65535.0}, {0.25}, ADC_CHAN_PS1_CURR, {{"PS1 current", 0x21}}};
        entry = {kBus, 0xDA, 0x0F, 2, chans, 1, 0, 0, 0, 1, {0, 1}, 0};
        adc = std::make_shared<tavik::sim::Max1160x>();
        adc->values = {{192, 40}};
        b.s.sim.add_chip(kBus, 0x6D, adc);
        place(monitor, MAX11603, 0x6D, "acdc-monitor2");
        monitor.extra_info.set_catalogue(&entry);
        b.add_dev(&monitor);
    }
    PinExpander* pins = nullptr;
    i2c_dev ps, monitor;
    adc_volt_chan chans[2] = {};
    max_adc_info entry = {};
    std::shared_ptr<tavik::sim::Max1160x> adc;
};

TEST_F(FixedSupply, PinsThenTheBoardConverter) {
    const struct {
        uint32_t board;
        bool ac_ok, health;
        uint32_t id;
        uint32_t status, valid;
        double power;
    } cases[] = {
        {SUBSYS_ZM131, false, true, 0x61, 3, 0, -2.0},  // AC_OK low is overwritten by a good HEALTH
        {SUBSYS_ZM131, true, false, 0x61, 5, 0, 0.0},
        {SUBSYS_ZM171, false, true, 0x61, 3, 0, -2.0},  // no AC_OK on this board
        {SUBSYS_ZM172, true, true, 0x61, 0, 1, 12.0 * 10.0},
        {SUBSYS_ZM173, false, true, 0x61, 0, 1, 12.0 * 10.0},
        {SUBSYS_ZM172, true, true, 0x63, 1, 0, 0.0},  // the converter was read, but for no supply of it
        {SUBSYS_ZM172, true, false, 0x61, 5, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.board) + " id " + std::to_string(c.id));
        b.tree.module.slot.subsystem_type = c.board;
        pins->drive("0.0", c.ac_ok);
        pins->drive("0.1", c.health);
        ps.dev_info.id = c.id;
        adc->read_lengths.clear();
        power_info power = {};
        ASSERT_EQ(id_get_power(&ps, &power), TAVIK_OK);
        EXPECT_EQ(power.query_status, c.status);
        EXPECT_EQ(power.valid, c.valid);
        EXPECT_DOUBLE_EQ(power.reading.power, c.power);
        const bool reads = (c.board == SUBSYS_ZM172 || c.board == SUBSYS_ZM173) && c.health;
        EXPECT_EQ(adc->read_lengths.size(), reads ? 1u : 0u);
        if (c.valid) {
            EXPECT_STREQ(power.reading.label, "PS1 12V");
        }
    }
}

TEST_F(FixedSupply, FailuresOfPinsAndLookUpAreTheAnswer) {
    b.tree.module.slot.subsystem_type = SUBSYS_ZM172;
    pins->drive("0.0", true);
    pins->drive("0.1", true);
    monitor.dev_info.name = "acdc-monitor1";
    power_info power = {};
    EXPECT_EQ(id_get_power(&ps, &power), TAVIK_NOT_EXIST_DEV);
    ps.dev_info.name = "PS2";
    EXPECT_EQ(id_get_power(&ps, &power), TAVIK_UNSUPPORTED_SUBSYS);

    // A converter that does not answer gives a read error.
    monitor.dev_info.name = "acdc-monitor2";
    ps.dev_info.name = "PS1";
    b.s.sim.fail_forever(kBus, 0x6D);
    ASSERT_EQ(id_get_power(&ps, &power), TAVIK_OK);
    EXPECT_EQ(power.query_status, 1u);
}

// The board's converter as a power device: by chassis, the supplies' 12 V (both supplies
// carry the second one's label) or the auxiliary current.
TEST_F(FixedSupply, ConverterReadingByChassis) {
    const struct {
        uint32_t board;
        const char* label;
    } cases[] = {
        {SUBSYS_Lunkett, "a2d mon"}, {SUBSYS_ZM172, "PS2 12V"}, {SUBSYS_ZM171, "PS 12V aux current"}};
    for (const auto& c : cases) {
        b.tree.module.slot.subsystem_type = c.board;
        power_info power = {};
        ASSERT_EQ(id_get_power(&monitor, &power), TAVIK_OK);
        EXPECT_EQ(power.query_status, 0u);
        EXPECT_STREQ(power.reading.label, c.label);
    }
    b.s.sim.fail_forever(kBus, 0x6D);
    power_info power = {};
    ASSERT_EQ(id_get_power(&monitor, &power), TAVIK_OK);
    EXPECT_EQ(power.query_status, 1u);
}

// A PMBus supply whose module is out answers "not present" without reading a pin or the bus.
TEST_F(DevPower, PmbusSupplyOfAnAbsentModuleIsNotRead) {
    b.add(0x20, {{"0.0", HEALTH, 0, "PS1:HEALTH"}}, &b.tree.root);
    i2c_dev ps;
    place(ps, PMBUS_PS, 0x58, "PS1");
    b.tree.module.status.is_present = 0;
    b.s.sim.clear_transfers();
    b.s.sim.reset_calls();
    power_info power = {};
    ASSERT_EQ(id_get_power(&ps, &power), TAVIK_OK);
    EXPECT_EQ(power.query_status, 2u);
    EXPECT_EQ(b.s.sim.transfer_count(), 0u);
    EXPECT_EQ(b.s.sim.total_hardware_calls(), 0u);
}

TEST_F(DevPower, GuardsOfTheSupplyKinds) {
    i2c_dev bbu, sbs, tolv, brick, lm75;
    place(bbu, PMBUS_PS_BBU, 0x58, "PS1");
    place(sbs, SBS_BBU, 0x0B, "BBU");
    place(tolv, PMBUS_PS_TOLV, 0x58, "PS1");
    place(brick, DC_DC_48_12_BRICK, 0x10, "BRICK");
    place(lm75, LM75, 0x48, "temp");
    power_info power = {};
    EXPECT_EQ(id_get_power(&bbu, &power), TAVIK_INT_ERROR);
    EXPECT_EQ(id_get_power(&sbs, &power), TAVIK_INT_ERROR);
    EXPECT_EQ(id_get_power(&tolv, &power), TAVIK_INT_ERROR);
    EXPECT_EQ(id_get_power(&brick, &power), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_power(&lm75, &power), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_power(nullptr, &power), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_power(&bbu, nullptr), TAVIK_BAD_PARAMS);

    // The FAE form reads the brick into a record that starts from zero, device included; this
    // brick has no attribute rows, so nothing is read and nothing fails.
    power.dev = &lm75;
    power.capacity = 3.0;
    power.query_status = 7;
    ASSERT_EQ(id_get_power_fae(&brick, &power), TAVIK_OK);
    EXPECT_EQ(power.dev, nullptr);
    EXPECT_EQ(power.capacity, 0.0);
    EXPECT_EQ(power.query_status, 0u);
    // A battery-backed supply without its companion: bad parameters and a zeroed record.
    power.capacity = 3.0;
    EXPECT_EQ(id_get_power_fae(&bbu, &power), TAVIK_BAD_PARAMS);
    EXPECT_EQ(power.capacity, 0.0);
}

TEST_F(DevPower, PowerSensorLists) {
    const ltc4151_info info = {"current-monitor1", 48.0, 0.02};
    i2c_dev ltc, pcf, adm, ps, fix, max, bbu;
    place(ltc, LTC4151, 0x6F, "current-monitor1");
    ltc.extra_info.set_catalogue(&info);
    place(pcf, PCF8591, 0x48, "PS_ANALOG");
    place(adm, ADM1191, 0x3F, "CURR_MONITOR");
    place(ps, PS_26, 0, "PS");
    place(fix, PS_FIX, 0, "PS1");
    place(max, MAX11603, 0x64, "acdc-monitor1");
    place(bbu, PMBUS_PS_BBU, 0x58, "PS1");
    const struct {
        i2c_dev* dev;
        tavik_status rc;
        const char* name;
    } cases[] = {
        {&ltc, TAVIK_OK, "Current board"},      {&pcf, TAVIK_OK, "PS current"},
        {&adm, TAVIK_OK, "Current board"},      {&ps, TAVIK_UNSUPPORTED_DEV, nullptr},
        {&fix, TAVIK_UNSUPPORTED_DEV, nullptr}, {&max, TAVIK_UNSUPPORTED_DEV, nullptr},
        {&bbu, TAVIK_INT_ERROR, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dev->dev_info.type);
        uint32_t count = 9;
        sensor_info list[2] = {};
        EXPECT_EQ(id_get_power_sensors(c.dev, &count, list, 2), c.rc);
        EXPECT_EQ(count, c.name ? 1u : 0u);
        if (c.name) {
            EXPECT_STREQ(list[0].name, c.name);
        }
    }
    uint32_t count = 9;
    sensor_info list[1] = {};
    EXPECT_EQ(id_get_power_sensors(&ltc, &count, list, 0), TAVIK_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(DevPower, AlarmsAndAttributeListingGuards) {
    i2c_dev tolv, lm75, ucd, lm87, bbu;
    place(tolv, PMBUS_PS_TOLV, 0x58, "PS1");
    place(lm75, LM75, 0x48, "temp");
    alarm_info alarms = {};
    EXPECT_EQ(id_get_alarms(&tolv, &alarms), TAVIK_INT_ERROR);
    EXPECT_EQ(id_get_alarms(&lm75, &alarms), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_alarms(nullptr, &alarms), TAVIK_BAD_PARAMS);
    EXPECT_EQ(alarms.dev_name, nullptr);

    place(ucd, UCD9224, 0x34, "UCD");
    place(lm87, LM87, 0x2C, "LM87");
    place(bbu, PMBUS_PS_BBU, 0x58, "PS1");
    uint32_t count = 77;
    fs_attr_values values[4] = {};
    const char* names[4] = {};
    EXPECT_EQ(id_get_fs_attributes(&ucd, &count, values, names, 4),
              TAVIK_UNSUPPORTED_DEV);  // not kernel-driven
    lm87.bus_type = BUS_TYPE_FS;
    EXPECT_EQ(id_get_fs_attributes(&lm87, &count, values, names, 4), TAVIK_OK);
    EXPECT_EQ(count, 77u);
    bbu.bus_type = BUS_TYPE_FS;
    EXPECT_EQ(id_get_fs_attributes(&bbu, &count, values, names, 4), TAVIK_INT_ERROR);
    lm75.bus_type = BUS_TYPE_FS;
    EXPECT_EQ(id_get_fs_attributes(&lm75, &count, values, names, 4), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_fs_attributes(&lm87, nullptr, values, names, 4), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
