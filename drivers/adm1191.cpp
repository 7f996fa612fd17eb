/*
 * Configures an I2C power monitor from a table row and turns its raw codes into volts, amperes and
 * watts. Creation finds the row by slave address, copies it into the driver state and, unless the
 * device is simulated, writes the command byte and then the alert and control registers. The
 * settings decoded from the command byte stay in the state, and each query uses them to choose the
 * read length, the byte layout and the voltage scale. They must therefore match the mode the chip
 * is in. Reading the status switches that mode for a moment.
 */
#include "drivers/adm1191.h"

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"

namespace {

// Bits of the command byte, which is sent without a register address; the alert and control values
// below go to addressed registers.
constexpr uint8_t kLowRange = 0x10, kVoltsOn = 0x01, kAmpsOn = 0x04, kStatusRead = 0x40;
constexpr uint8_t kAlertEn = 0x81, kAlertTh = 0x82, kControl = 0x83;
constexpr uint8_t kAlertClear = 0x04;
constexpr double kHighRangeVolts = 26.52, kLowRangeVolts = 6.65;
// 105.84 mV of sense full scale over 4096 steps.
constexpr double kSenseVoltsPerCount = 2.583984375e-05;
// Codes have 12 bits, so the highest, 4095, reads one step below full scale.
constexpr double kCodes = 4096.0;

// The two zeros are register and register width: the byte goes out alone. A negative result means
// failure.
int write_bare(const i2c_dev* dev, uint8_t slave, uint8_t byte) {
    return orvn_i2c_write(dev->bus, slave, 0, 0, &byte, 1);
}

// The array needs room for one entry; *count is output only and is not read as a capacity.
tavik_status one_sensor(const char* name, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(count && sensors);
    sensors[0] = {name, 1};
    *count = 1;
    return TAVIK_OK;
}

}  // namespace

// For example, 0x05 gives 26.52 V full scale with both channels on, and 0x15 the same channels at
// 6.65 V.
adm1191_settings adm1191_settings_of(uint8_t cmd) {
    adm1191_settings s;
    s.full_scale = cmd & kLowRange ? kLowRangeVolts : kHighRangeVolts;
    s.volts_on = cmd & kVoltsOn;
    s.amps_on = cmd & kAmpsOn;
    return s;
}

void adm1191_codes(const adm1191_settings& s, const uint8_t b[3], uint16_t* volt_code, uint16_t* amp_code) {
    *volt_code = 0;
    *amp_code = 0;
    // With both channels on, the first two bytes carry the high eight bits of each code and the
    // third shares the low nibbles. Bytes 0x71, 0x20, 0x3A give volts 0x713 and amperes 0x20A.
    if (s.volts_on && s.amps_on) {
        *volt_code = static_cast<uint16_t>((b[0] << 4) | (b[2] >> 4));
        *amp_code = static_cast<uint16_t>((b[1] << 4) | (b[2] & 0x0F));
    } else if (s.volts_on) {
        *volt_code = static_cast<uint16_t>((b[1] << 4) | (b[0] >> 4));
    } else if (s.amps_on) {
        *amp_code = static_cast<uint16_t>((b[1] << 4) | (b[0] >> 4));
    }
}

// Code 0x713 (1811) at 26.52 V full scale is about 11.73 V.
double adm1191_volts(uint16_t code, double full_scale) {
    return code * full_scale / kCodes;
}

// The code gives the voltage across the sense resistor, and Ohm's law the current. rsense is in
// ohms and must not be zero: code 0x20A (522) over 0.001 ohm is about 13.49 A.
double adm1191_amperes(uint16_t code, double rsense) {
    return code * kSenseVoltsPerCount / rsense;
}

// The row count is kept in the first row, so the table must have at least that one. The first
// match wins, and *index is untouched when none matches.
tavik_status adm1191_find_index(const adm1191_info* table, uint8_t slave, uint32_t* index) {
    CHECK_PARAM(table && index);
    for (uint32_t i = 0; i < table[0].num_rows; ++i) {
        if (table[i].slave == slave) {
            *index = i;
            return TAVIK_OK;
        }
    }
    return TAVIK_BAD_ADDR;
}

// The row is copied, but the device is kept as a plain pointer and must outlive the state. A
// failed configuration is only logged and the state is still handed over. For a simulated device
// the settings keep their initial values, since only the configuration decodes them.
tavik_status adm1191_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm1191_info* table) {
    CHECK_PARAM(state && dev && table);
    uint32_t index = 0;
    CHECK_RC(adm1191_find_index(table, dev->dev_info.slave_addr, &index));
    TAVIK_LOG_D("i2c_addr 0x%x idx %d bus %d\n", dev->dev_info.slave_addr, static_cast<int>(index), dev->bus);
    auto adm = std::make_unique<adm1191_state>();
    adm->row = table[index];
    adm->dev = dev;
    // A state whose bus is not known is dropped here rather than left to the device layer.
    CHECK_RC(id_init_parent_bus_num(dev));
    // A dry-run tree leaves the chip as it is.
    if (!com_is_dev_simulated(dev) && adm1191_init_regs(adm.get(), dev->dev_info.slave_addr) != TAVIK_OK)
        TAVIK_LOG_D("adm1191 %s: configuration failed\n", dev->dev_info.name ? dev->dev_info.name : "");
    *state = std::move(adm);
    return TAVIK_OK;
}

tavik_status adm1191_destroy(std::unique_ptr<driver_state> state) {
    CHECK_PARAM(state);
    state.reset();
    return TAVIK_OK;
}

// Stops at the first failed write, leaving the later registers as they were. The slave argument is
// ignored; the address comes from the device record.
tavik_status adm1191_init_regs(adm1191_state* adm, uint8_t) {
    CHECK_PARAM(adm);
    CHECK_RC(adm1191_set_byte_cmd(adm, adm->row.cmd));
    CHECK_RC(adm1191_write_alert_en(adm->dev, adm->row.alert_en));
    CHECK_RC(adm1191_write_alert_th(adm->dev, adm->row.alert_th));
    CHECK_RC(adm1191_write_control(adm->dev, adm->row.ctrl));
    return TAVIK_OK;
}

tavik_status adm1191_set_byte_cmd(adm1191_state* adm, uint8_t cmd) {
    CHECK_PARAM(adm && adm->dev);
    // Stored before the write, so after a failed write the settings describe the requested mode.
    adm->settings = adm1191_settings_of(cmd);
    i2c_dev* dev = adm->dev;
    const int rc = write_bare(dev, dev->dev_info.slave_addr, cmd);
    TAVIK_LOG_D("adm1191_set_byte_cmd %s  addr=%x bus=%d rc=%d\n",
                dev->dev_info.name ? dev->dev_info.name : "", dev->dev_info.slave_addr, dev->bus, rc);
    return rc < 0 ? TAVIK_ERROR : TAVIK_OK;
}

tavik_status adm1191_write_alert_en(i2c_dev* dev, uint8_t value) {
    CHECK_PARAM(dev);
    return com_bus_write(dev, dev->mfile, kAlertEn, &value, 1, dev->dev_info.slave_addr, 1) == TAVIK_OK
               ? TAVIK_OK
               : TAVIK_ERROR;
}

tavik_status adm1191_write_alert_th(i2c_dev* dev, uint8_t value) {
    CHECK_PARAM(dev);
    // The direct bus call reports failure as a negative number, whereas com_bus_write returns a
    // status to compare with TAVIK_OK.
    return orvn_i2c_write(dev->bus, dev->dev_info.slave_addr, kAlertTh, 1, &value, 1) < 0 ? TAVIK_ERROR
                                                                                          : TAVIK_OK;
}

tavik_status adm1191_write_control(i2c_dev* dev, uint8_t value) {
    CHECK_PARAM(dev);
    return com_bus_write(dev, dev->mfile, kControl, &value, 1, dev->dev_info.slave_addr, 1) == TAVIK_OK
               ? TAVIK_OK
               : TAVIK_ERROR;
}

tavik_status adm1191_clear_alert(adm1191_state* adm) {
    CHECK_PARAM(adm && adm->dev);
    // The clear bit is added to the configured enables so that they survive the write: 0x02 goes
    // out as 0x06. The row itself is unchanged.
    const uint8_t value = adm->row.alert_en | kAlertClear;
    return orvn_i2c_write(adm->dev->bus, adm->dev->dev_info.slave_addr, kAlertEn, 1, &value, 1) < 0
               ? TAVIK_ERROR
               : TAVIK_OK;
}

tavik_status adm1191_read_status(adm1191_state* adm, uint8_t slave, uint8_t* status) {
    CHECK_PARAM(adm && adm->dev && status);
    const int bus = adm->dev->bus;
    // The status bit makes the next bare read return the status byte instead of measurements, so
    // no query may come between this write and the one that restores the command.
    if (write_bare(adm->dev, slave, adm->row.cmd | kStatusRead) < 0)
        return TAVIK_ERROR;
    uint8_t byte = 0;
    if (orvn_i2c_read(bus, slave, 0, 0, &byte, 1) < 0)
        return TAVIK_ERROR;
    *status = byte & 0x3F;
    // Back to measuring, or the next query would unpack status as codes. The complement is
    // computed as an int, hence the mask to one byte: row command 0x05 went out as 0x45 and
    // returns as 0x05.
    if (write_bare(adm->dev, slave, adm->row.cmd & ~kStatusRead & 0xFF) < 0)
        return TAVIK_ERROR;
    return TAVIK_OK;
}

// The reading is filled even when the bus read fails: the bytes are zeroed, so volts, amperes and
// power come out as 0 and only the returned status tells this from a real zero. With both channels
// off, nothing is read and the result is zeros with TAVIK_OK.
tavik_status adm1191_query(adm1191_state* adm, uint8_t slave, power_reading* reading) {
    CHECK_PARAM(adm && reading);
    const adm1191_settings& s = adm->settings;
    uint8_t b[3] = {};
    tavik_status rc = TAVIK_OK;
    if (s.volts_on || s.amps_on) {
        const uint32_t length = s.volts_on && s.amps_on ? 3 : 2;
        i2c_dev* dev = adm->dev;
        rc = com_bus_read(dev, dev ? dev->mfile : nullptr, 0, b, length, slave, 0);
        if (rc != TAVIK_OK)
            b[0] = b[1] = b[2] = 0;
        if (length == 3)
            TAVIK_LOG_D("adm1191 data[0]-0x%x data[1]-0x%x data[2]=0x%x\n", b[0], b[1], b[2]);
        else
            TAVIK_LOG_D("adm1191 data[0]-0x%x data[1]-0x%x\n", b[0], b[1]);
    }
    uint16_t volt_code = 0, amp_code = 0;
    adm1191_codes(s, b, &volt_code, &amp_code);
    reading->volts = adm1191_volts(volt_code, s.full_scale);
    reading->amperes = adm1191_amperes(amp_code, adm->row.rsense);
    // Computed, not measured, so it is 0 whenever either channel is off; 11.73 V and 13.49 A give
    // about 158 W.
    reading->power = reading->volts * reading->amperes;
    reading->input_type = 1;
    reading->label = "12V";
    reading->flags = 1;
    return rc;
}

// Takes the nominal voltage from the row without bus traffic; the entry's other fields are left
// alone.
tavik_status adm1191_get_max_volt(adm1191_state* adm, volt_reading* entry) {
    CHECK_PARAM(adm && entry);
    entry->expected = adm->row.nominal_volt;
    entry->show = 1;
    entry->name = "12V";
    return TAVIK_OK;
}

tavik_status adm1191_get_volt_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    return one_sensor("12V", count, sensors);
}

tavik_status adm1191_get_power_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    return one_sensor("Current board", count, sensors);
}
