#pragma once

// Small questions the management interface asks the tree about a record: how it was
// opened, its ports and power bookkeeping, its FRU and the system EEPROM, and its children
// by name or alias.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;
struct fru_block_fields;

tavik_status st_get_full_open(subsystem* subsys, uint8_t* full_open);
tavik_status st_get_system_type(subsystem* subsys, uint32_t* type);
tavik_status st_get_num_of_ext_ports(subsystem* subsys, int32_t* count);
tavik_status st_get_last_power_status(subsystem* subsys, uint8_t* status);
tavik_status st_set_last_power_status(subsystem* subsys, uint8_t status);
// What the application says of the module's presence, taken as is; a WARDEL_BBU_PS module keeps
// its own (the call still answers TAVIK_OK).
tavik_status st_set_presence_status(subsystem* subsys, uint8_t present);
tavik_status st_get_is_bad_fru(subsystem* subsys, uint8_t* bad);
// The module's own FRU blocks read at detection (not a copy: the record owns them). A fatal
// module answers TAVIK_FATAL_SUBSYSTEM and one without power TAVIK_POWERED_OFF_SUBSYS before
// its FRU status is looked at; a FRU that could not be read answers that status.
tavik_status st_get_fru(subsystem* subsys, fru_block_fields** blocks, int32_t* count);
// The FRU blocks read at detection and the status of that read, whatever the module's
// state now; the blocks stay the record's.
tavik_status st_get_fru_fields(subsystem* subsys, const fru_block_fields** blocks, int32_t* count,
                               int32_t* fru_status);
// The module's main bus number.
tavik_status st_get_parent_bus_num(subsystem* subsys, uint16_t* bus);

// The FRU of the subsystem's device `dev_name`, read now; the caller frees the blocks with
// fru_free_fields. A FRU that does not decode is not a failure: its status goes to
// *fru_status.
tavik_status st_get_fru_info(subsystem* subsys, const char* dev_name, fru_block_fields** out, int32_t* count,
                             int32_t* fru_status);
// The chassis FRU: from the system-image EEPROM when the board has one, else the board's
// own FRU. The caller frees the blocks with fru_free_fields. A dry run writes nothing.
tavik_status st_get_system_eeprom(subsystem* subsys, fru_block_fields** out, int32_t* count,
                                  int32_t* fru_status);

// A copy the caller owns (freed with fru_free_fields).
tavik_status copy_fru_info(fru_block_fields** out, int32_t* out_count, const fru_block_fields* fields,
                           int32_t count);

// Direct children only, first match: by hierarchical name, or by the alias of the slot row.
// None matches: TAVIK_NOT_EXIST_SUBSYS.
tavik_status st_get_subsytem_by_name(subsystem* subsys, const char* hier_name, uint32_t* hndl);
tavik_status st_get_subsystem_hndl_by_alias(subsystem* subsys, const char* alias, uint32_t* hndl);

// The record that holds the device.
tavik_status id_get_parent_subsystem(i2c_dev* dev, subsystem** out);
