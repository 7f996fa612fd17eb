#pragma once

// Smart-battery backup units (SBS_BBU_VPD, device type 62), through the kernel driver
// "sbs-battery". Every operation but create and destroy takes the unit's VPD device.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct sysfs_attr_row;
struct bbu_stage_cond;  // the condition record of one battery-test stage

// Attribute ids of the unit's rows (the index into the driver's name table).
enum sbs_attr : uint32_t {
    SBS_STATUS = 0,
    SBS_HEALTH = 2,
    SBS_PRESENT = 3,
    SBS_TECHNOLOGY = 6,
    SBS_CYCLE_COUNT = 7,
    SBS_VOLTAGE_MAX_DESIGN = 10,
    SBS_VOLTAGE_PACK = 12,
    SBS_VOLTAGE_NOW = 13,
    SBS_CURRENT_PACK = 17,
    SBS_CURRENT_NOW = 18,
    SBS_MAX_ERROR = 22,
    SBS_CHARGE_FULL_DESIGN = 23,
    SBS_CHARGE_FULL = 25,
    SBS_CHARGE_NOW = 27,
    SBS_ENERGY_FULL_DESIGN = 36,
    SBS_ENERGY_FULL = 38,
    SBS_CAPACITY = 42,
    SBS_TEMP = 46,
    SBS_TIME_TO_EMPTY_AVG = 53,
    SBS_TIME_TO_FULL_AVG = 55,
    SBS_BATTERY_STATUS_GG = 56,
    SBS_AT_RATE_TIME_TO_EMPTY = 57,
    SBS_AT_RATE_TIME_TO_FULL = 58,
    SBS_AVG_CURRENT = 59,
    SBS_ABSOL_STATE_OF_CHARGE = 60,
    SBS_SERIAL_NUMBER = 65,
    SBS_SAFETY_ALERT = 66,
    SBS_SAFETY_STATUS = 67,
    SBS_CHARGING_STATUS = 68,
    SBS_GAUGING_STATUS = 69,
    SBS_STATE_OF_HEALTH = 70,
    SBS_LED_CONTROL = 71,
    SBS_GPIO_REGISTER = 72,
    SBS_BATTERY_CONFIG = 73,
    SBS_BATTERY_STATUS = 74,
    SBS_BATTERY_STATUS_MASK = 75,
    SBS_SELF_TEST_TIME = 76,
    SBS_CURRENT_TIME = 77,
    SBS_LAST_CHARGE_TIME = 78,
    SBS_GAUGE_ACCESS = 79,
    SBS_CELL_VOLTAGE1 = 80,
    SBS_CELL_VOLTAGE2 = 81,
    SBS_CELL_VOLTAGE3 = 82,
    SBS_CELL_VOLTAGE4 = 83,
    SBS_MFR_ID = 84,
    SBS_MFR_VENDOR_REVISION = 86,
    SBS_MFR_CELL_DATA = 89,
    SBS_MFR_DATE = 90,
    SBS_FW_PN = 91,
    SBS_FW_VERSION = 92,
    SBS_FW_UPD_CMD = 94,
    SBS_FW_UPD_STAT = 95,
    SBS_ORVN_SN = 97,
};
constexpr int SBS_ATTR_NAMES = 109;
extern const char* const g_sbs_attr_names[SBS_ATTR_NAMES + 1];  // null-terminated

// One register query of a battery unit. The device layer fills the first two fields; the
// data holds, as the unit sends them (least significant byte first): the safety alert in
// bytes 0-3 and the safety status in bytes 4-7, the three cell voltages as words 0-2, the
// battery-status word in bytes 0-1, or the gauging-status bytes.
constexpr int BATTERY_REG_DATA = 16;
struct battery_reg_info {
    i2c_dev* dev;
    uint32_t query_status;
    uint8_t data[BATTERY_REG_DATA];
};

// Charge modes of sbs_bbu_set_charge; the front end's charge, discharge, both, high and low
// rate are 1 to 5.
enum sbs_charge_mode : uint32_t {
    SBS_CHARGE_TEST_ENABLE = 0,
    SBS_CHARGE_ENABLE = 1,
    SBS_DISCHARGE_ENABLE = 2,
    SBS_CHARGE_BOTH = 3,
    SBS_CHARGE_RATE_HIGH = 4,
    SBS_CHARGE_RATE_LOW = 5,
};

// ---- Conversions of the unit's words ----
// Power-supply status index (1 Charging, 2 Discharging, 3 Not charging, 4 Full) of the SBS
// battery-status word, and its text.
int sbs_bbu_status_to_ps_status(uint16_t status);
const char* sbs_bbu_ps_status_name(int index);
// Health index of the health word, and its text.
int sbs_bbu_health_index(uint16_t health);
const char* sbs_bbu_health_name(int index);
// Whole volts of a millivolt word, rounded down.
int sbs_bbu_whole_volts(uint16_t millivolts);
// What the unit puts out: nothing below 8 V of pack, else its nominal 12.5 V.
double sbs_bbu_unit_voltage(int whole_volts);
// The output current from the battery status S, the configuration C, the current word I
// and the whole volts of the pack (0 when the pack was not read yet).
double sbs_bbu_unit_current(uint16_t status, uint16_t config, uint16_t current, int whole_volts);
double sbs_bbu_pack_current(uint16_t status, uint16_t current);
// Degrees Celsius of a word in tenths of a kelvin.
double sbs_bbu_temp_celsius(uint16_t tenths_kelvin);
// The texts of a gauge-access mask 0 to 3.
const char* sbs_bbu_gauge_mask_name(uint16_t mask);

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
// The configuration word, read with its packet error code: read again while the code fails,
// then TAVIK_CR_ERROR with *config left alone.
tavik_status sbs_bbu_get_config(i2c_dev* dev, uint16_t* config);
tavik_status sbs_bbu_set_config(i2c_dev* dev, const uint16_t* config);
tavik_status sbs_bbu_set_gauge_access(i2c_dev* dev, const uint16_t* mask);
tavik_status sbs_bbu_set_self_test_time(i2c_dev* dev, const uint8_t* value);
tavik_status sbs_bbu_set_speed_rate(i2c_dev* dev, const uint8_t* rate);
tavik_status sbs_bbu_set_charge(i2c_dev* dev, uint32_t mode, uint8_t unused);
tavik_status sbs_bbu_get_fru_field(i2c_dev* dev, fru_attr_row* row);
// A list of FRU fields after the descriptors: each descriptor copied, its field's text read
// once (no retries) into the data, zero-terminated. A failed read frees the list and answers
// its status, leaving `fields` as it was. No caller in the system.
tavik_status sbs_bbu_create_fru_fields(i2c_dev* dev, const fru_attr_row* descriptors, uint32_t count,
                                       std::unique_ptr<fru_attr_row[]>* fields);
tavik_status sbs_bbu_destroy_fru_fields(std::unique_ptr<fru_attr_row[]>* fields);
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
// Answers from the design cache; fills it first when no complete read made it yet.
tavik_status sbs_bbu_query_design(i2c_dev* dev, battery_design_info* design);
// Reads the design data from the unit, walking again after growing pauses while a read fails.
tavik_status _sbs_bbu_query_design(i2c_dev* dev, battery_design_info* design);
// Binds the kernel driver and enables charging and discharging; no caller in the system.
tavik_status sbs_attach(driver_state* state, i2c_dev* dev);
tavik_status sbs_bbu_query_status(i2c_dev* dev, battery_reg_info* reg);
tavik_status sbs_bbu_query_safety_alert(i2c_dev* dev, battery_reg_info* reg);
tavik_status sbs_bbu_query_cell_voltage(i2c_dev* dev, battery_reg_info* reg);
tavik_status sbs_bbu_query_gauging_status(i2c_dev* dev, battery_reg_info* reg);

// Battery-test stage handlers: "BBU config discharge test done" and "BBU config charge
// test done".
tavik_status sbs_bbu_discharge_handler(i2c_dev* dev, bbu_stage_cond* cond, int32_t* threshold);
tavik_status sbs_bbu_charge_handler(i2c_dev* dev, bbu_stage_cond* cond, int32_t* threshold);
