/*
 * Brings the devices of a subsystem into use: writes CPLD and GPIO default pins, starts monitors
 * and fan controllers, binds switch ASICs to the kernel, attaches power and sensor clients, and
 * marks which devices are present. The functions walk the subsystem's device list or a caller's
 * table and choose by device type or name. Failures that condemn a module are noted in its status
 * record along with a reason. st_init_i2c_devs fills cmdif_hndl, which test_fw_stuck and
 * test_fatal_reason read, so those two find no ASIC before it has run.
 */
#include "tree/st_dev_init.h"

#include <cstring>
#include <initializer_list>

#include "access/bus/com.h"
#include "access/bus/kernel_client.h"
#include "access/bus/sysfs_dev.h"
#include "access/device/dev_fans.h"
#include "access/device/dev_queries.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "drivers/lm75.h"
#include "drivers/max_adc.h"
#include "drivers/regulators.h"
#include "host/host.h"
#include "power/pmbus_ps.h"
#include "tree/catalogue.h"
#include "tree/st_asic_health.h"
#include "tree/st_bus_owner.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {

// A null name matches nothing, so callers need no check of their own.
bool named(const char* name, const char* want) {
    return name && std::strcmp(name, want) == 0;
}

const char* dev_name(const i2c_dev* dev) {
    return text(dev->dev_info.name);
}

// The register address of the switch ASIC that answers whenever the chip is up.
constexpr uint32_t kZr4AliveReg = 0xF0014;

// A CPLD's default pins: the general-purpose pin table of its register map. Whether they
// took is not looked at: a CPLD that keeps its reset levels still serves the board.
void set_cpld_defaults(i2c_dev* dev, const cpld_reg_map* map) {
    if (map && map->gp_pins)
        (void)id_cpld_dev_set_default_pins(dev, map->gp_pins);
}

// The firmware status word of a switch ASIC, whose bits 1 to 3 tell stuck firmware. The
// kernel's minimal switch driver shows no such word, so every ASIC reads 0: never stuck.
// The stuck test takes the word before it looks for the ASIC's kernel client only because
// the word costs nothing; a word read from the chip must wait until the client is found.
uint16_t asic_fw_status_word(const i2c_dev*) {
    return 0;
}
// 0xE is binary 1110. A word of 0x1 has only bit 0 set and passes, while 0x2, 0x4 or 0x8 would
// count as stuck.
constexpr uint16_t kFwStuckBits = 0xE;

// The ASIC's kernel bus exists; `device` tells whether its client exists on it.
bool asic_kernel_bus(const i2c_dev* dev, bool* device) {
    // Two answers in one: false means no bus, and *device is then left unset. Only after true does
    // *device tell whether the client exists, so read it in that order.
    uint16_t bus = 0;
    if (id_get_parent_bus_num(dev, &bus) != TAVIK_OK || com_test_vbus_exist(bus) != TAVIK_OK)
        return false;
    *device = com_test_device_exist(bus, dev->dev_info.slave_addr) == TAVIK_OK;
    return true;
}

// How a line card's ASIC health wait ended without good health.
tavik_status bad_health_status(tavik_status rc, uint32_t health, bool first) {
    // A failed read leaves no health value to trust, so the read status is judged first and gives
    // the general code. `first` picks between the codes of the first and the second ASIC.
    if (rc != TAVIK_OK)
        return first ? TAVIK_ASIC_HEALTH_CHECK_FAILED : TAVIK_ASIC2_HEALTH_CHECK_FAILED;
    switch (health) {
    case ASIC_HEALTH_FAILED:
        return first ? TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_FAIL : TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_FAIL;
    case ASIC_HEALTH_REDUCED:
        return first ? TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_REDUCED_PRFM
                     : TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_REDUCED_PRFM;
    case ASIC_HEALTH_BOOTING:
        return first ? TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_BOOT : TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_BOOT;
    default:
        return first ? TAVIK_ASIC_HEALTH_CHECK_FAILED : TAVIK_ASIC2_HEALTH_CHECK_FAILED;
    }
}

// Waits until every ASIC of the line card reads good health: at most three passes over the
// ASICs, with a pause after each failing one (the ASICs of the smaller cards boot faster).
tavik_status wait_for_asic_health(subsystem* s) {
    const uint32_t type = s->slot.subsystem_type;
    // The pause follows the third failing pass too, so a card that never turns good costs 3 x 0.5
    // s = 1.5 s for the three listed types and 3 s for the others, besides the reads.
    const uint64_t pause_us = one_of(type, {SUBSYS_ZM161, SUBSYS_ZM163, SUBSYS_ZM179}) ? 500000u : 1000000u;
    // ASICs are numbered from the card's base: with base 2 and two ASICs the loop asks for 2 and
    // 3. A card with no ASICs passes at once.
    const uint32_t base = s->status.asic_index_base;
    uint32_t health = ASIC_HEALTH_NOT_READ;
    tavik_status rc = TAVIK_OK;
    uint32_t asic = base;
    for (int pass = 0; pass < 3; ++pass) {
        bool good = true;
        // The power-good registers and the health register cover every ASIC of the card: one
        // read of each per pass.
        uint8_t pg = 0;
        // The memo lives for one pass. Declared outside the loop, it would hand the later passes
        // the register values of the first, and the wait could not see a change.
        cpld_read_memo memo;
        for (uint32_t j = 0; j < s->num_of_asics; ++j) {
            asic = base + j;
            // Power-good is read only for the log line below; its status is dropped and it has no
            // part in the verdict.
            if (j == 0)
                (void)st_get_system_power_good(s, &pg);
            rc = st_get_sw_health(s, &health, asic, &memo);
            TAVIK_LOG_D("%s HEALTH 0x%x dev %p num_devs %d asic_ind %d scnt %d ind %d pg 0x%02x rc %d\n",
                        text(s->slot.name), health,
                        j < ST_MAX_CMDIF_HNDLS ? static_cast<void*>(s->cmdif_hndl[j]) : nullptr,
                        s->num_of_asics, asic, pass, j, pg, rc);
            if (rc != TAVIK_OK || health != ASIC_HEALTH_GOOD) {
                good = false;
                // The first bad ASIC ends the pass, which leaves rc, health and asic describing it
                // for the status built after the last pass.
                break;
            }
        }
        if (good)
            return TAVIK_OK;
        TAVIK_LOG_D("%s ASIC has bad health sleep=%f usec waiting for good health\n", text(s->slot.name),
                    static_cast<double>(pause_us));
        tavik::host().sleep_us(pause_us);
    }
    // Setting health beside is_fatal marks the module as one that was reached:
    // st_get_subsystem_vpd_field then still answers from its FRU.
    s->status.health = 1;
    s->status.is_fatal = 1;
    s->status.fatal_reason = ASIC_BAD_HEALTH;
    // The ASIC with the base number gets the first-ASIC codes, and a higher number the second-ASIC
    // ones.
    return bad_health_status(rc, health, asic == base);
}

// The ASIC takes the first free command-interface handle of the card, so the card's ASICs
// take them in list order.
tavik_status bind_line_card_asic(subsystem* s, i2c_dev* dev, uint8_t mode) {
    // Bounded by both the card's ASIC count and the size of the handle array, whichever is
    // smaller.
    const uint32_t limit = s->num_of_asics < ST_MAX_CMDIF_HNDLS ? s->num_of_asics : ST_MAX_CMDIF_HNDLS;
    uint32_t j = 0;
    for (; j < limit && s->cmdif_hndl[j]; ++j)
        TAVIK_LOG_D("%s %s %d handle %p configured\n", text(s->slot.name), dev_name(dev), j,
                    static_cast<void*>(s->cmdif_hndl[j]));
    // With each handle taken, a further ASIC device is accepted without being bound, and the init
    // goes on.
    if (j == limit)
        return TAVIK_OK;
    // j is both the handle index and the ASIC number passed to the kernel binding, so list order
    // decides which ASIC is which.
    tavik_status rc = id_add_kernel_device(dev, j, mode, static_cast<uint32_t>(s->status.open_flags));
    if (rc != TAVIK_OK) {
        // The handle stays null after a failed binding, and the returned status makes
        // st_init_i2c_devs stop.
        s->status.probe_failed = 1;
        s->status.is_fatal = 1;
        s->status.fatal_reason = ASIC_PROBE_FAILED;
        LOG_CHECK_RC(rc);
        return rc;
    }
    TAVIK_LOG_D("%s %s %d handle %p\n", text(s->slot.name), dev_name(dev), j, static_cast<void*>(dev));
    // The handle must be stored before the test, because test_fw_stuck looks only at devices in
    // cmdif_hndl.
    s->cmdif_hndl[j] = dev;
    rc = test_fw_stuck(s);
    TAVIK_LOG_D("st_init_i2c_devs %s rc=%d after test_fw_stuck\n", text(s->slot.name), rc);
    // The reason in the record tells which ASIC is stuck; the returned status is the same for
    // both. Other results of the test do not stop the binding.
    if (rc == TAVIK_ASIC_FW_STUCK || rc == TAVIK_ASIC2_FW_STUCK) {
        s->status.fatal_reason = rc == TAVIK_ASIC_FW_STUCK ? ASIC1_FW_STUCK : ASIC2_FW_STUCK;
        return TAVIK_ASIC_FW_STUCK;
    }
    return TAVIK_OK;
}

bool is_switch_asic(uint32_t type) {
    return one_of(type, {QD, HD, VLM, QD_INTER, FTN, QD_THERM});
}

}  // namespace

// Walks the devices in list order and stops at the first step that returns an error, leaving the
// later devices untouched. The work already done on earlier devices is not undone.
tavik_status st_init_i2c_devs(subsystem* subsys, uint8_t mode) {
    CHECK_PARAM(subsys);
    const bool dry = st_is_dryrun(subsys);
    subsystem_devs_info desc{};
    CHECK_RC(get_subsystem_devs_info(subsys, &desc));
    const bool line_card = st_is_sw_pwr_blade_type(subsys->slot.subsystem_type) == TAVIK_OK;
    // One wait covers every ASIC of the card: the card's later ASIC devices bind at once.
    bool card_healthy = false;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        const uint32_t type = dev->dev_info.type;
        switch (type) {
        // These boards can carry two management CPLDs, told apart by name alone: "CPLD1_MGMT"
        // takes the first register map and any other name the second.
        case CPLD_MGMT:
        case CPLD_MGMT_40:
            if (!dry)
                set_cpld_defaults(dev,
                                  named(dev->dev_info.name, "CPLD1_MGMT") ? desc.cpld_map1 : desc.cpld_map2);
            break;
        case CPLD_30:
        case CPLD_TOR:
        case CPLD_TOR_42:
            if (!dry)
                set_cpld_defaults(dev, desc.cpld_map1);
            break;
        case ADM1024:
            TAVIK_LOG_D("st_init_adm_devs %s\n", text(dev->hier_name));
            if (!dry)
                CHECK_RC(id_adm_startup(dev));
            break;
        // Only the success of the read matters; the four bytes are dropped. A chip that does not
        // answer ends the init with the read's status.
        case ZR4: {
            uint8_t alive[4] = {};
            CHECK_RC(id_read_addr(dev, kZr4AliveReg, alive, sizeof(alive)));
            break;
        }
        case ADT7470:
            if (!dry)
                CHECK_RC(id_init_fan(dev));
            break;
        default:
            // Device types without a case above need no start-up here unless they are switch
            // ASICs, and those are left unbound in a dry run.
            if (!is_switch_asic(type) || dry)
                break;
            if (line_card) {
                // On a card with two ASICs the first one waits for both, and the second finds the
                // flag set and goes straight to binding. An unhealthy card returns from here
                // before anything is bound.
                if (!card_healthy)
                    CHECK_RC(wait_for_asic_health(subsys));
                card_healthy = true;
                CHECK_RC(bind_line_card_asic(subsys, dev, mode));
            } else if (id_add_kernel_device(dev, 0, mode, static_cast<uint32_t>(subsys->status.open_flags)) ==
                       TAVIK_OK) {
                // Outside line cards there is no health wait, and a failed binding is no error:
                // handle 0 is simply not set and the walk goes on.
                subsys->cmdif_hndl[0] = dev;
            }
            break;
        }
    }
    return TAVIK_OK;
}

// Covers the CPLD_MODULE type, for which st_init_i2c_devs has no case. The device description is
// fetched before the dry-run test, so a failure to get it is reported in a dry run as well.
tavik_status st_post_init_i2c_devs(subsystem* subsys) {
    CHECK_PARAM(subsys);
    subsystem_devs_info desc{};
    CHECK_RC(get_subsystem_devs_info(subsys, &desc));
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (dev->dev_info.type == CPLD_MODULE)
            set_cpld_defaults(dev, desc.cpld_map1);
    }
    return TAVIK_OK;
}

tavik_status st_attach_i2c_devs_in_kernel(subsystem* subsys, uint8_t mode) {
    (void)mode;
    CHECK_PARAM(subsys);
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    tavik_status supply_rc = TAVIK_OK;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        // Only the bus master instantiates kernel clients.
        if (!com_is_i2c_master_mode(dev))
            break;
        // The sysfs state kept in the device record is what the supply and UCD attach calls work
        // on.
        sysfs_dev* handle = dev->extra_info.state_as<sysfs_dev>();
        switch (dev->dev_info.type) {
        case PMBUS_PS_VPD:
            supply_rc = pmbus_ps_acbel_attach(handle, dev);
            break;
        case PMBUS_PS:
            supply_rc = pmbus_ps_delta_attach(handle, dev);
            break;
        case UCD9224:
            // A bad UCD9224 marks the whole module fatal but does not end the loop, so the
            // remaining devices are still attached. The caller learns of it from the status
            // record, not from the return value.
            if (ucd_attach(handle, dev) != TAVIK_OK) {
                subsys->status.is_fatal = 1;
                subsys->status.fatal_reason = BAD_UCD_DEVICE;
                TAVIK_LOG_E("Bad device %s on subsystem %s fatal reason %s\n", dev_name(dev),
                            text(subsys->hier_name), fatal_reason_name(subsys->status.fatal_reason));
                supply_rc = TAVIK_OK;
            }
            break;
        case MAX11603:
        case MAX11603_NP:
            // Milder than the UCD case: a reason is recorded but is_fatal is not set here, so the
            // module stays in use.
            if (max_adc_attach(dev) != TAVIK_OK) {
                subsys->status.fatal_reason = BAD_ACDC_DEVICE;
                TAVIK_LOG_N("Problem with device %s on subsystem %s due to reason %s\n", dev_name(dev),
                            text(subsys->hier_name), fatal_reason_name(subsys->status.fatal_reason));
                supply_rc = TAVIK_OK;
            }
            break;
        case TMP102: {
            const subsystem* module = dev->parent_subsystem;
            // The sensor is set up only when the module that owns it is present. An absent or
            // unrecorded owner is just logged, whereas a failed setup of a present one ends the
            // attach.
            if (module && module->status.is_present) {
                CHECK_RC(tmp102_init(dev));
            } else {
                TAVIK_LOG_N("Failed initial setting of tmp102 i2c_addr 0x%x bus %d, parent %s not present\n",
                            dev->dev_info.slave_addr, dev->dev_info.bus_id,
                            text(module ? module->hier_name : nullptr));
            }
            break;
        }
        default:
            break;
        }
    }
    return supply_rc;
}

// Returns TAVIK_OK for a subsystem that is not a line card and for one with no bound ASIC, so
// TAVIK_OK means "nothing stuck was seen", not "an ASIC was checked".
tavik_status test_fw_stuck(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (st_is_sw_pwr_blade_type(subsys->slot.subsystem_type) != TAVIK_OK)
        return TAVIK_OK;
    for (int j = 0; j < ST_MAX_CMDIF_HNDLS; ++j) {
        const i2c_dev* dev = subsys->cmdif_hndl[j];
        // Handles may be empty when fewer ASICs are bound than the array holds, so a gap is
        // skipped instead of ending the search.
        if (!dev)
            continue;
        // The kernel client's files matter only for a word that tells stuck firmware.
        const uint16_t status = asic_fw_status_word(dev);
        if (!(status & kFwStuckBits))
            continue;
        bool device = false;
        // Two conditions are needed: the bus must exist, and `device` has meaning only after that,
        // which is why the call comes first in the test.
        if (asic_kernel_bus(dev, &device) && device) {
            TAVIK_LOG_D("test_fw_stuck %s bus %d power %d status=0x%02x\n", text(subsys->slot.name),
                        subsys->bus_num, subsys->status.is_powered_on, status);
            // The handle index names the ASIC: 0 gives the first-ASIC status, and a higher index
            // the second.
            return j == 0 ? TAVIK_ASIC_FW_STUCK : TAVIK_ASIC2_FW_STUCK;
        }
    }
    return TAVIK_OK;
}

// TAVIK_OK can come back without *status having been written: for a type not listed, or when no
// ASIC has both a handle and a kernel bus. Callers should set it beforehand.
tavik_status test_fatal_reason(subsystem* subsys, uint32_t* status) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(status);
    if (!one_of(subsys->slot.subsystem_type, {34, 35, SUBSYS_ZM164, SUBSYS_ZM160, SUBSYS_ZM161, SUBSYS_ZM162,
                                              SUBSYS_ZM163, SUBSYS_ZM180, SUBSYS_ZM178, SUBSYS_ZM179}))
        return TAVIK_OK;
    for (int j = 0; j < ST_MAX_CMDIF_HNDLS; ++j) {
        const i2c_dev* dev = subsys->cmdif_hndl[j];
        bool device = false;
        // A missing bus only skips the ASIC, but a bus without the ASIC's client is an error,
        // reported below. With several ASICs the last one's word stays in *status.
        if (!dev || !asic_kernel_bus(dev, &device))
            continue;
        TAVIK_LOG_D("test_fatal_reason %s bus %d fatal reason %d dev=%p\n", text(subsys->slot.name),
                    subsys->bus_num, subsys->status.fatal_reason, static_cast<const void*>(dev));
        if (!device)
            return TAVIK_ERROR;
        *status = asic_fw_status_word(dev);
    }
    return TAVIK_OK;
}

tavik_status st_update_detachable_i2c_devs(subsystem* subsys, uint8_t enable_i2c_access, uint8_t mode) {
    CHECK_PARAM(subsys);
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    // Either flag is enough to treat the module as reached. Otherwise no device is asked, and they
    // share the one presence value computed below.
    const bool reached = enable_i2c_access || mode;
    // A module built without bus access lists its devices present only when the front end
    // was told to take the modules as they are (-ignore_powered).
    const uint8_t unreached =
        subsys->status.is_present && subsys->tree && subsys->tree->ignore_powered ? 1 : 0;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (!reached) {
            id_set_present(dev, unreached);
            continue;
        }
        const uint8_t kind = id_is_detachable(dev);
        // The detachable field chooses how presence is found: fixed devices are simply there, kind
        // 1 is read from a GPIO, and second-bus devices depend on that bus being open.
        switch (kind) {
        case DEV_FIXED:
        case DEV_FIXED_17:
        case DEV_FIXED_32:
            id_set_present(dev, 1);
            break;
        case 1: {
            uint8_t present = 0;
            // The presence pin is looked up under the device's own name, so the two must be
            // spelled alike. A failed read ends the update, with earlier devices already marked.
            CHECK_RC(st_gpio_access(subsys, dev_name(dev), &present, ST_GPIO_PRESENCE, nullptr));
            TAVIK_LOG_D("st_update_detachable_i2c_devs: DEV: %s PRESENT: %d\n", dev_name(dev), present);
            id_set_present(dev, present);
            break;
        }
        case DEV_ON_SECOND_BUS:
            // Without the second stream the device is marked absent and keeps its old stream; with
            // it, accesses are switched to mfile2.
            id_set_present(dev, subsys->mfile2 ? 1 : 0);
            if (subsys->mfile2)
                id_set_mfile(dev, subsys->mfile2);
            break;
        default:
            TAVIK_LOG_E("Illegal is_detachble filed (%d) on i2c_dev %s\n", kind, dev_name(dev));
            return TAVIK_INT_ERROR;
        }
    }
    return TAVIK_OK;
}

tavik_status st_update_gpios_info(subsystem* subsys, const gpio_topology* rows, uint32_t count) {
    CHECK_PARAM(subsys);
    // A null table is accepted only together with a count of 0; the same holds for the pairs in
    // st_update_cpld_info.
    CHECK_PARAM(rows || count == 0);
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    for (uint32_t i = 0; i < count; ++i) {
        i2c_dev* dev = nullptr;
        // Each row names its device, which must be in the record. A name that is not found ends
        // the call, with the rows before it already applied.
        CHECK_RC(st_db_find_int_dev(subsys, text(rows[i].name), &dev));
        CHECK_RC(id_reg_set_default_pins(dev, &rows[i]));
    }
    return TAVIK_OK;
}

// The CPLD counterpart of st_update_gpios_info: the device is found by the name inside the
// register map, and the whole pair goes to the same pin-setting call.
tavik_status st_update_cpld_info(subsystem* subsys, const cpld_pin_map_pair* pairs, uint32_t count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(pairs || count == 0);
    TAVIK_TRACE_CPLD("%s(%d) mgmt=%d system %s num_of_cpld=%d\n", __func__, __LINE__, subsys->has_cpld_mgmt,
                     sys_type_name(subsys->status.system_type), count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = pairs[i].map ? pairs[i].map->name : nullptr;
        i2c_dev* dev = nullptr;
        CHECK_RC(st_db_find_int_dev(subsys, text(name), &dev));
        TAVIK_TRACE_CPLD("%s(%d) cpld_dev=%p cpld_map=%p name=%s\n", __func__, __LINE__,
                         static_cast<void*>(dev), static_cast<const void*>(pairs[i].map), text(name));
        CHECK_RC(id_reg_set_default_pins(dev, &pairs[i]));
        TAVIK_TRACE_CPLD("%s(%d) hw_dev=%p\n", __func__, __LINE__, static_cast<void*>(dev));
    }
    return TAVIK_OK;
}
