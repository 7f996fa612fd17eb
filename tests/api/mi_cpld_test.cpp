// The CPLD calls of the management interface on simulated chassis: a root CPLD by its number,
// raw and named registers, the module and system listings with their limits, the versions a
// switch ASIC tells for its firmware-access CPLDs, the field upgrade, the fan direction and
// the fixed-system question.

#include "api/mi_cpld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "sim/asic_regs.h"
#include "sim/chips/cpld.h"
#include "tests/api/sim_handle.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;
using tavik::test::SimHandle;

// Register offsets in the simulated CPLD. The versions of CPLD 1 and CPLD 2 are read from 0x00 and
// 0x01.
constexpr uint8_t kCpld1Ver = 0x00, kCpld2Ver = 0x01, kUpgrade = 0x34, kKeepAlive = 0x41;

// CPLD numbers start at 1 and end at the board's count, here 2. Different values in the two
// version registers show which one a number selects.
TEST(MiCpld, RootCpldByNumber) {
    SimHandle h(SYS_ZM171, true);
    ASSERT_FALSE(h.chassis.cplds.empty());
    auto& cpld = *h.chassis.cplds.front();  // the management board's LPC window
    cpld.set_reg(kCpld1Ver, 0x21);
    cpld.set_reg(kCpld2Ver, 0x37);
    uint8_t version = 0;
    ASSERT_EQ(mi_cpld_get_version(h.handle, 1, &version), TAVIK_OK);
    EXPECT_EQ(version, 0x21);
    ASSERT_EQ(mi_cpld_get_version(h.handle, 2, &version), TAVIK_OK) << "the last of the board's two";
    EXPECT_EQ(version, 0x37);
    uint16_t pn = 0;
    ASSERT_EQ(mi_cpld_get_pn(h.handle, 1, &pn), TAVIK_OK);
    // Level 1 lets the error lines through that the loop compares.
    DebugLevel errors(1);
    // The numbers just below and just above the valid range of 1 to 2.
    for (uint8_t n : {0, 3}) {
        CapturedOutput capture;
        EXPECT_EQ(mi_cpld_get_version(h.handle, n, &version), TAVIK_BAD_PARAMS) << int(n);
        EXPECT_EQ(mi_cpld_set_upgrade(h.handle, n, 1), TAVIK_BAD_PARAMS) << int(n);
        const std::string line = "-E- tavik: Incorrect cpld_num " + std::to_string(n) + " for subsystem \n";
        // Both calls print the same line, and the capture is new in each round, so it holds
        // exactly two.
        EXPECT_EQ(capture.out(), line + line);
    }
    EXPECT_EQ(mi_cpld_get_version(h.handle, 1, nullptr), TAVIK_BAD_PARAMS);
}

// The upgrade register is always the first CPLD's; an LPC CPLD takes nothing.
TEST(MiCpld, UpgradeUsesTheFirstCpld) {
    SimHandle h(SYS_ZM182);
    // The log already has entries from opening the handle, so the loop below starts after them.
    const size_t ports = h.s.sim.port_accesses().size();
    DebugLevel traces(2);
    CapturedOutput capture;
    // The number 3 is accepted and then has no effect on the choice: the trace must still name
    // CPLD1_MGMT.
    EXPECT_EQ(mi_cpld_set_upgrade(h.handle, 3, 1), TAVIK_OK);
    const std::string out = capture.out();
    EXPECT_NE(out.find("id_cpld_set_upgrade("), std::string::npos) << out;
    EXPECT_NE(out.find("dev=CPLD1_MGMT "), std::string::npos) << out;
    EXPECT_EQ(out.find("dev=CPLD_SWITCH_BRD2"), std::string::npos) << out;
    const auto& log = h.s.sim.port_accesses();
    // Reads would be allowed; only a write fails the test.
    for (size_t i = ports; i < log.size(); ++i)
        EXPECT_FALSE(log[i].write) << "an LPC CPLD is not written: port " << log[i].port;
}

TEST(MiCpld, RawAndNamedRegisters) {
    SimHandle h(SYS_ZM171, true);
    auto& cpld = *h.chassis.cplds.front();
    const uint32_t tor = h.dev("/CPLD_TOR");
    uint8_t value = 0;
    ASSERT_EQ(mi_cpld_set(h.handle, tor, kUpgrade, 0x5A), TAVIK_OK);
    // Looks into the simulated chip directly, so a matching error in set and get cannot hide.
    EXPECT_EQ(cpld.reg(kUpgrade), 0x5A);
    ASSERT_EQ(mi_cpld_get(h.handle, tor, kUpgrade, &value), TAVIK_OK);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(mi_cpld_get(h.handle, 0xFF77, kUpgrade, &value), TAVIK_HASH_NOT_EXIST_MEM);

    cpld.set_reg(kKeepAlive, 0x2F);
    value = 0x10;
    // Operation 2 keeps the bits under the mask, ORs in the value and hands the result back: (0x2F
    // & 0xEF) | 0x10 = 0x3F.
    ASSERT_EQ(mi_cpld_write_reg_with_mask(h.handle, "KEEPALIVE", 2, 0xEF, &value), TAVIK_OK);
    EXPECT_EQ(value, 0x3F);
    EXPECT_EQ(cpld.reg(kKeepAlive), 0x3F);
    // 0x3F & 0xDF = 0x1F, so bit 0x20 ends up clear and the other bits stay.
    ASSERT_EQ(mi_cpld_toggle_reg(h.handle, "KEEPALIVE", 0xDF, 7), TAVIK_OK);
    EXPECT_EQ(cpld.reg(kKeepAlive), 0x1F);
    value = 0;
    // Operation 0 only reads. The mask of 0 does not matter, as the whole 0x1F comes back.
    ASSERT_EQ(mi_cpld_write_reg_with_mask(h.handle, "KEEPALIVE", 0, 0, &value), TAVIK_OK);
    EXPECT_EQ(value, 0x1F);
    value = 0x44;
    // Operation 1 writes the whole value and ignores the mask; a mask of 0 still stores 0x44.
    ASSERT_EQ(mi_cpld_write_reg_with_mask(h.handle, "KEEPALIVE", 1, 0, &value), TAVIK_OK);
    EXPECT_EQ(cpld.reg(kKeepAlive), 0x44);
    const size_t ports = h.s.sim.port_access_count();
    value = 0x99;
    // An unknown operation answers TAVIK_OK, so the status does not tell a caller that nothing was
    // done.
    EXPECT_EQ(mi_cpld_write_reg_with_mask(h.handle, "KEEPALIVE", 3, 0, &value), TAVIK_OK);
    EXPECT_EQ(value, 0x99);
    EXPECT_EQ(h.s.sim.port_access_count(), ports) << "another operation touches nothing";
    EXPECT_EQ(mi_cpld_write_reg_with_mask(h.handle, nullptr, 0, 0, &value), TAVIK_BAD_PARAMS);

    SimHandle no_tor(SYS_ZM182);
    // The named register needs its device; a chassis without it fails before any register is
    // reached.
    EXPECT_EQ(mi_cpld_toggle_reg(no_tor.handle, "KEEPALIVE", 0xDF, 0), TAVIK_NOT_EXIST_DEV);
}

TEST(MiCpld, ModuleAndSystemListings) {
    {
        SimHandle h(SYS_ZM171, true);
        uint8_t count = 0;
        // 255 is the root's handle, and also what the listings below report for it.
        ASSERT_EQ(mi_cpld_get_total_num(h.handle, 255, &count), TAVIK_OK);
        EXPECT_EQ(count, 2);
        std::vector<system_comp_entry> entries(3, system_comp_entry{});
        // Starts at 9 so that the count of 1 must have been written by the call.
        uint32_t n = 9;
        ASSERT_EQ(mi_get_all_system_cplds(h.handle, 3, &n, entries.data()), TAVIK_OK);
        ASSERT_EQ(n, 1u) << "a fixed box: the root only";
        EXPECT_EQ(entries[0].hndl, 255u);
        EXPECT_STREQ(entries[0].name, "");
        EXPECT_EQ(entries[0].list.count, 2u);
        EXPECT_STREQ(entries[0].list.names[1], "CPLD_SWB_UNIFIED");
        EXPECT_EQ(mi_get_all_system_cplds(h.handle, 0, &n, entries.data()), TAVIK_BAD_PARAMS);
    }
    SimHandle h(SYS_ZM167);
    std::vector<system_comp_entry> entries(42, system_comp_entry{});
    uint32_t n = 0;
    ASSERT_EQ(mi_get_all_system_cplds(h.handle, 42, &n, entries.data()), TAVIK_OK);
    ASSERT_GT(n, 2u);
    EXPECT_STREQ(entries[1].name, "S01") << "the first module of the list counts";
    // Cleared again, since the full listing above would otherwise look like a write past the
    // maximum.
    entries.assign(42, system_comp_entry{});
    // A maximum that is too small is an error, but the entries that fit are filled in and counted:
    // n is 1 and the root is valid.
    EXPECT_EQ(mi_get_all_system_cplds(h.handle, 1, &n, entries.data()), TAVIK_BAD_PARAMS);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(entries[0].hndl, 255u);
    EXPECT_EQ(entries[1].list.count, 0u) << "nothing written past the maximum";

    dev_name_list list{};
    ASSERT_EQ(mi_get_all_cplds(h.handle, h.module("/L01"), &list), TAVIK_OK);
    ASSERT_EQ(list.count, 2u);
    EXPECT_STREQ(list.names[1], "CPLD_PORT1");
}

// A leaf's firmware-access CPLD answers through the leaf's switch ASIC, which is not named
// "QD" on this board.
TEST(MiCpld, VersionThroughTheSwitchAsic) {
    SimHandle h(SYS_ZM167);
    auto asic = h.chassis.asics.at("/L01/HDB2-1");
    // Only the ASIC knows this version, so reading 0x2C proves the path through it.
    asic->set_cpld_version(0, 0x2C);
    uint8_t version = 0;
    ASSERT_EQ(mi_get_cpld_version(h.handle, h.module("/L01"), "CPLD_PORT1", &version), TAVIK_OK);
    EXPECT_EQ(version, 0x2C);
    ASSERT_FALSE(asic->reads().empty());
    const auto& read = asic->reads().back();
    EXPECT_EQ(read.reg, "msci_reg");
    // The index field is 0 for CPLD 0, which leaves all eight request bytes at 0.
    EXPECT_EQ(read.request, std::vector<uint8_t>(8, 0)) << "CPLD index 0 in byte 3, high nibble";

    asic->fail("msci_reg");
    DebugLevel errors(1);
    CapturedOutput capture;
    EXPECT_EQ(mi_get_cpld_version(h.handle, h.module("/L01"), "CPLD_PORT1", &version), TAVIK_CR_ERROR);
    // The 0x2C of the first call is gone: a failed read clears the caller's version instead of
    // leaving a stale one.
    EXPECT_EQ(version, 0);
    EXPECT_NE(capture.out().find("-E- orvn_i2c_read_attr_cached failed read msci register"),
              std::string::npos);
    // The register still fails here, so the different status shows that the name is looked up
    // before the ASIC is read.
    EXPECT_EQ(mi_get_cpld_version(h.handle, h.module("/L01"), "CPLD_NONE", &version), TAVIK_NOT_EXIST_DEV);
}

TEST(MiCpld, FanDirectionAndFixedSystem) {
    SimHandle h(SYS_ZM171, true);
    // Forgets the calls made by the open, so the zero below covers only the two refused ones.
    h.s.sim.reset_calls();
    uint32_t direction = 7;
    EXPECT_EQ(mi_cpld_get_fan_direction(h.handle, 9, &direction), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_cpld_get_fan_direction(h.handle, 0, &direction), TAVIK_BAD_PARAMS);
    // A refused fan number leaves the caller's value as it was.
    EXPECT_EQ(direction, 7u);
    EXPECT_EQ(h.s.sim.total_hardware_calls(), 0u);
    // Starts at 7 so that the 0 must come from the call; the status is TAVIK_OK, and the answer is
    // only in this value.
    int32_t fixed = 7;
    EXPECT_EQ(mi_is_fixed(h.handle, &fixed), TAVIK_OK);
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(mi_is_fixed(h.handle, nullptr), TAVIK_BAD_PARAMS);
}

// The upgrade is handed to an external program. The test checks the exact argument list, in which
// the image path is the last argument.
TEST(MiCpld, FieldUpgradeThroughTheModule) {
    SimHandle h(SYS_ZM171, true);
    h.s.sim.add_dir("/images");
    h.s.sim.add_file("/images/tor.jed", "jed");
    ASSERT_EQ(mi_update_cpld(h.handle, 255, "CPLD_TOR", "/images/tor.jed"), TAVIK_OK);
    // Exactly one run, so nothing is started before or after the updater.
    ASSERT_EQ(h.s.sim.runs().size(), 1u);
    EXPECT_EQ(h.s.sim.runs()[0],
              (std::vector<std::string>{"/usr/bin/cpldupdate", "--dev", "orvnsw-1", "/images/tor.jed"}));
    EXPECT_EQ(mi_update_cpld(h.handle, 255, "CPLD_TOR", nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
