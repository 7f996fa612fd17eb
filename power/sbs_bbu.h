#pragma once

// Smart-battery backup units (SBS_BBU_VPD, device type 62), through the kernel driver
// "sbs-battery". Every operation but create and destroy takes the unit's VPD device.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;
struct battery_reg_info;  // request status and the data of one register query
struct bbu_stage_cond;    // the condition record of one battery-test stage

// Capacity and gauge flags of a battery unit. The device layer fills the first two fields.
struct battery_capacity_info {
    i2c_dev* dev;
    uint32_t query_status;
    int32_t charge_full;
    int32_t charge_now;
    int32_t energy;
    int32_t capacity;       // percent
    int32_t time_to_empty;  // minutes
    int32_t time_to_full;   // minutes
    uint8_t gauging_status[3];
    uint8_t charging_status[3];
    uint16_t battery_status;
    double voltage;  // volts
    double current;  // amperes
};

tavik_status sbs_bbu_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows);
tavik_status sbs_bbu_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);

tavik_status sbs_bbu_get_active(i2c_dev* dev);
tavik_status sbs_bbu_get_alarms(i2c_dev* dev, alarm_info* alarms);
tavik_status sbs_bbu_get_config(i2c_dev* dev, uint16_t* config);
tavik_status sbs_bbu_set_config(i2c_dev* dev, const uint16_t* config);
tavik_status sbs_bbu_set_gauge_access(i2c_dev* dev, const uint16_t* mask);
tavik_status sbs_bbu_set_self_test_time(i2c_dev* dev, const uint8_t* value);
tavik_status sbs_bbu_set_speed_rate(i2c_dev* dev, const uint8_t* rate);
tavik_status sbs_bbu_set_charge(i2c_dev* dev, uint32_t mode, uint8_t unused);
tavik_status sbs_bbu_get_fru_field(i2c_dev* dev, fru_attr_row* row);
tavik_status sbs_bbu_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                       const char** names);
tavik_status sbs_bbu_get_fw_upgrade_status(i2c_dev* dev, uint8_t* status);
tavik_status sbs_bbu_get_fw_version(i2c_dev* dev, dev_fw_ver_info* version);
tavik_status sbs_bbu_get_power(i2c_dev* dev, power_info* power);
tavik_status sbs_bbu_get_temp(i2c_dev* dev, temp_info* temps);
tavik_status sbs_bbu_get_volt(i2c_dev* dev, volt_info* volts);
tavik_status sbs_bbu_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status sbs_bbu_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status sbs_bbu_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status sbs_bbu_query(i2c_dev* dev, sysfs_query_info* query);
tavik_status sbs_bbu_query_capacity(i2c_dev* dev, battery_capacity_info* capacity);
tavik_status sbs_bbu_query_design(i2c_dev* dev, battery_design_info* design);
tavik_status sbs_bbu_query_status(i2c_dev* dev, battery_reg_info* reg);
tavik_status sbs_bbu_query_safety_alert(i2c_dev* dev, battery_reg_info* reg);
tavik_status sbs_bbu_query_cell_voltage(i2c_dev* dev, battery_reg_info* reg);
tavik_status sbs_bbu_query_gauging_status(i2c_dev* dev, battery_reg_info* reg);

// Battery-test stage handlers: "BBU config discharge test done" and "BBU config charge
// test done".
tavik_status sbs_bbu_discharge_handler(i2c_dev* dev, bbu_stage_cond* cond, int32_t* threshold);
tavik_status sbs_bbu_charge_handler(i2c_dev* dev, bbu_stage_cond* cond, int32_t* threshold);
