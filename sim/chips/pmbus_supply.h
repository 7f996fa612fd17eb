#pragma once

// A PMBus power supply with one or more output pages: PAGE and PAGE_PLUS_READ, CLEAR_FAULTS,
// VOUT_MODE (linear, a fixed exponent), the READ_* words per page (LINEAR11; READ_VOUT in
// LINEAR16 with the VOUT_MODE exponent; a supply that speaks DIRECT gets its words set as
// they are), FAN_COMMAND_1, the status registers, MFR_VIN_MIN and MFR_VIN_MAX, the makers'
// blocks (MFR_ID, MFR_MODEL, MFR_REVISION, MFR_SERIAL), the LED control byte, the GPIO word
// (bit 9 set: no battery unit), the PSU configuration byte, the firmware version, download
// parameter and update status, the own FRU blocks at 0xB0 to 0xB5, and the firmware update by
// in-system programming.

#include <deque>
#include <string>
#include <vector>

#include "sim/chips/smbus_chip.h"

namespace tavik::sim {

class PmbusSupply : public SmbusChip {
public:
    static constexpr uint8_t kPagePlusRead = 0x06, kClearFaults = 0x03, kVoutMode = 0x20, kFanCommand1 = 0x3B,
                             kStatusByte = 0x78, kStatusWord = 0x79, kStatusOther = 0x7F, kReadVin = 0x88,
                             kReadIin = 0x89, kReadVout = 0x8B, kReadIout = 0x8C, kReadTemp1 = 0x8D,
                             kReadFanSpeed1 = 0x90, kReadPout = 0x96, kReadPin = 0x97, kMfrId = 0x99,
                             kMfrModel = 0x9A, kMfrRevision = 0x9B, kMfrSerial = 0x9E, kMfrVinMin = 0xA0,
                             kMfrVinMax = 0xA1, kOwnFruFirst = 0xB0, kOwnFruChecksum = 0xB5,
                             kLedControl = 0xD0, kGpio = 0xD1, kPsuConfig = 0xD2, kFwVersion = 0xF1,
                             kFwDownloadParam = 0xF2, kIspMode = 0xFA, kIspDownload = 0xFB,
                             kFwUpdateStatus = 0xFC;
    // Bit 9 of the GPIO word: set while no battery unit is seated.
    static constexpr uint16_t kGpioNoBattery = 0x0200;
    // The update status of a unit that runs its firmware: "No in Programming Mode"; in
    // programming mode, "ISP no Error" while it waits for the next chunk.
    static constexpr uint8_t kNotProgramming = 0x51;
    static constexpr uint8_t kIspNoError = 0x30;

    explicit PmbusSupply(int pages = 1, int vout_exponent = -9);
    void set_vin_mv(int page, int millivolts) { set(kReadVin, linear11(millivolts / 1000.0), page); }
    void set_iout_ma(int page, int milliamps) { set(kReadIout, linear11(milliamps / 1000.0), page); }
    void set_vout_mv(int page, int millivolts);
    // A reading in LINEAR11 (volts, amperes, watts, degrees, RPM).
    void set_linear(uint8_t cmd, double value, int page = 0) { set(cmd, linear11(value), page); }
    // A word as the unit sends it.
    void set_word(uint8_t cmd, uint16_t word, int page = 0) { set(cmd, word, page); }
    void set_model(const std::string& model) { set_text(kMfrModel, model); }
    void set_text(uint8_t cmd, const std::string& text) { set_block(cmd, {text.begin(), text.end()}); }
    void set_vin_range(uint16_t vin_min, uint16_t vin_max) {
        set(kMfrVinMin, vin_min);
        set(kMfrVinMax, vin_max);
    }
    void set_gpio(uint16_t word) { set(kGpio, word); }
    void set_update_status(uint8_t status) { set(kFwUpdateStatus, status); }
    // The own FRU texts at 0xB0 to 0xB4 (sanity text, serial, part number, revision, date) and
    // the checksum byte at 0xB5.
    void set_own_fru(const std::vector<std::string>& texts, uint8_t checksum);
    int clear_faults_count() const { return clear_faults_; }

    // In-system programming. 0xFA with 1 enters programming mode and with 0 leaves it, and
    // reads back the mode; 0xFB writes 1 to 16 bytes of the image at a 4-byte offset (most
    // significant byte first) in programming mode. Both end in a PEC over the address byte and
    // the message; a wrong one, or a chunk outside programming mode, is NAKed. Each read of 0xFC
    // answers the next byte of the status script when one is left, else "ISP no Error" in
    // programming mode and, outside it, the update status it had before (0x51 unless set).
    void set_isp_status_script(const std::vector<uint8_t>& statuses) {
        script_.assign(statuses.begin(), statuses.end());
    }
    bool in_isp() const { return in_isp_; }
    const std::vector<uint8_t>& isp_image() const { return image_; }
    int isp_starts() const { return isp_starts_; }
    int isp_exits() const { return isp_exits_; }

    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;
    void on_attach(int bus, uint8_t addr) override {
        own_addr_ = addr;
        SmbusChip::on_attach(bus, addr);
    }

    // LINEAR11: 5-bit exponent and 11-bit mantissa, both two's complement; the smallest
    // exponent whose mantissa fits, for the finest step.
    static uint16_t linear11(double value);
    // DIRECT: Y = (m * X + b) * 10^R, rounded.
    static uint16_t direct(double value, int m, int b, int r);

protected:
    void on_command(int, uint8_t cmd) override {
        if (cmd == kClearFaults)
            ++clear_faults_;
    }
    // PAGE_PLUS_READ carries its byte count, a page the unit has and a command.
    bool on_store(int page, uint8_t cmd, const std::vector<uint8_t>& value) override;

private:
    bool isp_write(const uint8_t* data, size_t len);

    int pages_;
    int vout_exponent_;
    int clear_faults_ = 0;
    uint8_t own_addr_ = 0;
    uint8_t last_cmd_ = 0;
    bool in_isp_ = false;
    uint8_t resting_status_ = kNotProgramming;  // the status outside programming mode
    int isp_starts_ = 0;
    int isp_exits_ = 0;
    std::deque<uint8_t> script_;
    std::vector<uint8_t> image_;
};

}  // namespace tavik::sim
