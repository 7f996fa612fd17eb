#include "sim/chassis_small.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "access/i2c_dev.h"
#include "access/id_maps.h"
#include "cli/front_end.h"
#include "common/enums.h"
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

}  // namespace

int32_t small_chassis_type(const std::string& value) {
    char* end = nullptr;
    errno = 0;
    long number = strtol(value.c_str(), &end, 0);
    int32_t type = -1;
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
        temp_mc += k_temp_step_mc;
    }
    return true;
}

}  // namespace tavik::sim
