// The SMBus command chip base (byte, word, block, send-byte, read-only, clear-on-read, PEC,
// PMBus PAGE) and the LM75 and PMBus supply models built on it, seen from the wire.

#include "sim/chips/smbus_chip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/chips/lm75.h"
#include "sim/chips/pmbus_supply.h"
#include "tests/sim/i2c_xfer.h"

namespace tavik::sim {
namespace {
namespace TAVIK_UNITY_ID {

using Bytes = std::vector<uint8_t>;
using Kind = SmbusChip::Kind;

constexpr int kBus = 2;

// The wire result of one transfer: its return code, errno, and the last message's bytes.
struct Result {
    // The number of messages completed, so 1 for a plain write and 2 for a write followed by a
    // read, or -1 on failure.
    int rc;
    int err;
    Bytes last;
};

Result run(Xfer x) {
    int err = 0;
    int rc = x.run(kBus, &err);
    // errno is kept only for a failed transfer, so err is 0 on success. bufs.back() needs at least
    // one message in the transfer.
    return {rc, rc < 0 ? err : 0, x.bufs.back()};
}

Result write_read(uint8_t addr, Bytes cmd, size_t len) {
    Xfer x;
    // Both messages go in one transfer, with no stop between them. The chip can therefore tell a
    // command that selects a register from one to carry out.
    x.write(addr, std::move(cmd)).read(addr, len);
    return run(x);
}

Result write(uint8_t addr, Bytes bytes) {
    Xfer x;
    x.write(addr, std::move(bytes));
    return run(x);
}

TEST(SmbusPec, CrcOfTheSmbusDefinition) {
    // The nine digits are the usual check input for a CRC-8 and give 0xF4 with the SMBus
    // polynomial. The CRC starts at zero, so no bytes give 0x00.
    EXPECT_EQ(smbus_pec(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xF4);
    EXPECT_EQ(smbus_pec(Bytes{}), 0x00);
}

class SmbusChipTest : public ::testing::Test {
protected:
    void SetUp() override {
        chip->add_register(0x10, Kind::byte);
        chip->add_register(0x20, Kind::word);
        chip->add_register(0x30, Kind::block);
        chip->add_register(0x40, Kind::byte, SmbusChip::read_only | SmbusChip::clear_on_read);
        chip->add_register(0x50, Kind::send_byte);
        // The test keeps its own pointer to the chip, so it can compare the registers behind the
        // bus with what the transfers return.
        s.sim.add_chip(kBus, 0x58, chip);
    }
    SimScope s;
    std::shared_ptr<SmbusChip> chip = std::make_shared<SmbusChip>();
};

TEST_F(SmbusChipTest, ValuesGoOnTheWireInTheirShape) {
    // Words travel low byte first: 0x34 then 0x12 is stored as 0x1234.
    EXPECT_EQ(write(0x58, {0x20, 0x34, 0x12}).rc, 1);
    EXPECT_EQ(chip->get(0x20), 0x1234u);
    EXPECT_EQ(write_read(0x58, {0x20}, 2).last, (Bytes{0x34, 0x12}));

    EXPECT_EQ(write(0x58, {0x30, 3, 'a', 'b', 'c'}).rc, 1);
    EXPECT_EQ(chip->block(0x30), (Bytes{'a', 'b', 'c'}));
    // A master reading past the length byte and the PEC gets the idle line.
    EXPECT_EQ(write_read(0x58, {0x30}, 6).last[0], 3);
    // The length, three data bytes and the PEC make five bytes, so the seventh byte lies beyond
    // the answer and reads 0xFF.
    EXPECT_EQ(write_read(0x58, {0x30}, 7).last.back(), 0xFF);

    chip->set(0x40, 0x81);
    EXPECT_EQ(write_read(0x58, {0x40}, 1).last, Bytes{0x81});
    EXPECT_EQ(write_read(0x58, {0x40}, 1).last, Bytes{0x00});  // cleared by the first read

    // Only the word and block writes are logged. set() and the command bytes that precede reads
    // leave no entry, and a block's logged value omits its length byte.
    ASSERT_EQ(chip->writes().size(), 2u);
    EXPECT_EQ(chip->writes()[1].value, (Bytes{'a', 'b', 'c'}));
}

TEST_F(SmbusChipTest, RefusedWritesAreNakedAndChangeNothing) {
    // Nonzero values are planted first, so a refused write that altered or cleared a register
    // would show in the checks after the loop.
    chip->set(0x40, 0x07);
    chip->set(0x20, 0x1111);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"unknown command", {0x11}},
        {"read-only register", {0x40, 0x00}},
        {"data for a send-byte command", {0x50, 0x01}},
        {"word with one byte", {0x20, 0x01}},
        {"word with two bytes too many", {0x20, 0x01, 0x02, 0x03, 0x04}},
        {"block shorter than its length byte", {0x30, 5, 'a'}},
    };
    // One byte beyond a full word would be taken as a PEC, which is why the overlong word case
    // carries two extra bytes.
    for (const auto& c : cases) {
        Result r = write(0x58, c.bytes);
        EXPECT_EQ(r.rc, -1) << c.what;
        EXPECT_EQ(r.err, ENXIO) << c.what;
    }
    EXPECT_EQ(chip->get(0x40), 0x07u);
    EXPECT_EQ(chip->get(0x20), 0x1111u);
    EXPECT_TRUE(chip->writes().empty());
}

// A lone command byte is a send-byte command only when no read follows it in the transfer.
TEST_F(SmbusChipTest, SendByteRunsAtTheStopAndNotBeforeARead) {
    EXPECT_EQ(write_read(0x58, {0x10}, 1).rc, 2);
    EXPECT_TRUE(chip->writes().empty());
    EXPECT_EQ(write(0x58, {0x50}).rc, 1);
    ASSERT_EQ(chip->writes().size(), 1u);
    EXPECT_EQ(chip->writes()[0].cmd, 0x50);
    EXPECT_TRUE(chip->writes()[0].value.empty());
}

// The PEC covers the address bytes: a chip that left them out would agree with a host that
// also forgot them.
TEST_F(SmbusChipTest, PecAppendedOnReadsAndCheckedOnWrites) {
    chip->set(0x20, 0x1234);
    // The PEC runs over 0xB0, 0x20, 0xB1, 0x34 and 0x12: the write address, the command, the read
    // address and both data bytes. That gives 0x5D.
    EXPECT_EQ(write_read(0x58, {0x20}, 3).last, (Bytes{0x34, 0x12, 0x5D}));

    // 0x3C is the PEC of 0xB0, 0x10 and 0x5A. The chip recognises it by the one extra byte and
    // does not store it as data.
    EXPECT_EQ(write(0x58, {0x10, 0x5A, 0x3C}).rc, 1);
    EXPECT_EQ(chip->get(0x10), 0x5Au);
    EXPECT_EQ(chip->pec_errors(), 0);

    // The right PEC for this write would be 0x53, so the byte is refused, the old value stays and
    // the error counter goes up.
    Result bad = write(0x58, {0x10, 0x22, 0x3D});
    EXPECT_EQ(bad.rc, -1);
    EXPECT_EQ(bad.err, ENXIO);
    EXPECT_EQ(chip->get(0x10), 0x5Au);
    EXPECT_EQ(chip->pec_errors(), 1);
}

TEST(Lm75Model, TemperatureWordByTable) {
    const struct {
        int mc;
        uint16_t word;
    } cases[] = {
        {25000, 0x1900},  {500, 0x0080},    {0, 0x0000},      {-500, 0xFF80},   {-25000, 0xE700},
        {24749, 0x1880},  {24750, 0x1900},  {125000, 0x7D00}, {200000, 0x7D00},  // clamped
        {-55000, 0xC900}, {-90000, 0xC900},                                      // clamped
    };
    // The word counts half degrees, shifted left by 7. 25000 is 50 halves, and 50 << 7 is 0x1900.
    // 24749 rounds to 49 halves (0x1880) while 24750 rounds up to 50.
    for (const auto& c : cases)
        EXPECT_EQ(Lm75::encode_mc(c.mc), c.word) << c.mc;
}

TEST(Lm75Model, RegistersOnTheWireAndThePointerStays) {
    SimScope s;
    auto lm75 = std::make_shared<Lm75>();
    s.sim.add_chip(kBus, 0x48, lm75);
    lm75->set_temperature_mc(25000);
    // The LM75 sends the high byte first, the reverse of the SMBus word registers tested above.
    EXPECT_EQ(write_read(0x48, {Lm75::kTemp}, 2).last, (Bytes{0x19, 0x00}));
    EXPECT_EQ(write_read(0x48, {Lm75::kOs}, 2).last, (Bytes{0x50, 0x00}));  // 80 °C at power-on

    // A read without a pointer write repeats the register last pointed at.
    Xfer plain;
    plain.read(0x48, 2);
    EXPECT_EQ(run(plain).last, (Bytes{0x50, 0x00}));

    EXPECT_EQ(write(0x48, {Lm75::kHyst, 0x46, 0x00}).rc, 1);
    EXPECT_EQ(lm75->get(Lm75::kHyst), 0x4600u);
    // The temperature register refuses writes, so the word for 25 °C must survive.
    EXPECT_EQ(write(0x48, {Lm75::kTemp, 0x12, 0x34}).err, ENXIO);
    EXPECT_EQ(lm75->get(Lm75::kTemp), 0x1900u);
}

double linear11_value(uint16_t raw) {
    // The top five bits are a signed exponent and the low eleven a signed mantissa. 0xD300 has
    // exponent 26 - 32 = -6 and mantissa 768, and 768 / 64 is 12.
    int exponent = raw >> 11;
    if (exponent > 15)
        exponent -= 32;
    int mantissa = raw & 0x7FF;
    if (mantissa > 1023)
        mantissa -= 2048;
    return std::ldexp(mantissa, exponent);
}

TEST(PmbusSupplyModel, Linear11ByTable) {
    const struct {
        double value;
        uint16_t raw;
    } cases[] = {
        {12.0, 0xD300}, {-1.5, 0xBD00}, {0.0, 0x8000}, {1023.0, 0x03FF}, {1024.0, 0x0A00}, {230.25, 0xF399},
    };
    for (const auto& c : cases) {
        // The encoder takes the smallest exponent whose mantissa still fits. 1023 fits with
        // exponent 0, but 1024 needs exponent 1 and mantissa 512, hence 0x0A00. Zero gets the
        // lowest exponent, -16.
        EXPECT_EQ(PmbusSupply::linear11(c.value), c.raw) << c.value;
        EXPECT_DOUBLE_EQ(linear11_value(c.raw), c.value) << c.value;
    }
}

TEST(PmbusSupplyModel, PagesReadingsAndModel) {
    SimScope s;
    auto psu = std::make_shared<PmbusSupply>(2, -9);
    s.sim.add_chip(kBus, 0x58, psu);
    psu->set_vout_mv(0, 12000);
    psu->set_vout_mv(1, 3300);
    psu->set_iout_ma(1, 1500);
    psu->set_vin_mv(0, 230250);
    psu->set_model("PSU-1100");

    EXPECT_EQ(write_read(0x58, {PmbusSupply::kVoutMode}, 1).last, Bytes{0x17});  // linear, 2^-9
    // Page 0 is selected at the start. 12 V times 512 is 6144, or 0x1800, sent low byte first.
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kReadVout}, 2).last, (Bytes{0x00, 0x18}));
    EXPECT_EQ(write(0x58, {SmbusChip::kPage, 1}).rc, 1);
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kReadVout}, 2).last, (Bytes{0x9A, 0x06}));  // 1690 / 512 V
    Result iout = write_read(0x58, {PmbusSupply::kReadIout}, 2);
    EXPECT_DOUBLE_EQ(linear11_value(static_cast<uint16_t>(iout.last[0] | iout.last[1] << 8)), 1.5);
    EXPECT_EQ(write_read(0x58, {SmbusChip::kPage}, 1).last, Bytes{1});

    EXPECT_EQ(write(0x58, {SmbusChip::kPage, 2}).err, ENXIO);  // no third page
    // The refused write must leave the earlier selection of page 1 in force.
    EXPECT_EQ(psu->page(), 1);

    // The input voltage was set on page 0, so that page has to be selected again before it is
    // read.
    EXPECT_EQ(write(0x58, {SmbusChip::kPage, 0}).rc, 1);
    Result vin = write_read(0x58, {PmbusSupply::kReadVin}, 2);
    EXPECT_DOUBLE_EQ(linear11_value(static_cast<uint16_t>(vin.last[0] | vin.last[1] << 8)), 230.25);
    // Nine bytes cover the length byte and eight characters; the PEC that would follow is not
    // asked for.
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kMfrModel}, 9).last,
              (Bytes{8, 'P', 'S', 'U', '-', '1', '1', '0', '0'}));

    EXPECT_EQ(write(0x58, {PmbusSupply::kClearFaults}).rc, 1);
    EXPECT_EQ(psu->clear_faults_count(), 1);
}

// PAGE_PLUS_READ and FAN_COMMAND_1 take their PEC; a wrong one or a page the unit lacks is
// refused and changes nothing. The identity words and blocks answer as set.
TEST(PmbusSupplyModel, PecCheckedWritesAndIdentity) {
    SimScope s;
    auto psu = std::make_shared<PmbusSupply>(2);
    s.sim.add_chip(kBus, 0x58, psu);
    auto with_pec = [](Bytes b) {
        Bytes wire;
        wire.reserve(b.size() + 1);
        // The write address, 0xB0, enters the PEC but not the returned bytes, because the transfer
        // sends the address itself.
        wire.push_back(0x58 << 1);
        for (uint8_t byte : b)
            wire.push_back(byte);
        b.push_back(smbus_pec(wire));
        return b;
    };
    EXPECT_EQ(write(0x58, with_pec({PmbusSupply::kPagePlusRead, 2, 1, 0x8C})).rc, 1);
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kPagePlusRead}, 3).last, (Bytes{2, 1, 0x8C}));
    Bytes bad = with_pec({PmbusSupply::kPagePlusRead, 2, 0, 0x8C});
    bad.back() ^= 0x01;
    EXPECT_EQ(write(0x58, bad).err, ENXIO);
    // The PEC is right here and only the page is wrong, so pec_errors() stays at the 1 left by the
    // write before.
    EXPECT_EQ(write(0x58, with_pec({PmbusSupply::kPagePlusRead, 2, 2, 0x8C})).err, ENXIO);  // no page 2
    EXPECT_EQ(psu->pec_errors(), 1);
    // The refused writes named pages 0 and 2, so finding page 1 shows that the first, accepted one
    // still stands.
    EXPECT_EQ(psu->block(PmbusSupply::kPagePlusRead), (Bytes{1, 0x8C}));
    EXPECT_EQ(psu->page(), 0);  // PAGE itself stays

    EXPECT_EQ(write(0x58, with_pec({PmbusSupply::kFanCommand1, 60, 0})).rc, 1);
    Bytes fan_bad = with_pec({PmbusSupply::kFanCommand1, 90, 0});
    // Flipping any bit of a correct PEC makes it wrong. The speed of 90 is refused and 60 stays.
    fan_bad.back() ^= 0x80;
    EXPECT_EQ(write(0x58, fan_bad).err, ENXIO);
    EXPECT_EQ(psu->get(PmbusSupply::kFanCommand1), 60u);

    psu->set_vin_range(0xEAD0, 0xFA10);
    psu->set_gpio(PmbusSupply::kGpioNoBattery);
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kMfrVinMin}, 2).last, (Bytes{0xD0, 0xEA}));
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kMfrVinMax}, 2).last, (Bytes{0x10, 0xFA}));
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kGpio}, 2).last, (Bytes{0x00, 0x02}));
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kFwUpdateStatus}, 1).last, Bytes{PmbusSupply::kNotProgramming});
    psu->set_own_fru({"ORVN", "SN1"}, 0x5A);
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kOwnFruFirst}, 5).last, (Bytes{4, 'O', 'R', 'V', 'N'}));
    EXPECT_EQ(write_read(0x58, {PmbusSupply::kOwnFruChecksum}, 1).last, Bytes{0x5A});
    // The direct format is (m * value + b) * 10^R: 1705 * 48 is 81840, times 10^-2 is 818.4, which
    // becomes 818.
    EXPECT_EQ(PmbusSupply::direct(48.0, 1705, 0, -2), 818);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::sim
