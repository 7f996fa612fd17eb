/*
 * Switches the modules of a chassis on and off, keeps the tree in step with the hardware, and adds
 * up what the modules draw. A full switch runs in three steps: st_hw_set_pwr drives the power
 * pins, get_power_state_and_wait lets the module settle, and st_open_after_pwr refreshes its entry
 * in the parent's list. st_set_module_state does all three, the start and complete pair leaves the
 * wait to its caller, and the list form shares one wait among its modules. The optional mutex is
 * held for the presence check and the refresh, not during the sleep. Power supplies go through a
 * CPLD pin of the parent instead.
 */
#include "tree/st_module_power.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "host/host.h"
#include "tree/catalogue.h"
#include "tree/st_dev_init.h"
#include "tree/st_device_services.h"
#include "tree/st_inventory.h"
#include "tree/st_records.h"
#include "tree/st_refresh.h"
#include "tree/st_reg_pins.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

uint32_t type_of(const subsystem* s) {
    return s->slot.subsystem_type;
}

// st_set_module_state uses this to send supplies down the CPLD pin path, which has neither wait
// nor refresh.
bool is_supply(uint32_t type) {
    return one_of(type, {58, 67, 69, 91, 99});
}

// Whether the module is not yet in the requested state (a fatal one always needs the change).
bool needs_change(const subsystem* child, uint8_t state) {
    const bool needed = child->status.is_fatal || child->status.is_powered_on != state;
    TAVIK_LOG_D("is_fatal %d, is_powered_on %d, module_state %d, power_state %d\n", child->status.is_fatal,
                child->status.is_powered_on, state, child->status.power_value);
    return needed;
}

// The spine the other management board depends on is switched even when it looks on already.
// A chassis without one (no other main spine named) matches no module.
bool is_other_main_spine(const subsystem* parent, const subsystem* child) {
    const char* spine = parent->other_main_spine;
    // Just the first three characters of the names are compared, so anything after them in either
    // name is ignored.
    return spine && child->slot.name && one_of(type_of(child), {SUBSYS_ZM160, SUBSYS_ZM162, SUBSYS_ZM178}) &&
           std::strncmp(child->slot.name, spine, 3) == 0;
}

// The default pins of the monitor CPLD's register map, as the driver holds it.
const gpio_pin_info* default_pins_of(i2c_dev* monitor) {
    const cpld_state* st = monitor->extra_info.state_as<cpld_state>();
    return st && st->map ? st->map->gp_pins : nullptr;
}

// Locks the mutex (when there is one) for the life of the object.
class HeldLock {
public:
    // A null mutex is accepted, so callers without one can use the same code.
    explicit HeldLock(std::mutex* m) : m_(m) {
        if (m_)
            m_->lock();
    }
    ~HeldLock() {
        if (m_)
            m_->unlock();
    }
    // A copy would unlock the same mutex a second time, so copying is ruled out.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    // Borrowed: the mutex must outlive this object.
    std::mutex* m_;
};

}  // namespace

// The types are those of the board that holds the supplies, not of the supplies themselves.
tavik_status st_support_poweroff_ps_module(const subsystem* board) {
    CHECK_PARAM(board);
    static constexpr uint32_t k_types[] = {56, 57, 62, 63, 71, 73, 74,  76,  77,
                                           78, 79, 87, 94, 95, 96, 100, 101, 102};
    for (uint32_t t : k_types)
        if (t == type_of(board))
            return TAVIK_OK;
    return TAVIK_UNSUPPORTED_SUBSYS;
}

// Works for a child whose display name starts with "/PS" on a parent that supports it; anything
// else is answered as unsupported before a pin is touched.
tavik_status st_power_ps_module(subsystem* child, uint8_t state) {
    CHECK_PARAM(child);
    subsystem* parent = child->parent;
    const char* display = child->display_name;
    if (!parent || st_support_poweroff_ps_module(parent) != TAVIK_OK || !display ||
        std::strncmp(display, "/PS", 3) != 0)
        return TAVIK_UNSUPPORTED_SUBSYS;
    // The whole number: a pin named after its first three characters would make PS10 switch PS1.
    char pin[16] = {};
    // Skipping the slash turns "/PS10" into the pin name "PS10_OFF".
    std::snprintf(pin, sizeof(pin), "%s_OFF", display + 1);
    // The pin switches the supply off, so the value is inverted: state 1 writes 0 and state 0
    // writes 1.
    CHECK_RC(id_cpld_susbsytem_set_pin_value(parent, pin, state ? 0 : 1));
    return TAVIK_OK;
}

// Sets the pin and returns at once, with no wait and no refresh of the tree.
tavik_status st_power_cycle_subsystem(subsystem* subsys) {
    CHECK_PARAM(subsys);
    CHECK_RC(id_cpld_susbsytem_set_pin_value(subsys, "SYS_PWR_CYCLE", 1));
    return TAVIK_OK;
}

// Finds the child's position by hier_name, because st_open_after_pwr works on the parent's list
// entry. The child must be a direct one of a supported blade type; on failure *index is left as it
// was.
tavik_status check_support_and_get_index(subsystem* parent, subsystem* child, int32_t* index) {
    CHECK_PARAM(parent);
    CHECK_PARAM(child);
    CHECK_PARAM(index);
    CHECK_RC(st_check_blade_type(type_of(child)));
    for (int32_t i = 0; parent->subsystems_list && i < parent->num_of_subsystems; ++i) {
        const subsystem* s = parent->subsystems_list[i];
        if (s && s->hier_name && child->hier_name && std::strcmp(s->hier_name, child->hier_name) == 0) {
            *index = i;
            return TAVIK_OK;
        }
    }
    return TAVIK_NOT_EXIST_SUBSYS;
}

// Returns the code for `state` in every case. The sleep happens when switching on outside a dry
// run; switching off costs no wait.
uint32_t get_power_state_and_wait(subsystem* subsys, uint8_t state) {
    const uint32_t code = st_pwr_state_code(state);
    if (!state || !subsys || st_is_dryrun(subsys))
        return code;
    // Spines of type ZM178 and leafs of type ZM179 take the longer wait.
    const uint64_t wait =
        one_of(type_of(subsys), {SUBSYS_ZM178, SUBSYS_ZM179}) ? ST_PWR_ON_WAIT_LONG_US : ST_PWR_ON_WAIT_US;
    TAVIK_LOG_D("%s %s %f sleep time usec\n", __func__, text(subsys->slot.name), double(wait));
    tavik::host().sleep_us(wait);
    return code;
}

// Drives the card's own SW_PWR_ON pin through its MONITOR device. The slot's pin on the parent is
// separate and belongs to st_hw_set_pwr.
tavik_status st_sw_pwr_on(subsystem* child, uint8_t state) {
    CHECK_PARAM(child);
    i2c_dev* monitor = nullptr;
    CHECK_RC(st_db_find_int_dev(child, "MONITOR", &monitor));
    TAVIK_LOG_D("Init power of subsystem %s\n", text(child->hier_name));
    // Done for both states, ahead of the write to SW_PWR_ON.
    if (type_of(child) == SUBSYS_ZM112)
        CHECK_RC(id_reg_init_pin(monitor, "0.6"));
    const char* slot = text(child->slot.name);
    if (state) {
        const subsystem* owner = monitor->parent_subsystem;
        // On boards of these types the monitor gets its default pins before the power pin is
        // raised, and a failure there leaves the card unpowered by this call.
        if (owner && one_of(type_of(owner), {65, 66, 81, 82, 89, 90}))
            CHECK_RC(id_cpld_dev_set_default_pins(monitor, default_pins_of(monitor)));
        CHECK_RC(id_reg_set_out_pin_by_comp(monitor, "SW_PWR_ON", 1));
        TAVIK_LOG_D("POWER_STAMP %s is powered on\n", slot);
        return TAVIK_OK;
    }
    // The status is kept rather than returned at once, so that the cache can be dropped first on a
    // failure.
    const tavik_status rc = id_reg_set_out_pin_by_comp(monitor, "SW_PWR_ON", 0);
    TAVIK_LOG_D("POWER_STAMP %s is powered off (rc=%d)\n", slot, rc);
    if (rc != TAVIK_OK) {
        // What the monitor's registers held before the failed write is unknown now.
        id_cleanup_gpio_cache(monitor);
        CHECK_RC(rc);
    }
    return TAVIK_OK;
}

// The two pins are written in opposite orders: switching on drives the slot's pin and then the
// card's, switching off the card's and then the slot's. The card's pin is thus written while the
// slot is on in both cases.
tavik_status st_hw_set_pwr(subsystem* parent, subsystem* child, uint8_t state, std::mutex* mutex) {
    CHECK_PARAM(parent);
    CHECK_PARAM(child);
    const char* slot = text(child->slot.name);
    i2c_dev* pwr_gpio = nullptr;
    CHECK_RC(st_get_subsys_pwr_gpio(parent, slot, &pwr_gpio));
    if (state) {
        CHECK_RC(id_reg_up_pwr_on(pwr_gpio, slot, 1));
        CHECK_RC(st_sw_pwr_on(child, 1));
        return TAVIK_OK;
    }
    // A fatal card is not asked to switch itself off; its slot pin is simply dropped. For others a
    // failed first try is repeated once, and since st_sw_pwr_on drops the monitor's cache on
    // failure, the repeat does not rest on stale register values.
    if (!child->status.is_fatal) {
        uint8_t present = 0;
        uint8_t reset_mode = 0;
        tavik_status pres_rc = TAVIK_OK;
        {
            // The lock covers the presence check alone and is released before the power pins are
            // written.
            HeldLock hold(mutex);
            pres_rc = st_check_subsys_pres(parent, child, &child->slot, 0, &present, &reset_mode);
        }
        // The card's own pin is a courtesy to a card that is there: its failure stops nothing.
        if (pres_rc == TAVIK_OK && present && st_sw_pwr_on(child, 0) != TAVIK_OK)
            st_sw_pwr_on(child, 0);
    }
    // This pin decides the result when switching off: its failure is returned, while that of the
    // card's pin is not.
    CHECK_RC(id_reg_up_pwr_on(pwr_gpio, slot, 0));
    TAVIK_LOG_D("POWER_STAMP %s power off (mgmt)\n", slot);
    return TAVIK_OK;
}

// Passes on the address of the list entry along with the record, so the refresh acts on the
// parent's own list and not on a copy of the pointer.
tavik_status st_open_after_pwr(subsystem* parent, int32_t index, uint32_t power_state, uint8_t state,
                               std::mutex* mutex) {
    CHECK_PARAM(parent);
    CHECK_PARAM(parent->subsystems_list && index >= 0 && index < parent->num_of_subsystems);
    // Taken before the entry is read, so the child pointer is fetched under the same lock as the
    // refresh.
    HeldLock hold(mutex);
    subsystem** slot = &parent->subsystems_list[index];
    subsystem* child = *slot;
    CHECK_PARAM(child);
    CHECK_RC(refresh_subsystem(child, slot, text(parent->hier_name), child->status.is_present,
                               child->status.index, int32_t(power_state), state, 1, 0, 0));
    return TAVIK_OK;
}

// A supply on a parent that can switch supplies is handled first and returns early. Other modules
// must pass the blade check and then go through pins, wait and refresh in that order.
tavik_status st_set_module_state(subsystem* parent, subsystem* child, uint8_t state, std::mutex* mutex) {
    CHECK_PARAM(parent);
    CHECK_PARAM(child);
    if (is_supply(type_of(child)) && st_support_poweroff_ps_module(parent) == TAVIK_OK) {
        CHECK_RC(st_power_ps_module(child, state));
        return TAVIK_OK;
    }
    int32_t index = 0;
    CHECK_RC(check_support_and_get_index(parent, child, &index));
    // Recorded before the test below, so the request is remembered even when nothing has to be
    // switched.
    child->last_pwr_status = state;
    // The shortcut applies to switching on alone: a healthy module already on returns here with no
    // pin written. A request to switch off is carried out even if the record says the module is
    // off.
    if (state && !is_other_main_spine(parent, child) && !needs_change(child, state))
        return TAVIK_OK;
    CHECK_RC(st_hw_set_pwr(parent, child, state, mutex));
    const uint32_t code = get_power_state_and_wait(child, state);
    CHECK_RC(st_open_after_pwr(parent, index, code, state, mutex));
    return TAVIK_OK;
}

// First half of a split power-on: drives the pins and returns without waiting or refreshing. The
// caller has to leave the settling time before it calls st_set_module_power_on_complete. The index
// is looked up just for the check it brings.
tavik_status st_set_module_power_on_start(subsystem* parent, subsystem* child, std::mutex* mutex) {
    int32_t index = 0;
    CHECK_RC(check_support_and_get_index(parent, child, &index));
    CHECK_RC(st_hw_set_pwr(parent, child, 1, mutex));
    return TAVIK_OK;
}

// Second half of the split: refreshes the entry as powered on. It takes the state code directly,
// without the sleep of get_power_state_and_wait.
tavik_status st_set_module_power_on_complete(subsystem* parent, subsystem* child, std::mutex* mutex) {
    int32_t index = 0;
    CHECK_RC(check_support_and_get_index(parent, child, &index));
    CHECK_RC(st_open_after_pwr(parent, index, st_pwr_state_code(1), 1, mutex));
    return TAVIK_OK;
}

// Runs in two passes around one wait: first the pins of all modules, then the refresh of those
// switched. With three handles of which the second gives TAVIK_CR_ERROR, the first and third are
// still refreshed and the result is TAVIK_INCOMPLETE_MISSION.
tavik_status st_set_module_list_state(subsystem* parent, const uint32_t* handles, int32_t count,
                                      uint8_t state, std::mutex* mutex) {
    CHECK_PARAM(parent);
    CHECK_PARAM(handles);
    // A negative count is treated as an empty list.
    const int32_t n = count > 0 ? count : 0;
    // Holds list positions of the modules whose pins were driven, at most one per handle, so the
    // buffer cannot overflow.
    std::unique_ptr<int32_t[]> switched(new (std::nothrow) int32_t[n > 0 ? n : 1]());
    if (!switched)
        return TAVIK_MEM_ERROR;
    int32_t num_switched = 0;
    bool incomplete = false;
    tavik_status rc = TAVIK_OK;
    for (int32_t i = 0; i < n && rc == TAVIK_OK; ++i) {
        subsystem* child = nullptr;
        int32_t index = 0;
        rc = st_get_subsystem_by_hndl(parent, handles[i], &child);
        if (rc == TAVIK_OK)
            rc = check_support_and_get_index(parent, child, &index);
        if (rc != TAVIK_OK)
            break;
        child->last_pwr_status = state;
        // Tested in both directions here, unlike in st_set_module_state: a module already off is
        // passed over too.
        if (!needs_change(child, state))
            continue;
        const tavik_status pin_rc = st_hw_set_pwr(parent, child, state, mutex);
        // A TAVIK_CR_ERROR costs just this module and the loop goes on. Any other failure ends the
        // loop, and the refresh pass does not run.
        if (pin_rc == TAVIK_CR_ERROR) {
            TAVIK_LOG_E("st_set_module_list_state: Failed on set power of the module \"%s\"\n",
                        text(child->hier_name));
            incomplete = true;
        } else if (pin_rc != TAVIK_OK) {
            rc = pin_rc;
        } else {
            switched[num_switched++] = index;
        }
    }
    if (rc == TAVIK_OK) {
        // One wait for all: the list exists so that N modules cost one wait, by the parent's type.
        const uint32_t code = get_power_state_and_wait(parent, state);
        for (int32_t k = 0; k < num_switched && rc == TAVIK_OK; ++k) {
            // Read again from the list by position, since the first pass kept no pointers.
            const subsystem* child = parent->subsystems_list[switched[k]];
            const tavik_status open_rc = st_open_after_pwr(parent, switched[k], code, state, mutex);
            // Same rule as in the first pass: this status marks the result incomplete, any other
            // failure ends the loop.
            if (open_rc == TAVIK_CR_ERROR) {
                TAVIK_LOG_E("st_set_module_list_state: Failed to route the I2c bus to the module \"%s\"\n",
                            text(child->hier_name));
                incomplete = true;
            } else if (open_rc != TAVIK_OK) {
                rc = open_rc;
            }
        }
    }
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC_GOTO(rc);
        return rc;
    }
    // The modules that did succeed stay switched and refreshed; which ones failed is told by the
    // log alone.
    return incomplete ? TAVIK_INCOMPLETE_MISSION : TAVIK_OK;
}

// Looked up by status.system_type, not by the slot type that the rest of this code uses.
tavik_status st_get_subsystem_extra_info(subsystem* subsys, system_extra_info* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    return get_system_extra_info(uint32_t(subsys->status.system_type), out);
}

// ---- Power budget ----

namespace {

struct TypeWatts {
    uint32_t type;
    int32_t watts;
};

// What a module of each type draws.
constexpr TypeWatts k_module_watts[] = {
    {17, 20},  {23, 20},  {18, 130}, {19, 113}, {20, 120}, {21, 37},  {46, 37},  {34, 138},
    {35, 117}, {36, 150}, {44, 10},  {63, 200}, {64, 200}, {65, 170}, {81, 170}, {66, 456},
    {82, 456}, {68, 34},  {87, 250}, {88, 250}, {89, 239}, {90, 710},
};

// The chassis of these root types draws a fixed figure whatever its modules.
constexpr TypeWatts k_fixed_chassis_watts[] = {
    {30, 235}, {40, 235}, {80, 235}, {33, 170}, {43, 170}, {38, 75},   {39, 75},    {42, 283},  {47, 160},
    {53, 160}, {54, 160}, {75, 160}, {48, 168}, {49, 354}, {50, 330},  {56, 262},   {62, 262},  {72, 262},
    {74, 262}, {57, 418}, {61, 157}, {71, 462}, {73, 334}, {76, 427},  {77, 400},   {78, 389},  {79, 300},
    {84, 200}, {86, 200}, {94, 400}, {95, 966}, {96, 250}, {100, 915}, {101, 1070}, {102, 667},
};

// The base of a chassis whose modules are added to it.
int32_t modular_base_watts(uint32_t type) {
    // Used for root types that have no fixed figure. For types 63 and 87 the values equal their
    // own rows in k_module_watts.
    if (type == 63)
        return 200;
    if (type == 87)
        return 250;
    return 20;
}

// Returns null for a type without a row, which st_get_system_consumed_power takes as a chassis to
// be summed module by module.
const TypeWatts* find_watts(const TypeWatts* rows, size_t count, uint32_t type) {
    for (size_t i = 0; i < count; ++i)
        if (rows[i].type == type)
            return &rows[i];
    return nullptr;
}

int32_t module_watts(uint32_t type) {
    const TypeWatts* row = find_watts(k_module_watts, std::size(k_module_watts), type);
    // An unlisted type counts as 0 watts, so a new module type adds nothing to the budget until it
    // gets a row.
    return row ? row->watts : 0;
}

// Whether the root's power bitmaps request the slot of an unpowered line card.
bool requested_on(const subsystem* root, const subsystem* child) {
    if (!one_of(type_of(child), {34, 35, 65, 66, 81, 82, 89, 90}) || !child->slot.name)
        return false;
    // The table ends at a row with a negative index; that row must stay last or the loop runs on.
    for (const st_module_name_row* row = g_module_name_rows; row->index >= 0; ++row) {
        if (!row->name || std::strcmp(row->name, child->slot.name) != 0)
            continue;
        // The index picks a bit of the map: 10 means byte 1, bit 2. An index beyond the map reads
        // as not requested.
        const uint32_t p = uint32_t(row->index);
        if (row->kind == ST_MODULE_KIND_LEAF && p / 8 < sizeof(root->leaf_pwr_bits))
            return (root->leaf_pwr_bits[p / 8] >> (p % 8)) & 1;
        if (row->kind == ST_MODULE_KIND_SPINE && p / 8 < sizeof(root->spine_pwr_bits))
            return (root->spine_pwr_bits[p / 8] >> (p % 8)) & 1;
        // The first row with the slot's name decides; later rows are not tried.
        return false;
    }
    return false;
}

}  // namespace

// A table figure for the type, whatever the module's present power state.
tavik_status st_get_subsystem_power_consumption(const subsystem* subsys, int32_t* watts) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(watts);
    *watts = module_watts(type_of(subsys));
    return TAVIK_OK;
}

// What switching the module on would add to the budget: 0 if it is on already, or 456 for a type
// 66 module that is off.
tavik_status st_get_subsystem_delta_power_consumption(subsystem* subsys, int32_t* delta) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(delta);
    *delta = subsys->status.is_powered_on ? 0 : module_watts(type_of(subsys));
    return TAVIK_OK;
}

// A root of type 63 with two powered modules of types 34 and 19 gives 200 + 138 + 113 = 451 watts.
tavik_status st_get_system_consumed_power(subsystem* root, uint32_t* watts) {
    CHECK_PARAM(root);
    CHECK_PARAM(watts);
    const uint32_t type = type_of(root);
    // A fixed figure ends the call here, so the modules of such a chassis are not looked at.
    if (const TypeWatts* fixed = find_watts(k_fixed_chassis_watts, std::size(k_fixed_chassis_watts), type)) {
        *watts = uint32_t(fixed->watts);
        return TAVIK_OK;
    }
    int32_t sum = modular_base_watts(type);
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        const subsystem* child = root->subsystems_list[i];
        // An absent card adds nothing, even if the root's bitmaps request its slot.
        if (!child || !child->status.is_present)
            continue;
        // A card requested on but not yet powered is counted as the power it will draw; its
        // record keeps saying it is off.
        if (child->status.is_powered_on || requested_on(root, child))
            sum += module_watts(type_of(child));
    }
    *watts = uint32_t(sum);
    return TAVIK_OK;
}

// ---- Module lists ----

namespace {

// Fills the next record of a caller's list, or only counts without one. False when the
// array is full: the count then holds what was written.
template <class Rec>
bool next_record(Rec* records, int32_t room, int32_t* count, const subsystem* child, Rec** out) {
    *out = nullptr;
    // Callers get true with *out still null in this mode, so they must test the record before they
    // fill it.
    if (!records) {
        ++*count;
        return true;
    }
    if (*count >= room) {
        TAVIK_LOG_D("no room after %d modules\n", *count);
        return false;
    }
    Rec* rec = &records[(*count)++];
    // Clears the fields the caller may not set; snprintf then cuts a long name to fit and still
    // terminates it.
    std::memset(rec, 0, sizeof(*rec));
    std::snprintf(rec->name, sizeof(rec->name), "%s", text(child->slot.name));
    *out = rec;
    return true;
}

}  // namespace

// A call without `records` gives the number of entries to allocate for. `powered` is taken from
// the tree's record, not read from the pin.
tavik_status st_get_modules_power_state(subsystem* root, st_module_pwr_rec* records, int32_t* count) {
    CHECK_PARAM(root);
    CHECK_PARAM(count);
    // The room must be saved before *count is cleared for use as the running total.
    const int32_t room = records ? *count : 0;
    *count = 0;
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        const subsystem* child = root->subsystems_list[i];
        // Children that are not switchable blades are left out, so the total can be smaller than
        // the number of children.
        if (!child || st_check_blade_type(type_of(child)) != TAVIK_OK)
            continue;
        st_module_pwr_rec* rec = nullptr;
        if (!next_record(records, room, count, child, &rec))
            return TAVIK_ERROR;
        if (rec)
            rec->powered = child->status.is_powered_on;
    }
    return TAVIK_OK;
}

// Drives the slot pins alone: the cards' own pins are not touched, nothing waits, and the tree's
// records are not refreshed. A failure ends the call with the earlier entries already switched.
tavik_status st_set_modules_power_state(subsystem* root, const st_module_pwr_rec* records, int32_t count) {
    CHECK_PARAM(root);
    CHECK_PARAM(records);
    // The other management board depends on its main spine; only a ZM180 chassis lets the list
    // switch it. A chassis without another board names no spine and skips nothing.
    const char* spine = type_of(root) == SUBSYS_ZM180 ? nullptr : root->other_main_spine;
    for (int32_t i = 0; i < count; ++i) {
        char name[ST_MODULE_NAME_LEN] = {};
        // One byte less than the buffer is copied, and the last stays zero, so the name is
        // terminated even if the caller's field is full.
        std::memcpy(name, records[i].name, sizeof(name) - 1);
        if (spine && std::strcmp(name, spine) == 0)
            continue;
        i2c_dev* pwr_gpio = nullptr;
        CHECK_RC(st_get_subsys_pwr_gpio(root, name, &pwr_gpio));
        uint8_t powered = 0;
        // The present state is read through the power expander rather than from the child's
        // record, and the pin is written just when it differs.
        CHECK_RC(id_reg_check_pwr_on(pwr_gpio, name, &powered));
        if (powered != records[i].powered)
            CHECK_RC(id_reg_up_pwr_on(pwr_gpio, name, records[i].powered));
    }
    return TAVIK_OK;
}

// Lists every child that has a record, without the blade filter of st_get_modules_power_state, so
// a count from that call may be too small for this one.
tavik_status st_get_modules_fatal_reason(subsystem* root, st_module_fatal_rec* records, int32_t* count) {
    CHECK_PARAM(root);
    CHECK_PARAM(count);
    const int32_t room = records ? *count : 0;
    *count = 0;
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        subsystem* child = root->subsystems_list[i];
        if (!child)
            continue;
        st_module_fatal_rec* rec = nullptr;
        if (!next_record(records, room, count, child, &rec))
            return TAVIK_ERROR;
        // Starts at 0 for each child. When only counting, `rec` is null and the child is not asked
        // for its reason.
        uint32_t reason = 0;
        // A card whose ASIC cannot be asked keeps the cleared reason.
        if (rec && test_fatal_reason(child, &reason) == TAVIK_OK)
            rec->reason = reason;
    }
    return TAVIK_OK;
}
