#pragma once

// The checks a reading of a power supply's own chips passes first: the supply must report good
// health, and its microcontroller must not be busy burning new firmware.

#include <cstdint>

struct i2c_dev;

// The health pin of `module_dev`'s module and the health byte of `dev`'s module. False with
// *query_status set (1 when the pin cannot be read, 6 for bad health) when the supply must
// not be read.
bool ps_health_ok(i2c_dev* dev, i2c_dev* module_dev, uint32_t* query_status);

// The health pin of an older supply read through its PCF8591, which pulls the pin low while
// healthy: up to six readings. False with *query_status set (1, or 6) when it must not be read.
bool ps_pcf_health_ok(i2c_dev* dev, uint32_t* query_status);

// True while the device's firmware is being burnt; then *query_status, when given, is 9.
bool ps_fw_burn_running(i2c_dev* dev, uint32_t* query_status = nullptr);
