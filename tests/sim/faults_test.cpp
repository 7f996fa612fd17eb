// I2C faults of the simulated host: chosen errno, one register, after N good transfers,
// a NAK inside a combined transfer, short reads, corrupted bytes and PEC, seeded random faults.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>

#include <algorithm>
#include <string>

#include "sim/chips/lm75.h"
#include "sim/chips/smbus_chip.h"
#include "sim/sim_host.h"
#include "tests/sim/i2c_xfer.h"

namespace tavik::sim {
namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;

constexpr int kBus = 4;
constexpr uint8_t kEeprom = 0x50;

// An EEPROM whose byte i holds i.
std::shared_ptr<RegisterFile> add_counting_eeprom(SimHost& sim, uint8_t addr = kEeprom) {
    auto rf = sim.add_register_file(kBus, addr, 1, 256);
    for (size_t i = 0; i < 256; ++i)
        rf->mem()[i] = static_cast<uint8_t>(i);
    return rf;
}

// Reads 2 bytes at `reg`; answers the errno (0 on success).
int read_at(uint8_t reg, uint8_t addr = kEeprom) {
    Xfer x;
    x.write(addr, {reg}).read(addr, 2);
    int err = 0;
    return x.run(kBus, &err) < 0 ? err : 0;
}

// "." for a transfer that went through, "x" for one that failed, over `n` reads.
std::string pattern(int n, uint8_t reg = 0x00) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += read_at(reg) ? 'x' : '.';
    return out;
}

TEST(SimFaults, ChosenErrnoOnce) {
    for (int err : {ETIMEDOUT, EREMOTEIO, EAGAIN, EIO}) {
        SimScope s;
        auto rf = add_counting_eeprom(s.sim);
        s.sim.add_fault(kBus, kEeprom, {.err = err, .times = 1});
        Xfer x;
        x.write(kEeprom, {0x10, 0x99}).read(kEeprom, 1, 0x5A);
        int got = 0;
        EXPECT_EQ(x.run(kBus, &got), -1);
        EXPECT_EQ(got, err);
        EXPECT_EQ(x.bufs[1], Bytes{0x5A});
        EXPECT_EQ(rf->get(0x10, 1), Bytes{0x10});  // the write never reached the chip
        EXPECT_EQ(s.sim.transfers().back().err, err);
        EXPECT_EQ(read_at(0x10), 0);
    }
}

TEST(SimFaults, AfterAndTimesByTable) {
    const struct {
        int after;
        int times;
        const char* pattern;
    } cases[] = {
        {0, 1, "x....."}, {2, -1, "..xxxx"}, {1, 2, ".xx..."}, {0, 0, "......"}, {5, 1, ".....x"},
    };
    for (const auto& c : cases) {
        SimScope s;
        add_counting_eeprom(s.sim);
        s.sim.add_fault(kBus, kEeprom, {.after = c.after, .times = c.times});
        EXPECT_EQ(pattern(6), c.pattern) << c.after << " " << c.times;
    }
}

// A fault on one register neither strikes nor counts transfers to the others.
TEST(SimFaults, OneRegisterOnly) {
    SimScope s;
    add_counting_eeprom(s.sim);
    s.sim.add_fault(kBus, kEeprom, {.err = ETIMEDOUT, .reg = 0x8B, .after = 1});
    EXPECT_EQ(pattern(3, 0x88), "...");
    EXPECT_EQ(pattern(3, 0x8B), ".xx");
    Xfer plain;  // a read without a register write has no register
    plain.read(kEeprom, 1);
    EXPECT_EQ(plain.run(kBus), 1);

    s.sim.clear_faults(kBus, kEeprom);
    EXPECT_EQ(pattern(2, 0x8B), "..");
}

TEST(SimFaults, BusWideFaultHitsEveryChip) {
    SimScope s;
    add_counting_eeprom(s.sim, 0x50);
    add_counting_eeprom(s.sim, 0x51);
    s.sim.add_fault(kBus, SimHost::kAnyAddr, {.err = EAGAIN, .times = 2});
    EXPECT_EQ(read_at(0x00, 0x50), EAGAIN);
    EXPECT_EQ(read_at(0x00, 0x51), EAGAIN);
    EXPECT_EQ(read_at(0x00, 0x51), 0);
    s.sim.add_fault(kBus + 1, SimHost::kAnyAddr, {});  // another bus
    EXPECT_EQ(read_at(0x00, 0x50), 0);
}

// The first message went out and reached the chip; the second was refused, so the caller
// gets nothing back although the chip's pointer moved.
TEST(SimFaults, NakInsideACombinedTransfer) {
    SimScope s;
    auto rf = add_counting_eeprom(s.sim);
    s.sim.add_fault(kBus, kEeprom, {.kind = I2cFault::nak_message, .err = EREMOTEIO, .times = 1, .msg = 1});

    Xfer single;  // no second message: the fault waits
    single.write(kEeprom, {0x20});
    EXPECT_EQ(single.run(kBus), 1);

    Xfer x;
    x.write(kEeprom, {0x10, 0x77}).read(kEeprom, 2, 0x5A);
    int err = 0;
    EXPECT_EQ(x.run(kBus, &err), -1);
    EXPECT_EQ(err, EREMOTEIO);
    EXPECT_EQ(rf->get(0x10, 1), Bytes{0x77});
    EXPECT_EQ(rf->pointer(), 0x11u);
    EXPECT_EQ(x.bufs[1], (Bytes{0x5A, 0x5A}));
    EXPECT_EQ(read_at(0x10), 0);
}

TEST(SimFaults, ShortReadThroughReadAndCombined) {
    SimScope s;
    auto rf = add_counting_eeprom(s.sim);
    s.sim.add_fault(kBus, kEeprom, {.kind = I2cFault::short_read, .times = 2, .keep = 3});

    int fd = host().open(("/dev/i2c-" + std::to_string(kBus)).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(host().ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(kEeprom)), 0);
    Bytes buf(8, 0xEE);
    EXPECT_EQ(host().read(fd, buf.data(), buf.size()), 3);
    EXPECT_EQ(buf, (Bytes{0, 1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(rf->pointer(), 3u);  // the chip sent three bytes only
    EXPECT_EQ(s.sim.transfers().back().msgs[0].bytes, (Bytes{0, 1, 2}));
    host().close(fd);

    Xfer x;
    x.write(kEeprom, {0x40}).read(kEeprom, 5);
    EXPECT_EQ(x.run(kBus), 2);
    EXPECT_EQ(x.bufs[1], (Bytes{0x40, 0x41, 0x42, 0xFF, 0xFF}));
}

TEST(SimFaults, CorruptedByteAndBadPec) {
    SimScope s;
    add_counting_eeprom(s.sim);
    s.sim.add_fault(kBus, kEeprom, {.kind = I2cFault::corrupt, .times = 1, .byte = 1, .mask = 0x80});
    Xfer x;
    x.write(kEeprom, {0x10}).read(kEeprom, 3);
    EXPECT_EQ(x.run(kBus), 2);
    EXPECT_EQ(x.bufs[1], (Bytes{0x10, 0x91, 0x12}));

    // Without a byte the last one flips: the PEC of a sensor reading.
    auto lm75 = std::make_shared<Lm75>();
    s.sim.add_chip(kBus, 0x48, lm75);
    lm75->set_temperature_mc(25000);
    auto read_with_pec = [] {
        Xfer t;
        t.write(0x48, {Lm75::kTemp}).read(0x48, 3);
        t.run(kBus);
        return t.bufs[1];
    };
    Bytes good = read_with_pec();
    EXPECT_EQ(good[2], smbus_pec({0x90, 0x00, 0x91, good[0], good[1]}));
    s.sim.add_fault(kBus, 0x48, {.kind = I2cFault::corrupt, .times = 1});
    Bytes bad = read_with_pec();
    EXPECT_EQ(bad[0], good[0]);
    EXPECT_EQ(bad[1], good[1]);
    EXPECT_NE(bad[2], good[2]);
}

// A struck transfer is found by its number over every bus, and is struck once: a failure, or
// a short answer that reads as the released line.
TEST(SimFaults, StrikeByTransferNumber) {
    SimScope s;
    add_counting_eeprom(s.sim);
    s.sim.add_register_file(kBus + 1, kEeprom, 1, 256, 0x00);
    s.sim.strike_transfer(2, {.err = ETIMEDOUT});
    auto read_other_bus = [] {
        Xfer x;
        x.write(kEeprom, {0x00}).read(kEeprom, 1);
        return x.run(kBus + 1);
    };
    EXPECT_EQ(read_other_bus(), 2);
    EXPECT_EQ(read_at(0x10), 0);
    EXPECT_EQ(read_other_bus(), -1);
    EXPECT_EQ(s.sim.transfers().back().err, ETIMEDOUT);
    EXPECT_EQ(pattern(3), "...");

    s.sim.strike_transfer(s.sim.transfer_count(), {.kind = I2cFault::short_read, .keep = 1});
    Xfer x;
    x.write(kEeprom, {0x10}).read(kEeprom, 3);
    EXPECT_EQ(x.run(kBus), 2);
    EXPECT_EQ(x.bufs[1], (Bytes{0x10, 0xFF, 0xFF}));
}

TEST(SimRandomFaults, GeneratorFollowsTheReferenceSequence) {
    const struct {
        uint64_t seed;
        uint64_t first[3];
    } cases[] = {
        {0, {0xE220A8397B1DCDAFULL, 0x6E789E6AA1B965F4ULL, 0x06C45D188009454FULL}},
        {1234567, {0x599ED017FB08FC85ULL, 0x2C73F08458540FA5ULL, 0x883EBCE5A3F27C77ULL}},
    };
    for (const auto& c : cases) {
        SplitMix64 g(c.seed);
        for (uint64_t want : c.first)
            EXPECT_EQ(g.next(), want) << c.seed;
    }
}

// The failures of a run over `n` transfers, as errno letters: "." passed, "t" ETIMEDOUT,
// "a" EAGAIN, "i" EIO.
std::string random_run(const RandomFaults& rf, int n) {
    SimScope s;
    add_counting_eeprom(s.sim);
    s.sim.set_random_faults(rf);
    std::string out;
    for (int i = 0; i < n; ++i) {
        int e = read_at(0x00);
        out += e == 0 ? '.' : e == ETIMEDOUT ? 't' : e == EAGAIN ? 'a' : e == EIO ? 'i' : '?';
    }
    return out;
}

TEST(SimRandomFaults, SameSeedReplaysTheSameFailures) {
    RandomFaults rf{.seed = 42, .per_million = 250'000, .errnos = {ETIMEDOUT, EAGAIN}};
    std::string first = random_run(rf, 400);
    EXPECT_EQ(random_run(rf, 400), first);
    EXPECT_EQ(first.find_first_not_of(".ta"), std::string::npos);
    size_t failed = 400 - static_cast<size_t>(std::count(first.begin(), first.end(), '.'));
    EXPECT_GT(failed, 60u);
    EXPECT_LT(failed, 140u);
    EXPECT_NE(first.find('t'), std::string::npos);
    EXPECT_NE(first.find('a'), std::string::npos);

    rf.seed = 43;
    EXPECT_NE(random_run(rf, 400), first);
    rf.per_million = 0;
    EXPECT_EQ(random_run(rf, 50), std::string(50, '.'));
    rf.per_million = 1'000'000;
    rf.errnos = {EIO};
    EXPECT_EQ(random_run(rf, 50), std::string(50, 'i'));
}

TEST(SimRandomFaults, OnlyTheChosenBusAndUntilCleared) {
    SimScope s;
    add_counting_eeprom(s.sim);
    s.sim.set_random_faults({.seed = 7, .per_million = 1'000'000, .errnos = {EIO}, .bus = kBus + 1});
    EXPECT_EQ(pattern(5), ".....");
    s.sim.set_random_faults({.seed = 7, .per_million = 1'000'000, .errnos = {EIO}, .bus = kBus});
    EXPECT_EQ(pattern(2), "xx");
    s.sim.clear_random_faults();
    EXPECT_EQ(pattern(2), "..");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::sim
