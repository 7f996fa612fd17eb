/*
 * Turns a PMBus brick's attributes into volts, amperes and watts for the device layer. The
 * measuring getters walk the device's attribute list and pick entries by attr_id, which is also
 * the index into kBrickAttrNames, so the table's order and the ids must change together. A raw
 * attribute is read as a two-byte word and decoded by the local helpers, other attributes go
 * through kchip_read_text, and the power report reads the current as a word either way. Creation,
 * attachment, teardown and the listings are handed to the shared sysfs_dev and kchip helpers.
 */
#include "drivers/dc_dc_brick.h"

#include "access/bus/sysfs_dev.h"
#include "common/log.h"
#include "drivers/kernel_chip.h"
#include "drivers/pmbus_formats.h"

// clang-format off
const char* const kBrickAttrNames[] = {
    "in1_crit", "in1_crit_alarm", "in1_input", "in1_lcrit",  // 0
    "in1_lcrit_alarm", "in1_max", "in1_max_alarm", "in1_min",  // 4
    "in1_min_alarm", "power1_input", "curr1_crit", "curr1_crit_alarm",  // 8
    "curr1_input", "curr1_lcrit", "curr1_lcrit_alarm", "curr1_max",  // 12
    "curr1_max_alarm", "temp1_input", "in2_crit", "in2_crit_alarm",  // 16
    "in2_input", "in2_lcrit", "in2_lcrit_alarm", "in2_max",  // 20
    "in2_max_alarm", "in2_min", "in2_min_alarm", "power2_input",  // 24
    "curr2_crit", "curr2_crit_alarm", "curr2_input", "curr2_lcrit",  // 28
    "curr2_lcrit_alarm", "curr2_max", "curr2_max_alarm", "in3_crit",  // 32
    "in3_crit_alarm", "in3_input", "in3_lcrit", "in3_lcrit_alarm",  // 36
    "in3_max", "in3_max_alarm", "in3_min", "in3_min_alarm",  // 40
    "power3_input", "curr3_crit", "curr3_crit_alarm", "curr3_input",  // 44
    "curr3_lcrit", "curr3_lcrit_alarm", "curr3_max", "curr3_max_alarm",  // 48
    nullptr,
};
// clang-format on

namespace {

// Positions in kBrickAttrNames: 30 is curr2_input and 37 is in3_input, so a name inserted before
// them would shift both. kLastId is the last name ahead of the null entry.
enum : uint32_t { kVin = 2, kPin = 9, kIout = 30, kVout = 37, kLastId = 51 };

// Input voltage in LINEAR11, output voltage in LINEAR16; a file holds millivolts.
tavik_status read_volt(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    if (!kchip_is_raw(a))
        return kchip_read_text(dev, a, value, func);
    uint16_t word = 0;
    CHECK_RC(kchip_read_word(dev, a, &word, func));
    // The LINEAR11 decoder gets the low byte first: word 0xF0C0 becomes {0xC0, 0xF0}, exponent -2
    // and mantissa 192, hence 192 / 4 = 48 V. The output word is passed whole; with exponent -12,
    // 0xC000 is 49152 / 4096 = 12 V.
    const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    *value = a->attr_id == kVout ? ucd_vout_to_volt(&word) : pmbus_linear11_to_double(bytes);
    return TAVIK_OK;
}

// READ_IOUT in LINEAR11. The power report takes the attribute's two bytes as that word
// whatever its flags (the catalogue reads it raw on every board); the query reads a file
// attribute as text.
tavik_status read_iout_word(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    uint16_t word = 0;
    CHECK_RC(kchip_read_word(dev, a, &word, func));
    const uint8_t bytes[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    *value = pmbus_linear11_to_double(bytes);
    return TAVIK_OK;
}

tavik_status read_curr(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    return kchip_is_raw(a) ? read_iout_word(dev, a, value, func) : kchip_read_text(dev, a, value, func);
}

}  // namespace

tavik_status dc_dc_brick_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                const sysfs_attr_row* rows) {
    // The platform instantiates the brick.
    return sysfs_dev_create(state, dev, rows, "pmbus", kBrickAttrNames, 0);
}

tavik_status dc_dc_brick_attach(sysfs_dev* handle, i2c_dev* dev) {
    return sysfs_dev_attach(handle, dev, "pmbus");
}

// Takes ownership of the state and moves it on, so the caller's pointer is empty afterwards.
tavik_status dc_dc_brick_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

tavik_status dc_dc_brick_get_volt(i2c_dev* dev, volt_info* volts) {
    CHECK_PARAM(dev && volts);
    uint32_t n = 0;
    // n advances on matches only, so the readings are packed in list order and the bound protects
    // the sensors array.
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && n < VOLT_INFO_SENSORS; a = a->next) {
        if (a->attr_id != kVin && a->attr_id != kVout)
            continue;
        double value = 0.0;
        CHECK_RC(read_volt(dev, a, &value, __func__));
        volt_reading& r = volts->sensors[n];
        r.expected = a->expect;
        r.measured = value;
        r.show = a->show;
        r.name = a->alias;
        ++n;
    }
    volts->count = n;
    volts->query_status = 0;
    return TAVIK_OK;
}

// Power is calculated from the output side, not read from a power attribute: 12 V and 10 A give
// 120 W. If either attribute is absent from the list, its factor stays 0 and so does the power,
// while valid is still set to 1.
tavik_status dc_dc_brick_get_power(i2c_dev* dev, power_info* power) {
    CHECK_PARAM(dev && power);
    double volts = 0.0, amperes = 0.0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id == kIout)
            CHECK_RC(read_iout_word(dev, a, &amperes, __func__));
        else if (a->attr_id == kVout)
            CHECK_RC(read_volt(dev, a, &volts, __func__));
    }
    power_reading& r = power->reading;
    r.volts = volts;
    r.amperes = amperes;
    r.power = volts * amperes;
    r.label = "P-V-C";
    r.flags = 2;
    r.input_type = 0;
    power->valid = 1;
    power->query_status = 0;
    return TAVIK_OK;
}

tavik_status dc_dc_brick_query(i2c_dev* dev, sysfs_query_info* query) {
    CHECK_PARAM(dev && query);
    kchip_query_begin(dev, __func__);
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id > kLastId)
            continue;
        double value = 0.0;
        if (a->attr_id == kVin || a->attr_id == kVout) {
            CHECK_RC(read_volt(dev, a, &value, __func__));
        } else if (a->attr_id == kIout) {
            CHECK_RC(read_curr(dev, a, &value, __func__));
        } else {
            bool full = false;
            CHECK_RC(kchip_query_add_as_read(dev, a, query, &full, __func__));
            if (full)
                break;
            // The helper has already added this attribute; falling through would add it again with
            // the value 0.0.
            continue;
        }
        // A full record is not an error: the remaining attributes are left out, and the query
        // still ends normally with TAVIK_OK.
        if (!kchip_query_add(query, a, value))
            break;
    }
    kchip_query_end(query, __func__);
    return TAVIK_OK;
}

tavik_status dc_dc_brick_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kVin, kVout}, count, sensors);
}

// Lists the input power attribute, whereas dc_dc_brick_get_power works from output voltage and
// current.
tavik_status dc_dc_brick_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kPin}, count, sensors);
}

tavik_status dc_dc_brick_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                           const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}
