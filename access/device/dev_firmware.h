#pragma once

// The steps of the firmware readings and the burn (access/device/dev_readings.h declares the
// device getters): the in-system-programming messages of a supply or battery unit, the burn
// itself on a bus and address, and the switch ASICs' version registers with their decoders.

#include <cstdint>
#include <vector>

#include "common/status.h"

struct i2c_dev;

// The unit's firmware-update registers and the status bytes the burn waits for.
constexpr uint8_t ISP_MODE_REG = 0xFA;
constexpr uint8_t ISP_DOWNLOAD_REG = 0xFB;
constexpr uint8_t ISP_STATUS_REG = 0xFC;
constexpr uint8_t ISP_NO_ERROR = 0x30;
constexpr uint8_t ISP_BUSY = 0x36;
constexpr uint8_t ISP_NOT_PROGRAMMING = 0x51;
constexpr int ISP_MAX_CHUNK = 16;

// The bytes that follow the register byte of an ISP message to the unit at 7-bit `addr`,
// the PEC last: start (1) or exit (0) of programming mode, and one chunk of the image (1 to
// 16 bytes) at `offset`.
std::vector<uint8_t> isp_mode_msg(uint8_t addr, bool start);
std::vector<uint8_t> isp_download_msg(uint8_t addr, uint32_t offset, const uint8_t* data, int length);

// Burns the image file into the unit at `addr` on `bus`: 0, 5 (image unreadable or empty,
// nothing sent) or 9 (the unit refused a step).
tavik_status burn_bbu_psu_acbel(uint16_t bus, uint8_t addr, int32_t block_size, const char* image_path);

// ---- Switch ASIC version registers ----

// Major, minor, sub-minor and, for the minimum FIT version, a fourth word.
struct asic_fw_words {
    uint16_t word[4];
};

constexpr uint32_t ASIC_FW_VER_ADDR = 0x60040;
constexpr uint32_t BRIDGE_FW_VER_ADDR = 0x60044;
constexpr uint32_t ZR3_FW_VER_ADDR = 0x3FFA0;
constexpr uint32_t FIT_MIN_VER_ADDR = 0x600A0;

// Register images as the ASIC sends them, most significant byte first.
asic_fw_words decode_zr3_fw_ver(const uint8_t image[4]);
asic_fw_words decode_fw_ver(const uint8_t image[8]);
asic_fw_words decode_fit_min_ver(const uint8_t image[16]);

tavik_status zr3_get_fw_ver(i2c_dev* dev, asic_fw_words* words);
tavik_status get_fw_ver(i2c_dev* dev, asic_fw_words* words, uint32_t asic_addr);
tavik_status get_asic_fw_ver(i2c_dev* dev, asic_fw_words* words);
tavik_status get_bridge_fw_ver(i2c_dev* dev, asic_fw_words* words);
tavik_status zr4_get_fit_min_ver(i2c_dev* dev, asic_fw_words* words);
