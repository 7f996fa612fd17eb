#pragma once

// The children of a root: one per slot row of the chassis, the presence and power of a
// slot, the battery-to-supply pairing and the subsystem-type groups.

#include <cstdint>

#include "common/status.h"
#include "tree/subsystem.h"

struct system_extra_info;
struct st_switch_inst;
struct i2c_dev;

tavik_status st_create_subsystems(subsystem* subsys, st_switch_inst* switches, uint32_t num_of_switches,
                                  uint8_t ignore_fru, uint8_t use_int, uint8_t master_mode, uint8_t dryrun,
                                  char** bad_list, uint32_t bad_count, uint8_t given_system_type);
tavik_status create_subsystem_from_info(subsystem* parent, subsystem** out, const subsystem_slot* slot,
                                        char** bad_list, uint32_t bad_count, char** ignore_list,
                                        int32_t ignore_count, const system_extra_info* system_desc,
                                        uint8_t ignore_fru, uint8_t use_int, uint8_t master_mode,
                                        uint8_t asic_base, uint8_t dryrun, uint8_t given_system_type);

// ---- Presence and power of a slot ----
tavik_status st_check_subsys_pres(subsystem* parent, subsystem* child, const subsystem_slot* slot,
                                  uint8_t mode, uint8_t* present, uint8_t* reset_mode);
tavik_status st_check_presence_through_host(subsystem* ps, uint8_t mode, uint32_t* bbu_index,
                                            uint8_t* present);
tavik_status st_check_subsys_pwr_on(subsystem* parent, const subsystem_slot* slot, uint8_t* powered,
                                    int32_t* power_value);
// The first of the parent's power GPIOs that carries the module's power pin;
// TAVIK_UNKNOWN_SUBSYSTEM_NAME when none does.
tavik_status st_get_subsys_pwr_gpio(subsystem* parent, const char* module_name, i2c_dev** out);
tavik_status pre_init_bbu_ps_dependency(subsystem* parent, const subsystem_slot* slot, uint8_t* present);
tavik_status post_init_bbu_ps_dependency(subsystem* battery);

// ---- Subsystem-type groups: 0 in the group, TAVIK_UNSUPPORTED_SUBSYS outside ----
tavik_status st_is_sw_pwr_blade_type(uint32_t type);
tavik_status st_is_pwr_pin_blade_type(uint32_t type);
tavik_status st_check_blade_type(uint32_t type);
tavik_status st_check_subsys_blade_type(const subsystem* subsys);
tavik_status st_is_ps_or_bbu_type(uint32_t type);
tavik_status st_support_total_power_supply(uint32_t type);

// ---- Names ----
// 0 when found, TAVIK_NOT_EXIST_SUBSYS when not.
tavik_status st_find_slot_by_name(const subsystem_slot* slots, uint32_t count, const char* name);
tavik_status st_is_name_in_list(char* const* names, uint32_t count, const char* name);
tavik_status st_check_listed_modules_exist(char* const* names, uint32_t count, const subsystem_slot* slots,
                                           uint32_t num_slots, int32_t system_type);
tavik_status update_last_pointed_module_from_name(subsystem* subsys, const char* name);
tavik_status update_last_pointed_module(subsystem* parent, const subsystem* child);
// Keeps the pointer, not a copy.
tavik_status st_set_display_name(subsystem* subsys, const char* name);

// The interrupt id of a module: its handle.
tavik_status st_get_subsystem_int_id(const subsystem* subsys, uint8_t* out);
// 1 for the board types whose pins and devices a CPLD manages; other types answer 3.
tavik_status st_has_cpld_mgmt(const subsystem* subsys, uint32_t* out);
// The board types whose devices sit behind CPLD management (st_has_cpld_mgmt's list), without
// its debug line.
bool st_is_cpld_managed_type(uint32_t type);
