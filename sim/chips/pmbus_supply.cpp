#include "sim/chips/pmbus_supply.h"

#include <cmath>

namespace tavik::sim {

PmbusSupply::PmbusSupply(int pages, int vout_exponent)
    : pages_(pages < 1 ? 1 : pages), vout_exponent_(vout_exponent) {
    set_pages(pages_);
    add_register(kPagePlusRead, Kind::block);
    add_register(kClearFaults, Kind::send_byte);
    add_register(kVoutMode, Kind::byte, read_only | paged);
    add_register(kFanCommand1, Kind::word);
    add_register(kStatusByte, Kind::byte, read_only | paged);
    add_register(kStatusWord, Kind::word, read_only | paged);
    add_register(kStatusOther, Kind::byte, read_only | paged);
    for (uint8_t cmd :
         {kReadVin, kReadIin, kReadVout, kReadIout, kReadTemp1, kReadFanSpeed1, kReadPout, kReadPin})
        add_register(cmd, Kind::word, read_only | paged);
    for (uint8_t cmd : {kMfrId, kMfrModel, kMfrRevision, kMfrSerial})
        add_register(cmd, Kind::block, read_only);
    for (uint8_t cmd : {kMfrVinMin, kMfrVinMax, kGpio, kFwVersion, kFwUpdateStatus})
        add_register(cmd, Kind::word, read_only);
    for (uint8_t cmd = kOwnFruFirst; cmd < kOwnFruChecksum; ++cmd)
        add_register(cmd, Kind::block, read_only);
    add_register(kOwnFruChecksum, Kind::byte, read_only);
    for (int p = 0; p < pages_; ++p)
        set(kVoutMode, static_cast<uint32_t>(vout_exponent & 0x1F), p);
    set(kFwUpdateStatus, kNotProgramming);
}

void PmbusSupply::set_vout_mv(int page, int millivolts) {
    double mantissa = std::round(std::ldexp(millivolts / 1000.0, -vout_exponent_));
    set(kReadVout, static_cast<uint32_t>(static_cast<long>(mantissa)) & 0xFFFF, page);
}

void PmbusSupply::set_own_fru(const std::vector<std::string>& texts, uint8_t checksum) {
    uint8_t cmd = kOwnFruFirst;
    for (const std::string& text : texts) {
        if (cmd >= kOwnFruChecksum)
            break;
        set_text(cmd++, text);
    }
    set(kOwnFruChecksum, checksum);
}

bool PmbusSupply::on_store(int, uint8_t cmd, const std::vector<uint8_t>& value) {
    if (cmd != kPagePlusRead)
        return true;
    return value.size() == 2 && value[0] < pages_;
}

uint16_t PmbusSupply::linear11(double value) {
    for (int e = -16; e <= 15; ++e) {
        long m = std::lround(std::ldexp(value, -e));
        if (m >= -1024 && m <= 1023)
            return static_cast<uint16_t>(((e & 0x1F) << 11) | (m & 0x7FF));
    }
    return value < 0 ? 0x7C00 : 0x7BFF;  // beyond the format: the largest magnitude
}

uint16_t PmbusSupply::direct(double value, int m, int b, int r) {
    const long y = std::lround((m * value + b) * std::pow(10.0, r));
    return static_cast<uint16_t>(y & 0xFFFF);
}

}  // namespace tavik::sim
