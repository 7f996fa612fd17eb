// Switch-ASIC fans, temperature and core voltage over the simulated register files; gearbox, pseudo device.

#include "drivers/qd_asic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/asic_regs.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimAsicRegs;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 9;
constexpr uint8_t kAddr = 0x48;

// The temperature is a signed word in eighths of a degree, low byte first at bytes 6 and 7 of the
// image: 0xFF38 is -200, or -25 degrees. The voltage is the upper five bits of its byte in steps
// of 0.05 V: 0xB8 >> 3 = 23, or 1.15 V. The duty is percent * 255 / 100 cut to a whole number, so
// 30 gives 76, and percentages above 100 count as 100.
TEST(QdConversion, ImageFieldsAndDuty) {
    const struct {
        uint8_t lo, hi;
        double celsius;
    } temps[] = {{0x38, 0xFF, -25.0},  {0x90, 0x01, 50.0},    {0x01, 0x00, 0.125},
                 {0xFF, 0xFF, -0.125}, {0x00, 0x80, -4096.0}, {0xFF, 0x7F, 4095.875}};
    for (const auto& t : temps) {
        const uint8_t image[8] = {0, 0, 0, 0, 0, 0, t.lo, t.hi};
        // Exact comparison works here because eighths have an exact binary form; steps of 0.05 V
        // do not, so the voltages below allow for rounding.
        EXPECT_EQ(qd_temp_from_word(qd_image_word(image)), t.celsius) << int(t.hi) << " " << int(t.lo);
    }
    const struct {
        uint8_t byte7;
        double volts;
    } volts[] = {{0xB8, 1.15}, {0x07, 0.0}, {0x08, 0.05}, {0xFF, 1.55}};
    for (const auto& v : volts)
        EXPECT_DOUBLE_EQ(qd_volts_from_mgir(v.byte7), v.volts) << int(v.byte7);
    const struct {
        uint32_t percent;
        uint8_t duty;
    } duties[] = {{100, 255}, {50, 127}, {30, 76}, {0, 0}, {1, 2}, {101, 255}, {255, 255}};
    for (const auto& d : duties)
        EXPECT_EQ(qd_duty_from_percent(d.percent), d.duty) << d.percent;
}

// The register files use the simulator of the scope, so the scope must stay declared before them.
// The driver state is declared after the devices and the tree and is therefore destroyed before
// them.
class QdDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The device gets its place in the tree before the open, because opening also registers
        // the voltage callback in the module.
        tree.place_i2c(asic, kBus, kAddr);
        ASSERT_EQ(qd_open(&state, 3, &asic), TAVIK_OK);
        // A borrowed view of the object that state owns; it must not be used once state has been
        // closed.
        qd = dynamic_cast<qd_fan_state*>(state.get());
        ASSERT_NE(qd, nullptr);
        // The handle is the key that ties a fan record to its registration; the speed test
        // registers the fan under this same value.
        fan_dev.hndl = 0x0105;
    }
    void TearDown() override { qd_close(std::move(state)); }

    SimScope s;
    SimAsicRegs regs{s.sim, kBus, kAddr};
    tavik::test::SmallTree tree;
    i2c_dev asic;
    i2c_dev fan_dev;
    std::unique_ptr<driver_state> state;
    qd_fan_state* qd = nullptr;
    // Tachometers 3 and 12 of the ASIC.
    const fan_info module_fans = {"FAN1", 0, 2, {{3, 2, 20000.0, 30}, {12, 2, 20000.0, 30}}};
};

TEST_F(QdDevice, SpeedsAskTheCacheForEachTachometer) {
    ASSERT_EQ(qd_init_fan_info(qd, fan_dev.hndl, &module_fans, 7, "FAN1", 0), TAVIK_OK);
    regs.set_fan_rpm(3, 0x1234);
    regs.set_fan_rpm(12, 9000);
    fan_speed_info speeds = {};
    speeds.dev = &fan_dev;
    ASSERT_EQ(qd_get_fan_speeds(qd, &speeds), TAVIK_OK);
    EXPECT_EQ(speeds.num_of_fans, 2u);
    EXPECT_EQ(speeds.speed[0], 0x1234);
    EXPECT_EQ(speeds.speed[1], 9000.0);
    ASSERT_EQ(regs.reads().size(), 2u);
    EXPECT_EQ(regs.reads()[0].reg, "mfsm_reg");
    // The tachometer number sits in the upper half of the first byte: 3 becomes 0x30 and 12
    // becomes 0xC0. The numbers come from the registered fan record, in its order.
    EXPECT_EQ(regs.reads()[0].request, (Bytes{0x30, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(regs.reads()[1].request, (Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0}));

    // A fan record that names no registered fan, or no fan at all.
    i2c_dev stranger;
    stranger.hndl = 0x0106;
    speeds.dev = &stranger;
    EXPECT_EQ(qd_get_fan_speeds(qd, &speeds), TAVIK_MISS_FAN_INFO);
    speeds.dev = nullptr;
    EXPECT_EQ(qd_get_fan_speeds(qd, &speeds), TAVIK_INT_ERROR);

    regs.fail("mfsm_reg");
    speeds.dev = &fan_dev;
    CapturedOutput out;
    tavik::test::DebugLevel debug(1);
    EXPECT_EQ(qd_get_fan_speeds(qd, &speeds), TAVIK_QD_FET_TMP_CMDIF_FAILED);
    // The first failed tachometer ends the query, so there is a line for 3 and none for 12. The
    // dev_id of 3 is the number given to qd_open and only happens to equal the tachometer; the
    // address is printed in hexadecimal.
    EXPECT_EQ(out.out(),
              "-E- orvn_i2c_read_attr_cached failed read mfsm register dev_id=3 bus=9 addr=48 tacho_num=3\n");
}

// A new name counts as known when a registered name is its beginning, and the call then succeeds
// without adding an entry. Force skips that comparison and adds one, but it does not lift the
// limit of six.
TEST_F(QdDevice, RegistrationByNamePrefixAndAtMostSix) {
    const struct {
        const char* name;
        uint8_t force;
        tavik_status rc;
        int32_t count;
    } steps[] = {
        {"FAN1", 0, TAVIK_OK, 1},        {"FAN10", 0, TAVIK_OK, 1},  // "FAN1" begins it: already defined
        {"FAN10", 1, TAVIK_OK, 2},       {"FAN2", 0, TAVIK_OK, 3},  {"FAN3", 0, TAVIK_OK, 4},
        {"FAN4", 0, TAVIK_OK, 5},        {"FAN5", 0, TAVIK_OK, 6},  {"FAN6", 0, TAVIK_INT_ERROR, 6},
        {"FAN2", 1, TAVIK_INT_ERROR, 6},
    };
    uint32_t hndl = 0x0100;
    for (const auto& st : steps) {
        // The handle advances on every step, also where nothing is added. The forced FAN10 is the
        // third step and so holds 0x0103, the handle used by the lookups below.
        EXPECT_EQ(qd_init_fan_info(qd, ++hndl, &module_fans, 5, st.name, st.force), st.rc) << st.name;
        EXPECT_EQ(qd->num_of_fans, st.count) << st.name;
    }
    {
        CapturedOutput out;
        tavik::test::DebugLevel debug(2);
        EXPECT_EQ(qd_init_fan_info(qd, 0x200, &module_fans, 5, "FAN7", 0), TAVIK_INT_ERROR);
        EXPECT_EQ(out.out(),
                  "-E- The number of controlled fans of This QD exceeded the max allows number 6, FAN7\n");
    }
    {
        CapturedOutput out;
        tavik::test::DebugLevel debug(2);
        // The table is full, yet this succeeds: the name check comes before the limit check, and
        // FAN3 begins FAN3X.
        EXPECT_EQ(qd_init_fan_info(qd, 0x200, &module_fans, 5, "FAN3X", 0), TAVIK_OK);
        EXPECT_EQ(out.out(), "-D- QD fan of subsystem FAN3X is already defined\n");
    }

    const qd_fan_entry* entry = nullptr;
    ASSERT_EQ(qd_get_fan_dev_info_by_index(qd, 1, &entry), TAVIK_OK);
    EXPECT_STREQ(entry->name, "FAN10");
    EXPECT_EQ(entry->hndl, 0x0103u);
    // Indexes start at zero, so with six entries 6 is the first one out of range.
    EXPECT_EQ(qd_get_fan_dev_info_by_index(qd, 6, &entry), TAVIK_INT_ERROR);

    uint32_t count = 0;
    ASSERT_EQ(qd_get_number_of_fans(qd, 0x0103, &count), TAVIK_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(qd_get_number_of_fans(qd, 0x0999, &count), TAVIK_MISS_FAN_INFO);
    uint8_t tach = 0;
    // The fan's tachometers are counted from 1 here, so 0 and 3 are refused for a record with two.
    // The answer is the 5 passed at registration, not the tachometer number 12 from the record.
    ASSERT_EQ(qd_get_ctrl_tach_id(qd, 0x0103, 2, &tach), TAVIK_OK);
    EXPECT_EQ(tach, 5);
    EXPECT_EQ(qd_get_ctrl_tach_id(qd, 0x0103, 0, &tach), TAVIK_NOT_EXIST_FAN_TACH);
    EXPECT_EQ(qd_get_ctrl_tach_id(qd, 0x0103, 3, &tach), TAVIK_NOT_EXIST_FAN_TACH);
    EXPECT_EQ(qd_get_ctrl_tach_id(qd, 0x0999, 1, &tach), TAVIK_MISS_FAN_INFO);
}

TEST_F(QdDevice, FanPowerImage) {
    ASSERT_EQ(qd_set_fan_power(qd, 3, 30), TAVIK_OK);
    ASSERT_EQ(qd_set_fan_power(qd, 9, 200), TAVIK_OK);  // the PWM field has three bits; 100 % at most
    ASSERT_EQ(regs.control_writes().size(), 2u);
    // The PWM number fills the upper three bits of the first byte, 3 << 5 = 0x60, and the duty is
    // the last byte. Number 9 keeps only its low three bits, giving 1 << 5 = 0x20.
    EXPECT_EQ(regs.control_writes()[0], (Bytes{0x60, 0, 0, 0, 0, 0, 0, 76}));
    EXPECT_EQ(regs.control_writes()[1], (Bytes{0x20, 0, 0, 0, 0, 0, 0, 255}));
    regs.fail("mfsc_reg");
    EXPECT_EQ(qd_set_fan_power(qd, 3, 30), TAVIK_QD_FET_TMP_CMDIF_FAILED);
}

TEST_F(QdDevice, TemperatureAndExpectedVoltage) {
    regs.set_temp_word(0xFF38);
    qd_temp_reading t = {};
    ASSERT_EQ(qd_get_temp(qd, &t), TAVIK_OK);
    EXPECT_EQ(t.value, -25.0);
    EXPECT_STREQ(t.name, "ASIC temp");
    ASSERT_EQ(regs.reads().size(), 1u);
    EXPECT_EQ(regs.reads()[0].reg, "mtmp_reg");
    // The parentheses matter: they make twenty zero bytes, where braces would make a list of the
    // two bytes 20 and 0.
    EXPECT_EQ(regs.reads()[0].request, Bytes(20, 0));
    regs.set_temp_word(0x0190);
    ASSERT_EQ(qd_get_temp(qd, &t), TAVIK_OK);
    EXPECT_EQ(t.value, 50.0);

    // The subsystem reads the core voltage through the ASIC's callback.
    regs.set_mgir_byte7(0xB8);
    ASSERT_NE(tree.module.exp_volt_cb, nullptr);
    double volts = 0;
    // Goes the way a subsystem would, with the context stored beside the callback, so a wrong
    // context would fail here although a direct call on qd worked.
    ASSERT_EQ(tree.module.exp_volt_cb(tree.module.exp_volt_ctx, &volts), TAVIK_OK);
    EXPECT_DOUBLE_EQ(volts, 1.15);
    EXPECT_TRUE(regs.reads().back().request.empty());  // read as it is, no request

    regs.fail("mtmp_reg");
    regs.fail("mgir_reg");
    EXPECT_EQ(qd_get_temp(qd, &t), TAVIK_QD_FET_TMP_CMDIF_FAILED);
    // The two registers report a failure with different codes: the temperature keeps the driver's
    // own code, the voltage answers with the general bus status.
    EXPECT_EQ(qd_import_expected_voltage(qd, &volts), TAVIK_CR_ERROR);
}

TEST_F(QdDevice, CallbackBelongsToTheFirstAsicAndGoesWithIt) {
    i2c_dev second;
    tree.place_i2c(second, kBus, 0x49);
    std::unique_ptr<driver_state> other;
    ASSERT_EQ(qd_open(&other, 4, &second), TAVIK_OK);
    // The second open finds the callback taken and leaves it. Closing that second ASIC must not
    // clear it either, so the close has to compare the context with its own state.
    EXPECT_EQ(tree.module.exp_volt_ctx, qd);
    qd_close(std::move(other));
    EXPECT_EQ(tree.module.exp_volt_ctx, qd);
    qd_close(std::move(state));
    // qd points to a closed state from here on, so the checks compare the module's fields with
    // null. A callback left behind would later be called with that dead context.
    EXPECT_EQ(tree.module.exp_volt_cb, nullptr);
    EXPECT_EQ(tree.module.exp_volt_ctx, nullptr);
    EXPECT_EQ(qd_open(&state, 3, nullptr), TAVIK_BAD_PARAMS);
}

TEST_F(QdDevice, GearboxSensorsOnlyOnTheirBoardAndNeverRead) {
    // Starts at a wrong value to show that the refusal also clears the count; the temperature
    // count of 5 below serves the same purpose.
    uint32_t count = 9;
    sensor_info list[40] = {};
    EXPECT_EQ(get_gbox_temp_sensors(&asic, &count, list), TAVIK_UNSUPPORTED_SYS);
    EXPECT_EQ(count, 0u);
    temp_info temps = {};
    temps.count = 5;
    EXPECT_EQ(asic_get_gbox_temp(&asic, &temps), TAVIK_ERROR);
    EXPECT_EQ(temps.query_status, 1u);
    EXPECT_EQ(temps.count, 0u);

    tree.module.slot.subsystem_type = SUBSYS_ZM176;
    ASSERT_EQ(get_gbox_temp_sensors(&asic, &count, list), TAVIK_OK);
    ASSERT_EQ(count, 32u);
    // Single-digit names are padded with a blank to the width of Gbox10. The array has more room
    // than the 32 entries written.
    EXPECT_STREQ(list[0].name, "Gbox1 ");
    EXPECT_STREQ(list[8].name, "Gbox9 ");
    EXPECT_STREQ(list[9].name, "Gbox10");
    EXPECT_STREQ(list[31].name, "Gbox32");
    EXPECT_EQ(list[31].show, 1u);
    temps = {};
    // On the right board the sensors are listed, but asking for their temperatures still fails and
    // leaves a count of zero.
    EXPECT_NE(asic_get_gbox_temp(&asic, &temps), TAVIK_OK);
    EXPECT_EQ(temps.count, 0u);

    uint32_t one = 0;
    ASSERT_EQ(qd_get_temp_sensors(&asic, &one, list), TAVIK_OK);
    EXPECT_EQ(one, 1u);
    EXPECT_STREQ(list[0].name, "ASIC temp");

    int32_t color = 0;
    EXPECT_EQ(pseudo_fw_get_led_color(&asic, "STATUS", &color), TAVIK_OK);
    EXPECT_EQ(color, 8);
    EXPECT_EQ(pseudo_fw_set_pin(&asic, "ANY", 1), TAVIK_OK);
    // The count covers the whole test including SetUp, so neither opening the ASIC nor any call
    // above reached the simulated hardware.
    EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
