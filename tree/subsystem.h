#pragma once

// The records of the system tree: one `subsystem` per node (the chassis root and one child
// per module slot), its `subsystem_status` block and the small records it embeds.

#include <cstdint>
#include <memory>

#include "common/status.h"
#include "tree/st_device_services.h"
#include "tree/subsystem_slot.h"

struct i2c_dev;
struct i2c_dev_desc;
struct bus_stream;
struct mh_map;
struct fru_block_fields;
struct sys_irq_sock;
struct st_led_rec;
struct qsfp_port_row;
struct gpio_group_map;
struct irq_map;
struct wd_map;
struct cpld_reg_map;
struct st_module_name_row;
struct TreeContext;

// The root of every tree; children carry 1 .. 254.
constexpr uint8_t ROOT_SHNDL = 255;

constexpr int ST_MAX_PWR_GPIOS = 10;
constexpr int ST_MAX_INT_SRC_GPIOS = 10;
constexpr int ST_MAX_BUS_RESET_DEVS = 4;
constexpr int ST_MAX_SWITCHES = 15;
constexpr int ST_SWITCH_VBUSES = 24;
constexpr int ST_MAX_CMDIF_HNDLS = 7;
constexpr int ST_MAX_ASICS = 4;
constexpr int ST_LAST_MODULE_NAME_LEN = 40;
constexpr int ST_IRQ_LINES = 3;
constexpr int ST_IRQ_LINE_NAME_LEN = 64;
constexpr int ST_MODULE_HASH_BUCKETS = 8;
constexpr int ST_WATCHDOGS = 4;

struct subsystem_status {
    uint8_t is_present;
    uint8_t is_powered_on;  // 0 off, 1 on, 2 no power control
    uint8_t is_fatal;
    uint8_t is_ignored;
    uint8_t pair_busy;
    uint8_t index;  // position among modules of its kind (power supply or fan index)
    uint8_t full_open;
    uint8_t ha_open;
    uint8_t no_hw;  // the tree was opened as a dry run: no device is touched
    uint8_t given_system_type;
    int32_t power_value;
    int32_t system_type;
    uint8_t ignore_fru;
    uint8_t is_bad_fru;
    uint8_t use_interrupts;
    uint8_t master_mode;  // chassis I2C master mode
    uint8_t post_switch_mode;
    uint8_t removed_switch;
    uint8_t health;
    uint8_t fw_stuck;
    uint8_t probe_failed;
    uint8_t fatal_reason;
    uint8_t asic_index_base;
    uint8_t master_mode_obtained;
    char** ignore_list;
    int32_t ignore_count;
    uint8_t simulated;  // the presence byte of the last interrupt event; printed by refresh
    int32_t open_flags;
};

// Open-flag bits of the management interface that the tree reads.
constexpr int32_t ST_OPEN_NO_CHILDREN = 0x200;

// One I2C multiplexer of a subsystem; it owns ST_SWITCH_VBUSES virtual buses.
struct st_switch_entry {
    uint32_t upper_switch_id;
    uint32_t switch_id;
    uint32_t first_vbus;
};

// The module-name hash of a root: one node per row of the catalogue's module-name table,
// linked into one of eight buckets. The catalogue rows stay constant; the links live here.
struct st_list_node {
    st_list_node* next;
    st_list_node** pprev;  // the link that points at this node
};

struct st_module_hash_node {
    st_list_node link;  // first member: a bucket walk casts the list node back
    const st_module_name_row* row;
};

constexpr int ST_MODULE_NAME_ROWS = 57;  // L01..L36, S01..S20 and the end row

struct st_module_hash {
    st_list_node* heads[ST_MODULE_HASH_BUCKETS];
    st_module_hash_node nodes[ST_MODULE_NAME_ROWS];
};

struct subsystem {
    uint8_t shndl = 0;
    bus_stream* mfile = nullptr;   // main bus stream, handed to every device
    bus_stream* mfile2 = nullptr;  // second bus stream (may be null)
    uint16_t bus_num = 0;
    mh_map* subsystems_map = nullptr;  // key: child shndl
    mh_map* i2c_devs_map = nullptr;    // key: device index
    i2c_dev** i2c_devs_list = nullptr;
    subsystem** subsystems_list = nullptr;
    int32_t num_of_subsystems = 0;
    uint8_t num_of_leaf_slots = 0;
    uint8_t num_of_spine_slots = 0;
    int32_t num_of_i2c_devs = 0;
    char* hier_name = nullptr;  // owned
    const char* display_name = nullptr;
    subsystem_slot slot = {};  // the type is replaced by the detected one
    uint8_t hw_rev = 0;
    subsystem_status status = {};

    uint8_t hot_swapped = 0;
    uint8_t reset = 0;
    uint8_t last_pwr_status = 0;
    uint8_t bad_fru_repeat = 0;
    uint8_t presence_collected = 0;
    uint8_t bus_recovery = 0;
    uint16_t fru_power1 = 0;
    uint16_t fru_power2 = 0;
    uint64_t bus_fail_count = 0;

    const qsfp_port_row* qsfp_ports = nullptr;
    uint32_t num_of_ports = 0;
    uint32_t side = 4;  // 2 first management board, 3 second, 4 not known
    const char* main_spine = nullptr;
    const char* other_main_spine = nullptr;
    uint8_t two_mgmt = 0;
    uint8_t expected_geo_addr = 0;

    i2c_dev* fru_eeprom = nullptr;
    i2c_dev* custom_fru_eeprom = nullptr;
    i2c_dev* slot_num_gp = nullptr;
    i2c_dev* qsfp_res_gp = nullptr;
    i2c_dev* qsfp_sel_gp = nullptr;
    i2c_dev* fan_ctrl_dev = nullptr;
    i2c_dev* bus_reset_gp = nullptr;  // "RESET_SYS_GP", whose pin "I2C_RESET" resets the bus
    i2c_dev* first_int_gp = nullptr;
    i2c_dev* st_pwr_gpios[ST_MAX_PWR_GPIOS] = {};
    i2c_dev* st_int_src_gpios[ST_MAX_INT_SRC_GPIOS] = {};
    i2c_dev* bus_reset_devs[ST_MAX_BUS_RESET_DEVS] = {};
    uint32_t num_of_bus_reset_devs = 0;

    // The module's FRU blocks: one owner, freed with fru_free_fields (which clears the pointer).
    fru_block_fields* fru_fields = nullptr;
    int32_t num_of_fru_fields = 0;  // blocks
    int32_t fru_status = 0;
    int32_t num_of_leds = 0;
    st_led_rec* leds = nullptr;

    i2c_dev* sem_dev = nullptr;  // the catalogue never names one
    uint8_t ignore_sem = 0;
    uint8_t sem_in_use = 0;  // the semaphore is held ("in use")
    uint8_t sem_flag = 0;

    // The system EEPROM's FRU blocks, owned like the module's.
    fru_block_fields* sys_fru_fields = nullptr;
    int32_t num_of_sys_fru_fields = 0;  // blocks

    uint8_t ha_enabled = 0;
    uint8_t other_cpu_reset = 0;
    uint8_t other_cpu_pwr_off = 0;
    char last_pointed_module[ST_LAST_MODULE_NAME_LEN] = {};

    st_switch_entry switches[ST_MAX_SWITCHES] = {};
    uint32_t num_of_switches = 0;
    uint32_t leaf_count = 0;

    subsystem* parent = nullptr;
    subsystem* dependent = nullptr;    // the battery unit hosted by this power supply
    subsystem* depended_on = nullptr;  // the power supply hosting this battery unit
    i2c_dev* alert_dev = nullptr;      // also the module's power-supply device
    // The board's catalogue device rows, set by the tree before it opens the devices: the
    // device layer looks rows up by name in them (the LPC binding of a CPLD at its open).
    const i2c_dev_desc* dev_rows = nullptr;
    uint32_t num_of_dev_rows = 0;
    uint32_t num_of_asics = 0;
    i2c_dev* cmdif_hndl[ST_MAX_CMDIF_HNDLS] = {};
    st_expected_volt_fn exp_volt_cb = nullptr;
    void* exp_volt_ctx = nullptr;
    double exp_core_volt = 0.0;  // 0.0 not asked yet, -1.0 asking failed
    uint8_t has_cpld_mgmt = 0;
    const gpio_group_map* gpio_grp_map = nullptr;
    uint32_t num_of_gpio_grp = 0;
    // The module-name hash of a root with management slots (null elsewhere).
    std::unique_ptr<st_module_hash> module_hash;
    uint8_t leaf_pwr_bits[5] = {};   // L01..L36
    uint8_t spine_pwr_bits[3] = {};  // S01..S20

    char irq_lines[ST_IRQ_LINES][ST_IRQ_LINE_NAME_LEN] = {};
    uint64_t int_cap_real = 0;
    const irq_map* irq_map_sys = nullptr;
    const irq_map* irq_map_def = nullptr;
    const wd_map* wd_map_row = nullptr;
    sys_irq_sock* nl_hndl = nullptr;
    int32_t irq_line = 0;
    uint8_t irq_bus_type = 0;
    uint8_t irq_card_type = 0;
    int wd_fd[ST_WATCHDOGS] = {-1, -1, -1, -1};  // kept-open watchdog devices, -1 none

    const cpld_reg_map* cpld_map = nullptr;
    uint8_t bbu_present = 0;
    uint8_t pending_refresh = 0;  // the second battery-dependency flag
    uint64_t open_arg = 0;
    uint8_t subscribed = 0;
    uint32_t system_class = 0;

    // Power-supply module fields written by the power-supply drivers.
    uint8_t no_fan = 0;
    uint8_t compute_power = 0;
    uint16_t fru_capacity = 0;  // watts
    double ps_curr_gain = 0.0;  // 0.0 stands for 0.0977
    double ps_curr_offset = 0.0;
    double ps_temp_gain = 0.0;
    uint16_t ps_rated_power = 0;
    // An older external supply's exact kind (8, 41 or 55) from its FRU; 0 for any other
    // module. The slot copy keeps the catalogue type that the look-ups select by.
    uint32_t ps_exact_type = 0;

    // Run-time state of the whole tree (shared by every record of one tree).
    TreeContext* tree = nullptr;
};
