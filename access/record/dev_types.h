#pragma once

// One row per device type: everything the device layer knows of a type before its driver
// is involved. The printed name, the description, the register-offset width, the families
// the type belongs to, the kind of catalogue data the tree hands its driver, and the
// driver's create and destroy. A new chip is one row here plus its driver files.

#include <cstdint>
#include <memory>

#include "access/record/driver_state.h"
#include "common/status.h"

struct i2c_dev;

// Families a device type belongs to; the type predicates of the device layer answer from
// these bits.
enum dev_type_family : uint32_t {
    DT_GPIO = 1u << 0,          // GPIO expander
    DT_CPLD = 1u << 1,          // a CPLD of the chassis
    DT_PINS = 1u << 2,          // carries named pins the tree reads and drives
    DT_LPC = 1u << 3,           // served over the LPC window once bound to its catalogue row
    DT_ASIC = 1u << 4,          // switch or bridge ASIC
    DT_ASIC_DRIVER = 1u << 5,   // fans and temperatures served by the switch-ASIC driver
    DT_ASIC_CLIENT = 1u << 6,   // switch ASIC with a kernel client of its own
    DT_RAW_WRITE = 1u << 7,     // takes raw register writes (switches, bridges, CPLD muxes)
    DT_PSEUDO_FW = 1u << 8,     // firmware access through another device
    DT_PINLESS = 1u << 9,       // a pin read answers 0 and leaves the value alone
    DT_DESC_ACCESS = 1u << 10,  // the description names the access kind ("%s")

    // What the device layer can read or drive on a device of the type; the capability
    // predicates answer from these.
    DT_FIT_MIN_VER = 1u << 11,     // switch ASIC with a minimum FIT firmware version
    DT_FAN_SPEED = 1u << 12,       // reads fan speeds
    DT_FAN_CTRL = 1u << 13,        // sets fan power
    DT_FAN_THRESHOLDS = 1u << 14,  // keeps fan-speed thresholds of its own
    DT_VOLT = 1u << 15,            // reads voltages
    DT_TEMP = 1u << 16,            // reads temperatures
    DT_POWER_SUPPLIED = 1u << 17,  // reads the power it supplies (power-supply side)
    DT_POWER_CONSUMED = 1u << 18,  // reads the power the board consumes
    // A board-side monitor whose consumed-power reading the ZM186 module does not wire up.
    DT_POWER_CONSUMED_NOT_ZM186 = 1u << 19,
    DT_POWER_REPORT = 1u << 20,  // gives the per-device power report
    DT_ALARM = 1u << 21,         // reports alarm words
    DT_BATTERY = 1u << 22,       // a battery backup unit
    DT_FW_BURN = 1u << 23,       // takes a firmware image
    DT_VPD = 1u << 24,           // holds the FRU (VPD) data of its module
    // Answers the kernel-driver question of the capability layer. The monitors that moved
    // to kernel drivers later (LM5066, the 48 V brick, LM90, TPS53679) are served through
    // attribute files too but were never added to this answer; nothing asks it.
    DT_SYSFS = 1u << 25,
    DT_QD_KW = 1u << 26,  // switch or network-adapter ASIC of the QD line (FTN is not counted)
};

// What the tree hands a type's driver at open (`drv_data` of id_open).
enum class dev_data : uint8_t {
    any,            // whatever the board has; kept untyped
    gpio_topology,  // the expander's pin table
    adm_regs,       // the voltage-requirement records (the tree's run-time copy)
    fan_info,       // the fan description
    adm1191_info,   // the power monitor's limits
    cpld_map,       // the register map (the tree's run-time copy)
    max_adc_info,   // the converter's channel table
    attr_rows,      // the kernel driver's attribute rows
    quenta_blocks,  // the module's block-length table
    ltc4151_info,   // the monitor's row, read in place
};

// Creates the driver state of a device from the catalogue data; a driver without state
// leaves `state` empty.
using dev_create_fn = tavik_status (*)(i2c_dev* dev, const void* data, std::unique_ptr<driver_state>* state);
// Releases what the create made. The result is not checked: closing goes on regardless.
using dev_destroy_fn = void (*)(i2c_dev* dev, std::unique_ptr<driver_state> state);

struct dev_type_row {
    uint32_t type = 0;
    const char* name = nullptr;
    const char* desc = nullptr;  // null: the device layer cannot open the type
    uint8_t width = 0;           // register-offset width in bytes; 0 leaves the record's width alone
    uint32_t families = 0;
    dev_data data = dev_data::any;
    const char* lpc_row = nullptr;   // LPC types: the catalogue row whose bus id is the window base
    const char* lpc_desc = nullptr;  // LPC types: the description once bound; null keeps the own
    dev_create_fn create = nullptr;  // null: the record keeps the catalogue data as `data`
    dev_destroy_fn destroy = nullptr;
};

// The row of a type, or null past the last type.
const dev_type_row* dev_type_row_of(uint32_t type);
// Whether the type belongs to every family in `families` (false for an unknown type).
bool dev_type_has(uint32_t type, uint32_t families);

// The named exceptions to the rows.
// The remote fan boards (89, 90) carry a TMP102 that their fan CPLD serves: its own driver
// is not run there.
bool dev_type_runs_driver(uint32_t type, uint32_t board_type);
// Power-supply and battery kinds whose close with the keep flag releases only the state
// and leaves the kernel client in place.
bool dev_type_keeps_kernel_client(uint32_t type);

// The driver the dispatch runs for a type: the row's, unless a test replaced it.
struct dev_type_driver {
    dev_create_fn create;
    dev_destroy_fn destroy;
};
dev_type_driver dev_type_driver_of(uint32_t type);

// For tests: runs `driver` instead of the row's for one type while the object lives.
class dev_type_driver_override {
public:
    dev_type_driver_override(uint32_t type, dev_type_driver driver);
    ~dev_type_driver_override();
    dev_type_driver_override(const dev_type_driver_override&) = delete;
    dev_type_driver_override& operator=(const dev_type_driver_override&) = delete;

private:
    uint32_t type_;
};
