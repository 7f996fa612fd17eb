// The access logs of the CPLD and expander chip models stay within their bound over a long
// run and keep the most recent accesses, as the bus log does.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/chips/cpld.h"
#include "sim/chips/pca95xx.h"
#include "sim/sim_host.h"
#include "tree/catalogue.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CpldChip;
using tavik::sim::Pca9555;

constexpr size_t kLimit = 16;
constexpr int kAccesses = 1000;

TEST(ChipLogs, ExpanderKeepsItsMostRecentAccesses) {
    Pca9555 chip;
    chip.set_log_limit(kLimit);
    for (int i = 0; i < kAccesses; ++i) {
        const uint8_t write[] = {Pca9555::kOutput, uint8_t(i)};
        ASSERT_TRUE(chip.on_write(write, sizeof write));
        ASSERT_LE(chip.log().size(), kLimit) << i;
    }
    ASSERT_FALSE(chip.log().empty());
    EXPECT_EQ(chip.log().back().data, std::vector<uint8_t>{uint8_t(kAccesses - 1)});
    EXPECT_EQ(chip.reg(Pca9555::kOutput), uint8_t(kAccesses - 1));
}

TEST(ChipLogs, CpldKeepsItsMostRecentAccesses) {
    const cpld_reg_map map{};
    CpldChip chip(map);
    chip.add_register(0x30, 0x00);
    chip.set_log_limit(kLimit);
    for (int i = 0; i < kAccesses; ++i) {
        chip.write(0x30, uint8_t(i));
        ASSERT_EQ(chip.read(0x30), uint8_t(i));
        ASSERT_LE(chip.log().size(), kLimit) << i;
    }
    ASSERT_GE(chip.log().size(), 2u);
    const CpldChip::Access& last = chip.log().back();
    EXPECT_FALSE(last.write);
    EXPECT_EQ(last.value, uint8_t(kAccesses - 1));
    EXPECT_TRUE(chip.log()[chip.log().size() - 2].write);
}

// Unless a test sets one, a model's log takes the host's bound.
TEST(ChipLogs, DefaultBoundIsTheHosts) {
    Pca9555 chip;
    const size_t n = tavik::sim::SimHost::kDefaultLogLimit + 10;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t write[] = {Pca9555::kOutput, uint8_t(i)};
        chip.on_write(write, sizeof write);
    }
    EXPECT_LE(chip.log().size(), tavik::sim::SimHost::kDefaultLogLimit);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
