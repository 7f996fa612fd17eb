#pragma once

// Fixed maps of the bus layer: management board <-> chassis type, the management identifier
// of a FRU EEPROM (HW_MGT_ID) to a board or chassis type, leaf line cards, the offset width
// of FRU EEPROMs, and the interrupt signal of a component by its name.

#include <cstddef>
#include <cstdint>

#include "common/status.h"

// The end-of-list signal id of interrupt event lists; also the answer for an unknown name.
constexpr uint32_t NO_SIGNAL_ID = 0xFEDC;

// Several chassis share a management board: forward takes the first chassis of the board,
// backward the board of the chassis.
tavik_status com_get_sys_type_by_mgmt(uint32_t mgmt_subsys_type, uint32_t* sys_type);
tavik_status com_get_mgmt_by_sys_type(uint32_t sys_type, uint32_t* mgmt_subsys_type);

tavik_status com_get_subsys_type_by_hw_mgt_id(uint32_t hw_mgt_id, uint32_t* subsys_type);
tavik_status com_get_sys_type_by_hw_mgt_id(uint32_t hw_mgt_id, uint32_t* sys_type);

// 0 for a leaf line-card type, 1 for any other.
int com_is_leaf_subsys_type(uint32_t subsys_type);

tavik_status com_get_addr_width_of_fru_eeprom(uint32_t dev_type, uint8_t* width);

// Terminates the text at buf[size - 1] (the text is at most size - 1 characters long) and
// cuts the blanks at its end. Writes nothing outside buf[0 .. size - 1].
int com_trim_trailing_blanks(char* buf, size_t size);

// The interrupt signal id of a component such as "psu2", "spine19" or "doorbell": 0 with
// the id, or 1 with NO_SIGNAL_ID for a name of no known component.
int com_get_signal_index_by_name(const char* name, uint32_t* index, uint32_t sys_type, int event_num);
