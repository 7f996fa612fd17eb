// Temperature and voltage readings of a device: the guards, the LM75 and TMP102 readings from
// the simulated chips, the statuses a walk relies on, the ADM1024 voltage walk, the core
// voltage cache of the regulators, the host CPU sensors and the sensor lists.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "access/device/dev_readings.h"
#include "access/device/dev_temp_volt.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "sim/chips/lm75.h"
#include "sim/chips/tmp102.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;

constexpr int kBus = 7;

class Readings : public ::testing::Test {
protected:
    i2c_dev& place(i2c_dev& dev, uint32_t type, uint8_t slave = 0x4A, const char* name = "sensor") {
        dev.dev_info.type = type;
        dev.dev_info.name = name;
        tree.place_i2c(dev, kBus, slave);
        return dev;
    }

    SimScope s;
    tavik::test::SmallTree tree;
};

TEST_F(Readings, NullArgumentsAndTypesWithoutTheFeature) {
    i2c_dev lm75, switch8;
    place(lm75, LM75);
    place(switch8, PCA9548);
    temp_info temps = {};
    volt_info volts = {};
    uint32_t count = 77;
    sensor_info list[4] = {};
    EXPECT_EQ(id_get_temp(nullptr, &temps), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_temp(&lm75, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_volt(nullptr, &volts), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_volt(&lm75, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_temp_sensors(&lm75, nullptr, list, 4), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_volt_sensors(nullptr, &count, list, 4), TAVIK_BAD_PARAMS);

    EXPECT_EQ(id_get_temp(&switch8, &temps), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_volt(&lm75, &volts), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_volt_sensors(&lm75, &count, list, 4), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(temps.dev, nullptr);
    EXPECT_EQ(volts.dev, nullptr);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// The thermometers read their chips; a chip that does not answer gives a record marked 1 and
// a call that succeeds, so a walk over many devices goes on. A TMP102 that was never set up
// reads in its power-on 12-bit form.
TEST_F(Readings, ThermometersFromTheirChips) {
    const struct {
        const char* what;
        uint32_t type;
        int mc;
        bool answers;
        double expect;
        uint32_t status;
    } cases[] = {
        {"LM75", LM75, 27500, true, 27.5, 0},
        {"LM75 below zero", LM75, -25000, true, -25.0, 0},
        {"LM75 silent", LM75, 0, false, 0.0, 1},
        {"TMP102 12-bit", TMP102, 31750, true, 31.0, 0},
        {"TMP102 below zero", TMP102, -1500, true, -1.0, 0},
        {"TMP102 silent", TMP102, 0, false, 0.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.sim.remove_chip(kBus, 0x4A);
        if (c.type == LM75) {
            auto chip = std::make_shared<tavik::sim::Lm75>();
            chip->set_temperature_mc(c.mc);
            s.sim.add_chip(kBus, 0x4A, chip);
        } else {
            auto chip = std::make_shared<tavik::sim::Tmp102>();
            chip->set_temperature_mc(c.mc);
            s.sim.add_chip(kBus, 0x4A, chip);
        }
        s.sim.fail_forever(kBus, 0x4A, !c.answers);
        i2c_dev dev;
        place(dev, c.type);
        temp_info temps = {};
        temps.sensors[0].temp = 99.0;
        ASSERT_EQ(id_get_temp(&dev, &temps), TAVIK_OK);
        EXPECT_EQ(temps.dev, &dev);
        EXPECT_EQ(temps.query_status, c.status);
        EXPECT_EQ(temps.count, 1u);
        EXPECT_DOUBLE_EQ(temps.sensors[0].temp, c.answers ? c.expect : 99.0);
        s.sim.fail_forever(kBus, 0x4A, false);
    }
}

// What the record says for the devices whose readings are gated or not measured here.
TEST_F(Readings, StatusesWithoutAReading) {
    i2c_dev lm87, pcf, pmbus, tps, bbu, sbs, tolv;
    place(lm87, LM87);
    place(pcf, PCF8591);
    place(pmbus, PMBUS_PS);
    place(tps, TPS40400);
    place(bbu, PMBUS_PS_BBU);
    place(sbs, SBS_BBU);
    place(tolv, PMBUS_PS_TOLV);

    // An LM87's temperatures come with its full query: nothing is stored here.
    temp_info temps = {};
    ASSERT_EQ(id_get_temp(&lm87, &temps), TAVIK_OK);
    EXPECT_EQ(temps.count, 0u);
    EXPECT_EQ(temps.query_status, 3u);

    // The power-supply health cannot be asked in this tree: a read error, no driver call.
    for (i2c_dev* dev : {&pcf, &pmbus}) {
        temp_info t = {};
        volt_info v = {};
        ASSERT_EQ(id_get_temp(dev, &t), TAVIK_OK);
        ASSERT_EQ(id_get_volt(dev, &v), TAVIK_OK);
        EXPECT_EQ(t.query_status, 1u);
        EXPECT_EQ(v.query_status, 1u);
        EXPECT_EQ(v.count, 0u);
    }

    volt_info volts = {};
    volts.count = 5;
    ASSERT_EQ(id_get_volt(&tps, &volts), TAVIK_OK);
    EXPECT_EQ(volts.dev, &tps);
    EXPECT_EQ(volts.count, 5u);
    EXPECT_EQ(volts.query_status, 0u);

    // Battery-backed kinds read through their companion, which must be there.
    for (i2c_dev* dev : {&bbu, &sbs, &tolv}) {
        temp_info t = {};
        EXPECT_EQ(id_get_temp(dev, &t), TAVIK_INT_ERROR) << dev->dev_info.type;
        volt_info v = {};
        EXPECT_EQ(id_get_volt(dev, &v), TAVIK_INT_ERROR) << dev->dev_info.type;
        uint32_t count = 0;
        sensor_info list[4];
        EXPECT_EQ(id_get_temp_sensors(dev, &count, list, 4), TAVIK_INT_ERROR) << dev->dev_info.type;
    }
    // A battery's companion must sit on a module that a power supply hosts.
    i2c_dev vpd;
    place(vpd, SBS_BBU_VPD);
    sbs.companion = &vpd;
    volt_info v = {};
    EXPECT_EQ(id_get_volt(&sbs, &v), TAVIK_INT_ERROR);
    subsystem supply;
    tree.module.depended_on = &supply;
    EXPECT_EQ(id_get_volt(&sbs, &v), TAVIK_OK);
    // A companion without the unit's attribute rows carries no voltage to read.
    EXPECT_EQ(v.query_status, 0u);
    EXPECT_EQ(v.count, 0u);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// ---- ADM1024 voltages ----

struct AdmRows {
    adm_volt_req rows[6] = {
        {"VCC", 3.3, 0, 0, "3.3V", 1}, {"VCCP1", 1.2, 0, 0, "core", 1}, {"VCCP2", 2.5, 0, 0, "2.5V", 1},
        {"V12", 12.0, 0, 0, "12V", 1}, {"V5", 5.0, 0, 0, "5V", 1},      {"V2_5_EXT2", 1.8, 0, 0, "1.8V", 0x2},
    };
};
AdmRows* g_rows = nullptr;

double lookup(i2c_dev*, const char* name, adm_volt_req** row) {
    for (adm_volt_req& r : g_rows->rows) {
        if (std::strcmp(r.reg_name, name) == 0) {
            *row = &r;
            return r.expected;
        }
    }
    *row = nullptr;
    return -1.0;
}

adm_query_info chip_readings() {
    adm_query_info chip = {};
    chip.vcc = 3.31;
    chip.vccp1 = 1.19;
    chip.vccp2 = 2.52;
    chip.v12 = 12.1;
    chip.v5 = 4.98;
    chip.v2_5_ext2 = 1.81;
    return chip;
}

double g_asic_volts = 0.0;
int g_asic_asks = 0;
tavik_status asic_answers(void*, double* volts) {
    ++g_asic_asks;
    *volts = g_asic_volts;
    return g_asic_volts < 0 ? TAVIK_ERROR : TAVIK_OK;
}

class AdmVolts : public Readings {
protected:
    void SetUp() override {
        g_rows = &rows;
        g_asic_asks = 0;
        place(dev, ADM1024, 0x2E);
    }
    void TearDown() override { g_rows = nullptr; }
    AdmRows rows;
    i2c_dev dev;
    volt_info volts = {};
};

TEST_F(AdmVolts, ChannelsInTheirOrderSkippingUnusedOnes) {
    rows.rows[4].expected = 1000.0;  // V5 not used on this board
    ASSERT_EQ(id_adm_fill_volt(&dev, chip_readings(), lookup, &volts), TAVIK_OK);
    const struct {
        const char* name;
        double expected, measured;
        uint32_t show;
    } want[] = {
        {"12V", 12.0, 12.1, 1}, {"1.8V", 1.8, 1.81, 0x2}, {"3.3V", 3.3, 3.31, 1},
        {"core", 1.2, 1.19, 1}, {"2.5V", 2.5, 2.52, 1},
    };
    ASSERT_EQ(volts.count, 5u);
    EXPECT_EQ(volts.query_status, 0u);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(volts.sensors[i].name, want[i].name);
        EXPECT_DOUBLE_EQ(volts.sensors[i].expected, want[i].expected);
        EXPECT_DOUBLE_EQ(volts.sensors[i].measured, want[i].measured);
        EXPECT_EQ(volts.sensors[i].show, want[i].show);
    }
    EXPECT_EQ(volts.sensors[5].name, nullptr);

    rows.rows[1].reg_name = "VCCP9";
    EXPECT_EQ(id_adm_fill_volt(&dev, chip_readings(), lookup, &volts), TAVIK_INT_ERROR);
}

// A row that asks the switch ASIC resolves once and keeps the answer; a failed answer is
// remembered and the row's own value stays.
TEST_F(AdmVolts, CoreVoltageFromTheAsic) {
    tree.module.exp_volt_cb = asic_answers;
    i2c_dev asic;
    tree.module.cmdif_hndl[0] = &asic;
    rows.rows[1].mode = 5;
    g_asic_volts = 0.95;
    ASSERT_EQ(id_adm_fill_volt(&dev, chip_readings(), lookup, &volts), TAVIK_OK);
    EXPECT_DOUBLE_EQ(volts.sensors[4].expected, 0.95);
    EXPECT_EQ(rows.rows[1].mode, 2u);
    EXPECT_DOUBLE_EQ(rows.rows[1].dyn_expected, 0.95);
    g_asic_volts = 0.5;
    ASSERT_EQ(id_adm_fill_volt(&dev, chip_readings(), lookup, &volts), TAVIK_OK);
    EXPECT_DOUBLE_EQ(volts.sensors[4].expected, 0.95);
    EXPECT_EQ(g_asic_asks, 1);

    rows.rows[1].mode = 5;
    g_asic_volts = -1.0;
    volts = {};
    ASSERT_EQ(id_adm_fill_volt(&dev, chip_readings(), lookup, &volts), TAVIK_OK);
    EXPECT_EQ(rows.rows[1].mode, 0xFFu);
    EXPECT_DOUBLE_EQ(volts.sensors[4].expected, 1.2);
}

// With a tolerance set, a channel outside it is traced and the whole chip is dumped; the
// comparison is strict.
TEST_F(AdmVolts, ToleranceTrace) {
    tree.module.slot.name = "MGMT";
    const struct {
        int percent;
        double v12;
        bool traced;
    } cases[] = {{10, 13.2, false}, {10, 13.3, true}, {10, 10.7, true}, {0, 20.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v12);
        tavik_debug_switches saved = g_tavik_dbg;
        g_tavik_dbg.adm1024 = c.percent;
        adm_query_info chip = chip_readings();
        chip.v12 = c.v12;
        CapturedOutput out;
        volts = {};
        EXPECT_EQ(id_adm_fill_volt(&dev, chip, lookup, &volts), TAVIK_OK);
        g_tavik_dbg = saved;
        const std::string text = out.out();
        if (c.traced) {
            char want[200];
            snprintf(want, sizeof want,
                     "-ADM1024-TRC- : ADM1024: 10 percent index=0 value=%f expect=12.000000 delta=1.200000\n"
                     "-ADM1024-TRC- : ADM1024: range=1 MGMT\n",
                     c.v12);
            EXPECT_EQ(text, want);
        } else {
            EXPECT_EQ(text, "");
        }
        EXPECT_EQ(volts.count, 6u);
    }
}

// The regulators read the ASIC's expected core voltage once per module, except on the
// boards that do not use it.
TEST_F(Readings, RegulatorCoreVoltageIsAskedOnce) {
    const struct {
        uint32_t board;
        double answer;
        double cached;
    } cases[] = {{SUBSYS_QD_LEAF, 0.9, 0.9},
                 {SUBSYS_QD_LEAF, -1.0, -1.0},
                 {SUBSYS_ZM164, 0.9, 0.0},
                 {SUBSYS_ZM180, 0.9, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        tree.module.slot.subsystem_type = c.board;
        tree.module.exp_volt_cb = asic_answers;
        tree.module.exp_core_volt = 0.0;
        i2c_dev asic, ucd;
        tree.module.cmdif_hndl[0] = &asic;
        place(ucd, UCD9224);
        g_asic_volts = c.answer;
        g_asic_asks = 0;
        for (int read = 0; read < 2; ++read) {
            volt_info v = {};
            ASSERT_EQ(id_get_volt(&ucd, &v), TAVIK_OK);
            EXPECT_EQ(v.query_status, 0u);  // a regulator without rails reads nothing
        }
        EXPECT_DOUBLE_EQ(tree.module.exp_core_volt, c.cached);
        EXPECT_EQ(g_asic_asks, c.cached == 0.0 ? 0 : 1);
    }
}

// ---- Host CPU and sensor lists ----

TEST_F(Readings, HostCpuSensorsBelongToNoDevice) {
    i2c_dev cores, pkg;
    place(cores, CPU_CORE_SENSORS);
    place(pkg, CPU_PKG_SENSOR);
    for (i2c_dev* dev : {&cores, &pkg}) {
        temp_info t = {};
        ASSERT_EQ(id_get_temp(dev, &t), TAVIK_OK);
        EXPECT_EQ(t.dev, nullptr);
        EXPECT_EQ(t.query_status, 1u);  // the host platform does not answer here
    }
    EXPECT_EQ(id_get_cpu_core_temp(nullptr), TAVIK_BAD_PARAMS);

    uint32_t count = 9;
    sensor_info list[4] = {};
    ASSERT_EQ(id_get_temp_sensors(&pkg, &count, list, 4), TAVIK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(list[0].name, "CPU package temp");
    EXPECT_EQ(list[0].show, 1u);
    count = 9;
    EXPECT_EQ(cpu_x86_core_get_temp_sensors(&cores, &count, list), TAVIK_ERROR);
    EXPECT_EQ(count, 0u);
}

TEST_F(Readings, SensorListsByTypeWithinTheRoomGiven) {
    i2c_dev lm75, tmp, ftn;
    place(lm75, LM75, 0x4A, "Board AMB temp");
    place(tmp, TMP102, 0x48, "Fan temp");
    place(ftn, FTN);
    sensor_info list[2] = {};
    uint32_t count = 0;
    ASSERT_EQ(id_get_temp_sensors(&lm75, &count, list, 2), TAVIK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(list[0].name, "Board AMB temp");
    ASSERT_EQ(id_get_temp_sensors(&tmp, &count, list, 2), TAVIK_OK);
    EXPECT_STREQ(list[0].name, "Fan temp");
    EXPECT_EQ(list[0].show, 1u);
    list[0] = {};
    ASSERT_EQ(id_get_temp_sensors(&tmp, &count, list, 0), TAVIK_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list[0].name, nullptr);
    // An FTN reads its temperature but has no list.
    count = 7;
    EXPECT_EQ(id_get_temp_sensors(&ftn, &count, list, 2), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(count, 7u);

    i2c_dev tps;
    place(tps, TPS40400);
    count = 7;
    EXPECT_EQ(id_get_volt_sensors(&tps, &count, list, 2), TAVIK_OK);
    EXPECT_EQ(count, 7u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
