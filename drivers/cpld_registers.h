#pragma once

// The steps of the CPLD driver's versions and field upgrade (drivers/cpld.h declares the
// entry points): how a CPLD is reached for its version, which register holds it, and the
// programmer that updates it.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct i2c_dev;
struct subsystem;
struct subsystem_devs_info;

// The module's CPLD names from its catalogue descriptor: the CPLD devices of the module must
// match the descriptor's names in number, and be at most four (else TAVIK_BAD_SUBSYSTEM). The
// list is cleared first.
tavik_status cpld_list_from_desc(const subsystem_devs_info& desc, subsystem* subsys, dev_name_list* list);

// The version register of a CPLD by its kind (board type 33 has it at 33 whatever the kind);
// TAVIK_UNSUPPORTED_DEV for a kind without one.
tavik_status cpld_get_ver_reg_index(uint32_t subsys_type, i2c_dev* dev, uint8_t* offset);
// A firmware-access CPLD's place in its switch ASIC's CPLD chain.
uint8_t get_cpld_idx(const i2c_dev* dev);
// 1 for a firmware-access CPLD, whose version only its switch ASIC can tell.
int cpld_version_via_asic(uint32_t dev_type, uint8_t bus_type);
// The switch ASIC's index on the board types whose CPLDs sit beside one; any other type
// answers TAVIK_ERROR with index 0.
tavik_status cpld_find_asic_dev(subsystem* subsys, uint32_t unused, uint8_t* asic_idx);
// The version of CPLD `cpld_idx` of the chain, asked of the module's switch ASIC.
tavik_status cpld_get_ver_by_msci(subsystem* subsys, uint8_t asic_idx, uint8_t cpld_idx, uint8_t* version);

tavik_status cpld_fu_load_jtag_module(subsystem* subsys);
// "CPLD_TOR", "CPLD_PORT1", "CPLD_PORT2" (as prefixes) are positions 1 to 3 of the JTAG chain.
tavik_status cpld_fu_parse_name(subsystem* unused, const char* cpld_name, uint32_t* position);
// Selects the chain position on the top-of-rack CPLD.
tavik_status id_fu_cpld_select(subsystem* subsys, i2c_dev* unused_dev, const char* unused_name,
                               uint32_t position);
// Runs the board's programmer with the image path as one argument.
tavik_status cpld_fu_run_update_cmd(subsystem* subsys, uint32_t dev_type, const char* image_path,
                                    uint32_t position, uint8_t asic_idx);
