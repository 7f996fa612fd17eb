#pragma once

// CPLDs: pin and register model, pin operations, registers, versions and field upgrade
// (device types 30, 35 to 42, 55, 71, 75, 80, 88).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "access/record/driver_state.h"
#include "common/status.h"
#include "drivers/driver_records.h"

struct cpld_reg_map;   // register map of one CPLD (the tree's run-time copy)
struct cpld_reg_info;  // one register row of a map
struct gpio_pin_info;  // one pin row of a CPLD map
struct gpio_int_comp;

constexpr int CPLD_NAME_BUCKETS = 16;

// Pin rows of one bucket, in the order a search visits them: the row indexed last first.
using cpld_bucket = std::vector<const gpio_pin_info*>;

// Name indexes over the pin rows of one register map, kept beside the map because the
// catalogue rows are constant. Pin names index both pin tables, component and object names
// only the component table. They depend on the map alone, so a tree builds one per map and
// its CPLDs that use the map share it.
struct cpld_pin_index {
    cpld_pin_index() = default;
    explicit cpld_pin_index(const cpld_reg_map& map);
    std::array<cpld_bucket, CPLD_NAME_BUCKETS> by_pin;
    std::array<cpld_bucket, CPLD_NAME_BUCKETS> by_comp;
    std::array<cpld_bucket, CPLD_NAME_BUCKETS> by_obj;
};

struct cpld_state : driver_state {
    const cpld_pin_index* index = nullptr;      // the tree's index of the map, or own_index; null: no rows
    std::unique_ptr<cpld_pin_index> own_index;  // for a CPLD that belongs to no tree
    uint8_t mode = 0;                           // access kind given at creation; kept, not read
    uint8_t slave = 0;
    uint32_t type = 0;            // dev_type; kept, not read
    i2c_dev* dev = nullptr;       // owning device, borrowed
    cpld_reg_map* map = nullptr;  // the tree's copy: register cache and LED images live there
};

// Search modes of cpld_search_by.
enum cpld_search_mode : uint8_t {
    CPLD_SEARCH_PIN = 0,   // by pin name
    CPLD_SEARCH_COMP = 1,  // by component, filtered by role (NC: any role)
    CPLD_SEARCH_OBJ = 2,   // by object name, walking the given table
    CPLD_SEARCH_LED = 3,   // every pin of one LED
};

// `mode`: access kind 1 (CPLD_MGMT over I2C), 2 (CPLD_MODULE) or 3.
tavik_status cpld_create(i2c_dev* dev, cpld_reg_map* map, uint32_t type, uint8_t mode, uint8_t slave,
                         std::unique_ptr<driver_state>* state);
tavik_status cpld_destroy(std::unique_ptr<driver_state> state);
// A bare state without indexes; `context` must be given and is not read.
tavik_status cpld_init(std::unique_ptr<driver_state>* state, const void* context, uint32_t type);
void cpld_exit(std::unique_ptr<driver_state> state);

// Bucket 0..15 of a name: its first three characters count.
uint8_t cpld_name_hash(const char* name);
// Finds pin rows by name (cpld_search_mode). Nothing found is no error: *out is null. The LED
// mode fills `leds` from *count on (at most `capacity` records in all; one pin more fails
// before it is written) and needs the three text buffers of LED_INFO_FIELD_SIZE bytes or more.
tavik_status cpld_search_by(i2c_dev* dev, const gpio_pin_info* rows, const cpld_reg_map* map,
                            const char* name, uint8_t mode, uint32_t type, char* led_name, char* color,
                            char* level, led_pin_info* leds, int32_t* count, uint32_t capacity,
                            const gpio_pin_info** out);
// The first register row whose name begins with `name`.
tavik_status cpld_get_reg_by_name(cpld_reg_map* map, const char* name, cpld_reg_info** out);
// Walks a pin table from its first row for the component: TAVIK_UNSUPPORTED_SUBSYS when absent.
tavik_status cpld_get_pin_by_comp(const gpio_pin_info* rows, const char* comp, const char** pin,
                                  const gpio_pin_info** out);
tavik_status cpld_get_pin_conv_by_comp(const gpio_pin_info* rows, const char* comp,
                                       const gpio_pin_info** out);
// The register type and access (0 read, 1 write, 3 reserved) that serve a pin role.
tavik_status cpld_convert_pin_type_to_reg_type_and_access(uint32_t role, uint32_t* reg_type, uint8_t* access);
// The CPLD kinds whose pins and registers this driver serves (74 included, 39 and 41 not);
// the device table's family answer is com_is_cpld_type.
int cpld_is_cpld_type(uint32_t type);
int cpld_is_led_pin_type(uint32_t type);
int cpld_is_over_current_type(uint32_t reg_type);
tavik_status cpld_reg_init(cpld_state* cpld);

// `mask` 0xFF: `value` is the bit (0 or 1) of the row. Any other mask is a nibble value put at
// shift `value` (0, 4, or 8 for the whole byte, which writes it back unchanged).
tavik_status cpld_set_pin_value(cpld_state* cpld, cpld_reg_map* map, const gpio_pin_info* row, uint8_t value,
                                uint8_t mask);
// Read-modify-write of one bit: mode 1 sets it to *value, mode 0 only reads.
tavik_status cpld_get_set_pin(i2c_dev* dev, const char* name, uint8_t* value, uint32_t unused, uint32_t mode,
                              const gpio_pin_info* row);
// The same on register row `index` at address `addr`; a set that the cache shows done is skipped,
// a cached 0xFF only when the chip says so again (write_back.h).
tavik_status cpld_get_set_pin_fast(i2c_dev* dev, uint32_t unused, uint32_t mode, uint8_t index, uint8_t bit,
                                   uint8_t addr, uint8_t* value);
tavik_status cpld_set_general_purpose_regs(cpld_state* cpld);
// The board's one PSU status LED shows the worse of both supplies; the pins see a virtual
// register with one nibble per supply. `mode` 1 reads, 0 writes.
tavik_status cpld_led_wardel_fixup(cpld_state* cpld, const gpio_pin_info* row, uint8_t mode, uint8_t* byte);
tavik_status cpld_get_bit_val_by_name(i2c_dev* dev, const char* name, uint8_t mode, uint8_t* value);

tavik_status cpld_get_pin_val_by_name(i2c_dev* dev, const char* name, uint8_t* value);

// Register bytes already read during one run of pin reads, of CPLDs (by register row) and of
// expanders (by register address). A caller that reads many pins spread over a few registers
// (every LED of a board) reads each register once.
struct cpld_read_memo {
    struct entry {
        const i2c_dev* dev;
        uint8_t reg;  // index of the register row
        uint8_t byte;
    };
    std::vector<entry> entries;
};
// cpld_get_pin_val_by_name, taking the pin's register from `memo` when it was read in this
// run, and adding it there when it is read now. A pin behind a fix-up is always read.
tavik_status cpld_get_pin_val_by_name_memo(i2c_dev* dev, const char* name, cpld_read_memo* memo,
                                           uint8_t* value);
tavik_status id_cpld_init(i2c_dev* dev);
tavik_status id_cpld_get_input_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
// The same, each register read once per `memo` (null: always read).
tavik_status id_cpld_get_input_val_by_comp_memo(i2c_dev* dev, const char* comp, cpld_read_memo* memo,
                                                uint8_t* value);
// The level an output pin drives: it tells whether the pin is to be written, so a register read
// as 0xFF is taken only when the chip says so again (write_back.h); reads that do not settle
// answer TAVIK_CR_ERROR.
tavik_status id_cpld_get_output_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
tavik_status id_cpld_get_conf_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* direction);
tavik_status id_cpld_get_present(i2c_dev* dev, const char* comp, uint8_t* present);
// Whether a module's power-on line (active low) is on; its register is read as for an output.
tavik_status id_cpld_check_pwr_on(i2c_dev* dev, const char* comp, uint8_t* powered);
tavik_status id_cpld_get_pin_by_comp(i2c_dev* dev, const char* comp, const char** pin);
tavik_status id_cpld_find_comp_with_type(i2c_dev* dev, const char* comp, uint32_t role);
tavik_status id_cpld_find_pwr_pin(i2c_dev* dev, const char* comp);
tavik_status id_cpld_set_pin(i2c_dev* dev, const char* name, uint32_t role, uint8_t value);
tavik_status id_cpld_susbsytem_set_pin_value(subsystem* subsys, const char* comp, int32_t value);
tavik_status id_cpld_up_pwr_on(i2c_dev* dev, const char* comp, uint8_t on);
tavik_status id_cpld_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value);
// `capacity`: the records left in the caller's array; one pin more fails before it is written.
tavik_status id_cpld_up_led_pins(i2c_dev* dev, const char* led, led_pin_info* pins, int32_t* count,
                                 uint32_t role, uint32_t capacity);
tavik_status id_cpld_set_default_pins(i2c_dev* dev, const void* context);
tavik_status id_cpld_dev_set_default_pins(i2c_dev* dev, const gpio_pin_info* rows);
tavik_status id_cpld_init_pin(i2c_dev* dev, const char* pin);
tavik_status id_cpld_up_out(i2c_dev* dev, uint8_t on);
tavik_status id_cpld_config_input_pin_by_comp(i2c_dev* dev, const char* comp);
tavik_status id_cpld_get_pin_val_by_comp_and_type(i2c_dev* dev, const char* comp, uint32_t role,
                                                  uint8_t* value);
// The count is a byte, as the interrupt loop keeps it.
tavik_status id_cpld_get_all_int_comp_info(i2c_dev* dev, gpio_int_comp* comps, uint8_t* count, uint8_t* flag);
tavik_status id_cpld_get_slot_num(i2c_dev* dev, uint8_t* slot);
tavik_status id_cpld_get_int_mask(i2c_dev* dev, uint32_t role, const char* comp, uint32_t* mask);
tavik_status id_cpld_set_pin_conf(i2c_dev* dev, const char* name, uint8_t direction);
tavik_status id_cpld_update_int_cache(i2c_dev* dev);
tavik_status id_cpld_clean_input_cashe(i2c_dev* dev);

tavik_status id_cpld_read_reg(i2c_dev* dev, const char* reg, uint8_t* value);
tavik_status id_cpld_write_reg(i2c_dev* dev, const char* reg, uint8_t* value);
tavik_status id_cpld_write_reg_with_mask(i2c_dev* dev, const char* reg, uint8_t keep_mask, uint8_t* value);
tavik_status id_cpld_toggle_reg(i2c_dev* dev, const char* reg, uint8_t keep_mask, uint32_t unused);
tavik_status id_cpld_get_version(i2c_dev* dev, uint8_t cpld_num, uint8_t offset, uint8_t* version);
tavik_status id_cpld_get_pn(i2c_dev* dev, uint8_t cpld_num, uint8_t offset, uint16_t* pn);
tavik_status id_cpld_set_upgrade(i2c_dev* dev, uint8_t cpld_num, uint8_t enable);
tavik_status get_all_cplds(subsystem* root, subsystem* subsys, dev_name_list* list);
tavik_status id_get_cpld_version(subsystem* subsys, const char* cpld_name, uint8_t* version);
// The image path goes to the programmer as one argument, never through a shell.
tavik_status id_update_cpld(subsystem* subsys, const char* cpld_name, const char* image_path);
