#pragma once

// What the device layer asks of the tree about the subsystem a device belongs to.

#include <cstdint>

#include "common/status.h"

struct subsystem;

// The subsystem's handle (255 for the root).
tavik_status st_get_subsystem_hndl(subsystem* subsys, uint32_t* hndl);

// The Linux bus number of a device on `channel` of the subsystem's bus; 0 for bus kind 2
// (firmware access).
tavik_status st_get_i2c_bus_num(subsystem* subsys, uint16_t channel, int32_t bus_kind, uint16_t* bus);

// The command-interface handle of the tree's switch ASIC (null when there is none).
tavik_status st_get_cmdif_hndl(subsystem* subsys, void** handle);

// The health pin of the power-supply module `subsys`, read through its parent;
// TAVIK_UNSUPPORTED_SUBSYS for a subsystem without a parent.
tavik_status st_get_parent_ps_health(subsystem* subsys, uint8_t* health);

// The chassis I2C master-mode and post-switch-mode bytes of the subsystem.
tavik_status st_get_i2c_master_mode(subsystem* subsys, uint8_t* mode);
tavik_status st_get_i2c_post_switch_mode(subsystem* subsys, uint8_t* mode);
