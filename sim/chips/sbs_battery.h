#pragma once

// A smart battery unit's gauge: the SBS words (temperature in 0.1 K, voltage in mV, signed
// current in mA, relative state of charge in %, battery status 0x16, cycle count 0x17, health
// 0x77 ...), the safety, charging and gauging blocks, the maker's texts, the own fields
// 0xA0-0xA7 (each behind its SMBus count byte and its own length byte) and the maker's
// registers 0xD0-0xD8, of which the configuration 0xD2, the gauge access 0xD8, the status
// mask 0xD4 and the self-test time 0xD5 take writes with PEC.
//
// On the virtual clock the unit follows its configuration: bits 0-2 = 0b011 with gauge-access
// bit 1 discharge it by 1 % a minute (0xD3 shows Testing_Mode and Discharging, 0x0082);
// 0b001 with gauge-access bit 0 charge it by 1 % a minute (0x0081); at 100 % 0xD3 shows
// Fully_Charged (bit 2). A test may make both faster.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class SbsBattery : public SmbusChip {
public:
    static constexpr uint8_t kTemp = 0x08, kVoltage = 0x09, kCurrent = 0x0A, kCapacity = 0x0D, kStatus = 0x16,
                             kCycleCount = 0x17, kHealth = 0x77, kGauging = 0x56, kConfig = 0xD2,
                             kBatteryStatus = 0xD3, kSelfTestTime = 0xD5, kGaugeAccess = 0xD8,
                             kFwVersion = 0xF1, kFwUpdStat = 0xFC;
    // Gauging-status bits: byte 1 bit 0 Rest (open-circuit reading taken), byte 2 bit 2 the
    // resistance-update toggle.
    static constexpr uint8_t kRestByte1 = 0x01, kRxToggleByte2 = 0x04;
    static constexpr uint16_t kTestFault = 0x0008;

    // `now_ns` is the host's clock; `serial` the unit's own serial text.
    SbsBattery(std::function<uint64_t()> now_ns, const std::string& serial);

    void set_capacity(int percent);
    int capacity() const { return capacity_; }
    void set_gauging(uint8_t b0, uint8_t b1, uint8_t b2);
    std::vector<uint8_t> gauging() const { return block(kGauging); }
    // The Test_Fault bit of 0xD3.
    void set_fault(bool on);
    // 0xD3 shows `word` whatever the unit does (-1: the unit's own state again).
    void set_status_override(int word);
    // The percent a minute of charge and discharge (1 unless set): a test that runs a battery
    // test many times runs shorter ones.
    void set_percent_per_minute(int percent) { percent_per_minute_ = percent; }
    uint16_t config() const { return static_cast<uint16_t>(get(kConfig)); }
    uint16_t gauge_access() const { return static_cast<uint16_t>(get(kGaugeAccess)); }

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

private:
    // Applies the whole minutes passed since the last access, then shows the state.
    void advance();
    void show_state();

    std::function<uint64_t()> now_ns_;
    uint64_t last_ns_ = 0;
    int capacity_ = 100;
    int percent_per_minute_ = 1;
    bool fault_ = false;
    int status_override_ = -1;
    bool discharged_since_toggle_ = false;
};

}  // namespace tavik::sim
