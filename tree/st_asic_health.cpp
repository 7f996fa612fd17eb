/*
 * Reads ASIC power-good and software-health state from a subsystem's devices and picks the ASIC
 * index to use for it. For power good, each CPLD module's status registers are tested against the
 * rails its board carries, and the names of missing rails go to the log while the caller gets only
 * a flag. For health, two pins of an interrupt device are combined into one small number. Nothing
 * is kept here between calls; a read memo lives only as long as its owner.
 */
#include "tree/st_asic_health.h"

#include <initializer_list>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

// The boards whose CPLD carries a wider rail set: a 5 V driver rail and a 12 V rail, no 48 V.
bool wide_rails(uint32_t type) {
    return type == SUBSYS_ZM178 || type == SUBSYS_ZM179;
}

using rail_names = const char* const[8];

// Rail of each bit of a power-good register, by board and ASIC (null: no rail on that bit).
constexpr rail_names k_rails_card = {nullptr,    "1.8V_HDB",  "3.3V_AUX",  "3.3V_HDB",
                                     "3.3V_AUX", "Vcore_HDB", "1.2V_HDB1", "48V"};
// The order differs from the card table: bit 4 is Vcore_HDB here but 3.3V_AUX there, so a register
// must be decoded with its own board's table.
constexpr rail_names k_rails_wide_first = {"5.0V_DRV",  "1.8V_HDB",  "3.3V_AUX", "3.3V_HDB",
                                           "Vcore_HDB", "1.2V_HDB1", "12V_HDB1", nullptr};
constexpr rail_names k_rails_wide_second = {nullptr,     "1.8V_HDB",  nullptr,    "3.3V_HDB",
                                            "Vcore_HDB", "1.2V_HDB1", "12V_HDB1", nullptr};

// Every rail good: the bits that carry a rail are all set.
bool rails_good(uint32_t type, bool second, uint8_t reg) {
    // These boards need all eight bits set, for either ASIC.
    if (!wide_rails(type))
        return reg == 0xFF;
    // The masks must follow the null entries of the wide tables: 0x7F covers bits 0 to 6, and 0x7A
    // leaves out bits 0, 2 and 7, which name no rail for the second ASIC.
    const uint8_t mask = second ? 0x7A : 0x7F;
    return (reg & mask) == mask;
}

}  // namespace

// Names the rails whose bit is clear, lowest bit first, each followed by a space, with a newline
// at the end. On a card without wide rails, 0x7D has bits 1 and 7 clear and gives "1.8V_HDB 48V ".
std::string st_pg_rail_list(uint32_t subsystem_type, bool second, uint8_t reg) {
    const auto& names = !wide_rails(subsystem_type) ? k_rails_card
                        : second                    ? k_rails_wide_second
                                                    : k_rails_wide_first;
    std::string list;
    for (int bit = 0; bit < 8; ++bit) {
        if (!((reg >> bit) & 1) && names[bit]) {
            list += names[bit];
            list += ' ';
        }
    }
    return list + "\n";
}

// Sets the flag to 1 if any CPLD module reports a missing rail, otherwise to 0. For a subsystem
// type not in the list it returns TAVIK_OK and leaves the output untouched, so the caller must
// initialise it.
tavik_status st_get_system_power_good(subsystem* subsys, uint8_t* no_power_good) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(no_power_good);
    const uint32_t type = subsys->slot.subsystem_type;
    if (!one_of(type, {SUBSYS_ZM160, SUBSYS_ZM161, SUBSYS_ZM162, SUBSYS_ZM163, SUBSYS_ZM178, SUBSYS_ZM179}))
        return TAVIK_OK;
    *no_power_good = 0;
    const uint32_t asics = subsys->num_of_asics;
    // A null device list skips the loop, and the result stays 0.
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (dev->dev_info.type != CPLD_MODULE || (asics != 1 && asics != 2))
            continue;
        uint8_t first = 0;
        CHECK_RC(id_cpld_get_input_val_by_comp(dev, "PG_Status_REG_1", &first));
        const bool first_good = rails_good(type, false, first);
        if (!first_good) {
            TAVIK_LOG_N("%s ASIC1 no power good for  %s\n", text(subsys->slot.name),
                        st_pg_rail_list(type, false, first).c_str());
            *no_power_good = 1;
        }
        if (asics != 2)
            continue;
        uint8_t second = 0;
        CHECK_RC(id_cpld_get_input_val_by_comp(dev, "PG_Status_REG_2", &second));
        // ASIC2 is reported only when ASIC1 is good; otherwise the flag is already set and only
        // the ASIC1 rails are logged.
        if (first_good && !rails_good(type, true, second)) {
            TAVIK_LOG_N("%s ASIC2 no power good for %s\n", text(subsys->slot.name),
                        st_pg_rail_list(type, true, second).c_str());
            *no_power_good = 1;
        }
    }
    return TAVIK_OK;
}

// Uses a fresh memo, so no earlier read is reused across calls.
tavik_status st_get_sw_health(subsystem* subsys, uint32_t* health, uint32_t asic_index) {
    cpld_read_memo memo;
    return st_get_sw_health(subsys, health, asic_index, &memo);
}

// Combines two pins into a value from 0 to 3, with SW_HEALTH1 as the high bit: bit1 = 1 and bit0 =
// 0 give 2. The output is zeroed before any device access, so a dry run or a failed pin read
// leaves 0.
tavik_status st_get_sw_health(subsystem* subsys, uint32_t* health, uint32_t asic_index,
                              cpld_read_memo* memo) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(health);
    *health = 0;
    const uint32_t type = subsys->slot.subsystem_type;
    if (com_subsys_has_asic(type) != TAVIK_OK) {
        TAVIK_LOG_E("QD Health query on unsupported subsystem %d, %s\n", type, text(subsys->hier_name));
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    // The device group depends on whether the subsystem has a parent.
    const char* group = subsys->parent ? "INT_MONITOR" : "INT_GP";
    i2c_dev* dev = nullptr;
    CHECK_RC(st_db_find_int_dev(subsys, group, &dev));
    TAVIK_LOG_D("Check gpio %s, subsytem %d\n", group, type);
    // Must come before the pin reads, so that they do not use input cached earlier.
    CHECK_RC(id_reg_clean_input_cashe(dev));
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    // The second ASIC of a two-ASIC card drives a pin pair of its own.
    const bool second = one_of(type, {SUBSYS_ZM161, SUBSYS_ZM163, SUBSYS_ZM179}) &&
                        asic_index != subsys->status.asic_index_base;
    uint8_t bit0 = 0;
    uint8_t bit1 = 0;
    tavik_status rc = id_reg_get_pin_value_memo(dev, second ? "SW_HEALTH0_2" : "SW_HEALTH0", memo, &bit0);
    if (rc == TAVIK_OK)
        rc = id_reg_get_pin_value_memo(dev, second ? "SW_HEALTH1_2" : "SW_HEALTH1", memo, &bit1);
    // The second pin is read only if the first succeeded, so this one check covers both.
    if (rc != TAVIK_OK) {
        TAVIK_LOG_E("SW Health: subsystem %d failed to read health of %s ASIC ind %d\n", type,
                    text(subsys->hier_name), asic_index);
        // The error code follows the index alone: 0 selects the first code, any other value the
        // ASIC2 code.
        return asic_index ? TAVIK_ASIC2_HEALTH_CHECK_FAILED : TAVIK_ASIC_HEALTH_CHECK_FAILED;
    }
    *health = 2u * (bit1 & 1) + (bit0 & 1);
    TAVIK_LOG_D("Subsystem %s, sw_health %d\n", text(subsys->hier_name), *health);
    return TAVIK_OK;
}

// Some types have a fixed index whatever their status holds; the rest take the base index from the
// subsystem status.
tavik_status st_get_asic_idx(subsystem* subsys, uint8_t* index) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(index);
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_ZM164:
    case SUBSYS_ZM180:
        *index = 254;
        break;
    case SUBSYS_ZM164_64:
    case SUBSYS_ZM180_88:
        *index = 253;
        break;
    case SUBSYS_ZM114:
    case SUBSYS_ZM114_23:
        *index = 0;
        break;
    default:
        *index = subsys->status.asic_index_base;
        break;
    }
    TAVIK_LOG_D("%s asic_idx %u\n", __func__, *index);
    return TAVIK_OK;
}
