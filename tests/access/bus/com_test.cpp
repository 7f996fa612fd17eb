// Bus access on the simulated host: retries and their sleeps, the failure messages and when
// they stay silent, the dry run, the probes, the stream path without a device record, the
// CPLD multiplexer register and the small parsers and predicates.

#include "access/bus/com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "access/bus/orvn_i2c.h"
#include "common/enums.h"
#include "common/log.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

// The expected messages below spell these out as "bus= 5" and "i2c_slave= 0x48", and the stream
// tests open "/dev/i2c-5", so a change here has to be made there too.
constexpr int kBus = 5;
constexpr uint8_t kChip = 0x48;
// Fills output buffers before a call. The fixtures' chips hold no such byte, so a buffer that
// still shows it was not written.
constexpr uint8_t kUntouched = 0xEE;

using tavik::test::DebugLevel;

// A root with one module, both present, as the tree builds them. Devices placed on it carry
// a handle whose failed transfers end in TAVIK_CR_ERROR with no transfers of the recovery.
using Tree = tavik::test::SmallTree;

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t occurrences(const std::string& text, const char* needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Gives each test a chip of 256 one-byte registers on bus 5, zero except for 0x0A and 0x0B at 0x10
// and 0x11, and a device of the tree's module on that bus. Tests change the module's and root's
// status to steer how a failure is answered.
class ComI2cTest : public ::testing::Test {
protected:
    void SetUp() override {
        chip = s.sim.add_register_file(kBus, kChip, 1, 256, 0x00);
        chip->set(0x10, {0x0A, 0x0B});
        tree.place_i2c(dev, kBus);
    }

    // Members are destroyed in reverse order, so the simulated host, declared first, outlives the
    // chip, the tree and the device.
    SimScope s;
    std::shared_ptr<tavik::sim::RegisterFile> chip;
    Tree tree;
    i2c_dev dev;
};

TEST_F(ComI2cTest, ReadAndWriteGoOnTheDevicesOwnBusWithTheOffsetFirst) {
    uint8_t out[2] = {kUntouched, kUntouched};
    // The stream is null: with a device record, the bus number comes from the record.
    ASSERT_EQ(com_bus_read(&dev, nullptr, 0x10, out, 2, kChip, 1), TAVIK_OK);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x0A, 0x0B}));

    const uint8_t data[2] = {0x5A, 0xA5};
    ASSERT_EQ(com_bus_write(&dev, nullptr, 0x20, data, 2, kChip, 1), TAVIK_OK);
    EXPECT_EQ(chip->get(0x20, 2), (Bytes{0x5A, 0xA5}));

    const auto& t = s.sim.transfers();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].bus, kBus);
    // A read is one transfer of two messages, the offset written and then the data read. A write
    // is a single message with the offset in front of the data.
    ASSERT_EQ(t[0].msgs.size(), 2u);
    EXPECT_EQ(t[0].msgs[0].bytes, Bytes{0x10});
    ASSERT_EQ(t[1].msgs.size(), 1u);
    EXPECT_EQ(t[1].msgs[0].bytes, (Bytes{0x20, 0x5A, 0xA5}));
}

// `failures` is how many transfers in a row are made to fail. `transfers` counts all attempts, the
// successful one included, and `sleeps` is in microseconds.
struct RetryCase {
    int failures;
    tavik_status rc;
    size_t transfers;
    std::vector<uint64_t> sleeps;
    const char* debug_line;  // at TAVIK_DEBUG 2, null when none
};

// With 4 failures, attempts 1 to 4 fail, one sleep of 100000 follows the fourth, and attempt 5
// succeeds: five transfers, one sleep. With 5, the last failure is followed by a sleep too
// although no attempt comes after it, hence two.
TEST_F(ComI2cTest, RetriesFiveTimesSleepingOnlyAfterTheFourthAndFifthFailure) {
    const RetryCase cases[] = {
        {0, TAVIK_OK, 1, {}, nullptr},
        {2,
         TAVIK_OK,
         3,
         {},
         "-D- tavik: -E- device accessed 2 times bus = 5, i2c_slave = 0x48, offset = 0x10, length = 2, "
         "addr_width = 1\n"},
        {4,
         TAVIK_OK,
         5,
         {100000},
         "-D- tavik: -E- device accessed 4 times bus = 5, i2c_slave = 0x48, offset = 0x10, length = 2, "
         "addr_width = 1\n"},
        {5,
         TAVIK_CR_ERROR,
         5,
         {100000, 100000},
         "-D- tavik: -E- device accessed 5 times bus = 5, i2c_slave = 0x48, offset = 0x10, length = 2, "
         "addr_width = 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        s.sim.clear_transfers();
        s.sim.clear_sleeps();
        // The cases share one simulated host, so the logs are cleared before each. No armed
        // failure is left over for the next case, because a call makes up to five attempts and no
        // case arms more than five.
        s.sim.fail_next(kBus, kChip, c.failures);
        uint8_t out[2] = {kUntouched, kUntouched};
        std::string text;
        tavik_status rc;
        {
            DebugLevel dbg(2);
            CapturedOutput cap;
            rc = com_bus_read(&dev, nullptr, 0x10, out, 2, kChip, 1);
            // The text is copied out before the block ends, since the capture and the debug level
            // last only as long as the block.
            text = cap.out();
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(s.sim.transfer_count(), c.transfers);
        EXPECT_EQ(s.sim.sleeps_us(), c.sleeps);
        if (c.debug_line) {
            // Searched for rather than compared whole, because debug level 2 also prints the
            // transfer traces.
            EXPECT_NE(text.find(c.debug_line), std::string::npos) << text;
        }
        // The failure messages come once per call, never per attempt.
        EXPECT_EQ(occurrences(text, "device accessed"), c.debug_line ? 1u : 0u);
        EXPECT_EQ(occurrences(text, "i2c access failed"), c.rc == TAVIK_OK ? 0u : 1u);
        // A failed read must leave the buffer as the caller filled it, without partial data.
        const Bytes expected = c.rc == TAVIK_OK ? Bytes{0x0A, 0x0B} : Bytes{kUntouched, kUntouched};
        EXPECT_EQ(Bytes(out, out + 2), expected);
    }
}

TEST_F(ComI2cTest, ModuleNoLongerPresentAnswersNotExistWithoutRecovery) {
    // Presence changes the answer, not the effort: all five attempts are made first, and only then
    // does the missing module turn the failure into TAVIK_NOT_EXIST_SUBSYS and the error line into
    // a notice.
    tree.module.status.is_present = 0;
    dev.hndl = 0x0101;  // a real handle: a recovery would be free to probe the bus
    s.sim.fail_forever(kBus, kChip);
    uint8_t out = kUntouched;
    std::string text;
    {
        DebugLevel dbg(1);
        CapturedOutput cap;
        EXPECT_EQ(com_bus_read(&dev, nullptr, 0x10, &out, 1, kChip, 1), TAVIK_NOT_EXIST_SUBSYS);
        text = cap.out();
    }
    EXPECT_EQ(text,
              "-N- tavik: -E- i2c access failed due to module extraction, rc -1 bus= 5, i2c_slave= 0x48, "
              "offset= 0x10, length= 1, addr_width= 1\n");
    EXPECT_EQ(s.sim.transfer_count(), 5u);  // only the five attempts: nothing probed the bus after
    EXPECT_EQ(s.sim.sleeps_us(), (std::vector<uint64_t>{100000, 100000}));
    EXPECT_EQ(out, kUntouched);
}

struct MessageCase {
    const char* name;
    uint8_t slave;
    // kNone is a device without a subsystem, kPresent one of the module while it is present, and
    // kAbsent one of the module with is_present at 0.
    enum { kNone, kPresent, kAbsent } owner;
    tavik_status rc;
    const char* text;
};

// Status and text follow separate rules. The owner alone decides the status: none gives
// TAVIK_BAD_PARAMS, a present module TAVIK_CR_ERROR, an absent one TAVIK_NOT_EXIST_SUBSYS. The
// slave address can silence the text (0x70, 0x76, 0x77) or lower it to a notice (0x51 on a present
// module), but the status stays the same.
TEST_F(ComI2cTest, FailureMessageDependsOnOwnerAndSlave) {
    const MessageCase cases[] = {
        {"no subsystem", 0x48, MessageCase::kNone, TAVIK_BAD_PARAMS,
         "-E- tavik: -E- i2c access failed, rc -1 bus= 5, i2c_slave= 0x48, offset= 0x10, length= 1, "
         "addr_width= 1\n"},
        {"present module", 0x48, MessageCase::kPresent, TAVIK_CR_ERROR,
         "-E- tavik: -E- i2c access failed, rc -1 bus= 5, i2c_slave= 0x48, offset= 0x10, length= 1, "
         "addr_width= 1\n"},
        {"eeprom 0x51 is only noticed", 0x51, MessageCase::kPresent, TAVIK_CR_ERROR,
         "-N- tavik: -E- i2c access failed, rc -1 bus= 5, i2c_slave= 0x51, offset= 0x10, length= 1, "
         "addr_width= 1\n"},
        {"switch 0x70", 0x70, MessageCase::kPresent, TAVIK_CR_ERROR, ""},
        {"cpld 0x76", 0x76, MessageCase::kPresent, TAVIK_CR_ERROR, ""},
        {"cpld 0x77", 0x77, MessageCase::kNone, TAVIK_BAD_PARAMS, ""},
        {"0x76 of a pulled module", 0x76, MessageCase::kAbsent, TAVIK_NOT_EXIST_SUBSYS, ""},
        // The notice form of 0x51 is for a present module only.
        {"0x51 without subsystem", 0x51, MessageCase::kNone, TAVIK_BAD_PARAMS,
         "-E- tavik: -E- i2c access failed, rc -1 bus= 5, i2c_slave= 0x51, offset= 0x10, length= 1, "
         "addr_width= 1\n"},
        {"0x51 of a pulled module", 0x51, MessageCase::kAbsent, TAVIK_NOT_EXIST_SUBSYS,
         "-N- tavik: -E- i2c access failed due to module extraction, rc -1 bus= 5, i2c_slave= 0x51, "
         "offset= 0x10, length= 1, addr_width= 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.sim.fail_forever(kBus, c.slave);
        // Set in both directions for every case, because the tree is shared and an earlier case
        // may have left the module absent.
        tree.module.status.is_present = c.owner == MessageCase::kAbsent ? 0 : 1;
        dev.parent_subsystem = c.owner == MessageCase::kNone ? nullptr : &tree.module;
        uint8_t out = kUntouched;
        std::string text;
        tavik_status rc;
        {
            DebugLevel dbg(1);
            CapturedOutput cap;
            rc = com_bus_read(&dev, nullptr, 0x10, &out, 1, c.slave, 1);
            text = cap.out();
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(out, kUntouched);
    }
}

// No debug level is set here, so the failure stays silent. The status is the same as with messages
// on.
TEST_F(ComI2cTest, FailureMessagesNeedDebugLevelOne) {
    s.sim.fail_forever(kBus, kChip);
    uint8_t out = 0;
    CapturedOutput cap;
    EXPECT_EQ(com_bus_read(&dev, nullptr, 0x10, &out, 1, kChip, 1), TAVIK_CR_ERROR);
    EXPECT_EQ(cap.out(), "");
}

struct OutageCase {
    uint32_t id;
    uint16_t bus;
    uint32_t offset;
    const char* text;
};

// Three values decide together: id 0x12F on bus 10 gives a notice at offset 6 and silence at
// offset 2, while offset 5, bus 2 or id 0x130 gives the ordinary error. The cases show only that
// bus 10 counts as high and bus 2 as low, not where the limit lies.
TEST_F(ComI2cTest, TransactionOutageOfThePowerControllerIsOnlyNoticedAtOffsetSix) {
    const OutageCase cases[] = {
        {0x12F, 10, 6,
         "-N- tavik: access transaction outage, rc -1 bus= 10, i2c_slave= 0x48, offset= 0x6, length= 1, "
         "addr_width= 1\n"},
        {0x12F, 10, 2, ""},
        // Any other offset, a low bus or another id is an ordinary failure.
        {0x12F, 10, 5,
         "-E- tavik: -E- i2c access failed, rc -1 bus= 10, i2c_slave= 0x48, offset= 0x5, length= 1, "
         "addr_width= 1\n"},
        {0x12F, 2, 6,
         "-E- tavik: -E- i2c access failed, rc -1 bus= 2, i2c_slave= 0x48, offset= 0x6, length= 1, "
         "addr_width= 1\n"},
        {0x130, 10, 6,
         "-E- tavik: -E- i2c access failed, rc -1 bus= 10, i2c_slave= 0x48, offset= 0x6, length= 1, "
         "addr_width= 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " bus " << c.bus << " offset " << c.offset);
        // The bus is added without a chip, so every transfer to 0x48 fails without any failure
        // being armed.
        s.sim.add_bus(c.bus);
        i2c_dev d;
        tree.place_i2c(d, c.bus);
        d.dev_info.id = c.id;
        uint8_t out = kUntouched;
        std::string text;
        tavik_status rc;
        {
            DebugLevel dbg(1);
            CapturedOutput cap;
            rc = com_bus_read(&d, nullptr, c.offset, &out, 1, kChip, 1);
            text = cap.out();
        }
        EXPECT_EQ(rc, TAVIK_CR_ERROR);  // the recovery step still runs
        EXPECT_EQ(text, c.text);
    }
}

// The flag is set on the root only and must reach devices of the module as well. The LPC device is
// included because its path would use port accesses rather than transfers, so both logs are
// checked.
TEST_F(ComI2cTest, DryRunTreeTouchesNoHardwareAndLeavesTheBufferAlone) {
    tree.root.status.no_hw = 1;
    i2c_dev of_root;
    tree.place_i2c(of_root, kBus, 0, &tree.root);
    i2c_dev lpc;
    lpc.bus_type = BUS_TYPE_LPC;
    lpc.bus = LPC_CPLD_BASE;
    lpc.parent_subsystem = &tree.module;
    for (i2c_dev* d : {&dev, &of_root, &lpc}) {
        uint8_t out[2] = {kUntouched, kUntouched};
        EXPECT_EQ(com_bus_read(d, nullptr, 0x10, out, 2, kChip, 1), TAVIK_OK);
        // A dry-run read answers TAVIK_OK without supplying data: the caller keeps whatever the
        // buffer held before.
        EXPECT_EQ(Bytes(out, out + 2), (Bytes{kUntouched, kUntouched}));
        EXPECT_EQ(com_bus_write(d, nullptr, 0x10, out, 2, kChip, 1), TAVIK_OK);
    }
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_TRUE(s.sim.port_accesses().empty());
    // Even the request for port permission is skipped, so a dry run does not depend on that
    // privilege.
    EXPECT_EQ(s.sim.iopl_calls(), 0);
    EXPECT_EQ(chip->get(0x10, 2), (Bytes{0x0A, 0x0B}));
}

// Both bus types are refused for reads and writes alike, and before any attempt: the transfer
// count at the end is still 0. A null stream cannot stand in for the missing record either.
TEST_F(ComI2cTest, DeviceWithoutBusPathOrWithoutRecordIsRefused) {
    uint8_t out = kUntouched;
    for (uint8_t kind : {uint8_t{BUS_TYPE_FW}, uint8_t{7}}) {
        dev.bus_type = kind;
        EXPECT_EQ(com_bus_read(&dev, nullptr, 0x10, &out, 1, kChip, 1), TAVIK_BAD_PARAMS);
        EXPECT_EQ(com_bus_write(&dev, nullptr, 0x10, &out, 1, kChip, 1), TAVIK_BAD_PARAMS);
    }
    // The retrying layer itself needs a device record for the bus number.
    EXPECT_EQ(com_i2c_read_int(nullptr, nullptr, 0, &out, 1, kChip, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(com_i2c_write_int(nullptr, nullptr, 0, &out, 1, kChip, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// One successful read prints three trace lines: the call, the bus number and the data. Debug level
// 1 is not enough, and the trace switch works even at level 0.
TEST_F(ComI2cTest, TracesNeedTheTraceSwitchOrDebugLevelTwo) {
    struct Case {
        int debug;
        int rw_print;
        bool traced;
    } cases[] = {{0, 0, false}, {1, 0, false}, {2, 0, true}, {0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "debug " << c.debug << " rw " << c.rw_print);
        std::string text;
        {
            DebugLevel dbg(c.debug, c.rw_print);
            CapturedOutput cap;
            uint8_t out = 0;
            ASSERT_EQ(com_bus_read(&dev, nullptr, 0x10, &out, 1, kChip, 1), TAVIK_OK);
            text = cap.out();
        }
        EXPECT_EQ(occurrences(text, "-RW- tavik: "), c.traced ? 3u : 0u) << text;
    }
}

// A read can show its data only after the transfer, so the data has a line of its own. A write
// knows it beforehand and puts it on the call line, which makes three lines for the read and two
// for the write.
TEST_F(ComI2cTest, TracesShowTheTransferAndItsData) {
    std::string text;
    {
        DebugLevel dbg(0, 1);
        CapturedOutput cap;
        uint8_t out[2] = {};
        ASSERT_EQ(com_bus_read(&dev, nullptr, 0x10, out, 2, kChip, 1), TAVIK_OK);
        const uint8_t data[1] = {0x7F};
        ASSERT_EQ(com_bus_write(&dev, nullptr, 0x30, data, 1, kChip, 1), TAVIK_OK);
        text = cap.out();
    }
    EXPECT_EQ(text,
              "-RW- tavik: com_i2c_read: i2c_slave=0x48, off=0x10, len=2, addr_width=1\n"
              "-RW- tavik: -D- bus number: 5\n"
              "-RW- tavik: data: [ 0a 0b ] \n"
              "-RW- tavik: com_i2c_write: i2c_slave=0x48 off=0x30 len=1 addr_width=1 *data: [ 7f ] \n"
              "-RW- tavik: -D- bus number: 5\n");
}

struct GuardCase {
    uint32_t type;
    uint8_t slave;
    uint32_t offset;
    uint8_t data;
    const char* text;
};

// Register 0x32 needs bits 2, 3 and 4 all set: 0x1C passes, 0x18 lacks bit 2 and 0xE3 lacks all
// three. Any write to 0x80 is reported. The guard holds for slave 0x61 on types 89 and 90, and
// type 88 or slave 0x60 escapes it. The message prints its numbers in hex without a prefix, so
// "offset:32" is 0x32.
TEST_F(ComI2cTest, WriteGuardOfThePowerControllerLogsButStillWrites) {
    const GuardCase cases[] = {
        {90, 0x61, 0x32, 0x18,
         "-E- tavik: com_bus_write Bits 2,3,4 must not be 0 for reg 0x32, offset:32, data[0]:18, length:1 "
         "i2c_slave:61\n"},
        {89, 0x61, 0x32, 0xE3,
         "-E- tavik: com_bus_write Bits 2,3,4 must not be 0 for reg 0x32, offset:32, data[0]:e3, length:1 "
         "i2c_slave:61\n"},
        {89, 0x61, 0x32, 0x1C, ""},
        {90, 0x61, 0x80, 0xFF,
         "-E- tavik: com_bus_write Write to reg 0x80 not allowed, offset:80, data[0]:ff, length:1 "
         "i2c_slave:61\n"},
        {88, 0x61, 0x80, 0xFF, ""},
        {90, 0x60, 0x80, 0xFF, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " slave " << int(c.slave) << " off " << c.offset);
        auto reg = s.sim.add_register_file(kBus, c.slave, 1, 256, 0x00);
        tree.module.slot.subsystem_type = c.type;
        std::string text;
        {
            DebugLevel dbg(1);
            CapturedOutput cap;
            EXPECT_EQ(com_bus_write(&dev, nullptr, c.offset, &c.data, 1, c.slave, 1), TAVIK_OK);
            text = cap.out();
        }
        EXPECT_EQ(text, c.text);
        // The registers start at 0 and every case writes a non-zero byte, so reading it back
        // proves that the write went out despite the message.
        EXPECT_EQ(reg->get(c.offset, 1), Bytes{c.data});
    }
}

TEST_F(ComI2cTest, WriteGuardSpeaksBeforeTheDryRunAnswerAndNeedsData) {
    tree.module.slot.subsystem_type = 90;
    s.sim.add_register_file(kBus, 0x61, 1, 256, 0x00);
    const uint8_t data = 0x00;
    DebugLevel dbg(1);
    {
        // No data byte: nothing to judge at register 0x32.
        CapturedOutput cap;
        // The byte behind the pointer is 0x00, which would break the rule for 0x32. Silence shows
        // that with length 0 the guard does not judge it.
        EXPECT_EQ(com_bus_write(&dev, nullptr, 0x32, &data, 0, 0x61, 1), TAVIK_OK);
        EXPECT_EQ(cap.out(), "");
    }
    // Cleared so that the count at the end covers the dry-run write alone.
    s.sim.clear_transfers();
    tree.root.status.no_hw = 1;
    std::string text;
    {
        CapturedOutput cap;
        // The message must appear although nothing is sent: the guard has to run before the
        // dry-run return, or a dry run would hide a forbidden write.
        EXPECT_EQ(com_bus_write(&dev, nullptr, 0x80, &data, 1, 0x61, 1), TAVIK_OK);
        text = cap.out();
    }
    EXPECT_EQ(text,
              "-E- tavik: com_bus_write Write to reg 0x80 not allowed, offset:80, data[0]:0, length:1 "
              "i2c_slave:61\n");
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

// ---- Without a device record: the caller's open bus stream ----

class ComStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        chip = s.sim.add_register_file(kBus, kChip, 1, 256, 0x00);
        // Register 0 gets a known value because the byte read sends no offset and is answered from
        // there on a fresh chip.
        chip->set(0, {0x42});
        stream = bus_stream_open("/dev/i2c-5");
        ASSERT_NE(stream, nullptr);
    }
    void TearDown() override { bus_stream_close(stream); }

    SimScope s;
    std::shared_ptr<tavik::sim::RegisterFile> chip;
    bus_stream* stream = nullptr;
};

// Flag value 1 is I2C_M_RD, a read. Each call is a single message of one byte, without an offset
// in front: the 0x10 written is the data itself.
TEST_F(ComStreamTest, ByteFormsTransferOnceWithoutOffset) {
    uint8_t byte = 0;
    ASSERT_EQ(com_read_byte(stream, kChip, &byte), TAVIK_OK);
    EXPECT_EQ(byte, 0x42);
    ASSERT_EQ(com_write_byte(stream, kChip, 0x10), TAVIK_OK);
    const auto& t = s.sim.transfers();
    ASSERT_EQ(t.size(), 2u);
    ASSERT_EQ(t[0].msgs.size(), 1u);
    EXPECT_EQ(t[0].msgs[0].flags, 1);
    EXPECT_EQ(t[0].msgs[0].len, 1);
    ASSERT_EQ(t[1].msgs.size(), 1u);
    EXPECT_EQ(t[1].msgs[0].bytes, Bytes{0x10});
}

// With a null device the stream is used instead, but offset and width count as they do for a
// device: what is written at 0x40 reads back from 0x40.
TEST_F(ComStreamTest, BusWriteUsesTheGivenOffsetAndWidth) {
    const uint8_t data[2] = {1, 2};
    ASSERT_EQ(com_bus_write(nullptr, stream, 0x40, data, 2, kChip, 1), TAVIK_OK);
    EXPECT_EQ(chip->get(0x40, 2), (Bytes{1, 2}));
    uint8_t out[2] = {};
    ASSERT_EQ(com_bus_read(nullptr, stream, 0x40, out, 2, kChip, 1), TAVIK_OK);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{1, 2}));
}

// No chip answers at 0x33. Two calls make two transfers, where the path with a device record would
// make five attempts for each and sleep.
TEST_F(ComStreamTest, FailureIsOneAttemptWithoutSleepsOrRecovery) {
    uint8_t byte = kUntouched;
    EXPECT_EQ(com_read_byte(stream, 0x33, &byte), TAVIK_CR_ERROR);
    EXPECT_EQ(byte, kUntouched);
    EXPECT_EQ(com_write_byte(stream, 0x33, 0x10), TAVIK_CR_ERROR);
    EXPECT_EQ(s.sim.transfer_count(), 2u);
    EXPECT_TRUE(s.sim.sleeps_us().empty());
    EXPECT_EQ(com_read_byte(nullptr, kChip, &byte), TAVIK_BAD_PARAMS);
    EXPECT_EQ(com_read_byte(stream, kChip, nullptr), TAVIK_BAD_PARAMS);
}

TEST_F(ComStreamTest, ScanMarksTheAddressesThatAnswer) {
    s.sim.add_register_file(kBus, 0x10, 0, 16);
    uint8_t map[128];
    // The map is filled with a value that is neither 0 nor 1, so an address the scan left out
    // would show up as 0xAA.
    memset(map, 0xAA, sizeof map);
    ASSERT_EQ(com_scan_slv_addrs(stream, map), TAVIK_OK);
    for (int a = 0; a < 128; ++a)
        EXPECT_EQ(map[a], (a == 0x10 || a == kChip) ? 1 : 0) << a;
    // One transfer for each address from 0x00 to 0x7F: an address that does not answer is not
    // tried again.
    EXPECT_EQ(s.sim.transfer_count(), 128u);
    EXPECT_EQ(com_scan_slv_addrs(nullptr, map), TAVIK_BAD_PARAMS);
    EXPECT_EQ(com_scan_slv_addrs(stream, nullptr), TAVIK_BAD_PARAMS);
}

// ---- Probes ----

TEST(ComProbeTest, PresenceProbeReadsEepromsAndAddressesTheOthers) {
    SimScope s;
    s.sim.add_register_file(3, 0x50, 1, 256);
    s.sim.add_register_file(3, 0x20, 1, 256);
    bus_stream main{-1};  // only handed along: the probe opens the bus it names

    uint8_t present = 0;
    ASSERT_EQ(com_check_pres_i2c_addr(&main, 0x50, &present, 3), TAVIK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(s.sim.transfer_count(), 1u);
    ASSERT_EQ(s.sim.transfers()[0].msgs.size(), 1u);
    EXPECT_EQ(s.sim.transfers()[0].msgs[0].flags, 1);
    EXPECT_EQ(s.sim.transfers()[0].msgs[0].len, 1);

    s.sim.clear_transfers();
    // Reset so that the 1 from the first probe cannot pass for the answer of the second.
    present = 0;
    ASSERT_EQ(com_check_pres_i2c_addr(&main, 0x20, &present, 3), TAVIK_OK);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(s.sim.transfer_count(), 1u);
    ASSERT_EQ(s.sim.transfers()[0].msgs.size(), 1u);
    // A write with no bytes: the chip only has to acknowledge its address, and nothing in it
    // changes.
    EXPECT_EQ(s.sim.transfers()[0].msgs[0].flags, 0);
    EXPECT_TRUE(s.sim.transfers()[0].msgs[0].bytes.empty());
}

// The cases stand on both sides of each limit: 0x30 to 0x37 and 0x50 to 0x5F are probed with a
// one-byte read, their neighbours 0x2F, 0x38, 0x4F and 0x60 with an empty write.
TEST(ComProbeTest, OnlyTheEepromAndSensorRangesAreProbedWithARead) {
    SimScope s;
    bus_stream main{-1};
    const struct {
        uint8_t slave;
        bool read;
    } cases[] = {{0x00, false}, {0x2F, false}, {0x30, true}, {0x37, true},  {0x38, false},
                 {0x4F, false}, {0x50, true},  {0x5F, true}, {0x60, false}, {0x7F, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.slave));
        s.sim.add_register_file(3, c.slave, 1, 256);
        s.sim.clear_transfers();
        uint8_t present = 0;
        ASSERT_EQ(com_check_pres_i2c_addr(&main, c.slave, &present, 3), TAVIK_OK);
        EXPECT_EQ(present, 1);
        ASSERT_EQ(s.sim.transfer_count(), 1u);
        const auto& t = s.sim.transfers()[0];
        EXPECT_EQ(t.bus, 3);
        ASSERT_EQ(t.msgs.size(), 1u);  // width 0: no register phase either way
        EXPECT_EQ(t.msgs[0].addr, c.slave);
        EXPECT_EQ(t.msgs[0].flags, c.read ? 1 : 0);
        EXPECT_EQ(t.msgs[0].len, c.read ? 1 : 0);
    }
}

TEST(ComProbeTest, MissingDeviceIsNotPresentAndTheProbeStillSucceeds) {
    SimScope s;
    s.sim.add_bus(3);
    bus_stream main{-1};
    // One address from each way of probing: 0x57 is read, 0x22 is only addressed.
    for (uint8_t slave : {uint8_t{0x57}, uint8_t{0x22}}) {
        s.sim.clear_transfers();
        // Starts at 1, so the probe has to write the 0 itself.
        uint8_t present = 1;
        std::string text;
        {
            DebugLevel dbg(2);
            CapturedOutput cap;
            EXPECT_EQ(com_check_pres_i2c_addr(&main, slave, &present, 3), TAVIK_OK);
            text = cap.out();
        }
        EXPECT_EQ(present, 0);
        // A probe record has no subsystem: the full retry path, ending in its recovery answer.
        EXPECT_EQ(s.sim.transfer_count(), 5u);
        char line[100];
        // The rc in this line is the failed access's own status. The probe turns it into present =
        // 0 and still returns TAVIK_OK, so callers must look at `present`, not at the status.
        snprintf(line, sizeof line, "-D- tavik: check present: slave_addr = %#x, rc = 5, present = 0\n",
                 slave);
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    uint8_t present = 0;
    EXPECT_EQ(com_check_pres_i2c_addr(nullptr, 0x50, &present, 3), TAVIK_BAD_PARAMS);
    EXPECT_EQ(com_check_pres_i2c_addr(&main, 0x50, nullptr, 3), TAVIK_BAD_PARAMS);
}

// The chip at 0x77 sits on bus 3 and must not be found, because this probe looks at bus 1 only.
// The answer is a plain 1 or 0, and a null stream also gives 0, so a caller cannot tell it from a
// missing chip.
TEST(ComProbeTest, AddressPresentProbesBusOne) {
    SimScope s;
    s.sim.add_register_file(1, 0x76, 1, 256);
    s.sim.add_register_file(3, 0x77, 1, 256);
    bus_stream main{-1};
    EXPECT_EQ(com_is_i2c_addr_present(&main, 0x76), 1);
    EXPECT_EQ(com_is_i2c_addr_present(&main, 0x77), 0);
    EXPECT_EQ(com_is_i2c_addr_present(nullptr, 0x76), 0);
}

// With 4 failures the fifth read succeeds and the bus counts as working. With 5 it is stuck. There
// are no sleeps between these reads, unlike the retries of a device access.
TEST(ComProbeTest, StuckBusOnlyWhenAllFiveReadsFail) {
    struct Case {
        int failures;
        tavik_status rc;
        size_t transfers;
    } cases[] = {{0, TAVIK_OK, 1}, {4, TAVIK_OK, 5}, {5, TAVIK_I2C_BUS_IS_STUCK, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        SimScope s;
        // This chip takes two-byte offsets, so the read of offset 0 starts with the two bytes {0,
        // 0}.
        s.sim.add_register_file(8, 0x51, 2, 4096);
        s.sim.fail_next(8, 0x51, c.failures);
        EXPECT_EQ(com_check_bus_stuck(), c.rc);
        EXPECT_EQ(s.sim.transfer_count(), c.transfers);
        EXPECT_TRUE(s.sim.sleeps_us().empty());
        const auto& first = s.sim.transfers().at(0);
        EXPECT_EQ(first.bus, 8);
        ASSERT_EQ(first.msgs.size(), 2u);
        EXPECT_EQ(first.msgs[0].addr, 0x51);
        EXPECT_EQ(first.msgs[0].bytes, (Bytes{0, 0}));
        // Armed again because the first call used the failures up. The reset must then give the
        // same answer as the check.
        s.sim.fail_next(8, 0x51, c.failures);
        EXPECT_EQ(com_reset_i2c_switches(), c.rc);
    }
}

TEST(ComProbeTest, DryRunProbesAnswerLikeADeviceOfTheTreeWithoutTouchingTheBus) {
    SimScope s;
    // Bus 8 is stuck and bus 3 has no chips, so any access to the hardware would change the
    // answers below. In a dry run the bus counts as working and every probed address as present.
    s.sim.stick_bus(8);
    s.sim.add_bus(3);
    Tree tree;
    tree.root.status.no_hw = 1;
    bus_stream main{-1};
    EXPECT_EQ(com_check_bus_stuck(&tree.root), TAVIK_OK);
    EXPECT_EQ(com_reset_i2c_switches(&tree.module), TAVIK_OK);
    uint8_t present = 0;
    EXPECT_EQ(com_check_pres_i2c_addr(&main, 0x50, &present, 3, &tree.module), TAVIK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(com_is_i2c_addr_present(&main, 0x77, &tree.root), 1);
    EXPECT_EQ(s.sim.transfer_count(), 0u);

    // The same tree without the dry-run flag reaches the hardware.
    tree.root.status.no_hw = 0;
    // Shows that the stuck bus was in force all along, so the TAVIK_OK above came from the dry
    // run.
    EXPECT_EQ(com_check_bus_stuck(&tree.root), TAVIK_I2C_BUS_IS_STUCK);
}

// A temporary record made while a dry-run tree is built has neither the root's handle nor a
// parent: the tree it belongs to decides, for the probes and for a device of that record.
TEST(ComProbeTest, TemporaryRecordOfADryRunTreeTouchesNoHardware) {
    SimScope s;
    s.sim.stick_bus(8);
    // A chip really is at this address, so a read that reached the bus would succeed and show in
    // the transfer count.
    s.sim.add_register_file(3, 0x50, 1, 256);
    TreeContext ctx;
    ctx.dry_run = true;
    subsystem temp;
    temp.shndl = 7;
    temp.tree = &ctx;
    EXPECT_EQ(com_check_bus_stuck(&temp), TAVIK_OK);
    i2c_dev dev;
    dev.parent_subsystem = &temp;
    id_set_bus_num(&dev, 3);
    EXPECT_EQ(com_is_dev_simulated(&dev), 1);
    uint8_t buf[2] = {0xA5, 0xA5};
    EXPECT_EQ(com_bus_read(&dev, nullptr, 0, buf, 2, 0x50, 1), TAVIK_OK);
    EXPECT_EQ(buf[0], 0xA5);
    EXPECT_EQ(s.sim.transfer_count(), 0u);

    // The same record now answers differently: the flag is looked up through the tree at each
    // call, not copied into the record or the device.
    ctx.dry_run = false;
    EXPECT_EQ(com_is_dev_simulated(&dev), 0);
    EXPECT_EQ(com_check_bus_stuck(&temp), TAVIK_I2C_BUS_IS_STUCK);
}

// ---- CPLD multiplexer over LPC ----

TEST(ComCpldMuxTest, RegistersAreBytesOfTheLpcWindow) {
    SimScope s;
    // The register number is added to the window's base 0x2500: register 0x39 is port 0x2539 and
    // register 0x40 is port 0x2540.
    s.sim.set_port(0x2539, 0x03);
    uint8_t value = 0;
    ASSERT_EQ(com_read_cpld_mux(0x39, &value), TAVIK_OK);
    EXPECT_EQ(value, 0x03);
    ASSERT_EQ(com_write_cpld_mux(0x40, 0x5A), TAVIK_OK);
    EXPECT_EQ(s.sim.port(0x2540), 0x5A);
    const auto& acc = s.sim.port_accesses();
    // Exactly one 8-bit access per call: the write is not read back.
    ASSERT_EQ(acc.size(), 2u);
    EXPECT_EQ(acc[0].port, 0x2539);
    EXPECT_EQ(acc[0].bits, 8);
    EXPECT_FALSE(acc[0].write);
    EXPECT_EQ(acc[1].port, 0x2540);
    EXPECT_TRUE(acc[1].write);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
}

TEST(ComCpldMuxTest, DebugLinesAndFailure) {
    SimScope s;
    s.sim.set_port(0x2539, 0x07);
    DebugLevel dbg(2);
    {
        CapturedOutput cap;
        uint8_t value = 0;
        ASSERT_EQ(com_read_cpld_mux(0x39, &value), TAVIK_OK);
        // The two lines format data differently: the read pads to two digits (0x07), the write
        // does not (0xa).
        ASSERT_EQ(com_write_cpld_mux(0x39, 0xA), TAVIK_OK);
        const std::string text = cap.out();
        EXPECT_NE(text.find("-D- tavik: com_read_cpld_mux reg 0x39, data: 0x07\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("-D- tavik: com_write_cpld_mux reg 0x39, data: 0xa\n"), std::string::npos)
            << text;
    }
    // Refused port permission makes the read fail before any data arrives, so the caller's value
    // must stay as it was.
    s.sim.set_iopl_allowed(false);
    CapturedOutput cap;
    uint8_t value = kUntouched;
    EXPECT_EQ(com_read_cpld_mux(0x39, &value), TAVIK_ERROR);
    EXPECT_EQ(value, kUntouched);
    EXPECT_NE(cap.out().find("-D- tavik: com_read_cpld_mux reg 0x39 failed\n"), std::string::npos);
}

TEST(ComCpldMuxTest, ResetWritesZeroToRegisterDaForMultiplexedBoardsOnly) {
    // The board types whose multiplexer is reset. The loop runs to 103, one past the last of them,
    // so a type added by mistake within that range is caught as well as one left out.
    const std::set<uint32_t> muxed = {56, 57, 62, 63, 71, 72, 73, 74,  76,  77, 78,
                                      79, 84, 86, 87, 94, 95, 96, 100, 101, 102};
    for (uint32_t type = 0; type <= 103; ++type) {
        SimScope s;
        // Preset to 0xFF, because a port that already read 0 could not show the write. Register
        // 0xDA is port 0x25DA.
        s.sim.set_port(0x25DA, 0xFF);
        ASSERT_EQ(com_reset_cpld_mux(type), TAVIK_OK) << type;
        if (muxed.count(type)) {
            EXPECT_EQ(s.sim.port(0x25DA), 0) << type;
            EXPECT_EQ(s.sim.port_accesses().size(), 1u) << type;
        } else {
            EXPECT_TRUE(s.sim.port_accesses().empty()) << type;
        }
    }
    // The write's failure is the reset's answer.
    SimScope s;
    s.sim.set_iopl_allowed(false);
    // Type 63 needs the port and reports its failure. Type 64 has no multiplexer to reset, so it
    // succeeds even without port permission.
    EXPECT_EQ(com_reset_cpld_mux(63), TAVIK_ERROR);
    EXPECT_EQ(com_reset_cpld_mux(64), TAVIK_OK);
}

TEST(ComCpldMuxTest, DryRunTreeReachesNoPort) {
    SimScope s;
    Tree tree;
    tree.root.status.no_hw = 1;
    uint8_t value = kUntouched;
    EXPECT_EQ(com_read_cpld_mux(0x39, &value, &tree.root), TAVIK_OK);
    // A dry-run read succeeds without setting the value, so callers need an initial value of their
    // own.
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(com_write_cpld_mux(0x39, 1, &tree.root), TAVIK_OK);
    EXPECT_EQ(com_reset_cpld_mux(63, &tree.module), TAVIK_OK);
    EXPECT_TRUE(s.sim.port_accesses().empty());
    EXPECT_EQ(s.sim.iopl_calls(), 0);
}

// ---- Texts ----

TEST(ComTextTest, DataToStrListsAtMostTenBytes) {
    // Twelve bytes against the limit of ten. The dots appear at exactly ten bytes too, so they
    // mean that the limit was reached, not that more data follows. Null data and a zero or
    // negative length all give the empty brackets.
    const uint8_t bytes[12] = {0x01, 0x02, 0xFF, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Case {
        const uint8_t* data;
        int len;
        const char* text;
    } cases[] = {
        {bytes, 3, "[ 01 02 ff ] "},
        {bytes, 0, "[ ] "},
        {nullptr, 4, "[ ] "},
        {bytes, -1, "[ ] "},
        {bytes, 10, "[ 01 02 ff 03 04 05 06 07 08 09 ...] "},
        {bytes, 12, "[ 01 02 ff 03 04 05 06 07 08 09 ...] "},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(com_data_to_str(c.data, c.len), c.text) << c.len;
}

TEST(ComTextTest, HierarchicalName) {
    struct Case {
        const char* path;
        const char* name;
        const char* text;
    } cases[] = {{"", "", ""},
                 {"", "LEAF1", "/LEAF1"},
                 {"/LEAF1", "FRU_EEPROM", "/LEAF1/FRU_EEPROM"},
                 {nullptr, nullptr, ""}};
    for (const auto& c : cases) {
        // The function sets the pointer to a string that the caller then frees with
        // com_free_str(). Null parts count as empty, and the slash belongs to the name: an empty
        // path with "LEAF1" gives "/LEAF1", while two empty parts give no slash.
        char* out = nullptr;
        ASSERT_EQ(com_build_hier_name(&out, c.path, c.name), TAVIK_OK);
        EXPECT_STREQ(out, c.text);
        com_free_str(out);
    }
    EXPECT_EQ(com_build_hier_name(nullptr, "a", "b"), TAVIK_BAD_PARAMS);
}

TEST(ComTextTest, LedColourNamesInAnyCase) {
    struct Case {
        const char* name;
        uint32_t bits;
    } cases[] = {{"green", 2},     {"Green", 2},        {"GREEN", 2},        {"red", 4},
                 {"Yellow", 1},    {"yblink", 0x10001}, {"GBLINK", 0x20002}, {"blue", 8},
                 {"rblink", 0x10}, {"YBLINK6", 0x20},   {"gblink6", 0x40},   {"RBLINK6", 0x100},
                 {"bblink", 0x80}, {"ALL", 0xFFFFFFFF}, {"none", 0}};
    for (const auto& c : cases) {
        // A start value that no colour produces: "none" has to overwrite it with 0, and a refused
        // name has to leave it alone.
        uint32_t bits = 0x12345678;
        EXPECT_EQ(com_parse_led_color(c.name, &bits), TAVIK_OK) << c.name;
        EXPECT_EQ(bits, c.bits) << c.name;
    }
    DebugLevel dbg(1);
    // The whole name must match: a trailing space, an empty string and the mere beginning of a
    // name are all refused.
    for (const char* bad : {"PURPLE", "GREEN ", "", "GRE"}) {
        uint32_t bits = 0x12345678;
        CapturedOutput cap;
        EXPECT_EQ(com_parse_led_color(bad, &bits), TAVIK_INT_ERROR);
        EXPECT_EQ(bits, 0x12345678u);
        EXPECT_EQ(cap.out(), std::string("-E- tavik: Not supported Color \"") + bad + "\"\n");
    }
}

// ---- Predicates ----

// The type predicates answer from the device-type table, and nothing past its last type.
// The type predicates against the families the bus access names by type number.
TEST(ComPredicateTest, TypePredicatesAnswerTheirTypes) {
    const std::set<uint32_t> gpio = {5, 6, 7};
    const std::set<uint32_t> cpld = {29, 30, 35, 36, 37, 38, 39, 40, 41, 42, 55, 71, 74, 75, 80, 88};
    // The pins set cuts across the two above: it holds all three gpio types but only 35, 37, 38,
    // 40 and 42 of the cpld types, so it cannot be derived from either.
    const std::set<uint32_t> pins = {5, 6, 7, 35, 37, 38, 40, 42};
    const std::set<uint32_t> pseudo_fw = {76};
    const std::set<uint32_t> asic = {0, 14, 27, 65, 66, 67, 68, 81, 86};
    for (uint32_t t = 0; t <= 255; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(com_is_gpio_type(t), gpio.count(t) ? 1 : 0);
        EXPECT_EQ(com_is_cpld_type(t), cpld.count(t) ? 1 : 0);
        EXPECT_EQ(com_has_pins_type(t), pins.count(t) ? 1 : 0);
        EXPECT_EQ(com_is_pseudo_fw_type(t), pseudo_fw.count(t) ? 1 : 0);
        // Unlike the four predicates above, which answer 1 or 0, this one returns a status and has
        // to be compared with TAVIK_OK.
        EXPECT_EQ(com_is_asic_dev_type(t), asic.count(t) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV);
    }
}

// A switch blade carries an ASIC; a board with a catalogue case carries ASIC rows exactly
// when the rule says it has an ASIC. Boards 63 and 87 list an interconnect or thermal
// ASIC that the rule does not count.
TEST(ComPredicateTest, SubsystemAsicRulesAgreeWithTheCatalogue) {
    const std::set<uint32_t> uncounted = {SUBSYS_ZM164, SUBSYS_ZM180};
    int boards = 0;
    for (uint32_t t = 0; t < static_cast<uint32_t>(SUBSYSTEM_TYPE_COUNT); ++t) {
        SCOPED_TRACE(t);
        const bool asic = com_subsys_has_asic(t) == TAVIK_OK;
        // The rule holds in one direction only: a switch blade must have an ASIC, but a board with
        // an ASIC need not be a switch blade.
        if (com_is_switch_blade_subsys(t) == TAVIK_OK) {
            EXPECT_TRUE(asic);
        }
        EXPECT_EQ(com_is_bus_reset_excluded(t), 0);
        subsystem_devs_info d{};
        board_settings s{};
        // Types without a catalogue case have no device rows to compare. The two checks above
        // still cover them.
        if (st_lookup_subsystem_devs_info(t, SUBSYS_UNKNOWN, &d, &s) != TAVIK_OK)
            continue;
        ++boards;
        bool asic_rows = false;
        for (uint32_t i = 0; i < d.num_of_devs; ++i)
            asic_rows = asic_rows || com_is_asic_dev_type(d.devs[i].type) == TAVIK_OK;
        // Boards in `uncounted` must really list ASIC rows: if their rows went away, this would
        // fail and the exception could be dropped.
        EXPECT_EQ(asic || uncounted.count(t), asic_rows);
    }
    // Without this, a lookup that failed for every type would skip all comparisons and the test
    // would still pass.
    EXPECT_GT(boards, 40);
    DebugLevel dbg(2);
    CapturedOutput cap;
    com_is_switch_blade_subsys(36);
    EXPECT_EQ(cap.out(), "-D- tavik: Subsystem 36, doesn't have QD\n");
}

// Master mode is read from the root, but a module's device also needs its module present. A device
// without a subsystem answers 0 to both questions whatever the tree says, because nothing links it
// to a root.
TEST(ComPredicateTest, SimulatedAndMasterMode) {
    Tree tree;
    struct Case {
        const char* name;
        bool dry_run;
        uint8_t root_master;
        uint8_t module_present;
        subsystem* owner;  // null: no subsystem
        int simulated;
        int master;
    } cases[] = {
        {"root device, master", false, 1, 1, &tree.root, 0, 1},
        {"root device, not master", false, 0, 1, &tree.root, 0, 0},
        {"module device, master", false, 1, 1, &tree.module, 0, 1},
        {"module device, module gone", false, 1, 0, &tree.module, 0, 0},
        {"module device, not master", false, 0, 1, &tree.module, 0, 0},
        {"dry-run root", true, 0, 1, &tree.root, 1, 0},
        {"dry-run module", true, 0, 1, &tree.module, 1, 0},
        {"no subsystem", true, 1, 1, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three flags are set for every case, since the cases share the tree and would
        // otherwise inherit the previous settings.
        tree.root.status.no_hw = c.dry_run;
        tree.root.status.master_mode = c.root_master;
        tree.module.status.is_present = c.module_present;
        i2c_dev dev;
        dev.parent_subsystem = c.owner;
        EXPECT_EQ(com_is_dev_simulated(&dev), c.simulated);
        EXPECT_EQ(com_is_i2c_master_mode(&dev), c.master);
    }
    EXPECT_EQ(com_is_dev_simulated(nullptr), 0);
    EXPECT_EQ(com_is_i2c_master_mode(nullptr), 0);
    // The flag counts only on the root: a module with it set is not a dry run.
    tree.root.status.no_hw = 0;
    tree.module.status.no_hw = 1;
    i2c_dev dev;
    dev.parent_subsystem = &tree.module;
    EXPECT_EQ(com_is_dev_simulated(&dev), 0);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
