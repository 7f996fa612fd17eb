// The simulated host: I2C buses and register files, the file tree, ports, programs, clock, output capture.

#include "sim/sim_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "sim/chips/scripted_chip.h"
#include "tests/sim/i2c_xfer.h"

namespace tavik::sim {
namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// A bus node exists from add_bus to remove_bus, and opening it outside that span fails with ENOENT
// just like a path that was never there.
TEST(SimI2c, BusNodeOpensOnlyWhenAdded) {
    SimScope s;
    s.sim.add_bus(3);
    int fd = host().open("/dev/i2c-3", O_RDWR);
    // Simulated descriptors are expected from 1000 up, well apart from the low numbers the real
    // kernel hands out first.
    EXPECT_GE(fd, 1000);
    EXPECT_EQ(host().close(fd), 0);
    // The first close gives the descriptor up, so closing it again must report EBADF and not
    // succeed quietly.
    EXPECT_EQ(host().close(fd), -1);
    EXPECT_EQ(errno, EBADF);

    EXPECT_EQ(host().open("/dev/i2c-4", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);

    s.sim.remove_bus(3);
    EXPECT_EQ(host().open("/dev/i2c-3", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);

    // Two refusals that callers tell apart: an open descriptor that is no bus node gives ENOTTY, a
    // number that was never opened gives EBADF. Both must come before the null argument is used.
    int file = host().open("/dev", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(file, 0);
    EXPECT_EQ(host().ioctl(file, I2C_RDWR, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(host().ioctl(99999, I2C_RDWR, nullptr), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(SimI2c, CombinedReadAndRecord) {
    SimScope s;
    auto rf = s.sim.add_register_file(1, 0x50, 1, 256);
    // The one-byte write below only moves the pointer to 0x10; the read in the same transfer then
    // starts there and takes three of the four bytes.
    rf->set(0x10, {1, 2, 3, 4});
    Xfer x;
    x.write(0x50, {0x10}).read(0x50, 3);
    // As with the real ioctl, success is the number of messages carried out, not a byte count.
    EXPECT_EQ(x.run(1), 2);
    EXPECT_EQ(x.bufs[1], (Bytes{1, 2, 3}));

    // A combined transfer is one record holding both messages. For a read the record keeps the
    // bytes the chip returned, not the 0xAA that Xfer puts in the buffer beforehand.
    ASSERT_EQ(s.sim.transfer_count(), 1u);
    const Transfer& t = s.sim.transfers()[0];
    EXPECT_EQ(t.bus, 1);
    EXPECT_EQ(t.result, 2);
    ASSERT_EQ(t.msgs.size(), 2u);
    EXPECT_EQ(t.msgs[0].flags, 0);
    EXPECT_EQ(t.msgs[0].bytes, Bytes{0x10});
    EXPECT_EQ(t.msgs[1].flags, I2C_M_RD);
    EXPECT_EQ(t.msgs[1].bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(t.msgs[1].len, 3);
}

// A message to an absent address fails the transfer before any chip sees a message: the
// write in front of it must not move the pointer or store data, and the read buffers keep
// what the caller put there.
TEST(SimI2c, AbsentAddressFailsWholeTransferUntouched) {
    SimScope s;
    auto rf = s.sim.add_register_file(2, 0x50, 1, 256, 0x00);
    Xfer x;
    // The first two messages would succeed alone: 0x77 would land at 0x20 and the read would
    // overwrite its 0x5A bytes. Only 0x51 is absent, so a change in either place shows that
    // messages ran before the addresses were checked.
    x.write(0x50, {0x20, 0x77}).read(0x50, 2, 0x5A).read(0x51, 2, 0x5A);
    int err = 0;
    EXPECT_EQ(x.run(2, &err), -1);
    EXPECT_EQ(err, ENXIO);
    EXPECT_EQ(x.bufs[1], (Bytes{0x5A, 0x5A}));
    EXPECT_EQ(rf->get(0x20, 1), Bytes{0x00});
    EXPECT_EQ(rf->pointer(), 0u);
    // A failed transfer is recorded as well, with its result and errno, so counts in other tests
    // include failures.
    ASSERT_EQ(s.sim.transfer_count(), 1u);
    EXPECT_EQ(s.sim.transfers()[0].result, -1);
    EXPECT_EQ(s.sim.transfers()[0].err, ENXIO);
}

// read() and write() on a bus node are single messages to the address set with I2C_SLAVE,
// recorded like the combined transfers.
TEST(SimI2c, PlainReadAndWriteGoToTheSelectedSlave) {
    SimScope s;
    auto rf = s.sim.add_register_file(4, 0x50, 1, 256);
    rf->set(0x10, {7, 8});
    int fd = host().open("/dev/i2c-4", O_RDWR);
    ASSERT_GE(fd, 0);
    // No chip at the default address 0.
    uint8_t buf[2] = {0xEE, 0xEE};
    EXPECT_EQ(host().read(fd, buf, 2), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(buf[0], 0xEE);

    // I2C_SLAVE takes the address itself in the pointer argument, not a pointer to it.
    ASSERT_EQ(host().ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(0x50UL)), 0);
    const uint8_t offset = 0x10;
    // A one-byte write carries just the offset, so it moves the register pointer to 0x10 and the
    // separate read that follows picks up from there.
    EXPECT_EQ(host().write(fd, &offset, 1), 1);
    EXPECT_EQ(host().read(fd, buf, 2), 2);
    EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{7, 8}));
    host().close(fd);

    // Three records: the failed read, the offset write and the good read. Selecting the slave puts
    // nothing on the bus and leaves no record.
    ASSERT_EQ(s.sim.transfer_count(), 3u);
    const auto& t = s.sim.transfers();
    EXPECT_EQ(t[0].result, -1);
    EXPECT_EQ(t[0].err, ENXIO);
    EXPECT_EQ(t[1].result, 1);
    ASSERT_EQ(t[1].msgs.size(), 1u);
    EXPECT_EQ(t[1].msgs[0].addr, 0x50);
    EXPECT_EQ(t[1].msgs[0].flags, 0);
    EXPECT_EQ(t[1].msgs[0].bytes, Bytes{0x10});
    EXPECT_EQ(t[2].result, 2);
    ASSERT_EQ(t[2].msgs.size(), 1u);
    EXPECT_EQ(t[2].msgs[0].flags, I2C_M_RD);
    EXPECT_EQ(t[2].msgs[0].bytes, (Bytes{7, 8}));
    EXPECT_EQ(t[2].err, 0);
}

// An empty message still needs its address to answer, so it returns 1 for a chip that is present
// and -1 for one that is not, in either direction. Code that scans a bus for chips relies on this.
TEST(SimI2c, ZeroLengthMessagesProbeTheAddress) {
    SimScope s;
    s.sim.add_register_file(0, 0x48, 1, 256);
    struct Case {
        uint16_t addr;
        bool read;
        int rc;
    };
    for (const Case& c :
         {Case{0x48, false, 1}, Case{0x48, true, 1}, Case{0x49, false, -1}, Case{0x49, true, -1}}) {
        Xfer x;
        if (c.read)
            x.read(c.addr, 0);
        else
            x.write(c.addr, {});
        EXPECT_EQ(x.run(0), c.rc) << std::hex << c.addr << " read=" << c.read;
    }
}

TEST(SimI2c, ChipNakFailsTransferAndStillStops) {
    SimScope s;
    auto chip = std::make_shared<ScriptedChip>();
    chip->fill = [](size_t) -> uint8_t { return 0x11; };
    // The second read message is refused, so the transfer fails after one message has already been
    // answered.
    chip->nak_read = 2;
    s.sim.add_chip(5, 0x20, chip);
    Xfer x;
    // Both buffers start at 0 while the chip answers 0x11, so a byte handed out from the failed
    // transfer would show.
    x.read(0x20, 1, 0).read(0x20, 1, 0);
    int err = 0;
    EXPECT_EQ(x.run(5, &err), -1);
    EXPECT_EQ(err, ENXIO);
    EXPECT_EQ(x.bufs[0], Bytes{0});  // the first read's answer is not handed out either
    // The chip sees one stop for the whole transfer, even though it ended in a refusal; a chip
    // model that resets its state on stop depends on that.
    EXPECT_EQ(chip->stops, 1);
}

TEST(SimI2c, RegisterFilePointerByWidth) {
    struct Case {
        int width;
        Bytes offset;  // as sent on the wire
        uint32_t at;   // where it lands
    };
    // Offset bytes go most significant first: {0x01, 0x02} means 0x0102. The last row lies past
    // the 0x800 bytes of memory, and 0x1234 % 0x800 is 0x234.
    const Case cases[] = {
        {1, {0x7F}, 0x7F},
        {2, {0x01, 0x02}, 0x0102},
        {4, {0x00, 0x00, 0x03, 0x04}, 0x0304},
        {2, {0x12, 0x34}, 0x1234 % 0x800},  // wraps at the size
    };
    for (const Case& c : cases) {
        RegisterFile rf(c.width, 0x800, 0);
        // Bytes after the offset in the same write are data, so each row sends its offset followed
        // by 0xA1 and 0xA2.
        Bytes w = c.offset;
        w.insert(w.end(), {0xA1, 0xA2});
        ASSERT_TRUE(rf.on_write(w.data(), w.size()));
        EXPECT_EQ(rf.get(c.at, 2), (Bytes{0xA1, 0xA2})) << "width " << c.width;
        // The pointer is left just past the last byte stored: for offset 0x7F it is 0x81.
        EXPECT_EQ(rf.pointer(), (c.at + 2) % 0x800);
        // An offset-only write sets the pointer; reads auto-increment from it.
        ASSERT_TRUE(rf.on_write(c.offset.data(), c.offset.size()));
        uint8_t r[3];
        // The three bytes are fetched in two calls to show that the pointer carries over between
        // reads. The third was never written and still has the fill value 0.
        ASSERT_TRUE(rf.on_read(r, 2));
        ASSERT_TRUE(rf.on_read(r + 2, 1));
        EXPECT_EQ(Bytes(r, r + 3), (Bytes{0xA1, 0xA2, 0})) << "width " << c.width;
    }
}

TEST(SimI2c, RegisterFileWrapsAndWidthZero) {
    // Four bytes of memory and a write at offset 3: the 1 goes to index 3, then the pointer wraps
    // and the 2 goes to index 0.
    RegisterFile rf(1, 4, 0);
    Bytes w{0x03, 1, 2};
    rf.on_write(w.data(), w.size());
    EXPECT_EQ(rf.get(0, 4), (Bytes{2, 0, 0, 1}));

    // With width 0 there are no offset bytes: the whole write is data and each call starts again
    // at index 0. If the pointer ran on instead, the second write would store its 9 at index 2 and
    // the read after it would miss both bytes.
    RegisterFile plain(0, 8, 0);
    Bytes v{9, 8};
    plain.on_write(v.data(), v.size());
    plain.on_write(v.data(), 1);
    uint8_t r[2];
    plain.on_read(r, 2);
    EXPECT_EQ(Bytes(r, r + 2), (Bytes{9, 8}));
    // Another read also begins at index 0, so it gives 9 again and not the byte after the last one
    // read.
    plain.on_read(r, 1);
    EXPECT_EQ(r[0], 9);
}

TEST(SimI2c, EepromTypes) {
    struct Case {
        const char* type;
        int width;
        size_t size;
    };
    // The number in the type is the size in kilobits: 32 means 32 * 1024 / 8 = 4096 bytes. In
    // these rows a part of 256 bytes takes one offset byte and a larger one takes two.
    for (const Case& c : {Case{"24LC02", 1, 256}, Case{"AT24C02", 1, 256}, Case{"24LC04", 2, 512},
                          Case{"24LC32", 2, 4096}, Case{"24LC256", 2, 32768}, Case{"24LC512", 2, 65536}}) {
        auto e = make_eeprom(c.type);
        ASSERT_TRUE(e) << c.type;
        EXPECT_EQ(e->width(), c.width) << c.type;
        EXPECT_EQ(e->mem().size(), c.size) << c.type;
        // A new EEPROM reads 0xFF, the erased state, so a test that needs zeros has to write them.
        EXPECT_EQ(e->mem()[0], 0xFF);
    }
    // An unknown family, or a known prefix with no size after it, gives a null pointer rather than
    // a default part.
    EXPECT_FALSE(make_eeprom("LM75"));
    EXPECT_FALSE(make_eeprom("24LC"));
}

// fail_next counts transfers that address the chip; other chips and the bus are unaffected
// and the failed transfers change neither the chip nor the caller's buffer.
TEST(SimI2c, FaultInjectionCounts) {
    SimScope s;
    auto a = s.sim.add_register_file(1, 0x50, 1, 256, 0x00);
    s.sim.add_register_file(1, 0x51, 1, 256, 0x00);
    s.sim.fail_next(1, 0x50, 2);
    // Writes 0xEE to register 5 and then reads one byte. The tuple holds the return code, errno
    // and that byte, which stays 0x33 if the transfer fails.
    auto to50 = [] {
        Xfer x;
        x.write(0x50, {0x05, 0xEE}).read(0x50, 1, 0x33);
        int err = 0;
        int rc = x.run(1, &err);
        return std::make_tuple(rc, err, x.bufs[1][0]);
    };
    auto to51 = [] {
        Xfer x;
        x.read(0x51, 1);
        return x.run(1);
    };
    EXPECT_EQ(to50(), std::make_tuple(-1, EIO, uint8_t{0x33}));
    // This transfer to the other chip succeeds and uses up none of the two failures set for 0x50:
    // the next call to it still fails, and the one after that works.
    EXPECT_EQ(to51(), 1);
    EXPECT_EQ(to50(), std::make_tuple(-1, EIO, uint8_t{0x33}));
    EXPECT_EQ(a->get(5, 1), Bytes{0x00});
    EXPECT_EQ(std::get<0>(to50()), 2);
    EXPECT_EQ(a->get(5, 1), Bytes{0xEE});

    // There is no count here: the chip fails until the same call with false clears it.
    s.sim.fail_forever(1, 0x51);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(to51(), -1);
    s.sim.fail_forever(1, 0x51, false);
    EXPECT_EQ(to51(), 1);

    // This count belongs to the bus and not to an address, so the next transfer fails whichever
    // chip it is for, and the one after it works.
    s.sim.fail_bus_next(1, 1);
    EXPECT_EQ(to51(), -1);
    EXPECT_EQ(to51(), 1);

    // On a stuck bus the node still opens and only the transfers fail, with EIO. Code that takes a
    // good open for a working bus is caught out by this.
    s.sim.stick_bus(1);
    int fd = host().open("/dev/i2c-1", O_RDWR);
    EXPECT_GE(fd, 0);
    host().close(fd);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<1>(to50()), EIO);
    s.sim.stick_bus(1, false);
    EXPECT_EQ(to51(), 1);

    // A pulled bus answers ENXIO, the same error as an absent chip, where a stuck one answers EIO.
    s.sim.pull_bus(1);
    EXPECT_EQ(std::get<1>(to50()), ENXIO);
    s.sim.pull_bus(1, false);
    EXPECT_EQ(std::get<0>(to50()), 2);
    // Failed and good transfers both count: 4 up to the third to50, 4 around fail_forever, 2 for
    // fail_bus_next, 4 around stick_bus and 2 around pull_bus. The bare open adds none.
    EXPECT_EQ(s.sim.transfer_count(), 16u);
}

TEST(SimI2c, RejectsMalformedRequests) {
    SimScope s;
    s.sim.add_register_file(0, 0x50, 1, 256);
    int fd = host().open("/dev/i2c-0", O_RDWR);
    ASSERT_GE(fd, 0);
    struct i2c_rdwr_ioctl_data empty {
        nullptr, 0
    };
    EXPECT_EQ(host().ioctl(fd, I2C_RDWR, &empty), -1);
    EXPECT_EQ(errno, EINVAL);
    // One more than the 42 messages Linux accepts in a single I2C_RDWR. The messages have length
    // 0, so they need no buffers.
    std::vector<struct i2c_msg> many(43, i2c_msg{0x50, 0, 0, nullptr});
    struct i2c_rdwr_ioctl_data too_many {
        many.data(), 43
    };
    EXPECT_EQ(host().ioctl(fd, I2C_RDWR, &too_many), -1);
    EXPECT_EQ(errno, EINVAL);
    // Both requests were refused before reaching the bus, so unlike a transfer that fails on the
    // bus they leave no record.
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    host().close(fd);
}

// ---- Files ----

std::string read_all(const char* path, int flags = O_RDONLY) {
    // A failed open comes back as text, "<errno N>", so a test can compare content and errors with
    // the same EXPECT_EQ.
    int fd = host().open(path, flags);
    if (fd < 0)
        return "<errno " + std::to_string(errno) + ">";
    std::string out;
    // Kept small on purpose of coverage: a longer file needs several reads, so the file position
    // is tested too. Ten bytes arrive as 7, then 3, then 0 for the end.
    char buf[7];
    ssize_t n;
    while ((n = host().read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    host().close(fd);
    return out;
}

// Returns the number of bytes written, or the negated errno if the open fails, as in -EACCES. The
// mode matters only when the flags create the file.
int write_all(const char* path, const std::string& text, int flags) {
    int fd = host().open(path, flags, 0644);
    if (fd < 0)
        return -errno;
    ssize_t n = host().write(fd, text.data(), text.size());
    host().close(fd);
    return static_cast<int>(n);
}

TEST(SimFiles, OpenFlags) {
    SimScope s;
    s.sim.add_file("/tmp/a", "hello");
    s.sim.add_symlink("/tmp/link", "/tmp/a");
    s.sim.add_symlink("/tmp/dangling", "/tmp/new");
    struct Case {
        const char* path;
        int flags;
        int err;  // 0: opens
    };
    // Rules behind the less obvious rows: O_EXCL refuses an existing link without following it,
    // O_NOFOLLOW turns a link at the end of the path into ELOOP, and a trailing slash demands a
    // directory, so "/tmp/a/" is ENOTDIR and creating "/tmp/b/" is EISDIR.
    const Case cases[] = {
        {"/tmp/a", O_RDONLY, 0},
        {"/tmp/missing", O_RDONLY, ENOENT},
        {"/nodir/x", O_WRONLY | O_CREAT, ENOENT},
        {"/tmp/a/x", O_RDONLY, ENOTDIR},
        {"/tmp/link", O_RDONLY, 0},
        {"/tmp/link", O_RDONLY | O_NOFOLLOW, ELOOP},
        {"/tmp/a", O_WRONLY | O_CREAT | O_EXCL, EEXIST},
        {"/tmp/link", O_WRONLY | O_CREAT | O_EXCL, EEXIST},
        {"/tmp/a", O_RDONLY | O_DIRECTORY, ENOTDIR},
        {"/tmp", O_RDONLY | O_DIRECTORY, 0},
        {"/tmp", O_WRONLY, EISDIR},
        {"/tmp/a/", O_RDONLY, ENOTDIR},
        {"/tmp/", O_RDONLY | O_DIRECTORY, 0},
        {"/tmp/b/", O_WRONLY | O_CREAT, EISDIR},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that an errno left by the row before cannot satisfy the check.
        errno = 0;
        int fd = host().open(c.path, c.flags, 0644);
        if (c.err == 0) {
            EXPECT_GE(fd, 0) << c.path << " " << c.flags;
            host().close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.path;
            EXPECT_EQ(errno, c.err) << c.path << " " << c.flags;
        }
    }
    // Creating through a dangling link creates its target.
    EXPECT_EQ(write_all("/tmp/dangling", "x", O_WRONLY | O_CREAT), 1);
    EXPECT_EQ(s.sim.file("/tmp/new"), "x");
}

TEST(SimFiles, ReadWriteSeekTruncAppend) {
    SimScope s;
    s.sim.add_file("/tmp/f", "0123456789");
    EXPECT_EQ(read_all("/tmp/f"), "0123456789");

    int fd = host().open("/tmp/f", O_RDWR);
    ASSERT_GE(fd, 0);
    // Writing at position 3 replaces two bytes in place and the length stays 10, so one back from
    // the end is position 9.
    EXPECT_EQ(host().lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(host().write(fd, "ab", 2), 2);
    EXPECT_EQ(host().lseek(fd, -1, SEEK_END), 9);
    char c;
    EXPECT_EQ(host().read(fd, &c, 1), 1);
    EXPECT_EQ(c, '9');
    // The last byte has been read, so the position is at the end: that is a result of 0, not an
    // error.
    EXPECT_EQ(host().read(fd, &c, 1), 0);
    // From position 10 this would land at -10. A seek to before the start is refused with EINVAL.
    EXPECT_EQ(host().lseek(fd, -20, SEEK_CUR), -1);
    EXPECT_EQ(errno, EINVAL);
    host().close(fd);
    EXPECT_EQ(s.sim.file("/tmp/f"), "012ab56789");

    // O_APPEND moves the write to the end; without it or O_TRUNC, the text would overwrite the
    // first bytes of the old content.
    EXPECT_EQ(write_all("/tmp/f", "xy", O_WRONLY | O_APPEND), 2);
    EXPECT_EQ(s.sim.file("/tmp/f"), "012ab56789xy");
    EXPECT_EQ(write_all("/tmp/f", "new", O_WRONLY | O_TRUNC), 3);
    EXPECT_EQ(s.sim.file("/tmp/f"), "new");

    // The access mode belongs to the descriptor: the file itself is writable, yet a write through
    // a read-only open gives EBADF.
    int ro = host().open("/tmp/f", O_RDONLY);
    EXPECT_EQ(host().write(ro, "z", 1), -1);
    EXPECT_EQ(errno, EBADF);
    host().close(ro);

    // A read-only file is refused earlier, when it is opened for writing, and with EACCES. Reading
    // it still works.
    s.sim.set_read_only("/tmp/f");
    EXPECT_EQ(write_all("/tmp/f", "z", O_WRONLY), -EACCES);
    EXPECT_EQ(host().access("/tmp/f", W_OK), -1);
    EXPECT_EQ(host().access("/tmp/f", R_OK), 0);
    EXPECT_EQ(read_all("/tmp/f"), "new");
}

TEST(SimFiles, HandlerNodes) {
    SimScope s;
    int opens = 0;
    std::vector<std::pair<off_t, std::string>> writes;
    FileHandler h;
    // The content is made once per open, not once per read: read_all needs several reads to get
    // through this text, yet the number goes up by one for each call.
    h.on_read = [&](const std::string& path) {
        ++opens;
        return path + " #" + std::to_string(opens);
    };
    h.on_write = [&](const std::string&, off_t pos, const std::string& data) {
        writes.emplace_back(pos, data);
    };
    s.sim.add_handler("/sys/bus/i2c/devices/0-0050/cache", h);

    EXPECT_EQ(read_all("/sys/bus/i2c/devices/0-0050/cache"), "/sys/bus/i2c/devices/0-0050/cache #1");
    EXPECT_EQ(read_all("/sys/bus/i2c/devices/0-0050/cache"), "/sys/bus/i2c/devices/0-0050/cache #2");

    int fd = host().open("/sys/bus/i2c/devices/0-0050/cache", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(opens, 2);  // a write-only open does not ask for content
    // Each write reaches the handler separately with the position it starts at, so the second one
    // arrives as {2, "3"}. Nothing is gathered up until close.
    host().write(fd, "12", 2);
    host().write(fd, "3", 1);
    host().close(fd);
    EXPECT_EQ(writes, (std::vector<std::pair<off_t, std::string>>{{0, "12"}, {2, "3"}}));

    // Device nodes answer requests through on_ioctl; plain files refuse them.
    FileHandler wd;
    // Storing the request number through the argument shows that both the number and the caller's
    // pointer reach the handler.
    wd.on_ioctl = [](const std::string&, unsigned long request, void* arg) {
        *static_cast<int*>(arg) = static_cast<int>(request);
        return 0;
    };
    s.sim.add_handler("/dev/watchdog", wd);
    s.sim.add_file("/tmp/plain", "");
    int dev = host().open("/dev/watchdog", O_RDWR);
    int got = 0;
    EXPECT_EQ(host().ioctl(dev, 0x1234, &got), 0);
    EXPECT_EQ(got, 0x1234);
    host().close(dev);
    int plain = host().open("/tmp/plain", O_RDWR);
    EXPECT_EQ(host().ioctl(plain, 0x1234, &got), -1);
    EXPECT_EQ(errno, ENOTTY);
    host().close(plain);

    // A handler may change the tree it lives in, like the kernel's new_device.
    FileHandler nd;
    // This runs while the write to new_device is still in progress and adds a node beside it, so
    // the sim must cope with its tree changing during the call.
    nd.on_write = [&](const std::string&, off_t, const std::string& data) {
        s.sim.add_file("/sys/bus/i2c/devices/" + data + "/name", "lm75\n");
    };
    s.sim.add_handler("/sys/bus/i2c/devices/i2c-0/new_device", nd);
    // The caller still gets the full length, 6 for "0-0048", after the handler has run.
    EXPECT_EQ(write_all("/sys/bus/i2c/devices/i2c-0/new_device", "0-0048", O_WRONLY), 6);
    EXPECT_EQ(s.sim.file("/sys/bus/i2c/devices/0-0048/name"), "lm75\n");
}

TEST(SimFiles, TreeOperations) {
    SimScope s;
    // Added as b, then a, so that the listing below can tell creation order from sorted order.
    s.sim.add_file("/config/b", "B");
    s.sim.add_file("/config/a", "A");
    s.sim.add_dir("/config/d");
    EXPECT_EQ(host().mkdir("/config/e", 0755), 0);
    EXPECT_EQ(host().mkdir("/config/e", 0755), -1);
    EXPECT_EQ(errno, EEXIST);
    // mkdir makes only the last part of the path, so a missing parent is ENOENT; the sim's own
    // add_file, used above, makes the parents itself.
    EXPECT_EQ(host().mkdir("/none/e", 0755), -1);
    EXPECT_EQ(errno, ENOENT);

    std::vector<std::string> names;
    EXPECT_EQ(host().list_dir("/config", names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "d", "e"}));
    EXPECT_EQ(host().list_dir("/config/a", names), -1);
    EXPECT_EQ(errno, ENOTDIR);

    struct stat st;
    EXPECT_EQ(host().stat("/config/b", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 1);
    EXPECT_EQ(host().stat("/config/d", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_EQ(host().unlink("/config/d"), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(host().unlink("/config/a"), 0);
    EXPECT_FALSE(s.sim.exists("/config/a"));
    EXPECT_EQ(host().unlink("/config/a"), -1);
    EXPECT_EQ(errno, ENOENT);

    // An open file outlives its name, as on Linux.
    int fd = host().open("/config/b", O_RDONLY);
    ASSERT_GE(fd, 0);
    // This removes the directory and what is under it while the descriptor is still open.
    s.sim.remove_path("/config");
    char c = 0;
    EXPECT_EQ(host().read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'B');
    host().close(fd);
    EXPECT_FALSE(s.sim.exists("/config/b"));
}

// A rename onto a link replaces the link; it never writes through it to the target.
TEST(SimFiles, RenameReplacesLinkNotTarget) {
    SimScope s;
    s.sim.add_file("/etc/passwd", "root");
    s.sim.add_symlink("/tmp/state", "/etc/passwd");
    s.sim.add_file("/tmp/state.new", "fresh");
    // Following the link here would put "fresh" into /etc/passwd. Code that saves a file by
    // writing a new one and renaming it relies on the link itself being replaced.
    EXPECT_EQ(host().rename("/tmp/state.new", "/tmp/state"), 0);
    EXPECT_EQ(s.sim.file("/etc/passwd"), "root");
    EXPECT_FALSE(s.sim.is_symlink("/tmp/state"));
    EXPECT_EQ(s.sim.file("/tmp/state"), "fresh");
    EXPECT_FALSE(s.sim.exists("/tmp/state.new"));

    std::vector<std::string> names;
    host().list_dir("/tmp", names);
    // The old name is gone and the replaced one is listed once, not twice.
    EXPECT_EQ(names, std::vector<std::string>{"state"});

    char buf[64];
    s.sim.add_symlink("/tmp/l", "../etc/passwd");
    // readlink gives the target as it was stored, unresolved, and adds no terminating zero, so the
    // string has to be built from the returned length.
    ssize_t n = host().readlink("/tmp/l", buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "../etc/passwd");
    EXPECT_EQ(s.sim.file("/tmp/l"), "root");  // relative to the link's directory
    // By now /tmp/state is a regular file, and readlink on something that is not a link gives
    // EINVAL.
    EXPECT_EQ(host().readlink("/tmp/state", buf, sizeof buf), -1);
    EXPECT_EQ(errno, EINVAL);
    struct stat st;
    // lstat describes the link, where stat would follow it and report a regular file.
    EXPECT_EQ(host().lstat("/tmp/l", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SimFiles, RenameDirectoryMovesSubtree) {
    SimScope s;
    s.sim.add_file("/a/x/f", "1");
    s.sim.add_dir("/b");
    EXPECT_EQ(host().rename("/a/x", "/b/y"), 0);
    EXPECT_EQ(s.sim.file("/b/y/f"), "1");
    EXPECT_FALSE(s.sim.exists("/a/x"));
    // A directory cannot be moved to a place below itself, since that would cut the subtree off
    // from the root.
    EXPECT_EQ(host().rename("/b", "/b/y/z"), -1);
    EXPECT_EQ(errno, EINVAL);
    // A file in the target makes it non-empty, and a rename must not discard what it holds.
    s.sim.add_file("/c/g", "2");
    EXPECT_EQ(host().rename("/b/y", "/c"), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
}

TEST(SimFiles, LinkLoopsAndLinkedDirectories) {
    SimScope s;
    // The two links point at each other, so following them never ends and the open has to give up
    // with ELOOP.
    s.sim.add_symlink("/l1", "/l2");
    s.sim.add_symlink("/l2", "/l1");
    EXPECT_EQ(host().open("/l1", O_RDONLY), -1);
    EXPECT_EQ(errno, ELOOP);

    s.sim.add_file("/sys/devices/pci0/hwmon0/temp1_input", "42000\n");
    // The target is relative to /sys/class/hwmon, so two steps up lead to /sys and then to
    // /sys/devices/pci0/hwmon0. The link sits in the middle of the path read below, not at its
    // end.
    s.sim.add_symlink("/sys/class/hwmon/hwmon0", "../../devices/pci0/hwmon0");
    EXPECT_EQ(read_all("/sys/class/hwmon/hwmon0/temp1_input"), "42000\n");
    std::vector<std::string> names;
    EXPECT_EQ(host().list_dir("/sys/class/hwmon/hwmon0", names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"temp1_input"});
}

// A lazy directory holds nothing until something looks under it; then it holds what its fill
// makes, in the fill's order, ahead of anything added later, and the first look answers as if
// the entries had been there all along.
TEST(SimFiles, LazyDirectoryFillsOnFirstLook) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        // The one access that should trigger the fill. It runs on a fresh host, so the rows cannot
        // affect one another.
        std::function<void(SimHost&)> look;
        Names listing;  // of /d/c after the look
    };
    const std::vector<Case> cases = {
        {"list",
         [](SimHost&) {
             Names n;
             EXPECT_EQ(host().list_dir("/d/c", n), 0);
             EXPECT_EQ(n, (Names{"a", "sub"}));
         },
         {"a", "sub"}},
        {"stat inside",
         [](SimHost&) {
             struct stat st;
             EXPECT_EQ(host().stat("/d/c/sub/b", &st), 0);
             EXPECT_EQ(st.st_size, 2);
         },
         {"a", "sub"}},
        {"open through a link", [](SimHost&) { EXPECT_EQ(read_all("/d/link/a"), "A\n"); }, {"a", "sub"}},
        {"absent file",
         [](SimHost&) {
             // To know that a name is absent the sim has to fill the directory first, so a failed
             // lookup counts as a look too.
             EXPECT_EQ(host().access("/d/c/none", F_OK), -1);
             EXPECT_EQ(errno, ENOENT);
             EXPECT_EQ(host().open("/d/c/none/x", O_RDONLY), -1);
             EXPECT_EQ(errno, ENOENT);
             // ENOTDIR is only right once the fill has made "a" as a file; before that the answer
             // would have been ENOENT.
             EXPECT_EQ(host().open("/d/c/a/x", O_RDONLY), -1);
             EXPECT_EQ(errno, ENOTDIR);
         },
         {"a", "sub"}},
        {"new entry", [](SimHost& sim) { sim.add_file("/d/c/z", "Z"); }, {"a", "sub", "z"}},
        {"created file",
         [](SimHost&) {
             const int fd = host().open("/d/c/n", O_WRONLY | O_CREAT, 0644);
             EXPECT_GE(fd, 0);
             host().close(fd);
         },
         {"a", "sub", "n"}},
        {"rename away",
         [](SimHost& sim) {
             // The fill names its files by the old path, so it has to run before the move. Run
             // later, it would put them in /d/c and leave /d/m empty.
             EXPECT_EQ(host().rename("/d/c", "/d/m"), 0);
             EXPECT_EQ(sim.file("/d/m/sub/b"), "B\n");
             // The new directory at the old path must not inherit the fill, so its listing stays
             // empty.
             sim.add_dir("/d/c");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        int fills = 0;
        s.sim.add_symlink("/d/link", "c");
        // The fill adds files below the very directory being filled. Those additions must not
        // start it again, which the count of 1 after the look confirms.
        s.sim.add_lazy_dir("/d/c", [&] {
            ++fills;
            s.sim.add_file("/d/c/a", "A\n");
            s.sim.add_file("/d/c/sub/b", "B\n");
        });
        // The directory itself is there; looking at it is not looking under it.
        struct stat st;
        EXPECT_EQ(host().stat("/d/c", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Following the link to the directory is also no look under it.
        EXPECT_EQ(host().access("/d/link", F_OK), 0);
        EXPECT_EQ(fills, 0);

        c.look(s.sim);
        EXPECT_EQ(fills, 1);
        Names names;
        // A second listing finds the entries in place, and the fill count must not move.
        host().list_dir("/d/c", names);
        EXPECT_EQ(names, c.listing);
        EXPECT_EQ(fills, 1);
    }

    // Removed before anyone looked: its entries are never made, and a directory made again
    // at the path is an ordinary one.
    SimScope s;
    int fills = 0;
    s.sim.add_lazy_dir("/d/c", [&] {
        ++fills;
        s.sim.add_file("/d/c/a", "A\n");
    });
    s.sim.remove_path("/d/c");
    // Asking for a path below the removed directory would have triggered the fill if removal had
    // left it pending.
    EXPECT_FALSE(s.sim.exists("/d/c/a"));
    s.sim.add_dir("/d/c");
    EXPECT_FALSE(s.sim.exists("/d/c/a"));
    EXPECT_EQ(fills, 0);
}

// ---- Ports, programs, clock, log ----

TEST(SimPorts, LittleEndianAndRecorded) {
    SimScope s;
    s.sim.set_port(0x2500, 0x11);
    s.sim.set_port(0x2501, 0x22);
    s.sim.set_port(0x2502, 0x33);
    s.sim.set_port(0x2503, 0x44);
    EXPECT_EQ(host().inb(0x2500), 0x11);
    // The lowest port holds the lowest byte: 0x11 at 0x2500 and 0x22 at 0x2501 read as 0x2211.
    EXPECT_EQ(host().inw(0x2500), 0x2211);
    EXPECT_EQ(host().inl(0x2500), 0x44332211u);
    // The value comes first and the port second, as in the functions of sys/io.h.
    host().outw(0xBEEF, 0x2510);
    EXPECT_EQ(s.sim.port(0x2510), 0xEF);
    EXPECT_EQ(s.sim.port(0x2511), 0xBE);
    host().outl(0x01020304, 0x2520);
    EXPECT_EQ(host().inb(0x2523), 0x01);
    // Six accesses went through host(): inb, inw, inl, outw, outl and inb. A wide access is one
    // entry with its width in bits, and the sim's own set_port and port are not recorded. Entry 3
    // is the outw.
    ASSERT_EQ(s.sim.port_accesses().size(), 6u);
    const PortAccess& w = s.sim.port_accesses()[3];
    EXPECT_EQ(w.port, 0x2510);
    EXPECT_EQ(w.bits, 16);
    EXPECT_TRUE(w.write);
    EXPECT_EQ(w.value, 0xBEEFu);

    EXPECT_EQ(host().iopl(3), 0);
    s.sim.set_iopl_allowed(false);
    EXPECT_EQ(host().iopl(3), -1);
    EXPECT_EQ(errno, EPERM);
    // The refused call counts too.
    EXPECT_EQ(s.sim.iopl_calls(), 2);
}

TEST(SimPrograms, ArgvShellAndFunctions) {
    SimScope s;
    // Programs are registered by bare name and found by the last part of the path that is run,
    // here /usr/sbin/dmidecode.
    s.sim.set_program("dmidecode", 0, "Product Name: X\n");
    std::string out;
    int status = -1;
    EXPECT_EQ(host().run({"/usr/sbin/dmidecode", "-s", "system-product-name"}, &out, &status), 0);
    EXPECT_EQ(out, "Product Name: X\n");
    EXPECT_EQ(status, 0);
    // No such program is registered, so the run fails with ENOENT, but the attempt is still
    // recorded.
    EXPECT_EQ(host().run({"/usr/bin/jam"}, &out, &status), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(s.sim.runs().size(), 2u);
    EXPECT_EQ(s.sim.runs()[0][2], "system-product-name");

    // A name without a slash would be searched in PATH: refused before anything runs, even
    // for a program the sim knows. The call counts as a host call, but not as a run.
    const std::vector<std::string> refused[] = {{"dmidecode", "-s", "x"}, {""}, {}};
    for (const auto& argv : refused) {
        SCOPED_TRACE(argv.empty() ? "no argument" : "'" + argv[0] + "'");
        const uint64_t calls_before = s.sim.calls().programs;
        // Marker values: a refused call must leave the caller's output and status as they were.
        out = "untouched";
        status = -7;
        errno = 0;
        EXPECT_EQ(host().run(argv, &out, &status), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(out, "untouched");
        EXPECT_EQ(status, -7);
        EXPECT_EQ(s.sim.calls().programs, calls_before + 1);
        EXPECT_EQ(s.sim.runs().size(), 2u);
        EXPECT_EQ(s.sim.run_count(), 2u);
    }
    // A relative path names the program too.
    EXPECT_EQ(host().run({"./dmidecode"}, &out, &status), 0);
    EXPECT_EQ(out, "Product Name: X\n");

    // The function stands in for the program and gets the whole argument list, so argv[1] is the
    // module name. It may change the sim, here as loading a module would.
    s.sim.set_program_fn("insmod", [&](const std::vector<std::string>& argv, std::string&) {
        s.sim.add_dir("/sys/module/" + argv[1]);
        return 0;
    });
    EXPECT_EQ(host().run({"/sbin/insmod", "orvn"}, nullptr, &status), 0);
    EXPECT_TRUE(s.sim.exists("/sys/module/orvn"));

    // A shell command is matched as a whole line; the sim does not split it at the pipe.
    s.sim.set_shell("lsmod | grep orvn", 1);
    // The return value says that the shell ran, and the command's own exit code comes back in
    // status. An unknown command is therefore 0 with status 127, the shell's code for a command
    // not found.
    EXPECT_EQ(host().run_shell("lsmod | grep orvn", &out, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(host().run_shell("nosuch", &out, &status), 0);
    EXPECT_EQ(status, 127);
    EXPECT_EQ(s.sim.shell_runs(), (std::vector<std::string>{"lsmod | grep orvn", "nosuch"}));
}

TEST(SimClock, SleepsAdvanceVirtualTime) {
    SimScope s;
    uint64_t t0 = host().monotonic_ns();
    struct timeval tv;
    host().gettimeofday(&tv);
    // Virtual time starts at a fixed second, so tests can compare exact times.
    EXPECT_EQ(tv.tv_sec, 1'700'000'000);
    host().sleep_us(1500);
    host().sleep_us(250'000);
    // Sleeps return without waiting and move the clock by the time asked for: 1500 + 250000 us is
    // 251,500,000 ns. The wall clock moves by the same amount.
    EXPECT_EQ(host().monotonic_ns() - t0, 251'500'000u);
    EXPECT_EQ(s.sim.sleeps_us(), (std::vector<uint64_t>{1500, 250'000}));
    host().gettimeofday(&tv);
    EXPECT_EQ(tv.tv_usec, 251'500);
    EXPECT_EQ(host().getpid(), 4242);

    host().syslog(3, "fan 2 failed");
    EXPECT_EQ(s.sim.syslog_lines(), std::vector<std::string>{"fan 2 failed"});
}

TEST(SimOutput, CapturesBufferedStdoutAndStderr) {
    // Copied out of the capture before it ends, so that the checks, and the message of one that
    // fails, run with the normal output back in place.
    std::string out, err;
    {
        CapturedOutput cap;
        std::printf("to out %d", 1);  // no newline: still in the stdio buffer
        std::fprintf(stderr, "to err\n");
        // The text has no newline, so the capture must flush stdio before it reads.
        out = cap.out();
        err = cap.err();
    }
    EXPECT_EQ(out, "to out 1");
    EXPECT_EQ(err, "to err\n");
}

// The service loops run the bus and the clock from several threads at once.
TEST(SimThreads, ConcurrentTransfersAndSleepsAreAllRecorded) {
    SimScope s;
    s.sim.add_register_file(7, 0x50, 1, 256);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Four threads of 200 rounds, each with one transfer and one sleep, make the 800
            // expected of both. A record lost to a race would leave a count short.
            for (int i = 0; i < 200; ++i) {
                Xfer x;
                x.write(0x50, {static_cast<uint8_t>(i)}).read(0x50, 1);
                x.run(7);
                host().sleep_us(10);
            }
        });
    // The counts are only final once the threads have ended; the host must also outlive them.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(s.sim.transfer_count(), 800u);
    EXPECT_EQ(s.sim.sleeps_us().size(), 800u);
}

TEST(SimScope, RestoresPreviousHost) {
    // Hosts are compared by address. A SimScope puts its own sim behind host() and puts the
    // previous one back when it ends, which lets each test here start with a fresh host.
    Host* outer = &host();
    {
        SimScope s;
        EXPECT_EQ(&host(), &s.sim);
    }
    EXPECT_EQ(&host(), outer);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::sim
