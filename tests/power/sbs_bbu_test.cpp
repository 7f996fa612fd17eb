// The SBS battery driver: its conversions, readings and query on the gauge model, the design
// cache, the register queries, configuration and charge modes, and the test handlers.
#include "power/sbs_bbu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "tests/common/debug_level.h"
#include "tests/power/sbs_bbu_fixture.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::DebugLevel;
using tavik::test::kUnitAddr;
using tavik::test::kUnitBus;
using tavik::test::SbsUnit;
namespace sim = tavik::sim;

// ---- Conversions ----

TEST(SbsConversions, StatusAndHealthTexts) {
    // Bit 0x20 wins over both 0x40 and 0x10, so 0x0060 and 0x0030 are both full. Bit 0x40 alone is
    // discharging, but with 0x10 beside it (0x0050) the unit is not charging. With none of the
    // three set, as in 0x0000 or 0x0080, the answer is charging.
    struct {
        uint16_t status;
        const char* text;
    } statuses[] = {{0x0060, "Full"},     {0x0050, "Not charging"}, {0x0040, "Discharging"},
                    {0x0000, "Charging"}, {0x0030, "Full"},         {0x0080, "Charging"}};
    for (const auto& c : statuses)
        EXPECT_STREQ(sbs_bbu_ps_status_name(sbs_bbu_status_to_ps_status(c.status)), c.text) << c.status;

    // Health 0 counts as good just like 10, so a word of zero does not show up as a failure.
    struct {
        uint16_t health;
        const char* text;
    } healths[] = {{10, "Good"}, {0, "Good"}, {9, "Unspecified failure"}, {11, "Overheat"}, {12, "Dead"}};
    for (const auto& c : healths)
        EXPECT_STREQ(sbs_bbu_health_name(sbs_bbu_health_index(c.health)), c.text) << c.health;
}

TEST(SbsConversions, VoltsCurrentsAndTemperature) {
    // The two conversions work as a pair: millivolts are first cut down to whole volts, 7999 to 7
    // and 8000 to 8, and the unit's output is then 0 below 8 V and a fixed 12.5 V from there on.
    // It does not follow the pack voltage any further.
    EXPECT_EQ(sbs_bbu_unit_voltage(sbs_bbu_whole_volts(7999)), 0.0);
    EXPECT_EQ(sbs_bbu_unit_voltage(sbs_bbu_whole_volts(8000)), 12.5);
    // The cut drops the fraction and does not round: 12999 mV is 12 V.
    EXPECT_EQ(sbs_bbu_whole_volts(12999), 12);

    // While discharging the result depends on the pack: 0xFC18 is 2.0 A, and 2.0 * 12 * 0.93 /
    // 12.5 gives 1.7856. While charging it is one of two fixed values chosen by bit 0x0008 of the
    // configuration, whatever the exact current, once the pack current exceeds 1 A.
    struct {
        uint16_t status, config, current;
        int volts;
        double amperes;
    } cases[] = {
        {0x0002, 0x0000, 0xFC18, 12, 1.7856},  // discharging 1000 mA from 12 V
        {0x0002, 0x0000, 0xFC18, 0, 0.0},      // no pack voltage read yet in the walk
        {0x0000, 0x0008, 600, 12, 1.99},       // charging above 1 A at the low rate
        {0x0000, 0x0000, 600, 12, 3.96},       // and at the high rate
        {0x0000, 0x0008, 500, 12, 0.0},        // 1 A exactly is no charging current
        {0x0004, 0x0000, 600, 12, 0.0},        // fully charged
    };
    // The product and quotient behind 1.7856 are not exact in binary, hence a tolerance here where
    // the fixed voltages above are compared exactly.
    for (const auto& c : cases) {
        EXPECT_NEAR(sbs_bbu_unit_current(c.status, c.config, c.current, c.volts), c.amperes, 1e-9)
            << c.status << " " << c.current;
    }
    // The register is a signed 16-bit count of 2 mA steps and the result is its magnitude: 0xFC18
    // is -1000, which gives 2.0 A, and 600 gives 1.2 A.
    EXPECT_DOUBLE_EQ(sbs_bbu_pack_current(0x0002, 0xFC18), 2.0);
    EXPECT_DOUBLE_EQ(sbs_bbu_pack_current(0x0000, 600), 1.2);
    // The register holds tenths of a kelvin and the offset is 273.1, not 273.15: 2981 is 298.1 -
    // 273.1 = 25.0, and 2631 is -10.0.
    EXPECT_DOUBLE_EQ(sbs_bbu_temp_celsius(2981), 25.0);
    EXPECT_DOUBLE_EQ(sbs_bbu_temp_celsius(2631), -10.0);
}

// ---- Readings ----

TEST_F(SbsUnit, SensorListsNameTheUnitsReadings) {
    create();
    uint32_t count = 0;
    sensor_info list[4] = {};
    ASSERT_EQ(sbs_bbu_get_volt_sensors(&vpd, &count, list), TAVIK_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].name, "BBU Volt sensor");
    ASSERT_EQ(sbs_bbu_get_power_sensors(&vpd, &count, list), TAVIK_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].name, "BBU Current sensor");
    ASSERT_EQ(sbs_bbu_get_temp_sensors(&vpd, &count, list), TAVIK_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].name, "BBU-Temp");
    // Listing the sensors must cost no bus traffic; the names come without asking the unit.
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST_F(SbsUnit, TemperatureVoltageAndPowerOfADischargingUnit) {
    create();
    set_word(sim::SbsBattery::kTemp, 2981);
    temp_info temps{};
    ASSERT_EQ(sbs_bbu_get_temp(&vpd, &temps), TAVIK_OK);
    EXPECT_EQ(temps.count, 1u);
    EXPECT_DOUBLE_EQ(temps.sensors[0].temp, 25.0);
    EXPECT_STREQ(temps.sensors[0].name, "BBU-Temp");

    volt_info volts{};
    ASSERT_EQ(sbs_bbu_get_volt(&vpd, &volts), TAVIK_OK);
    ASSERT_EQ(volts.count, 1u);
    // The measured value is the unit's output as worked out from the pack voltage, not the pack
    // voltage itself, which is why it is 12.5 exactly.
    EXPECT_EQ(volts.sensors[0].measured, 12.5);
    EXPECT_EQ(volts.sensors[0].expected, 12.0);
    EXPECT_STREQ(volts.sensors[0].name, "BBU Volt sensor");

    // Discharging: 0x0082 in the maker's status, 1000 mA drawn.
    set_word(0xD2, 0x0003);
    // Both words have to be in place before the power is read: bit 0x0002 of the maker's status is
    // what makes the current conversion take its discharging branch.
    set_word(0xD8, 0x0003);
    power_info power{};
    ASSERT_EQ(sbs_bbu_get_power(&vpd, &power), TAVIK_OK);
    EXPECT_EQ(power.cycle_count, 12u);
    EXPECT_EQ(power.reading.volts, 12.5);
    EXPECT_NEAR(power.reading.amperes, 1.7856, 1e-9);
    // Power is the product of the two converted output values, 12.5 * 1.7856 = 22.32, not of the
    // raw pack readings.
    EXPECT_NEAR(power.reading.power, 12.5 * 1.7856, 1e-9);
    EXPECT_STREQ(power.reading.label, "output");
    EXPECT_EQ(power.capacity, 330.0);
    EXPECT_EQ(power.valid, 1u);
}

// The current needs the pack voltage of the same walk: a list that names the current first
// works it out with 0 V.
TEST_F(SbsUnit, PowerWithTheCurrentListedBeforeThePack) {
    // The order of the rows is the point of this table. Status and configuration come before the
    // current, so those inputs are ready, while the voltage row comes after it. The group row
    // carries the unit's address and the end row closes the walk.
    const sysfs_attr_row rows[] = {
        {SYSFS_ATTR_GROUP, 0, 0, 0, 0, 0x38, 0, 1, 0, "", 0, 0},
        {SBS_BATTERY_STATUS, 0x1001, 0xd3, 2, 0, 0, 0, 1, 0, "S", 1, 0},
        {SBS_BATTERY_CONFIG, 0x4003, 0xd2, 2, 0, 0, 0, 1, 0, "C", 1, 0},
        {SBS_CURRENT_NOW, 0x1001, 0x0a, 2, 0, 0, 0, 1, 0, "I", 1, 0},
        {SBS_VOLTAGE_PACK, 0x1001, 0x09, 2, 12, 11.4, 12.6, 1, 0, "V", 1, 0},
        {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 1, 0, "", 0, 0},
    };
    create(rows);
    set_word(0xD2, 0x0003);
    set_word(0xD8, 0x0003);
    power_info power{};
    ASSERT_EQ(sbs_bbu_get_power(&vpd, &power), TAVIK_OK);
    // The discharge formula multiplies by the pack voltage, so 0 V gives exactly 0 A. The voltage
    // itself is still right, because its row is read later in the same walk.
    EXPECT_EQ(power.reading.amperes, 0.0);
    EXPECT_EQ(power.reading.volts, 12.5);
}

TEST_F(SbsUnit, QueryGoesOnPastAFailedCapacityAndStopsAtAFailedTemperature) {
    create();
    sysfs_query_info query{};
    ASSERT_EQ(sbs_bbu_query(&vpd, &query), TAVIK_OK);
    // The entry count of a whole query is the yardstick for the two failing queries below.
    const uint32_t all = query.count;
    // The lookup captures the query by reference, so after each new query the same lambda searches
    // the new entries. It gives null for a name that is not there.
    auto entry = [&](const char* alias) -> const sysfs_query_entry* {
        for (uint32_t i = 0; i < query.count; ++i)
            if (std::strcmp(query.entries[i].name, alias) == 0)
                return &query.entries[i];
        return nullptr;
    };
    ASSERT_NE(entry("BBU-Capacity"), nullptr);
    // Each kind of value sits in its own member: whole numbers in ival, measured ones in dval,
    // names in text. Reading the wrong member would not give the value.
    EXPECT_EQ(entry("BBU-Capacity")->value.ival, 100);
    EXPECT_STREQ(entry("BBU-Status")->value.text, "Full");
    EXPECT_STREQ(entry("BBU-Health")->value.text, "Good");
    EXPECT_DOUBLE_EQ(entry("BBU-Temp")->value.dval, 25.0);
    EXPECT_EQ(entry("BBU-Temp")->unit, 11u);
    EXPECT_DOUBLE_EQ(entry("BBU-Charge-Full")->value.dval, 3000.0);
    EXPECT_STREQ(entry("BBU-MFR-Id")->value.text, "ACBEL");  // from the design cache
    EXPECT_EQ(entry("BBU-Gauging-Status")->kind, SYSFS_VAL_ARRAY);
    EXPECT_EQ(entry("BBU-Gauging-Status")->count, 3);

    register_fails(sim::SbsBattery::kCapacity);
    // The record is emptied so that the 100 of the first query cannot pass for a result of this
    // one.
    query = {};
    ASSERT_EQ(sbs_bbu_query(&vpd, &query), TAVIK_OK);
    // A failed capacity keeps its entry with the value 0 and the query still reports success, so a
    // caller cannot tell this 0 from an empty battery by the status alone.
    EXPECT_EQ(query.count, all);
    EXPECT_EQ(entry("BBU-Capacity")->value.ival, 0);

    register_fails(sim::SbsBattery::kTemp);
    query = {};
    EXPECT_EQ(sbs_bbu_query(&vpd, &query), TAVIK_CR_ERROR);
    // A failed temperature ends the walk: its own entry is missing, the list is shorter than a
    // whole one, and the error is returned.
    EXPECT_LT(query.count, all);
    EXPECT_EQ(entry("BBU-Temp"), nullptr);
}

TEST_F(SbsUnit, CapacityRecordAndItsFailures) {
    create();
    // Three different bytes, so that a swapped or repeated position in the record would show.
    unit->set_gauging(0x01, 0x09, 0x04);
    battery_capacity_info cap{};
    ASSERT_EQ(sbs_bbu_query_capacity(&vpd, &cap), TAVIK_OK);
    EXPECT_EQ(cap.charge_full, 3000);
    EXPECT_EQ(cap.charge_now, 3000);
    EXPECT_EQ(cap.capacity, 100);
    EXPECT_EQ(cap.voltage, 12.5);
    EXPECT_EQ(cap.gauging_status[0], 0x01);
    EXPECT_EQ(cap.gauging_status[1], 0x09);
    EXPECT_EQ(cap.gauging_status[2], 0x04);
    EXPECT_EQ(cap.battery_status, 0x0004);

    // A capacity that cannot be read is 0, the rest is read, and the failure comes back.
    register_fails(sim::SbsBattery::kCapacity);
    cap = {};
    // The same failure that sbs_bbu_query passes over with TAVIK_OK is returned here, though the
    // walk goes on in both cases.
    EXPECT_EQ(sbs_bbu_query_capacity(&vpd, &cap), TAVIK_CR_ERROR);
    EXPECT_EQ(cap.capacity, 0);
    EXPECT_EQ(cap.battery_status, 0x0004);
}

// Every register that the walk read (a register write followed by the read) was read once.
void expect_each_register_read_once(const std::vector<sim::Transfer>& transfers) {
    // Reads are counted by register number, taken from the first byte of the first message.
    // Transfers with a single message are left out, since a register read is a pair: the register
    // write and the read that follows.
    std::map<uint8_t, int> reads;
    for (const sim::Transfer& t : transfers)
        if (t.msgs.size() == 2 && !t.msgs[0].bytes.empty())
            ++reads[t.msgs[0].bytes[0]];
    // Without this check an empty transfer list would pass, because the loop below would have
    // nothing to compare.
    EXPECT_FALSE(reads.empty());
    for (const auto& [reg, n] : reads)
        EXPECT_EQ(n, 1) << "register 0x" << std::hex << int(reg);
}

// Charge-full and energy-full share one register, and the status word the current's
// conversion needs is also a field of the record: one walk reads each register once.
TEST_F(SbsUnit, CapacityRecordReadsEachRegisterOnce) {
    create();
    battery_capacity_info cap{};
    ASSERT_EQ(sbs_bbu_query_capacity(&vpd, &cap), TAVIK_OK);
    // The count covers the whole query, so a repeated read would raise it even if the record came
    // out right.
    EXPECT_EQ(s.sim.transfer_count(), 11u);
    expect_each_register_read_once(s.sim.transfers());
    EXPECT_EQ(cap.energy, cap.charge_full);
    EXPECT_EQ(cap.battery_status, 0x0004);
}

// ---- Design ----

TEST_F(SbsUnit, DesignOfTheUnitAndItsTexts) {
    create();
    battery_design_info d{};
    ASSERT_EQ(sbs_bbu_query_design(&vpd, &d), TAVIK_OK);
    EXPECT_EQ(s.sim.transfer_count(), 0u);  // read at create
    EXPECT_EQ(d.voltage_max_design, 1260);
    EXPECT_EQ(d.charge_full_design, 3000);
    EXPECT_STREQ(d.manufacturer_name, "ACBEL");  // three zero bytes
    EXPECT_STREQ(d.chemistry_record, "Li-Ion");
    EXPECT_STREQ(d.manufacturer_sn, "SIMBBU1SN000");
    EXPECT_STREQ(d.serial_number, "SIMBBU");
    EXPECT_EQ(d.manufacture_date[0], 20);
    EXPECT_EQ(d.manufacture_date[1], 11);
    EXPECT_EQ(d.manufacturer_revid, 1);
    EXPECT_EQ(d.fw_version, 0x0102);

    // Charge and energy full design share one register: one walk reads each register once.
    s.sim.clear_transfers();
    // The query with the leading underscore goes to the registers even when the cache is valid;
    // the one without it would answer from the cache and leave no transfers to count.
    battery_design_info walked{};
    ASSERT_EQ(_sbs_bbu_query_design(&vpd, &walked), TAVIK_OK);
    expect_each_register_read_once(s.sim.transfers());
    EXPECT_EQ(walked.energy_full_design, walked.charge_full_design);

    // The block's length and content decide the name: an empty block gives an empty name, ordinary
    // text is copied, three zero bytes are replaced by a fixed name, and 16 bytes exceed the limit
    // of 15 and give an empty name again.
    struct {
        std::vector<uint8_t> block;
        const char* name;
    } makers[] = {{{}, ""},
                  {{'A', 'B', 'C'}, "ABC"},
                  {{0, 0, 0}, "ACBEL"},
                  {std::vector<uint8_t>(16, 'X'), ""}};  // a count above 15 names nobody
    for (const auto& m : makers) {
        unit->set_block(0x99, m.block);
        battery_design_info fresh{};
        // The walk has to bypass the cache here, or every round would return the name read at
        // create.
        ASSERT_EQ(_sbs_bbu_query_design(&vpd, &fresh), TAVIK_OK);
        EXPECT_STREQ(fresh.manufacturer_name, m.name) << m.block.size();
    }
}

// A unit that does not answer its probe keeps its attributes and says that its set-up was
// skipped; the first design query reads what the create would have cached.
TEST_F(SbsUnit, FailedProbeIsSaidAndTheDesignIsReadOnDemand) {
    // The fault must be set before create(), whose first transfer is the probe. One failure is
    // enough, because the probe is not tried again.
    s.sim.fail_next(kUnitBus, kUnitAddr, 1);
    {
        // The inner block keeps the error level and the captured output to create() alone.
        DebugLevel errors(1);
        sim::CapturedOutput out;
        create();
        EXPECT_EQ(out.out(),
                  "-E- tavik: sbs_bbu_create BBU1 FRU_EEPROM bus 10 addr 0x38 probe failed rc -1, "
                  "set-up skipped\n");
    }
    EXPECT_EQ(state()->design_valid, 0);
    EXPECT_NE(sysfs_attr_first(&vpd), nullptr);
    battery_design_info d{};
    ASSERT_EQ(sbs_bbu_query_design(&vpd, &d), TAVIK_OK);
    // The query finds no valid cache, so it goes to the bus, and a whole walk then marks the cache
    // valid.
    EXPECT_GT(s.sim.transfer_count(), 0u);
    EXPECT_EQ(state()->design_valid, 1);
    EXPECT_STREQ(d.manufacturer_name, "ACBEL");
}

TEST_F(SbsUnit, DesignReadRetriesThenCachesOnlyAWholeWalk) {
    // The unit has to fail before create(), or the design would already be cached and the query
    // below would not touch the bus.
    unit_fails();
    create();
    EXPECT_EQ(state()->design_valid, 0);

    // Six walks, 15.5 s of pauses, the read's status; nothing is kept.
    battery_design_info d{};
    EXPECT_EQ(sbs_bbu_query_design(&vpd, &d), TAVIK_CR_ERROR);
    EXPECT_EQ(state()->design_valid, 0);
    uint64_t paused = 0;
    for (uint64_t us : s.sim.sleeps_us())
        paused += us;
    // The sum is a lower bound, not an exact value, because the attribute layer adds pauses of its
    // own between its tries.
    EXPECT_GE(paused, 15500000u);

    // The next query reads again; a first walk failing and a second one whole says so.
    unit_fails(false);
    // Five failures use up every try of one read, so the first walk fails and the driver has to
    // walk again. With four, the fifth try would succeed and the driver would not need its retry
    // or print the notice.
    s.sim.fail_next(kUnitBus, kUnitAddr, 5);  // the attribute layer's five tries of the first read
    DebugLevel notices(1);
    sim::CapturedOutput out;
    ASSERT_EQ(sbs_bbu_query_design(&vpd, &d), TAVIK_OK);
    EXPECT_NE(out.out().find("BBU1 renew battery design (access counter 4)"), std::string::npos) << out.out();
    EXPECT_EQ(state()->design_valid, 1);
    EXPECT_STREQ(d.manufacturer_name, "ACBEL");

    // With the cache valid, a further query must not reach the bus at all.
    s.sim.clear_transfers();
    ASSERT_EQ(sbs_bbu_query_design(&vpd, &d), TAVIK_OK);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// ---- Register queries ----

TEST_F(SbsUnit, RegisterQueries) {
    create();
    // The two blocks land one after the other in the record: register 0x50 fills bytes 0 to 3 and
    // register 0x51 fills bytes 4 to 7.
    unit->set_block(0x50, {1, 2, 3, 4});
    unit->set_block(0x51, {5, 6, 7, 8});
    battery_reg_info reg{};
    ASSERT_EQ(sbs_bbu_query_safety_alert(&vpd, &reg), TAVIK_OK);
    EXPECT_EQ(reg.query_status, 0u);
    const uint8_t alert[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(reg.data, alert, 8), 0);

    // Three cells, never the fourth.
    set_word(0x3F, 4101);
    // The registers run downwards as the cells run upwards: 0x3F is the first cell, 0x3E the
    // second and 0x3D the third.
    set_word(0x3E, 4102);
    set_word(0x3D, 4103);
    reg = {};
    // The fill makes an untouched byte differ from a written zero, so the 0xEEEE in the fourth
    // place proves that the query left it alone.
    std::memset(reg.data, 0xEE, sizeof(reg.data));
    ASSERT_EQ(sbs_bbu_query_cell_voltage(&vpd, &reg), TAVIK_OK);
    uint16_t cells[4];
    std::memcpy(cells, reg.data, sizeof(cells));
    EXPECT_EQ(cells[0], 4101);
    EXPECT_EQ(cells[1], 4102);
    EXPECT_EQ(cells[2], 4103);
    EXPECT_EQ(cells[3], 0xEEEE);

    unit->set_gauging(0x11, 0x22, 0x33);
    reg = {};
    ASSERT_EQ(sbs_bbu_query_gauging_status(&vpd, &reg), TAVIK_OK);
    EXPECT_EQ(reg.data[0], 0x11);
    EXPECT_EQ(reg.data[2], 0x33);
    EXPECT_EQ(reg.data[3], 0x00);

    reg = {};
    ASSERT_EQ(sbs_bbu_query_status(&vpd, &reg), TAVIK_OK);
    // Words are stored low byte first, so the status 0x0004 shows its 0x04 in byte 0.
    EXPECT_EQ(reg.data[0], 0x04);
}

TEST_F(SbsUnit, SafetyAlertWithoutItsStatusRow) {
    const sysfs_attr_row rows[] = {
        {SYSFS_ATTR_GROUP, 0, 0, 0, 0, 0x38, 0, 1, 0, "", 0, 0},
        {SBS_SAFETY_ALERT, 0x1001, 0x50, 5, 0, 0, 0, 1, 0, "A", 1, 0},
        {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 1, 0, "", 0, 0},
    };
    create(rows);
    battery_reg_info reg{};
    EXPECT_EQ(sbs_bbu_query_safety_alert(&vpd, &reg), TAVIK_OK);
    // A missing status row is no error of the call: it returns TAVIK_OK and marks the gap in
    // query_status, which is 0 when both rows were read.
    EXPECT_EQ(reg.query_status, 1u);
}

// ---- Configuration ----

TEST_F(SbsUnit, GaugeAccessMasks) {
    create();
    // Values 0 to 3 are the whole mask. Above that, bits 2 and 3 choose which of mask bits 0 and 1
    // to change, and the low two bits give the new state: 10 is binary 1010, so bit 1 is set and 1
    // becomes 3, while 4 clears bit 0 and 3 becomes 2. Value 5 asks for a bit that is already set,
    // so nothing is written.
    struct {
        uint16_t before, value;
        int written;  // -1: nothing written
    } cases[] = {
        {0x0001, 5, -1},     {0x0003, 4, 0x0002}, {0x0001, 10, 0x0003},
        {0x0003, 8, 0x0001}, {0x0001, 3, 0x0003}, {0x0003, 0, 0x0000},
    };
    for (const auto& c : cases) {
        set_word(0xD8, c.before);
        // The model keeps its earlier writes, so the count is taken after the mask is preset and
        // only the growth is judged.
        const size_t before = writes_to(0xD8).size();
        s.sim.clear_transfers();
        EXPECT_EQ(sbs_bbu_set_gauge_access(&vpd, &c.value), TAVIK_OK);
        const auto w = writes_to(0xD8);
        if (c.written < 0) {
            EXPECT_EQ(w.size(), before) << c.value;
            continue;
        }
        ASSERT_EQ(w.size(), before + 1) << c.value;
        // The word goes out low byte first and is put together again here.
        EXPECT_EQ(w.back()[0] | (w.back()[1] << 8), c.written) << c.value;
        // 0 to 3 are written as they are, without reading the mask first; the write is read back.
        if (c.value <= 3) {
            EXPECT_EQ(s.sim.transfer_count(), 2u) << c.value;
        }
    }
    EXPECT_EQ(unit->pec_errors(), 0);
}

TEST_F(SbsUnit, ChargeModes) {
    create();
    // Modes 0 to 2 rewrite the low bits of the configuration and keep the rate bit 0x0008: mode 2
    // turns 0x000C into 0x000A. Mode 3 leaves the configuration as it was. Modes 4 and 5 change
    // the rate bit alone, clearing it (0x000F to 0x0007) and setting it (0x0000 to 0x0008).
    struct {
        uint32_t mode;
        uint16_t config_before, mask_before;
        uint16_t config_after, mask_after;
    } cases[] = {
        {2, 0x000C, 0x0001, 0x000A, 0x0003}, {1, 0x000E, 0x0000, 0x0008, 0x0001},
        {0, 0x0000, 0x0000, 0x0001, 0x0003}, {3, 0x1234, 0x0002, 0x1234, 0x0002},
        {4, 0x000F, 0x0000, 0x0007, 0x0000}, {5, 0x0000, 0x0000, 0x0008, 0x0000},
    };
    for (const auto& c : cases) {
        set_word(0xD2, c.config_before);
        set_word(0xD8, c.mask_before);
        const size_t mask_writes = writes_to(0xD8).size();
        ASSERT_EQ(sbs_bbu_set_charge(&vpd, c.mode, 100), TAVIK_OK) << c.mode;
        EXPECT_EQ(unit->config(), c.config_after) << c.mode;
        EXPECT_EQ(unit->gauge_access(), c.mask_after) << c.mode;
        // The rate modes leave the gauge access alone.
        EXPECT_EQ(writes_to(0xD8).size() == mask_writes, c.mode >= 4) << c.mode;
    }

    // An unknown mode: the configuration is read, nothing is written.
    const size_t writes = unit->writes().size();
    s.sim.clear_transfers();
    EXPECT_EQ(sbs_bbu_set_charge(&vpd, 6, 100), TAVIK_BAD_PARAMS);
    EXPECT_EQ(unit->writes().size(), writes);
    // The single transfer is the read of the configuration, which comes before the mode is
    // refused.
    EXPECT_EQ(s.sim.transfer_count(), 1u);

    // A unit that does not take the write: four walks, then its status.
    unit_fails();
    EXPECT_EQ(sbs_bbu_set_charge(&vpd, 1, 100), TAVIK_CR_ERROR);
}

TEST_F(SbsUnit, ConfigurationWordRateAndSelfTestTime) {
    create();
    set_word(0xD2, 0x8008);
    uint16_t config = 0;
    ASSERT_EQ(sbs_bbu_get_config(&vpd, &config), TAVIK_OK);
    EXPECT_EQ(config, 0x8008);
    // The argument asks for the high rate, while the register bit 0x0008 stands for the low one,
    // so 1 clears the bit and 0 sets it. Bit 0x8000 must survive both changes.
    const uint8_t high = 1, low = 0;
    ASSERT_EQ(sbs_bbu_set_speed_rate(&vpd, &high), TAVIK_OK);
    EXPECT_EQ(unit->config(), 0x8000);
    ASSERT_EQ(sbs_bbu_set_speed_rate(&vpd, &low), TAVIK_OK);
    EXPECT_EQ(unit->config(), 0x8008);
    const uint16_t word = 0x0123;
    // Unlike the rate, this replaces the whole word; no bit of the earlier 0x8008 is kept.
    ASSERT_EQ(sbs_bbu_set_config(&vpd, &word), TAVIK_OK);
    EXPECT_EQ(unit->config(), 0x0123);
    const uint8_t minutes = 7;
    ASSERT_EQ(sbs_bbu_set_self_test_time(&vpd, &minutes), TAVIK_OK);
    EXPECT_EQ(unit->get(sim::SbsBattery::kSelfTestTime), 7u);
    EXPECT_EQ(unit->pec_errors(), 0);
}

// ---- Battery-test handlers ----

TEST_F(SbsUnit, HandlersEndTheirStageAtTheirCapacity) {
    create();
    // A discharge threshold of -1 stands for 10 percent, and the stage ends at the threshold or
    // below it: 11 goes on, 10 ends. The charge handler does not use its threshold: with 10 given,
    // 99 still goes on and only 100 ends the stage.
    struct {
        bool discharge;
        int32_t threshold;
        int capacity;
        uint8_t status;
    } cases[] = {
        {true, -1, 11, 0}, {true, -1, 10, 1},  {true, 20, 21, 0},   {true, 20, 20, 1},
        {true, 20, 5, 1},  {false, 10, 99, 0}, {false, 10, 100, 1},
    };
    for (const auto& c : cases) {
        unit->set_capacity(c.capacity);
        bbu_stage_cond cond{};
        int32_t threshold = c.threshold;
        // Both handlers share one signature, so a single loop can drive either of them.
        auto handler = c.discharge ? sbs_bbu_discharge_handler : sbs_bbu_charge_handler;
        EXPECT_EQ(handler(&vpd, &cond, &threshold), TAVIK_OK);
        EXPECT_EQ(cond.status, c.status) << c.discharge << " " << c.threshold << " " << c.capacity;
    }

    // A capacity that cannot be read ends nothing; a gauge that cannot be read neither.
    unit->set_capacity(0);
    register_fails(sim::SbsBattery::kCapacity);
    bbu_stage_cond cond{};
    int32_t threshold = -1;
    sbs_bbu_discharge_handler(&vpd, &cond, &threshold);
    EXPECT_EQ(cond.status, 0);
    // Without clearing the capacity fault, the next check would prove nothing about the gauge. Now
    // the capacity reads as a real 0, which alone would end the stage, and the gauge failure still
    // prevents it.
    s.sim.clear_faults(kUnitBus, kUnitAddr);
    register_fails(sim::SbsBattery::kGauging);
    EXPECT_EQ(sbs_bbu_discharge_handler(&vpd, &cond, &threshold), TAVIK_CR_ERROR);
    EXPECT_EQ(cond.status, 0);
}

TEST_F(SbsUnit, DischargeHandlerReport) {
    create();
    unit->set_capacity(42);
    unit->set_gauging(0x00, 0x80, 0x04);
    // In the access mask bit 0 stands for charging and bit 1 for discharging, so 0x0002 is
    // reported as charging disabled and discharging enabled.
    set_word(0xD8, 0x0002);
    bbu_stage_cond cond{};
    // The capacity of 42 lies above this threshold, so the report is printed for a stage that is
    // still going on.
    int32_t threshold = 20;
    DebugLevel notices(1);
    sim::CapturedOutput out;
    sbs_bbu_discharge_handler(&vpd, &cond, &threshold);
    EXPECT_EQ(out.out(),
              "-N- tavik: sbs_bbu_discharge_handler bus=10 addr=38                \n"
              " Capacity (percents)                    42\n"
              " Resistance_Update (RX) [toggle]       0x01\n"
              " Negative_Scale_Factor_Mode (NFSM)     0x01 Ra_Scaling_Factor_Detected\n"
              " Gauging access mask                   0x02 charging disable and discharging enable\n");
}

// ---- FRU fields ----

TEST_F(SbsUnit, FruFieldsReadRawWithRetries) {
    create();
    // The size counts the closing zero: 7 holds the six characters of the serial number and its
    // terminator.
    fru_attr_row row{"SN", 0x1041, SBS_SERIAL_NUMBER, 0x9E, 7, 0, {}};
    ASSERT_EQ(sbs_bbu_get_fru_field(&vpd, &row), TAVIK_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(row.data), "SIMBBU");

    unit_fails();
    // Earlier pauses are dropped so that the sum below belongs to this one call.
    s.sim.clear_sleeps();
    EXPECT_EQ(sbs_bbu_get_fru_field(&vpd, &row), TAVIK_CR_ERROR);
    uint64_t paused = 0;
    for (uint64_t us : s.sim.sleeps_us())
        paused += us;
    // The driver's pauses, besides the attribute layer's own between its tries.
    EXPECT_GE(paused, 15500000u);
}

// The list reads each field once after its descriptor; a field that fails leaves no list.
TEST_F(SbsUnit, FruFieldListAfterItsDescriptors) {
    create();
    const fru_attr_row descriptors[] = {
        {"MODEL", 0x1041, 85, 0x9A, 12, 0, {}},             // mfr_model
        {"SN", 0x1041, SBS_SERIAL_NUMBER, 0x9E, 4, 0, {}},  // the field's size cuts the unit's six
        {"ID", 0x1041, SBS_MFR_ID, 0x99, 6, 0, {}},         // the maker leaves its name out
    };
    std::unique_ptr<fru_attr_row[]> list;
    ASSERT_EQ(sbs_bbu_create_fru_fields(&vpd, descriptors, 3, &list), TAVIK_OK);
    ASSERT_TRUE(list);
    // A size of 4 leaves three characters and the closing zero, hence "SIM". The last field stays
    // empty because this raw read does not put in the name that the design query uses for a blank
    // maker.
    const char* texts[] = {"ZM-SIM-BBU", "SIM", ""};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(list[i].name, descriptors[i].name);
        EXPECT_EQ(list[i].attr_id, descriptors[i].attr_id);
        EXPECT_EQ(list[i].size, descriptors[i].size);
        EXPECT_STREQ(reinterpret_cast<const char*>(list[i].data), texts[i]) << i;
    }
    // Pauses belong to retries, so a list whose reads all succeed at once must not sleep.
    EXPECT_TRUE(s.sim.sleeps_us().empty());

    // The failing register belongs to the second of three descriptors, so the first field has
    // already been read, and still no partial list may reach the caller.
    register_fails(0x9E);
    std::unique_ptr<fru_attr_row[]> failed;
    EXPECT_EQ(sbs_bbu_create_fru_fields(&vpd, descriptors, 3, &failed), TAVIK_CR_ERROR);
    EXPECT_FALSE(failed);

    // The caller owns the list and hands over the address of its pointer, which is how the call
    // can leave it empty. A null address is refused.
    EXPECT_EQ(sbs_bbu_destroy_fru_fields(&list), TAVIK_OK);
    EXPECT_FALSE(list);
    EXPECT_EQ(sbs_bbu_destroy_fru_fields(nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
