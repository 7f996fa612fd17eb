/*
 * Talks to LM75 and TMP102 sensors directly over the device's bus, converting between register
 * bytes and degrees. LM75 reads go by register name through lm_read_reg and read_reg, and
 * lm_query_dump spreads the decoded values over an lm75_reading. TMP102 code uses fixed register
 * numbers; tmp102_init requests the 13-bit form, but each reading works out the actual form from
 * the temperature word. The conversion functions touch no hardware and hold all the number
 * formats.
 */
#include "drivers/lm75.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"

namespace {

constexpr uint8_t kRegWidth = 1;  // one-byte register numbers

// `len` is the byte count for both reads and writes by name. In the table below, a row's position
// is also its bit in lm_query_dump's mask and its case in the switch there.
struct reg_row {
    const char* name;
    uint8_t addr;
    uint8_t len;
};

// clang-format off
constexpr reg_row kLm75Regs[] = {
    {"Temp",   0, 2},
    {"Conf",   1, 1},
    {"T_HYST", 2, 2},
    {"T_OS",   3, 2},
};
// clang-format on

constexpr uint8_t kTmp102Temp = 0, kTmp102Config = 1, kTmp102Low = 2, kTmp102High = 3;
// Thermostat in interrupt mode, 4 Hz conversions, 13-bit form.
constexpr uint16_t kTmp102Setting = 0x0290;
// The resolution and alert bits read back whatever was written.
constexpr uint16_t kTmp102ReadOnlyMask = 0x9FDF;

// Matching is exact and case-sensitive; an unknown name gives null, which lm_read_reg and
// write_reg turn into TAVIK_INT_ERROR.
const reg_row* lm_find_reg(const char* name) {
    for (const reg_row& row : kLm75Regs)
        if (strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

tavik_status read_reg(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width, const reg_row& row,
                      uint16_t* value) {
    TAVIK_LOG_D("reg_info->addr = %#x, len = %#x, addr_width = %#x\n", row.addr, row.len, width);
    uint8_t bytes[2] = {};
    CHECK_RC(com_bus_read(dev, mfile, row.addr, bytes, row.len, slave, width));
    // The form of the result depends on the register: a single byte as it is, the temperature as a
    // full big-endian word, a set point as a 9-bit code.
    if (row.len == 1) {
        *value = bytes[0];
    } else if (row.addr == 0) {
        *value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    } else {
        // `data` serves only the debug output. The code is the first byte followed by the top bit
        // of the second: 0x4B 0x80 gives 0x97, or 151 half degrees, which is 75.5.
        uint16_t data = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
        if (tavik_dbg_on(2))
            printf("-D- Before: reg_info_name = %s, data = %#x\n", row.name, data);
        *value = static_cast<uint16_t>((bytes[0] << 1) | (bytes[1] >> 7));
        if (tavik_dbg_on(2))
            printf("-D- After: reg_info_name = %s, data = %#x\n", row.name, *value);
    }
    return TAVIK_OK;
}

// Reads the registers whose mask bits are set and leaves the other fields alone. If a read fails,
// the fields decoded before it keep their new values.
tavik_status lm_query_dump(i2c_dev* dev, bus_stream* mfile, uint8_t slave, lm75_reading* reading,
                           uint8_t width, uint32_t mask) {
    for (uint32_t row = 0; row < 4; ++row) {
        if (!(mask & (1u << row)))
            continue;
        uint16_t value = 0;
        CHECK_RC(lm_read_reg(dev, mfile, slave, width, kLm75Regs[row].name, &value));
        switch (row) {
        case 0:
            reading->temp = lm75_temp_from_word(value);
            break;
        case 1:
            reading->conf = static_cast<uint8_t>(value);
            break;
        case 2:
            reading->t_hyst = lm75_setpoint_from_code(value);
            break;
        default:
            reading->t_os = lm75_setpoint_from_code(value);
            break;
        }
        reading->label = "Dig temp";
    }
    return TAVIK_OK;
}

tavik_status one_sensor(i2c_dev* dev, uint32_t* count, sensor_info* sensors, const char* func) {
    CHECK_PARAM(dev && count && sensors);
    *count = 0;
    sensors[0].name = dev->dev_info.name;
    sensors[0].show = 1;
    // Logged while *count is still 0, so the number shown is the index of the entry just filled.
    TAVIK_LOG_D("%s sens %d name %s show %x\n", func, *count, sensors[0].name, sensors[0].show);
    *count = 1;
    return TAVIK_OK;
}

tavik_status tmp102_read_word(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t reg, uint16_t* word) {
    uint8_t bytes[2] = {};
    CHECK_RC(com_bus_read(dev, mfile, reg, bytes, 2, slave, kRegWidth));
    *word = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return TAVIK_OK;
}

// The integer division drops the fraction towards zero: 25.9 degrees becomes 25 and -0.5 becomes
// 0.
float tmp102_whole_degrees(uint16_t word, bool extended) {
    return static_cast<float>(tmp102_to_millicelsius(word, extended) / 1000);
}

// One attempt at the setting; a chip that took something else gets its old value back.
tavik_status tmp102_configure(i2c_dev* dev) {
    const uint8_t slave = dev->dev_info.slave_addr;
    uint8_t old[2] = {};
    // The old setting has to be read before the write, since it could not be recovered for the
    // restore afterwards.
    CHECK_RC(com_bus_read(dev, dev->mfile, kTmp102Config, old, 2, slave, kRegWidth));
    // High byte first, as the register expects: 0x02, then 0x90.
    const uint8_t setting[2] = {kTmp102Setting >> 8, kTmp102Setting & 0xFF};
    tavik_status rc = com_bus_write(dev, dev->mfile, kTmp102Config, setting, 2, slave, kRegWidth);
    if (rc == TAVIK_OK) {
        uint8_t now[2] = {};
        rc = com_bus_read(dev, dev->mfile, kTmp102Config, now, 2, slave, kRegWidth);
        // The mask clears bits 14, 13 and 5 before comparing, so a read-back of 0x62B0 still
        // counts as 0x0290.
        if (rc == TAVIK_OK && (((now[0] << 8) | now[1]) & kTmp102ReadOnlyMask) == kTmp102Setting)
            return TAVIK_OK;
    }
    LOG_CHECK_RC(rc);
    (void)com_bus_write(dev, dev->mfile, kTmp102Config, old, 2, slave, kRegWidth);
    return rc;
}

}  // namespace

// ---- Conversions ----

float lm75_temp_from_word(uint16_t word) {
    // The cast makes the word signed and the division drops its low seven bits: 0x1980 is 6528,
    // giving 51 half degrees or 25.5, and 0xE700 is -6400, giving -25.0.
    const int w = static_cast<int16_t>(word);
    return static_cast<float>(w / 128) / 2.0f;
}

// The upper eight bits are signed whole degrees and the half is always added upwards, so 0x1FF is
// -1 + 0.5 = -0.5.
float lm75_setpoint_from_code(uint16_t code) {
    return static_cast<float>(static_cast<int8_t>((code >> 1) & 0xFF)) + 0.5f * static_cast<float>(code & 1);
}

// Truncation is towards zero, so 79.9 is written as 79 and -5.7 as -5, while 200 is held at 127.
void lm75_setpoint_bytes(double celsius, uint8_t bytes[2]) {
    double whole = std::trunc(celsius);
    if (!(whole >= -128.0))  // NaN lands on the low end too
        whole = -128.0;
    if (whole > 127.0)
        whole = 127.0;
    // Goes through int8_t because converting a negative double straight to an unsigned type is
    // undefined; the clamping above keeps the first cast in range. -25 becomes 0xE7.
    bytes[0] = static_cast<uint8_t>(static_cast<int8_t>(whole));
    bytes[1] = 0;
}

// Clears the form flag in bit 0 before scaling the 13-bit form: 0x0C81 becomes 3200 × 1000 / 128 =
// 25000. The 12-bit word for the same temperature is 0x1900, or 6400 × 1000 / 256. The product
// stays below 33 million, well inside int32_t.
int32_t tmp102_to_millicelsius(uint16_t word, bool extended) {
    if (extended)
        return static_cast<int32_t>(static_cast<int16_t>(word & 0xFFFE)) * 1000 / 128;
    return static_cast<int32_t>(static_cast<int16_t>(word)) * 1000 / 256;
}

// ---- LM75 ----

tavik_status lm_read_reg(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width, const char* name,
                         uint16_t* value) {
    CHECK_PARAM(name && value);
    *value = 0;
    const reg_row* row = lm_find_reg(name);
    if (!row)
        return TAVIK_INT_ERROR;
    return read_reg(dev, mfile, slave, width, *row, value);
}

// The low byte of `value` goes out first and lands where reads find the whole degrees. Writing 75
// to T_OS sends 0x4B 0x00, which lm_read_reg returns as the code 150, so a value read back cannot
// be written again unchanged.
tavik_status write_reg(i2c_dev* dev, bus_stream* mfile, uint8_t slave, const char* name, int32_t value) {
    CHECK_PARAM(name);
    const reg_row* row = lm_find_reg(name);
    if (!row)
        return TAVIK_INT_ERROR;
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
    return com_bus_write(dev, mfile, row->addr, bytes, row->len, slave, kRegWidth);
}

tavik_status lm_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, lm75_reading* reading) {
    CHECK_PARAM(reading);
    return lm_query_dump(dev, mfile, slave, reading, kRegWidth, 0xF);
}

// Mask 0x1 selects the temperature alone; conf, t_os and t_hyst keep the caller's values.
tavik_status lm_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, lm75_reading* reading) {
    CHECK_PARAM(reading);
    return lm_query_dump(dev, mfile, slave, reading, kRegWidth, 0x1);
}

tavik_status lm_set_threshold(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double low, double high) {
    CHECK_PARAM(mfile);
    uint8_t bytes[2];
    lm75_setpoint_bytes(low, bytes);
    // The lookup needs no null test because both names used here are rows of kLm75Regs. If the
    // second write fails, the new T_HYST stays in the chip.
    CHECK_RC(com_bus_write(dev, mfile, lm_find_reg("T_HYST")->addr, bytes, 2, slave, kRegWidth));
    lm75_setpoint_bytes(high, bytes);
    CHECK_RC(com_bus_write(dev, mfile, lm_find_reg("T_OS")->addr, bytes, 2, slave, kRegWidth));
    return TAVIK_OK;
}

tavik_status lm75_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return one_sensor(dev, count, sensors, __func__);
}

// ---- TMP102 ----

tavik_status tmp102_init(i2c_dev* dev) {
    CHECK_PARAM(dev);
    CHECK_RC(id_init_parent_bus_num(dev));
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    // The second attempt is made only when the first returns an error.
    for (int attempt = 0; attempt < 2; ++attempt)
        if (tmp102_configure(dev) == TAVIK_OK)
            return TAVIK_OK;
    TAVIK_LOG_E("Failed initial setting of tmp102 i2c_addr 0x%x bus %d\n", dev->dev_info.slave_addr,
                dev->dev_info.bus_id);
    // Refusal is logged but not returned, so the device stays usable: readings take the form from
    // the temperature word and do not assume the setting took hold.
    return TAVIK_OK;
}

// The temperature must be read first, because its bit 0 decides how both limits are decoded. A
// read that fails later leaves the earlier entries of `temps` already filled.
tavik_status tmp102_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, float temps[3]) {
    CHECK_PARAM(temps);
    uint16_t temp = 0, low = 0, high = 0;
    CHECK_RC(tmp102_read_word(dev, mfile, slave, kTmp102Temp, &temp));
    const bool extended = tmp102_is_extended(temp);
    temps[0] = tmp102_whole_degrees(temp, extended);
    // The limit registers carry no form flag of their own: they are in the temperature's form.
    CHECK_RC(tmp102_read_word(dev, mfile, slave, kTmp102Low, &low));
    temps[1] = tmp102_whole_degrees(low, extended);
    CHECK_RC(tmp102_read_word(dev, mfile, slave, kTmp102High, &high));
    temps[2] = tmp102_whole_degrees(high, extended);
    return TAVIK_OK;
}

tavik_status tmp102_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, float* temp) {
    CHECK_PARAM(temp);
    uint16_t word = 0;
    CHECK_RC(tmp102_read_word(dev, mfile, slave, kTmp102Temp, &word));
    *temp = tmp102_whole_degrees(word, tmp102_is_extended(word));
    return TAVIK_OK;
}

tavik_status tmp102_set_threshold(i2c_dev*, bus_stream*, uint8_t, double, double) {
    return TAVIK_OK;
}

tavik_status tmp102_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return one_sensor(dev, count, sensors, __func__);
}
