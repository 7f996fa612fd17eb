// CPLD registers by name on the simulated CPLD: reads and writes over the LPC window, the
// keep-alive's write with a keep mask and its toggle, and the refusals before any access.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/cpld.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/drivers/cpld_fixture.h"
#include "tests/sim/write_back_faults.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::CpldVia;
using tavik::test::kKeepAlive;
using tavik::test::kVer2;
using tavik::test::RegCpld;
using Access = tavik::sim::CpldChip::Access;

TEST(CpldNamedRegs, ReadAndWriteByNameOverLpc) {
    RegCpld t(CpldVia::lpc);
    uint8_t value = 0;
    ASSERT_EQ(id_cpld_read_reg(&t.dev, "CPLD2_VER_REG", &value), TAVIK_OK);
    EXPECT_EQ(value, 0x45);
    value = 0x5A;
    ASSERT_EQ(id_cpld_write_reg(&t.dev, "KEEPALIVE", &value), TAVIK_OK);
    EXPECT_EQ(t.chip->reg(kKeepAlive), 0x5A);
    // A prefix finds the first row that begins with it.
    ASSERT_EQ(id_cpld_read_reg(&t.dev, "CPLD2", &value), TAVIK_OK);
    EXPECT_EQ(value, 0x45);
    EXPECT_EQ(t.chip->log().back().addr, kVer2);
}

// The keep-alive of the management microcontroller: start sets bit 4 and keeps the rest, stop
// clears it, notify flips bit 5.
TEST(CpldNamedRegs, KeepMaskAndToggle) {
    const struct {
        const char* what;
        bool toggle;
        uint8_t start;
        uint8_t mask;
        uint8_t value;
        uint8_t want;
    } cases[] = {
        {"start on 0x2F", false, 0x2F, 0xEF, 0x10, 0x3F},
        {"stop on 0x3F", false, 0x3F, 0xEF, 0x00, 0x2F},
        {"notify on 0x10", true, 0x10, 0xDF, 0, 0x30},
        {"notify on 0x30", true, 0x30, 0xDF, 0, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegCpld t(CpldVia::lpc);
        t.chip->set_reg(kKeepAlive, c.start);
        uint8_t value = c.value;
        if (c.toggle) {
            ASSERT_EQ(id_cpld_toggle_reg(&t.dev, "KEEPALIVE", c.mask, 0), TAVIK_OK);
        } else {
            ASSERT_EQ(id_cpld_write_reg_with_mask(&t.dev, "KEEPALIVE", c.mask, &value), TAVIK_OK);
            EXPECT_EQ(value, c.want) << "the caller's byte holds what was written";
        }
        EXPECT_EQ(t.chip->reg(kKeepAlive), c.want);
        const std::vector<Access> log = t.chip->log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_FALSE(log[0].write);
        EXPECT_TRUE(log[1].write);
        EXPECT_EQ(log[1].value, c.want);
    }
}

// A CPLD that stops driving the bus reads 0xFF: the keep mask's and the toggle's read is read
// again when it gives 0xFF, and the byte stands only when a second read agrees or a third agrees
// with the second; otherwise nothing is written and the answer is TAVIK_CR_ERROR.
TEST(CpldNamedRegs, KeepMaskAndToggleReadA0xFFAgain) {
    const struct {
        const char* what;
        uint8_t held;
        std::vector<uint8_t> answers;  // what the window answers first for the register
        tavik_status rc;
        size_t reads;
    } cases[] = {
        {"0xFF once", 0x2F, {0xFF}, TAVIK_OK, 3},
        {"0xFF held", 0xFF, {}, TAVIK_OK, 2},
        {"0xFF, the register, then another byte", 0x2F, {0xFF, 0x2F, 0x3F}, TAVIK_CR_ERROR, 3},
    };
    for (bool toggle : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(toggle ? "toggle: " : "keep mask: ") + c.what);
            RegCpld t(CpldVia::lpc);
            t.chip->set_reg(kKeepAlive, c.held);
            tavik::sim::answer_port_reads(t.s.sim, t.chip, kKeepAlive, c.answers);
            uint8_t value = 0x10;
            const tavik_status rc = toggle ? id_cpld_toggle_reg(&t.dev, "KEEPALIVE", 0xDF, 0)
                                           : id_cpld_write_reg_with_mask(&t.dev, "KEEPALIVE", 0xEF, &value);
            EXPECT_EQ(rc, c.rc);
            const std::vector<Access> writes = t.chip->writes();
            EXPECT_EQ(t.chip->log().size() - writes.size(), c.reads);
            if (c.rc != TAVIK_OK) {
                EXPECT_TRUE(writes.empty());
                EXPECT_EQ(value, 0x10);
                continue;
            }
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].value, toggle ? c.held ^ 0x20 : (c.held & 0xEF) | 0x10);
        }
    }
}

TEST(CpldNamedRegs, RefusalsTouchNothing) {
    tavik::test::DebugLevel quiet(0);
    {
        SCOPED_TRACE("an I2C CPLD is not reached by name");
        RegCpld t(CpldVia::i2c);
        uint8_t value = 1;
        EXPECT_EQ(id_cpld_read_reg(&t.dev, "KEEPALIVE", &value), TAVIK_BAD_BUS_TYPE);
        EXPECT_EQ(id_cpld_write_reg(&t.dev, "KEEPALIVE", &value), TAVIK_BAD_BUS_TYPE);
        EXPECT_EQ(id_cpld_write_reg_with_mask(&t.dev, "KEEPALIVE", 0xEF, &value), TAVIK_BAD_BUS_TYPE);
        EXPECT_EQ(id_cpld_toggle_reg(&t.dev, "KEEPALIVE", 0xDF, 0), TAVIK_BAD_BUS_TYPE);
        EXPECT_EQ(t.accesses(), 0u);
    }
    {
        SCOPED_TRACE("an unknown name, a missing state");
        RegCpld t(CpldVia::lpc);
        uint8_t value = 1;
        EXPECT_EQ(id_cpld_write_reg(&t.dev, "NO_SUCH_REG", &value), TAVIK_BAD_REG_NAME);
        EXPECT_EQ(id_cpld_toggle_reg(&t.dev, "NO_SUCH_REG", 0xDF, 0), TAVIK_BAD_REG_NAME);
        EXPECT_EQ(id_cpld_read_reg(&t.dev, nullptr, &value), TAVIK_BAD_PARAMS);
        t.dev.extra_info.reset();
        EXPECT_EQ(id_cpld_read_reg(&t.dev, "KEEPALIVE", &value), TAVIK_BAD_PARAMS);
        EXPECT_EQ(t.accesses(), 0u);
    }
    {
        SCOPED_TRACE("a failed read writes nothing");
        RegCpld t(CpldVia::lpc);
        t.s.sim.set_iopl_allowed(false);
        uint8_t value = 0x10;
        EXPECT_NE(id_cpld_write_reg_with_mask(&t.dev, "KEEPALIVE", 0xEF, &value), TAVIK_OK);
        EXPECT_NE(id_cpld_toggle_reg(&t.dev, "KEEPALIVE", 0xDF, 0), TAVIK_OK);
        EXPECT_TRUE(t.chip->writes().empty());
        EXPECT_EQ(value, 0x10);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
