#pragma once

// The device record: a catalogue device row, the opened device, and its open, close, bus and
// field access.

#include <cstdint>

#include "access/record/driver_state.h"
#include "common/status.h"

struct subsystem;
struct sysfs_attr;
struct cpld_read_memo;

// An i2c-dev bus device that a caller opened and keeps open (the "bus stream").
struct bus_stream {
    int fd;
};

// Access kinds of a device.
enum bus_type_code : uint8_t {
    BUS_TYPE_I2C = 0,
    BUS_TYPE_LPC = 1,
    BUS_TYPE_FW = 2,  // firmware access through another device; no bus path of its own
    BUS_TYPE_FS = 3,  // attribute files of a kernel driver
};

constexpr uint16_t LPC_CPLD_BASE = 0x2500;
constexpr uint16_t LPC_WINDOW_SIZE = 256;

// One device row of a subsystem in the hardware catalogue.
struct i2c_dev_desc {
    const char* name;
    uint32_t id;    // low byte: kernel attribute group; 0x2F: transaction-outage rule
    uint32_t type;  // dev_type
    uint8_t min_hw_rev;
    uint8_t slave_addr;  // 7-bit
    uint8_t detachable;
    uint16_t bus_id;        // parent bus (0 = the subsystem's main bus); LPC base for an LPC CPLD
    uint8_t first_mux_bus;  // 0xFF none
    uint8_t bus_type;
};

// The record of one device of a subsystem, built by id_open from its catalogue row.
struct i2c_dev {
    uint8_t index = 0;
    uint32_t hndl = 0;  // (subsystem handle << 8) | index
    i2c_dev_desc dev_info = {};
    extra_info_holder extra_info;
    bus_stream* mfile = nullptr;
    uint8_t present = 0;
    // Set once the interrupt poll reported a presence change; a record built anew starts clear.
    uint8_t presence_collected = 0;
    uint8_t main_switch = 0;
    char desc[100] = {};
    char* hier_name = nullptr;  // owned
    subsystem* parent_subsystem = nullptr;
    uint8_t switch_cache = 0xFF;
    uint8_t sem_mask = 0;
    // Temperature thresholds of the LM75, ADM1024 and TMP102 kinds, degrees Celsius: the
    // defaults given at initialisation and the ones applied last; thresh_init is 1 once the
    // defaults are in.
    double def_low_thresh = 0, def_high_thresh = 0, low_thresh = 0, high_thresh = 0;
    uint8_t thresh_init = 0;
    uint32_t fan_controller = 0;
    uint8_t fan_controller_set = 0;
    uint8_t kernel_client = 0;
    uint8_t qd_index = 0;
    uint8_t bus_type = 0;

    // Access area. I2C: bus number and offset width. LPC: bus holds the LPC base and
    // lpc_size the window size; width reads 0.
    uint16_t bus = 0;
    uint8_t width = 0;
    uint16_t lpc_size = 0;
    // Kernel-driver devices: the attribute list in catalogue row order, the binding bus, the
    // device directory recorded by the binding ("/sys/bus/i2c/devices/<bus>-00<addr>") and
    // the attribute class prefix ("power_supply/sbs-"). Sized to what they hold: a chassis
    // has hundreds of device records.
    const sysfs_attr* attr_head = nullptr;
    const sysfs_attr* attr_tail = nullptr;
    uint16_t fs_bus = 0;
    char fs_dir[40] = {};
    char fs_prefix[24] = {};

    i2c_dev* companion = nullptr;
    uint8_t device_configured = 0;
    // Failed transfers that reached the tree's bus recovery, beside the subsystem's count.
    uint64_t bus_fail_count = 0;
};

// The form of every per-device getter that the tree walks its devices with: the device
// and a result record that the caller allocated and zeroed.
using id_dev_getter = tavik_status (*)(i2c_dev* dev, void* result);

// ---- Lifecycle ----

// Opens the record of the device at `index` of `parent`'s device table from its catalogue
// row: handle, hierarchical name ("<parent_path>/<name>"), description and offset width of
// its type, and the driver state. `drv_data` is what the driver of the type is given (the
// catalogue rows of the device's kind); for the ADM1024 and CPLD kinds, whose drivers
// adjust their rows, it is the tree's run-time copy. `force` has no effect. On failure
// nothing stays allocated and *out is null.
tavik_status id_open(i2c_dev** out, uint8_t index, const i2c_dev_desc* row, bus_stream* mfile,
                     const char* parent_path, uint8_t main_switch, const void* drv_data, uint8_t sem_mask,
                     uint8_t qd_index, subsystem* parent, uint8_t force);
// Releases the driver state (with `keep`, the power-supply and battery kinds leave their
// kernel clients in place), the name and a switch ASIC's kernel client, then the record.
tavik_status id_close(i2c_dev* dev, uint8_t keep);

tavik_status id_init_type_info(i2c_dev* dev);
tavik_status id_init_extra_info(i2c_dev* dev, const void* drv_data);
tavik_status id_free_extra_info(i2c_dev* dev, uint8_t keep);
// Binds an LPC CPLD to the window base of the subsystem's catalogue row `row_name`.
tavik_status id_init_dev_lpc_base(i2c_dev* dev, const char* row_name);

// ---- Binding ----

// The bus number of the device: the I2C bus for kind 0, the binding bus for kind 3, else 0.
tavik_status id_get_parent_bus_num(const i2c_dev* dev, uint16_t* bus);
// Asks the tree for the device's bus number and stores it.
tavik_status id_init_parent_bus_num(i2c_dev* dev);
// Stores the bus and makes the device an I2C device.
tavik_status id_set_bus_num(i2c_dev* dev, uint16_t bus);
tavik_status id_set_mfile(i2c_dev* dev, bus_stream* mfile);
// Instantiates the kernel client "orvsw_minimal" of a switch ASIC when the tree's modes ask
// for it (`value` appears in the trace only; open flag 0x200 leaves the client alone). A
// dry-run tree asks the kernel for nothing. The record counts the client as its own only
// when one was really made, so its close never removes another's.
tavik_status id_add_kernel_device(i2c_dev* dev, uint32_t value, uint8_t force, uint32_t open_flags);
// Removes the switch ASIC's kernel client when this record instantiated it.
tavik_status id_cleanup_kernel_device(i2c_dev* dev);

// ---- Raw access and pins ----

tavik_status id_read_addr(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length);
// Only switches, bridges and CPLD multiplexers take raw writes; any other type answers
// TAVIK_UNSUPPORTED_DEV.
tavik_status id_write_addr(i2c_dev* dev, uint32_t offset, const uint8_t* data, uint32_t length);
// The value of a named input pin of a CPLD or GPIO expander.
tavik_status id_reg_get_pin_value(i2c_dev* dev, const char* pin, uint8_t* value);
// The same, a CPLD register read once per `memo`, so pins that share a register are taken from
// one read (null: every pin read afresh); an expander reads as id_reg_get_pin_value does.
tavik_status id_reg_get_pin_value_memo(i2c_dev* dev, const char* pin, cpld_read_memo* memo, uint8_t* value);
tavik_status id_gpio_get_slot_num(i2c_dev* dev, uint8_t* slot);
tavik_status id_gpio_clean_input_cashe(i2c_dev* dev);
tavik_status id_cleanup_gpio_cache(i2c_dev* dev);
tavik_status id_switch_clean_cashe(i2c_dev* dev);
// 0 when the expander's port holds a QSFP module of `qsfp_type`, 1 when not.
tavik_status id_gpio_check_qsfp_rule(i2c_dev* dev, uint32_t qsfp_type);

struct fan_info;
tavik_status id_qd_init_fan_info(i2c_dev* dev, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                                 const char* name, uint8_t force);
tavik_status id_qd_get_ctrl_tach_id(i2c_dev* dev, uint32_t fan_hndl, uint32_t tach, uint8_t* tach_id);

// ---- Accessors ----

tavik_status id_get_dev_hndl(const i2c_dev* dev, uint32_t* hndl);
tavik_status id_get_int_id(const i2c_dev* dev, uint8_t* index);
tavik_status id_get_parent_hndl_by_dev_hndl(uint32_t dhndl, uint32_t* shndl);
tavik_status id_get_int_id_by_dev_hndl(uint32_t dhndl, uint8_t* index);
tavik_status id_get_name(const i2c_dev* dev, const char** name);
tavik_status id_get_hier_name(const i2c_dev* dev, const char** name);
tavik_status id_get_desc(const i2c_dev* dev, const char** desc);
tavik_status id_get_type(const i2c_dev* dev, uint32_t* type);
tavik_status id_get_slv_addr(const i2c_dev* dev, uint8_t* addr);
tavik_status id_get_slave_addr(const i2c_dev* dev, uint8_t* addr);
tavik_status id_get_detachable(const i2c_dev* dev, uint8_t* detachable);
uint8_t id_is_detachable(const i2c_dev* dev);
tavik_status id_get_addr_width(const i2c_dev* dev, uint8_t* width);
tavik_status id_get_bus_id(const i2c_dev* dev, uint16_t* bus_id);
tavik_status id_get_qd_id(const i2c_dev* dev, uint8_t* qd_index);
tavik_status id_get_sem_mask(const i2c_dev* dev, uint8_t* sem_mask);
// 0 for a device of a module that is not present, whatever the device's own flag.
tavik_status id_get_present(const i2c_dev* dev, uint8_t* present);
tavik_status id_set_present(i2c_dev* dev, uint8_t present);
tavik_status id_set_fan_controller(i2c_dev* dev, uint32_t hndl);
// The assigned controller, or the device's own handle when none was assigned.
tavik_status id_get_fan_controller(const i2c_dev* dev, uint32_t* hndl);
int id_is_gpio_dev(const i2c_dev* dev);
int id_is_cpld_dev(const i2c_dev* dev);
int id_has_pins_dev(const i2c_dev* dev);
int id_is_pseudo_fw_dev(const i2c_dev* dev);
