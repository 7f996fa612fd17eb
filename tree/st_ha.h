#pragma once

// The two management CPUs of a chassis: which slot this CPU sits in, the HA indication pins
// it drives and reads (active low), whether the other CPU is there and master, and the
// control of the other CPU (power, reset, and the recovery of the other side's main spine).
// Every operation works on the record of this CPU's management board, the tree root.
// st_get_other_cpu_present, which a driver asks too, is declared with the device services.

#include <cstdint>
#include <mutex>

#include "common/status.h"
#include "tree/st_device_services.h"

struct subsystem;

// Capability bits of st_get_ha_capabilities.
constexpr uint32_t HA_CAP_RESET_OTHER = 0x1;
constexpr uint32_t HA_CAP_POWER_OTHER = 0x2;
constexpr uint32_t HA_CAP_TWO_MGMTS = 0x4;
constexpr uint32_t HA_CAP_RESET_IND = 0x8;
constexpr uint32_t HA_CAP_MASTER_PRESENT = 0x10;
constexpr uint32_t HA_CAP_POWER_CYCLE_OTHER = 0x20;

// 0 on a system without a second management slot; else 1 for sides 0 and 2, 2 for any other
// (the unknown side 4 too). Always answers 0.
tavik_status st_get_slot_number(subsystem* subsys, uint8_t* slot);
// The level that holds the other CPU in reset: 1 on system type 56, 0 elsewhere.
uint8_t st_other_cpu_reset_level(const subsystem* subsys);

// ---- Presence, mastership and capabilities ----
tavik_status st_is_other_cpu_master(subsystem* subsys, uint8_t* master);
tavik_status st_is_other_cpu_supporting_ha(subsystem* subsys, uint8_t* supporting);
// The reset indication the other CPU drives to this slot.
tavik_status st_get_ha_last_reset_ind(subsystem* subsys, uint8_t* reset);
// 0 with status 0 on a system without a second management slot. A board carrying only one
// of "HA_RESET_IND1" and "HA_RESET_IND2" answers TAVIK_INT_ERROR with the other bits written.
tavik_status st_get_ha_capabilities(subsystem* subsys, uint32_t* caps);
tavik_status st_get_main_orvn_dev(subsystem* subsys, uint32_t* hndl);

// ---- HA indications of this CPU ----
// Drives the pin of this CPU's slot: TAVIK_UNSUPPORTED_SUBSYS unless the board carries both
// pins and the system has a second management slot.
tavik_status st_change_ha_pin(subsystem* subsys, const char* slot1_pin, const char* slot2_pin, uint8_t value);
tavik_status st_clear_other_cpu_ha_reset(subsystem* subsys);
tavik_status st_set_other_cpu_ha_reset(subsystem* subsys);
tavik_status st_clear_cpu_ha_support(subsystem* subsys);
tavik_status st_set_cpu_ha_support(subsystem* subsys);

// ---- Control of the other CPU ----
// `value` is the level of "PWR_ON_TO_OTHER_CPU" (1 holds the other CPU off), kept as the
// other CPU's power state.
tavik_status st_set_other_cpu_power_on(subsystem* subsys, uint8_t value);
// `value` is the level of "RESET_TO_OTHER_CPU"; the other CPU counts as held in reset when it
// is st_other_cpu_reset_level. On a full tree the other main spine is marked for reopening.
tavik_status st_set_other_cpu_reset(subsystem* subsys, uint8_t value);
// A 200 us reset pulse: the pin to 0, then to 1.
tavik_status st_reset_other_cpu(subsystem* subsys);
// Power-cycles the other CPU's main spine (off, then on, each through the module power
// switch under `mutex`); 3 when the subsystem names no such spine.
tavik_status st_power_off_other_main_spine(subsystem* subsys, std::mutex* mutex);
// Resets the other side: nothing on type 87; a reset pulse to the other CPU while its
// management module is present, else a power cycle of its main spine. Boards other than type 1
// need HA capabilities 0x4 and 0x1 (else 3).
tavik_status st_reset_other_spine(subsystem* subsys, std::mutex* mutex);
// Declares this CPU master of the I2C tree on its indication pins.
tavik_status init_master_indications(subsystem* subsys);

// ---- At open ----
// Boards 17, 63 and 87 declare HA support, set their master indication pins and read the
// other CPU's power and reset states from the pins; other boards are left alone.
tavik_status init_ha(subsystem* subsys);
// 1 when "RESET_TO_OTHER_CPU" holds the reset level now.
tavik_status st_is_other_cpu_reset(subsystem* subsys, uint8_t* out);
// The level of "PWR_ON_TO_OTHER_CPU" now (1: held off).
tavik_status st_is_other_cpu_powered_off(subsystem* subsys, uint8_t* out);
