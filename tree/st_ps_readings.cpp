/*
 * Turns a supply's type and a few pins into watts, feed and voltage class, and drives two reset
 * signals of the other board's spine. The per-supply getters first refuse an absent module, then
 * settle the type through st_ps_type and refuse types they have no answer for, before any pin is
 * read. Health comes from a pin of the parent's record, the "DIG_STATUS" byte from a device of the
 * supply itself. The type helpers at the top are shared with the power budget, so a change to a
 * figure there changes both.
 */
#include "tree/st_ps_readings.h"

#include <cstdlib>
#include <initializer_list>

#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "host/host.h"
#include "tree/st_chip_pass.h"
#include "tree/st_device_services.h"
#include "tree/st_inventory.h"
#include "tree/st_pins.h"
#include "tree/st_queries.h"
#include "tree/subsystem.h"

namespace {

// Bit of the older supplies' "DIG_STATUS" byte that selects the higher power and voltage.
constexpr uint8_t k_dig_status_high = 0x80;
constexpr uint64_t k_sys_reset_pulse_us = 200;

// The supply's number: the slot name from its third character on, as a C integer literal,
// cut to a byte. Anything after the number makes it no number.
tavik_status ps_number(const char* slot_name, uint8_t* number) {
    // The first two characters are skipped without being compared, and this test keeps name + 2
    // inside the string.
    const char* name = text(slot_name);
    if (name[0] == '\0' || name[1] == '\0')
        return TAVIK_BAD_PARAMS;
    const char* digits = name + 2;
    char* end = nullptr;
    // "PS3" gives 3, while "PS3A" stops at the A and is refused below. Base 0 also accepts
    // prefixes, so the digits "010" are octal and give 8.
    long value = std::strtol(digits, &end, 0);
    if (*end != '\0')
        return TAVIK_BAD_PARAMS;
    *number = static_cast<uint8_t>(value);
    return TAVIK_OK;
}

// Supplies numbered above the limit hang on feed B; -1 for a system without a split.
int grid_b_above(uint32_t system_type) {
    if (one_of(system_type, {19, 40}))
        return 5;
    if (one_of(system_type, {20, 41, 57}))
        return 3;
    if (one_of(system_type, {21, 22, 42, 43}))
        return 2;
    if (system_type == 29)
        return 1;
    if (system_type == 56)
        return 8;
    return -1;
}

}  // namespace

bool ps_health_is_good(uint32_t type, uint8_t health) {
    if (one_of(type, {SUBSYS_ZM110, SUBSYS_ZM151, SUBSYS_ZM152}))
        return health == 0;
    return health != 0;
}

// With status 0x80 a ZM151 gives 1670, with 0x7F it gives 1200, as only the top bit counts.
// Callers also use the -1 as the test for a type without a figure, passing status 0, so every real
// figure must stay non-negative.
int32_t ps_supplied_watts(uint32_t type, uint8_t dig_status) {
    switch (type) {
    case SUBSYS_ZM110:
        return 1008;
    case SUBSYS_ZM151:
    case SUBSYS_ZM152:
        return (dig_status & k_dig_status_high) ? 1670 : 1200;
    case SUBSYS_TOLVEK_PS:
        return 2500;
    case SUBSYS_ZM186:
        return 3000;
    default:
        return -1;
    }
}

bool ps_reads_dig_status(uint32_t type) {
    return type == SUBSYS_ZM151 || type == SUBSYS_ZM152;
}

tavik_status st_read_ps_dig_status(subsystem* subsys, uint8_t* byte) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(byte);
    i2c_dev* dev = nullptr;
    CHECK_RC(st_db_find_int_dev(subsys, "DIG_STATUS", &dev));
    CHECK_RC(st_query_pcf8574(subsys, dev, byte));
    return TAVIK_OK;
}

uint32_t st_ps_type(const subsystem* subsys) {
    if (!subsys)
        return 0;
    // An exact type of 0 means none was found, and the slot's board type stands in.
    return subsys->ps_exact_type ? subsys->ps_exact_type : subsys->slot.subsystem_type;
}

tavik_status st_get_ps_supplied_power(subsystem* subsys, int32_t* type, int32_t* power) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(power);
    if (!subsys->status.is_present)
        return TAVIK_NOT_EXIST_SUBSYS;
    const uint32_t ps_type = st_ps_type(subsys);
    // Asked with status 0 because only the sign matters here; the real byte is read later, once
    // the health is known to be good.
    if (ps_supplied_watts(ps_type, 0) < 0)
        return TAVIK_UNSUPPORTED_SUBSYS;
    uint8_t health = 0;
    CHECK_RC(st_get_parent_ps_health(subsys, &health));
    // A supply in bad health skips this block and the call still ends with TAVIK_OK and the type
    // filled in. A caller must therefore preset *power to tell that case from a reading.
    if (ps_health_is_good(ps_type, health)) {
        uint8_t dig = 0;
        if (ps_reads_dig_status(ps_type))
            CHECK_RC(st_read_ps_dig_status(subsys, &dig));
        *power = ps_supplied_watts(ps_type, dig);
        // The older supplies' figure follows their status pins, so the record's FRU power
        // follows the figure read.
        if (ps_type != SUBSYS_TOLVEK_PS && ps_type != SUBSYS_ZM186)
            subsys->fru_power1 = static_cast<uint16_t>(*power);
    }
    if (type)
        *type = static_cast<int32_t>(ps_type);
    return TAVIK_OK;
}

tavik_status st_get_ps_grid(subsystem* subsys, int32_t* type, int32_t* grid) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(grid);
    if (!subsys->status.is_present)
        return TAVIK_NOT_EXIST_SUBSYS;
    const uint32_t ps_type = st_ps_type(subsys);
    if (ps_supplied_watts(ps_type, 0) < 0)
        return TAVIK_UNSUPPORTED_SYS;
    uint8_t number = 0;
    CHECK_RC(ps_number(subsys->slot.name, &number));
    uint32_t system_type = 0;
    // The split belongs to the chassis, so the parent is asked for its system type; a record
    // without a parent is asked itself.
    CHECK_RC(st_get_system_type(subsys->parent ? subsys->parent : subsys, &system_type));
    // System type 20 has the limit 3, so supply 3 is on feed A (0) and supply 4 on feed B (1). The
    // limit itself still counts as feed A.
    const int limit = grid_b_above(system_type);
    if (limit < 0) {
        TAVIK_LOG_E("Wrong subsystem type %d for system type %d\n", static_cast<int>(ps_type),
                    static_cast<int>(system_type));
        return TAVIK_UNSUPPORTED_SYS;
    }
    *grid = number > limit ? 1 : 0;
    if (type)
        *type = static_cast<int32_t>(ps_type);
    return TAVIK_OK;
}

tavik_status st_get_ps_voltage(subsystem* subsys, int32_t* type, int32_t* voltage) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(voltage);
    if (!subsys->status.is_present)
        return TAVIK_NOT_EXIST_SUBSYS;
    const uint32_t ps_type = st_ps_type(subsys);
    // These types have a fixed class of 1, so no status byte is read for them.
    if (one_of(ps_type, {SUBSYS_ZM110, SUBSYS_TOLVEK_PS, SUBSYS_ZM186})) {
        *voltage = 1;
    } else if (ps_reads_dig_status(ps_type)) {
        uint8_t dig = 0;
        CHECK_RC(st_read_ps_dig_status(subsys, &dig));
        *voltage = (dig & k_dig_status_high) ? 1 : 0;
    } else {
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    if (type)
        *type = static_cast<int32_t>(ps_type);
    return TAVIK_OK;
}

tavik_status st_set_other_spine_reset_ovrd(subsystem* subsys, uint8_t value) {
    CHECK_PARAM(subsys);
    if (subsys->slot.subsystem_type == SUBSYS_ZM180)
        return TAVIK_OK;
    CHECK_RC(st_common_set_pin(subsys, "FORCE_S_RST_NON_ACTIVE_TX", value));
    return TAVIK_OK;
}

tavik_status st_set_other_spine_sys_reset(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (subsys->slot.subsystem_type == SUBSYS_ZM180)
        return TAVIK_OK;
    // Without the HA handler's tree nothing is pulsed; a 0 would report a reset never made.
    if (!subsys->status.ha_open)
        return TAVIK_NO_HA;
    subsystem* spine = nullptr;
    // The spine is looked up by the name kept in other_main_spine; if that fails, no pin has been
    // driven yet.
    CHECK_RC(st_find_subsystem(subsys, subsys->other_main_spine, &spine));
    // The order makes the pulse: low, hold for the sleep, then high to let the spine run again.
    // Without the last write the spine would be left in reset.
    CHECK_RC(st_common_set_pin(spine, "SYS_RST", 0));
    tavik::host().sleep_us(k_sys_reset_pulse_us);
    CHECK_RC(st_common_set_pin(spine, "SYS_RST", 1));
    return TAVIK_OK;
}

tavik_status st_has_tps_status(subsystem* subsys) {
    CHECK_PARAM(subsys);
    const uint32_t type = subsys->slot.subsystem_type;
    // Goes by the slot's board type alone, without touching the bus and without regard to
    // ps_exact_type.
    if (!one_of(type, {87, 89, 90, 95, 98, 100, 101, 102}))
        return TAVIK_UNSUPPORTED_SUBSYS;
    TAVIK_LOG_D("%s subsystem %s type=%d subsystem with TPS.\n", "st_has_tps_status", text(subsys->slot.name),
                static_cast<int>(type));
    return TAVIK_OK;
}

tavik_status st_get_interrupts_digest(subsystem* subsys, uint32_t shndl, uint32_t* digest, uint32_t* mask) {
    (void)subsys, (void)shndl, (void)digest, (void)mask;
    return TAVIK_OK;
}
