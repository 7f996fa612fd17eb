#pragma once

// The FRU images the FRU tests share, written by the image builder from the layout
// description. The files under tests/fixtures/fru are these images (checked by a test), so
// the fuzz target starts from them too.

#include <string>
#include <vector>

#include "sim/fru_builder.h"

namespace fru_images {

using tavik::sim::FruBlock;
using tavik::sim::FruBytes;

// A board identity block of minor 3 with the management identifiers and a display text.
inline FruBlock board(const std::string& sn = "MT1911X01234", uint32_t hw_mgt_id = 0x1A2,
                      const std::string& display = "Spine 7") {
    FruBlock b(1, 3, 148);
    b.text(8, 24, sn).text(32, 20, "ZM-1250-A1").text(52, 4, "A2");
    b.be(57, 3, 0x13051C).text(60, 64, "Leaf switch board");
    b.be(124, 3, hw_mgt_id).be(127, 1, 2).be(128, 4, 0x51).text(132, 16, display);
    return b;
}

// A GUID block of minor 16, which decodes with the MAC layout.
inline FruBlock macs() {
    FruBlock b(2, 16, 32);
    b.be(8, 1, 1).be(16, 6, 0x7CFE90112233).le(22, 2, 64).be(24, 6, 0x7CFE90114455).le(30, 2, 2);
    return b;
}

inline FruBlock power() {
    FruBlock b(5, 3, 18);
    b.be(8, 2, 1100).be(10, 1, 70).be(11, 1, 105).be(12, 1, 60).be(13, 1, 95).be(14, 1, 1);
    b.be(15, 1, 20).be(16, 1, 30).be(17, 1, 2);
    return b;
}

inline FruBlock versions() {
    FruBlock b(8, 1, 16);
    b.be(8, 2, 3).be(10, 2, 14).be(12, 2, 0).be(14, 2, 7);
    return b;
}

constexpr const char* kPassword = "Pa55-w0rd!";

inline FruBlock boot() {
    FruBlock b(4, 1, 908);
    b.be(8, 1, 0).be(9, 1, 1).be(10, 1, 1).be(11, 1, 0);
    b.text(12, 128, "onyx-1")
        .text(140, 128, "onyx-2")
        .text(268, 128, "console=ttyS0")
        .text(396, 128, "quiet");
    b.text(524, 128, kPassword);
    return b;
}

// The plain EEPROM of a chassis: several blocks, one of them (type 3) without a format.
inline FruBytes own_image() {
    return tavik::sim::fru_own_image({board(), macs(), power(), FruBlock(3, 1, 16), versions(), boot()},
                                     2048);
}

inline FruBytes legacy_image() {
    FruBlock board = tavik::sim::fru_legacy_block(0xFD, 132);
    board.text(20, 22, "LEG0001").text(42, 20, "OLD-PN").text(62, 4, "B0").be(66, 2, 0x0102);
    board.text(68, 32, "PowerPC").be(101, 3, 0x0002C9).be(104, 6, 0x0002C9000001).be(110, 6, 0x0002C9000002);
    board.text(116, 16, "old-mgmt");
    FruBlock boot = tavik::sim::fru_legacy_block(0xFE, 904);
    boot.be(4, 1, 1).be(5, 1, 0).be(6, 1, 2).be(7, 1, 3);
    boot.text(8, 128, "old-os").text(136, 128, "").text(264, 128, "root=/dev/sda1").text(392, 128, "");
    boot.text(520, 128, kPassword);
    return tavik::sim::fru_legacy_image(board.bytes(), boot.bytes());
}

inline FruBytes onie_image() {
    const std::string product = "ZM-1250";
    const std::string serial = "ONIE-SN-77";
    return tavik::sim::fru_onie_image(
        {board("MT2020X00077", 0x2B0, "Leaf 3"), macs(), versions()},
        {{0x21, FruBytes(product.begin(), product.end())}, {0x23, FruBytes(serial.begin(), serial.end())}});
}

// A small image for the printer's golden output.
inline FruBytes small_image() {
    FruBlock b(1, 2, 128);
    b.text(8, 24, "SN1").text(32, 20, "PN1").text(52, 4, "R1").be(57, 3, 0x010203).text(60, 64, "Board");
    b.be(124, 3, 0x10).be(127, 1, 1);
    return tavik::sim::fru_own_image({b, versions()}, 256);
}

struct Fixture {
    const char* file;
    FruBytes bytes;
};

inline std::vector<Fixture> fixtures() {
    const FruBytes small = small_image();
    const std::string hex = tavik::sim::fru_hex_text(small);
    return {
        {"own.bin", own_image()},
        {"legacy.bin", legacy_image()},
        {"onie.bin", onie_image()},
        {"small.bin", small},
        {"small.hex", FruBytes(hex.begin(), hex.end())},
    };
}

}  // namespace fru_images
