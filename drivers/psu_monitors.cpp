/*
 * Reads three small I2C monitor chips and turns raw counts into volts, amperes, watts and degrees.
 * The PCF8591 and LTC4151 queries fetch bytes over the bus and hand them to conversion functions
 * that touch no hardware, while the PCF8574 port byte is returned as read. PCF8591 gains come from
 * the parent subsystem; the LTC4151 takes its shunt resistance and rail voltage from the caller's
 * catalogue entry. The sensor-list calls use no bus and report one fixed label each.
 */
#include "drivers/psu_monitors.h"

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

namespace {

// Four single-ended inputs, auto-increment, analog output on, starting at channel 0.
constexpr uint8_t kPcfControl = 0x44;
constexpr double kPcfVoltsPerCount = 0.2344;
constexpr double kPcfDefaultCurrGain = 0.0977;
constexpr uint8_t kLtcSenseHigh = 0x00, kLtcSenseLow = 0x01;
constexpr double kLtcVoltsPerCount = 0.00002;  // across the sense resistor

tavik_status one_sensor(const char* name, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(count && sensors);
    sensors[0] = {name, 1};
    *count = 1;
    return TAVIK_OK;
}

}  // namespace

// Plain linear scaling. Counts 51 and 100 with a current gain of 0.0 and no offset give 51 *
// 0.2344 = 11.95 V, 100 * 0.0977 = 9.77 A and about 116.8 W. Power comes last because it uses the
// two values just stored; `rated_power` is left to the caller.
void pcf8591_convert(const uint8_t channels[3], double curr_gain, double curr_offset, double temp_gain,
                     ps_analog_info* info) {
    info->volts = channels[0] * kPcfVoltsPerCount;
    info->amperes = channels[1] * (curr_gain == 0.0 ? kPcfDefaultCurrGain : curr_gain) + curr_offset;
    info->temperature = channels[2] * temp_gain;
    info->power = info->amperes * info->volts;
}

// The high byte holds code bits 11 to 4 and the upper nibble of the low byte bits 3 to 0: 0x9C and
// 0x4F give 0x9C4, or 2500.
uint16_t ltc4151_sense_code(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((high << 4) | (low >> 4));
}

// Ohm's law over the shunt: code 2500 is 0.05 V, so 0.01 ohm gives 5 A. `rsense` is in ohms and
// must not be zero.
double ltc4151_amperes(uint16_t code, double rsense) {
    return code * kLtcVoltsPerCount / rsense;
}

tavik_status pcf8591_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, ps_analog_info* info) {
    CHECK_PARAM(mfile && info);
    // The first byte is the conversion started by the previous request.
    uint8_t bytes[4] = {};
    CHECK_RC(com_bus_read(dev, mfile, kPcfControl, bytes, sizeof bytes, slave, 1));
    // Starts zeroed, and the lookup's result is ignored: without a parent subsystem the default
    // current gain applies, and temperature and rated power come out as 0.
    st_ps_analog_scale scale = {};
    if (dev && dev->parent_subsystem)
        (void)st_get_ps_analog_scale(dev->parent_subsystem, &scale);
    // Filled locally and copied at the end, so a failed bus read leaves the caller's struct as it
    // was.
    ps_analog_info out = {};
    pcf8591_convert(bytes + 1, scale.curr_gain, scale.curr_offset, scale.temp_gain, &out);
    out.rated_power = scale.rated_power;
    *info = out;
    return TAVIK_OK;
}

tavik_status pcf8591_get_volt_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    return one_sensor("PS voltage", count, sensors);
}

tavik_status pcf8591_get_temp_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    return one_sensor("PS temp", count, sensors);
}

tavik_status pcf8591_get_power_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    return one_sensor("PS current", count, sensors);
}

// The PCF8574 has no register map; a read simply returns the state of its eight pins, one bit
// each.
tavik_status pcf8574_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t* port) {
    CHECK_PARAM(mfile && port);
    CHECK_RC(com_bus_read(dev, mfile, 0, port, 1, slave, 0));
    return TAVIK_OK;
}

tavik_status ltc4151_read_reg(i2c_dev* dev, bus_stream* mfile, uint8_t reg, uint8_t* value, uint8_t slave) {
    return com_bus_read(dev, mfile, reg, value, 1, slave, 1);
}

tavik_status ltc4151_query(i2c_dev* dev, const ltc4151_info* info, bus_stream* mfile, uint8_t slave,
                           power_reading* reading) {
    CHECK_PARAM(info && mfile && reading);
    // The code spans two one-byte reads, and a failure of either returns before `reading` is
    // touched.
    uint8_t high = 0, low = 0;
    CHECK_RC(ltc4151_read_reg(dev, mfile, kLtcSenseHigh, &high, slave));
    CHECK_RC(ltc4151_read_reg(dev, mfile, kLtcSenseLow, &low, slave));
    // The chip's own voltage registers are not read: the rail's nominal voltage counts.
    reading->amperes = ltc4151_amperes(ltc4151_sense_code(high, low), info->rsense);
    reading->volts = info->nominal_volt;
    reading->power = reading->amperes * reading->volts;
    reading->label = "P-V-C";
    reading->flags = 1;
    reading->input_type = 1;
    return TAVIK_OK;
}

tavik_status ltc4151_get_power_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(count && sensors);
    sensors[0] = {"Current board", 1};
    *count = 1;
    TAVIK_LOG_D("%s sens %d name %s show %x\n", __func__, 0, "Current board", 1u);
    return TAVIK_OK;
}
