#pragma once

// The management interface to buses, module power and health, QSFP ports, thresholds, a
// device's identity and address, the other spine, the system's reset signals and reset cause.

#include <cstdint>

#include "common/status.h"

struct mi_handle;
struct subsystem;
struct st_module_pwr_rec;
struct st_module_fatal_rec;

// The module's main bus number (the bus its devices' buses are composed with).
tavik_status mi_get_subsystem_parent_bus(mi_handle* handle, uint32_t shndl, uint16_t* bus);

// Probes the main bus up to five times; TAVIK_OK at the first probe that gets an answer, else
// the last probe's status (TAVIK_I2C_BUS_IS_STUCK). A dry-run handle answers TAVIK_OK.
tavik_status mi_is_main_bus_stuck(mi_handle* handle);
tavik_status mi_set_system_bus_recovery(mi_handle* handle, uint8_t enable);
// How often the bus recovery reset the bus for the module, resp. the device.
tavik_status mi_get_subsystem_bus_failure_cntr(mi_handle* handle, uint32_t shndl, uint64_t* count);
tavik_status mi_get_dvice_bus_failure_cntr(mi_handle* handle, uint32_t dhndl, uint64_t* count);
// Drives pin 0 of the GPIO expander at 0x20 on raw bus 0 low, then high: 0 or the first
// negative errno-style result of a transfer.
int mi_pulse_gpio_reset();

// ---- Modules, QSFP ports ----
tavik_status mi_get_modules_power_state(mi_handle* handle, st_module_pwr_rec* records, int32_t* count);
tavik_status mi_set_modules_power_state(mi_handle* handle, const st_module_pwr_rec* records, int32_t count);
tavik_status mi_get_modules_fatal_reason(mi_handle* handle, st_module_fatal_rec* records, int32_t* count);
// `subsys` null: the root. An absent module answers TAVIK_NOT_EXIST_SUBSYS.
tavik_status mi_route_to_port(mi_handle* handle, subsystem* subsys, uint32_t port, uint32_t reset);
tavik_status mi_free_qsfp_port(mi_handle* handle, subsystem* subsys, uint32_t port);
tavik_status mi_is_an_mgmt_zr4_present(mi_handle* handle, uint8_t* present);

// ---- Thresholds of a device ----
tavik_status mi_set_temp_hi_threshold(mi_handle* handle, uint32_t dhndl, double high);
tavik_status mi_get_default_temp_hi_threshold(mi_handle* handle, uint32_t dhndl, double* high);
tavik_status mi_restore_default_temp_hi_threshold(mi_handle* handle, uint32_t dhndl);
tavik_status mi_set_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan, double rpm);
tavik_status mi_get_default_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan,
                                                    double* rpm);
tavik_status mi_get_curr_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan,
                                                 double* rpm);
tavik_status mi_restore_default_fan_speed_min_threshold(mi_handle* handle, uint32_t dhndl, uint32_t fan);

// ---- Devices ----
tavik_status mi_get_i2c_dev_qd_id(mi_handle* handle, uint32_t dhndl, uint8_t* asic_idx);
// The device's bus number in bits 8-23 and its 7-bit address in bits 0-7.
tavik_status mi_get_dev_address(mi_handle* handle, uint32_t dhndl, uint32_t* address);
tavik_status mi_get_local_pci_access(mi_handle* handle, uint32_t* value);
// The switch ASICs of the root and its direct children (8-bit sum) on the chassis types that
// count them; TAVIK_UNSUPPORTED_SYS elsewhere, the output untouched.
tavik_status mi_get_max_num_of_qd_devs(mi_handle* handle, uint8_t* count);

// ---- The other CPU's power, the other spine, resets and reset cause ----
// The level of "PWR_ON_TO_OTHER_CPU" (1: held off).
tavik_status mi_get_other_cpu_power_state(mi_handle* handle, uint8_t* powered_off);
// Holds the other spine's reset off, then waits 200 us for it to take hold.
tavik_status mi_assert_other_spine_reset_ovrd(mi_handle* handle);
tavik_status mi_deassert_other_spine_reset_ovrd(mi_handle* handle);
tavik_status mi_other_spine_sys_reset(mi_handle* handle);
tavik_status mi_hw_reset(mi_handle* handle);
// TAVIK_UNSUPPORTED_FEATURE when the system has no such signal.
tavik_status mi_assert_reset_signal(mi_handle* handle, uint32_t signal);
// The three reset-cause registers (0xFFFFFFFF for a register the system lacks; the third is
// never read here and stays so). With `print`, notice lines name the causes.
tavik_status mi_get_system_reset_cause(mi_handle* handle, uint8_t print, uint32_t* main_cause,
                                       uint32_t* ha_cause, uint32_t* third_cause);
