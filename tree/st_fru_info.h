#pragma once

// The FRU fields a module keeps from its open to its close: which reader and which field
// map fit the module (own block layout, plain EEPROM offsets, PMBus block reads or a kernel
// driver's attributes), and for the older external supplies their exact kind, power and
// reading scales.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct subsystem_devs_info;
struct fru_map_row;

// The FRU fields of a module that has none yet. A module without FRU EEPROM (or without a
// field map where it needs one) opens with FRU status 3; an own-layout FRU that does not
// parse opens with the parse failure in its FRU status.
tavik_status st_init_fru_info(subsystem* subsys, const subsystem_devs_info* desc);

// The field maps, for tests that build EEPROM images against them.
struct st_fru_map {
    const fru_map_row* rows;
    uint32_t count;
};
enum class st_fru_map_id {
    vendor_a,
    vendor_b,
    own,
    bbu_ps_custom,
    ps_200g,
    older,
    older_own,
    tolvek_pmbus,
    bbu_pmbus,  // as read: each block read asks for the field and its header
};
st_fru_map st_get_fru_map(st_fru_map_id id);
