#pragma once

// ADM1191 digital power monitor (device type 16).

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct adm1191_info;  // catalogue power-monitor table

struct adm1191_state : driver_state {};

tavik_status adm1191_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm1191_info* table);
tavik_status adm1191_destroy(std::unique_ptr<driver_state> state);
tavik_status adm1191_query(adm1191_state* adm, uint8_t slave, power_reading* reading);
tavik_status adm1191_get_max_volt(adm1191_state* adm, volt_reading* entry);
tavik_status adm1191_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status adm1191_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
