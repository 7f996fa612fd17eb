#pragma once

// Resets of a board's I2C bus: through the "I2C_RESET" pin of the board's bus-reset GPIO
// ("RESET_SYS_GP") or of the CPLDs listed as its bus-reset devices, and the clean-ups of the
// caches that a reset makes stale. The automatic recovery after a failed transfer,
// st_i2c_test_and_recover, is declared with the other device services.

#include <cstdint>

#include "common/status.h"

struct subsystem;

// 0 when the board has a bus-reset GPIO or a first bus-reset device, else
// TAVIK_UNSUPPORTED_SYS.
tavik_status st_is_supporting_reset_i2c(subsystem* subsys);
// Pulses "I2C_RESET" on every listed bus-reset CPLD. CPLD multiplexers are skipped; any
// other device type stops with TAVIK_NOT_EXIST_DEV.
tavik_status st_reset_bus(subsystem* subsys);
// The full reset: the listed CPLDs, or the bus-reset GPIO (twice, with the power GPIOs set
// up again between the pulses and the caches cleared) when no listed CPLD was reset; then
// on an HA board the other CPU's held reset and power levels are applied again.
tavik_status st_reset_i2c(subsystem* subsys);
// One pulse of the bus-reset GPIO's "I2C_RESET" pin; nothing else changes.
tavik_status st_reset_i2c_nopower_change(subsystem* subsys);
// Clears the cache of each power GPIO, sets it up and drives its outputs high, then low.
tavik_status st_cleanup_power_gpios_and_init(subsystem* subsys);
// Resets the bus of the management board that `subsys` hangs on (the board itself for the
// management board types); with `check_children`, first marks children whose ASIC firmware
// is stuck as fatal.
tavik_status st_reset_after_stuck_i2c(subsystem* subsys, uint8_t check_children);

// Forgets the multiplexer channel last selected by every device of the subsystem.
tavik_status st_clean_switches_cache(subsystem* subsys);
// Drops the register caches of the subsystem's GPIO expanders.
tavik_status st_cleanup_i2c_gpios(subsystem* subsys);
