#pragma once

// Handles and look-ups of the system tree, the member-map wrappers, the module-name hash,
// the record predicates and the name tables shared by the tree and its callers.

#include <cstdint>

#include "common/status.h"
#include "tree/subsystem.h"

struct mh_map;

// ---- Handles ----

// dhndl: the owning subsystem's shndl in the high byte, the device index in the low byte.
inline uint8_t st_dhndl_subsys(uint32_t dhndl) {
    return static_cast<uint8_t>((dhndl >> 8) & 0xFF);
}
inline uint8_t st_dhndl_index(uint32_t dhndl) {
    return static_cast<uint8_t>(dhndl & 0xFF);
}

tavik_status st_init_subsystem_status(subsystem_status* status, uint8_t is_present, uint8_t is_powered_on,
                                      uint8_t is_fatal, uint8_t is_ignored, uint8_t index,
                                      int32_t power_value, uint8_t ha_open, int32_t system_type,
                                      uint8_t ignore_fru, uint8_t full_open, uint8_t is_bad_fru,
                                      uint8_t use_interrupts, uint8_t master_mode, uint8_t asic_index_base,
                                      uint8_t no_hw, uint8_t given_system_type, int32_t open_flags);

// 255 answers the root itself; any other handle is looked up among the root's children.
tavik_status st_get_global_subsystem_by_hndl(subsystem* root, uint32_t shndl, subsystem** out);
// The low byte of the handle among the subsystem's children.
tavik_status st_get_subsystem_by_hndl(subsystem* subsys, uint32_t shndl, subsystem** out);
tavik_status st_get_i2c_dev_by_hndl(subsystem* subsys, uint32_t dhndl, i2c_dev** out);
tavik_status st_get_global_i2c_dev_by_hndl(subsystem* root, uint32_t dhndl, i2c_dev** out);

// ---- Member-map wrappers ----

tavik_status st_hash_get_member(mh_map* map, uint32_t key, void** out);
tavik_status st_hash_set_subsystem(subsystem* parent, subsystem* child);
// A missing map gives an empty list and 0.
tavik_status st_hash_get_list_wrapper(mh_map* map, void*** list, int32_t* count);
tavik_status st_get_children_list(subsystem* subsys, subsystem*** list, int32_t* count);
tavik_status st_get_devs_list(subsystem* subsys, i2c_dev*** list, int32_t* count);
// Forgets the children list; the list belongs to the member map.
tavik_status st_free_subsys_list(subsystem* subsys);

// ---- Predicates ----

// The root opened as a dry run, a direct child of such a root, or any record of a tree
// whose context is in dry run.
bool st_is_dryrun(const subsystem* subsys);
// Not present, fatal, ignored or with a bad FRU.
bool st_is_disabled(const subsystem* subsys);
// Disabled, or its module state is off.
bool st_is_unusable(const subsystem* subsys);
// 0 or 4 give 0 (off), 1 or 3 give 1 (on), anything else 2 (no power control).
uint8_t st_pwr_value_to_state(int32_t power_value);
// The status itself for the FRU-content statuses, else 0.
tavik_status st_is_fru_content_error(tavik_status status);

// ---- Module-name hash ----

// Module-name row of the catalogue: the table ends with the row whose index is negative.
struct st_module_name_row {
    const char* name;
    int32_t index;
    int32_t kind;  // 3 leaves, 2 spines, 11 the end row
};
constexpr int32_t ST_MODULE_KIND_LEAF = 3;
constexpr int32_t ST_MODULE_KIND_SPINE = 2;
constexpr int32_t ST_MODULE_KIND_END = 11;

extern const st_module_name_row g_module_name_rows[ST_MODULE_NAME_ROWS];

void list_init(st_list_node* node);
void list_add_head(st_list_node* node, st_list_node** head);

// Byte sum of the first (at most three) characters, masked to 0..7.
uint8_t st_module_hash_key(const char* name);
tavik_status st_module_hash_init(st_module_hash* hash);
// *out is the row of that exact name, or null; always 0.
tavik_status st_module_hash_find(const char* name, const st_module_hash* hash,
                                 const st_module_name_row** out);

// ---- Switch instances ----

// One I2C multiplexer of a board found at open.
struct st_switch_inst {
    char name[40];
    i2c_dev* dev;
};
tavik_status st_find_switch_by_name(const st_switch_inst* rows, uint32_t count, const char* name,
                                    i2c_dev** out);

// ---- Name tables ----

enum led_color : uint32_t {
    LED_NONE = 0,
    LED_YELLOW = 1,
    LED_GREEN = 2,
    LED_RED = 4,
    LED_BLUE = 8,
    LED_RBLINK = 0x10,
    LED_YBLINK6 = 0x20,
    LED_GBLINK6 = 0x40,
    LED_BBLINK = 0x80,
    LED_RBLINK6 = 0x100,
    LED_CPLD_CONTROL = 0x200,
    LED_YBLINK = 0x10001,
    LED_GBLINK = 0x20002,
};

enum fatal_reason : uint8_t {
    MODULE_OK = 0,
    ASIC_BAD_HEALTH = 1,
    ASIC_PROBE_FAILED = 2,
    ASIC_GO_BIT_STUCK = 3,
    ASIC1_FW_STUCK = 4,
    ASIC2_FW_STUCK = 5,
    ASIC_HCR_ACCESS_FAILED = 6,
    VPD_CORRUPT = 7,
    BAD_FAN_ON_PS = 8,
    BAD_UCD_DEVICE = 9,
    BAD_HOTSWAP_DEVICE = 10,
    BAD_BRICK_DEVICE = 11,
    BAD_ACDC_DEVICE = 12,
    MODULE_FATAL_GENERAL = 13,
};
constexpr int FATAL_REASON_COUNT = 14;
constexpr int RESET_SIGNAL_COUNT = 18;

// Query codes of the tree's walk over a subtree.
enum db_access : uint32_t {
    DB_FIND_DEV = 0,
    DB_FIND_INT_DEV = 1,
    DB_FIND_INT_SUBSYSTEM = 2,
    DB_DEVS_NAMES_LIST = 3,
    DB_DEVS_LIST = 4,
    DB_SUBSYSTEMS_NAMES_LIST = 5,
    DB_SUBSYSTEMS_LIST = 6,
    DB_GET_TEMP = 7,
    DB_GET_VOLT = 8,
    DB_GET_VOLT_SENSORS = 9,
    DB_GET_FAN_SPEED = 10,
    DB_SUBSYSTEM_PORTS = 11,
    DB_GET_POWER = 12,
    DB_GET_POWER_CONSUMRES = 13,
    DB_GET_FW_VER = 14,
    DB_GET_SUBSYS_DETACH_NUM = 15,
    DB_GET_I2CDEVS_DETACH_NUM = 16,
    DB_GET_MIN_FIT_VER = 17,
    DB_GET_ALARM = 18,
    DB_GET_BATTERY = 19,
    DB_GET_BATTERY_FW_VER = 20,
    DB_GET_PS_FW_VER = 21,
    DB_GET_POWER_CONSUMRES_FAE = 22,
};
constexpr int DB_ACCESS_COUNT = 23;

// "NA" for a value without a name (colour combinations have none).
const char* led_color_name(uint32_t value);
const char* fatal_reason_name(int value);
const char* reset_signal_name(int value);
// Null for a code above 22.
const char* db_access_name(uint32_t code);
