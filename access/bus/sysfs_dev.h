#pragma once

// Chips served by Linux kernel drivers: the attribute list of a device, built from its
// chip's catalogue table, its kernel client, and reading and writing one attribute at a
// time by attribute id, through the driver's files or raw over I2C.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "access/bus/kernel_client.h"
#include "access/record/driver_state.h"
#include "access/record/i2c_dev.h"
#include "common/status.h"
#include "drivers/driver_records.h"  // battery_design_info

// One row of a kernel-driver or PMBus FRU map: catalogue data whose `data` the field
// readers fill in place.
struct fru_attr_row {
    const char* name;
    uint32_t flags;  // sysfs_attr_acc: 0x1000 read raw at `command`, else the attribute `attr_id`
    uint32_t attr_id;
    uint8_t command;  // PMBus command of the field
    uint8_t size;     // bytes of the field
    uint32_t kind;    // fru_value_type
    uint8_t data[52];
};

// One row of a chip's attribute table in the catalogue.
struct sysfs_attr_row {
    uint32_t attr_id;  // 0x7FFF group header, 0xFFFF end of table
    uint32_t attr_acc;
    uint8_t offset;
    uint8_t length;
    double expect;
    double min;  // in a group header: the low byte of the device ids that use the group
    double max;
    double scale;
    uint32_t param1;
    const char* alias;
    uint32_t show;
    uint32_t param2;
};

constexpr uint32_t SYSFS_ATTR_GROUP = 0x7FFF;
constexpr uint32_t SYSFS_ATTR_END = 0xFFFF;

// Access flags of an attribute. Checked in this order: directory file, alternative hwmon
// file, raw, raw with PEC, none at all (raw at the caller's offset and length), one extra
// byte, and every other value is a file of the device's hwmon directory. The low bits
// (0x1, 0x2, 0x40) belong to the chip drivers.
enum sysfs_attr_acc : uint32_t {
    SYSFS_ACC_ALT_HWMON = 0x400,
    SYSFS_ACC_DEV_DIR = 0x800,
    SYSFS_ACC_RAW = 0x1000,
    SYSFS_ACC_EXTRA_BYTE = 0x2000,
    SYSFS_ACC_RAW_PEC = 0x4000,
    SYSFS_ACC_NO_READ_BACK = 0x8000,
};

// One entry of a device's attribute list. The list hangs off the device record
// (attr_head = first row, attr_tail = last row); entries are in catalogue row order and
// belong to the device's sysfs_dev, which may share them with other devices of its tree:
// read them, never change them.
struct sysfs_attr {
    sysfs_attr* next;
    sysfs_attr* prev;
    uint32_t attr_id;
    uint32_t attr_acc;
    uint8_t offset;
    uint8_t length;
    double expect, min, max, scale;
    uint32_t param1;
    const char* alias;  // shared with the catalogue
    uint32_t show;
    uint32_t param2;
    const char* name;  // the attribute file name, shared with the driver's name table
};

// The handle of one kernel-driven device, held by its chip driver as the device's driver
// state. It owns the entries of the device's attribute list; when it goes, so does the
// list (also when the record simply drops its driver state).
struct sysfs_dev : driver_state {
    ~sysfs_dev() override;

    i2c_dev* dev = nullptr;
    // The entries of the list, in list order. They never change once built: the devices of
    // one tree with the same attribute group and name table share them.
    std::shared_ptr<sysfs_attr[]> attrs;
    uint8_t attr_count = 0;
    uint8_t dev_added = 0;  // the kernel client exists and is bound
    uint8_t owner = 0;      // this process instantiated the kernel client
    pid_t pid = 0;          // the process that attached
    // Power-supply driver: ps_input_type and designed capacity in watts.
    uint32_t ps_input_type = 0;
    uint16_t ps_capacity = 0;
    // Battery driver: design data cache, valid once the driver has filled it.
    battery_design_info design = {};
    uint8_t design_valid = 0;
};

// Walks a device's attribute list in catalogue row order.
inline const sysfs_attr* sysfs_attr_first(const i2c_dev* dev) {
    return dev ? dev->attr_head : nullptr;
}

// Builds the handle into *state and the attribute list of the device's group of `rows`
// (the group whose header key is the low byte of the device id), and makes the device
// kernel-driven (bus_type 3). `names` is indexed by attribute id. With `attach` set and this
// process I2C master for the device, the kernel client is attached at once. On failure
// *state stays empty and nothing stays allocated.
tavik_status sysfs_dev_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows,
                              const char* driver, const char* const* names, uint8_t attach);
// Makes sure the device's kernel client exists, instantiating it when it does not.
tavik_status sysfs_dev_attach(sysfs_dev* handle, i2c_dev* dev, const char* driver);
// Removes the kernel client when this process instantiated it, then frees the list and the
// handle. The device record stays kernel-driven. A state of another driver answers
// TAVIK_UNSUPPORTED_DEV (and is freed all the same).
tavik_status sysfs_dev_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev);
// Frees the list and the handle and leaves the kernel client alone.
tavik_status sysfs_dev_free(std::unique_ptr<driver_state> state, i2c_dev* dev);

// The kernel-device handle of a driver state, or null for another driver's state.
inline sysfs_dev* sysfs_dev_of(const std::unique_ptr<driver_state>& state) {
    return dynamic_cast<sysfs_dev*>(state.get());
}

// One attribute by id. Raw attributes read or write the row's own register and length
// (at most `length` bytes), attributes without flags the caller's offset and length; file
// attributes read or write `length` bytes at `offset` of the attribute file.
tavik_status sysfs_read(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length, uint8_t slave,
                        uint8_t attr_id);
tavik_status sysfs_write(i2c_dev* dev, uint32_t offset, const uint8_t* buf, uint32_t length, uint8_t slave,
                         uint8_t attr_id);
// A raw row with a packet error code read with its code, as a write's read-back is: bytes whose
// code does not hold are read again, up to the attempts of any raw read, then TAVIK_CR_ERROR.
// For a value that goes back to the chip after a change of some bits: a short answer (a chip
// that stopped driving the bus reads 0xFF) must not be written back. *buf changes only when the
// code holds. Rows of other kinds read as sysfs_read reads them at offset 0.
tavik_status sysfs_read_checked(i2c_dev* dev, uint8_t* buf, uint32_t length, uint8_t slave, uint8_t attr_id);

// The whole text of a file attribute (at most `size` - 1 bytes, NUL-terminated): the kernel
// writes "12000\n" for 12 V and "900\n" for 0.9 V, so no fixed width fits every value. A
// raw attribute answers TAVIK_INT_ERROR; an unreadable or empty file TAVIK_CR_ERROR.
constexpr size_t SYSFS_TEXT_MAX = 32;
tavik_status sysfs_read_attr_text(i2c_dev* dev, uint8_t slave, uint8_t attr_id, char* text, size_t size);

// One FRU field of a power supply or battery unit: raw at the row's command (flag 0x1000)
// or through the attribute of the row's id. The row's data receives the bytes and, for the
// raw kind, a terminator.
tavik_status sysfs_get_fru_field(i2c_dev* dev, fru_attr_row* row);

// Voltages of a kernel-driven device's attribute list, one entry per attribute, each read
// from the attribute's file as text in the unit of its class (attr_text_to_value). A raw row answers
// TAVIK_INT_ERROR: its bytes are in the chip's own number format, which only the chip's driver decodes.
constexpr int SYSFS_VOLT_MAX = 20;
struct sysfs_volt_entry {
    const char* alias;
    double expect;
    double reading;  // volts
};
struct sysfs_volt_result {
    sysfs_volt_entry entries[SYSFS_VOLT_MAX];
    uint32_t count;
    uint32_t status;
};
tavik_status sysfs_dev_volt_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, sysfs_volt_result* result);
