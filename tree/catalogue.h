#pragma once

// The hardware catalogue: for every chassis (system type) its slots, and for every board or
// module (subsystem type) its devices and the tables its drivers read: pins and registers
// of CPLDs and GPIO expanders, attribute tables of kernel-driven chips, fan, voltage and
// power monitor descriptions, interrupt and watchdog maps.
//
// All of it is constant. Rows that the hardware code changes while it runs (CPLD register
// caches, pin indexes, ADM1024 requirement rows, battery-test stage status) are copied into
// the tree's run-time state (tree/tree_context.h) before they are changed.

#include <cstdint>

#include "access/bus/sysfs_dev.h"
#include "access/record/i2c_dev.h"
#include "common/status.h"
#include "tree/subsystem_slot.h"

struct subsystem;
struct fru_map_row;
struct bbu_stage_cond;

// ---- Device rows ----

constexpr uint8_t NO_MUX_BUS = 0xFF;
constexpr uint8_t BUS_TYPE_NONE = 0xFF;  // CPU sensors: no bus at all

// Detachable byte of a device row.
constexpr uint8_t DEV_FIXED = 0;
constexpr uint8_t DEV_ON_SECOND_BUS = 2;  // on bus 0 of the second bus stream
constexpr uint8_t DEV_FIXED_17 = 17;
constexpr uint8_t DEV_FIXED_32 = 32;

// Presence kinds of a slot (low byte of subsystem_slot::is_detachable).
constexpr uint16_t SLOT_FIXED = 0;
constexpr uint16_t SLOT_PLUGGABLE = 1;
constexpr uint16_t SLOT_THROUGH_HOST = 64;
constexpr uint16_t SLOT_PLUGGABLE_HEALTH = 128;

// ---- GPIO expanders ----

struct gpio_pin_row {
    const char* pin;   // "p.b": port digit, a point, bit digit
    uint32_t role;     // pin_type
    uint32_t value;    // level at initialisation; on interrupt-info rows the mask bit
    const char* comp;  // component; "NAME:COLOUR:LEVEL" on LED pins; "" when none
    const char* desc;  // net name
};

struct gpio_topology {
    const char* name;  // the expander's device name
    uint32_t num_pins;
    const gpio_pin_row* pins;
};

// ---- CPLDs ----

// Replaces the register access of a pin (the PSU LED of boards with one PSU status LED).
enum cpld_fixup_kind : uint8_t {
    CPLD_FIXUP_NONE = 0,
    CPLD_FIXUP_LED_WARDEL = 1,
};

struct gpio_pin_info {
    const char* obj_name;  // object or GPIO group: "BRD_CTRL_GP", "INT_GP", "CPLD_TOR", "GEN_PURP", "N/E"
    const char* pin_name;  // equivalent GPIO pin spec "p.b", or "N/E"
    const char* cmp_name;  // component: "PS1", "FAN3", "STATUS:RED:H", "FAN1:0:DIR" ...
    uint32_t type;         // pin role 0..20, or a register type; CPLD_PIN_END ends a table
    uint8_t pin_ind;       // index of the register row
    uint8_t bit_num;       // 0..7 a bit; with a value code: 0 low nibble, 4 high nibble, 8 byte
    uint8_t value;         // 0xFF single bit; else the nibble value (LED colour code)
    uint8_t cpld_ind;      // 1..4: the CPLD of the chain holding the pin
    cpld_fixup_kind fixup;
};
constexpr uint32_t CPLD_PIN_END = 41;
constexpr uint8_t CPLD_PIN_BIT = 0xFF;

// Register types beyond the pin roles.
enum cpld_reg_type : uint32_t {
    REG_WATCHDOG = 12,
    REG_EVENT = 21,
    REG_MASK = 22,
    REG_GEO_ADDR = 24,
    REG_GEN_PURPOSE = 25,
    REG_AGGR_STATUS = 26,
    REG_AGGR_MASK = 27,
    REG_FIELD_UPGRADE = 29,
    REG_TEST = 31,
    REG_RESERVED = 33,
};

struct cpld_reg_info {
    const char* name;  // "CPLD1_VER_REG", "Reset_REG_1", "Field_Upgrade_REG", "RSVD" ...
    uint8_t work_val;  // run-time image while a pin changes (may be preset)
    uint8_t last_val;  // run-time: the value last read or written
    uint8_t is_upd;    // run-time: last_val is valid
    uint8_t addr;
    uint32_t reg_type;
    uint8_t rw_access;  // 0 read-only, 1 read/write, 3 reserved
    uint8_t reg_def;    // default value
    uint8_t rsvd[6];
    const char* group;
};

// In the catalogue everything a map points to is constant. A tree hands its drivers its own
// copy (st_tree_cpld_map, tree/tree_context.h), whose rows are not: only there may the register
// cache and the LED fix-up images be written.
struct cpld_reg_map {
    const char* name;  // the CPLD's device name
    uint8_t num_regs;
    uint16_t bus;
    const gpio_pin_info* cmp_pins;      // component pin table (may be null)
    const gpio_pin_info* gp_pins;       // general-purpose pin table (may be null)
    const uint32_t* reset_cause_masks;  // three masks, or null
    const cpld_reg_info* regs;          // num_regs rows, indexed by position
};

// A map and the pin rows that the chassis gives it.
struct cpld_pin_map_pair {
    const cpld_reg_map* map;
    const gpio_pin_info* pins;
};

// ---- Fans ----

struct fan_tach_info {
    uint8_t tach_id;   // also the fan's position
    uint8_t pulses;    // per revolution, 1..4
    double max_speed;  // RPM
    uint8_t min_percent;
};

constexpr int FAN_INFO_MAX_FANS = 10;
struct fan_info {
    const char* name;  // fan device name: "FAN1", "MGMT/FAN1"
    uint8_t flag;
    uint8_t num_fans;
    fan_tach_info fans[FAN_INFO_MAX_FANS];
};

struct fan_ctrl_info {
    const char* fan_name;   // a device of this subsystem
    uint8_t in_parent;      // 1: the controller is a device of the parent
    const char* ctrl_name;  // "QD", "HDB", "FAN" ...
    uint8_t pwm_reg;        // PWM register; also the default tachometer value
};

// Where a fan of a hosting board sits: fan position, tachometer, key (index, bus or handle).
struct hosted_slot_row {
    uint8_t fan_pos;
    uint8_t tach;
    uint8_t key;
};

// ---- Voltage and power monitors ----

struct adm_volt_req {
    const char* reg_name;  // "VCC", "V2_5_EXT2", ...; "AR_SZ", "BUSDEV" in rows 8 and 9
    double expected;       // 1000.0: not monitored, ends the list
    uint32_t mode;         // 0/1 fixed, 2 dynamic, 5 ask the subsystem, 0xFF asking failed
    double dyn_expected;
    const char* sensor_name;
    uint32_t show;
};
constexpr int ADM_REQ_ROWS = 10;
struct adm_regs_info {
    adm_volt_req rows[ADM_REQ_ROWS];
};

struct ltc4151_info {
    const char* name;  // the device's name
    double nominal_volt;
    double rsense;  // ohm
};

struct adm1191_info {
    uint8_t slave;
    uint8_t cmd;
    uint8_t alert_en;
    uint8_t alert_th;
    uint8_t ctrl;
    double nominal_volt;
    double rsense;
    uint32_t num_rows;  // in the first row
};

enum adc_chan_kind : uint32_t {
    ADC_CHAN_PLAIN = 0,
    ADC_CHAN_VCCSA_SEL = 1,
    ADC_CHAN_MUXED = 4,
    ADC_CHAN_SKIP = 5,
    ADC_CHAN_AUTO = 6,
    ADC_CHAN_VARIABLE = 7,
    ADC_CHAN_PS1_12V = 8,
    ADC_CHAN_PS2_12V = 9,
    ADC_CHAN_PS1_CURR = 10,
    ADC_CHAN_PS2_CURR = 11,
};

struct adc_name_slot {
    const char* name;
    uint32_t flags;  // 0x1 shown, 0x20 current, 0x40 fixed-supply voltage, 0x100 no totals, 0x8000 empty
};

struct adc_volt_chan {
    const char* net;
    uint8_t num_cand;
    double expected[4];  // 65535.0 in empty slots
    double coef[4];      // volts per count
    adc_chan_kind kind;
    adc_name_slot names[4];
};

// One MAX1160x monitor of a board; a table of them per board.
struct max_adc_info {
    uint8_t bus_id;  // the device row's parent bus: the key
    uint8_t setup;
    uint8_t config;
    uint8_t num_chans;
    const adc_volt_chan* chans;
    uint8_t num_entries;  // in the first entry
    uint8_t mux_reg;
    uint8_t mux_mask;
    uint8_t mux_shift;
    uint8_t num_passes;
    uint8_t chan_map[32];
    uint8_t read_len;  // 0: one byte per channel
};

// ---- Small rows ----

struct mgmt_slot_row {
    uint8_t cpld_addr;  // main switch address identifying the board; 0xFF: by geographical address
    const char* display_name;
    const char* main_spine;
    uint32_t side;
    uint8_t geo_addr;
};

constexpr int SLAVE_ADDR_MAX = 20;
struct slave_addr_array {
    const char* name;
    uint32_t count;
    uint8_t addrs[SLAVE_ADDR_MAX];
};

struct qsfp_temp_row {
    const char* name;
    double warn;
    double crit;
};

struct qsfp_port_row {
    const char* name;  // the cage's device and the component of its select and reset pins
    uint8_t port;
};

constexpr int INIT_GPIO_MAX_PINS = 50;
struct init_gpio_row {
    const char* dev;
    uint8_t num_pins;  // 255: the whole device
    const char* pins[INIT_GPIO_MAX_PINS];
};

struct switch_row {
    uint32_t bus;
    uint32_t first_vbus;
    uint32_t word;
};

struct ps_index_row {
    const char* slot;
    uint8_t index;
};

struct gpio_group_map {
    const char* group;
    const char* dev;
};

struct battery_pair_row {
    const char* bbu_slot;
    const char* bbu_dev;
    const char* ps_slot;
    const char* ps_dev;
};

// ---- Interrupts and watchdogs ----

struct irq_reg_ref {
    uint8_t dev_idx;  // index into the board's CPLD names
    uint8_t lo;
    uint8_t hi;
};

constexpr int IRQ_MAP_ROWS = 44;
constexpr int IRQ_ROW_SIGNALS = 8;
struct irq_signal_row {
    irq_reg_ref status;
    irq_reg_ref event;
    irq_reg_ref mask;
    uint8_t masking;
    uint16_t sig[IRQ_ROW_SIGNALS];
};

struct irq_map {
    uint32_t int_id;
    uint8_t bus_type;
    uint8_t card_type;
    uint64_t int_cap_avail;
    irq_signal_row rows[IRQ_MAP_ROWS];
};

constexpr int WD_MAP_MAX = 4;
struct wd_map {
    uint8_t bus_type;
    uint8_t card_type;
    uint8_t wd_num;
    uint32_t cap_avail;
    uint8_t dev_id[WD_MAP_MAX];  // device id (low byte) of the device holding each watchdog
};

// Interrupt-line configuration: up to 3 bytes, 1 line present, 0 absent, 255 end.
constexpr uint8_t IRQ_LINE_END = 255;

// ---- Battery test ----

struct bbu_stage_action {
    uint8_t offset;
    uint16_t mask;
    uint16_t length;
    uint16_t pattern;
    uint16_t attr;
};

// The part of a stage that a stage handler reaches.
struct bbu_stage_cond {
    uint16_t dev_type;
    uint32_t word1;
    uint32_t word2;
    uint8_t status;  // run-time
    uint8_t fault_status;
    bbu_stage_action write;
    bbu_stage_action readback;
    bbu_stage_action fault;
    uint32_t period_us;
    uint32_t polls;
};

using bbu_stage_handler = tavik_status (*)(i2c_dev* dev, bbu_stage_cond* cond, int32_t* threshold);

struct bbu_test_stage {
    uint8_t bus_type;
    bbu_stage_handler handler;
    bbu_stage_cond cond;
    const char* banner;
};
constexpr int BBU_TEST_STAGES = 7;

// ---- Descriptors ----

// What the catalogue holds for a chassis. Everything points into the catalogue.
struct system_extra_info {
    const subsystem_slot* slots;
    uint32_t num_of_slots;
    uint8_t num_of_leaf_slots;
    uint8_t num_of_spine_slots;
    const gpio_topology* gpio_info;
    uint32_t num_of_gpio_info;
    const ps_index_row* ps_index;
    uint32_t num_of_ps_index;
    const gpio_group_map* gpio_grp_map;
    uint32_t num_of_gpio_grp;
    uint32_t num_of_cpld_pairs;
    const cpld_pin_map_pair* cpld_pairs;
    const irq_map* irq_map_sys;
    uint32_t irq_bus_type;
    uint8_t irq_card_type;
    const battery_pair_row* battery_pairs;
    uint32_t num_of_battery_pairs;
    uint32_t system_class;
};

// What the catalogue holds for one board or module type.
struct subsystem_devs_info {
    const i2c_dev_desc* devs;
    uint32_t num_of_devs;
    const gpio_topology* gpio_info;
    uint32_t num_of_gpio_info;
    const adm_regs_info* adm_info;  // no count: the first record's "AR_SZ" row
    const fan_info* fans;
    uint32_t num_of_fans;
    const fru_map_row* fru_map;
    uint32_t num_of_fru_map;
    const char* const* leds;
    uint32_t num_of_leds;
    const mgmt_slot_row* mgmt_slots;
    uint32_t num_of_mgmt_slots;
    const slave_addr_array* slave_addrs;
    uint32_t num_of_slave_addrs;
    const qsfp_temp_row* qsfp_temps;
    uint32_t num_of_qsfp_temps;
    const char* sem_dev_name;  // never filled
    const ltc4151_info* ltc4151;
    const char* first_int_gp_name;
    const char* const* pwr_gpios;  // the set-up device list; the first carries the pins
    uint32_t num_of_pwr_gpios;
    const char* const* int_src_gpios;
    uint32_t num_of_int_src_gpios;
    const init_gpio_row* init_gpios;
    uint32_t num_of_init_gpios;
    const fan_ctrl_info* fan_ctrls;
    uint32_t num_of_fan_ctrls;
    const hosted_slot_row* hosted_slots;
    uint32_t num_of_hosted_slots;
    const adm1191_info* adm1191;
    const switch_row* switches;
    uint32_t num_of_switches;
    const int32_t* quenta_blocks;
    uint32_t num_of_quenta_blocks;  // must be 31 where a QUENTA row needs it
    const cpld_reg_map* cpld_map1;
    uint32_t num_of_cpld_map1;
    const cpld_reg_map* cpld_map2;
    uint32_t num_of_cpld_map2;
    const char* const* cpld_names;
    uint32_t num_of_cpld_names;
    const max_adc_info* max_adc;
    uint32_t num_of_max_adc;
    const sysfs_attr_row* ucd9224_attrs;
    const sysfs_attr_row* tps53679_attrs;
    const sysfs_attr_row* lm87_attrs;
    const sysfs_attr_row* pmbus_ps_attrs;
    const sysfs_attr_row* sbs_bbu_attrs;
    const sysfs_attr_row* lm5066_attrs;
    const sysfs_attr_row* brick_attrs;
    const sysfs_attr_row* lm90_attrs;
    const bbu_test_stage* bbu_stages;
    uint32_t num_of_bbu_stages;
    const char* const* bus_reset_devs;  // the CPLD multiplexers reset with the bus, at most 4
    uint32_t num_of_bus_reset_devs;
};

// What a board's look-up sets on its record and its tree besides the descriptor.
struct board_settings {
    uint8_t has_cpld_mgmt;
    const gpio_group_map* gpio_grp_map;
    uint32_t num_of_gpio_grp;
    const qsfp_port_row* qsfp_ports;
    uint32_t num_of_ports;
    uint8_t asic_count;                // 0: leave it
    const cpld_reg_map* cpld_tor_map;  // the CPLD_TOR register map of the board
    const uint8_t* irq_lines;          // interrupt-line configuration, or null
    const irq_map* irq_map_row;
    uint8_t irq_bus_type;
    uint8_t irq_card_type;
    const wd_map* wd_map_row;
    uint8_t reset_cpld_mux;  // read the CPLD multiplexer register (outside dry run)
};

// ---- Look-ups ----

// A test seam: when set, the board look-up asks it first, and any answer but TAVIK_OK is the
// look-up's answer (a board missing from the catalogue). Null in production.
using st_board_lookup_hook_fn = tavik_status (*)(uint32_t type, uint32_t parent_type);
void st_set_board_lookup_hook(st_board_lookup_hook_fn fn);

// The board of `type` on a board of `parent_type` (SUBSYS_UNKNOWN without a parent): a pure
// look-up, no message. TAVIK_UNSUPPORTED_SUBSYS for a type without a case; type 103 gives
// an empty descriptor.
tavik_status st_lookup_subsystem_devs_info(uint32_t type, uint32_t parent_type, subsystem_devs_info* desc,
                                           board_settings* settings);

// The descriptor of the subsystem's current type; applies the board's settings to the
// record and to its tree. Logs and answers TAVIK_UNSUPPORTED_SUBSYS for a type without case.
tavik_status get_subsystem_devs_info(subsystem* subsys, subsystem_devs_info* desc);
// The drivers ask the same through st_get_subsystem_devs_extra_info (tree/st_device_services.h).

// Logs and answers TAVIK_UNSUPPORTED_SYS for a type without case.
tavik_status get_system_extra_info(uint32_t system_type, system_extra_info* desc);

tavik_status set_subsystem_irq_lines(subsystem* subsys, const uint8_t* config);
tavik_status set_subsystem_irq_map(subsystem* subsys, const irq_map* map, uint8_t bus_type,
                                   uint8_t card_type);
tavik_status set_subsystem_irq_map_def(subsystem* subsys, const irq_map* map, uint8_t bus_type,
                                       uint8_t card_type);
tavik_status set_subsystem_wd_map(subsystem* subsys, const wd_map* map);

// TAVIK_ERROR when no row has that name.
tavik_status st_find_i2c_dev_info(const i2c_dev_desc* rows, uint32_t count, const char* name,
                                  const i2c_dev_desc** out);
tavik_status st_find_fan_info(const char* name, const fan_info* rows, uint32_t count, const fan_info** out);
tavik_status st_find_gpio_info(const char* name, const gpio_topology* rows, uint32_t count,
                               const gpio_topology** out);
tavik_status st_find_ps_index(const char* name, const ps_index_row* rows, uint32_t count, uint8_t* out);

// Whether the system type has a case of its own (without the message of the look-up). A
// system with a case may still not be buildable: its management board may have none.
bool catalogue_has_system(uint32_t system_type);
