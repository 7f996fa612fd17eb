#pragma once

// What a power-supply module delivers, read from its type and a few pins (power, feed,
// input-voltage class), the other management board's spine reset, and two board-type
// predicates.

#include <cstdint>

#include "common/status.h"

struct subsystem;

// The health byte of a supply's "<slot>:HEALTH" pin means "delivering" at 0 for the older
// supplies (types 8, 41 and 55) and at any other value for every other type.
bool ps_health_is_good(uint32_t type, uint8_t health);

// The type a supply's readings go by: the exact kind of an older external supply found in
// its FRU, else the board type of the record.
uint32_t st_ps_type(const subsystem* subsys);

// The watts a supply of `type` delivers in good health; the older 41 and 55 go by bit 7 of
// their "DIG_STATUS" byte. -1 for a type without a figure.
int32_t ps_supplied_watts(uint32_t type, uint8_t dig_status);
// 1 for the types whose figure and voltage class come from the "DIG_STATUS" byte.
bool ps_reads_dig_status(uint32_t type);
// The module's own "DIG_STATUS" expander byte.
tavik_status st_read_ps_dig_status(subsystem* subsys, uint8_t* byte);

// ---- Per supply: an absent module answers TAVIK_NOT_EXIST_SUBSYS ----
// The watts the supply delivers while its health is good; a supply in bad health leaves
// `power` as it was. Types without a figure answer TAVIK_UNSUPPORTED_SUBSYS.
tavik_status st_get_ps_supplied_power(subsystem* subsys, int32_t* type, int32_t* power);
// 0 feed A, 1 feed B, by the supply's number in its slot name and the chassis' split.
// Types without a feed answer TAVIK_UNSUPPORTED_SYS, a slot name that does not end in the
// number TAVIK_BAD_PARAMS.
tavik_status st_get_ps_grid(subsystem* subsys, int32_t* type, int32_t* grid);
// 1 for the higher input-voltage class; types without one answer TAVIK_UNSUPPORTED_SUBSYS.
tavik_status st_get_ps_voltage(subsystem* subsys, int32_t* type, int32_t* voltage);

// ---- The other management board's spine ----
// Holds the other spine's reset inactive (the pin "FORCE_S_RST_NON_ACTIVE_TX"); a ZM180
// board has no such pin and answers 0.
tavik_status st_set_other_spine_reset_ovrd(subsystem* subsys, uint8_t value);
// Pulses the other main spine's "SYS_RST" low for 200 us; only on a tree opened for high
// availability (else TAVIK_NO_HA), never on a ZM180 board (which answers 0).
tavik_status st_set_other_spine_sys_reset(subsystem* subsys);

// 0 for the board types whose regulators report a status, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status st_has_tps_status(subsystem* subsys);

// No board reports an interrupt digest: answers 0 and writes nothing.
tavik_status st_get_interrupts_digest(subsystem* subsys, uint32_t shndl, uint32_t* digest, uint32_t* mask);
