// PEC (SMBus CRC-8) over address and data, and the byte-order swaps.
#include "common/pec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "common/byteorder.h"

namespace {
namespace TAVIK_UNITY_ID {

TEST(Pec, StandardCheckValue) {
    const char* digits = "123456789";
    EXPECT_EQ(pec_crc8_buf(0, reinterpret_cast<const uint8_t*>(digits), 9), 0xF4);
}

TEST(Pec, AddressByteComesFirst) {
    EXPECT_EQ(pec_calc(0, 0x50, 0, nullptr, 0), 0x69);
    const uint8_t a0 = 0xA0;
    EXPECT_EQ(pec_crc8_buf(0, &a0, 1), 0x69);
    // The read flag sets bit 0 of the address byte; only bit 0 of the flag counts.
    const uint8_t a1 = 0xA1;
    EXPECT_EQ(pec_calc(0, 0x50, 1, nullptr, 0), pec_crc8_buf(0, &a1, 1));
    EXPECT_EQ(pec_calc(0, 0x50, 3, nullptr, 0), pec_crc8_buf(0, &a1, 1));
}

TEST(Pec, CalcEqualsCrcOverAddressAndData) {
    const uint8_t wire[] = {0xB6, 0x01, 0x02, 0x55};  // address 0x5B write, then data
    EXPECT_EQ(pec_calc(0, 0x5B, 0, wire + 1, 3), pec_crc8_buf(0, wire, 4));
}

// An SMBus read-word transfer: the write part (address, command) and the read part
// (address with the read bit, two data bytes) are chained through the crc argument.
TEST(Pec, ChainedReadWordTransfer) {
    const uint8_t command = 0x8B;
    const uint8_t word[2] = {0x34, 0x12};
    const uint8_t first = pec_calc(0, 0x58, 0, &command, 1);
    EXPECT_EQ(pec_calc(first, 0x58, 1, word, 2), 0x28);
    const uint8_t answer[3] = {0x34, 0x12, 0x28};
    EXPECT_EQ(pec_check(first, 0x58, 1, answer, 3), 0);
    EXPECT_EQ(pec_check(0, 0x58, 1, answer, 3), 1);
}

TEST(Pec, CheckAcceptsGoodAndRejectsBadPec) {
    uint8_t buf[4] = {0x12, 0x34, 0x56, 0};
    buf[3] = pec_calc(0, 0x58, 1, buf, 3);
    EXPECT_EQ(pec_check(0, 0x58, 1, buf, 4), 0);
    buf[3] ^= 0x01;
    EXPECT_EQ(pec_check(0, 0x58, 1, buf, 4), 1);
    buf[3] ^= 0x01;
    EXPECT_EQ(pec_check(0, 0x59, 1, buf, 4), 1);  // another address
}

TEST(Pec, CheckWithoutBytesIsAMismatch) {
    uint8_t b = 0;
    EXPECT_EQ(pec_check(0, 0x50, 0, &b, 0), 1);
    EXPECT_EQ(pec_check(0, 0x50, 0, nullptr, 3), 1);
}

TEST(ByteOrder, Swaps) {
    EXPECT_EQ(bswap_u32(0x11223344u), 0x44332211u);
    EXPECT_EQ(bswap_u32(0xFF000001u), 0x010000FFu);
    const uint8_t image[4] = {0x12, 0x34, 0x56, 0x78};  // big-endian register image
    uint32_t raw;
    std::memcpy(&raw, image, 4);
    EXPECT_EQ(be32_to_host(raw), 0x12345678u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
