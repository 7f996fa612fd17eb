#pragma once

// Modules that come and go: a slot's record replaced by a freshly opened one with the same
// handle, the periodic scan of a root's children, the refresh of one module, the kernel
// re-probe of a line card's switch ASICs, the rebuilding of a root's children after an open
// without them, and a few small questions about a record.

#include <cstdint>
#include <mutex>

#include "common/status.h"

struct subsystem;
struct i2c_dev;

// Pause before a type-58 supply whose presence changed is opened again.
constexpr uint64_t ST_PS_SETTLE_US = 175000;

// Puts `fresh` into `*slot` of `parent` in place of `old`: the list entry, the children map
// and the links of a supply and its battery unit (the partner's link moves to the new record,
// which takes the old one's). Every path that replaces a record goes through here.
tavik_status replace_child(subsystem* parent, subsystem** slot, subsystem* old, subsystem* fresh);

// Opens a new record for the slot of `old` with the same handle and the given status values
// and puts it into `*slot` (replace_child), then closes `old`. On failure `old` stays where it
// was, untouched. A dry-run tree changes no record and answers 0.
tavik_status refresh_subsystem(subsystem* old, subsystem** slot, const char* parent_path, uint8_t present,
                               uint8_t index, int32_t power_value, uint8_t last_power_status,
                               uint8_t keep_bad_fru, uint8_t post_init, uint8_t mode);
// refresh_subsystem of a child with its own values; *out is the record now in its slot.
tavik_status st_refresh_subsystem(subsystem* subsys, subsystem** out, uint8_t mode);

// One child of `root` by handle: reopened as it is (requested 0), its switch ASICs re-probed
// in the kernel (reprobe), or after a presence interrupt (requested 1 or 2) reopened only when
// its presence changed, which `changed` (may be null) tells. The caller holds the handle's
// mutex.
tavik_status st_refresh_one_subsystem(subsystem* root, uint32_t shndl, uint8_t force, uint8_t reprobe,
                                      uint8_t requested, uint8_t* changed);

// The periodic scan of the root's children. Every child whose presence changed or that is
// flagged (hot-swapped, reset, interrupt seen) is reopened and listed in `changed`; present
// line cards and supplies whose health turned are listed in `bad` or `good` (each list and its
// count may be null). `capacity` bounds all three lists: a full one answers
// TAVIK_BAD_NUM_OF_SUBSYSTEMS and the next scan goes on. The mutex (may be null) is held
// around each child and released between them.
tavik_status st_refresh_subsystems(subsystem* root, uint32_t* changed, uint32_t capacity,
                                   int32_t* changed_count, uint32_t* bad, int32_t* bad_count, uint32_t* good,
                                   int32_t* good_count, std::mutex* mutex);
tavik_status refresh_subsystems_int(subsystem* root, uint32_t* changed, uint32_t capacity,
                                    int32_t* changed_count, uint32_t* bad, int32_t* bad_count, uint32_t* good,
                                    int32_t* good_count, std::mutex* mutex);

// The kernel clients of a line card's switch ASICs: removed and added again, or only removed.
tavik_status reprobe_kernel_device(subsystem* subsys);
tavik_status test_remove_kernel_device(subsystem* subsys);
// The two fans a line card carries, present when their pin on the card's "INT_MONITOR" reads 0.
tavik_status fast_check_embbeded_module_present(subsystem* card);

// Builds the children of a root opened without them: the switch inventory, master mode on a
// ZM164 chassis, the children (those in `bad` as bad FRUs), interrupts and the master
// indications; the root is fully open afterwards. On failure the children built are closed.
tavik_status st_reopen(subsystem* root, char** ignore, int32_t ignore_count, char** bad, int32_t bad_count);

// The name of the module the tree worked on last (empty when none).
tavik_status st_get_last_pointed_subsystem(subsystem* subsys, char** name);
// Resets the I2C bus after a failure: the module the tree worked on last is blamed (on the
// fourth time it becomes a bad FRU), the bus is pulsed, the power pins set up again, and every
// usable child marked so that the next scan reopens it.
tavik_status st_reset_i2c_bus(subsystem* root);
tavik_status st_indicate_the_bad_fru(subsystem* root);

// 0 when the board has two management slots, else TAVIK_UNSUPPORTED_SUBSYS.
tavik_status st_supports_two_mgmts(subsystem* subsys);
tavik_status st_get_mgmt_side(subsystem* subsys, int32_t* side);
// The address of the children-list entry that holds `target`, searched depth first below
// `subsys`; TAVIK_NOT_EXIST_SUBSYS when it is not there.
tavik_status st_get_subsystem_pointer(subsystem* subsys, subsystem* target, subsystem*** out);
// The power value of a record opened after a power command: 3 switched on, 4 switched off.
uint32_t st_pwr_state_code(uint8_t on);
// 1 when `device` is among the first `count` entries of `list`, else 0.
int st_is_dev_in_list(i2c_dev* const* list, const i2c_dev* device, int32_t count);
