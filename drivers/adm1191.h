/*
 * Declares what is needed to run an ADM1191: the settings that a command byte selects, the state
 * kept for one device, the conversions from raw bytes to volts and amperes, and the bus
 * operations. The settings tie these together, since they decide how many bytes a reading has and
 * which codes those bytes hold.
 */
#pragma once

// ADM1191 digital power monitor (device type 16).

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"
#include "tree/catalogue.h"

// What the command byte last written selected.
struct adm1191_settings {
    bool volts_on = false;
    bool amps_on = false;
    double full_scale = 26.52;  // V
};

// Derives from driver_state so that create and destroy can pass it around as a
// std::unique_ptr<driver_state>.
struct adm1191_state : driver_state {
    adm1191_info row = {};
    // A raw pointer that the state does not free; the device has to outlive it.
    i2c_dev* dev = nullptr;
    adm1191_settings settings;
};

// ---- Conversions ----
adm1191_settings adm1191_settings_of(uint8_t cmd);
// Voltage and current codes from the bytes read under `settings` (3 bytes with both on,
// else 2); both 0 when neither conversion is on.
void adm1191_codes(const adm1191_settings& settings, const uint8_t bytes[3], uint16_t* volt_code,
                   uint16_t* amp_code);
double adm1191_volts(uint16_t code, double full_scale);
double adm1191_amperes(uint16_t code, double rsense);

tavik_status adm1191_find_index(const adm1191_info* table, uint8_t slave, uint32_t* index);
tavik_status adm1191_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm1191_info* table);
// Takes the state by value, so the caller must move it in and is left with a null pointer.
tavik_status adm1191_destroy(std::unique_ptr<driver_state> state);
tavik_status adm1191_init_regs(adm1191_state* adm, uint8_t slave);
tavik_status adm1191_set_byte_cmd(adm1191_state* adm, uint8_t cmd);
tavik_status adm1191_write_alert_en(i2c_dev* dev, uint8_t value);
tavik_status adm1191_write_alert_th(i2c_dev* dev, uint8_t value);
tavik_status adm1191_write_control(i2c_dev* dev, uint8_t value);
tavik_status adm1191_clear_alert(adm1191_state* adm);
tavik_status adm1191_read_status(adm1191_state* adm, uint8_t slave, uint8_t* status);
tavik_status adm1191_query(adm1191_state* adm, uint8_t slave, power_reading* reading);
tavik_status adm1191_get_max_volt(adm1191_state* adm, volt_reading* entry);
tavik_status adm1191_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status adm1191_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
