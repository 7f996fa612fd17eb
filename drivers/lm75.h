#pragma once

// LM75 and TMP102 temperature sensors (device types 3 and 78). Neither driver keeps state:
// every operation talks to the chip through the device's bus with one-byte register numbers.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

// What the LM75 registers hold, in degrees Celsius; the caller zeroes it and each register
// read into it sets the label.
struct lm75_reading {
    float temp;
    uint8_t conf;
    float t_os;    // over-temperature set point
    float t_hyst;  // hysteresis set point
    const char* label;
};

tavik_status lm_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, lm75_reading* reading);
tavik_status lm_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, lm75_reading* reading);
// Writes T_HYST from `low`, then T_OS from `high`, in whole degrees.
tavik_status lm_set_threshold(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double low, double high);
tavik_status lm75_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
// `name` is "Temp", "Conf", "T_HYST" or "T_OS". The temperature comes back as the chip's
// word, a set point as its 9-bit code (half degrees), the configuration as its byte.
tavik_status lm_read_reg(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width, const char* name,
                         uint16_t* value);
// Writes the register's byte count from `value`, least significant byte first.
tavik_status write_reg(i2c_dev* dev, bus_stream* mfile, uint8_t slave, const char* name, int32_t value);

// Resolves the device's bus and configures the chip (4 Hz, 13-bit form); a chip that keeps
// refusing is logged and left as it was. A dry-run device is left alone.
tavik_status tmp102_init(i2c_dev* dev);
// Temperature, low limit and high limit, in whole degrees.
tavik_status tmp102_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, float temps[3]);
tavik_status tmp102_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, float* temp);
// The limits are the chip's power-on ones: nothing is written.
tavik_status tmp102_set_threshold(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double low, double high);
tavik_status tmp102_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);

// ---- Conversions ----

// LM75 temperature word: the nine high bits in half degrees.
float lm75_temp_from_word(uint16_t word);
// LM75 set point from its 9-bit code.
float lm75_setpoint_from_code(uint16_t code);
// The two bytes written to an LM75 set-point register: whole degrees (truncated, clamped to
// a signed byte) and a clear half-degree bit.
void lm75_setpoint_bytes(double celsius, uint8_t bytes[2]);
// TMP102 word in milli-degrees. In the 13-bit form the chip sets bit 0 of the temperature
// word; a chip left in the 12-bit form keeps it clear and its word is degrees × 256.
int32_t tmp102_to_millicelsius(uint16_t word, bool extended);
// The form the chip reports in, from its temperature word.
inline bool tmp102_is_extended(uint16_t temp_word) {
    return (temp_word & 1) != 0;
}
