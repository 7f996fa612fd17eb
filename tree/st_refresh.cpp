/*
 * Keeps the module records of a running tree in step with the hardware by opening a new record for
 * a changed module and swapping it in for the old one. Two paths lead there: a call for one
 * module, and a scan over the root's children that also watches ASIC and supply health. Both use
 * refresh_subsystem, which opens the new record, carries state over, has replace_child redirect
 * the list, map and battery links, and then closes the old record. Pointers to the old record must
 * be dropped after that. A bus reset marks children for the next scan, and st_reopen builds a
 * root's children anew.
 */
#include "tree/st_refresh.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "access/bus/kernel_client.h"
#include "access/fru/fru.h"
#include "access/mh_map.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "host/host.h"
#include "tree/catalogue.h"
#include "tree/st_asic_health.h"
#include "tree/st_bus_owner.h"
#include "tree/st_bus_reset.h"
#include "tree/st_detect.h"
#include "tree/st_dev_init.h"
#include "tree/st_device_services.h"
#include "tree/st_ha.h"
#include "tree/st_hw_setup.h"
#include "tree/st_interrupts.h"
#include "tree/st_inventory.h"
#include "tree/st_open.h"
#include "tree/st_pins.h"
#include "tree/st_ps_readings.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {

uint32_t type_of(const subsystem* s) {
    return s->slot.subsystem_type;
}

// Leaf and spine cards with switch ASICs whose health the tree watches.
bool is_asic_card(uint32_t type) {
    // The type test answers with a status, so TAVIK_OK is the "yes" here.
    return st_is_sw_pwr_blade_type(type) == TAVIK_OK;
}
// Cards with two ASICs: the second one drives the "_2" health pins.
bool has_two_asics(uint32_t type) {
    return one_of(type, {SUBSYS_ZM161, SUBSYS_ZM163, SUBSYS_ZM179});
}
// Cards that carry two fans of their own.
bool carries_fans(uint32_t type) {
    return one_of(type, {SUBSYS_ZM160, SUBSYS_ZM162, SUBSYS_ZM178});
}
bool is_supply(uint32_t type) {
    return one_of(type, {58, 67, 69, 91, 99});
}

// The children-list entry that holds `child`, or null.
subsystem** entry_of(subsystem* parent, const subsystem* child) {
    // Compares addresses, so it finds this very record and not one with an equal name or handle.
    // The entry's address is returned so that the caller can put a new record in its place.
    for (int32_t i = 0; parent->subsystems_list && i < parent->num_of_subsystems; ++i)
        if (parent->subsystems_list[i] == child)
            return &parent->subsystems_list[i];
    return nullptr;
}

// Forgets what the root's input GPIOs read last, so the presence pins are read afresh.
tavik_status cleanup_input_gpios_list(subsystem* root) {
    // The array is filled from the front: the first null entry ends it.
    for (i2c_dev* dev : root->st_int_src_gpios) {
        if (!dev)
            break;
        CHECK_RC(id_reg_clean_input_cashe(dev));
    }
    return TAVIK_OK;
}

// Both health readings good: 2 each; a card with one ASIC keeps its second reading at 2.
bool asic_health_good(uint32_t first, uint32_t second) {
    return first == 2 && second == 2;
}

// The health byte of a line card reopened while present: read again when it was bad.
uint8_t reread_card_health(subsystem* fresh, const subsystem* old) {
    // The starting values decide what a skipped reading means. 4 is not a good value, so the first
    // ASIC has to be read; 2 is good, so a card with one ASIC is not failed for the second it
    // lacks.
    uint32_t first = 4;
    uint32_t second = 2;
    const uint32_t base = fresh->status.asic_index_base;
    cpld_read_memo memo;  // both ASICs' pins share one register
    tavik_status rc = st_get_sw_health(fresh, &first, base, &memo);
    // The second ASIC's index follows the first: a card with base 4 reads 4 and then 5. It is
    // skipped once the first reading has failed.
    if (rc == TAVIK_OK && has_two_asics(type_of(fresh)))
        rc = st_get_sw_health(fresh, &second, base + 1, &memo);
    // Read from the old record, whose switch count refresh_subsystem sets to 0 later on.
    const uint32_t switch_id = old->num_of_switches ? old->switches[0].switch_id : 0;
    TAVIK_LOG_D("refresh_subsystem %s result=%x rc %d switch id 0x%08x bus %d power %d \n",
                text(fresh->slot.name), first, rc, switch_id, old->bus_num, old->status.is_powered_on);
    // The record's health byte runs the other way from a truth value: 0 is good and 1 is bad.
    return rc == TAVIK_OK && asic_health_good(first, second) ? 0 : 1;
}

// A list bounded by the scan's capacity; a full one ends the scan.
tavik_status append(uint32_t* list, int32_t* count, uint32_t capacity, subsystem* s) {
    // A caller that passed no list does not want the report, which is not an error.
    if (!list || !count)
        return TAVIK_OK;
    // With a capacity of 4 and a count of 4 the handle is refused before the write; indexes 0 to 3
    // are the ones in use.
    if (uint32_t(*count) >= capacity) {
        TAVIK_LOG_D("%s: the list holds %u handles, no room for %s\n", __func__, capacity,
                    text(s->slot.name));
        return TAVIK_BAD_NUM_OF_SUBSYSTEMS;
    }
    uint32_t hndl = 0;
    CHECK_RC(st_get_subsystem_hndl(s, &hndl));
    list[(*count)++] = hndl;
    return TAVIK_OK;
}

// A supply's health pin against the byte the record keeps. 0 when the read failed or nothing
// changed; otherwise the new byte is kept and `turned` says which way (1 good, -1 bad).
tavik_status watch_supply_health(subsystem* root, subsystem* ps, int* turned) {
    *turned = 0;
    uint8_t health = 0;
    tavik_status rc = st_get_ps_health(root, text(ps->slot.name), &health);
    // An unchanged byte leaves here with rc, which is TAVIK_OK in that case; turned is still 0, so
    // the caller can tell this from a change.
    if (rc != TAVIK_OK || health == ps->status.health)
        return rc;
    ps->status.health = health;
    if (ps_health_is_good(st_ps_type(ps), health)) {
        TAVIK_LOG_N("subsystem %s health changed from bad to good\n", text(ps->slot.name));
        *turned = 1;
        // A supply that turned good gets its devices attached in the kernel again. The new byte
        // and turned are already set by then, so a failure here reaches the caller as the status
        // alone.
        return st_attach_i2c_devs_in_kernel(ps, 1);
    }
    TAVIK_LOG_N("subsystem %s health changed from good to bad\n", text(ps->slot.name));
    *turned = -1;
    return TAVIK_OK;
}

// The power value a module is opened with: 0 for leaf and spine cards (switched on by
// command), 2 for every other module.
int32_t reopen_power_value(const subsystem* s) {
    return st_reset_mode_of_type(type_of(s));
}

// Releases the mutex it holds when it goes out of scope; a null mutex is not locked.
class ChildLock {
public:
    // The scan takes the lock anew for each child, so another thread can get in between two
    // children. Locking in the constructor means that a continue or an early return in the loop
    // body still releases it.
    explicit ChildLock(std::mutex* m) : m_(m) {
        if (m_)
            m_->lock();
    }
    ~ChildLock() {
        if (m_)
            m_->unlock();
    }
    // Copying is ruled out because two owners would unlock the same mutex twice.
    ChildLock(const ChildLock&) = delete;
    ChildLock& operator=(const ChildLock&) = delete;

private:
    std::mutex* m_;
};

}  // namespace

// ---- Replacing a record ----

tavik_status replace_child(subsystem* parent, subsystem** slot, subsystem* old, subsystem* fresh) {
    // Makes the list entry and the map entry name the new record, then moves the supply and
    // battery links over. It closes nothing; the caller closes the old record afterwards.
    CHECK_PARAM(slot);
    CHECK_PARAM(fresh);
    *slot = fresh;
    // The list is the map's own member array; a slot outside it still gets the map's entry.
    if (parent && parent->subsystems_map)
        mh_set_member(parent->subsystems_map, fresh->shndl, fresh);
    // With no old record, or the same one put back, there are no links to move. Going on with old
    // == fresh would clear the links just set.
    if (!old || old == fresh)
        return TAVIK_OK;
    // The links are a pair: dependent leads from the supply to its battery and depended_on leads
    // back. The far side is redirected just when it still names the old record, so a partner that
    // already belongs to another record is left alone.
    if (subsystem* battery = old->dependent) {
        if (battery->depended_on == old)
            battery->depended_on = fresh;
        fresh->dependent = battery;
    }
    if (subsystem* host = old->depended_on) {
        if (host->dependent == old)
            host->dependent = fresh;
        fresh->depended_on = host;
    }
    // The old record is cut loose from its partners, which now belong to the new one, before it is
    // closed.
    old->dependent = nullptr;
    old->depended_on = nullptr;
    return TAVIK_OK;
}

tavik_status refresh_subsystem(subsystem* old, subsystem** slot, const char* parent_path, uint8_t present,
                               uint8_t index, int32_t power_value, uint8_t last_power_status,
                               uint8_t keep_bad_fru, uint8_t post_init, uint8_t mode) {
    // On success *slot holds the new record and old has been closed, so callers must read the
    // record back from *slot. In a dry run *slot is not touched, and when the open fails it is set
    // to old.
    CHECK_PARAM(old);
    CHECK_PARAM(slot);
    CHECK_PARAM(parent_path);
    // A dry-run tree was built without hardware: there is nothing to find out again.
    if (st_is_dryrun(old))
        return TAVIK_OK;
    TAVIK_LOG_N(
        "%s(%d) curr_subsystem:[%p] curr_subsystem name:[%s] curr_subsystem.is_present=%d "
        "curr_subsystem.simulated=%d\n",
        __func__, __LINE__, static_cast<void*>(old), text(old->hier_name), old->status.is_present,
        old->status.simulated);
    // Kept in a local because the later steps compare the state before the refresh with the state
    // after it.
    const uint8_t was_present = old->status.is_present;
    if (post_init && was_present) {
        st_post_init_i2c_devs(old);
        test_remove_kernel_device(old);
    }

    // The new record starts from a copy of the old status, so open options carry over, and so does
    // pair_busy. is_fatal is cleared so that opening the module judges it afresh.
    subsystem_status status = old->status;
    status.is_present = present;
    status.index = index;
    status.power_value = power_value;
    status.is_fatal = 0;
    // A module that was pulled has removed_switch set by the removal step below. When it returns
    // and is not in master mode, it is opened in master mode; otherwise a record that still lists
    // switches is opened in post-switch mode.
    if (present && old->status.removed_switch && !old->status.master_mode) {
        old->status.removed_switch = 0;
        status.master_mode = 1;
    } else if (old->num_of_switches) {
        status.master_mode = 0;
        status.post_switch_mode = 1;
    }

    // Must come before the open: the counter is pointed at the old handle so that the new record
    // can take it. A different handle would put the record under another key in the parent's map,
    // and handles already given out would no longer lead to it.
    st_set_next_shndl(old->tree, old->shndl);
    subsystem* fresh = nullptr;
    tavik_status rc = st_open_wrap(&fresh, &old->slot, old->mfile, old->mfile2, parent_path, old->parent,
                                   status, mode, old->open_arg, nullptr);
    // The old record is still open at this point, so a failed open leaves the tree with a usable
    // entry.
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        *slot = old;
        return rc;
    }

    // Limited to cards that stayed present and were recorded as bad, since for these the reopen
    // may have cured the fault. It has to run before the old switch count is cleared below.
    if (was_present && present && is_asic_card(type_of(old)) && old->status.health == 1)
        fresh->status.health = reread_card_health(fresh, old);
    // Count and table are copied together, so the new record knows the switches that were found
    // for the old one.
    if (was_present) {
        fresh->num_of_switches = old->num_of_switches;
        std::memcpy(fresh->switches, old->switches, sizeof(fresh->switches));
    }
    if (fresh->status.is_present) {
        // The kernel's multiplexers go on serving the new record: the old one must not remove them.
        old->num_of_switches = 0;
        old->num_of_fru_fields = 0;
    } else if (was_present) {
        // Set on both records: the new one stays in the tree and is what the next refresh sees
        // when the module comes back.
        old->status.removed_switch = 1;
        fresh->status.removed_switch = 1;
    }
    // A zero keep_bad_fru copies the fault count; a nonzero one leaves the count as the open set
    // it. The scan passes 0 for children marked by a bus reset, so the count can build up over
    // several resets, and 1 for a module that was plugged or pulled.
    if (!keep_bad_fru)
        fresh->bad_fru_repeat = old->bad_fru_repeat;
    fresh->status.simulated = old->status.simulated;
    fresh->subscribed = old->subscribed;
    st_set_last_power_status(fresh, last_power_status);

    // List, map and battery links must name the new record before the old one is closed, or they
    // would point at a closed record.
    CHECK_RC(replace_child(old->parent, slot, old, fresh));
    st_close(old, 1);
    return TAVIK_OK;
}

// Reopens a module with the presence and power state its record already holds; the pins are not
// asked. A record without a parent is refused, because its entry in the parent's list is what gets
// replaced. In a dry run *out is the record passed in.
tavik_status st_refresh_subsystem(subsystem* subsys, subsystem** out, uint8_t mode) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    subsystem* parent = subsys->parent;
    CHECK_PARAM(parent);
    subsystem** slot = entry_of(parent, subsys);
    if (!slot)
        return TAVIK_NOT_EXIST_SUBSYS;
    // The module is opened under its parent's name: its own would name it "/L01/L01".
    CHECK_RC(refresh_subsystem(subsys, slot, text(parent->hier_name), subsys->status.is_present,
                               subsys->status.index, subsys->status.is_powered_on, subsys->last_pwr_status, 1,
                               0, mode));
    *out = *slot;
    return TAVIK_OK;
}

// ---- Bus reset ----

tavik_status st_indicate_the_bad_fru(subsystem* root) {
    CHECK_PARAM(root);
    // Blame needs a name to go by and a tree that was opened fully; without both the reset goes on
    // with nobody counted.
    if (!root->last_pointed_module[0] || !root->status.full_open)
        return TAVIK_OK;
    subsystem* blamed = nullptr;
    CHECK_RC(st_find_subsystem(root, root->last_pointed_module, &blamed));
    // A count that starts at 0 rises to 1, 2 and 3 over three calls; the fourth call finds 3 and
    // marks the module bad. From then on st_is_disabled answers true for it.
    if (blamed->bad_fru_repeat <= 2) {
        ++blamed->bad_fru_repeat;
        return TAVIK_OK;
    }
    TAVIK_LOG_E("\"%s\" seems to be problematic module, please replace it, until then it will be ignored.\n",
                text(blamed->slot.name));
    blamed->status.is_bad_fru = 1;
    return TAVIK_OK;
}

tavik_status st_reset_i2c_bus(subsystem* root) {
    CHECK_PARAM(root);
    // The order matters: a chassis that cannot reset its bus returns before a module is blamed,
    // and the blame comes before children are marked, so a module just found bad is left out
    // below.
    CHECK_RC(st_is_supporting_reset_i2c(root));
    CHECK_RC(st_indicate_the_bad_fru(root));
    CHECK_RC(st_reset_i2c(root));
    CHECK_RC(st_init_pwr_on_gpios(root));
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        subsystem* child = root->subsystems_list[i];
        // The mark makes the next scan reopen the child although its presence has not changed.
        // Children that are disabled or powered off are not marked.
        if (child && !st_is_unusable(child))
            child->reset = 1;
    }
    return TAVIK_OK;
}

// ---- Small questions ----

tavik_status st_get_last_pointed_subsystem(subsystem* subsys, char** name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    *name = subsys->last_pointed_module;
    return TAVIK_OK;
}

tavik_status st_supports_two_mgmts(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return subsys->two_mgmt ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status st_get_mgmt_side(subsystem* subsys, int32_t* side) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(side);
    *side = int32_t(subsys->side);
    return TAVIK_OK;
}

// Searches depth first and returns the address of the list entry, so the caller can replace the
// record through it. subsys itself is not compared, and the address holds no longer than the list
// does.
tavik_status st_get_subsystem_pointer(subsystem* subsys, subsystem* target, subsystem*** out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    for (int32_t i = 0; subsys->subsystems_list && i < subsys->num_of_subsystems; ++i) {
        subsystem** entry = &subsys->subsystems_list[i];
        if (*entry == target) {
            *out = entry;
            return TAVIK_OK;
        }
        // A failed search below one child just means that the next sibling is tried.
        if (*entry && st_get_subsystem_pointer(*entry, target, out) == TAVIK_OK)
            return TAVIK_OK;
    }
    return TAVIK_NOT_EXIST_SUBSYS;
}

// st_pwr_value_to_state turns these codes back: 3 into 1 and 4 into 0.
uint32_t st_pwr_state_code(uint8_t on) {
    return on ? 3 : 4;
}

// Compares addresses, not device contents; a null list counts as empty.
int st_is_dev_in_list(i2c_dev* const* list, const i2c_dev* device, int32_t count) {
    for (int32_t i = 0; list && i < count; ++i)
        if (list[i] == device)
            return 1;
    return 0;
}

// ---- One module ----

tavik_status st_refresh_one_subsystem(subsystem* root, uint32_t shndl, uint8_t force, uint8_t reprobe,
                                      uint8_t requested, uint8_t* changed) {
    CHECK_PARAM(root);
    // Starts as "changed" and is set to 0 on the paths that find nothing new, so an early error
    // leaves it at 1.
    if (changed)
        *changed = 1;
    subsystem* child = nullptr;
    CHECK_RC(st_get_subsystem_by_hndl(root, shndl, &child));
    // Reprobing renews the kernel's devices alone; the record stays in place.
    if (reprobe)
        return reprobe_kernel_device(child);
    if (st_is_dryrun(root)) {
        if (changed)
            *changed = 0;
        return TAVIK_OK;
    }
    // requested is the expected presence plus 1, so 1 stands for absent and 2 for present. 0 means
    // that no presence was given: the module is reopened as it is, without reading its pins.
    if (requested == 0) {
        subsystem* fresh = nullptr;
        tavik_status rc = st_refresh_subsystem(child, &fresh, force);
        TAVIK_LOG_D("%s int_id=%d hash=%p rc=%d\n", __func__, shndl, static_cast<void*>(root->subsystems_map),
                    rc);
        CHECK_RC(rc);
        // The refresh itself succeeded and the new record is in the tree; the status reports that
        // the module came up fatal.
        return fresh->status.is_fatal ? TAVIK_FATAL_SUBSYSTEM : TAVIK_OK;
    }

    const char* slot_name = text(child->slot.name);
    const uint8_t prev = child->status.is_present;
    // Has to precede the presence check, which would otherwise work from the values read last.
    CHECK_RC(cleanup_input_gpios_list(root));
    uint8_t curr = 0;
    uint8_t reset_mode = 0;
    CHECK_RC(st_check_subsys_pres(root, child, &child->slot, 0, &curr, &reset_mode));
    TAVIK_LOG_D(
        "%s prev_present = %d, curr_present = %d, req_present %d  hot-swapped: %d reset: %d collected: %d "
        "int_id=%d slave_subsystem: %p\n",
        slot_name, prev, curr, requested - 1, child->hot_swapped, child->reset, child->presence_collected,
        shndl, static_cast<void*>(child->dependent));
    const uint32_t type = type_of(child);
    // The scan or an earlier signal may have handled the change already. Reopening again would
    // only disturb a working module, so what is left is the battery's link back and a supply's
    // health.
    if (curr == prev) {
        TAVIK_LOG_N(
            "%s %s %s - presence change was detected by periodical refresh or within previous signal. Status "
            "%s "
            "\n",
            slot_name, prev ? "present" : "not present", child->bbu_present ? "(with slave)" : "",
            child->status.is_fatal ? "fatal" : "not fatal");
        if (child->bbu_present && child->dependent)
            child->dependent->depended_on = child;
        if (changed)
            *changed = 0;
        if (is_supply(type)) {
            int turned = 0;
            CHECK_RC(watch_supply_health(root, child, &turned));
        }
        return TAVIK_OK;
    }

    // The wait comes before the record is reopened, so the open does not follow straight on the
    // presence change.
    if (type == SUBSYS_PS_58) {
        tavik::host().sleep_us(ST_PS_SETTLE_US);
        TAVIK_LOG_D("System slept for %u uSeconds\n", unsigned(ST_PS_SETTLE_US));
    }
    // A battery-backed supply is reopened with its battery unit; both are marked busy so that
    // a periodic scan on another thread leaves them alone meanwhile.
    subsystem* battery = nullptr;
    uint8_t old_bbu_present = 0;
    if (type == SUBSYS_WARDEL_BBU_PS && child->dependent) {
        battery = child->dependent;
        old_bbu_present = child->bbu_present;
        // Both directions of the link must agree before the two records are marked. A mismatch is
        // logged, and the links are set anew after the reopen.
        if (type_of(battery) == SUBSYS_BBU_SBS && battery->depended_on == child) {
            child->status.pair_busy = 1;
            battery->status.pair_busy = 1;
        } else {
            TAVIK_LOG_E("Subsystem %s has failed on BBU device matching\n", slot_name);
        }
    }
    // Until the supply's record is replaced, a failure leaves both records as they were.
    auto release_pair = [&](tavik_status rc) {
        child->status.pair_busy = 0;
        if (battery)
            battery->status.pair_busy = 0;
        return rc;
    };
    // Looked up before the refresh, since afterwards the list no longer holds child.
    subsystem** slot = entry_of(root, child);
    if (!slot)
        return release_pair(TAVIK_NOT_EXIST_SUBSYS);
    tavik_status rc = refresh_subsystem(child, slot, text(root->hier_name), curr, child->status.index,
                                        reopen_power_value(child), child->last_pwr_status, 1, 0, 0);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return release_pair(rc);
    }
    // child has been closed by now; from here on the record is reached through the list entry.
    subsystem* fresh = *slot;
    TAVIK_LOG_N("renew subsystem %s present status now is %s (was %s) %s %s\n", text(fresh->slot.name),
                fresh->status.is_present ? "present" : "not present", prev ? "present" : "not present",
                fresh->bbu_present ? "subsystem has slave" : "",
                fresh->status.is_fatal ? "fatal" : "not fatal");

    // The supply goes first because the battery's presence is taken from bbu_present of the
    // supply's new record.
    if (battery) {
        subsystem** battery_slot = entry_of(root, battery);
        if (battery_slot) {
            refresh_subsystem(battery, battery_slot, text(root->hier_name), fresh->bbu_present,
                              battery->status.index, 2, fresh->last_pwr_status, 1, 0, 0);
            // Right whether or not the battery could be reopened: after a failure the entry holds
            // the old battery record again.
            battery = *battery_slot;
        }
        // Sets both directions explicitly, which also repairs a pair whose links did not agree
        // before.
        fresh->dependent = battery;
        fresh->depended_on = nullptr;
        battery->dependent = nullptr;
        battery->depended_on = fresh;
        // The new records were opened with a status copied from busy ones, so the marks have to be
        // cleared on these and not on the closed records. Left set, the scan would go on skipping
        // both.
        fresh->status.pair_busy = 0;
        battery->status.pair_busy = 0;
        TAVIK_LOG_N("renew subsystem %s (parent %s) present status now is %s (was %s)\n",
                    text(battery->slot.name), text(fresh->slot.name),
                    battery->status.is_present ? "present" : "not present",
                    old_bbu_present ? "present" : "not present");
        if (battery->status.is_present)
            CHECK_RC(st_attach_i2c_devs_in_kernel(battery, 1));
    }
    // A supply answers with the result of its health check, while other modules answer by their
    // fatal mark.
    if (is_supply(type_of(fresh))) {
        int turned = 0;
        rc = watch_supply_health(root, fresh, &turned);
        if (rc != TAVIK_OK || !turned)
            TAVIK_LOG_D("subsystem %s health is not changed (rc %d)\n", text(fresh->slot.name), rc);
        return rc;
    }
    return fresh->status.is_fatal ? TAVIK_FATAL_SUBSYSTEM : TAVIK_OK;
}

// ---- The periodic scan ----

tavik_status st_refresh_subsystems(subsystem* root, uint32_t* changed, uint32_t capacity,
                                   int32_t* changed_count, uint32_t* bad, int32_t* bad_count, uint32_t* good,
                                   int32_t* good_count, std::mutex* mutex) {
    CHECK_PARAM(root);
    CHECK_PARAM(changed);
    CHECK_PARAM(changed_count);
    const uint32_t type = type_of(root);
    // For the listed types the missing input GPIO is accepted. For the others a root with children
    // must have at least one, as its absence would leave their presence unread.
    const bool needs_input_gpio = !one_of(type, {40, 48, 79, 84, 86, 96});
    if (needs_input_gpio && root->num_of_subsystems > 0 && !root->st_int_src_gpios[0]) {
        TAVIK_LOG_E("The PRESENT PCA9505 not found on the init %d\n", type);
        return TAVIK_INT_ERROR;
    }
    // The stored pin values are dropped once per scan, ahead of the loop; a dry run has no pins to
    // read.
    if (!st_is_dryrun(root))
        CHECK_RC(cleanup_input_gpios_list(root));
    return refresh_subsystems_int(root, changed, capacity, changed_count, bad, bad_count, good, good_count,
                                  mutex);
}

namespace {

// The health of a present, powered line card against the byte the record keeps.
tavik_status watch_card_health(subsystem* card, uint32_t capacity, uint32_t* bad, int32_t* bad_count,
                               uint32_t* good, int32_t* good_count) {
    // As in reread_card_health, 4 makes a reading that was not made count as bad and 2 excuses a
    // missing second ASIC. If the firmware test fails with some other status, first stays 4 and
    // the card is treated as unhealthy.
    uint32_t first = 4;
    uint32_t second = 2;
    tavik_status rc = test_fw_stuck(card);
    if (rc == TAVIK_OK) {
        const uint32_t base = card->status.asic_index_base;
        cpld_read_memo memo;  // both ASICs' pins share one register
        rc = st_get_sw_health(card, &first, base, &memo);
        if (rc == TAVIK_OK && has_two_asics(type_of(card)))
            rc = st_get_sw_health(card, &second, base + 1, &memo);
    }
    const char* name = text(card->slot.name);
    // Stuck firmware is recorded as fatal and the card goes into neither list. TAVIK_OK is
    // returned so that the scan moves on to the next child.
    if (rc == TAVIK_ASIC_FW_STUCK) {
        card->status.fw_stuck = 1;
        card->status.is_fatal = 1;
        card->status.fatal_reason = ASIC_GO_BIT_STUCK;
        TAVIK_LOG_D("refresh_subsystems_int %s FW_STUCK fatal=%d\n", name, card->status.is_fatal);
        return TAVIK_OK;
    }
    // Lifts the fatal mark that goes with fw_stuck; a card that is fatal without fw_stuck keeps
    // its mark.
    if (card->status.fw_stuck) {
        card->status.fw_stuck = 0;
        card->status.is_fatal = 0;
    }
    const bool healthy = asic_health_good(first, second);
    if (healthy && card->status.health == 1) {
        TAVIK_LOG_N("subsystem %s health changed from bad to good\n", name);
        // A full list leaves the record bad, so the next scan reports the change again.
        CHECK_RC(append(good, good_count, capacity, card));
        card->status.health = 0;
        card->status.fatal_reason = MODULE_OK;
        return TAVIK_OK;
    }
    // A change is reported once: a card that is still bad on the next scan has health 1 already
    // and falls through. As in the good case, the list is filled before the record changes.
    if (!healthy && card->status.health == 0) {
        TAVIK_LOG_N("subsystems %s health changed from good to bad (res=%d)\n", name, first);
        CHECK_RC(append(bad, bad_count, capacity, card));
        card->status.health = 1;
        card->status.fatal_reason = ASIC_BAD_HEALTH;
    }
    return TAVIK_OK;
}

}  // namespace

tavik_status refresh_subsystems_int(subsystem* root, uint32_t* changed, uint32_t capacity,
                                    int32_t* changed_count, uint32_t* bad, int32_t* bad_count, uint32_t* good,
                                    int32_t* good_count, std::mutex* mutex) {
    CHECK_PARAM(root);
    CHECK_PARAM(changed);
    CHECK_PARAM(changed_count);
    *changed_count = 0;
    // The counts are cleared before the loop, so if an error ends the scan early they still cover
    // the children handled so far.
    if (bad && bad_count)
        *bad_count = 0;
    if (good && good_count)
        *good_count = 0;
    // A dry-run tree opened its modules absent and reads no presence: nothing changes.
    if (st_is_dryrun(root))
        return TAVIK_OK;
    // Remembers a failed fan check while the scan goes on; with several failures the last one is
    // returned.
    tavik_status kept = TAVIK_OK;
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        ChildLock hold(mutex);
        // Read under the lock, because another thread may have replaced the entry since the
        // previous child.
        subsystem* child = root->subsystems_list[i];
        if (!child || child->status.is_ignored)
            continue;
        const char* name = text(child->slot.name);
        // st_refresh_one_subsystem is replacing this supply or battery; a refresh here would close
        // a record it still uses.
        if (child->status.pair_busy) {
            TAVIK_LOG_N(
                "subsystem %s under irq thread handling - skip periodic refresh (current status is %s)\n",
                name, child->status.is_present ? "present" : "not present");
            continue;
        }
        const uint8_t prev = child->status.is_present;
        uint8_t curr = 0;
        uint8_t reset_mode = 0;
        CHECK_RC(st_check_subsys_pres(root, child, &child->slot, 0, &curr, &reset_mode));
        TAVIK_LOG_D("%s prev_present = %d, curr_present = %d, hot-swapped: %d reset: %d collected: %d\n",
                    name, prev, curr, child->hot_swapped, child->reset, child->presence_collected);
        const uint32_t type = type_of(child);
        // Besides a changed presence, three flags ask for a reopen on their own; reset is the one
        // that st_reset_i2c_bus sets.
        if (curr != prev || child->hot_swapped || child->reset || child->presence_collected) {
            // Checked before the refresh and not after: once the record is replaced the reason is
            // gone, and a change that found no room would be lost. Stopping here leaves it for the
            // next scan.
            if (uint32_t(*changed_count) >= capacity)
                return TAVIK_BAD_NUM_OF_SUBSYSTEMS;
            // After a bus reset the fault count has to survive the reopen, or
            // st_indicate_the_bad_fru would not reach its limit.
            const uint8_t keep_bad_fru = child->reset ? 0 : 1;
            if (type == SUBSYS_WARDEL_BBU_PS && child->dependent && child->dependent->depended_on != child)
                TAVIK_LOG_E("Subsystem %s has failed on BBU device matching\n", name);
            CHECK_RC(refresh_subsystem(child, &root->subsystems_list[i], text(root->hier_name), curr,
                                       child->status.index, reopen_power_value(child), child->last_pwr_status,
                                       keep_bad_fru, 0, 0));
            // The handle comes from the list entry, because child was closed by the refresh.
            CHECK_RC(append(changed, changed_count, capacity, root->subsystems_list[i]));
            continue;
        }
        // An absent module with no change has no health to watch.
        if (!curr)
            continue;
        if (is_asic_card(type)) {
            if (carries_fans(type)) {
                // A card already marked fatal is left out before its fan pins are read.
                if (child->status.is_fatal)
                    continue;
                tavik_status rc = fast_check_embbeded_module_present(child);
                if (rc != TAVIK_OK) {
                    kept = rc;
                    continue;
                }
            }
            // Health is read from powered cards alone; a card that is switched off is not reported
            // as bad.
            if (!child->status.is_powered_on)
                continue;
            CHECK_RC(watch_card_health(child, capacity, bad, bad_count, good, good_count));
        } else if (is_supply(type)) {
            int turned = 0;
            // A failed read skips this supply and leaves the rest of the scan running, unlike a
            // full list below.
            if (watch_supply_health(root, child, &turned) != TAVIK_OK)
                continue;
            if (turned > 0)
                CHECK_RC(append(good, good_count, capacity, child));
            else if (turned < 0)
                CHECK_RC(append(bad, bad_count, capacity, child));
        } else if (type == SUBSYS_BBU_SBS && child->pending_refresh) {
            TAVIK_LOG_D("subsystem %s is pending for refresh\n", name);
            st_attach_i2c_devs_in_kernel(child, 1);
            // The request is answered by one attach attempt, so the flag is cleared whatever the
            // attempt returned.
            child->pending_refresh = 0;
        }
    }
    return kept;
}

// ---- Embedded fans and kernel clients ----

tavik_status fast_check_embbeded_module_present(subsystem* card) {
    // Reads the two presence pins through the card's monitor device and stores the answers in the
    // fan devices; the card's own status is not touched. A fan or pin that cannot be reached ends
    // the check.
    CHECK_PARAM(card);
    i2c_dev* monitor = nullptr;
    i2c_dev* fan = nullptr;
    CHECK_RC(st_db_find_int_dev(card, "INT_MONITOR", &monitor));
    struct Fan {
        const char* dev;
        const char* pin;
    };
    cpld_read_memo memo;  // both fans' presence pins share one register
    for (const Fan& f : {Fan{"FAN1", "FAN_S_PRSNT"}, Fan{"FAN2", "FAN_S_PRSNT_2"}}) {
        CHECK_RC(st_db_find_int_dev(card, f.dev, &fan));
        // The pins are active low: level 0 means that the fan is there. Starting at 1 makes
        // "absent" the default.
        uint8_t level = 1;
        CHECK_RC(id_reg_get_pin_value_memo(monitor, f.pin, &memo, &level));
        CHECK_RC(id_set_present(fan, level == 0 ? 1 : 0));
    }
    return TAVIK_OK;
}

// Renews the kernel devices of a card's ASICs by removing what is there and adding it again for
// the driver its type needs. Types without switch ASICs return TAVIK_OK untouched.
tavik_status reprobe_kernel_device(subsystem* subsys) {
    CHECK_PARAM(subsys);
    const uint32_t type = type_of(subsys);
    if (!is_asic_card(type))
        return TAVIK_OK;
    const char* driver = one_of(type, {SUBSYS_QD_LEAF, SUBSYS_QD_SPINE}) ? "quadrel" : "orvsw_minimal";
    tavik_status rc = TAVIK_OK;
    // Bounded by the array as well as by the count, so a count larger than the array cannot lead
    // past its end.
    for (uint32_t j = 0; j < subsys->num_of_asics && j < uint32_t(ST_MAX_CMDIF_HNDLS); ++j) {
        i2c_dev* asic = subsys->cmdif_hndl[j];
        TAVIK_LOG_D("reprobe_kernel_device %s bus %d power %d dev=%p\n", text(subsys->slot.name),
                    subsys->bus_num, subsys->status.is_powered_on, static_cast<void*>(asic));
        if (!asic)
            continue;
        uint16_t bus = 0;
        CHECK_RC(id_get_parent_bus_num(asic, &bus));
        // An ASIC whose bus the kernel does not have is passed over, but its status stays in rc
        // and is returned if no later ASIC replaces it.
        rc = com_test_vbus_exist(bus);
        if (rc != TAVIK_OK)
            continue;
        const uint8_t addr = asic->dev_info.slave_addr;
        // An existing device is removed first, so the add finds the address free.
        if (com_test_device_exist(bus, addr) == TAVIK_OK)
            com_delete_one_device_from_vbus(bus, addr);
        rc = com_add_one_device_to_vbus(bus, addr, driver);
        // This status from the add is accepted as success; other failures end the loop with
        // TAVIK_ADD_I2C_DEVICE_FAILED.
        if (rc == TAVIK_UNSPECIFIED_ERR)
            rc = TAVIK_OK;
        if (rc != TAVIK_OK)
            return TAVIK_ADD_I2C_DEVICE_FAILED;
    }
    return rc;
}

// The removing half of a reprobe, for a fixed set of types: nothing is added back.
tavik_status test_remove_kernel_device(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (!one_of(type_of(subsys), {34, 35, 63, 65, 66, 81, 82, 87, 89, 90}))
        return TAVIK_OK;
    tavik_status rc = TAVIK_OK;
    for (uint32_t j = 0; j < subsys->num_of_asics && j < uint32_t(ST_MAX_CMDIF_HNDLS); ++j) {
        i2c_dev* asic = subsys->cmdif_hndl[j];
        TAVIK_LOG_D("%s %s after power asic_ind %d bus %d power %d dev=%p\n", __func__,
                    text(subsys->slot.name), j, subsys->bus_num, subsys->status.is_powered_on,
                    static_cast<void*>(asic));
        if (!asic)
            continue;
        uint16_t bus = 0;
        CHECK_RC(id_get_parent_bus_num(asic, &bus));
        const uint8_t addr = asic->dev_info.slave_addr;
        rc = com_test_vbus_exist(bus);
        if (rc == TAVIK_OK)
            rc = com_test_device_exist(bus, addr);
        // A missing bus or device leaves nothing to remove. The returned status is that of the
        // last ASIC looked at, so a skipped one can show up in it.
        if (rc != TAVIK_OK)
            continue;
        rc = com_delete_one_device_from_vbus(bus, addr) == 0 ? TAVIK_OK : TAVIK_ERROR;
        TAVIK_LOG_D("%s(%d) bus %d addr 0x%02x rc %d\n", __func__, __LINE__, bus, addr, rc);
    }
    return rc;
}

// ---- Children of a root opened without them ----

tavik_status st_reopen(subsystem* root, char** ignore, int32_t ignore_count, char** bad, int32_t bad_count) {
    CHECK_PARAM(root);
    // A root that still has children closes them first: building over them would lose them.
    if (root->num_of_subsystems > 0)
        CHECK_RC(st_partial_close(root));
    subsystem_devs_info desc{};
    CHECK_RC(st_get_subsystem_devs_extra_info(root, &desc));
    st_switch_inst* switches = nullptr;
    uint32_t num_of_switches = 0;
    // The switch array belongs to this function from here on. Failures after this call must
    // release it before returning, which is why rc is collected instead of leaving through
    // CHECK_RC.
    CHECK_RC(st_get_switches_info_inst(root, &switches, &num_of_switches));
    tavik_status rc = st_clean_switches_cache(root);
    const bool dry = st_is_dryrun(root);
    if (rc == TAVIK_OK && type_of(root) == SUBSYS_ZM164 && !dry) {
        // With two CPUs on the chassis bus, master mode is taken at once when the other CPU is
        // absent.
        uint8_t other_present = 0;
        rc = st_get_other_cpu_present(root, &other_present);
        if (rc == TAVIK_OK && !other_present) {
            obtain_i2c_chassis_master_mode(root);
        } else if (rc == TAVIK_OK) {
            // When the other CPU is there, the pin must read 0 before master mode is taken.
            // Starting at 1, and testing the status too, means that a failed read does not take
            // the bus.
            uint8_t master_present = 1;
            if (st_common_get_pin(root, "MASTER_PRESENT_IN", &master_present) == TAVIK_OK &&
                master_present == 0)
                obtain_i2c_chassis_master_mode(root);
        }
    }
    if (rc != TAVIK_OK) {
        st_free_switches_info(switches);
        CHECK_RC(rc);
    }
    // The pointer is stored, not the names, so the caller's array must stay valid for as long as
    // this status is used.
    root->status.ignore_list = ignore;
    root->status.ignore_count = ignore_count;
    const subsystem_status& st = root->status;
    // The children are built with the options the root itself was opened with. A negative
    // bad_count is passed as 0 so that it does not turn into a huge unsigned number.
    rc = st_create_subsystems(root, switches, num_of_switches, st.ignore_fru, st.use_interrupts,
                              st.master_mode, st.no_hw, bad, bad_count > 0 ? uint32_t(bad_count) : 0,
                              st.given_system_type);
    st_free_switches_info(switches);
    // Interrupt pins are set up after the children exist, and not at all in a dry run.
    if (rc == TAVIK_OK && !dry)
        rc = init_interrupts_gpio(root);
    if (rc == TAVIK_OK) {
        // A chassis without HA indications answers 3 here, and is open all the same.
        rc = init_master_indications(root);
        if (rc == TAVIK_OK || rc == TAVIK_UNSUPPORTED_SUBSYS) {
            st_gpio_hacks(root, desc.init_gpios, desc.num_of_init_gpios);
            // Set last, when the children are in place; st_indicate_the_bad_fru does not blame
            // modules until then.
            root->status.full_open = 1;
            return TAVIK_OK;
        }
    }
    LOG_CHECK_RC(rc);
    // Undoes a partly built tree: the children are closed while the count still says how many
    // there are, and the counts are zeroed afterwards. A later st_reopen then starts from a root
    // without children.
    st_close_free_subsystems(root, root->num_of_subsystems);
    root->num_of_subsystems = 0;
    fru_free_fields(&root->sys_fru_fields);
    root->num_of_sys_fru_fields = 0;
    return rc;
}
