#pragma once

// A chassis on the simulated host that the management interface opens for real (system type
// given, FRUs not read): the root board's CPLD as a model where its device row puts it (LPC
// window or I2C bus), blank FRU EEPROMs where the board's rows put them, and the kernel
// client on the chassis tree that master mode removes. Tests drive the CPLD's input bits
// and look at its registers by the pin names of the catalogue.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/bus/id_maps.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chips/cpld.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tree/catalogue.h"
#include "tree/st_devices.h"
#include "tree/subsystem.h"

namespace tavik::test {

// Where a named pin of a CPLD map sits.
struct CpldPinAt {
    uint8_t addr = 0;
    uint8_t bit = 0;
};

inline CpldPinAt cpld_pin_at(const cpld_reg_map& map, const char* comp, uint32_t role) {
    for (const gpio_pin_info* p = map.cmp_pins; p && p->type <= 40; ++p) {
        if (std::strcmp(p->cmp_name, comp) == 0 && p->type == role)
            return {map.regs[p->pin_ind].addr, p->bit_num};
    }
    ADD_FAILURE() << "no pin " << comp << " in " << map.name;
    return {};
}

inline const i2c_dev_desc* board_row(const subsystem_devs_info& board, const char* name) {
    for (uint32_t i = 0; i < board.num_of_devs; ++i) {
        if (std::strcmp(board.devs[i].name, name) == 0)
            return &board.devs[i];
    }
    return nullptr;
}

// A CPLD model for the device row `row_name` of `board`, reached over `slot_bus` when the
// row is on I2C.
inline std::shared_ptr<sim::CpldChip> place_cpld(sim::SimHost& host, const subsystem_devs_info& board,
                                                 const cpld_reg_map& map, const char* row_name,
                                                 uint16_t slot_bus = 0) {
    const i2c_dev_desc* row = board_row(board, row_name);
    EXPECT_NE(row, nullptr) << row_name;
    auto chip = std::make_shared<sim::CpldChip>(map);
    if (!row)
        return chip;
    if (row->bus_type == BUS_TYPE_LPC)
        sim::attach_cpld_lpc(host, row->bus_id, chip);
    else
        host.add_chip(st_dev_bus(slot_bus, slot_bus, *row), row->slave_addr, chip);
    return chip;
}

struct CpldChassis {
    // `cpld_row` names the root board's CPLD whose first register map the model takes.
    CpldChassis(uint32_t system_type, const char* cpld_row, bool dummy_client = true)
        : kernel(s.sim), system(system_type) {
        EXPECT_EQ(com_get_mgmt_by_sys_type(system, &mgmt), TAVIK_OK);
        EXPECT_EQ(st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &board, &settings), TAVIK_OK);
        EXPECT_NE(board.cpld_map1, nullptr);
        map = board.cpld_map1;
        cpld = place_cpld(s.sim, board, *map, cpld_row);
        // Every bus of the board's I2C rows exists; the chips not placed here do not answer.
        for (uint32_t i = 0; i < board.num_of_devs; ++i) {
            if (board.devs[i].bus_type == BUS_TYPE_I2C)
                s.sim.add_bus(st_dev_bus(0, 0, board.devs[i]));
        }
        for (const char* eeprom : {"FRU_EEPROM", "SYS_IMG_GUID"}) {
            const i2c_dev_desc* row = board_row(board, eeprom);
            if (!row || row->bus_type != BUS_TYPE_I2C)
                continue;
            const bool small = row->type == DEV_24LC02;
            const size_t size = small ? 256 : 4096;
            auto regs = s.sim.add_register_file(st_dev_bus(0, 0, *row), row->slave_addr, small ? 1 : 2, size);
            regs->set(0, sim::fru_own_image({}, size));
        }
        kernel.add_bus(2);
        if (dummy_client)
            kernel.add_client(2, 0x48, "dummy");
    }
    CpldChassis(const CpldChassis&) = delete;
    CpldChassis& operator=(const CpldChassis&) = delete;
    ~CpldChassis() { close(); }

    // One open as the command line makes it with a given system type.
    tavik_status open(int32_t flags = MI_OPEN_NO_FRU_DETECT, char** ignore = nullptr, int32_t count = 0) {
        return mi_opend_int(&handle, int32_t(system), &stream, nullptr, 0, flags, ignore, count, 0);
    }
    void close() {
        if (handle)
            mi_close(handle);
        handle = nullptr;
    }
    subsystem* root() const { return handle ? handle->root : nullptr; }

    CpldPinAt pin(const char* comp, uint32_t role) const { return cpld_pin_at(*map, comp, role); }
    int level(const char* comp, uint32_t role) const {
        const CpldPinAt at = pin(comp, role);
        return (cpld->reg(at.addr) >> at.bit) & 1;
    }
    void drive(const char* comp, uint32_t role, bool level) {
        const CpldPinAt at = pin(comp, role);
        cpld->drive_bit(at.addr, at.bit, level);
    }
    // A module seated in the slot pulls its presence line low.
    void seat(const char* slot) { drive(slot, PRESENT, false); }
    // The values written to the register that holds `comp`, in order.
    std::vector<uint8_t> writes_to(const char* comp, uint32_t role) const {
        const uint8_t addr = pin(comp, role).addr;
        std::vector<uint8_t> out;
        for (const sim::CpldChip::Access& a : cpld->writes())
            if (a.addr == addr)
                out.push_back(a.value);
        return out;
    }

    sim::SimScope s;
    sim::SimKernel kernel;
    uint32_t system;
    uint32_t mgmt = 0;
    subsystem_devs_info board{};
    board_settings settings{};
    const cpld_reg_map* map = nullptr;
    std::shared_ptr<sim::CpldChip> cpld;
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
};

}  // namespace tavik::test
