// Kernel-driven devices: attribute lists, kernel clients, attribute access by flags, PEC writes, voltages.

#include "access/bus/sysfs_dev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "access/bus/com.h"
#include "access/bus/kernel_client.h"
#include "common/log.h"
#include "sim/sim_kernel.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimBind;
using tavik::sim::SimDriver;
using tavik::sim::SimKernel;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

struct DebugSwitches {
    DebugSwitches(int debug, int rw) {
        g_tavik_dbg.debug = debug;
        g_tavik_dbg.rw_print = rw;
    }
    ~DebugSwitches() {
        g_tavik_dbg.debug = 0;
        g_tavik_dbg.rw_print = 0;
    }
};

constexpr int kBus = 3;
constexpr uint8_t kAddr = 0x58;
constexpr double NA = 1048575.0;
const std::string kClient = "/sys/bus/i2c/devices/i2c-3/3-0058";

enum : uint32_t {
    ID_RAW = 1,
    ID_HWMON = 2,
    ID_PEC = 3,
    ID_EXTRA = 4,
    ID_NOFLAG = 5,
    ID_DEVDIR = 6,
    ID_ALT = 7,
    ID_PEC_NORB = 8,
    ID_OTHER_GROUP = 9,
};

const char* const kNames[] = {"unused",     "vout_mode", "in1_input",   "vout_cmd", "status_word",
                              "raw_caller", "fw_ver",    "voltage_now", "oper",     "temp2_input"};

// Three groups; the device (id low byte 2) takes the middle one.
const sysfs_attr_row kRows[] = {
    {SYSFS_ATTR_GROUP, 0, 0, 0, NA, 1, NA, 1, 0, nullptr, 0, 0},
    {ID_OTHER_GROUP, 0x1, 0, 0, NA, NA, NA, 1, 0, "other", 1, 0},
    {SYSFS_ATTR_GROUP, 0, 0, 0, NA, 2, NA, 1, 0, nullptr, 0, 0},
    {ID_RAW, 0x1001, 0x20, 2, NA, NA, NA, 1, 0, "VOUT_MODE", 1, 0},
    {ID_HWMON, 0x1, 0, 0, 12.0, 11.4, 12.6, 1, 5, "vout 12V", 0x8000, 2},
    {ID_PEC, 0x4002, 0x21, 2, NA, NA, NA, 1, 0, "VOUT_COMMAND", 0, 0},
    {ID_EXTRA, 0x2000, 0x79, 2, NA, NA, NA, 1, 0, "STATUS", 0, 0},
    {ID_NOFLAG, 0, 0, 0, NA, NA, NA, 1, 0, "RAW", 0, 0},
    {ID_DEVDIR, 0x801, 0, 0, NA, NA, NA, 1, 0, "FW", 0, 0},
    {ID_ALT, 0x401, 0, 0, NA, NA, NA, 1, 0, "PACK", 0, 0},
    {ID_PEC_NORB, 0xC003, 0x01, 1, NA, NA, NA, 1, 0, "OPERATION", 0, 0},
    {SYSFS_ATTR_GROUP, 0, 0, 0, NA, 3, NA, 1, 0, nullptr, 0, 0},
    {ID_OTHER_GROUP, 0x1, 0, 0, NA, NA, NA, 1, 0, "third", 1, 0},
    {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0},
};

// SMBus PEC, bit by bit, independent of the code under test.
uint8_t crc8(const Bytes& bytes) {
    uint8_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

// A register file whose reads can be refused, or whose writes are dropped (the data on
// the wire never reaches the registers). With `answers_pec` a read ends in the code an SMBus
// device sends over the read (register, read address, data) in place of the stored byte.
class Regs : public tavik::sim::RegisterFile {
public:
    Regs() : RegisterFile(1, 256, 0x00) {}
    bool nak_reads = false;
    bool drop_writes = false;
    bool drop_last = false;  // the PEC byte of a write never lands
    bool answers_pec = false;
    bool on_write(const uint8_t* data, size_t len) override {
        if (drop_writes)
            len = std::min<size_t>(len, 1);
        if (drop_last && len > 1)
            len--;
        return RegisterFile::on_write(data, len);
    }
    bool on_read(uint8_t* data, size_t len) override {
        const uint8_t reg = static_cast<uint8_t>(pointer());
        if (nak_reads || !RegisterFile::on_read(data, len))
            return false;
        if (answers_pec && len > 1) {
            Bytes covered{static_cast<uint8_t>(kAddr << 1), reg, static_cast<uint8_t>(kAddr << 1 | 1)};
            covered.insert(covered.end(), data, data + len - 1);
            data[len - 1] = crc8(covered);
        }
        return true;
    }
};

// The device sits on the root of a small tree whose module (handle 4) takes it in the tests
// of module devices.
class KernelDev : public ::testing::Test, protected tavik::test::SmallTree {
protected:
    KernelDev() : SmallTree(4) {}
    void SetUp() override {
        root.status.master_mode = 1;
        dev.dev_info.name = "PS_VPD";
        dev.dev_info.id = 0x1002;
        dev.dev_info.slave_addr = kAddr;
        dev.dev_info.bus_id = kBus;
        dev.parent_subsystem = &root;
        kernel.add_bus(kBus);
        chip = std::make_shared<Regs>();
        s.sim.add_chip(kBus, kAddr, chip);
        SimDriver d;
        d.files = {
            {"hwmon/hwmon2/in1_input", "0123456789abcdef", {}},
            {"fw_ver", "1.07\n", {}},
            {"power_supply/sbs-3-0058/hwmon/hwmon5/voltage_now", "12000\n", {}},
        };
        kernel.add_driver("dps460", d);
    }
    void TearDown() override {
        if (state)
            sysfs_dev_free(std::move(state), &dev);
    }
    sysfs_dev* handle() const { return sysfs_dev_of(state); }

    std::vector<uint32_t> list_ids() const {
        std::vector<uint32_t> ids;
        for (const sysfs_attr* a = sysfs_attr_first(&dev); a; a = a->next)
            ids.push_back(a->attr_id);
        return ids;
    }
    tavik_status create(uint8_t attach) {
        return sysfs_dev_create(&state, &dev, kRows, "dps460", kNames, attach);
    }
    // A bound device with its list, as the tests of the accesses need it.
    void create_bound() {
        ASSERT_EQ(create(1), TAVIK_OK);
        s.sim.clear_transfers();
        s.sim.clear_sleeps();
    }
    const std::vector<tavik::sim::Transfer>& wire() const { return s.sim.transfers(); }

    SimScope s;
    SimKernel kernel{s.sim};
    i2c_dev dev;
    std::shared_ptr<Regs> chip;
    std::unique_ptr<driver_state> state;
};

// ---- attribute list ----

TEST_F(KernelDev, DeviceIdPicksItsGroupRowsInCatalogueOrder) {
    root.status.master_mode = 0;
    ASSERT_EQ(create(1), TAVIK_OK);
    EXPECT_EQ(list_ids(), (std::vector<uint32_t>{ID_RAW, ID_HWMON, ID_PEC, ID_EXTRA, ID_NOFLAG, ID_DEVDIR,
                                                 ID_ALT, ID_PEC_NORB}));
    EXPECT_EQ(handle()->attr_count, 8);
    EXPECT_EQ(dev.bus_type, BUS_TYPE_FS);
    EXPECT_EQ(dev.fs_bus, kBus);
    ASSERT_EQ(dev.attr_tail->attr_id, ID_PEC_NORB);
    EXPECT_EQ(dev.attr_tail->prev->attr_id, ID_ALT);

    const sysfs_attr* a = dev.attr_head->next;  // the hwmon row, every field carried over
    EXPECT_EQ(a->attr_acc, 0x1u);
    EXPECT_EQ(a->expect, 12.0);
    EXPECT_EQ(a->min, 11.4);
    EXPECT_EQ(a->max, 12.6);
    EXPECT_EQ(a->param1, 5u);
    EXPECT_STREQ(a->alias, "vout 12V");
    EXPECT_EQ(a->show, 0x8000u);
    EXPECT_EQ(a->param2, 2u);
    EXPECT_STREQ(a->name, "in1_input");
    EXPECT_EQ(dev.attr_head->offset, 0x20);
    EXPECT_EQ(dev.attr_head->length, 2);

    // Outside master mode the attach flag is dropped: no kernel client.
    EXPECT_TRUE(kernel.requests().empty());
    EXPECT_EQ(handle()->dev_added, 0);

    EXPECT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    EXPECT_EQ(dev.attr_head, nullptr);
    EXPECT_EQ(dev.attr_tail, nullptr);
    EXPECT_EQ(dev.bus_type, BUS_TYPE_FS);
}

// A chassis carries a hundred regulators of one kind: the devices of one tree with the same
// group and name table read one list, which outlives the device that built it; another group,
// another name table or another tree gets a list of its own.
TEST_F(KernelDev, DevicesOfOneTreeShareTheListOfTheirGroup) {
    root.status.master_mode = 0;
    TreeContext tree;
    TreeContext other_tree;
    root.tree = &tree;
    ASSERT_EQ(create(0), TAVIK_OK);

    struct Peer {
        i2c_dev dev;
        std::unique_ptr<driver_state> state;
    };
    auto peer = [&](uint32_t id, const char* const* names, subsystem* owner) {
        auto p = std::make_unique<Peer>();
        p->dev.dev_info = dev.dev_info;
        p->dev.dev_info.id = id;
        p->dev.parent_subsystem = owner;
        EXPECT_EQ(sysfs_dev_create(&p->state, &p->dev, kRows, "dps460", names, 0), TAVIK_OK);
        return p;
    };
    subsystem root2;
    root2.tree = &other_tree;
    const char* const other_names[std::size(kNames)] = {};
    auto same = peer(0x2002, kNames, &root);
    auto other_group = peer(0x2001, kNames, &root);
    auto other_names_peer = peer(0x2002, other_names, &root);
    auto other_tree_peer = peer(0x2002, kNames, &root2);
    subsystem no_tree;
    auto no_tree_peer = peer(0x2002, kNames, &no_tree);

    EXPECT_EQ(same->dev.attr_head, dev.attr_head);
    EXPECT_EQ(same->dev.attr_tail, dev.attr_tail);
    EXPECT_EQ(sysfs_dev_of(same->state)->attr_count, 8);
    EXPECT_EQ(other_group->dev.attr_head->attr_id, ID_OTHER_GROUP);
    for (const Peer* p : {other_names_peer.get(), other_tree_peer.get(), no_tree_peer.get()}) {
        EXPECT_NE(p->dev.attr_head, dev.attr_head);
        EXPECT_EQ(p->dev.attr_head->attr_id, ID_RAW);
    }
    EXPECT_EQ(other_names_peer->dev.attr_head->next->name, nullptr);
    EXPECT_STREQ(other_tree_peer->dev.attr_head->next->name, "in1_input");

    // The device that built the list goes; its peer still reads the list whole.
    ASSERT_EQ(sysfs_dev_free(std::move(state), &dev), TAVIK_OK);
    std::vector<uint32_t> ids;
    for (const sysfs_attr* a = sysfs_attr_first(&same->dev); a; a = a->next)
        ids.push_back(a->attr_id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{ID_RAW, ID_HWMON, ID_PEC, ID_EXTRA, ID_NOFLAG, ID_DEVDIR, ID_ALT,
                                          ID_PEC_NORB}));
    for (Peer* p :
         {same.get(), other_group.get(), other_names_peer.get(), other_tree_peer.get(), no_tree_peer.get()})
        EXPECT_EQ(sysfs_dev_free(std::move(p->state), &p->dev), TAVIK_OK);
    root.tree = nullptr;
}

TEST_F(KernelDev, NoMatchingGroupGivesEmptyListAndStillAttaches) {
    dev.dev_info.id = 0x77;
    ASSERT_EQ(create(1), TAVIK_OK);
    EXPECT_EQ(dev.attr_head, nullptr);
    EXPECT_EQ(handle()->attr_count, 0);
    EXPECT_TRUE(kernel.is_bound(kBus, kAddr));
    EXPECT_EQ(handle()->dev_added, 1);
}

TEST_F(KernelDev, MissingArgumentsAnswerBadParams) {
    EXPECT_EQ(sysfs_dev_create(nullptr, &dev, kRows, "dps460", kNames, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(sysfs_dev_create(&state, nullptr, kRows, "dps460", kNames, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(sysfs_dev_create(&state, &dev, nullptr, "dps460", kNames, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(sysfs_dev_destroy(nullptr, &dev), TAVIK_BAD_PARAMS);
    // Another driver's state is not taken for a kernel-device handle.
    EXPECT_EQ(sysfs_dev_destroy(std::make_unique<driver_state>(), &dev), TAVIK_UNSUPPORTED_DEV);
}

// ---- kernel client ----

TEST_F(KernelDev, ClientCreatedBoundOwnedAndRemoved) {
    ASSERT_EQ(create(1), TAVIK_OK);
    EXPECT_EQ(kernel.requests(), std::vector<std::string>{"3 new_device dps460 0x58"});
    EXPECT_TRUE(kernel.is_bound(kBus, kAddr));
    EXPECT_EQ(handle()->dev_added, 1);
    EXPECT_EQ(handle()->owner, 1);
    EXPECT_EQ(handle()->pid, tavik::host().getpid());
    EXPECT_EQ(s.sim.sleeps_us(), std::vector<uint64_t>{75000});

    EXPECT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    EXPECT_FALSE(kernel.has_client(kBus, kAddr));
    EXPECT_EQ(kernel.requests().back(), "3 delete_device 0x58");
}

TEST_F(KernelDev, ExistingClientIsUsedButNeverRemoved) {
    kernel.add_client(kBus, kAddr, "dps460");
    ASSERT_EQ(create(1), TAVIK_OK);
    EXPECT_TRUE(kernel.requests().empty());
    EXPECT_EQ(handle()->dev_added, 1);
    EXPECT_EQ(handle()->owner, 0);

    EXPECT_EQ(com_add_one_device_to_vbus(kBus, kAddr, "dps460"), TAVIK_UNSPECIFIED_ERR);
    EXPECT_EQ(add_device_to_kernel(kAddr, kBus, "dps460", 0), TAVIK_UNSPECIFIED_ERR);
    EXPECT_TRUE(kernel.requests().empty());

    EXPECT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    EXPECT_TRUE(kernel.has_client(kBus, kAddr));
    EXPECT_TRUE(kernel.requests().empty());
}

// Binding again (a driver's attach after its create) finds the client this handle made; it
// stays this handle's to remove.
TEST_F(KernelDev, SecondAttachKeepsTheClientItMade) {
    ASSERT_EQ(create(1), TAVIK_OK);
    ASSERT_EQ(sysfs_dev_attach(handle(), &dev, "dps460"), TAVIK_OK);
    EXPECT_EQ(kernel.requests().size(), 1u) << "no second new_device";
    EXPECT_EQ(handle()->owner, 1);
    EXPECT_EQ(handle()->pid, tavik::host().getpid());

    EXPECT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    EXPECT_FALSE(kernel.has_client(kBus, kAddr));
    EXPECT_EQ(kernel.requests().back(), "3 delete_device 0x58");
}

TEST_F(KernelDev, FreeLeavesOwnClientInPlace) {
    ASSERT_EQ(create(1), TAVIK_OK);
    EXPECT_EQ(sysfs_dev_free(std::move(state), &dev), TAVIK_OK);
    EXPECT_EQ(dev.attr_head, nullptr);
    EXPECT_TRUE(kernel.has_client(kBus, kAddr));
    EXPECT_EQ(kernel.requests().size(), 1u);
}

TEST_F(KernelDev, DriverThatNeverBindsFailsCreateAndFreesEverything) {
    SimDriver slow;
    slow.bind = SimBind::on_request;
    kernel.add_driver("dps460", slow);
    EXPECT_EQ(create(1), TAVIK_ADD_I2C_DEVICE_FAILED);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(dev.attr_head, nullptr);
    EXPECT_EQ(dev.attr_tail, nullptr);
    EXPECT_EQ(s.sim.sleeps_us(), std::vector<uint64_t>{75000});

    // The client stays; once its driver has bound, the next attach finds it and does not
    // instantiate again, so this process does not own it.
    ASSERT_TRUE(kernel.bind(kBus, kAddr));
    ASSERT_EQ(create(1), TAVIK_OK);
    EXPECT_EQ(kernel.requests().size(), 1u);
    EXPECT_EQ(handle()->owner, 0);
    EXPECT_EQ(handle()->dev_added, 1);
}

TEST_F(KernelDev, MissingBusFailsAttachWithoutRequest) {
    dev.dev_info.bus_id = 9;
    EXPECT_EQ(create(1), TAVIK_ADD_I2C_DEVICE_FAILED);
    EXPECT_EQ(state, nullptr);
    EXPECT_TRUE(kernel.requests().empty());
}

TEST_F(KernelDev, RecordDroppingItsStateTakesTheListAlong) {
    ASSERT_EQ(create(0), TAVIK_OK);
    dev.extra_info.set_state(std::move(state));
    EXPECT_NE(dev.extra_info.state_as<sysfs_dev>(), nullptr);
    dev.extra_info.reset();
    EXPECT_EQ(dev.attr_head, nullptr);
    EXPECT_EQ(dev.attr_tail, nullptr);
}

TEST(KernelClient, AddDeviceToKernel) {
    SimScope s;
    SimKernel kernel(s.sim);
    kernel.add_bus(4);
    kernel.add_driver("orvsw_minimal", {});
    EXPECT_EQ(add_device_to_kernel(0, 4, "orvsw_minimal", 0), TAVIK_OK);
    EXPECT_EQ(add_device_to_kernel(0x48, 0, "orvsw_minimal", 0), TAVIK_OK);
    EXPECT_TRUE(kernel.requests().empty());

    EXPECT_EQ(add_device_to_kernel(0x48, 4, "orvsw_minimal", 1), TAVIK_OK);
    EXPECT_TRUE(kernel.is_bound(4, 0x48));
    // No bus directory: the request cannot be written.
    EXPECT_EQ(add_device_to_kernel(0x48, 6, "orvsw_minimal", 1), TAVIK_ADD_I2C_DEVICE_FAILED);

    EXPECT_EQ(com_test_vbus_exist(4), TAVIK_OK);
    EXPECT_EQ(com_test_vbus_exist(6), 2);
    EXPECT_EQ(com_test_device_exist(4, 0x48), TAVIK_OK);
    EXPECT_EQ(com_delete_one_device_from_vbus(4, 0x48), 0);
    EXPECT_EQ(com_test_device_exist(4, 0x48), 2);
    // Nothing to remove is not a failure and writes nothing.
    EXPECT_EQ(com_delete_one_device_from_vbus(4, 0x48), 0);
    EXPECT_EQ(kernel.requests().size(), 2u);

    // The request carries at most 19 characters of the driver name.
    add_device_to_kernel(0x49, 4, "orvsw_minimal_with_a_long_name", 0);
    EXPECT_EQ(kernel.requests().back(), "4 new_device orvsw_minimal_with_ 0x49");
}

TEST(KernelClient, MakeBusNum) {
    struct Case {
        uint16_t parent, channel, bus;
    } cases[] = {{3, 5, 0x305}, {1, 5, 5}, {0, 7, 7}, {3, 1, 3}, {3, 0, 3}, {0, 1, 0}, {2, 2, 0x202}};
    for (const Case& c : cases) {
        uint16_t bus = 0xFFFF;
        EXPECT_EQ(com_make_bus_num(c.parent, c.channel, &bus), TAVIK_OK);
        EXPECT_EQ(bus, c.bus) << c.parent << "," << c.channel;
    }
}

TEST(KernelClient, HwmonName) {
    SimScope s;
    s.sim.add_dir("/sys/x/hwmon/hwmon7");
    s.sim.add_dir("/sys/empty/hwmon");
    char out[64] = "untouched";
    EXPECT_EQ(get_hwmon_name(out, "/sys/x/hwmon", sizeof(out), "temp1_input"), 0);
    EXPECT_STREQ(out, "/sys/x/hwmon/hwmon7/temp1_input");
    strcpy(out, "untouched");
    EXPECT_EQ(get_hwmon_name(out, "/sys/empty/hwmon", sizeof(out), "temp1_input"), 1);
    EXPECT_EQ(get_hwmon_name(out, "/sys/none/hwmon", sizeof(out), "temp1_input"), 1);
    EXPECT_STREQ(out, "untouched");
    char small[16];
    EXPECT_EQ(get_hwmon_name(small, "/sys/x/hwmon", sizeof(small), "temp1_input"), 0);
    EXPECT_STREQ(small, "/sys/x/hwmon/hw");
}

// ---- attribute reads and writes ----

TEST_F(KernelDev, RawReadTakesRowRegisterAndLength) {
    create_bound();
    chip->set(0x20, {0x17, 0x2A, 0x99});
    uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(sysfs_read(&dev, 0x77, buf, sizeof(buf), kAddr, ID_RAW), TAVIK_OK);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{0x17, 0x2A, 0xEE, 0xEE}));
    ASSERT_EQ(wire().size(), 1u);
    ASSERT_EQ(wire()[0].msgs.size(), 2u);
    EXPECT_EQ(wire()[0].msgs[0].bytes, Bytes{0x20});
    EXPECT_EQ(wire()[0].msgs[1].bytes.size(), 2u);
}

TEST_F(KernelDev, RowLongerThanCallersBufferTransfersNothing) {
    create_bound();
    uint8_t buf[1] = {0xEE};
    EXPECT_EQ(sysfs_read(&dev, 0, buf, 1, kAddr, ID_RAW), TAVIK_INT_ERROR);
    EXPECT_EQ(sysfs_read(&dev, 0, buf, 1, kAddr, ID_EXTRA), TAVIK_INT_ERROR);
    EXPECT_EQ(sysfs_write(&dev, 0, buf, 1, kAddr, ID_RAW), TAVIK_INT_ERROR);
    EXPECT_EQ(sysfs_write(&dev, 0, buf, 1, kAddr, ID_PEC), TAVIK_INT_ERROR);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_TRUE(wire().empty());
}

TEST_F(KernelDev, RawReadRetriesFiveTimesWithTwoPauses) {
    create_bound();
    uint8_t buf[2] = {};
    s.sim.fail_next(kBus, kAddr, 2);
    EXPECT_EQ(sysfs_read(&dev, 0, buf, 2, kAddr, ID_RAW), TAVIK_OK);
    EXPECT_EQ(wire().size(), 3u);
    EXPECT_TRUE(s.sim.sleeps_us().empty());

    s.sim.clear_transfers();
    s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(sysfs_read(&dev, 0, buf, 2, kAddr, ID_RAW), TAVIK_CR_ERROR);
    EXPECT_EQ(wire().size(), 5u);
    EXPECT_EQ(s.sim.sleeps_us(), (std::vector<uint64_t>{100000, 200000}));
}

TEST_F(KernelDev, ExtraByteReadKeepsRowLength) {
    create_bound();
    chip->set(0x79, {0x01, 0x02, 0x03});
    uint8_t buf[3] = {0xEE, 0xEE, 0xEE};
    ASSERT_EQ(sysfs_read(&dev, 0, buf, 3, kAddr, ID_EXTRA), TAVIK_OK);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x01, 0x02, 0xEE}));
    ASSERT_EQ(wire().size(), 1u);
    EXPECT_EQ(wire()[0].msgs[1].bytes.size(), 3u);
}

TEST_F(KernelDev, NoFlagReadsRawAtCallersOffsetButWritesHwmonFile) {
    create_bound();
    chip->set(0x50, {9, 8, 7});
    uint8_t buf[3] = {};
    ASSERT_EQ(sysfs_read(&dev, 0x50, buf, 3, kAddr, ID_NOFLAG), TAVIK_OK);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{9, 8, 7}));
    EXPECT_EQ(wire()[0].msgs[0].bytes, Bytes{0x50});

    // The write goes to the hwmon file of the attribute's name, which this driver lacks.
    s.sim.clear_transfers();
    EXPECT_EQ(sysfs_write(&dev, 0, buf, 3, kAddr, ID_NOFLAG), TAVIK_CR_ERROR);
    EXPECT_TRUE(wire().empty());
}

TEST_F(KernelDev, HwmonFileReadAtOffset) {
    create_bound();
    struct Case {
        uint32_t offset, length;
        tavik_status rc;
        std::string data;
    } cases[] = {
        {0, 5, TAVIK_OK, "01234"},    {10, 4, TAVIK_OK, "abcd"},
        {10, 6, TAVIK_OK, "abcdef"},  {10, 7, TAVIK_CR_ERROR, "......."},  // the file is one byte short
        {20, 1, TAVIK_CR_ERROR, "."},
    };
    for (const Case& c : cases) {
        std::string buf(c.length, '.');
        EXPECT_EQ(
            sysfs_read(&dev, c.offset, reinterpret_cast<uint8_t*>(buf.data()), c.length, kAddr, ID_HWMON),
            c.rc)
            << c.offset << "/" << c.length;
        EXPECT_EQ(buf, c.data);
    }
    EXPECT_TRUE(wire().empty());
}

TEST_F(KernelDev, HwmonFileWriteAtOffset) {
    create_bound();
    const char* text = "XY";
    ASSERT_EQ(sysfs_write(&dev, 4, reinterpret_cast<const uint8_t*>(text), 2, kAddr, ID_HWMON), TAVIK_OK);
    EXPECT_EQ(s.sim.file(kClient + "/hwmon/hwmon2/in1_input"), "0123XY6789abcdef");
}

TEST_F(KernelDev, EmptyHwmonDirectoryFailsTheAccess) {
    create_bound();
    s.sim.remove_path(kClient + "/hwmon/hwmon2");
    uint8_t buf[2];
    EXPECT_EQ(sysfs_read(&dev, 0, buf, 2, kAddr, ID_HWMON), TAVIK_CR_ERROR);
    EXPECT_EQ(sysfs_write(&dev, 0, buf, 2, kAddr, ID_HWMON), TAVIK_CR_ERROR);
}

TEST_F(KernelDev, DeviceDirectoryAndAlternativeHwmonFiles) {
    create_bound();
    char buf[5] = {};
    ASSERT_EQ(sysfs_read(&dev, 0, reinterpret_cast<uint8_t*>(buf), 4, kAddr, ID_DEVDIR), TAVIK_OK);
    EXPECT_STREQ(buf, "1.07");

    // The battery driver names the power-supply class prefix.
    EXPECT_EQ(sysfs_read(&dev, 0, reinterpret_cast<uint8_t*>(buf), 4, kAddr, ID_ALT), TAVIK_CR_ERROR);
    strcpy(dev.fs_prefix, "power_supply/sbs-");
    ASSERT_EQ(sysfs_read(&dev, 0, reinterpret_cast<uint8_t*>(buf), 4, kAddr, ID_ALT), TAVIK_OK);
    EXPECT_STREQ(buf, "1200");
    EXPECT_TRUE(wire().empty());
}

// A PEC write: the frame on the wire (register, data, PEC), the read-back that follows
// unless the row says not to, and the answer for a device that keeps what it was sent,
// keeps other data, answers with a wrong PEC, refuses the read-back, or does not answer at
// all. A read-back that fails or whose PEC is wrong is read again as a raw read is, five
// times at most.
TEST_F(KernelDev, PecWrite) {
    enum Device { keeps, drops_data, drops_pec, refuses_reads, dead };
    struct Case {
        const char* what;
        uint32_t id;
        uint8_t reg;
        Bytes data;
        Device device;
        tavik_status rc;
        int read_backs;      // transfers after the write that read the data and PEC back
        Bytes kept;          // the register's data and PEC bytes afterwards
        const char* traced;  // a line of the read-write trace, or null
    };
    const uint8_t pec = crc8({kAddr << 1, 0x21, 0x33, 0x01});
    const uint8_t pec_zeros = crc8({kAddr << 1, 0x21, 0, 0});
    const uint8_t pec_oper = crc8({kAddr << 1, 0x01, 0x80});
    // The PEC the device would have sent back is not 0, so a PEC byte left at 0 is bad.
    ASSERT_NE(crc8({kAddr << 1, 0x21, kAddr << 1 | 1, 0x33, 0x01}), 0);
    const Case cases[] = {
        {"verified", ID_PEC, 0x21, {0x33, 0x01}, keeps, TAVIK_OK, 1, {0x33, 0x01, pec}, nullptr},
        {"no read-back", ID_PEC_NORB, 0x01, {0x80}, keeps, TAVIK_OK, 0, {0x80, pec_oper}, nullptr},
        {"other data read back",
         ID_PEC,
         0x21,
         {0x33, 0x01},
         drops_data,
         TAVIK_ERROR,
         1,
         {0, 0, 0},
         "Bad read back"},
        // Right data under a wrong PEC proves nothing: read again, and failed when it stays so.
        {"bad PEC read back",
         ID_PEC,
         0x21,
         {0x33, 0x01},
         drops_pec,
         TAVIK_CR_ERROR,
         5,
         {0x33, 0x01, 0},
         "-RW- tavik: sysfs_write Bad PEC fec = 0 attr_id = 3 off = 21 len =2 \n"},
        // A read-back that fails is a bus failure, even for data that a zeroed buffer matches.
        {"read-back refused",
         ID_PEC,
         0x21,
         {0, 0},
         refuses_reads,
         TAVIK_CR_ERROR,
         5,
         {0, 0, pec_zeros},
         nullptr},
        {"no answer", ID_PEC, 0x21, {0x33, 0x01}, dead, TAVIK_CR_ERROR, 0, {0, 0, 0}, nullptr},
    };
    create_bound();
    DebugSwitches dbg(0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip->set(c.reg, Bytes(c.data.size() + 1, 0));
        chip->drop_writes = c.device == drops_data;
        chip->drop_last = c.device == drops_pec;
        chip->nak_reads = c.device == refuses_reads;
        chip->answers_pec = c.device != drops_pec;
        if (c.device == dead)
            s.sim.fail_forever(kBus, kAddr);
        s.sim.clear_transfers();

        tavik_status rc;
        std::string trace;
        {
            CapturedOutput out;
            rc = sysfs_write(&dev, 0, c.data.data(), static_cast<uint32_t>(c.data.size()), kAddr, c.id);
            trace = out.out();
        }
        EXPECT_EQ(rc, c.rc);
        Bytes covered{static_cast<uint8_t>(kAddr << 1), c.reg};
        covered.insert(covered.end(), c.data.begin(), c.data.end());
        Bytes frame(covered.begin() + 1, covered.end());
        frame.push_back(crc8(covered));
        ASSERT_EQ(wire().size(), 1u + c.read_backs);
        ASSERT_EQ(wire()[0].msgs.size(), 1u);
        EXPECT_EQ(wire()[0].msgs[0].bytes, frame);
        for (int i = 1; i <= c.read_backs; ++i) {
            ASSERT_EQ(wire()[i].msgs.size(), 2u);
            EXPECT_EQ(wire()[i].msgs[0].bytes, Bytes{c.reg});
            if (c.device != refuses_reads) {
                EXPECT_EQ(wire()[i].msgs[1].bytes.size(), c.data.size() + 1);
            }
        }
        s.sim.fail_forever(kBus, kAddr, false);
        chip->drop_writes = chip->drop_last = chip->nak_reads = chip->answers_pec = false;
        EXPECT_EQ(chip->get(c.reg, c.kept.size()), c.kept);
        const bool bad_read_back = c.traced && std::string(c.traced) == "Bad read back";
        if (c.traced) {
            EXPECT_NE(trace.find(c.traced), std::string::npos) << trace;
        }
        EXPECT_EQ(trace.find("Bad read back") != std::string::npos, bad_read_back) << trace;
    }
}

// A read whose bytes go back to the chip after a change of some bits: a PEC row is read with its
// code in the same transfer, and bytes whose code does not hold (a flipped bit, or a short answer
// whose missing bytes read 0xFF) are read again, five times at most, then TAVIK_CR_ERROR with the
// caller's buffer left alone. A row without a code reads as sysfs_read reads it.
TEST_F(KernelDev, CheckedRead) {
    using tavik::sim::I2cFault;
    struct Case {
        const char* what;
        uint32_t id;
        bool answers_pec;
        const I2cFault* struck;  // on the first transfer
        tavik_status rc;
        size_t transfers;
        size_t read_len;  // of each transfer's read message
        Bytes got;
    };
    const I2cFault flipped{.kind = I2cFault::corrupt, .byte = 0, .mask = 0x01};
    const I2cFault short_answer{.kind = I2cFault::short_read, .keep = 0};
    const Case cases[] = {
        {"the code holds", ID_PEC, true, nullptr, TAVIK_OK, 1, 3, {0x33, 0x01}},
        {"a flipped bit, then a whole answer", ID_PEC, true, &flipped, TAVIK_OK, 2, 3, {0x33, 0x01}},
        {"a short answer, then a whole one", ID_PEC, true, &short_answer, TAVIK_OK, 2, 3, {0x33, 0x01}},
        {"the code never holds", ID_PEC, false, nullptr, TAVIK_CR_ERROR, 5, 3, {0xAA, 0xAA}},
        {"a row without a code", ID_RAW, false, nullptr, TAVIK_OK, 1, 2, {0x44, 0x33}},
    };
    create_bound();
    chip->set(0x20, {0x44, 0x33, 0x01, 0x00});  // the raw row at 0x20, the PEC row at 0x21
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip->answers_pec = c.answers_pec;
        s.sim.clear_transfers();
        if (c.struck)
            s.sim.strike_transfer(0, *c.struck);
        Bytes buf(2, 0xAA);
        EXPECT_EQ(sysfs_read_checked(&dev, buf.data(), 2, kAddr, c.id), c.rc);
        EXPECT_EQ(buf, c.got);
        ASSERT_EQ(wire().size(), c.transfers);
        for (const auto& t : wire()) {
            ASSERT_EQ(t.msgs.size(), 2u);
            EXPECT_EQ(t.msgs[1].len, c.read_len);
        }
    }
}

TEST_F(KernelDev, RawWriteIsOneTransferOfRowLength) {
    create_bound();
    const uint8_t data[3] = {0xAB, 0xCD, 0xEF};
    ASSERT_EQ(sysfs_write(&dev, 0, data, 3, kAddr, ID_RAW), TAVIK_OK);
    ASSERT_EQ(wire().size(), 1u);
    EXPECT_EQ(wire()[0].msgs[0].bytes, (Bytes{0x20, 0xAB, 0xCD}));
    s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(sysfs_write(&dev, 0, data, 3, kAddr, ID_RAW), TAVIK_CR_ERROR);
    EXPECT_EQ(wire().size(), 2u);
}

TEST_F(KernelDev, UnknownAttributeOrRecord) {
    create_bound();
    uint8_t buf[2] = {0xEE, 0xEE};
    DebugSwitches dbg(1, 0);
    CapturedOutput out;
    EXPECT_EQ(sysfs_read(&dev, 0, buf, 2, kAddr, 42), TAVIK_INT_ERROR);
    EXPECT_EQ(sysfs_write(&dev, 0, buf, 2, kAddr, ID_OTHER_GROUP), TAVIK_INT_ERROR);
    EXPECT_EQ(sysfs_read(nullptr, 0, buf, 2, kAddr, ID_RAW), TAVIK_CR_ERROR);
    std::string text = out.out();
    EXPECT_NE(text.find("-E- tavik: sysfs_read bad attribute id 42\n"), std::string::npos);
    EXPECT_NE(text.find("-E- tavik: sysfs_write bad attribute id 9\n"), std::string::npos);
    EXPECT_NE(text.find("-E- tavik: sysfs_read empty context for i2c_slave=0x58 attr_id=0x1\n"),
              std::string::npos);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0xEE, 0xEE}));
    EXPECT_TRUE(wire().empty());
}

TEST_F(KernelDev, BusReadOfKernelDeviceGoesByAttribute) {
    create_bound();
    chip->set(0x20, {0x5A, 0xA5});
    uint8_t buf[2] = {};
    ASSERT_EQ(com_bus_read(&dev, nullptr, 0, buf, 2, kAddr, ID_RAW), TAVIK_OK);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0x5A, 0xA5}));
}

// ---- access kinds by flags ----

// Which way one attribute goes, by its flags, checked in the order: device directory file,
// alternative hwmon file, raw, raw with PEC, no flag at all, one extra byte, hwmon file.
TEST_F(KernelDev, AccessKindFollowsFlagPrecedence) {
    SimDriver d;
    d.files = {
        {"in1_input", "xDD\n", {}},
        {"hwmon/hwmon2/in1_input", "xHH\n", {}},
        {"power_supply/sbs-3-0058/hwmon/hwmon5/in1_input", "xAA\n", {}},
    };
    kernel.add_driver("flagchip", d);
    strcpy(dev.fs_prefix, "power_supply/sbs-");
    const char* const names[] = {"unused", "in1_input"};
    const std::string dev_file = kClient + "/in1_input";
    const std::string hwmon_file = kClient + "/hwmon/hwmon2/in1_input";
    const std::string alt_file = kClient + "/power_supply/sbs-3-0058/hwmon/hwmon5/in1_input";

    // Reads: the bytes the caller gets, and the register and read size on the wire (none
    // for a file). The row's register is 0x30 with length 2; the caller asks 2 bytes at 1.
    // Writes of "ZZ" at 1: the file that receives them, or the first message on the wire.
    struct Case {
        uint32_t flags;
        Bytes read;
        int read_reg;  // -1: no transfer
        size_t read_len;
        std::string write_file;  // empty: raw
        Bytes write_wire;
    } cases[] = {
        {0x0800, {'D', 'D'}, -1, 0, dev_file, {}},
        {0x1C01, {'D', 'D'}, -1, 0, dev_file, {}},
        {0x0400, {'A', 'A'}, -1, 0, alt_file, {}},
        {0x5401, {'A', 'A'}, -1, 0, alt_file, {}},
        {0x1000, {0xA1, 0xA2}, 0x30, 2, "", {0x30, 'Z', 'Z'}},
        {0x5003, {0xA1, 0xA2}, 0x30, 2, "", {0x30, 'Z', 'Z'}},  // raw wins over PEC: no PEC byte
        {0x3000, {0xA1, 0xA2}, 0x30, 2, "", {0x30, 'Z', 'Z'}},  // raw wins over the extra byte
        {0xC003, {0xA1, 0xA2}, 0x30, 2, "", {0x30, 'Z', 'Z', crc8({kAddr << 1, 0x30, 'Z', 'Z'})}},
        {0x6000, {0xA1, 0xA2}, 0x30, 2, "", {0x30, 'Z', 'Z', crc8({kAddr << 1, 0x30, 'Z', 'Z'})}},
        {0x0000, {0xB1, 0xB2}, 0x01, 2, hwmon_file, {}},  // raw read, but the write goes to the file
        {0x2000, {0xA1, 0xA2}, 0x30, 3, hwmon_file, {}},
        {0x2041, {0xA1, 0xA2}, 0x30, 3, hwmon_file, {}},
        {0x0001, {'H', 'H'}, -1, 0, hwmon_file, {}},
        {0x8000, {'H', 'H'}, -1, 0, hwmon_file, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        const sysfs_attr_row rows[] = {
            {SYSFS_ATTR_GROUP, 0, 0, 0, NA, 2, NA, 1, 0, nullptr, 0, 0},
            {1, c.flags, 0x30, 2, NA, NA, NA, 1, 0, "X", 0, 0},
            {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0},
        };
        ASSERT_EQ(sysfs_dev_create(&state, &dev, rows, "flagchip", names, 1), TAVIK_OK);
        chip->set(0x30, {0xA1, 0xA2, 0xA3});
        chip->set(0x01, {0xB1, 0xB2});
        s.sim.clear_transfers();

        uint8_t buf[2] = {};
        ASSERT_EQ(sysfs_read(&dev, 1, buf, 2, kAddr, 1), TAVIK_OK);
        EXPECT_EQ(Bytes(buf, buf + 2), c.read);
        if (c.read_reg < 0) {
            EXPECT_TRUE(wire().empty());
        } else {
            ASSERT_EQ(wire().size(), 1u);
            EXPECT_EQ(wire()[0].msgs[0].bytes, Bytes{static_cast<uint8_t>(c.read_reg)});
            EXPECT_EQ(wire()[0].msgs[1].bytes.size(), c.read_len);
        }

        s.sim.clear_transfers();
        const uint8_t zz[2] = {'Z', 'Z'};
        chip->answers_pec = true;  // a read-back that verifies
        EXPECT_EQ(sysfs_write(&dev, 1, zz, 2, kAddr, 1), TAVIK_OK);
        chip->answers_pec = false;
        if (c.write_file.empty()) {
            ASSERT_FALSE(wire().empty());
            EXPECT_EQ(wire()[0].msgs[0].bytes, c.write_wire);
        } else {
            EXPECT_TRUE(wire().empty());
            EXPECT_EQ(s.sim.file(c.write_file), "xZZ\n");
        }
        ASSERT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    }
}

TEST_F(KernelDev, AttachAtCreateOnlyAsI2cMaster) {
    struct Case {
        bool on_module;
        uint8_t master, present;
        bool attached;
    } cases[] = {
        {false, 1, 0, true}, {false, 0, 1, false}, {true, 1, 1, true},
        {true, 0, 1, false}, {true, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "module " << c.on_module << " master " << int(c.master)
                                        << " present " << int(c.present));
        root.status.master_mode = c.master;
        module.status.is_present = c.present;
        root.status.is_present = c.present;
        dev.parent_subsystem = c.on_module ? &module : &root;
        ASSERT_EQ(create(1), TAVIK_OK);
        EXPECT_EQ(kernel.has_client(kBus, kAddr), c.attached);
        EXPECT_EQ(handle()->dev_added, c.attached ? 1 : 0);
        ASSERT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
        EXPECT_FALSE(kernel.has_client(kBus, kAddr));
    }
}

// A dry-run tree, on the chassis or on a module of it, instantiates and removes no kernel
// client, even as I2C master and even for a handle that says it made one.
TEST_F(KernelDev, DryRunTreeTouchesNoKernelClient) {
    root.status.no_hw = 1;
    for (subsystem* parent : {&root, &module}) {
        SCOPED_TRACE(parent == &root ? "chassis" : "module");
        dev.parent_subsystem = parent;
        ASSERT_EQ(create(1), TAVIK_OK);
        EXPECT_EQ(handle()->dev_added, 0);
        EXPECT_EQ(sysfs_dev_attach(handle(), &dev, "dps460"), TAVIK_OK);
        EXPECT_EQ(handle()->owner, 0);
        EXPECT_FALSE(kernel.has_client(kBus, kAddr));
        ASSERT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    }

    kernel.add_client(kBus, kAddr, "dps460");
    ASSERT_EQ(create(0), TAVIK_OK);
    handle()->dev_added = 1;
    handle()->owner = 1;
    EXPECT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    EXPECT_TRUE(kernel.has_client(kBus, kAddr));
    EXPECT_TRUE(kernel.requests().empty());
    EXPECT_TRUE(s.sim.sleeps_us().empty());
}

// ---- message lines ----

TEST_F(KernelDev, LifecycleDebugLines) {
    tavik::test::DebugLevel dbg(2);
    std::string text;
    {
        CapturedOutput out;
        ASSERT_EQ(create(1), TAVIK_OK);
        ASSERT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
        text = out.out();
    }
    const char* expected[] = {
        R"(-D- tavik: sysfs_dev_create\(\d+\) i=3 attr_id 1 name=vout_mode entry=\S+ name VOUT_MODE attr_acc 0x1001 attr_id 1 min 1048575\.000000 max 1048575\.000000 expect 1048575\.000000
)",
        R"(-D- tavik: sysfs_dev_attach\(\d+\) bus 3  addr 58 handle 0 driver dps460
)",
        R"(-D- tavik: sysfs_dev_attach device at bus 3 addr 58 not exist - create
)",
        R"(-D- tavik: com_add_one_device_to_vbus: echo dps460 0x58 > /sys/bus/i2c/devices/i2c-3/new_device
)",
        R"(-D- tavik: sysfs_dev_attach dps460 device created at bus 3 addr 58 sysfs handle \S+ pid=\d+
)",
        R"(-D- tavik: sysfs_dev_destroy\(\d+\) PS_VPD bus 3  addr 58 handle 0 sysfs handle \S+ dev_added 1 owner 1 pid \d+
)",
        R"(-D- tavik: com_delete_one_device_from_vbus: echo 0x58 > /sys/bus/i2c/devices/i2c-3/delete_device
)",
        R"(-D- tavik: sysfs_dev_destroy\(\d+\) name in1_input attr_id 2 min 11\.400000 max 12\.600000 expect 12\.000000
)",
    };
    size_t pos = 0;
    for (const char* line : expected) {
        std::smatch m;
        std::string rest = text.substr(pos);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex(line))) << line << "\nin:\n" << text;
        pos += m.position(0) + m.length(0);
    }
}

TEST_F(KernelDev, FailedRawReadLineNamesTheRowsRegister) {
    create_bound();
    s.sim.fail_forever(kBus, kAddr);
    tavik::test::DebugLevel dbg(2);
    struct Case {
        uint32_t id;
        const char* line;
    } cases[] = {
        {ID_RAW,
         R"(\n-E- device accessed 5 times bus = 3, i2c_slave = 0x58, off = 0x20, length = 2, rc=-\d+\n)"},
        {ID_EXTRA,
         R"(\n-E- device accessed 5 times bus = 3, i2c_slave = 0x58, off = 0x79, length = 2, rc=-\d+\n)"},
    };
    for (const Case& c : cases) {
        uint8_t buf[2] = {0xEE, 0xEE};
        CapturedOutput out;
        EXPECT_EQ(sysfs_read(&dev, 0, buf, 2, kAddr, c.id), TAVIK_CR_ERROR);
        EXPECT_TRUE(std::regex_search(out.out(), std::regex(c.line))) << out.out();
        EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{0xEE, 0xEE}));
    }
}

TEST(KernelClient, RemovalThatCannotBeWrittenAnswers1) {
    SimScope s;
    SimKernel kernel(s.sim);
    kernel.add_bus(4);
    kernel.add_driver("lm90", {});
    kernel.add_client(4, 0x4c, "lm90");
    s.sim.remove_path(SimKernel::bus_dir(4) + "/delete_device");
    EXPECT_EQ(com_delete_one_device_from_vbus(4, 0x4c), 1);
    EXPECT_TRUE(kernel.has_client(4, 0x4c));
}

// ---- FRU fields and voltages ----

TEST_F(KernelDev, FruFieldRawOrByAttribute) {
    create_bound();
    chip->set(0x9A, {'D', 'P', 'S', '4', '6', '0'});
    fru_attr_row raw = {"MODEL", 0x1041, 0, 0x9A, 6, 1, {}};
    memset(raw.data, 0xEE, sizeof(raw.data));
    ASSERT_EQ(sysfs_get_fru_field(&dev, &raw), TAVIK_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(raw.data), "DPS460");

    fru_attr_row by_attr = {"FW", 0x41, ID_DEVDIR, 0, 4, 1, {}};
    ASSERT_EQ(sysfs_get_fru_field(&dev, &by_attr), TAVIK_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(by_attr.data), 4), "1.07");

    fru_attr_row missing = {"X", 0x41, 42, 0, 4, 1, {'k'}};
    EXPECT_EQ(sysfs_get_fru_field(&dev, &missing), TAVIK_OK);
    EXPECT_EQ(missing.data[0], 'k');

    // The text and its terminator must fit the row's data.
    fru_attr_row too_long = {"L", 0x1041, 0, 0x00, 52, 1, {}};
    EXPECT_EQ(sysfs_get_fru_field(&dev, &too_long), TAVIK_INT_ERROR);

    // The raw field goes to the catalogue row's bus, whatever the binding's bus says.
    dev.fs_bus = 7;
    s.sim.clear_transfers();
    memset(raw.data, 0xEE, sizeof(raw.data));
    ASSERT_EQ(sysfs_get_fru_field(&dev, &raw), TAVIK_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(raw.data), "DPS460");
    ASSERT_EQ(wire().size(), 1u);
    EXPECT_EQ(wire()[0].bus, kBus);
    dev.fs_bus = kBus;

    s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(sysfs_get_fru_field(&dev, &raw), TAVIK_CR_ERROR);
}

TEST(KernelDevVolt, VoltQueryReadsWholeMillivoltText) {
    SimScope s;
    SimKernel kernel(s.sim);
    kernel.add_bus(2);
    SimDriver d;
    d.files = {{"hwmon/hwmon0/in1_input", "12000\n", {}}, {"hwmon/hwmon0/in2_input", "900\n", {}}};
    kernel.add_driver("ucd9224", d);
    kernel.add_client(2, 0x34, "ucd9224");
    const char* const names[] = {"unused", "in1_input", "in2_input"};
    const sysfs_attr_row rows[] = {
        {SYSFS_ATTR_GROUP, 0, 0, 0, 0, 5, 0, 0, 0, nullptr, 0, 0},
        {1, 0x1, 0, 0, 12.0, 0, 0, 1, 0, "12V", 1, 0},
        {2, 0x1, 0, 0, 0.9, 0, 0, 1, 0, "0V9", 1, 0},
        {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0},
    };
    i2c_dev dev;
    dev.dev_info.id = 5;
    dev.dev_info.slave_addr = 0x34;
    dev.dev_info.bus_id = 2;
    std::unique_ptr<driver_state> h;
    ASSERT_EQ(sysfs_dev_create(&h, &dev, rows, "ucd9224", names, 0), TAVIK_OK);
    sysfs_volt_result r = {};
    ASSERT_EQ(sysfs_dev_volt_query(&dev, nullptr, 0x34, &r), TAVIK_OK);
    ASSERT_EQ(r.count, 2u);
    EXPECT_STREQ(r.entries[0].alias, "12V");
    EXPECT_DOUBLE_EQ(r.entries[0].reading, 12.0);
    EXPECT_DOUBLE_EQ(r.entries[0].expect, 12.0);
    EXPECT_DOUBLE_EQ(r.entries[1].reading, 0.9);
    EXPECT_EQ(sysfs_dev_free(std::move(h), &dev), TAVIK_OK);
}

// A raw row holds register bytes in the chip's own number format, which only its driver
// decodes: the query refuses it rather than read the bytes as millivolt text, after the file
// rows before it have their readings.
TEST_F(KernelDev, VoltQueryRefusesRawRows) {
    SimDriver d;
    d.files = {{"hwmon/hwmon2/in1_input", "12000\n", {}}};
    kernel.add_driver("voltchip", d);
    chip->set(0x30, {'1', '2', '0', '0'});  // would pass for "1200" read as text
    const char* const names[] = {"unused", "in1_input", "raw"};
    for (uint32_t flags : {0x1001u, 0x1041u, 0x4002u, 0xC003u, 0x2000u, 0x0u}) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << flags);
        const sysfs_attr_row rows[] = {
            {SYSFS_ATTR_GROUP, 0, 0, 0, NA, 2, NA, 1, 0, nullptr, 0, 0},
            {1, 0x1, 0, 0, 12.0, NA, NA, 1, 0, "12V", 1, 0},
            {2, flags, 0x30, 4, 1.2, NA, NA, 1, 0, "1V2", 1, 0},
            {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0},
        };
        ASSERT_EQ(sysfs_dev_create(&state, &dev, rows, "voltchip", names, 1), TAVIK_OK);
        s.sim.clear_transfers();
        sysfs_volt_result r = {};
        EXPECT_EQ(sysfs_dev_volt_query(&dev, nullptr, kAddr, &r), TAVIK_INT_ERROR);
        EXPECT_DOUBLE_EQ(r.entries[0].reading, 12.0);
        EXPECT_EQ(r.entries[1].alias, nullptr);
        EXPECT_TRUE(wire().empty());
        ASSERT_EQ(sysfs_dev_destroy(std::move(state), &dev), TAVIK_OK);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
