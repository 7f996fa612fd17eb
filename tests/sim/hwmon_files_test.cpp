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
namespace TAVIK_UNITY_ID {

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

// A chip model gives the texts of a client's files when they are read; what the test sets wins,
// and giving the texts anew drops what was set before.
TEST(SimHwmon, ChipModelTextsAndWhatTheTestSets) {
    SimScope s;
    SimKernel kernel(s.sim);
    kernel.add_bus(5);
    const char* const names[] = {"in1_input", "in1_label", "temp1_input", nullptr};
    kernel.add_hwmon_driver("ucd9224", names);
    kernel.set_hwmon(5, 0x40, "in1_input", "1\n");
    int asked = 0;
    kernel.set_hwmon_texts(5, 0x40, [&](const std::string& attr) {
        ++asked;
        return attr == "in1_label" ? std::string("VDD\n") : attr + "\n";
    });
    kernel.add_client(5, 0x40, "ucd9224");
    kernel.add_client(5, 0x41, "ucd9224");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(read_file(SimKernel::hwmon_file(5, 0x40, "in1_input")), "in1_input\n");
    EXPECT_EQ(read_file(SimKernel::hwmon_file(5, 0x40, "in1_label")), "VDD\n");
    EXPECT_EQ(read_file(SimKernel::hwmon_file(5, 0x41, "in1_label")), "0\n");  // no model there
    kernel.set_hwmon(5, 0x40, "temp1_input", "45000\n");
    EXPECT_EQ(read_file(SimKernel::hwmon_file(5, 0x40, "temp1_input")), "45000\n");
    EXPECT_EQ(asked, 2);
    kernel.fail_hwmon(5, 0x40, "in1_label", EIO);
    EXPECT_EQ(read_file(SimKernel::hwmon_file(5, 0x40, "in1_label")), "E" + std::to_string(EIO));
}

// A bound client's files are made when first looked at, yet list as if bound at once: the
// driver's files in its order, then the chip's own, also those given after the binding.
TEST(SimHwmon, ClientFilesListInBindingOrder) {
    SimScope s;
    SimKernel kernel(s.sim);
    kernel.add_bus(5);
    SimDriver d;
    d.files = {{"hwmon/hwmon0/temp1_input", "41000\n", {}}, {"alarms", "0\n", {}}};
    kernel.add_driver("lm90", d);
    kernel.add_client_files(5, 0x4c, {{"regs/r1", "1\n", {}}});
    kernel.add_client(5, 0x4c, "lm90");
    kernel.add_client_files(5, 0x4c, {{"regs/r2", "2\n", {}}, {"mode", "m\n", {}}});
    // The driver changed after the binding: the client keeps the files it bound with.
    kernel.add_driver("lm90", SimDriver{});

    std::vector<std::string> names;
    ASSERT_EQ(host().list_dir(SimKernel::client_dir(5, 0x4c).c_str(), names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "driver", "hwmon", "alarms", "regs", "mode"}));
    ASSERT_EQ(host().list_dir((SimKernel::client_dir(5, 0x4c) + "/regs").c_str(), names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(read_file("/sys/bus/i2c/devices/5-004c/hwmon/hwmon0/temp1_input"), "41000\n");

    int fd = host().open((SimKernel::bus_dir(5) + "/delete_device").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(host().write(fd, "0x4c\n", 5), 5);
    host().close(fd);
    EXPECT_FALSE(s.sim.exists(SimKernel::client_dir(5, 0x4c)));
    EXPECT_FALSE(s.sim.exists("/sys/bus/i2c/devices/5-004c"));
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

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::sim
