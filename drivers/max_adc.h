#pragma once

// MAX11603 voltage monitor ADC (device types 43 and 44). The driver keeps no state of its
// own: its create points the device's driver information at the device's table entry.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"
#include "tree/catalogue.h"

// Room for the values of one query: a caller's array has this many entries.
constexpr int MAX_ADC_VALUES = 32;
constexpr uint8_t MAX_ADC_NO_SELECTION = 0xFF, MAX_ADC_MUX_DRIVEN = 0xFE;
// The CPLD register whose bits 5..6 say which VCCSA rail a board carries.
constexpr uint8_t MAX_ADC_VCCSA_SEL_REG = 0x2B;

// ---- Conversions ----
// The candidate an ADC_CHAN_AUTO channel reads as, and its value: the first whose value lies
// within 10% of its expected volts; else the last candidate's value, attributed to the
// largest expected value when it reaches the first candidate's, else to the smallest.
void max_adc_detect(const adc_volt_chan& chan, uint8_t raw, double* value, uint8_t* candidate);
// The VCCSA selection from the CPLD register.
uint8_t max_adc_vccsa_from_reg(uint8_t reg);

tavik_status max_adc_find_index(const max_adc_info* table, uint16_t key, uint16_t main_bus, uint32_t* index);
tavik_status _max_adc_init(i2c_dev* dev, const max_adc_info* entry, uint8_t slave);
tavik_status max_adc_create(i2c_dev* dev, const max_adc_info* table);
tavik_status max_adc_attach(i2c_dev* dev);
tavik_status max_adc_get_vccsa_sel(i2c_dev* dev, uint8_t* selection);
tavik_status max_adc_set_cpld_field(i2c_dev* dev, uint8_t value, uint8_t reg, uint8_t mask, uint8_t shift);
tavik_status max_adc_get_vccsa_expected(const adc_volt_chan* chan, uint8_t selection, double* expected,
                                        double* coef);
// `values` has room for MAX_ADC_VALUES entries.
tavik_status max_adc_query(i2c_dev* dev, double* values, uint8_t* selection, uint8_t* count);
tavik_status max_add_fill_volt_req(i2c_dev* dev, const double* values, uint8_t selection, volt_info* volts,
                                   uint8_t count);
tavik_status max_add_fill_power_req(i2c_dev* dev, const double* values, uint8_t selection,
                                    power_reading* reading, uint8_t count);
tavik_status max_add_fill_power_req_fixed_ps(i2c_dev* dev, const double* values, uint8_t selection,
                                             power_reading* reading, uint8_t count, uint8_t ps_selector,
                                             uint8_t a2d_flag);
tavik_status max_adc_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
