#pragma once

// Records shared by the chip drivers and the device layer that calls them.

#include <cstdint>

struct i2c_dev;
struct subsystem;
struct bus_stream;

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

// ---- Result records of the device layer's getters ----
//
// The caller zeroes a record and the getter fills it; every record begins with the device it
// belongs to and carries a query_status.

// Values of a record's query_status.
constexpr uint32_t QS_OK = 0;
constexpr uint32_t QS_ERROR = 1;
constexpr uint32_t QS_NOT_PRESENT = 2;
constexpr uint32_t QS_NO_MEASUREMENT = 3;
constexpr uint32_t QS_BAD_PS_HEALTH = 6;
constexpr uint32_t QS_BUSY_FW_BURN = 9;

constexpr int TEMP_INFO_SENSORS = 32;
constexpr int VOLT_INFO_SENSORS = 20;
constexpr int FAN_INFO_FANS = 10;
constexpr int FAN_FULL_SPEED_FANS = 12;

struct temp_reading {
    double temp;  // degrees Celsius
    uint32_t show;
    const char* name;
};

struct temp_info {
    i2c_dev* dev;
    temp_reading sensors[TEMP_INFO_SENSORS];
    uint32_t query_status;
    uint32_t count;  // entries filled
};

struct volt_reading {
    double expected;  // nominal supply voltage
    double measured;
    uint32_t reserved;
    uint32_t show;     // 0x2: not shown; 0x20: no nominal value
    const char* name;  // null: shown as "V" and the index
};

struct volt_info {
    i2c_dev* dev;
    volt_reading sensors[VOLT_INFO_SENSORS];
    uint32_t query_status;
    uint32_t count;
};

struct fan_speed_info {
    i2c_dev* dev;
    double speed[FAN_INFO_FANS];  // RPM, first fan first
    uint32_t query_status;
    uint32_t num_of_fans;
    uint8_t first_tach;  // the fan getter sets 255 before it reads
};

struct fan_direction_info {
    i2c_dev* dev;
    uint32_t direction[FAN_INFO_FANS];  // fan_direction
    uint32_t query_status;
    uint32_t num_of_fans;
};

struct fan_full_speed_info {
    i2c_dev* dev;
    uint8_t full_speed[FAN_FULL_SPEED_FANS];
    uint32_t query_status;
    uint32_t num_of_fans;
};

struct power_info {
    i2c_dev* dev;
    power_reading reading;
    double capacity;       // W, printed as "Capacity"
    uint32_t cycle_count;  // battery units only
    uint32_t query_status;
    uint32_t valid;  // 1 when a board monitor's reading was stored
};

struct fw_ver_info {
    i2c_dev* dev;
    uint16_t major;
    uint16_t minor;
    uint16_t sub_minor;
    uint16_t fourth;  // the minimum FIT version's fourth word
    uint32_t query_status;
    uint32_t valid;  // 1 once a version was read
};

struct dev_fw_ver_info {
    i2c_dev* dev;
    uint16_t fw_version;
    uint16_t part_number;  // voltage regulators
    uint32_t query_status;
};

// Alarm bits of one sensor kind: bit i of the mask belongs to sensor i.
template <int Names>
struct alarm_sensors {
    uint8_t count;
    uint8_t mask;
    const char* names[Names];
};

struct alarm_info {
    i2c_dev* dev;
    uint32_t query_status;
    const char* module_name;
    const char* module_alias;
    const char* dev_name;
    const char* dev_alias;
    alarm_sensors<VOLT_INFO_SENSORS> volt;
    alarm_sensors<1> curr;
    alarm_sensors<1> power;
    alarm_sensors<TEMP_INFO_SENSORS> temp;
    alarm_sensors<FAN_INFO_FANS> fan;
    uint32_t status_bits;
    const char* status_label;
    uint32_t inner_bits;
    const char* inner_label;
};

// The sensors of one module, by device: row j of `sensors` belongs to device entry j.
constexpr int MODULE_SENSORS_DEVS = 10;
constexpr int MODULE_SENSORS_PER_DEV = 20;

struct module_sensors_dev {
    const char* name;  // catalogue name
    uint32_t hndl;
};

struct module_sensors_info {
    uint32_t num_of_devs;
    uint32_t num_of_sensors[MODULE_SENSORS_DEVS];
    const char* module_name;
    const char* module_alias;
    module_sensors_dev devs[MODULE_SENSORS_DEVS];
    sensor_info sensors[MODULE_SENSORS_DEVS][MODULE_SENSORS_PER_DEV];
};

// FRU-carrying subsystems of a tree, by kind.
struct system_frus_info {
    uint64_t boards;  // system and chassis boards
    uint64_t spines;
    uint64_t leaves;
    uint64_t fans;
    uint64_t power_supplies;
    uint64_t batteries;
    uint64_t other_boards;  // board types 33, 38, 39, 61, 84 and 86
};

// ---- Query record of a kernel-driven device ----

enum sysfs_value_kind : uint8_t {
    SYSFS_VAL_DOUBLE = 0,
    SYSFS_VAL_INT = 1,
    SYSFS_VAL_HEX32 = 2,
    SYSFS_VAL_BYTES3 = 3,
    SYSFS_VAL_HEX16 = 4,
    SYSFS_VAL_BYTE = 5,
    SYSFS_VAL_ARRAY = 6,
    SYSFS_VAL_TEXT = 7,
};

constexpr int SYSFS_QUERY_ENTRIES = 64;

struct sysfs_query_entry {
    union {
        double dval;
        int64_t ival;
        uint32_t hex32;
        uint16_t hex16;
        uint8_t bytes[32];
        char text[32];
    } value;
    uint8_t kind;   // sysfs_value_kind
    uint8_t count;  // bytes of an array value
    uint32_t show;  // bit 0: print the entry
    uint32_t unit;  // unit_suffix_name
    const char* name;
    uint8_t alarm;
};

// Zeroed by the caller; the drivers append entries and advance the count.
struct sysfs_query_info {
    sysfs_query_entry entries[SYSFS_QUERY_ENTRIES];
    uint32_t count;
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
