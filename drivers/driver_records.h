#pragma once

// Records shared by the chip drivers and the device layer that calls them.

#include <cstdint>

struct i2c_dev;
struct subsystem;
struct bus_stream;

// Result records of the device layer's getters, filled by the drivers.
struct temp_info;
struct volt_info;
struct volt_reading;
struct fan_speed_info;
struct fan_direction_info;
struct power_info;
struct alarm_info;
struct fw_ver_info;
struct sysfs_query_info;
struct fru_attr_row;

// One pin that shows a colour of an LED: the device carrying it, the pin, the colour bits it
// shows (led_color) and the level that lights it.
struct led_pin_info {
    i2c_dev* dev;
    const char* pin;
    uint32_t color;
    uint32_t level;
};

// One entry of a driver's sensor list: the sensor's name (static text or the attribute's
// alias, never owned by the entry) and its show flags.
struct sensor_info {
    const char* name;
    uint32_t show;
};

// One power reading of a board monitor or power supply.
struct power_reading {
    double power;     // output power, W
    double volts;     // output voltage
    double amperes;   // output current
    double in_power;  // input side; the board monitors leave these at 0
    double in_volts;
    double in_amperes;
    double designed_capacity;  // rated power, W
    uint32_t flags;            // 0x100: keep out of the power totals
    const char* label;         // "P-V-C", "PS1 12V", "12V", ...
    uint32_t input_type;       // ps_input_type; 1 = AC
};

// One entry of a kernel-driven chip's attribute listing: the attribute's expected value,
// limits, scale and its driver parameter.
struct fs_attr_values {
    double expect;
    double min;
    double max;
    double scale;
    double param;
};

// Design data of a battery unit, as its driver reads them and the kernel-driven
// attribute layer keeps them.
struct battery_design_info {
    i2c_dev* dev;
    uint32_t query_status;
    int32_t voltage_max_design;
    int32_t charge_full_design;
    int32_t energy_full_design;
    char manufacturer_name[16];
    uint8_t manufacture_date[2];
    uint8_t manufacture_cell_date[2];
    uint8_t manufacturer_revid;
    char serial_number[24];
    char manufacturer_sn[40];
    char chemistry_record[16];
    uint16_t fw_version;
};

// Up to four component names (CPLDs or regulators) of one module.
constexpr int DEV_NAME_LIST_MAX = 4;
constexpr int DEV_NAME_LIST_NAME_SIZE = 20;
struct dev_name_list {
    uint32_t count;
    char names[DEV_NAME_LIST_MAX][DEV_NAME_LIST_NAME_SIZE];
};

// Role of a GPIO-expander or CPLD pin.
enum pin_type : uint32_t {
    OUTPUT = 0,
    PRESENT = 1,
    LED_OUT = 2,
    LED_IN = 3,
    LED_CTRL = 4,
    RESET = 5,
    INTERRUPT = 6,
    SELECT = 7,
    OVER_CURRENT = 8,
    INFO = 9,
    PWR_ON = 10,
    NC = 11,
    DISABLE_WD = 12,
    HEALTH = 13,
    HA = 14,
    HA_OUT = 15,
    INT_COMP = 16,
    INT_MODULE = 17,
    INT_INFO = 18,
    INT_MOD_INFO = 19,
    FW_CTRL = 20,
};
