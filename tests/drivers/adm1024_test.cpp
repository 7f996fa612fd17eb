// ADM1024 driver: conversions and board profiles by table, the start-up sequence and its
// timeout, snapshots and lists on the simulated chip, the requirement records and sensor lists.

#include "drivers/adm1024.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chips/adm1024.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"
#include "tests/sim/write_back_faults.h"
#include "tree/catalogue.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Adm1024;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 7;
constexpr uint8_t kAddr = 0x2E;

TEST(Adm1024Conversion, VoltsTemperaturesAndVccScale) {
    const struct {
        uint8_t raw;
        double scale, volts;
    } volts[] = {{255, 16.0, 16.0}, {0, 16.0, 0.0}, {128, 3.3, 128 / 255.0 * 3.3}, {255, 6.7, 6.7}};
    for (const auto& c : volts)
        EXPECT_DOUBLE_EQ(adm_volts_from_raw(c.raw, c.scale), c.volts) << int(c.raw);

    const struct {
        uint8_t raw;
        int16_t celsius;
    } temps[] = {{0x19, 25}, {0xE2, -30}, {0xE3, -29}, {0x7F, 127}, {0x80, -128}, {0xFF, -1}};
    for (const auto& c : temps)
        EXPECT_EQ(adm_temp_from_raw(c.raw), c.celsius) << int(c.raw);

    // Bit 3 of the channel mode puts VCC in its 5 V range.
    EXPECT_DOUBLE_EQ(adm_vcc_scale(0x08), 6.7);
    EXPECT_DOUBLE_EQ(adm_vcc_scale(0xFF), 6.7);
    EXPECT_DOUBLE_EQ(adm_vcc_scale(0x00), 4.4);
    EXPECT_DOUBLE_EQ(adm_vcc_scale(0xF7), 4.4);
}

TEST(Adm1024Profile, ByDeviceIdThenByBoard) {
    const struct {
        uint32_t board;
        uint32_t id;
        bool parent;
        int profile;
    } cases[] = {
        {SUBSYS_QD_LEAF, 0x0F, true, 2}, {SUBSYS_ZM171, 0x10F, true, 2}, {SUBSYS_QD_LEAF, 1, true, 0},
        {SUBSYS_QD_SPINE, 1, true, 0},   {SUBSYS_ZM125, 1, true, 1},     {SUBSYS_ZM157, 1, true, 1},
        {SUBSYS_HOSKETX, 1, true, 1},    {SUBSYS_ZM187, 1, true, 4},     {SUBSYS_ZM171, 1, true, 5},
        {SUBSYS_ZM125, 1, false, 5},
    };
    for (const auto& c : cases) {
        tavik::test::SmallTree tree;
        tree.module.slot.subsystem_type = c.board;
        i2c_dev dev;
        tree.place_i2c(dev, kBus, kAddr);
        dev.dev_info.id = c.id;
        if (!c.parent)
            dev.parent_subsystem = nullptr;
        EXPECT_EQ(adm_get_profile(&dev), c.profile) << c.board << " id " << c.id;
    }
}

// Records keyed (bus << 8) | address, the count in the first record's "AR_SZ" row.
struct Records {
    adm_regs_info recs[3] = {};
    Records() {
        const double keys[] = {46.0, 1838.0, 1839.0};
        for (int i = 0; i < 3; ++i) {
            adm_volt_req* r = recs[i].rows;
            r[0] = {"VCC", 3.3, 0, 0, "3.3V", 1};
            r[1] = {"VCCP1", 1.2, 5, 0, "core", 1};
            r[2] = {"V12", 12.0, 0, 0, "12V", 1};
            r[3] = {"V5", 1000.0, 0, 0, "5V", 0x8000};
            r[8] = {"AR_SZ", i == 0 ? 3.0 : 0.0, 0, 0, nullptr, 0};
            r[9] = {"BUSDEV", keys[i], 0, 0, nullptr, 0};
        }
    }
};

TEST(Adm1024Records, FoundByBusAndAddress) {
    Records records;
    const struct {
        uint16_t bus;
        uint8_t slave;
        int index;  // -1: none
    } cases[] = {{0, 0x2E, 0}, {7, 0x2E, 1}, {7, 0x2F, 2}, {7, 0x2D, -1}, {0x107, 0x2E, 1}, {1, 0x2E, -1}};
    for (const auto& c : cases) {
        i2c_dev dev;
        dev.dev_info.bus_id = c.bus;
        dev.dev_info.slave_addr = c.slave;
        adm_regs_info* found = &records.recs[0];
        EXPECT_EQ(adm_get_regs_info(&dev, records.recs, &found), c.index < 0 ? TAVIK_BAD_ADDR : TAVIK_OK)
            << c.bus << " " << int(c.slave);
        EXPECT_EQ(found, c.index < 0 ? nullptr : &records.recs[c.index]);
    }
}

// The state takes the channel rows as the catalogue gives them, and the tree's records stay
// as they were: a later state starts from the same modes.
TEST(Adm1024Records, StateCopiesTheRowsAndLeavesTheRecord) {
    Records records;
    i2c_dev dev;
    std::unique_ptr<driver_state> state;
    ASSERT_EQ(adm_create(&state, &dev, &records.recs[1]), TAVIK_OK);
    ASSERT_EQ(adm_clean_regs_info(&records.recs[1]), TAVIK_OK);
    EXPECT_EQ(records.recs[1].rows[1].mode, 5u);
    dev.extra_info.set_state(std::move(state));
    auto* adm = dev.extra_info.state_as<adm_state>();
    ASSERT_NE(adm, nullptr);
    EXPECT_EQ(adm->dev, &dev);

    adm_volt_req* row = nullptr;
    EXPECT_DOUBLE_EQ(adm_get_expected_volt(adm, "VCCP1", &row), 1.2);
    ASSERT_EQ(row, &adm->rows[1]);
    EXPECT_EQ(row->mode, 5u);
    row = nullptr;
    EXPECT_DOUBLE_EQ(adm_get_expected_volt(adm, "AIN1", &row), -1.0);
    EXPECT_EQ(row, nullptr);

    // The sensor list ends at the first unmonitored row.
    sensor_info list[8] = {};
    uint32_t count = 0;
    ASSERT_EQ(adm_get_volt_sensors(&dev, &count, list), TAVIK_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(list[2].name, "12V");
    ASSERT_EQ(adm_update_reg(1000.0, adm, "VCCP1"), TAVIK_OK);
    ASSERT_EQ(adm_get_volt_sensors(&dev, &count, list), TAVIK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(adm_update_reg(1.0, adm, "NOPE"), TAVIK_INT_ERROR);
    EXPECT_EQ(records.recs[1].rows[1].expected, 1.2);

    EXPECT_EQ(adm_clean_regs_info(nullptr), TAVIK_INT_ERROR);
    EXPECT_EQ(adm_create(&state, &dev, nullptr), TAVIK_BAD_PARAMS);
}

class Adm1024Device : public ::testing::Test {
protected:
    void SetUp() override {
        chip = std::make_shared<Adm1024>();
        s.sim.add_chip(kBus, kAddr, chip);
        tree.place_i2c(dev, kBus, kAddr);
        dev.dev_info.type = ADM1024;
        dev.dev_info.name = "BOARD_MONITOR";
        dev.mfile = &stream;
        std::unique_ptr<driver_state> state = std::make_unique<adm_state>();
        dev.extra_info.set_state(std::move(state));
    }
    // Registers written, in order.
    std::vector<Bytes> writes() const {
        std::vector<Bytes> out;
        for (const auto& w : chip->writes()) {
            Bytes b{w.cmd};
            b.insert(b.end(), w.value.begin(), w.value.end());
            out.push_back(b);
        }
        return out;
    }
    void start() {
        chip->set(Adm1024::kItemp, 0x19);  // a chip that runs
    }

    SimScope s;
    std::shared_ptr<Adm1024> chip;
    tavik::test::SmallTree tree;
    bus_stream stream{-1};
    i2c_dev dev;
};

// The profile writes only the registers that differ, limits first and configuration 1 last;
// the chip then completes its first conversion. The board takes the second column, whose 12 V
// limits differ from the first.
TEST_F(Adm1024Device, StartupWritesTheProfileThenWaits) {
    tree.module.slot.subsystem_type = SUBSYS_ZM125;
    chip->set(0x2F, 0xD6);  // VCC_HI already holds its value
    chip->set(0x44, 0xF0);
    chip->set_itemp(31);
    ASSERT_EQ(adm_startup(&dev, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x43, 0xF0},
                                            {0x4A, 0x01},
                                            {0x2B, 0xC6},
                                            {0x2C, 0x9B},
                                            {0x2D, 0x52},
                                            {0x2E, 0x36},
                                            {0x30, 0xAA},
                                            {0x31, 0x4E},
                                            {0x32, 0x3C},
                                            {0x33, 0x5A},
                                            {0x34, 0x48},
                                            {0x35, 0x62},
                                            {0x36, 0x4A},
                                            {0x40, 0x03}}));
    EXPECT_TRUE(chip->started());
    EXPECT_TRUE(s.sim.sleeps_us().empty());

    // Started again, nothing differs: nothing is written.
    size_t before = chip->writes().size();
    ASSERT_EQ(adm_startup(&dev, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(chip->writes().size(), before);
}

// A board without a profile only sets the start bit, keeping the other bits but bit 3.
TEST_F(Adm1024Device, WithoutProfileOnlyTheStartBit) {
    tree.module.slot.subsystem_type = SUBSYS_ZM171;
    chip->set(Adm1024::kConfig1, 0x4A);
    ASSERT_EQ(adm_startup(&dev, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x40, 0x43}}));
}

// The configuration goes back with the start bit set: a read of 0xFF, as a chip that stopped
// driving the bus answers, is read again, and nothing is written when the reads do not settle.
TEST_F(Adm1024Device, WithoutProfileAShortConfigurationReadIsReadAgain) {
    tree.module.slot.subsystem_type = SUBSYS_ZM171;
    chip->set(Adm1024::kConfig1, 0x4A);
    const tavik::sim::I2cFault short_read{
        .kind = tavik::sim::I2cFault::short_read, .reg = Adm1024::kConfig1, .times = 1};
    s.sim.add_fault(kBus, kAddr, short_read);
    ASSERT_EQ(adm_startup(&dev, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x40, 0x43}}));

    const size_t before = chip->writes().size();
    for (int k : {0, 2}) {
        tavik::sim::I2cFault f = short_read;
        f.after = k;
        s.sim.add_fault(kBus, kAddr, f);
    }
    EXPECT_EQ(adm_startup(&dev, dev.mfile, kAddr), TAVIK_CR_ERROR);
    EXPECT_EQ(chip->writes().size(), before);
}

// A snapshot starts a chip whose internal temperature reads "not converted" (0x80). A short read
// of it, 0xFF, would pass for a running chip at -1 degree and leave it unstarted: the byte stands
// only when the chip says so again. Reads that do not settle start the chip as well.
TEST_F(Adm1024Device, ShortTemperatureReadIsNoStartedChip) {
    tree.module.slot.subsystem_type = SUBSYS_ZM171;
    for (const std::vector<int>& struck : {std::vector<int>{0}, std::vector<int>{0, 2}}) {
        SCOPED_TRACE(struck.size() == 1 ? "0xFF, then the register twice" : "0xFF, the register, 0xFF");
        chip = std::make_shared<Adm1024>();  // not started
        s.sim.add_chip(kBus, kAddr, chip);
        chip->set_itemp(31);
        tavik::sim::strike_short_reads(s.sim, kBus, kAddr, Adm1024::kItemp, struck);
        adm_query_info info = {};
        ASSERT_EQ(adm_get_temps(&dev, dev.mfile, kAddr, &info), TAVIK_OK);
        EXPECT_TRUE(chip->started());
        EXPECT_EQ(writes(), (std::vector<Bytes>{{0x40, 0x01}}));
        EXPECT_EQ(info.itemp, 31);
    }
}

TEST_F(Adm1024Device, ChipThatNeverConvertsTimesOutAfterTwentyPolls) {
    tree.module.slot.subsystem_type = SUBSYS_ZM125;
    chip->never_start();
    EXPECT_EQ(adm_startup(&dev, dev.mfile, kAddr), TAVIK_TIMEOUT_ERROR);
    EXPECT_EQ(s.sim.sleeps_us(), std::vector<uint64_t>(20, 10000));

    // A snapshot starts the chip first and fails with it, reading nothing more.
    s.sim.clear_transfers();
    adm_query_info info = {};
    EXPECT_EQ(adm_get_volt(&dev, dev.mfile, kAddr, &info), TAVIK_TIMEOUT_ERROR);
    EXPECT_EQ(info.v12, 0.0);
}

// A tree opened as a dry run counts its monitors as started and touches no bus.
TEST_F(Adm1024Device, DryRunCountsAsStarted) {
    TreeContext ctx;
    ctx.dry_run = true;
    tree.root.tree = &ctx;
    tree.module.tree = &ctx;
    tree.module.slot.subsystem_type = SUBSYS_ZM125;
    EXPECT_EQ(check_adm_init(&dev, dev.mfile, kAddr), TAVIK_OK);
    EXPECT_EQ(adm_startup(&dev, dev.mfile, kAddr), TAVIK_OK);
    monitor_temp_list temps = {};
    EXPECT_EQ(adm_query_temp(&dev, dev.mfile, kAddr, &temps, 0), TAVIK_OK);
    tree.root.tree = nullptr;
    tree.module.tree = nullptr;
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_TRUE(chip->writes().empty());
}

// The list readers do not start the chip: they answer an error and leave it alone.
TEST_F(Adm1024Device, ListsOfAChipNotStartedAnswerError) {
    monitor_volt_list volts = {};
    monitor_temp_list temps = {};
    EXPECT_EQ(adm_query_volt(&dev, dev.mfile, kAddr, &volts, 0), TAVIK_ERROR);
    EXPECT_EQ(adm_query_temp(&dev, dev.mfile, kAddr, &temps, 0), TAVIK_ERROR);
    EXPECT_TRUE(chip->writes().empty());
    EXPECT_EQ(volts.count, 0u);
}

TEST_F(Adm1024Device, SnapshotConvertsEveryGroup) {
    start();
    chip->set(Adm1024::kChannelMode, 0x08);  // VCC in its 5 V range
    chip->set(0x22, 255);                    // VCC
    chip->set(0x24, 255);                    // V12
    chip->set(0x20, 0);                      // V2_5_EXT2
    chip->set(0x26, 0xE2);                   // ETEMP -30
    chip->set(0x37, 70);
    chip->set(0x38, 0xF6);
    chip->set(0x33, 0xD6);
    chip->set(0x41, 0x12);
    adm_query_info info = {};
    ASSERT_EQ(adm_query_all(&dev, dev.mfile, kAddr, &info, 0), TAVIK_OK);
    EXPECT_DOUBLE_EQ(info.vcc, 6.7);
    EXPECT_DOUBLE_EQ(info.v12, 16.0);
    EXPECT_DOUBLE_EQ(info.v2_5_ext2, 0.0);
    EXPECT_EQ(info.itemp, 25);
    EXPECT_EQ(info.etemp, -30);
    EXPECT_EQ(info.itemp_hl, 70);
    EXPECT_EQ(info.itemp_ll, -10);
    EXPECT_DOUBLE_EQ(info.v12_hi, 0xD6 / 255.0 * 16);
    EXPECT_EQ(info.int_stat_1, 0x12);

    // Group 4 reads one temperature; another index reads nothing and still answers 0.
    s.sim.clear_transfers();
    adm_query_info one = {};
    ASSERT_EQ(adm_get_temp(&dev, dev.mfile, kAddr, 15, &one), TAVIK_OK);
    EXPECT_EQ(one.etemp, -30);
    EXPECT_EQ(one.itemp, 0);
    s.sim.clear_transfers();
    adm_query_info none = {};
    none.itemp = 99;
    ASSERT_EQ(adm_get_temp(&dev, dev.mfile, kAddr, 17, &none), TAVIK_OK);
    EXPECT_EQ(none.itemp, 99);
    EXPECT_EQ(s.sim.transfers().size(), 1u);  // the start-up check alone
}

// A temperature costs no more reads than the registers it reports: the internal temperature
// the start-up check reads is the one reported, and the external one takes one read more.
TEST_F(Adm1024Device, TemperaturesReadEachRegisterOnce) {
    start();
    chip->set(Adm1024::kEtemp, 0x14);
    const struct {
        const char* what;
        tavik_status (*query)(i2c_dev*, bus_stream*, uint8_t, adm_query_info*, monitor_temp_list*);
        std::vector<uint8_t> registers;
    } cases[] = {
        {"internal",
         [](i2c_dev* d, bus_stream* m, uint8_t a, adm_query_info* i, monitor_temp_list*) {
             return adm_get_temp(d, m, a, 16, i);
         },
         {Adm1024::kItemp}},
        {"external",
         [](i2c_dev* d, bus_stream* m, uint8_t a, adm_query_info* i, monitor_temp_list*) {
             return adm_get_temp(d, m, a, 15, i);
         },
         {Adm1024::kItemp, Adm1024::kEtemp}},
        {"external, of a chip a query just found started",
         [](i2c_dev* d, bus_stream* m, uint8_t a, adm_query_info* i, monitor_temp_list*) {
             return adm_get_temp_started(d, m, a, 15, i);
         },
         {Adm1024::kEtemp}},
        {"both",
         [](i2c_dev* d, bus_stream* m, uint8_t a, adm_query_info* i, monitor_temp_list*) {
             return adm_get_temps(d, m, a, i);
         },
         {Adm1024::kItemp, Adm1024::kEtemp}},
        {"temperature list",
         [](i2c_dev* d, bus_stream* m, uint8_t a, adm_query_info*, monitor_temp_list* l) {
             return adm_query_temp(d, m, a, l, 0);
         },
         {Adm1024::kItemp, Adm1024::kEtemp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.sim.clear_transfers();
        adm_query_info info = {};
        monitor_temp_list list = {};
        ASSERT_EQ(c.query(&dev, dev.mfile, kAddr, &info, &list), TAVIK_OK);
        std::vector<uint8_t> read;
        for (const auto& t : s.sim.transfers())
            read.push_back(t.msgs[0].bytes[0]);
        EXPECT_EQ(read, c.registers);
        if (list.count > 0) {
            EXPECT_DOUBLE_EQ(list.entries[0].value, 25.0);
            EXPECT_DOUBLE_EQ(list.entries[1].value, 20.0);
        } else if (std::string(c.what).rfind("external", 0) != 0) {
            EXPECT_EQ(info.itemp, 25);
        }
    }
}

// The device's temperature reading takes both sensors with one start-up check: the internal
// query checks the chip, and the external one follows without reading the check again.
TEST_F(Adm1024Device, DeviceReadingChecksTheStartOnce) {
    start();
    chip->set(Adm1024::kEtemp, 0x14);
    s.sim.clear_transfers();
    temp_info temps = {};
    ASSERT_EQ(id_get_temp(&dev, &temps), TAVIK_OK);
    std::vector<uint8_t> read;
    for (const auto& t : s.sim.transfers())
        read.push_back(t.msgs[0].bytes[0]);
    EXPECT_EQ(read, (std::vector<uint8_t>{Adm1024::kItemp, Adm1024::kEtemp}));
    EXPECT_EQ(temps.query_status, 0u);
    ASSERT_EQ(temps.count, 2u);
    EXPECT_DOUBLE_EQ(temps.sensors[0].temp, 25.0);
    EXPECT_DOUBLE_EQ(temps.sensors[1].temp, 20.0);
}

// Each device keeps the VCC range of its own chip: a second monitor in the 3.3 V range is not
// read with the first one's 5 V scale, even before its first snapshot.
TEST_F(Adm1024Device, VccScaleBelongsToTheDevice) {
    start();
    chip->set(Adm1024::kChannelMode, 0x08);
    chip->set(0x22, 255);
    adm_query_info info = {};
    ASSERT_EQ(adm_get_volt(&dev, dev.mfile, kAddr, &info), TAVIK_OK);
    EXPECT_DOUBLE_EQ(info.vcc, 6.7);

    auto other_chip = std::make_shared<Adm1024>();
    other_chip->set(Adm1024::kItemp, 0x19);
    other_chip->set(0x22, 255);
    s.sim.add_chip(kBus, 0x2F, other_chip);
    i2c_dev other;
    tree.place_i2c(other, kBus, 0x2F);
    other.mfile = &stream;
    other.extra_info.set_state(std::make_unique<adm_state>());
    monitor_volt_list list = {};
    ASSERT_EQ(adm_query_volt(&other, other.mfile, 0x2F, &list, 0), TAVIK_OK);
    ASSERT_EQ(list.count, 6u);
    EXPECT_STREQ(list.entries[0].name, "VCC");
    EXPECT_DOUBLE_EQ(list.entries[0].value, 4.4);
    EXPECT_STREQ(list.entries[5].name, "V2_5_EXT2");

    // The first device's list keeps its own range.
    ASSERT_EQ(adm_query_volt(&dev, dev.mfile, kAddr, &list, 0), TAVIK_OK);
    EXPECT_DOUBLE_EQ(list.entries[0].value, 6.7);
}

TEST_F(Adm1024Device, TemperatureListDropsAnExternalDiodeNotFitted) {
    const struct {
        uint8_t itemp, etemp;
        std::vector<double> listed;
    } cases[] = {
        {0xE3, 0xE2, {-29.0}},
        {0x1E, 0xE3, {30.0, -29.0}},
        {0xE2, 0x14, {20.0}},
    };
    for (const auto& c : cases) {
        chip->set(Adm1024::kItemp, c.itemp);
        chip->set(Adm1024::kEtemp, c.etemp);
        monitor_temp_list list = {};
        ASSERT_EQ(adm_query_temp(&dev, dev.mfile, kAddr, &list, 0), TAVIK_OK);
        ASSERT_EQ(list.count, c.listed.size()) << int(c.itemp);
        for (size_t i = 0; i < c.listed.size(); ++i)
            EXPECT_DOUBLE_EQ(list.entries[i].value, c.listed[i]);
    }
}

TEST_F(Adm1024Device, ThresholdsAndTemperatureSensors) {
    ASSERT_EQ(adm_set_threshold(&dev, dev.mfile, kAddr, -5.7, 85.9), TAVIK_OK);
    EXPECT_EQ(writes(), (std::vector<Bytes>{{0x38, 0xFB}, {0x37, 85}}));
    EXPECT_EQ(adm_set_threshold(&dev, nullptr, kAddr, 1, 2), TAVIK_BAD_PARAMS);

    const struct {
        uint32_t board, id;
        std::vector<std::string> names;
    } cases[] = {
        {SUBSYS_QD_LEAF, 15, {"temp leaf"}},
        {SUBSYS_QD_SPINE, 1, {"temp spine"}},
        {SUBSYS_ZM125, 15, {"CPU temp outer", "CPU temp inner"}},
        {SUBSYS_ZM125, 1, {"temp CPU board"}},
    };
    for (const auto& c : cases) {
        tree.module.slot.subsystem_type = c.board;
        dev.dev_info.id = c.id;
        sensor_info list[4] = {};
        uint32_t count = 0;
        ASSERT_EQ(adm_get_temp_sensors(&dev, &count, list), TAVIK_OK);
        ASSERT_EQ(count, c.names.size());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(list[i].name, c.names[i]);
            EXPECT_EQ(list[i].show, 1u);
        }
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
