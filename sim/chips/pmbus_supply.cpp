/*
 * Models a power supply with paged readings, identity blocks and a firmware update. Ordinary
 * commands go to the base class, while longer writes to the two update commands go to isp_write,
 * which checks them and builds up image_. Reads of the update status are refreshed from script_ or
 * the update state just before the base class answers. The static encoders turn plain values into
 * bus words.
 */
#include "sim/chips/pmbus_supply.h"

#include <algorithm>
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
    add_register(kLedControl, Kind::byte);
    add_register(kPsuConfig, Kind::byte);
    add_register(kFwDownloadParam, Kind::word);
    add_register(kIspMode, Kind::byte);  // its writes are the update's own, below
    for (uint8_t cmd = kOwnFruFirst; cmd < kOwnFruChecksum; ++cmd)
        add_register(cmd, Kind::block, read_only);
    add_register(kOwnFruChecksum, Kind::byte, read_only);
    // The exponent is kept as five bits of two's complement: -9 becomes 0x17.
    for (int p = 0; p < pages_; ++p)
        set(kVoutMode, static_cast<uint32_t>(vout_exponent & 0x1F), p);
    set(kFwUpdateStatus, kNotProgramming);
}

// Scales volts by the fixed exponent: 12000 mV with exponent -9 gives 12 * 512 = 6144, or 0x1800.
void PmbusSupply::set_vout_mv(int page, int millivolts) {
    double mantissa = std::round(std::ldexp(millivolts / 1000.0, -vout_exponent_));
    set(kReadVout, static_cast<uint32_t>(static_cast<long>(mantissa)) & 0xFFFF, page);
}

void PmbusSupply::set_own_fru(const std::vector<std::string>& texts, uint8_t checksum) {
    uint8_t cmd = kOwnFruFirst;
    // Texts fill consecutive commands; those that would reach the checksum register are dropped,
    // and with fewer texts the remaining registers keep their contents.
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
    // The request must be two bytes, the first being a page that exists.
    return value.size() == 2 && value[0] < pages_;
}

bool PmbusSupply::on_write(const uint8_t* data, size_t len) {
    if (len > 0)
        last_cmd_ = data[0];
    // The command byte alone points a read at the mode; anything longer is an update command.
    if (len > 1 && (data[0] == kIspMode || data[0] == kIspDownload))
        return isp_write(data, len);
    return SmbusChip::on_write(data, len);
}

// Takes one update frame whose last byte is its PEC. Each refusal returns before any update state
// changes.
bool PmbusSupply::isp_write(const uint8_t* data, size_t len) {
    if (len < 3)
        return false;
    std::vector<uint8_t> wire;
    wire.reserve(len);
    // The checksum also covers the address byte, with the write bit 0, which is not part of data.
    wire.push_back(static_cast<uint8_t>(own_addr_ << 1));
    for (size_t i = 0; i + 1 < len; ++i)
        wire.push_back(data[i]);
    if (smbus_pec(wire) != data[len - 1])
        return false;
    if (data[0] == kIspMode) {
        if (len != 3 || data[1] > 1)
            return false;
        const bool start = data[1] == 1;
        // Saved on the first start only; a repeated start would otherwise save an update status as
        // the resting one.
        if (start && !in_isp_)
            resting_status_ = static_cast<uint8_t>(get(kFwUpdateStatus));
        if (!start && in_isp_)
            set(kFwUpdateStatus, resting_status_);
        in_isp_ = start;
        set(kIspMode, start ? 1 : 0);
        // Counts each accepted command, even one that repeats the current mode.
        ++(start ? isp_starts_ : isp_exits_);
        return true;
    }
    // A full frame of 22 bytes carries 16. For frames under six bytes the subtraction wraps, but
    // the length test below rejects them before chunk is used.
    const size_t chunk = len - 6;  // register, four offset bytes, PEC
    if (!in_isp_ || len < 7 || chunk > 16)
        return false;
    const size_t offset =
        (size_t{data[1]} << 24) | (size_t{data[2]} << 16) | (size_t{data[3]} << 8) | data[4];
    // Chunks may arrive in any order; gaps are filled with 0xFF until written.
    if (image_.size() < offset + chunk)
        image_.resize(offset + chunk, 0xFF);
    std::copy(data + 5, data + 5 + chunk, image_.begin() + static_cast<long>(offset));
    return true;
}

bool PmbusSupply::on_read(uint8_t* data, size_t len) {
    // Each read takes one scripted status. Once the script is empty, a running update reports no
    // error, and otherwise the register keeps its value.
    if (last_cmd_ == kFwUpdateStatus) {
        if (!script_.empty()) {
            set(kFwUpdateStatus, script_.front());
            script_.pop_front();
        } else if (in_isp_) {
            set(kFwUpdateStatus, kIspNoError);
        }
    }
    return SmbusChip::on_read(data, len);
}

uint16_t PmbusSupply::linear11(double value) {
    for (int e = -16; e <= 15; ++e) {
        long m = std::lround(std::ldexp(value, -e));
        if (m >= -1024 && m <= 1023)
            return static_cast<uint16_t>(((e & 0x1F) << 11) | (m & 0x7FF));
    }
    return value < 0 ? 0x7C00 : 0x7BFF;  // beyond the format: the largest magnitude
}

// Computes (m * value + b) * 10^r and keeps the low 16 bits, so negatives come out as two's
// complement. With m 2, b 5 and r 1, 12 gives 290.
uint16_t PmbusSupply::direct(double value, int m, int b, int r) {
    const long y = std::lround((m * value + b) * std::pow(10.0, r));
    return static_cast<uint16_t>(y & 0xFFFF);
}

}  // namespace tavik::sim
