// The simulated kernel's hwmon drivers (files per client, set and failed by the test) and the PMBus rail
// model.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "sim/chips/pmbus_rail.h"
#include "sim/sim_kernel.h"
#include "tests/sim/i2c_xfer.h"

namespace tavik::sim {
namespace {

// What a read of the whole file gives: its text, or "E<errno>".
std::string read_file(const std::string& path) {
    int fd = host().open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "E" + std::to_string(errno);
    char buf[64] = {};
    ssize_t n = host().read(fd, buf, sizeof(buf) - 1);
    const int err = errno;
    host().close(fd);
    return n < 0 ? "E" + std::to_string(err) : std::string(buf, static_cast<size_t>(n));
}

TEST(SimHwmon, BindingMakesTheFilesEachClientKeepsItsValues) {
    SimScope s;
    SimKernel kernel(s.sim);
    kernel.add_bus(5);
    const char* const names[] = {"temp1_input", "temp1_max", nullptr};
    kernel.add_hwmon_driver("lm90", names);
    const std::string a = SimKernel::hwmon_file(5, 0x4c, "temp1_input");
    const std::string b = SimKernel::hwmon_file(5, 0x4d, "temp1_input");
    EXPECT_EQ(a, "/sys/bus/i2c/devices/i2c-5/5-004c/hwmon/hwmon0/temp1_input");
    kernel.set_hwmon(5, 0x4c, "temp1_input", "45000\n");
    EXPECT_FALSE(s.sim.exists(a));  // no client yet

    kernel.add_client(5, 0x4c, "lm90");
    kernel.add_client(5, 0x4d, "lm90");
    EXPECT_EQ(read_file(a), "45000\n");
    EXPECT_EQ(read_file(b), "0\n");
    EXPECT_EQ(read_file(SimKernel::hwmon_file(5, 0x4c, "temp1_max")), "0\n");
    kernel.set_hwmon(5, 0x4d, "temp1_input", "-3000\n");
    EXPECT_EQ(read_file(b), "-3000\n");
    EXPECT_EQ(read_file(a), "45000\n");

    // A chip that stopped answering: the open works, the read fails; then it answers again.
    kernel.fail_hwmon(5, 0x4c, "temp1_input", ENODATA);
    EXPECT_EQ(read_file(a), "E" + std::to_string(ENODATA));
    EXPECT_EQ(read_file(b), "-3000\n");
    kernel.fail_hwmon(5, 0x4c, "temp1_input", 0);
    EXPECT_EQ(read_file(a), "45000\n");
}

TEST(SimHwmon, PmbusRailPagesWordsAndBlocks) {
    SimScope s;
    auto rail = std::make_shared<PmbusRail>(2, 0x21);
    s.sim.add_chip(6, 0x60, rail);
    rail->set_word(PmbusRail::kReadVout, 0x1333, 0);
    rail->set_word(PmbusRail::kReadVout, 0x0E66, 1);
    rail->set_model({0x79, 0x36});
    auto read = [](uint8_t cmd, size_t len) {
        Xfer x;
        x.write(0x60, {cmd}).read(0x60, len);
        EXPECT_EQ(x.run(6), 2);
        return x.bufs[1];
    };
    auto page = [](uint8_t p) { return Xfer().write(0x60, {0x00, p}).run(6); };
    EXPECT_EQ(page(1), 1);
    EXPECT_EQ(read(PmbusRail::kReadVout, 2), (std::vector<uint8_t>{0x66, 0x0E}));
    EXPECT_EQ(read(PmbusRail::kVoutMode, 1), (std::vector<uint8_t>{0x21}));
    EXPECT_EQ(read(PmbusRail::kMfrModel, 3), (std::vector<uint8_t>{0x02, 0x79, 0x36}));
    EXPECT_LT(page(2), 0);  // no third page
    EXPECT_EQ(rail->page(), 1);
}

}  // namespace
}  // namespace tavik::sim
