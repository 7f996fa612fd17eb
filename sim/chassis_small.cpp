/*
 * Turns a name or number into one of two accepted system types and fills a host from the catalogue
 * rows of that system's management board. build_small_chassis does its lookups first, so a false
 * result leaves the host untouched. Then place_cpld attaches the CPLD, and each I2C row that
 * make_sensor knows becomes a temperature sensor.
 */
#include "sim/chassis_small.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "access/i2c_dev.h"
#include "access/id_maps.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "sim/chips/cpld.h"
#include "sim/chips/lm75.h"
#include "sim/chips/tmp102.h"
#include "tree/catalogue.h"
#include "tree/st_devices.h"

namespace tavik::sim {

namespace {

constexpr int32_t k_talvorn = 54;
constexpr int32_t k_zm171 = 51;

// Fixed readings, so that the outputs compared in the tests stay the same.
constexpr int k_first_temp_mc = 25000;
constexpr int k_temp_step_mc = 1500;

std::shared_ptr<I2cChip> make_sensor(uint32_t type, int millicelsius) {
    switch (type) {
    case LM75: {
        auto chip = std::make_shared<Lm75>();
        chip->set_temperature_mc(millicelsius);
        return chip;
    }
    case TMP102: {
        auto chip = std::make_shared<Tmp102>();
        chip->set_temperature_mc(millicelsius);
        return chip;
    }
    default:
        return nullptr;
    }
}

// The board's CPLD on its LPC window, with the presence line of every pluggable module of the
// system driven low (seated). Health and the other inputs keep their idle levels.
void place_cpld(SimHost& host, int32_t system_type, const subsystem_devs_info& board) {
    const cpld_reg_map* map = board.cpld_map1;
    // Without a pin map the chassis is still built, just without a CPLD.
    if (!map || !map->cmp_pins)
        return;
    for (uint32_t i = 0; i < board.num_of_devs; ++i) {
        const i2c_dev_desc& row = board.devs[i];
        if (row.bus_type != BUS_TYPE_LPC || (row.type != CPLD_TOR && row.type != CPLD_TOR_42))
            continue;
        auto chip = std::make_shared<CpldChip>(*map);
        system_extra_info sys{};
        // If this lookup fails, the CPLD is still attached, with its presence lines left at their
        // idle levels.
        if (get_system_extra_info(uint32_t(system_type), &sys) == TAVIK_OK) {
            for (uint32_t k = 0; k < sys.num_of_slots; ++k) {
                const subsystem_slot& slot = sys.slots[k];
                // Only the low byte is compared with the slot kinds; higher bits do not affect the
                // match.
                const uint8_t kind = slot.is_detachable & 0xFF;
                if (kind != SLOT_PLUGGABLE && kind != SLOT_PLUGGABLE_HEALTH)
                    continue;
                // The pin table carries no length: the first entry with a type above 40 ends it,
                // so every map needs such an entry.
                for (const gpio_pin_info* p = map->cmp_pins; p->type <= 40; ++p) {
                    // A pin belongs to a slot when their names are equal. Its pin_ind is an index
                    // into the map's registers, not a register address.
                    if (p->type == PRESENT && strcmp(p->cmp_name, slot.name) == 0 && p->value == CPLD_PIN_BIT)
                        chip->drive_bit(map->regs[p->pin_ind].addr, p->bit_num, false);
                }
            }
        }
        attach_cpld_lpc(host, row.bus_id, chip);
        // Only the first matching row gets a CPLD.
        return;
    }
}

}  // namespace

int32_t small_chassis_type(const std::string& value) {
    char* end = nullptr;
    errno = 0;
    long number = strtol(value.c_str(), &end, 0);
    int32_t type = -1;
    // Base 0 accepts decimal, hex and octal, so "54", "0x36" and "066" all give 54. Text left
    // after the number sends the whole value to the name lookup. errno is cleared beforehand
    // because strtol sets it on overflow but never resets it.
    if (!value.empty() && errno == 0 && *end == '\0') {
        type = int32_t(number);
    } else {
        type = cli_system_type_by_name(value.c_str());
    }
    return type == k_talvorn || type == k_zm171 ? type : -1;
}

const char* small_chassis_names() {
    return "TALVORN, ZM171";
}

bool build_small_chassis(SimHost& host, int32_t system_type) {
    if (system_type != k_talvorn && system_type != k_zm171) {
        return false;
    }
    uint32_t mgmt = 0;
    if (com_get_mgmt_by_sys_type(uint32_t(system_type), &mgmt) != TAVIK_OK) {
        return false;
    }
    subsystem_devs_info board{};
    board_settings settings{};
    if (st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &board, &settings) != TAVIK_OK) {
        return false;
    }
    place_cpld(host, system_type, board);
    // The buses the front end opens by default.
    host.add_bus(0);
    host.add_bus(1);
    int temp_mc = k_first_temp_mc;
    for (uint32_t i = 0; i < board.num_of_devs; ++i) {
        const i2c_dev_desc& row = board.devs[i];
        if (row.bus_type != BUS_TYPE_I2C) {
            continue;
        }
        auto chip = make_sensor(row.type, temp_mc);
        if (!chip) {
            continue;
        }
        // The management board sits in slot bus 0 and its record's bus number is 0.
        host.add_chip(st_dev_bus(0, 0, row), row.slave_addr, chip);
        // Rows skipped above do not advance the reading, so the sensors placed read 25000, 26500,
        // 28000 and so on in row order.
        temp_mc += k_temp_step_mc;
    }
    return true;
}

}  // namespace tavik::sim
