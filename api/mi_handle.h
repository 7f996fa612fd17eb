#pragma once

// The management handle: every caller of the management interface opens one, and it owns
// the system tree, the system FRU read at open and the lock that serialises module power
// changes and refreshes, until it is closed.

#include <cstdint>
#include <mutex>

#include "common/status.h"

struct bus_stream;
struct subsystem;
struct subsystem_slot;
struct fru_block_fields;

constexpr int MI_MAX_BAD_MODULES = 64;

// Open flags (the front end's option bits).
constexpr int32_t MI_OPEN_WITHOUT_MODULES = 0x1;
constexpr int32_t MI_OPEN_NO_FRU_DETECT = 0x2;
constexpr int32_t MI_OPEN_SINGLE_BOARD = 0x4;  // the system type argument is a board type
constexpr int32_t MI_OPEN_HA = 0x8;
constexpr int32_t MI_OPEN_USE_INT = 0x20;
constexpr int32_t MI_OPEN_MASTER_MODE = 0x40;
constexpr int32_t MI_OPEN_DRY_RUN = 0x80;
constexpr int32_t MI_OPEN_GIVEN_SYS_TYPE = 0x100;

struct mi_bad_module {
    char* name;  // heap copy
    int32_t count;
};

struct mi_handle {
    bus_stream* mfile = nullptr;
    int32_t system_type = 0;
    bus_stream* mfile2 = nullptr;
    subsystem* root = nullptr;
    uint8_t owns_streams = 0;
    // The chassis FRU, one element per decoded block; freed with fru_free_fields.
    fru_block_fields* sys_fru = nullptr;
    int32_t sys_fru_count = 0;  // blocks
    mi_bad_module bad_modules[MI_MAX_BAD_MODULES] = {};
    int32_t num_of_bad_modules = 0;
    int32_t sys_fru_status = 0;
    // Not recursive: the tree locks it only around calls that never lock it again.
    std::mutex mutex;
    uint64_t open_arg = 0;
};

// Opens the bus devices at the given paths (the second may be null) and then the handle,
// which closes them at its close.
tavik_status mi_open(mi_handle** out, int32_t system_type, const char* main_path, const char* second_path,
                     int32_t flags, char** ignore_modules, int32_t ignore_count, uint64_t open_arg);
// Up to 4 attempts of mi_opend_int; before a retry the bus is probed, and a stuck bus ends
// the open at once. A dry run skips the probe.
tavik_status mi_opend(mi_handle** out, int32_t system_type, bus_stream* mfile, bus_stream* mfile2,
                      uint8_t owns_streams, int32_t flags, char** ignore_modules, int32_t ignore_count,
                      uint64_t open_arg);
// One attempt; on failure nothing stays allocated and *out is null.
tavik_status mi_opend_int(mi_handle** out, int32_t system_type, bus_stream* mfile, bus_stream* mfile2,
                          uint8_t owns_streams, int32_t flags, char** ignore_modules, int32_t ignore_count,
                          uint64_t open_arg);
tavik_status mi_create_db(mi_handle* handle, int32_t flags, char** ignore_modules, int32_t ignore_count);
tavik_status mi_fill_system_desc(int32_t system_type, subsystem_slot* row, uint8_t single_board);
tavik_status mi_update_system_info(mi_handle* handle);
tavik_status mi_read_system_fru(mi_handle* handle);
tavik_status mi_set_auto_detect(mi_handle* handle);
tavik_status auto_detect_sys_type(mi_handle* handle);

tavik_status mi_close(mi_handle* handle);
tavik_status mi_closed(mi_handle* handle);
tavik_status free_bad_modules(mi_bad_module* entries, int32_t count);
// Index of the entry of that exact name; TAVIK_NOT_EXIST_SUBSYS when there is none.
tavik_status find_bad_module(const mi_bad_module* entries, int32_t count, const char* name, int32_t* index);

// ---- Module power: each finds the subsystem and forwards to the tree ----
// "Child" calls look the handle up among the root's children only (255 is refused by the child
// map); the supply switch and the power cycle also take 255 for the root. The tree takes the
// handle's mutex itself, so none of these may be called while holding it.
// The module state byte of a child of the root.
tavik_status mi_get_module_power_state(mi_handle* handle, uint32_t shndl, uint8_t* state);
tavik_status mi_set_module_power_state(mi_handle* handle, uint32_t shndl, uint8_t state);
tavik_status mi_set_module_power_on_start(mi_handle* handle, uint32_t shndl);
tavik_status mi_set_module_power_on_complete(mi_handle* handle, uint32_t shndl);
// Powers the listed children on with one wait.
tavik_status mi_pwr_on_modules(mi_handle* handle, const uint32_t* shndls, int32_t count);
tavik_status mi_power_ps_module(mi_handle* handle, uint32_t shndl, uint8_t state);
tavik_status mi_power_cycle_subsystem(mi_handle* handle, uint32_t shndl);
// 0 for a leaf or spine card type, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status mi_check_blade_type(uint32_t subsystem_type);
// The ignore-semaphore byte of both records.
tavik_status mi_set_ignore_sem(subsystem* a, subsystem* b, uint8_t value);

// ---- Reopen after an open without modules ----
// Counts the module the tree reached last as bad when the root is not fully open: a module
// counted three times is left out of the next reopen. At most 64 modules are kept.
tavik_status copy_last_pointed_subsystem_in_partial_open(mi_handle* handle, subsystem* root);
// Builds the root's children again (modules counted bad three times left out) and the system
// information; up to 4 attempts, the bus probed for a stuck state before each retry. An ignore
// list is refused.
tavik_status mi_reopen(mi_handle* handle, char** ignore_modules, int32_t ignore_count);
tavik_status mi_reopen_int(mi_handle* handle, char** ignore_modules, int32_t ignore_count);
// Resets every I2C multiplexer and forgets the channels the tree had selected.
tavik_status mi_reset_i2c_tree(mi_handle* handle);
// Resets the bus after a failed open or reopen, counting the module the tree reached last as
// bad first.
tavik_status mi_reset_i2c_bus(mi_handle* handle);

// ---- Refresh ----
// The periodic scan of the root's children (the tree takes the handle's mutex per child).
tavik_status mi_refresh_subsystems(mi_handle* handle, uint32_t* changed, uint32_t capacity,
                                   int32_t* changed_count, uint32_t* bad, int32_t* bad_count, uint32_t* good,
                                   int32_t* good_count);
// One module, under the handle's mutex: reopened as it is; forced, with `reprobe` re-probing
// only its kernel clients; after a presence interrupt, reopened when its presence changed
// (`changed`, may be null, says whether it was).
tavik_status mi_refresh_one_subsystem(mi_handle* handle, uint32_t shndl);
tavik_status mi_refresh_one_subsystem_force(mi_handle* handle, uint32_t shndl, uint8_t reprobe);
tavik_status mi_refresh_one_subsystem_presence_change(mi_handle* handle, uint32_t shndl, uint8_t present,
                                                      uint8_t* changed);
