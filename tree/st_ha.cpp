/*
 * Lets the CPU in one management slot signal to, watch and control the CPU in the other slot
 * through named board pins. The reset and support indications have table rows with one pin for
 * each slot, so the slot number picks the pin for driving as well as for reading. init_ha reads
 * the other CPU's power and reset levels into other_cpu_pwr_off and other_cpu_reset, and the power
 * and reset setters keep both up to date. st_is_other_cpu_master relies on these two flags without
 * reading the pins again, so on HA boards init_ha has to run before mastership is asked.
 */
#include "tree/st_ha.h"

#include <cstring>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "host/host.h"
#include "tree/st_dev_access.h"
#include "tree/st_module_power.h"
#include "tree/st_pins.h"
#include "tree/st_queries.h"
#include "tree/subsystem.h"

namespace {

constexpr const char* kResetPin = "RESET_TO_OTHER_CPU";
constexpr const char* kPowerPin = "PWR_ON_TO_OTHER_CPU";
constexpr uint64_t kResetPulseUs = 200;

// Boards 63 and 87 drive their own indications on separate "_OUT" pins and read the other
// CPU's mastership on "MASTER_PRESENT_IN".
bool has_out_pins(const subsystem* subsys) {
    const uint32_t type = subsys->slot.subsystem_type;
    return type == SUBSYS_ZM164 || type == SUBSYS_ZM180;
}

bool two_mgmt_slots(const subsystem* subsys) {
    return subsys->two_mgmt != 0;
}

// Every status but TAVIK_OK counts as a missing pin, so a failed lookup looks to callers like a
// board without the pin.
bool carries(subsystem* subsys, const char* pin) {
    return st_common_is_supporting_feature(subsys, pin, nullptr) == TAVIK_OK;
}

const char* master_pin(const subsystem* subsys) {
    return has_out_pins(subsys) ? "MASTER_PRESENT_IN" : "MASTER_PRESENT";
}

// The pin each slot uses for one HA operation, by board kind.
struct ha_pin_row {
    const char* plain[2];  // slot 1, slot 2
    const char* out[2];    // boards 63 and 87
};
// The pins cross over: on a plain board slot 1 drives "HA_RESET_IND2", the pin that slot 2 reads
// as its own in k_own_reset.
constexpr ha_pin_row k_other_reset = {{"HA_RESET_IND2", "HA_RESET_IND1"},
                                      {"HA_RESET_IND1_OUT", "HA_RESET_IND2_OUT"}};
constexpr ha_pin_row k_own_support = {{"HA_SUPPORT_IND1", "HA_SUPPORT_IND2"},
                                      {"HA_SUPPORT_IND2_OUT", "HA_SUPPORT_IND1_OUT"}};
// Both columns are equal because reading uses the same pins on either kind of board. Slot 1 reads
// "HA_SUPPORT_IND2", which slot 2 drives through k_own_support on a plain board.
constexpr ha_pin_row k_other_support = {{"HA_SUPPORT_IND2", "HA_SUPPORT_IND1"},
                                        {"HA_SUPPORT_IND2", "HA_SUPPORT_IND1"}};
constexpr ha_pin_row k_own_reset = {{"HA_RESET_IND1", "HA_RESET_IND2"}, {"HA_RESET_IND1", "HA_RESET_IND2"}};

// `value` is the raw level: 0 raises an active-low indication and 1 drops it. The slot and pin
// checks are left to st_change_ha_pin.
tavik_status change_by_row(subsystem* subsys, const ha_pin_row& row, uint8_t value) {
    CHECK_PARAM(subsys);
    const char* const* pins = has_out_pins(subsys) ? row.out : row.plain;
    return st_change_ha_pin(subsys, pins[0], pins[1], value);
}

// Reads the pin of `row` for this CPU's slot, once the board carries both of `pair`, and
// reports its inverse (the indications are active low).
tavik_status read_indication(subsystem* subsys, const ha_pin_row& row, const char* const (&pair)[2],
                             uint8_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    // Both pins of the pair must exist although only one is read. The pair holds the plain names
    // on boards with "_OUT" pins too.
    if (!carries(subsys, pair[0]) || !carries(subsys, pair[1]))
        return TAVIK_UNSUPPORTED_SUBSYS;
    uint8_t slot = 0;
    CHECK_RC(st_get_slot_number(subsys, &slot));
    // Slot 0 means there is no second slot; going on would index the row at -1.
    if (slot == 0)
        return TAVIK_UNSUPPORTED_SUBSYS;
    const char* const* pins = has_out_pins(subsys) ? row.out : row.plain;
    uint8_t value = 0;
    // Slot 1 takes entry 0 and slot 2 entry 1. A level of 0 is then reported as 1.
    CHECK_RC(st_common_get_pin(subsys, pins[slot - 1], &value));
    *out = value ? 0 : 1;
    return TAVIK_OK;
}

constexpr const char* k_support_pair[2] = {"HA_SUPPORT_IND1", "HA_SUPPORT_IND2"};
constexpr const char* k_reset_pair[2] = {"HA_RESET_IND1", "HA_RESET_IND2"};

}  // namespace

tavik_status st_get_slot_number(subsystem* subsys, uint8_t* slot) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(slot);
    if (!two_mgmt_slots(subsys))
        *slot = 0;
    else
        *slot = subsys->side == 0 || subsys->side == 2 ? 1 : 2;
    return TAVIK_OK;
}

// Setting and reading the reset both compare with this level, so the kept flag and the pin agree
// on what "held" means. A null record gives 0.
uint8_t st_other_cpu_reset_level(const subsystem* subsys) {
    return subsys && subsys->status.system_type == SYS_ZM181 ? 1 : 0;
}

// ---- Presence, mastership and capabilities ----

tavik_status st_get_other_cpu_present(subsystem* subsys, uint8_t* present) {
    CHECK_PARAM(present);
    uint8_t value = 0;
    // The presence pin is active low: level 0 means that the other management module is plugged
    // in.
    CHECK_RC(st_common_get_pin(subsys, "MGMT2", &value));
    *present = value == 0 ? 1 : 0;
    return TAVIK_OK;
}

tavik_status st_is_other_cpu_supporting_ha(subsystem* subsys, uint8_t* supporting) {
    return read_indication(subsys, k_other_support, k_support_pair, supporting);
}

tavik_status st_get_ha_last_reset_ind(subsystem* subsys, uint8_t* reset) {
    return read_indication(subsys, k_own_reset, k_reset_pair, reset);
}

tavik_status st_is_other_cpu_master(subsystem* subsys, uint8_t* master) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(master);
    uint8_t present = 0;
    CHECK_RC(st_get_other_cpu_present(subsys, &present));
    // An absent, powered-off or reset CPU cannot be master, so its mastership pin is not
    // consulted. Power and reset come from the flags in the record.
    if (!present || subsys->other_cpu_pwr_off || subsys->other_cpu_reset) {
        *master = 0;
        return TAVIK_OK;
    }
    uint8_t supporting = 0;
    CHECK_RC(st_is_other_cpu_supporting_ha(subsys, &supporting));
    // A CPU that is there and running but does not signal HA support counts as master, whatever
    // the mastership pin says.
    if (!supporting) {
        *master = 1;
        return TAVIK_OK;
    }
    uint8_t value = 0;
    // The status is kept instead of being checked at once, because TAVIK_BAD_FLOW is an answer
    // here and not a failure.
    const tavik_status rc = st_common_get_pin(subsys, master_pin(subsys), &value);
    if (rc == TAVIK_BAD_FLOW) {
        // This board drives the pin itself: it cannot tell the other side's mastership.
        *master = 0;
        return TAVIK_OK;
    }
    CHECK_RC(rc);
    *master = value ? 0 : 1;
    return TAVIK_OK;
}

tavik_status st_get_ha_capabilities(subsystem* subsys, uint32_t* caps) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(caps);
    *caps = 0;
    if (!two_mgmt_slots(subsys))
        return TAVIK_OK;
    // A board with all the pins ends at 0x3F. ZM114 at hardware revision 0 ends at 0x1F, since it
    // may switch the other CPU's power but is not offered the power cycle.
    uint32_t bits = HA_CAP_TWO_MGMTS;
    if (carries(subsys, kResetPin))
        bits |= HA_CAP_RESET_OTHER;
    if (carries(subsys, kPowerPin)) {
        bits |= HA_CAP_POWER_OTHER;
        if (!(subsys->slot.subsystem_type == SUBSYS_ZM114 && subsys->hw_rev == 0))
            bits |= HA_CAP_POWER_CYCLE_OTHER;
    }
    if (carries(subsys, master_pin(subsys)))
        bits |= HA_CAP_MASTER_PRESENT;
    const bool ind1 = carries(subsys, k_reset_pair[0]);
    const bool ind2 = carries(subsys, k_reset_pair[1]);
    if (ind1 && ind2)
        bits |= HA_CAP_RESET_IND;
    *caps = bits;
    // Neither pin is a valid board, just without HA_CAP_RESET_IND; exactly one is an error. The
    // bits are stored before this test, so the caller has them even then.
    if (ind1 != ind2) {
        TAVIK_LOG_E("Bad topology file, both of %s and %s should be existing\n", k_reset_pair[0],
                    k_reset_pair[1]);
        return TAVIK_INT_ERROR;
    }
    return TAVIK_OK;
}

tavik_status st_get_main_orvn_dev(subsystem* subsys, uint32_t* hndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(hndl);
    i2c_dev* dev = nullptr;
    const tavik_status rc = st_db_find_int_dev(subsys, "ZM109", &dev);
    // Every lookup failure reaches the caller as TAVIK_UNSUPPORTED_SUBSYS; the real status appears
    // in the log alone.
    if (rc != TAVIK_OK) {
        TAVIK_LOG_E("-E- Failed to find main orvn device %s on subsystem: \"%s\"\n", status_name(rc),
                    text(subsys->hier_name));
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    return id_get_dev_hndl(dev, hndl);
}

// ---- HA indications of this CPU ----

tavik_status st_change_ha_pin(subsystem* subsys, const char* slot1_pin, const char* slot2_pin,
                              uint8_t value) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(slot1_pin);
    CHECK_PARAM(slot2_pin);
    if (!carries(subsys, slot1_pin) || !carries(subsys, slot2_pin))
        return TAVIK_UNSUPPORTED_SUBSYS;
    uint8_t slot = 0;
    CHECK_RC(st_get_slot_number(subsys, &slot));
    if (slot == 0)
        return TAVIK_UNSUPPORTED_SUBSYS;
    // The two names belong to one signal, so a single pin is driven: slot 2 with value 0 pulls
    // `slot2_pin` low and leaves the other name alone.
    return st_common_set_pin(subsys, slot == 1 ? slot1_pin : slot2_pin, value);
}

// Clearing writes 1 and setting writes 0, here and in the support pair below, because the
// indications are active low.
tavik_status st_clear_other_cpu_ha_reset(subsystem* subsys) {
    return change_by_row(subsys, k_other_reset, 1);
}

tavik_status st_set_other_cpu_ha_reset(subsystem* subsys) {
    return change_by_row(subsys, k_other_reset, 0);
}

tavik_status st_clear_cpu_ha_support(subsystem* subsys) {
    return change_by_row(subsys, k_own_support, 1);
}

tavik_status st_set_cpu_ha_support(subsystem* subsys) {
    return change_by_row(subsys, k_own_support, 0);
}

// ---- Control of the other CPU ----

tavik_status st_set_other_cpu_power_on(subsystem* subsys, uint8_t value) {
    CHECK_PARAM(subsys);
    const tavik_status rc = st_common_set_pin(subsys, kPowerPin, value);
    // The line is logged before the status is checked, so it appears for a failed write too.
    TAVIK_LOG_N("%s setting other side power %s\n", __func__, value == 1 ? "off" : "on");
    CHECK_RC(rc);
    // Value 0 switches the power on; boards without "_OUT" pins then also need "ON_OF_OTHER_CPU"
    // taken low and back high. Switching off sends no such pulse.
    if (value == 0 && !has_out_pins(subsys)) {
        CHECK_RC(st_common_set_pin(subsys, "ON_OF_OTHER_CPU", 0));
        CHECK_RC(st_common_set_pin(subsys, "ON_OF_OTHER_CPU", 1));
    }
    // The flag changes after all the pin writes have succeeded; an earlier failure returns with
    // the old state kept.
    subsys->other_cpu_pwr_off = value;
    return TAVIK_OK;
}

tavik_status st_set_other_cpu_reset(subsystem* subsys, uint8_t value) {
    CHECK_PARAM(subsys);
    const tavik_status rc = st_common_set_pin(subsys, kResetPin, value);
    TAVIK_LOG_N("%s setting other side reset %s\n", __func__, value == 0 ? "on" : "nothing");
    CHECK_RC(rc);
    // With a hold level of 0, value 0 stores 1 and value 1 stores 0; on SYS_ZM181 it is the other
    // way round.
    subsys->other_cpu_reset = value == st_other_cpu_reset_level(subsys) ? 1 : 0;
    if (subsys->status.full_open && subsys->other_main_spine) {
        // The other side's main spine loses its CPU: the next refresh opens it again.
        subsystem* spine = nullptr;
        const tavik_status found = st_find_subsystem(subsys, subsys->other_main_spine, &spine);
        // A spine that is not in the tree is normal and passes silently. Other lookup failures are
        // logged, but the call still succeeds because the pin has already been set.
        if (found == TAVIK_OK) {
            spine->hot_swapped = 1;
            spine->status.is_fatal = 1;
        } else if (found != TAVIK_NOT_EXIST_DEV) {
            TAVIK_LOG_N("st_find_subsystem failed with rc:%d\n", found);
        }
    }
    return TAVIK_OK;
}

tavik_status st_reset_other_cpu(subsystem* subsys) {
    CHECK_PARAM(subsys);
    // Both edges go through st_set_other_cpu_reset, so other_cpu_reset follows the pin and a full
    // tree has the other main spine marked for reopening. A failed first write ends the call
    // before the wait.
    CHECK_RC(st_set_other_cpu_reset(subsys, 0));
    tavik::host().sleep_us(kResetPulseUs);
    CHECK_RC(st_set_other_cpu_reset(subsys, 1));
    return TAVIK_OK;
}

tavik_status st_power_off_other_main_spine(subsystem* subsys, std::mutex* mutex) {
    CHECK_PARAM(subsys);
    if (!subsys->other_main_spine) {
        TAVIK_LOG_E("The subsystem \"%s\" (type: \"%s\") does not have main spine for the other CPU!!\n",
                    text(subsys->hier_name), subsys_type_name(int(subsys->slot.subsystem_type)));
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    subsystem* spine = nullptr;
    CHECK_RC(st_find_subsystem(subsys, subsys->other_main_spine, &spine));
    // If switching off fails, the function returns here and the spine is not switched on.
    CHECK_RC(st_set_module_state(subsys, spine, 0, mutex));
    // Switching it off replaced the spine's record.
    CHECK_RC(st_find_subsystem(subsys, subsys->other_main_spine, &spine));
    CHECK_RC(st_set_module_state(subsys, spine, 1, mutex));
    return TAVIK_OK;
}

tavik_status st_reset_other_spine(subsystem* subsys, std::mutex* mutex) {
    CHECK_PARAM(subsys);
    const uint32_t type = subsys->slot.subsystem_type;
    if (type == SUBSYS_ZM180)
        return TAVIK_OK;
    uint32_t caps = 0;
    // The capabilities are read before the board type is looked at, so a board with just one of
    // the reset indication pins fails here, even ZM102_MGMT.
    CHECK_RC(st_get_ha_capabilities(subsys, &caps));
    constexpr uint32_t kResetCaps = 0x4 | 0x1;
    // Both bits are needed: 0x5 passes, while 0x4 alone is refused.
    if (type != SUBSYS_ZM102_MGMT && (caps & kResetCaps) != kResetCaps)
        return TAVIK_UNSUPPORTED_SUBSYS;
    subsystem* mgmt2 = nullptr;
    CHECK_RC(st_find_subsystem(subsys, "MGMT2", &mgmt2));
    uint8_t present = 0;
    CHECK_RC(st_get_is_present(mgmt2, &present));
    // ZM102_MGMT goes to the spine power cycle even when MGMT2 is present; for the other boards
    // presence decides.
    if (type != SUBSYS_ZM102_MGMT && present) {
        CHECK_RC(st_reset_other_cpu(subsys));
        return TAVIK_OK;
    }
    CHECK_RC(st_power_off_other_main_spine(subsys, mutex));
    return TAVIK_OK;
}

tavik_status init_master_indications(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (has_out_pins(subsys)) {
        // Level 1 on this pin announces mastership; init_ha sets it to 0 at open.
        CHECK_RC(st_common_set_pin(subsys, "MASTER_PRESENT_OUT", 1));
        const tavik_status rc = st_common_set_pin(subsys, "I_AM_MASTER", 1);
        TAVIK_LOG_N("%s is set as i2c tree bus master\n", text(subsys->slot.name));
        CHECK_RC(rc);
        return TAVIK_OK;
    }
    // On plain boards "MASTER_PRESENT" is active low, so driving 0 claims mastership. init_ha had
    // made the pin an input on ZM114, and from here on this CPU drives it.
    CHECK_RC(st_common_set_pin(subsys, "MASTER_PRESENT", 0));
    CHECK_RC(st_common_set_pin(subsys, "MASTER_INDICATION", 1));
    return TAVIK_OK;
}

// ---- At open ----

tavik_status init_ha(subsystem* subsys) {
    CHECK_PARAM(subsys);
    const uint32_t type = subsys->slot.subsystem_type;
    if (type != SUBSYS_ZM114 && !has_out_pins(subsys))
        return TAVIK_OK;
    subsys->ha_enabled = 1;
    // Support is declared before the other pins are set up, and a board that lacks the support
    // pins fails the open here.
    CHECK_RC(st_set_cpu_ha_support(subsys));
    if (has_out_pins(subsys)) {
        CHECK_RC(st_common_set_pin(subsys, "MASTER_PRESENT_OUT", 0));
    } else {
        // As an input the pin shows the level the other side drives, which st_is_other_cpu_master
        // needs to read.
        CHECK_RC(st_config_input_pin_by_comp(subsys, "MASTER_PRESENT"));
        CHECK_RC(st_common_set_pin(subsys, "MASTER_INDICATION", 0));
    }
    uint8_t state = 0;
    CHECK_RC(st_is_other_cpu_powered_off(subsys, &state));
    subsys->other_cpu_pwr_off = state;
    // Real pin levels seed the two flags, since the other CPU may already be off or in reset when
    // this side opens.
    CHECK_RC(st_is_other_cpu_reset(subsys, &state));
    subsys->other_cpu_reset = state;
    return TAVIK_OK;
}

tavik_status st_is_other_cpu_reset(subsystem* subsys, uint8_t* out) {
    CHECK_PARAM(out);
    uint8_t level = 0;
    // The answer comes from the pin itself; other_cpu_reset is neither used nor changed.
    CHECK_RC(st_common_get_pin_real_val(subsys, kResetPin, &level));
    *out = level == st_other_cpu_reset_level(subsys) ? 1 : 0;
    return TAVIK_OK;
}

tavik_status st_is_other_cpu_powered_off(subsystem* subsys, uint8_t* out) {
    CHECK_PARAM(out);
    CHECK_RC(st_common_get_pin_real_val(subsys, kPowerPin, out));
    return TAVIK_OK;
}
