#pragma once

// Switching modules on and off: a line card by its power pin on the management board and its
// software power-on pin on its own "MONITOR" device, a supply by its "<slot>_OFF" pin; the
// wait after power-on; the record reopened so that it matches the hardware again. Also the
// look-ups of the power-pin device and of a system's or board's catalogue descriptor.
//
// The mutex is the management handle's: it is taken around the presence check of a power-off
// and around each reopen, never across a wait, and may be null.

#include <cstdint>
#include <mutex>

#include "common/status.h"

struct subsystem;
struct system_extra_info;

// The wait after powering a module on, by the type of the record asked.
constexpr uint64_t ST_PWR_ON_WAIT_US = 9000000;
constexpr uint64_t ST_PWR_ON_WAIT_LONG_US = 12000000;  // ZM178 and ZM179 cards

// Switches one module: a supply through st_power_ps_module when its board can switch it; a
// line card through both its pins, waiting after power-on, then reopened. A card already on
// answers 0 at once, unless it is the other management board's main spine.
tavik_status st_set_module_state(subsystem* parent, subsystem* child, uint8_t state, std::mutex* mutex);
// A power-on in two halves, the caller waiting between them: the pins, then the reopen.
tavik_status st_set_module_power_on_start(subsystem* parent, subsystem* child, std::mutex* mutex);
tavik_status st_set_module_power_on_complete(subsystem* parent, subsystem* child, std::mutex* mutex);
// Switches the modules of `handles`: all pins first, one wait (by the parent's type), then
// the reopens. A module whose pins or reopen fail with TAVIK_CR_ERROR is reported and
// skipped, and the whole answers TAVIK_INCOMPLETE_MISSION.
tavik_status st_set_module_list_state(subsystem* parent, const uint32_t* handles, int32_t count,
                                      uint8_t state, std::mutex* mutex);

// A supply's "<slot>_OFF" pin on its board: 0 on, 1 off. A board that cannot switch its supplies,
// or a module whose display name is no "/PS..", answers TAVIK_UNSUPPORTED_SUBSYS; a pin the
// board lacks fails its look-up and nothing is written.
tavik_status st_power_ps_module(subsystem* child, uint8_t state);
// 0 when the board can switch its supplies off, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status st_support_poweroff_ps_module(const subsystem* board);
// The board's CPLD power-cycles it ("SYS_PWR_CYCLE").
tavik_status st_power_cycle_subsystem(subsystem* subsys);

// The management board's half of a line card's switch: its power pin, with the card's own pin
// set first on power-off (when the card is there) and after it on power-on.
tavik_status st_hw_set_pwr(subsystem* parent, subsystem* child, uint8_t state, std::mutex* mutex);
// The card's own half: "SW_PWR_ON" of its "MONITOR" device (with the CPLD's default pins first
// on power-on).
tavik_status st_sw_pwr_on(subsystem* child, uint8_t state);
// Reopens the child at `index` of the parent's list with the power code (3 on, 4 off).
tavik_status st_open_after_pwr(subsystem* parent, int32_t index, uint32_t power_state, uint8_t state,
                               std::mutex* mutex);
// The child's position in the parent's list; only line cards can be switched
// (TAVIK_UNSUPPORTED_SUBSYS otherwise), TAVIK_NOT_EXIST_SUBSYS when it is not listed.
tavik_status check_support_and_get_index(subsystem* parent, subsystem* child, int32_t* index);
// The power code of `state` (3 on, 4 off); for on, first the wait of the subsystem's type.
uint32_t get_power_state_and_wait(subsystem* subsys, uint8_t state);

// ---- Power budget ----
// What the chassis and its powered modules draw, in watts: the chassis' base (for most
// one-board systems the whole answer) plus each present, powered module's figure, and each
// unpowered line card whose slot is requested in the root's power bitmaps (it stays unpowered).
tavik_status st_get_system_consumed_power(subsystem* root, uint32_t* watts);
// The figure of the module's type; always 0.
tavik_status st_get_subsystem_power_consumption(const subsystem* subsys, int32_t* watts);
// What powering the module on would add: 0 when it is powered.
tavik_status st_get_subsystem_delta_power_consumption(subsystem* subsys, int32_t* delta);

// ---- Module lists ----
constexpr int ST_MODULE_NAME_LEN = 40;  // a slot name of at most 39 characters and its NUL

// A line card and whether it is powered (1), as listed or as requested.
struct st_module_pwr_rec {
    char name[ST_MODULE_NAME_LEN];
    uint8_t powered;
};

// A module and the firmware status word of its ASICs (0 when it has none or it is unreadable).
struct st_module_fatal_rec {
    char name[ST_MODULE_NAME_LEN];
    uint32_t reason;
};

// The root's line cards in list order. The count brings the array's room and answers the
// records written; a full array answers TAVIK_ERROR. Without an array it only counts.
tavik_status st_get_modules_power_state(subsystem* root, st_module_pwr_rec* records, int32_t* count);
// Drives the management board's power pin of each listed card whose pin differs from its record:
// no software pin, no wait, no reopen (the next scan notices). The other management board's main
// spine is left alone except on a ZM180 chassis.
tavik_status st_set_modules_power_state(subsystem* root, const st_module_pwr_rec* records, int32_t count);
// Every child of the root in list order with its fatal reason; the count as for the power states.
tavik_status st_get_modules_fatal_reason(subsystem* root, st_module_fatal_rec* records, int32_t* count);

// The catalogue descriptor of the subsystem's system type.
tavik_status st_get_subsystem_extra_info(subsystem* subsys, system_extra_info* out);
