#pragma once

// ADM1024 system monitor (device type 2).

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"
#include "tree/catalogue.h"

constexpr int ADM_STATE_ROWS = 8;  // the channel rows of a requirement record

// The device's own copy of its channel rows (the device layer resolves their expected
// values in place) and the VCC full scale its chip's channel mode selected.
struct adm_state : driver_state {
    adm_volt_req rows[ADM_STATE_ROWS] = {};
    i2c_dev* dev = nullptr;
    double vcc_scale = 4.4;
    bool vcc_scale_read = false;  // channel mode read at least once
};

// Register snapshot: volts as doubles, temperatures in whole degrees (the register's signed
// byte), register images as read.
struct adm_query_info {
    double vcc, vccp1, vccp2, v12, v5, v2_5_ext2, ain1, ain2;
    int16_t itemp, itemp_hl, itemp_ll, etemp;
    double lim_2_5v_high, lim_2_5v_low, vccp1_hi, vccp1_low, vcc_hi, vcc_low, v5_hi, v5_low, v12_hi, v12_low,
        vccp2_hi, vccp2_low;
    uint16_t int_stat_1, int_stat_2, int_mask_1, int_mask_2, int_stat_mir_1, int_stat_mir_2, config1, config2;
};

constexpr int MONITOR_NAME_LEN = 32;
struct monitor_entry {
    double value;
    char name[MONITOR_NAME_LEN];  // the register name
};
struct monitor_volt_list {
    monitor_entry entries[20];
    uint32_t count;
};
struct monitor_temp_list {
    monitor_entry entries[5];
    uint32_t count;
};

// ---- Conversions ----
// A voltage register over its full scale, and the signed whole degrees of a temperature.
double adm_volts_from_raw(uint8_t raw, double full_scale);
int16_t adm_temp_from_raw(uint8_t raw);
// VCC's full scale by the channel-mode register: 6.7 V in 5 V mode (bit 3), else 4.4 V.
double adm_vcc_scale(uint8_t channel_mode);
// 0 to 4 select a start-up column, 5 means no profile.
int adm_get_profile(i2c_dev* dev);

// The record of the device among the subsystem's records.
tavik_status adm_get_regs_info(i2c_dev* dev, adm_regs_info* records, adm_regs_info** record);
tavik_status adm_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm_regs_info* record);
tavik_status adm_clean_regs_info(adm_regs_info* record);
// 1 while the chip still has to be started, 0 when it runs, or a failed read's status.
tavik_status check_adm_init(i2c_dev* dev, bus_stream* mfile, uint8_t slave);
tavik_status adm_init_profile(bus_stream* mfile, uint8_t slave, i2c_dev* dev, int* profile);
tavik_status adm_startup(i2c_dev* dev, bus_stream* mfile, uint8_t slave);
// Groups: 0 everything, 1 voltages, 2 both temperatures, 3 internal limits, 4 the one
// temperature of `regind`.
tavik_status adm_int_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info,
                           uint32_t regind, uint8_t trace, int group);
tavik_status adm_query_all(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info,
                           uint8_t trace);
tavik_status adm_get_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info);
tavik_status adm_get_temps(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info);
// `regind` 16 is the internal, 15 the external temperature.
tavik_status adm_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint32_t regind,
                          adm_query_info* info);
// adm_get_temp of a chip that a query of this reading just found started: its start-up check
// (a read of the internal temperature) is not made again.
tavik_status adm_get_temp_started(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint32_t regind,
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

// Register look-up: mode 0 by name (key is the text), 1 by address (key's first byte), 2
// prints every name.
tavik_status adm_find_reg(int mode, const void* key, int* index);
tavik_status adm_print_regs();
tavik_status get_addr_name(int mode, const void* key, int index, const char** name, uint8_t* addr);
