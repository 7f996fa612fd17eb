// The simulated kernel I2C side: new_device/delete_device requests, client binding, driver files.

#include "sim/sim_kernel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tavik::sim {
namespace {
namespace TAVIK_UNITY_ID {

// What a shell "echo <line> > <file>" does.
bool echo_to(const std::string& file, const std::string& line) {
    // O_CREAT is not passed, so the target has to exist already; a path that cannot be opened
    // gives false instead of a new file.
    int fd = host().open(file.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    std::string text = line + "\n";
    // True means only that all the bytes were taken, newline included. It does not mean the
    // request was acted on: malformed new_device lines further down also give true.
    bool ok = host().write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    host().close(fd);
    return ok;
}

std::vector<std::string> list(const std::string& dir) {
    std::vector<std::string> names;
    // The result of list_dir is dropped, so an empty vector alone does not prove that the
    // directory exists. A test that cares asks access() as well.
    host().list_dir(dir.c_str(), names);
    return names;
}

SimDriver lm90_driver(SimBind bind = SimBind::now) {
    SimDriver d;
    d.bind = bind;
    // Each entry is a path below the client's directory, its starting text and a handler. The
    // handler is left empty here, so reads give the text back.
    d.files = {{"hwmon/hwmon4/temp1_input", "41000\n", {}}, {"alarms", "0\n", {}}};
    return d;
}

TEST(SimKernel, NewDeviceInstantiatesAndBindsDeleteDeviceRemoves) {
    SimScope s;
    SimKernel k(s.sim);
    k.add_bus(3);
    k.add_driver("lm90", lm90_driver());

    ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-3/new_device", "lm90 0x4c"));
    EXPECT_TRUE(k.has_client(3, 0x4c));
    EXPECT_TRUE(k.is_bound(3, 0x4c));
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/i2c-3/3-004c/name"), "lm90\n");
    // The devices list reaches the same client through its link, files included.
    EXPECT_TRUE(s.sim.is_symlink("/sys/bus/i2c/devices/3-004c"));
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/3-004c/hwmon/hwmon4/temp1_input"), "41000\n");
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/3-004c/alarms"), "0\n");
    EXPECT_EQ(list("/sys/bus/i2c/devices/i2c-3/3-004c/driver"), std::vector<std::string>{});
    EXPECT_EQ(host().access("/sys/bus/i2c/devices/i2c-3/3-004c/driver", F_OK), 0);

    ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-3/delete_device", "0x4c"));
    EXPECT_FALSE(k.has_client(3, 0x4c));
    EXPECT_FALSE(s.sim.exists("/sys/bus/i2c/devices/3-004c"));
    EXPECT_FALSE(s.sim.exists("/sys/bus/i2c/devices/i2c-3/3-004c"));
    EXPECT_TRUE(s.sim.exists("/sys/bus/i2c/devices/i2c-3/new_device"));

    // A log entry is the bus number, the request file's name and the line written, without the
    // newline that echo_to added.
    EXPECT_EQ(k.requests(), (std::vector<std::string>{"3 new_device lm90 0x4c", "3 delete_device 0x4c"}));
}

TEST(SimKernel, LateDriverBindsOnlyWhenAsked) {
    SimScope s;
    SimKernel k(s.sim);
    k.add_bus(5);
    k.add_driver("dps460", lm90_driver(SimBind::on_request));

    ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-5/new_device", "dps460 0x58"));
    EXPECT_TRUE(k.has_client(5, 0x58));
    // With SimBind::on_request the client exists straight away, but it has neither the driver
    // entry nor the driver's files until bind() is called.
    EXPECT_FALSE(k.is_bound(5, 0x58));
    EXPECT_FALSE(s.sim.exists("/sys/bus/i2c/devices/i2c-5/5-0058/driver"));
    EXPECT_FALSE(s.sim.exists("/sys/bus/i2c/devices/5-0058/alarms"));

    EXPECT_TRUE(k.bind(5, 0x58));
    // bind() returns true only when it changes something, so a second call on a bound client gives
    // false.
    EXPECT_FALSE(k.bind(5, 0x58));
    EXPECT_TRUE(k.is_bound(5, 0x58));
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/5-0058/alarms"), "0\n");
}

TEST(SimKernel, UnknownDriverNeverBindsAndBadRequestsChangeNothing) {
    SimScope s;
    SimKernel k(s.sim);
    k.add_bus(2);
    // No driver is registered in this test. The client is still created from the request, and
    // bind() then fails because nothing matches its name.
    ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-2/new_device", "nosuchdrv 0x10"));
    EXPECT_TRUE(k.has_client(2, 0x10));
    EXPECT_FALSE(k.bind(2, 0x10));
    EXPECT_FALSE(s.sim.exists("/sys/bus/i2c/devices/2-0010/driver"));

    // In turn: no address, an address above the 7-bit maximum of 0x7f, a word too many, and an
    // address that is not a number. None may leave a client behind.
    for (const char* line : {"lm90", "lm90 0x80", "lm90 0x4c extra", "lm90 zz"}) {
        ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-2/new_device", line));
    }
    // No client sits at 0x11, so this must not disturb the one at 0x10, which the listing below
    // still shows.
    ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-2/delete_device", "0x11"));
    EXPECT_EQ(list("/sys/bus/i2c/devices/i2c-2"),
              (std::vector<std::string>{"new_device", "delete_device", "2-0010"}));
}

TEST(SimKernel, ExistingClientKeepsItsDriverOnASecondRequest) {
    SimScope s;
    SimKernel k(s.sim);
    k.add_bus(3);
    k.add_driver("lm90", lm90_driver());
    k.add_client(3, 0x4c, "lm90");
    EXPECT_TRUE(k.is_bound(3, 0x4c));

    // The address is taken, so the request is accepted as a write but replaces nothing: the name
    // stays lm90 rather than becoming lm87.
    ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-3/new_device", "lm87 0x4c"));
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/3-004c/name"), "lm90\n");
}

TEST(SimKernel, DriverFileBackedByChipModel) {
    SimScope s;
    SimKernel k(s.sim);
    k.add_bus(3);
    int setpoint = 12000;
    SimDriver d;
    FileHandler h;
    // Both lambdas capture setpoint by reference, so the file and the variable share one value.
    // The variable has to outlive every read and write of the file.
    h.on_read = [&](const std::string&) { return std::to_string(setpoint) + "\n"; };
    // The data arrives with echo_to's newline; std::stoi stops there, so "11800\n" gives 11800.
    h.on_write = [&](const std::string&, off_t, const std::string& data) { setpoint = std::stoi(data); };
    d.files = {{"hwmon/hwmon0/in1_input", "", h}};
    k.add_driver("pmbus", d);
    k.add_client(3, 0x20, "pmbus");

    const std::string path = "/sys/bus/i2c/devices/3-0020/hwmon/hwmon0/in1_input";
    EXPECT_EQ(s.sim.file(path), "12000\n");
    ASSERT_TRUE(echo_to(path, "11800"));
    EXPECT_EQ(setpoint, 11800);
    EXPECT_EQ(s.sim.file(path), "11800\n");
}

// Buses and clients appear when first looked at, listed as if made when asked for: a client
// before its bus, a bus asked for again, a client added after the first look, request files a
// test took away, and entries still held back when their directory goes.
TEST(SimKernel, EntriesMadeOnFirstLookKeepTheOrderAskedFor) {
    SimScope s;
    SimKernel k(s.sim);
    k.add_driver("lm90", lm90_driver());
    // Adding a client to bus 7 before the bus itself already fixes the place of i2c-7 in the list,
    // and puts 7-0010 ahead of the request files inside it.
    k.add_client(7, 0x10, "lm90");
    k.add_bus(3);
    k.add_client(3, 0x4c, "lm90");
    k.add_bus(7);
    k.add_bus(3);
    // holds() does not count as a look: it is false for entries that were added but not yet made,
    // and asking does not make them.
    EXPECT_FALSE(s.sim.holds("/sys/bus/i2c/devices/i2c-3"));
    EXPECT_FALSE(s.sim.holds("/sys/bus/i2c/devices/3-004c"));

    EXPECT_EQ(list("/sys/bus/i2c/devices"), (std::vector<std::string>{"i2c-7", "7-0010", "i2c-3", "3-004c"}));
    // Listing the parent makes the bus directories but not what is inside them, so each level is
    // filled separately.
    EXPECT_FALSE(s.sim.holds("/sys/bus/i2c/devices/i2c-3/new_device"));
    EXPECT_EQ(list("/sys/bus/i2c/devices/i2c-7"),
              (std::vector<std::string>{"7-0010", "new_device", "delete_device"}));
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/3-004c/alarms"), "0\n");
    EXPECT_EQ(list("/sys/bus/i2c/devices/i2c-3"),
              (std::vector<std::string>{"new_device", "delete_device", "3-004c"}));

    ASSERT_TRUE(echo_to("/sys/bus/i2c/devices/i2c-3/new_device", "lm90 0x4d"));
    EXPECT_EQ(list("/sys/bus/i2c/devices"),
              (std::vector<std::string>{"i2c-7", "7-0010", "i2c-3", "3-004c", "3-004d"}));
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/3-004d/name"), "lm90\n");
    EXPECT_EQ(list("/sys/bus/i2c/devices/i2c-3"),
              (std::vector<std::string>{"new_device", "delete_device", "3-004c", "3-004d"}));

    s.sim.remove_path("/sys/bus/i2c/devices/i2c-3/delete_device");
    // The client is added while delete_device is gone. The repeated add_bus then restores only the
    // missing file, which therefore lands after 3-004e.
    k.add_client(3, 0x4e, "lm90");
    k.add_bus(3);
    EXPECT_EQ(list("/sys/bus/i2c/devices/i2c-3"),
              (std::vector<std::string>{"new_device", "3-004c", "3-004d", "3-004e", "delete_device"}));

    k.add_bus(9);
    k.add_client(9, 0x20, "lm90");
    // Bus 9 and its client have not been looked at yet. Removing the parent has to drop them too,
    // so the later add_bus(9) starts afresh, without 9-0020.
    s.sim.remove_path("/sys/bus/i2c/devices");
    k.add_bus(9);
    EXPECT_EQ(list("/sys/bus/i2c/devices"), std::vector<std::string>{"i2c-9"});
    EXPECT_EQ(list("/sys/bus/i2c/devices/i2c-9"), (std::vector<std::string>{"new_device", "delete_device"}));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::sim
