// Chip queries and pass-throughs of the device layer: one table of type gates over every
// forwarder, the companion rule, a few queries through to simulated chips, the QUENTA and
// PRELLIX forwarders reaching their drivers on the chip models, and the ADM1024 operations.

#include "access/device/dev_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/adt7470.h"
#include "drivers/gpio_expander.h"
#include "drivers/lm75.h"
#include "drivers/max_adc.h"
#include "drivers/psu_monitors.h"
#include "power/prellix.h"
#include "power/quenta.h"
#include "sim/chips/adm1024.h"
#include "sim/chips/prellix.h"
#include "sim/chips/psu_monitors.h"
#include "sim/chips/quenta.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;

// Exercises the device layer's query functions against a simulated bus and checks status codes,
// returned values and, for refusals, that the bus stayed untouched. A test builds a device record
// with place(), puts a simulated chip at the same bus and address where an answer is needed, and
// calls the function under test with that record. The simulation, the tree and the stream belong
// to the fixture, so a chip or fault added early in a test stays in force for its later steps.
// AdmQueries extends this with a prepared ADM1024 and a voltage table kept in the device's state.
constexpr int kBus = 7;

class DevQueries : public ::testing::Test {
protected:
    // Links the record into the tree at kBus and slave, then sets the type the forwarders gate on.
    // It returns the same record, so a caller can set one more field in the same statement, as in
    // place(quenta, QUENTA, 0x40).width = 1. No chip is added here: a test that wants an answer
    // needs an add_chip call with the same address.
    i2c_dev& place(i2c_dev& dev, uint32_t type, uint8_t slave = 0x50, const char* name = "dev") {
        tree.place_i2c(dev, kBus, slave);
        dev.dev_info.type = type;
        dev.dev_info.name = name;
        dev.mfile = &stream;
        return dev;
    }
    // Declared first, so the simulation is constructed before the tree and the stream and
    // destroyed after them. Reordering these members would change that.
    SimScope s;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
};

using Forwarder = std::function<tavik_status(i2c_dev*)>;

// One row of the gate table. The test does not call a forwarder with the types listed here; it
// leaves them out when it tries the refusals. A forwarder that gains a type needs it in its row as
// soon as that type is also in the others list.
struct Gate {
    const char* name;
    std::vector<uint32_t> types;  // the types it serves
    Forwarder call;
};

// Every forwarder refuses a device of another type before any bus access.
TEST_F(DevQueries, EveryForwarderGatesOnItsTypes) {
    // The lambdas capture these records and buffers by reference and share them between rows. They
    // give the calls non-null arguments, so a refusal can be put down to the type and not to a bad
    // parameter.
    adm_query_info adm = {};
    monitor_volt_list vlist = {};
    monitor_temp_list tlist = {};
    lm75_reading lm = {};
    float tmp[3] = {};
    adt_reading adt = {};
    ps_analog_info pcf = {};
    uint8_t byte = 0;
    power_reading reading = {};
    double values[MAX_ADC_VALUES] = {};
    sysfs_query_info sysfs = {};
    sysfs_query_info* query = &sysfs;
    gpio_pin_state pins[2] = {};
    quenta_info quenta = {};
    prellix_block blocks[2] = {};
    uint8_t data[64] = {};
    int32_t code = 0;
    uint32_t u32 = 0;
    uint8_t bitmap[32] = {};
    // clang-format off
    const std::vector<Gate> gates = {
        {"adm",            {ADM1024},                     [&](i2c_dev* d) { return id_query_adm(d, &adm); }},
        {"monitor_volt",   {ADM1024},                     [&](i2c_dev* d) { return id_query_monitor_volt(d, &vlist); }},
        {"monitor_temp",   {ADM1024},                     [&](i2c_dev* d) { return id_query_monitor_temp(d, &tlist); }},
        {"lm",             {LM75},                        [&](i2c_dev* d) { return id_query_lm(d, &lm); }},
        {"tmp102",         {TMP102},                      [&](i2c_dev* d) { return id_query_tmp102(d, tmp); }},
        {"adt",            {ADT7470},                     [&](i2c_dev* d) { return id_query_adt(d, &adt); }},
        {"pcf8591",        {PCF8591},                     [&](i2c_dev* d) { return id_query_pcf8591(d, &pcf); }},
        {"pcf8574",        {PCF8574},                     [&](i2c_dev* d) { return id_query_pcf8574(d, &byte); }},
        {"ltc4151",        {LTC4151},                     [&](i2c_dev* d) { return id_query_ltc4151(d, &reading); }},
        {"adm1191",        {ADM1191},                     [&](i2c_dev* d) { return id_query_adm1191(d, &reading); }},
        {"max_adc",        {MAX11603, MAX11603_NP},       [&](i2c_dev* d) { return id_query_max_adc(d, values); }},
        {"sysfs",          {UCD9224, LM5066, DC_DC_48_12_BRICK, LM90},
                                                          [&](i2c_dev* d) { return id_query_sysfs(d, query); }},
        {"pmbus_ps",       {PMBUS_PS},                    [&](i2c_dev* d) { return id_query_pmbus_ps(d, query); }},
        {"pmbus_ps_bbu",   {PMBUS_PS_BBU},                [&](i2c_dev* d) { return id_query_pmbus_ps_bbu(d, query); }},
        {"sbs_bbu",        {SBS_BBU},                     [&](i2c_dev* d) { return id_query_sbs_bbu(d, query); }},
        {"gpio",           {PCA9505, PCA9555, MCP23017},  [&](i2c_dev* d) { return id_query_gpio(d, pins, 2); }},
        {"dump_gpio",      {PCA9505, PCA9555, MCP23017},  [&](i2c_dev* d) { return id_dump_gpio(d, pins); }},
        {"quenta",         {QUENTA},                      [&](i2c_dev* d) { return id_query_quenta(d, &quenta); }},
        {"set_quenta",     {QUENTA},                      [&](i2c_dev* d) { return id_set_quenta(d, 1, "x"); }},
        {"get_quenta",     {QUENTA},                      [&](i2c_dev* d) { return id_get_quenta(d, 1, data); }},
        {"get_quenta_int", {QUENTA},                      [&](i2c_dev* d) { return id_get_quenta_int(d, &u32, &u32); }},
        {"dump_quenta",    {QUENTA},                      [&](i2c_dev* d) { return id_dump_quenta_regs(d, &quenta); }},
        {"quenta_read",    {QUENTA},                      [&](i2c_dev* d) { return id_quenta_read(d, 1, 4, &code, data); }},
        {"quenta_write",   {QUENTA},                      [&](i2c_dev* d) { return id_quenta_write(d, 1, 4, data); }},
        {"prellix_query",  {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_query(d, blocks); }},
        {"prellix_read",   {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_read(d, 1, 4, &code, data); }},
        {"prellix_fru",    {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_fruread(d, 0, 4, &code, data); }},
        {"prellix_write",  {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_write(d, 1, 4, data); }},
        {"prellix_dirty",  {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_dirty(d, &u32, bitmap); }},
        {"prellix_start",  {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_startinit(d); }},
        {"prellix_stop",   {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_stopinit(d, 1); }},
        {"prellix_uninit", {PRELLIX},                     [&](i2c_dev* d) { return id_prellix_uninit(d); }},
        {"dump_prellix",   {PRELLIX},                     [&](i2c_dev* d) { return id_dump_prellix(d, blocks, 2); }},
        {"extraordinary",  {ADM1024},                     [&](i2c_dev* d) { return id_update_extraordinary_adm_info(d); }},
    };
    // clang-format on
    // TPS53679 is a kernel-driven regulator too, but not one the query serves.
    const uint32_t others[] = {LM75, TMP102, ADM1024, QUENTA, PRELLIX, PCA9555, TPS53679, PCF8574};
    // Crosses the rows with the types in others. The adm row skips ADM1024 and tries the seven
    // left; the max_adc row has neither of its types in others and tries all eight.
    for (const Gate& g : gates) {
        for (uint32_t type : others) {
            if (std::find(g.types.begin(), g.types.end(), type) != g.types.end())
                continue;
            SCOPED_TRACE(std::string(g.name) + " type " + std::to_string(type));
            i2c_dev dev;
            place(dev, type);
            // Cleared after place(), so the zero checked below covers the forwarder call alone,
            // not the placement or the previous pair.
            s.sim.clear_transfers();
            s.sim.reset_calls();
            // The pmbus_ps_bbu and sbs_bbu rows get here without a companion and must still report
            // an unsupported device. The type check therefore has to come before the companion
            // check, which answers TAVIK_INT_ERROR.
            EXPECT_EQ(g.call(&dev), TAVIK_UNSUPPORTED_DEV);
            EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
        }
    }
}

// The forwarders to a companion refuse a device without one, before any bus access.
TEST_F(DevQueries, MissingCompanionIsAnInternalError) {
    sysfs_query_info record = {};
    sysfs_query_info* query = &record;
    i2c_dev bbu, sbs;
    // Both records have the type their forwarder serves, and place() attaches no companion. The
    // type gate lets them through, and the missing companion is what stops them.
    place(bbu, PMBUS_PS_BBU);
    place(sbs, SBS_BBU);
    EXPECT_EQ(id_query_pmbus_ps_bbu(&bbu, query), TAVIK_INT_ERROR);
    EXPECT_EQ(id_query_sbs_bbu(&sbs, query), TAVIK_INT_ERROR);
    EXPECT_TRUE(s.sim.transfers().empty());
    EXPECT_EQ(id_query_pmbus_ps_bbu(nullptr, query), TAVIK_BAD_PARAMS);
    // bbu still has no companion, so this also fixes the order of the checks: a null query is
    // reported as a bad parameter before the companion is looked at.
    EXPECT_EQ(id_query_pmbus_ps_bbu(&bbu, nullptr), TAVIK_BAD_PARAMS);
}

TEST_F(DevQueries, QueriesReachTheChips) {
    auto port = std::make_shared<tavik::sim::Pcf8574>();
    port->pins = 0x3C;
    s.sim.add_chip(kBus, 0x20, port);
    i2c_dev status;
    // The address has to match the one given to add_chip. With the default 0x50 the query would go
    // to an address where this test has no chip.
    place(status, PCF8574, 0x20);
    uint8_t byte = 0;
    ASSERT_EQ(id_query_pcf8574(&status, &byte), TAVIK_OK);
    EXPECT_EQ(byte, 0x3C);

    auto ltc = std::make_shared<tavik::sim::Ltc4151>();
    // 0x123 is 291 counts. At 20 microvolts a count that is 0.00582 V across the sense resistor,
    // and divided by the 0.015 of the catalogue entry it makes 0.388 A.
    ltc->set_sense(0x123);
    s.sim.add_chip(kBus, 0x6F, ltc);
    const ltc4151_info info = {"chassis-fan-mon", 48.0, 0.015};
    i2c_dev mon;
    place(mon, LTC4151, 0x6F, "chassis-fan-mon");
    // The conversion to amperes needs the 0.015 from this entry, so it is attached before the
    // query. info is a local that stays in scope for as long as mon is used.
    mon.extra_info.set_catalogue(&info);
    power_reading reading = {};
    ASSERT_EQ(id_query_ltc4151(&mon, &reading), TAVIK_OK);
    EXPECT_NEAR(reading.amperes, 291 * 0.00002 / 0.015, 1e-12);

    // A failing chip: the driver's status comes back unchanged.
    s.sim.fail_forever(kBus, 0x20);
    // The same record and address gave 0x3C above, so the permanent fault is the one difference.
    // It comes last because no later query to this chip could succeed.
    EXPECT_NE(id_query_pcf8574(&status, &byte), TAVIK_OK);
}

// The microcontroller forwarders reach the drivers, which talk to the chips.
TEST_F(DevQueries, MicrocontrollersReachTheirDrivers) {
    auto quenta_chip = std::make_shared<tavik::sim::QuentaChip>();
    // Text 7 is what the query returns as the hostname, so this number ties the chip model to that
    // field of quenta_info.
    quenta_chip->set_text(7, "sw1");
    s.sim.add_chip(kBus, 0x40, quenta_chip);
    auto prellix_chip = std::make_shared<tavik::sim::PrellixChip>();
    prellix_chip->blocks[3].data = {'a', 'b'};
    s.sim.add_chip(kBus, 0x41, prellix_chip);
    i2c_dev quenta, prellix;
    // place() leaves width alone, so it is set through the returned reference. It is the size of
    // the register offset in bytes, one for these two chips.
    place(quenta, QUENTA, 0x40).width = 1;
    place(prellix, PRELLIX, 0x41).width = 1;

    quenta_info info = {};
    ASSERT_EQ(id_query_quenta(&quenta, &info), TAVIK_OK);
    EXPECT_STREQ(info.hostname, "sw1");
    EXPECT_FALSE(quenta_chip->reads().empty());

    // id_prellix_query gets a bare pointer and no count, so the array must have room for
    // PRELLIX_BLOCK_COUNT entries. A shorter one would be written past its end.
    std::vector<prellix_block> blocks(PRELLIX_BLOCK_COUNT);
    ASSERT_EQ(id_prellix_query(&prellix, blocks.data()), TAVIK_OK);
    EXPECT_EQ(prellix_chip->requests().size(), size_t(PRELLIX_BLOCK_COUNT));
    // The array index is the block number: the two bytes put into the chip's block 3 come back in
    // blocks[3], with size counting them.
    EXPECT_EQ(blocks[3].size, 2);
    EXPECT_EQ(blocks[3].data[1], 'b');

    // The dump's print flag is the forwarder's last argument.
    {
        // The braces end this capture before the next dump starts, so the output of the two calls
        // cannot mix.
        CapturedOutput out;
        EXPECT_EQ(id_dump_prellix(&prellix, blocks.data(), 1), TAVIK_OK);
        EXPECT_NE(out.out().find("Block  3 enclosure_product_name read size  2"), std::string::npos);
    }
    {
        // Fixes the debug level at 0, so the empty output checked below does not depend on the
        // level in force before the test.
        tavik::test::DebugLevel quiet(0);
        CapturedOutput out;
        EXPECT_EQ(id_dump_prellix(&prellix, blocks.data(), 0), TAVIK_OK);
        EXPECT_EQ(out.out(), "");
    }
    // The device is a valid one that answered above; the null code and data pointers are what is
    // refused.
    EXPECT_EQ(id_prellix_read(&prellix, 1, 4, nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_prellix_startinit(nullptr), TAVIK_BAD_PARAMS);
}

class AdmQueries : public DevQueries {
protected:
    // Prepares a chip with known register values and a device whose state describes six voltage
    // inputs. The loop includes both 0x20 and 0x25, so six registers hold 0xC0, which is 192. The
    // chip is added at 0x2E, the address the device is placed at.
    void SetUp() override {
        chip = std::make_shared<tavik::sim::Adm1024>();
        chip->set(tavik::sim::Adm1024::kItemp, 0x19);
        for (uint8_t reg = 0x20; reg <= 0x25; ++reg)
            chip->set(reg, 0xC0);
        s.sim.add_chip(kBus, 0x2E, chip);
        place(dev, ADM1024, 0x2E, "BOARD_MONITOR");
        auto adm = std::make_unique<adm_state>();
        // The first string is the register name used for lookups, the fifth field the label that
        // shows up as the sensor name. Keep VCCP1 at index 1, because a test below renames that
        // row by its index.
        const adm_volt_req rows[] = {
            {"VCC", 3.3, 0, 0, "3.3V", 1},     {"VCCP1", 2.5, 0, 0, "2.5V", 1},
            {"VCCP2", 2.5, 0, 0, "2.5V b", 1}, {"V12", 12.0, 0, 0, "12V", 1},
            {"V5", 5.0, 0, 0, "5V", 1},        {"V2_5_EXT2", 2.5, 0, 0, "2.5V c", 1},
        };
        std::copy(std::begin(rows), std::end(rows), adm->rows);
        // Ownership moves to the device here and adm is empty afterwards. Later changes have to go
        // through state_as<adm_state>().
        dev.extra_info.set_state(std::move(adm));
    }
    // Reads the voltages anew on each call, so a test can compare the list before and after a
    // change to the state. It uses EXPECT_EQ because a fatal assertion is not allowed in a
    // function that returns a value. volts starts zeroed, so a call that fails without filling it
    // gives an empty list.
    std::vector<std::string> volt_names() {
        volt_info volts = {};
        EXPECT_EQ(id_get_volt(&dev, &volts), TAVIK_OK);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < volts.count; ++i)
            names.push_back(volts.sensors[i].name);
        return names;
    }
    std::shared_ptr<tavik::sim::Adm1024> chip;
    i2c_dev dev;
};

TEST_F(AdmQueries, ExtraordinaryInfoTakesVccp1OutOfTheVoltages) {
    // The order follows the register names and not the rows: V12, V2_5_EXT2, V5, VCC, VCCP1,
    // VCCP2. VCCP1 shows as "2.5V" and VCCP2 as "2.5V b".
    EXPECT_EQ(volt_names(), (std::vector<std::string>{"12V", "2.5V c", "5V", "3.3V", "2.5V", "2.5V b"}));
    ASSERT_EQ(id_update_extraordinary_adm_info(&dev), TAVIK_OK);
    // Just the VCCP1 label is gone. The update is given nothing but the device, so its effect is
    // kept there and holds for later reads.
    EXPECT_EQ(volt_names(), (std::vector<std::string>{"12V", "2.5V c", "5V", "3.3V", "2.5V b"}));

    // A state without that row.
    dev.extra_info.state_as<adm_state>()->rows[1].reg_name = "VCCP9";
    tavik::test::DebugLevel debug(1);
    CapturedOutput out;
    // Row 1 is now called VCCP9, so the lookup by register name finds no VCCP1. That is an
    // internal error of the state and not an unsupported device, and the message names the
    // register that was sought.
    EXPECT_EQ(id_update_extraordinary_adm_info(&dev), TAVIK_INT_ERROR);
    EXPECT_EQ(out.out(), "-E- tavik: Bad adm register name VCCP1\n");
}

TEST_F(AdmQueries, QueriesAndStartup) {
    monitor_volt_list list = {};
    ASSERT_EQ(id_query_monitor_volt(&dev, &list), TAVIK_OK);
    // One entry for each of the six rows that SetUp put into the state.
    EXPECT_EQ(list.count, 6u);
    monitor_temp_list temps = {};
    ASSERT_EQ(id_query_monitor_temp(&dev, &temps), TAVIK_OK);
    EXPECT_EQ(temps.count, 2u);
    adm_query_info all = {};
    ASSERT_EQ(id_query_adm(&dev, &all), TAVIK_OK);
    // 192 of 255 steps on a 16 V full scale, about 12.05 V.
    EXPECT_DOUBLE_EQ(all.v12, 0xC0 / 255.0 * 16);

    // A chip that never converts: the start-up times out.
    auto stuck = std::make_shared<tavik::sim::Adm1024>();
    stuck->never_start();
    // Swaps the chip behind the address while the device record and its state stay as they were,
    // so the timeout below is down to the chip alone.
    s.sim.remove_chip(kBus, 0x2E);
    s.sim.add_chip(kBus, 0x2E, stuck);
    EXPECT_EQ(id_adm_startup(&dev), TAVIK_TIMEOUT_ERROR);
    EXPECT_EQ(id_adm_startup(nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
