/*
 * Simulates a smart battery on SmbusChip's registers: the constructor declares the commands and
 * loads a fully charged unit, then advance() moves the charge with time and show_state() writes
 * the readings that follow from it. Time passes in whole minutes and is accounted for when a bus
 * transfer arrives. The readings depend on the capacity, the fault flag, the status override and
 * the mode and gauge-access registers, so a change to one of these needs show_state() after it.
 */
#include "sim/chips/sbs_battery.h"

#include <algorithm>

namespace tavik::sim {

namespace {

constexpr uint64_t kMinuteNs = 60ull * 1000 * 1000 * 1000;
// The three low bits are compared as a whole: 0x3 discharges, 0x1 charges and other values leave
// the battery idle.
constexpr uint16_t kConfigModeBits = 0x7;
constexpr uint16_t kModeDischarge = 0x3, kModeCharge = 0x1;
constexpr uint16_t kTestingDischarging = 0x0082, kTestingCharging = 0x0081, kFullyCharged = 0x0004;
// SBS battery-status bits.
constexpr uint16_t kSbsFullyCharged = 0x20, kSbsDischarging = 0x40, kSbsFullyDischarged = 0x10;
constexpr uint16_t kFullChargeUnits = 150;  // 10 mWh units: 3000 mWh once scaled

std::vector<uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// An own field: its length byte, then the text cut or padded to `size`.
std::vector<uint8_t> own_field(const std::string& text, size_t size) {
    // The length byte is the field size, not the text length: "A1" in a field of 4 becomes 04 41
    // 31 00 00.
    std::vector<uint8_t> out{static_cast<uint8_t>(size)};
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    return out;
}

}  // namespace

SbsBattery::SbsBattery(std::function<uint64_t()> now_ns, const std::string& serial)
    : now_ns_(std::move(now_ns)) {
    // Without a clock the charge never moves by itself; advance() returns at once.
    last_ns_ = now_ns_ ? now_ns_() : 0;
    // Of these words just 0x00, the mode register, can be written from the bus.
    for (uint8_t cmd : {0x00, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x12,
                        0x13, 0x16, 0x17, 0x18, 0x19, 0x3C, 0x3D, 0x3E, 0x3F, 0x77, 0xD1, 0xD3, 0xF1})
        add_register(cmd, Kind::word, cmd == 0x00 ? 0u : unsigned{read_only});
    for (uint8_t cmd : {0xD0, 0xD2, 0xD4, 0xD8, 0xF2})
        add_register(cmd, Kind::word);
    add_register(kSelfTestTime, Kind::byte);
    add_register(0xFA, Kind::byte);
    add_register(kFwUpdStat, Kind::byte, read_only);
    for (uint8_t cmd : {0x50, 0x51, 0x55, 0x56, 0x99, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA0,
                        0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xD6, 0xD7, 0xF0})
        add_register(cmd, Kind::block, cmd == 0xD6 ? 0u : unsigned{read_only});

    set(kTemp, 2981);  // 25.0 C
    set(kVoltage, 12600);
    set(0x0C, 1);
    set(0x10, kFullChargeUnits);
    set(0x18, kFullChargeUnits);
    set(0x19, 12600);
    set(kCycleCount, 12);
    set(kHealth, 1);
    for (uint8_t cell = 0x3C; cell <= 0x3F; ++cell)
        set(cell, 4200);
    set(kFwVersion, 0x0102);
    set(kGaugeAccess, 0x0003);  // charging and discharging enabled, as a unit in service runs
    set_block(0x50, {0, 0, 0, 0});
    set_block(0x51, {0, 0, 0, 0});
    set_block(0x55, {0x08, 0x00, 0x00});
    set_block(kGauging, {0x00, kRestByte1, 0x00});
    set_block(0x99, {0, 0, 0});  // the maker leaves its name out
    set_block(0x9A, bytes_of("ZM-SIM-BBU"));
    set_block(0x9B, {0x01});
    set_block(0x9D, {20, 11});
    set_block(0x9E, bytes_of(serial.substr(0, 6)));
    set_block(0x9F, {19, 6});
    set_block(0xF0, bytes_of("SIMFW00001"));
    set_block(0xD6, {0, 0, 0, 0, 0});
    set_block(0xD7, {0, 0, 0, 0, 0});
    set_block(0xA0, own_field("ORVN", 4));
    set_block(0xA1, own_field(serial.substr(0, 12), 12));
    // The serial is split over two fields: 15 characters put 12 here and 3 in 0xA2, padded with
    // nine zeros. Characters past 24 are cut.
    set_block(0xA2, own_field(serial.size() > 12 ? serial.substr(12) : "", 12));
    set_block(0xA3, own_field("ZM-SIM-BBU-P", 12));
    set_block(0xA4, own_field("N0000001", 8));
    set_block(0xA5, own_field("A1", 4));
    set_block(0xA6, own_field("SIMFAB", 6));
    set_block(0xA7, own_field("\x5A", 1));
    // Comes last because it runs show_state(), which reads the registers set up above and fills in
    // the derived ones.
    set_capacity(100);
}

void SbsBattery::set_capacity(int percent) {
    capacity_ = std::clamp(percent, 0, 100);
    show_state();
}

void SbsBattery::set_gauging(uint8_t b0, uint8_t b1, uint8_t b2) {
    set_block(kGauging, {b0, b1, b2});
}

void SbsBattery::set_fault(bool on) {
    fault_ = on;
    show_state();
}

// A word of 0 or more replaces the computed battery status; a negative one brings the computed
// status back.
void SbsBattery::set_status_override(int word) {
    status_override_ = word;
    show_state();
}

void SbsBattery::advance() {
    if (!now_ns_)
        return;
    const uint64_t now = now_ns_();
    // Returns without touching last_ns_, so frequent polling still adds up to full minutes.
    if (now < last_ns_ + kMinuteNs)
        return;
    const uint64_t minutes = (now - last_ns_) / kMinuteNs;
    // Just the whole minutes are used up: after 150 s two are counted and the remaining 30 s go
    // towards the next.
    last_ns_ += minutes * kMinuteNs;
    const uint16_t mode = config() & kConfigModeBits;
    // The limit of 100 is applied before the cast, so a long gap between transfers cannot overflow
    // the int.
    const int percent = static_cast<int>(std::min<uint64_t>(minutes * percent_per_minute_, 100));
    // Bit 0x2 of the gauge access must allow discharging, as bit 0x1 must for charging; otherwise
    // the minutes pass without effect.
    if (mode == kModeDischarge && (gauge_access() & 0x2)) {
        capacity_ = std::max(0, capacity_ - percent);
        if (!discharged_since_toggle_) {
            // The gauge updates the cell resistance once a discharge is under way.
            std::vector<uint8_t> g = block(kGauging);
            // Makes sure byte 2 exists before it is flipped, even if the block was set shorter.
            g.resize(3);
            g[2] ^= kRxToggleByte2;
            set_block(kGauging, g);
            discharged_since_toggle_ = true;
        }
    } else if (mode == kModeCharge && (gauge_access() & 0x1)) {
        capacity_ = std::min(100, capacity_ + percent);
    }
}

// Rewrites each derived register from the current state. Discharging at 50 percent, 0x0F reads 150
// * 50 / 100 = 75, 0x12 reads 30 and the current is -1000 in two's complement. 0x12 reads 0xFFFF
// when not discharging, and 0x13 when not charging.
void SbsBattery::show_state() {
    const uint16_t mode = config() & kConfigModeBits;
    const bool discharging = mode == kModeDischarge && (gauge_access() & 0x2);
    const bool charging = mode == kModeCharge && (gauge_access() & 0x1) && capacity_ < 100;
    // A full battery in charge mode keeps the charging status, giving 0x0081 | 0x0004 = 0x0085,
    // although its current is already 0.
    uint16_t maker = discharging                                       ? kTestingDischarging
                     : (mode == kModeCharge && (gauge_access() & 0x1)) ? kTestingCharging
                                                                       : 0;
    if (capacity_ >= 100)
        maker |= kFullyCharged;
    if (fault_)
        maker |= kTestFault;
    set(kBatteryStatus, status_override_ >= 0 ? static_cast<uint16_t>(status_override_) : maker);
    uint16_t sbs = 0;
    if (capacity_ >= 100)
        sbs |= kSbsFullyCharged;
    if (capacity_ == 0)
        sbs |= kSbsFullyDischarged;
    if (discharging)
        sbs |= kSbsDischarging;
    set(kStatus, sbs);
    set(kCapacity, static_cast<uint32_t>(capacity_));
    set(0x0E, static_cast<uint32_t>(capacity_));
    set(0x0F, static_cast<uint32_t>(kFullChargeUnits * capacity_ / 100));
    set(kCurrent, discharging ? static_cast<uint16_t>(-1000) : charging ? 1500 : 0);
    set(0x0B, discharging ? static_cast<uint16_t>(-1000) : charging ? 1500 : 0);
    set(0x12, discharging ? static_cast<uint32_t>(capacity_ * 60 / 100) : 0xFFFF);
    set(0x13, charging ? static_cast<uint32_t>((100 - capacity_) * 60 / 100) : 0xFFFF);
}

bool SbsBattery::on_write(const uint8_t* data, size_t len) {
    // The time so far is charged to the old mode before the write can change it; show_state() then
    // runs after the write to reflect the new one.
    advance();
    const bool ok = SmbusChip::on_write(data, len);
    show_state();
    return ok;
}

bool SbsBattery::on_read(uint8_t* data, size_t len) {
    // Both calls must precede the base read, which would otherwise send readings from the previous
    // transfer.
    advance();
    show_state();
    return SmbusChip::on_read(data, len);
}

}  // namespace tavik::sim
