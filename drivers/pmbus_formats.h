#pragma once

// PMBus number formats as the chips send them, and the text of a hwmon attribute file. Pure
// functions without I/O: a data word arrives least significant byte first.

#include <cstddef>
#include <cstdint>

// The coefficients {m, b, R} of the PMBus DIRECT form X = (Y * 10^-R - b) / m.
struct pmbus_direct_coeffs {
    int32_t m;
    int32_t b;
    int32_t R;
};

// The sets of the TOLVEK power supplies: voltage and current, and temperature.
extern const pmbus_direct_coeffs kTolvekDirectVoltCurr;
extern const pmbus_direct_coeffs kTolvekDirectTemp;

// LINEAR11 (5-bit exponent, 11-bit mantissa) in thousandths. A negative exponent shifts the
// thousandths right, so the result rounds towards minus infinity.
int64_t pmbus_linear11_to_milli(const uint8_t* bytes);
double pmbus_linear11_to_double(const uint8_t* bytes);

// LINEAR16 with the exponent -12 that the UCD9224 and the brick use for their output voltage.
double ucd_vout_to_volt(const uint16_t* word);

// A VID code: mode 1 is VR12 (5 mV steps from 0.25 V), any other VR13 (10 mV from 0.5 V).
double tps53679_vid_to_volt(const uint16_t* word, uint32_t mode);

// DIRECT, computed in integers with the power of ten applied first; halves round away from
// zero. m = 0 gives 0.0. `kind` tells readings apart for the callers and changes nothing.
double pmbus_direct_to_double(int16_t y, const pmbus_direct_coeffs* c, uint32_t kind);

// ---- Attribute text ----
//
// A hwmon attribute file holds one decimal integer and a newline, in the unit of its class:
// millivolts, milliamperes, millidegrees, microwatts; alarms, flags and the like are plain
// numbers. A catalogue scale other than 1.0 overrides the class unit.

// The multiplier of a hwmon attribute file name: 0.001 for "in*", "curr*" and "temp*",
// 0.000001 for "power*", 1.0 for anything else; a suffix that names no measurement of the
// class (alarms, faults, sensor types ...) or another unit (averaging intervals, in
// milliseconds: 0.001) wins over the class.
double hwmon_unit_of(const char* name);

// The integer of a file's text (at most `len` bytes, a NUL ends it earlier): optional white
// space, an optional sign, at least one digit, then nothing but white space. False for
// anything else, also for a number beyond 64 bits.
bool attr_text_to_int(const char* text, size_t len, int64_t* value);

// The value of an attribute's text: the integer times the scale, or times `unit` (the class
// unit, as hwmon_unit_of gives it) when the scale is exactly 1.0. False when the text holds
// no number.
bool attr_text_to_value(const char* text, size_t len, double unit, double scale, double* value);
