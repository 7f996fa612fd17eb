#pragma once

// A line card's switch ASICs as its CPLD sees them: the power-good rails of each ASIC and
// the two health pins an ASIC drives while it boots and runs; the ASIC index of a board.

#include <cstdint>
#include <string>

#include "common/status.h"
#include "tree/st_device_services.h"

struct subsystem;
struct cpld_read_memo;

// ASIC health as the two pins give it (2 x HEALTH1 + HEALTH0).
enum asic_health : uint32_t {
    ASIC_HEALTH_FAILED = 0,
    ASIC_HEALTH_REDUCED = 1,
    ASIC_HEALTH_GOOD = 2,
    ASIC_HEALTH_BOOTING = 3,
    ASIC_HEALTH_NOT_READ = 4,
};

// The rails a power-good register reports down (clear bits), each name followed by a space,
// then a newline; `second` picks the second ASIC's column.
std::string st_pg_rail_list(uint32_t subsystem_type, bool second, uint8_t reg);

// Line cards of types 65, 66, 81, 82, 89 and 90 only: 1 in `no_power_good` when a rail of an
// ASIC is down (a notice names the rails); other types answer 0 and leave the output alone.
tavik_status st_get_system_power_good(subsystem* subsys, uint8_t* no_power_good);
// The health of the ASIC `asic_index` (its index among the tree's ASICs) from the pins of the
// board's interrupt device ("INT_GP" on a root, "INT_MONITOR" on a module), read afresh. A
// board's second ASIC drives the "_2" pins on types 66, 82 and 90. A dry run answers 0
// (failed) without reading.
tavik_status st_get_sw_health(subsystem* subsys, uint32_t* health, uint32_t asic_index);
// The same, the CPLD registers read once per `memo`: a caller that asks both ASICs of a card
// at one moment passes one memo and reads the shared health register once.
tavik_status st_get_sw_health(subsystem* subsys, uint32_t* health, uint32_t asic_index, cpld_read_memo* memo);
// st_get_asic_idx, which a driver asks too, is declared with the device services.
