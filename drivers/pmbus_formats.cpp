#include "drivers/pmbus_formats.h"

#include <cstdint>
#include <cstring>

const pmbus_direct_coeffs kTolvekDirectVoltCurr = {1705, 0, -2};
const pmbus_direct_coeffs kTolvekDirectTemp = {1023, 0, -2};

int64_t pmbus_linear11_to_milli(const uint8_t* bytes) {
    const uint16_t word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    const int exponent = static_cast<int16_t>(word) >> 11;
    int32_t mantissa = word & 0x7FF;
    if (mantissa & 0x400)
        mantissa -= 0x800;
    const int64_t milli = static_cast<int64_t>(mantissa) * 1000;
    // Shifting a negative value right is arithmetic from C++20 on; multiply rather than shift
    // left, which is undefined for negative values.
    if (exponent >= 0)
        return milli * (int64_t{1} << exponent);
    return milli >> -exponent;
}

double pmbus_linear11_to_double(const uint8_t* bytes) {
    return static_cast<double>(pmbus_linear11_to_milli(bytes)) / 1000.0;
}

double ucd_vout_to_volt(const uint16_t* word) {
    return static_cast<double>(*word) / 4096.0;
}

double tps53679_vid_to_volt(const uint16_t* word, uint32_t mode) {
    const int32_t steps = static_cast<int32_t>(*word) - 1;
    if (mode == 1)
        return steps * 0.005 + 0.25;
    return steps * 0.01 + 0.5;
}

double pmbus_direct_to_double(int16_t y, const pmbus_direct_coeffs* c, uint32_t kind) {
    (void)kind;
    if (!c || c->m == 0)
        return 0.0;
    int64_t v = y;
    int64_t n = -static_cast<int64_t>(c->R);
    for (; n > 0; --n) {
        // A 16-bit Y takes 14 steps before 64 bits run out; no real set comes near.
        if (v > INT64_MAX / 10 || v < INT64_MIN / 10)
            return 0.0;
        v *= 10;
    }
    for (; n < 0 && v != 0; ++n)
        v = v > 0 ? (v + 5) / 10 : (v - 5) / 10;
    return static_cast<double>(v - static_cast<int64_t>(c->b)) / static_cast<double>(c->m);
}

double hwmon_unit_of(const char* name) {
    if (!name)
        return 1.0;
    // Files of a class that hold no measurement of it, or one in another unit. Their suffix
    // names them, and wins over the class.
    static const struct {
        const char* suffix;
        double unit;
    } kSuffixes[] = {
        {"_alarm", 1.0},                   // 0 or 1
        {"_fault", 1.0},                   // 0 or 1
        {"_beep", 1.0},                    // 0 or 1
        {"_enable", 1.0},                  // 0 or 1
        {"_type", 1.0},                    // the sensor's kind, a code
        {"_reset_history", 1.0},           // a trigger
        {"_average_interval", 0.001},      // milliseconds
        {"_average_interval_min", 0.001},  // milliseconds
        {"_average_interval_max", 0.001},  // milliseconds
    };
    const size_t len = strlen(name);
    for (const auto& s : kSuffixes) {
        const size_t n = strlen(s.suffix);
        if (len >= n && strcmp(name + len - n, s.suffix) == 0)
            return s.unit;
    }
    auto starts = [name](const char* prefix) { return strncmp(name, prefix, strlen(prefix)) == 0; };
    if (starts("power"))
        return 0.000001;
    if (starts("in") || starts("curr") || starts("temp"))
        return 0.001;
    return 1.0;
}

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool attr_text_to_int(const char* text, size_t len, int64_t* value) {
    if (!text || !value)
        return false;
    len = strnlen(text, len);
    size_t i = 0;
    while (i < len && is_space(text[i]))
        ++i;
    bool negative = false;
    if (i < len && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const size_t first_digit = i;
    uint64_t magnitude = 0;
    constexpr uint64_t kLimit = uint64_t{1} << 63;  // |INT64_MIN|
    for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Checked before the step: once past 64 bits the product has wrapped already.
        if (magnitude > (kLimit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    if (i == first_digit)
        return false;
    while (i < len && is_space(text[i]))
        ++i;
    if (i != len || (!negative && magnitude == kLimit))
        return false;
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool attr_text_to_value(const char* text, size_t len, double unit, double scale, double* value) {
    int64_t number = 0;
    if (!value || !attr_text_to_int(text, len, &number))
        return false;
    *value = static_cast<double>(number) * (scale != 1.0 ? scale : unit);
    return true;
}
