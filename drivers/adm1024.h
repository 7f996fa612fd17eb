#pragma once

// ADM1024 system monitor (device type 2).

#include <cstdint>
#include <memory>

#include "access/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct adm_volt_req;   // one voltage-requirement row
struct adm_regs_info;  // the requirement record of one monitor (the tree's run-time copy)
struct monitor_volt_list;
struct monitor_temp_list;

struct adm_state : driver_state {};

// Register snapshot: volts as doubles, temperatures in whole degrees (the register's signed
// byte), register images as read.
struct adm_query_info {
    double vcc, vccp1, vccp2, v12, v5, v2_5_ext2, ain1, ain2;
    int16_t itemp, itemp_hl, itemp_ll, etemp;
    double lim_2_5v_high, lim_2_5v_low, vccp1_hi, vccp1_low, vcc_hi, vcc_low, v5_hi, v5_low, v12_hi, v12_low,
        vccp2_hi, vccp2_low;
    uint16_t int_stat_1, int_stat_2, int_mask_1, int_mask_2, int_stat_mir_1, int_stat_mir_2, config1, config2;
};

// The record of the device among the subsystem's records.
tavik_status adm_get_regs_info(i2c_dev* dev, adm_regs_info* records, adm_regs_info** record);
tavik_status adm_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm_regs_info* record);
tavik_status adm_clean_regs_info(adm_regs_info* record);
tavik_status adm_startup(i2c_dev* dev, bus_stream* mfile, uint8_t slave);
tavik_status adm_query_all(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info,
                           uint8_t trace);
tavik_status adm_get_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info);
// `regind` 16 is the internal, 15 the external temperature.
tavik_status adm_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint32_t regind,
                          adm_query_info* info);
tavik_status adm_query_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, monitor_volt_list* list,
                            uint8_t trace);
tavik_status adm_query_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, monitor_temp_list* list,
                            uint8_t trace);
// Expected volts of the named channel and its row; -1.0 and no row when there is none.
double adm_get_expected_volt(adm_state* adm, const char* name, adm_volt_req** row);
tavik_status adm_update_reg(double value, adm_state* adm, const char* name);
tavik_status adm_set_threshold(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double low, double high);
tavik_status adm_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
tavik_status adm_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors);
