#pragma once

// Which board sits in a slot and which chassis the root is, and the switch inventory of a
// board made right after its devices.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct subsystem_devs_info;
struct system_extra_info;
struct st_switch_inst;

tavik_status st_detect_current_module(subsystem* subsys, uint8_t read_fru, uint8_t index,
                                      subsystem_devs_info* desc);
tavik_status st_detect_current_system(subsystem* subsys, system_extra_info* system_desc);
// 0 for the board types whose type is never taken from their FRU.
int st_is_fru_detect_type(uint32_t type);

// One entry per I2C multiplexer device of the record, in device order; free with
// st_free_switches_info.
tavik_status st_get_switches_info_inst(subsystem* subsys, st_switch_inst** list, uint32_t* count);
tavik_status st_free_switches_info(st_switch_inst* list);
tavik_status st_set_slot_num_gp(subsystem* subsys);
