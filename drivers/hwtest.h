#pragma once

// The user-space side of the hardware-test kernel module ("hwtest.ko"): its character device
// "/dev/hwtest", the loading of the module, and the three requests that hand it the modules
// of the chassis with the pins to exercise on each, and the HA pins of the management slot.
// Every failure is reported on standard error and answered with -1; nothing is retried or
// undone.

#include <linux/ioctl.h>

#include <cstdint>

constexpr const char* HWTEST_DEV_PATH = "/dev/hwtest";
constexpr int HWTEST_DEV_MAJOR = 241;
constexpr const char* HWTEST_PLATFORM_DIR = "/sys/devices/platform/hwtest";
// Ends with its separator: the module file name follows it directly.
constexpr const char* HWTEST_MODULE_DIR = "/lib/modules/3.10.27-ORVANEuni-m460ex/extra/hwtest/";
constexpr const char* HWTEST_MODULE_FILE = "hwtest.ko";

constexpr int HWTEST_NAME_SIZE = 8;  // 7 characters and a terminator
constexpr uint32_t HWTEST_MAX_MODULE_ENTRIES = 4;
constexpr uint32_t HWTEST_MAX_HA_ENTRIES = 11;

// Chip kinds of the expanders the module drives.
constexpr uint32_t HWTEST_CHIP_PCA9505 = 1;
constexpr uint32_t HWTEST_CHIP_PCA9555 = 2;

// Functions of a module's pins.
constexpr uint32_t HWTEST_FUNC_PRESENT = 0;
constexpr uint32_t HWTEST_FUNC_POWER = 1;
constexpr uint32_t HWTEST_FUNC_SW_POWER = 2;
constexpr uint32_t HWTEST_FUNC_RESET = 3;

// One pin as the module takes it, in host byte order.
struct hwtest_pin_entry {
    uint32_t chip_kind;
    uint32_t function;    // a module pin's function, or the HA function index (0-10)
    uint16_t bus;         // the expander's bus
    uint16_t module_bus;  // the module's main bus; 0 for an HA pin
    uint8_t addr;         // the expander's 7-bit address
    uint8_t port;
    uint8_t bit;
    uint8_t is_input;
};
static_assert(sizeof(hwtest_pin_entry) == 16);

struct hwtest_module_req {
    char name[HWTEST_NAME_SIZE];
    uint32_t count;
    hwtest_pin_entry entries[HWTEST_MAX_MODULE_ENTRIES];
};
static_assert(sizeof(hwtest_module_req) == 76);

struct hwtest_rem_req {
    char name[HWTEST_NAME_SIZE];
};
static_assert(sizeof(hwtest_rem_req) == 8);

struct hwtest_ha_req {
    uint32_t slot;  // 1 or 2
    uint32_t count;
    hwtest_pin_entry entries[HWTEST_MAX_HA_ENTRIES];
};
static_assert(sizeof(hwtest_ha_req) == 184);

constexpr unsigned long HWTEST_IOC_ADD_MODULE = _IOWR('B', 0, hwtest_module_req);
constexpr unsigned long HWTEST_IOC_REM_MODULE = _IOWR('B', 1, hwtest_rem_req);
constexpr unsigned long HWTEST_IOC_ADD_HA_FUNC = _IOWR('B', 2, hwtest_ha_req);

// Makes the device node and loads the module where needed, then opens the node: the
// descriptor, or -1. `params` (null: none) are the module's load parameters.
int hwtest_ifc_open(const char* params);
void hwtest_ifc_close(int fd);
// 0 or -1. A name is sent as its first 7 characters; counts from 1 up to the record's room.
int hwtest_ifc_add_module(int fd, const char* name, uint32_t count, const hwtest_pin_entry* entries);
int hwtest_ifc_rem_module(int fd, const char* name);
int hwtest_ifc_add_ha_func(int fd, uint32_t count, const hwtest_pin_entry* entries, uint32_t slot);
// Each does nothing when its node or platform device is there already.
int hwtest_ifc_create_dev();
int hwtest_ifc_load_module(const char* params);
// A dry run of hwtest_ifc_open: runs nothing and opens nothing, and prints
// "-I- dry run: would run <program and its words>" for each program the open would run.
void hwtest_ifc_dry_run(const char* params);
