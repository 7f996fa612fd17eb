// The hardware-test kernel interface on the simulated host: the device node and the module
// made only when missing, the programs' failures, and the three requests' numbers and
// records byte for byte, with the counts, names and slots they refuse.
#include "drivers/hwtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/hwtest_module.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::HwtestModule;
using tavik::sim::SimScope;

using Bytes = std::vector<uint8_t>;
using Argv = std::vector<std::string>;

// The node is a character device with major number 241 and minor number 0. The vectors are
// compared whole, so the order of the arguments counts too.
const Argv kMknod = {"/bin/mknod", "/dev/hwtest", "c", "241", "0"};
const Argv kInsmod = {"/sbin/insmod", "/lib/modules/3.10.27-ORVANEuni-m460ex/extra/hwtest/hwtest.ko"};

// The value type is named at the call and fixes the width: put<uint32_t>(out, 3) appends four
// bytes. A wrong type would shift everything after it in the expected record.
template <class T>
void put(Bytes& out, T value) {
    uint8_t raw[sizeof(T)];
    memcpy(raw, &value, sizeof(T));  // host byte order, as the module takes it
    out.insert(out.end(), raw, raw + sizeof(T));
}

// Writing the fields one by one states the layout independently of the struct in memory. An entry
// takes 4 + 4 + 2 + 2 + 4 = 16 bytes, a size the record lengths below depend on.
void put_entry(Bytes& out, const hwtest_pin_entry& e) {
    put<uint32_t>(out, e.chip_kind);
    put<uint32_t>(out, e.function);
    put<uint16_t>(out, e.bus);
    put<uint16_t>(out, e.module_bus);
    for (uint8_t b : {e.addr, e.port, e.bit, e.is_input})
        out.push_back(b);
}

// The values differ between fields and entries so that swapped fields or entries show up in the
// byte comparison. The two bytes of 0x0102 and 0x0A0B also differ, which exposes a wrong byte
// order.
std::vector<hwtest_pin_entry> entries(size_t n) {
    std::vector<hwtest_pin_entry> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back({uint32_t(1 + i % 2), uint32_t(i), uint16_t(0x0102 + i), uint16_t(0x0A0B + i),
                       uint8_t(0x20 + i), uint8_t(i % 5), uint8_t(7 - i % 8), uint8_t(i % 2)});
    return out;
}

TEST(HwtestInterface, OpenMakesTheNodeAndLoadsTheModuleOnlyWhenMissing) {
    {
        SimScope s;
        // With true the node and the module are already present, so opening must start no program
        // and no shell.
        HwtestModule module(s.sim, true);
        const int fd = hwtest_ifc_open(nullptr);
        EXPECT_GE(fd, 0);
        hwtest_ifc_close(fd);
        EXPECT_EQ(s.sim.run_count(), 0u);
        EXPECT_EQ(s.sim.shell_runs().size(), 0u);
    }
    {
        SimScope s;
        HwtestModule module(s.sim);
        // The two spaces between the parameters must not produce an empty argument. The string is
        // split into separate insmod arguments, and no shell command is run for it.
        const int fd = hwtest_ifc_open("mode=1  debug=2");
        EXPECT_GE(fd, 0);
        hwtest_ifc_close(fd);
        Argv insmod = kInsmod;
        insmod.push_back("mode=1");
        insmod.push_back("debug=2");
        // The order is part of the check: the node is made first, then the module is loaded with
        // its parameters after the file name.
        EXPECT_EQ(s.sim.runs(), (std::vector<Argv>{kMknod, insmod}));
        EXPECT_EQ(s.sim.shell_runs().size(), 0u);
        // The second run finds both.
        hwtest_ifc_close(hwtest_ifc_open(nullptr));
        EXPECT_EQ(s.sim.runs().size(), 2u);
    }
}

TEST(HwtestInterface, ProgramFailuresEndTheOpen) {
    struct Case {
        const char* what;
        bool model;  // the programs are there
        bool node;   // the node is there already
        const char* refusing;
        int exit_status;
        std::string err;
    };
    // The exit status is reported as the text of the error number with that value: 1 gives
    // "Operation not permitted" and 17 gives "File exists". A program that cannot be started has
    // its own message. The insmod row begins with the node present, so mknod is skipped.
    const Case cases[] = {
        {"mknod refused", true, false, "/bin/mknod", 1,
         "Fail to make /bin/mknod /dev/hwtest c 241 0, Error Operation not permitted\n"
         "Failed to create /dev/hwtest character device\n"},
        {"no mknod", false, false, nullptr, 0,
         "Fail to call system command /bin/mknod /dev/hwtest c 241 0\n"
         "Failed to create /dev/hwtest character device\n"},
        {"insmod refused", true, true, "/sbin/insmod", 17,
         "Fail to make " + kInsmod[0] + " " + kInsmod[1] +
             ", Error File exists\nFailed to load hwtest.ko module\n"},
    };
    for (const Case& c : cases) {
        SimScope s;
        // The pointer stays empty in the row where the programs are missing. It is declared after
        // the scope, so the module is destroyed before the host it was built on.
        std::unique_ptr<HwtestModule> module;
        if (c.model)
            module = std::make_unique<HwtestModule>(s.sim);
        // A row may set node only together with model, because this call goes through the pointer
        // filled above.
        if (c.node)
            module->make_node();
        if (c.refusing)
            s.sim.set_program(c.refusing, c.exit_status);
        CapturedOutput cap;
        EXPECT_EQ(hwtest_ifc_open(nullptr), -1) << c.what;
        EXPECT_EQ(cap.err(), c.err) << c.what;
        EXPECT_EQ(cap.out(), "") << c.what;
    }
    SimScope s;
    HwtestModule module(s.sim);
    // With the module loaded and a mknod that reports success without making the node, the only
    // step left to fail is the open itself, and its system error is printed.
    module.load();
    s.sim.set_program_fn("/bin/mknod", [](const Argv&, std::string&) { return 0; });  // makes nothing
    CapturedOutput cap;
    EXPECT_EQ(hwtest_ifc_open(nullptr), -1);
    EXPECT_EQ(cap.err(), "Failed to open /dev/hwtest: No such file or directory\n");
}

TEST(HwtestInterface, RequestRecordsByteForByte) {
    SimScope s;
    HwtestModule module(s.sim, true);
    const int fd = hwtest_ifc_open(nullptr);
    ASSERT_GE(fd, 0);

    // Eleven entries are what the HA request takes. The module requests use the first three or
    // four of the same list.
    const std::vector<hwtest_pin_entry> pins = entries(11);
    ASSERT_EQ(hwtest_ifc_add_module(fd, "L10-long-name", 3, pins.data()), 0);
    ASSERT_EQ(hwtest_ifc_add_module(fd, "L1", 4, pins.data()), 0);
    ASSERT_EQ(hwtest_ifc_rem_module(fd, "SPINE-07"), 0);
    ASSERT_EQ(hwtest_ifc_add_ha_func(fd, 11, pins.data(), 2), 0);
    hwtest_ifc_close(fd);

    // A module record: the name's first 7 characters, the count, the entries given and zeros.
    Bytes add_l10 = {'L', '1', '0', '-', 'l', 'o', 'n', 0};
    put<uint32_t>(add_l10, 3);
    for (size_t i = 0; i < 3; ++i)
        put_entry(add_l10, pins[i]);
    // A module record has room for four entries: 8 name bytes, 4 count bytes and 4 * 16 make 76.
    // Three entries fill 60 bytes, and the remaining 16 must be zero. The record for "L1" has four
    // entries and needs no padding.
    add_l10.resize(76, 0);
    Bytes add_l1 = {'L', '1', 0, 0, 0, 0, 0, 0};
    put<uint32_t>(add_l1, 4);
    for (size_t i = 0; i < 4; ++i)
        put_entry(add_l1, pins[i]);
    // A removal sends only the eight-byte name field. "SPINE-07" has eight characters, so its last
    // one gives way to the terminating zero.
    const Bytes rem = {'S', 'P', 'I', 'N', 'E', '-', '0', 0};
    Bytes ha;
    // The slot comes before the count in the record, the reverse of the call's argument order.
    // With eleven entries the record takes 8 + 11 * 16 = 184 bytes.
    put<uint32_t>(ha, 2);
    put<uint32_t>(ha, 11);
    for (const hwtest_pin_entry& e : pins)
        put_entry(ha, e);

    const auto& got = module.requests();
    ASSERT_EQ(got.size(), 4u);
    // The request number carries the record size in its second byte: 0x4C is 76, 0x08 is 8 and
    // 0xB8 is 184. A change to a record's length therefore changes its number as well, and the
    // module must agree on both.
    EXPECT_EQ(got[0].number, 0xC04C4200ul);
    EXPECT_EQ(got[0].record, add_l10);
    EXPECT_EQ(got[1].number, 0xC04C4200ul);
    EXPECT_EQ(got[1].record, add_l1);
    EXPECT_EQ(got[2].number, 0xC0084201ul);
    EXPECT_EQ(got[2].record, rem);
    EXPECT_EQ(got[3].number, 0xC0B84202ul);
    EXPECT_EQ(got[3].record, ha);
}

TEST(HwtestInterface, RefusedBeforeAnyRequest) {
    SimScope s;
    HwtestModule module(s.sim, true);
    const int fd = hwtest_ifc_open(nullptr);
    ASSERT_GE(fd, 0);
    // Twelve entries are one more than the HA request accepts, so the count of 12 is refused for
    // its value and not for a list that is too short.
    const std::vector<hwtest_pin_entry> pins = entries(12);
    struct Case {
        const char* what;
        // The lambdas capture nothing, which lets them convert to this plain function pointer. The
        // descriptor and the entries are passed in when the loop makes the call.
        int (*call)(int fd, const hwtest_pin_entry* pins);
        std::string err;
    };
    const std::string module_params = "Incorrect paramters in calling hwtest_ifc_add_module\n";
    const std::string ha_params = "Incorrect paramters in calling hwtest_ifc_add_ha_func\n";
    // The rows lie just outside the accepted ranges: 1 to 4 entries for a module, exactly 11 for
    // HA, and slot 1 or 2. A wrong slot has its own message that repeats the number.
    const Case cases[] = {
        {"module count 0",
         [](int f, const hwtest_pin_entry* p) { return hwtest_ifc_add_module(f, "L1", 0, p); },
         module_params},
        {"module count 5",
         [](int f, const hwtest_pin_entry* p) { return hwtest_ifc_add_module(f, "L1", 5, p); },
         module_params},
        {"module without name",
         [](int f, const hwtest_pin_entry* p) { return hwtest_ifc_add_module(f, nullptr, 1, p); },
         module_params},
        {"module without entries",
         [](int f, const hwtest_pin_entry*) { return hwtest_ifc_add_module(f, "L1", 1, nullptr); },
         module_params},
        {"removal without name",
         [](int f, const hwtest_pin_entry*) { return hwtest_ifc_rem_module(f, nullptr); },
         "Incorrect paramter in calling hwtest_ifc_rem_module\n"},
        {"HA count 0", [](int f, const hwtest_pin_entry* p) { return hwtest_ifc_add_ha_func(f, 0, p, 1); },
         ha_params},
        {"HA count 12", [](int f, const hwtest_pin_entry* p) { return hwtest_ifc_add_ha_func(f, 12, p, 1); },
         ha_params},
        {"HA without entries",
         [](int f, const hwtest_pin_entry*) { return hwtest_ifc_add_ha_func(f, 11, nullptr, 1); }, ha_params},
        {"HA slot 0", [](int f, const hwtest_pin_entry* p) { return hwtest_ifc_add_ha_func(f, 11, p, 0); },
         "hwtest_ifc_add_ha_func Incorrect slot num 0\n"},
        {"HA slot 3", [](int f, const hwtest_pin_entry* p) { return hwtest_ifc_add_ha_func(f, 11, p, 3); },
         "hwtest_ifc_add_ha_func Incorrect slot num 3\n"},
    };
    for (const Case& c : cases) {
        CapturedOutput cap;
        EXPECT_EQ(c.call(fd, pins.data()), -1) << c.what;
        EXPECT_EQ(cap.err(), c.err) << c.what;
    }
    // The descriptor was valid throughout, so an empty request list shows that the checks come
    // before the ioctl.
    EXPECT_TRUE(module.requests().empty());

    // A request the module refuses.
    module.fail_requests(EIO);
    struct Refused {
        int rc;
        const char* err;
    };
    // The capture has to exist before the array below, because the three calls run while the array
    // is being initialized. They run in the order written, so their messages can be joined and
    // compared as one text.
    CapturedOutput cap;
    const Refused refused[] = {
        {hwtest_ifc_add_module(fd, "L1", 1, pins.data()),
         "Failed add_module ioctl, err: Input/output error\n"},
        {hwtest_ifc_rem_module(fd, "L1"), "Failed rem_module ioctl, err: Input/output error\n"},
        {hwtest_ifc_add_ha_func(fd, 11, pins.data(), 1),
         "Failed add_ha_func ioctl, err: Input/output error\n"},
    };
    std::string want;
    for (const Refused& r : refused) {
        EXPECT_EQ(r.rc, -1);
        want += r.err;
    }
    EXPECT_EQ(cap.err(), want);
    hwtest_ifc_close(fd);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
