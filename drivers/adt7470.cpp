/*
 * Controls up to four fans through an ADT7470: it reads speeds, sets duties and programs the speed
 * window that raises a fan fault. adt_open turns the catalogue's percentages into RPM thresholds
 * kept in the state, and adt_init then writes them to the chip. After that a bit of int_mode tells
 * which of two windows a fan has, and adt_clean_fan_int swaps the windows of the fans that fault.
 * RPM values become tachometer counts on the way to the chip, and a 16-bit count takes two
 * one-byte transfers. Public threshold and power calls number fans from 1, the helpers mostly from
 * 0.
 */
#include "drivers/adt7470.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "access/bus/com.h"
#include "access/bus/write_back.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "tree/catalogue.h"

namespace {

constexpr uint8_t kRegWidth = 1;
constexpr uint8_t kTachBase = 0x2A;
constexpr uint8_t kDutyBase = 0x32;     // fan i (0-based)
// Fan 1 therefore has its maximum duty at 0x38 and fan 4 at 0x3B, while their duties are at 0x32
// and 0x35.
constexpr uint8_t kMaxDutyBase = 0x37;  // + fan number (1-based)
constexpr uint8_t kIntStatus = 0x42;
constexpr uint8_t kPulses = 0x43;
constexpr uint8_t kLowLimitBase = 0x58;
constexpr uint8_t kHighLimitBase = 0x60;
constexpr uint8_t kConfig2 = 0x74;
constexpr uint8_t kConfig2Setting = 0x70;
constexpr uint8_t kPulsesTwoEach = 0x55;
constexpr uint8_t kFullDuty = 0xFF;
constexpr uint32_t kMaxPulses = 4;
constexpr uint32_t kMaxMinPercent = 90;
// The count falls as the speed rises: 1000 RPM gives 5400 counts, 2000 RPM gives 2700.
constexpr double kCountClock = 5400000.0;  // tachometer counts per minute of one revolution

tavik_status read_byte(bus_stream* mfile, uint8_t slave, uint8_t reg, uint8_t* value, i2c_dev* dev) {
    CHECK_RC(com_bus_read(dev, mfile, reg, value, 1, slave, kRegWidth));
    return TAVIK_OK;
}

tavik_status write_byte(bus_stream* mfile, uint8_t slave, uint8_t reg, uint8_t value, i2c_dev* dev) {
    CHECK_RC(com_bus_write(dev, mfile, reg, &value, 1, slave, kRegWidth));
    return TAVIK_OK;
}

// Gives 0 without a state or a description, so loops over the fans do nothing and fan_index
// refuses every number.
uint32_t fan_count(const adt_state* adt) {
    return adt && adt->fans ? adt->fans->num_fans : 0;
}

// A 1-based fan number of the description, as a 0-based index.
bool fan_index(const adt_state* adt, uint32_t fan, uint32_t* index) {
    // Fan 0 has to be refused before the subtraction, which would wrap to the largest uint32_t.
    // *index is not changed on failure.
    if (fan == 0 || fan > fan_count(adt))
        return false;
    *index = fan - 1;
    return true;
}

// A limit of 0 RPM switches that side of the window off: the low limit can never be
// undercut at the longest count, the high one never passed at count 0.
tavik_status set_thresholds_val(adt_state* adt, bus_stream* mfile, uint8_t slave, uint8_t base, uint32_t fan,
                                double rpm, bool low) {
    uint16_t count = adt_rpm_to_count(rpm);
    // adt_rpm_to_count already gives 0xFFFF for 0 RPM, which suits the low side; the high side
    // needs 0 instead.
    if (rpm == 0.0)
        count = low ? 0xFFFF : 0x0000;
    // Each fan has a register pair with the low byte first. A low limit of 1000 RPM for index 2 is
    // count 0x1518, so 0x18 goes to 0x5C and 0x15 to 0x5D.
    const uint8_t reg = static_cast<uint8_t>(base + 2 * fan);
    CHECK_RC(write_byte(mfile, slave, reg, static_cast<uint8_t>(count & 0xFF), adt->dev));
    CHECK_RC(
        write_byte(mfile, slave, static_cast<uint8_t>(reg + 1), static_cast<uint8_t>(count >> 8), adt->dev));
    return TAVIK_OK;
}

tavik_status set_min_speed_threshold(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                                     double rpm) {
    return set_thresholds_val(adt, mfile, slave, kLowLimitBase, fan, rpm, true);
}

tavik_status set_max_speed_threshold(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                                     double rpm) {
    return set_thresholds_val(adt, mfile, slave, kHighLimitBase, fan, rpm, false);
}

// Tachometers, low limits and high limits share one register layout, so `base` alone picks what is
// read. `speeds` needs room for the description's fans, which adt_open keeps to four at most.
tavik_status get_speeds_int(adt_state* adt, bus_stream* mfile, uint8_t slave, uint8_t base, double* speeds) {
    const uint32_t n = fan_count(adt);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t low = 0, high = 0;
        CHECK_RC(read_byte(mfile, slave, static_cast<uint8_t>(base + 2 * i), &low, adt->dev));
        CHECK_RC(read_byte(mfile, slave, static_cast<uint8_t>(base + 2 * i + 1), &high, adt->dev));
        const uint16_t count = static_cast<uint16_t>((high << 8) | low);
        speeds[i] = adt_count_to_rpm(count);
        TAVIK_LOG_D("reg_val = %#x, i = %d, speed_val = %f\n", count, static_cast<int>(i), speeds[i]);
    }
    return TAVIK_OK;
}

// Fills the state without touching the bus. With a minimum of 30 percent and a maximum of 10000
// RPM, the fan faults below 3000 RPM and recovers above 4000 RPM.
tavik_status init_thresholds(adt_state* adt) {
    for (uint32_t i = 0; i < adt->fans->num_fans; ++i) {
        const fan_tach_info& fan = adt->fans->fans[i];
        // Up to 90 percent the ten points added for recovery still fit below 100, so the recovery
        // speed stays above the minimum.
        if (fan.min_percent > kMaxMinPercent) {
            TAVIK_LOG_E("Bad minimum percent info (%d) for tach %d, max legal percent %d\n", fan.min_percent,
                        static_cast<int>(i), static_cast<int>(kMaxMinPercent));
            return TAVIK_INT_ERROR;
        }
        adt->min_threshold[i] = adt_rpm_at_percent(fan.min_percent, fan.max_speed);
        adt->recovery_threshold[i] = adt_default_min_threshold(fan.min_percent, fan.max_speed);
    }
    return TAVIK_OK;
}

tavik_status override_max_power(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                                uint8_t override_flag) {
    // `fan` is 1-based here, unlike in the threshold helpers, because kMaxDutyBase lies one below
    // the first register.
    if (!override_flag)
        return TAVIK_OK;
    return write_byte(mfile, slave, static_cast<uint8_t>(kMaxDutyBase + fan), kFullDuty, adt->dev);
}

// Normal: the fan faults below its minimum. Recovery: it faults again (and so recovers)
// above its recovery speed.
tavik_status change_tach_int_mode(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan) {
    const uint8_t bit = static_cast<uint8_t>(1u << fan);
    // A set bit means the fan has just passed its recovery speed, so the fault window comes back;
    // a clear bit means it has just dropped below its minimum.
    if (adt->int_mode & bit) {
        CHECK_RC(set_min_speed_threshold(adt, mfile, slave, fan, adt->min_threshold[fan]));
        CHECK_RC(set_max_speed_threshold(adt, mfile, slave, fan, 0.0));
        // The bit changes after both limits are written, so a failed write leaves the old mode and
        // the next call tries the same swap again.
        adt->int_mode = static_cast<uint8_t>(adt->int_mode & ~bit);
    } else {
        // The low side is switched off while the fan is slow, as it would keep the fault raised;
        // the high side then reports the recovery.
        CHECK_RC(set_min_speed_threshold(adt, mfile, slave, fan, 0.0));
        CHECK_RC(set_max_speed_threshold(adt, mfile, slave, fan, adt->recovery_threshold[fan]));
        adt->int_mode = static_cast<uint8_t>(adt->int_mode | bit);
    }
    return TAVIK_OK;
}

tavik_status change_thresholds_int(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                                   double min_rpm, double recovery) {
    // Writes just the side of the window in use now. The other value waits in the state until
    // change_tach_int_mode programs it.
    if (adt->int_mode & (1u << fan))
        CHECK_RC(set_max_speed_threshold(adt, mfile, slave, fan, recovery));
    else
        CHECK_RC(set_min_speed_threshold(adt, mfile, slave, fan, min_rpm));
    // Stores the speed the register can express, so a later query of the threshold agrees with the
    // chip: 7000 RPM becomes count 771, which is 7003 RPM.
    adt->min_threshold[fan] = adt_quantize_rpm(min_rpm);
    adt->recovery_threshold[fan] = adt_quantize_rpm(recovery);
    return TAVIK_OK;
}

// The recovery speed of a minimum given in RPM: the minimum as a percent of the fan's
// maximum, plus ten points.
double threshold_from_speed(double min_rpm, double max_rpm) {
    // A minimum of 4250 RPM on a 10000 RPM fan is 42.5 percent, cut to 42; recovery is then 52
    // percent, 5200 RPM, held as 5202.
    double percent = std::trunc(min_rpm / max_rpm * 100.0);
    if (!(percent >= 0.0))  // NaN too
        percent = 0.0;
    // The clamp has to come before the cast, since converting a double too large for uint32_t is
    // undefined. A maximum of 0 RPM gives infinity here, which ends as 100.
    percent = std::min(percent, 100.0);
    return adt_default_min_threshold(static_cast<uint32_t>(percent), max_rpm);
}

}  // namespace

// ---- Conversions ----

double adt_count_to_rpm(uint16_t count) {
    if (count == 0xFFFF)
        return 0.0;
    // Also keeps a zero count away from the division below.
    if (count == 0)
        return -1.0;
    // Both operands are integers, so the fraction is dropped and speeds are whole RPM.
    return static_cast<double>(static_cast<uint32_t>(kCountClock) / count);
}

uint16_t adt_rpm_to_count(double rpm) {
    // Written as a negation so that NaN and negative speeds also count as stopped.
    if (!(rpm > 0.0))
        return 0xFFFF;
    const double count = std::trunc(kCountClock / rpm);
    // Speeds below about 82.4 RPM need more than 16 bits; they are held at 0xFFFF before the cast
    // can overflow.
    return count >= 65535.0 ? 0xFFFF : static_cast<uint16_t>(count);
}

double adt_quantize_rpm(double rpm) {
    return adt_count_to_rpm(adt_rpm_to_count(rpm));
}

double adt_rpm_at_percent(uint32_t percent, double max_rpm) {
    return adt_quantize_rpm(percent * max_rpm / 100.0);
}

double adt_default_min_threshold(uint32_t percent, double max_rpm) {
    return adt_rpm_at_percent(std::min<uint32_t>(percent + 10, 100), max_rpm);
}

uint8_t adt_duty_from_percent(uint32_t percent) {
    percent = std::min<uint32_t>(percent, 100);
    // 100 percent gives 255.9, cut to 255, which is kFullDuty; 50 percent gives 127. For 0 percent
    // the result is not above zero, and the next line makes it 0.
    const double duty = std::trunc(percent / 0.39 - 0.5);
    return duty <= 0.0 ? 0 : static_cast<uint8_t>(duty);
}

// ---- Lifecycle ----

tavik_status adt_open(std::unique_ptr<driver_state>* state, i2c_dev* dev, const fan_info* fans) {
    CHECK_PARAM(state);
    CHECK_PARAM(fans);
    // An old state is freed first, so the caller holds null after any later failure.
    state->reset();
    // The chip has four tachometers; a fifth fan would land on another fan's registers.
    if (fans->num_fans > ADT_TACHS) {
        TAVIK_LOG_E("Num of fans should be less than %d, not %d\n", ADT_TACHS + 1, fans->num_fans);
        return TAVIK_INT_ERROR;
    }
    auto adt = std::unique_ptr<adt_state>(new (std::nothrow) adt_state());
    if (!adt)
        return TAVIK_MEM_ERROR;
    adt->fans = fans;
    adt->dev = dev;
    // Runs before the state is handed over; if a percentage is refused, the local pointer frees
    // the half-built state.
    CHECK_RC(init_thresholds(adt.get()));
    *state = std::move(adt);
    return TAVIK_OK;
}

tavik_status adt_close(std::unique_ptr<driver_state> state) {
    state.reset();
    return TAVIK_OK;
}

tavik_status adt_init(adt_state* adt, bus_stream* mfile, uint8_t slave) {
    CHECK_PARAM(adt && adt->fans);
    // Two bits per fan hold its pulses per revolution minus one. Fans the description does not
    // have keep the value 1, two pulses.
    uint8_t pulses = kPulsesTwoEach;
    for (uint32_t i = 0; i < adt->fans->num_fans; ++i) {
        const fan_tach_info& fan = adt->fans->fans[i];
        // A value of 0 or above 4 would not fit the two-bit field and would spill into a
        // neighbour's bits.
        if (fan.pulses < 1 || fan.pulses > kMaxPulses) {
            TAVIK_LOG_E("Num of pulses/revolution should be between 1 and %d, not %d\n",
                        static_cast<int>(kMaxPulses), fan.pulses);
            return TAVIK_INT_ERROR;
        }
        const unsigned shift = 2 * i;
        // With 4 pulses on index 1 the shift is 2: 0x55 is cleared to 0x51 and becomes 0x5D.
        pulses = static_cast<uint8_t>((pulses & ~(3u << shift)) | ((fan.pulses - 1u) << shift));
        // Minimum on and maximum off is the window that a clear int_mode bit stands for, the state
        // adt_open leaves.
        CHECK_RC(set_min_speed_threshold(adt, mfile, slave, i, adt->min_threshold[i]));
        CHECK_RC(set_max_speed_threshold(adt, mfile, slave, i, 0.0));
    }
    if (tavik_dbg_on(2))
        printf("-D- Init pulses REG with pulses_data = %#x\n", pulses);
    CHECK_RC(write_byte(mfile, slave, kPulses, pulses, adt->dev));
    if (adt->fans->flag)
        CHECK_RC(write_byte(mfile, slave, kConfig2, kConfig2Setting, adt->dev));
    return TAVIK_OK;
}

uint32_t adt_get_number_of_fans(adt_state* adt) {
    return fan_count(adt);
}

// ---- Readings ----

tavik_status adt_get_fan_speeds(adt_state* adt, bus_stream* mfile, uint8_t slave, fan_speed_info* speeds) {
    CHECK_PARAM(adt && speeds);
    return get_speeds_int(adt, mfile, slave, kTachBase, speeds->speed);
}

tavik_status adt_get_full_speed_state(adt_state* adt, bus_stream* mfile, uint8_t slave, uint8_t* full,
                                      uint32_t count) {
    CHECK_PARAM(adt && full);
    // Entries of `full` past the fourth are left as the caller set them, because the chip has no
    // duty registers for them.
    count = std::min<uint32_t>(count, ADT_TACHS);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t duty = 0;
        CHECK_RC(read_byte(mfile, slave, static_cast<uint8_t>(kDutyBase + i), &duty, adt->dev));
        full[i] = duty == kFullDuty ? 1 : 0;
    }
    return TAVIK_OK;
}

tavik_status adt_query(adt_state* adt, bus_stream* mfile, uint8_t slave, adt_reading* reading) {
    CHECK_PARAM(adt && reading);
    // Just the first num_of_fans entries of the arrays are filled. A high limit that is switched
    // off reads as -1.0 and a low one as 0.0, by the rules of adt_count_to_rpm.
    reading->num_of_fans = static_cast<int32_t>(fan_count(adt));
    CHECK_RC(get_speeds_int(adt, mfile, slave, kLowLimitBase, reading->low_limit));
    CHECK_RC(get_speeds_int(adt, mfile, slave, kHighLimitBase, reading->high_limit));
    CHECK_RC(get_speeds_int(adt, mfile, slave, kTachBase, reading->speed));
    return TAVIK_OK;
}

// ---- Fan power ----

tavik_status adt_set_fan_power(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                               uint8_t percent, uint8_t override_flag) {
    CHECK_PARAM(adt);
    uint32_t index = 0;
    if (!fan_index(adt, fan, &index))
        return TAVIK_NOT_EXIST_FAN_TACH;
    const uint8_t duty = adt_duty_from_percent(percent);
    const uint8_t reg = static_cast<uint8_t>(kDutyBase + index);
    // Full speed is duty 0xFF, which a chip that stops driving the bus also reads: the write is
    // left out only for a duty the chip says again (write_back.h).
    uint8_t current = 0;
    CHECK_RC(read_write_back_byte([&](uint8_t* b) { return read_byte(mfile, slave, reg, b, adt->dev); },
                                  &current));
    // The duty is already there, so the one write that may still be needed is the maximum duty.
    if (current == duty)
        return override_max_power(adt, mfile, slave, fan, override_flag);
    CHECK_RC(write_byte(mfile, slave, reg, duty, adt->dev));
    CHECK_RC(override_max_power(adt, mfile, slave, fan, override_flag));
    // The read back decides the result: the requested duty is success, 0xFF instead of it is a fan
    // held at full speed, and any other value is an error.
    CHECK_RC(read_byte(mfile, slave, reg, &current, adt->dev));
    if (current == duty)
        return TAVIK_OK;
    // The chip holds the fan at full speed whatever duty it is given.
    if (current == kFullDuty)
        return TAVIK_FAN_FULL_SPEED_ENABLE;
    TAVIK_LOG_E("adt_set_fan_power: data = %#x, current value = %#x\n", duty, current);
    return TAVIK_ERROR;
}

// ---- Fan fault interrupt ----

tavik_status adt_get_int_mask(adt_state* adt, bus_stream* mfile, uint8_t slave, uint8_t* mask) {
    CHECK_PARAM(adt && mask);
    *mask = 0;
    // Fan bits sit in the upper half of the status. With three fans a status of 0x50 gives 5, so
    // indexes 0 and 2 have faulted.
    uint8_t status = 0;
    CHECK_RC(read_byte(mfile, slave, kIntStatus, &status, adt->dev));
    *mask = static_cast<uint8_t>((status >> 4) & ((1u << fan_count(adt)) - 1));
    return TAVIK_OK;
}

tavik_status adt_clean_fan_int(adt_state* adt, bus_stream* mfile, uint8_t slave) {
    CHECK_PARAM(adt);
    uint8_t mask = 0;
    CHECK_RC(adt_get_int_mask(adt, mfile, slave, &mask));
    if (tavik_dbg_on(2))
        printf("-D- init_mask = %#x\n", mask);
    // Swaps the window of each flagged fan, which removes the condition that raised its fault; the
    // other fans keep their windows.
    for (uint32_t i = 0; i < fan_count(adt); ++i) {
        const uint8_t flagged = static_cast<uint8_t>(mask & (1u << i));
        if (flagged)
            CHECK_RC(change_tach_int_mode(adt, mfile, slave, i));
        TAVIK_LOG_D("adt_clean_fan_int: fan index = %d, is_fan_mask: %#x, sw_mask = %#x.\n",
                    static_cast<int>(i), flagged, adt->int_mode);
    }
    // What the chip still flags once the windows have moved, for the trace.
    CHECK_RC(adt_get_int_mask(adt, mfile, slave, &mask));
    if (tavik_dbg_on(2))
        printf("-D- mask = %#x\n", mask);
    return TAVIK_OK;
}

// ---- Speed thresholds ----

tavik_status adt_get_default_speed_thresholds_int(adt_state* adt, uint32_t fan, double* min_rpm,
                                                  double* recovery) {
    CHECK_PARAM(adt && min_rpm);
    uint32_t index = 0;
    if (!fan_index(adt, fan, &index))
        return TAVIK_NOT_EXIST_FAN_TACH;
    const fan_tach_info& row = adt->fans->fans[index];
    *min_rpm = adt_rpm_at_percent(row.min_percent, row.max_speed);
    if (recovery)
        *recovery = adt_default_min_threshold(row.min_percent, row.max_speed);
    return TAVIK_OK;
}

tavik_status adt_get_default_fan_speed_min_threshold(adt_state* adt, uint32_t fan, double* threshold) {
    return adt_get_default_speed_thresholds_int(adt, fan, threshold, nullptr);
}

// Answers from the state without a bus transfer, with the rounded value that the last change
// stored.
tavik_status adt_get_curr_fan_speed_min_threshold(adt_state* adt, uint32_t fan, double* threshold) {
    CHECK_PARAM(adt && threshold);
    uint32_t index = 0;
    if (!fan_index(adt, fan, &index))
        return TAVIK_NOT_EXIST_FAN_TACH;
    *threshold = adt->min_threshold[index];
    return TAVIK_OK;
}

tavik_status adt_change_fan_speed_thresholds(adt_state* adt, bus_stream* mfile, uint8_t slave, uint32_t fan,
                                             double min_rpm) {
    CHECK_PARAM(adt);
    uint32_t index = 0;
    if (!fan_index(adt, fan, &index))
        return TAVIK_NOT_EXIST_FAN_TACH;
    const double recovery = threshold_from_speed(min_rpm, adt->fans->fans[index].max_speed);
    return change_thresholds_int(adt, mfile, slave, index, min_rpm, recovery);
}

tavik_status adt_restore_def_fan_speed_thresholds(adt_state* adt, bus_stream* mfile, uint8_t slave,
                                                  uint32_t fan) {
    CHECK_PARAM(adt);
    double min_rpm = 0, recovery = 0;
    CHECK_RC(adt_get_default_speed_thresholds_int(adt, fan, &min_rpm, &recovery));
    // fan - 1 cannot wrap, since the call above has already refused fan 0 and numbers past the
    // description.
    return change_thresholds_int(adt, mfile, slave, fan - 1, min_rpm, recovery);
}
