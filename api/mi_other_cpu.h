#pragma once

// The management interface to the spines of a modular chassis, the other management CPU of a
// high-availability pair, and the resets of the I2C tree that close or keep the handle.

#include <cstdint>

#include "common/status.h"

struct mi_handle;

// ---- Spines, leaves and temperature control ----
tavik_status mi_can_temp_controller_work(mi_handle* handle, uint8_t* can_work);
tavik_status mi_get_leaves_num(mi_handle* handle, int32_t* count);
tavik_status mi_get_main_spine(mi_handle* handle, uint32_t* shndl);
tavik_status mi_get_other_main_spine(mi_handle* handle, uint32_t* shndl);
// 0 when the device sits on the other CPU's main spine of a type-1 chassis, else 1.
tavik_status mi_is_other_spine_of_felnor(mi_handle* handle, uint32_t dhndl);

// ---- The other management CPU ----
// Holds the other CPU in reset (level 1 on system type 56, 0 elsewhere), raises this CPU's
// HA reset indication where the board has one, and lets the reset settle for 200 us.
tavik_status mi_assert_other_cpu_reset(mi_handle* handle);
// Drives the reset pin to the level that releases the other CPU.
tavik_status mi_deassert_other_cpu_reset(mi_handle* handle);
// Assert, then deassert when the assert succeeded.
tavik_status mi_reset_other_cpu(mi_handle* handle);
// Clears the HA reset indication (a board without one is fine), then powers the other CPU on.
tavik_status mi_power_on_other_cpu(mi_handle* handle);
// Powers the other CPU off, then raises the HA reset indication (a board without one is fine).
tavik_status mi_power_off_other_cpu(mi_handle* handle);
// 0 when the board carries the pin to the other CPU's reset, resp. power.
tavik_status mi_is_supporting_reset_other_cpu(mi_handle* handle);
tavik_status mi_is_supporting_power_other_cpu(mi_handle* handle);
tavik_status mi_get_other_cpu_present(mi_handle* handle, uint8_t* present);
tavik_status mi_is_other_cpu_master(mi_handle* handle, uint8_t* master);
tavik_status mi_clear_other_cpu_ha_reset(mi_handle* handle);
tavik_status mi_set_other_cpu_ha_reset(mi_handle* handle);
tavik_status mi_clear_cpu_ha_support(mi_handle* handle);
tavik_status mi_set_cpu_ha_support(mi_handle* handle);
tavik_status mi_get_ha_last_reset_ind(mi_handle* handle, uint8_t* indication);
tavik_status mi_get_ha_capabilities(mi_handle* handle, uint32_t* caps);
tavik_status mi_is_other_cpu_supporting_ha(mi_handle* handle, uint8_t* supporting);
// The tree takes the handle's mutex around the power change of the other main spine: the
// caller must not hold it.
tavik_status mi_reset_other_spine(mi_handle* handle);

// ---- Resets of the I2C tree ----
// The full bus reset; on success the handle is closed and must not be used again, on failure
// it stays open and the reset's status is returned.
tavik_status mi_reset_i2c_and_close(mi_handle* handle);
// One pulse of the bus-reset GPIO, power GPIOs and caches left alone; the pulse's status
// (TAVIK_NOT_EXIST_DEV when the reset GPIO is absent).
tavik_status mi_reset_i2c_nopower_change(mi_handle* handle);
