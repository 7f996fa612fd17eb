// Device capabilities: the capability mask and every feature predicate over all device
// types, with the answers that depend on the companion device and on the module's board.

#include "access/device/dev_cap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;
using Types = std::set<uint32_t>;
using predicate = tavik_status (*)(i2c_dev*);

// Checks the capability mask and the feature predicates against sets of type numbers written out
// here, so that the expected answers do not come from the code under test. Each case builds a
// device on a module, picks its type and board and, where it matters, a companion, then compares
// the answers. The row table ties a mask bit to its predicate and types, and is held against the
// library's own table first, since the later mask sums rely on that pairing.
constexpr uint32_t kPlainBoard = SUBSYS_QD_LEAF;
constexpr uint32_t kLm75 = 3;
constexpr uint32_t kPmbusPs = 56;
constexpr uint32_t kTps53679 = 79;

// A device of `type` on a module of board type `board`.
struct Placed : tavik::test::SmallTree {
    // The device points at the module of this same object, so a Placed is built in place and not
    // copied: a copy's device would still refer to the first one's module.
    explicit Placed(uint32_t type, uint32_t board = kPlainBoard) {
        module.slot.subsystem_type = board;
        dev.dev_info.type = type;
        dev.parent_subsystem = &module;
    }
    i2c_dev dev;
};

// One expected capability. The last field is the refusal for types outside the set, kept per row
// because the FIT row answers with a subsystem status where the others answer with a device
// status.
struct Row {
    const char* name;
    dev_cap bit;
    predicate supported;
    Types types;  // the types that have the bit without a companion device
    tavik_status otherwise;
};

// The capability rows in bit order, the sets written out from the device-type list by hand.
// The firmware-version row depends on the companion device only.
const Row kRows[] = {
    {"fw_ver", 0x1, id_support_fw_ver, {}, TAVIK_UNSUPPORTED_DEV},
    {"fit_min_ver", 0x2, id_support_fit_min_ver, {0}, TAVIK_UNSUPPORTED_SUBSYS},
    {"fan_speed", 0x4, id_support_fan_speed, {15, 31, 33, 34, 48, 60, 82, 89}, TAVIK_UNSUPPORTED_DEV},
    {"volt",
     0x8,
     id_support_volt,
     {2, 16, 21, 43, 44, 53, 54, 56, 57, 58, 59, 63, 64, 69, 79},
     TAVIK_UNSUPPORTED_DEV},
    {"supplied_power", 0x10, id_support_supplied_power, {21, 26, 32, 56, 57, 58, 69}, TAVIK_UNSUPPORTED_DEV},
    {"consumed_power", 0x20, id_support_consumed_power, {16, 25, 43, 56, 57, 58, 63}, TAVIK_UNSUPPORTED_DEV},
    {"temp",
     0x40,
     id_support_temp,
     {2, 3, 21, 27, 45, 46, 54, 56, 57, 58, 65, 66, 69, 73, 78, 81, 86, 90},
     TAVIK_UNSUPPORTED_DEV},
    {"qd", 0x80, id_is_qd, {27, 65, 66, 68, 81, 86}, TAVIK_UNSUPPORTED_DEV},
    {"battery", 0x100, id_support_battery, {58}, TAVIK_UNSUPPORTED_DEV},
    {"alarm", 0x200, id_support_alarm, {56, 57, 58, 69}, TAVIK_UNSUPPORTED_DEV},
    {"ps_burnable", 0x400, id_support_ps_burnable, {57}, TAVIK_UNSUPPORTED_DEV},
    {"vpd", 0x800, id_support_vpd, {8, 9, 10, 11, 12, 20, 61, 62, 70}, TAVIK_UNSUPPORTED_DEV},
};

TEST(DevCap, EveryTypeGetsTheBitsOfItsRows) {
    // Fatal on purpose: the loops index kRows by the library's row count, and a larger count would
    // read past its end.
    ASSERT_EQ(12, DEV_CAP_ROWS);
    for (int i = 0; i < DEV_CAP_ROWS; ++i) {
        SCOPED_TRACE(kRows[i].name);
        // The bit follows from the position: row 3, volt, must have 1 << 3 = 0x8. A row inserted
        // in the middle shifts the bits of those after it.
        EXPECT_EQ(uint64_t{1} << i, dev_cap_table[i].mask);
        EXPECT_EQ(kRows[i].bit, dev_cap_table[i].mask);
        EXPECT_EQ(kRows[i].supported, dev_cap_table[i].supported);
    }
    for (uint32_t t = 0; t < static_cast<uint32_t>(DEV_TYPE_COUNT); ++t) {
        SCOPED_TRACE("type " + std::to_string(t));
        Placed p(t);
        dev_cap expected = 0;
        // Collects the mask from the same sets that judge the predicates. Type 56 is in volt,
        // supplied power, consumed power, temp and alarm: 0x8 + 0x10 + 0x20 + 0x40 + 0x200 =
        // 0x278.
        for (const Row& row : kRows) {
            const bool has = row.types.count(t) != 0;
            EXPECT_EQ(has ? TAVIK_OK : row.otherwise, row.supported(&p.dev)) << row.name;
            if (has)
                expected |= row.bit;
        }
        // A non-zero start shows that the call overwrites the output instead of adding bits to it,
        // also for a type whose whole mask is 0.
        dev_cap caps = 0xDEADBEEF;
        ASSERT_EQ(TAVIK_OK, id_get_dev_cap(&p.dev, &caps));
        EXPECT_EQ(expected, caps);
    }
}

// Whole capability sets of chosen devices, worked out by hand.
TEST(DevCap, GivenDevicesHaveTheirWholeSets) {
    struct Case {
        const char* what;
        uint32_t type;
        int companion;  // -1: none
        uint32_t board;
        dev_cap caps;
    };
    // These cases cover what the per-type loop cannot: board and companion. On ZM186, type 56
    // loses only 0x20, going from 0x278 to 0x258, while a type 79 companion adds only 0x1.
    const Case cases[] = {
        {"ZR4: the FIT row alone", 0, -1, kPlainBoard, 0x2},
        {"PMBUS_PS", kPmbusPs, -1, kPlainBoard, 0x8 | 0x10 | 0x20 | 0x40 | 0x200},
        {"PMBUS_PS on ZM186: no consumed power", kPmbusPs, -1, SUBSYS_ZM186, 0x8 | 0x10 | 0x40 | 0x200},
        {"PMBUS_PS with a TPS53679 companion", kPmbusPs, kTps53679, kPlainBoard,
         0x1 | 0x8 | 0x10 | 0x20 | 0x40 | 0x200},
        {"PMBUS_PS_BBU", 57, -1, kPlainBoard, 0x8 | 0x10 | 0x20 | 0x40 | 0x200 | 0x400},
        {"SBS_BBU on ZM186 keeps consumed power", 58, -1, SUBSYS_ZM186,
         0x8 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200},
        {"LM5066 on ZM186 keeps consumed power", 63, -1, SUBSYS_ZM186, 0x8 | 0x20},
        {"ADM1191 on ZM186", 16, -1, SUBSYS_ZM186, 0x8},
        {"TPS53679 whose companion is a TPS53679", kTps53679, kTps53679, kPlainBoard, 0x1 | 0x8},
        {"TPS53679 alone", kTps53679, -1, kPlainBoard, 0x8},
        {"PMBUS_PS_TOLV_VPD", 70, -1, kPlainBoard, 0x800},
        {"CHASSIS_FAN_UMNG", 83, -1, kPlainBoard, 0},
        {"CHASSIS_FAN_UMNG with a TPS53679 companion", 83, kTps53679, kPlainBoard, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Placed p(c.type, c.board);
        // Declared outside the condition, because the device keeps a pointer to it that must still
        // be valid when the mask is asked for below.
        i2c_dev companion;
        if (c.companion >= 0) {
            companion.dev_info.type = static_cast<uint32_t>(c.companion);
            p.dev.companion = &companion;
        }
        dev_cap caps = 0xDEADBEEF;
        ASSERT_EQ(TAVIK_OK, id_get_dev_cap(&p.dev, &caps));
        EXPECT_EQ(c.caps, caps);
    }
}

// The firmware rows ask the companion's type, never the device's own.
TEST(DevCap, FirmwareAnswersComeFromTheCompanion) {
    // The second set is wider and has no bit of its own in the mask: companions 61 and 62 pass
    // id_support_dev_fw but leave the mask as it was.
    const Types fw_ver = {79};
    const Types dev_fw = {61, 62, 79};
    for (uint32_t t = 0; t < static_cast<uint32_t>(DEV_TYPE_COUNT); ++t) {
        SCOPED_TRACE("companion type " + std::to_string(t));
        // The device's own type stays fixed and gives just the temp bit, 0x40, so any change in
        // the answers comes from the companion. With type 79 the mask becomes 0x41.
        Placed p(kLm75);
        i2c_dev companion;
        companion.dev_info.type = t;
        p.dev.companion = &companion;
        EXPECT_EQ(fw_ver.count(t) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV, id_support_fw_ver(&p.dev));
        EXPECT_EQ(dev_fw.count(t) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV, id_support_dev_fw(&p.dev));
        dev_cap caps = 0;
        ASSERT_EQ(TAVIK_OK, id_get_dev_cap(&p.dev, &caps));
        EXPECT_EQ(fw_ver.count(t) ? 0x1u | 0x40u : 0x40u, caps);

        // The device's own type does not count without a companion.
        Placed alone(t);
        // Type 79 is the telling case here: accepted as a companion, refused when it is the device
        // itself.
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_support_fw_ver(&alone.dev));
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_support_dev_fw(&alone.dev));
    }
}

TEST(DevCap, PredicatesOutsideTheTableFollowTheType) {
    struct Case {
        const char* name;
        predicate supported;
        Types types;
    };
    const Types thresholds = {15};
    // Some sets follow from the rows above. "power" is the union of supplied and consumed power,
    // and "power_fae" is consumed power plus type 64. "qd_kw" is not a subset of the qd row: it
    // drops 81 and adds 67.
    const Case cases[] = {
        {"fan_speed_ctrl", id_support_fan_speed_ctrl, {15, 27, 60, 65, 66, 81, 82, 89}},
        {"fan_min_thresholds", id_support_fan_min_thresholds, thresholds},
        {"fan_max_thresholds", id_support_fan_max_thresholds, thresholds},
        {"fan_set_thresholds", id_support_fan_set_thresholds, thresholds},
        {"qd_kw", id_is_qd_kw, {27, 65, 66, 67, 68, 86}},
        {"orvn_dev", id_is_orvn_dev, {0, 14, 27, 65, 66, 67, 68, 81, 86}},
        {"lpc", id_support_lpc, {36, 38, 39, 40, 42, 49, 50, 51, 55, 71, 74, 75, 80, 88}},
        // The later kernel-driven monitors 63, 64, 73 and 79 are not in this answer.
        {"sysfs", id_support_sysfs, {53, 54, 56, 57, 58, 61, 62, 69, 70}},
        {"power_fae", id_support_power_fae, {16, 25, 43, 56, 57, 58, 63, 64}},
        {"power", id_support_power, {16, 21, 25, 26, 32, 43, 56, 57, 58, 63, 69}},
    };
    for (uint32_t t = 0; t < static_cast<uint32_t>(DEV_TYPE_COUNT); ++t) {
        SCOPED_TRACE("type " + std::to_string(t));
        // The default board matters for "power": type 16 passes here but is refused on ZM186, as
        // the next test shows.
        Placed p(t);
        for (const Case& c : cases)
            EXPECT_EQ(c.types.count(t) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV, c.supported(&p.dev)) << c.name;
    }
}

// On a ZM186 module the board-side monitors lose consumed power, and with it all power
// when they supply none; the supplies and the always-counted monitors keep theirs.
TEST(DevCap, Zm186DropsConsumedPowerOfBoardMonitors) {
    struct Case {
        uint32_t type;
        tavik_status consumed;
        tavik_status power;
    };
    // Type 56 loses consumed power but still supplies some, so power stays OK. Types 16, 25 and 43
    // supply none and lose both.
    const Case cases[] = {
        {16, TAVIK_UNSUPPORTED_DEV, TAVIK_UNSUPPORTED_DEV},
        {25, TAVIK_UNSUPPORTED_DEV, TAVIK_UNSUPPORTED_DEV},
        {43, TAVIK_UNSUPPORTED_DEV, TAVIK_UNSUPPORTED_DEV},
        {56, TAVIK_UNSUPPORTED_DEV, TAVIK_OK},
        {57, TAVIK_OK, TAVIK_OK},
        {58, TAVIK_OK, TAVIK_OK},
        {63, TAVIK_OK, TAVIK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        Placed p(c.type, SUBSYS_ZM186);
        EXPECT_EQ(c.consumed, id_support_consumed_power(&p.dev));
        EXPECT_EQ(c.power, id_support_power(&p.dev));
        // The per-device power report does not look at the board.
        EXPECT_EQ(TAVIK_OK, id_support_power_fae(&p.dev));
    }
    // A device outside any module is on no ZM186.
    Placed loose(16);
    // Type 16 is refused on ZM186, so OK here shows that a null parent is accepted and counts as
    // some other board.
    loose.dev.parent_subsystem = nullptr;
    EXPECT_EQ(TAVIK_OK, id_support_consumed_power(&loose.dev));
}

TEST(DevCap, FanDirectionFollowsTheBoardNotTheType) {
    for (uint32_t board = 0; board < static_cast<uint32_t>(SUBSYSTEM_TYPE_COUNT); ++board) {
        SCOPED_TRACE("board " + std::to_string(board));
        const tavik_status expected = board == 85 || board == 97 ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV;
        // One type without fan rows, one with fan speed and one with an empty mask: the type must
        // not sway the answer. The braces give the list a single element type, which its deduction
        // needs.
        for (uint32_t type : {kLm75, uint32_t{15}, uint32_t{83}}) {
            Placed p(type, board);
            EXPECT_EQ(expected, id_support_fan_direction(&p.dev)) << "type " << type;
        }
    }
    // Without a module there is no board to allow it, so even a fan type is refused. Consumed
    // power answers the other way round for a device without a module.
    Placed loose(15);
    loose.dev.parent_subsystem = nullptr;
    EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_support_fan_direction(&loose.dev));
}

TEST(DevCap, NullArgumentsAnswerBadParamsWithTheirCheckLine) {
    {
        dev_cap caps = 0xDEADBEEF;
        EXPECT_EQ(TAVIK_BAD_PARAMS, id_get_dev_cap(nullptr, &caps));
        // The check comes before any write, so a refused call leaves the caller's value as it was.
        EXPECT_EQ(0xDEADBEEFu, caps);
        Placed p(kPmbusPs);
        EXPECT_EQ(TAVIK_BAD_PARAMS, id_get_dev_cap(&p.dev, nullptr));
    }
    struct Case {
        const char* name;
        predicate supported;
    };
    const Case guarded[] = {
        {"id_support_fw_ver", id_support_fw_ver},
        {"id_support_fit_min_ver", id_support_fit_min_ver},
        {"id_support_fan_speed", id_support_fan_speed},
        {"id_support_volt", id_support_volt},
        {"id_support_temp", id_support_temp},
        {"id_is_qd", id_is_qd},
        {"id_support_battery", id_support_battery},
        {"id_support_alarm", id_support_alarm},
        {"id_support_ps_burnable", id_support_ps_burnable},
        {"id_support_vpd", id_support_vpd},
        {"id_support_fan_direction", id_support_fan_direction},
        {"id_support_fan_speed_ctrl", id_support_fan_speed_ctrl},
        {"id_support_fan_min_thresholds", id_support_fan_min_thresholds},
        {"id_support_fan_max_thresholds", id_support_fan_max_thresholds},
        {"id_support_fan_set_thresholds", id_support_fan_set_thresholds},
        {"id_is_qd_kw", id_is_qd_kw},
        {"id_is_orvn_dev", id_is_orvn_dev},
        {"id_support_lpc", id_support_lpc},
        {"id_support_sysfs", id_support_sysfs},
    };
    for (const Case& c : guarded) {
        SCOPED_TRACE(c.name);
        std::string text;
        tavik_status rc;
        {
            // Both guards live in this inner block, so the capture has ended and the debug level
            // is back before the expectations print anything. The text has to be copied out before
            // the block closes.
            DebugLevel dbg(2);
            CapturedOutput cap;
            rc = c.supported(nullptr);
            text = cap.out();
        }
        EXPECT_EQ(TAVIK_BAD_PARAMS, rc);
        // Position 0 means that nothing was printed ahead of the check line. The bracket after the
        // name closes it: without it, "id_is_qd" would also match a line from id_is_qd_kw.
        EXPECT_EQ(0u, text.find(std::string("-D- tavik: CHECK_PARAM: ") + c.name + "(")) << text;
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
