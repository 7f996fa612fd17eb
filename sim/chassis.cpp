#include "sim/chassis.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "access/bus/id_maps.h"
#include "access/record/dev_types.h"
#include "access/record/i2c_dev.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "drivers/driver_records.h"
#include "drivers/pmbus_formats.h"
#include "power/pmbus_ps.h"
#include "sim/chassis_models.h"
#include "sim/chassis_routes.h"
#include "sim/chips/cpld.h"
#include "sim/chips/mcp23017.h"
#include "sim/chips/pca95xx.h"
#include "sim/chips/pmbus_supply.h"
#include "sim/chips/sbs_battery.h"
#include "sim/fru_builder.h"
#include "sim/host_platform.h"
#include "sim/sim_kernel.h"
#include "sim/watchdogs.h"
#include "tree/catalogue.h"
#include "tree/catalogue/filled.h"
#include "tree/st_detect.h"
#include "tree/st_devices.h"

namespace tavik::sim {

namespace {

// Identifiers are 3 bytes in the FRU, but every one the maps know is small.
constexpr uint32_t k_max_hw_mgt_id = 0x1000;
constexpr const char* k_sys_image = "SYS_IMG_GUID";
constexpr const char* k_root = "";

// The management board's FRU that detection reads before the board is known.
constexpr int k_detect_bus = 8;
constexpr uint8_t k_detect_addr = 0x51;

// The CPU board's FRU, behind channel 6 of the switch at 0x77 of bus 1: its bus.
constexpr int k_cpu_fru_bus = 16;

// The board identity block (type 1, version 0.3) with the management identifiers.
FruBytes board_image(uint32_t hw_mgt_id, uint8_t rev, const std::string& serial, const std::string& name) {
    FruBlock b(1, 3, 148);
    b.text(8, 24, serial).text(32, 20, "ZM-SIM-" + name).text(52, 4, "A1");
    b.be(57, 3, 0x130A05).text(60, 64, name);
    b.be(124, 3, hw_mgt_id).be(127, 1, rev).be(128, 4, 0x51).text(132, 16, name);
    FruBlock versions(8, 1, 16);
    versions.be(8, 2, 1).be(10, 2, 2).be(12, 2, 0).be(14, 2, 3);
    return fru_own_image({b, versions});
}

void put_text(FruBytes& image, size_t offset, const std::string& s, size_t size) {
    for (size_t i = 0; i < size && offset + i < image.size(); ++i)
        image[offset + i] = i < s.size() ? uint8_t(s[i]) : 0;
}

// A power supply's plain EEPROM with the own text, the maker, serial, part and revision at
// the places the supply's own layout gives them.
FruBytes supply_image(uint32_t type, const std::string& serial) {
    FruBytes image(256, 0xFF);
    if (type == SUBSYS_SYS_200G_PS) {
        put_text(image, 160, "ORVN", 4);
        put_text(image, 164, serial, 24);
        put_text(image, 189, "A", 1);
        put_text(image, 190, "ZM-SIM-PS200", 20);
        put_text(image, 210, "A1", 4);
        image[214] = 0x13;
        image[215] = 0x0A;
        image[216] = 0x05;
        put_text(image, 217, "DELTA", 11);
        put_text(image, 228, "AC", 5);
        const uint32_t watts = 2000;
        for (int i = 0; i < 4; ++i)
            image[233 + i] = uint8_t(watts >> (8 * (3 - i)));
        image[237] = 0;
        return image;
    }
    put_text(image, 12, "DELTA", 5);
    put_text(image, 137, "ORVN", 4);
    put_text(image, 141, serial, 24);
    put_text(image, 165, "ZM-SIM-PS", 20);
    put_text(image, 185, "A1", 4);
    image[193] = 0;
    return image;
}

bool is_supply_with_eeprom(uint32_t type) {
    return type == SUBSYS_PS_58 || type == SUBSYS_ZM186 || type == SUBSYS_SYS_200G_PS;
}

// ---- Power supplies ----

// The rows whose device owns a supply's PMBus unit; the module's other rows at the unit's
// address (the battery-backed controller, the fan) reach the same unit.
bool is_supply_unit_row(uint32_t dev_type) {
    return dev_type == PMBUS_PS || dev_type == PMBUS_PS_VPD || dev_type == PMBUS_PS_TOLV ||
           dev_type == PMBUS_PS_TOLV_VPD;
}

// A healthy supply under load.
constexpr double k_ps_vin = 230.0;
constexpr double k_ps_iin = 1.25;
constexpr int k_ps_vout_mv = 12000;
constexpr double k_ps_iout = 20.0;
constexpr double k_ps_pout = 240.0;
constexpr double k_ps_pin = 287.5;
constexpr double k_ps_temp = 32.0;
constexpr double k_ps_fan_rpm = 7200.0;
// The TOLVEK unit's 48 V output and its current, in DIRECT form.
constexpr double k_tolvek_vout = 48.0;
constexpr double k_tolvek_iout = 20.0;
// MFR_VIN_MIN and MFR_VIN_MAX of an AC unit: 90 V and 264 V.
constexpr uint16_t k_ac_vin_min = 0xEAD0;
constexpr uint16_t k_ac_vin_max = 0xFA10;
// The GPIO word of a unit with its battery unit seated.
constexpr uint16_t k_gpio_battery_seated = 0x0001;
// The limits the kernel driver shows in its files.
constexpr const char* k_ps_temp_max = "70000\n";
constexpr const char* k_ps_temp_crit = "85000\n";

uint16_t direct_of(double value, const pmbus_direct_coeffs& c) {
    return PmbusSupply::direct(value, c.m, c.b, c.R);
}

// The unit of a supply device type, with the readings, maker and identity its kind reports.
std::shared_ptr<PmbusSupply> make_supply(uint32_t dev_type, const std::string& slot) {
    const bool battery_backed = dev_type == PMBUS_PS_VPD;
    const bool tolvek = dev_type == PMBUS_PS_TOLV || dev_type == PMBUS_PS_TOLV_VPD;
    // A battery-backed unit reports its output current on page 1.
    auto unit = std::make_shared<PmbusSupply>(battery_backed ? 2 : 1);
    for (int page = 0; page < (battery_backed ? 2 : 1); ++page) {
        unit->set_vout_mv(page, k_ps_vout_mv);
        unit->set_linear(PmbusSupply::kReadIout, k_ps_iout, page);
    }
    if (tolvek) {
        unit->set_word(PmbusSupply::kReadVin, direct_of(k_tolvek_vout, kTolvekDirectVoltCurr));
        unit->set_word(PmbusSupply::kReadIin, direct_of(k_tolvek_iout, kTolvekDirectVoltCurr));
        unit->set_word(PmbusSupply::kReadTemp1, direct_of(k_ps_temp, kTolvekDirectTemp));
    } else {
        unit->set_linear(PmbusSupply::kReadVin, k_ps_vin);
        unit->set_linear(PmbusSupply::kReadIin, k_ps_iin);
        unit->set_linear(PmbusSupply::kReadTemp1, k_ps_temp);
    }
    unit->set_linear(PmbusSupply::kReadPout, k_ps_pout);
    unit->set_linear(PmbusSupply::kReadPin, k_ps_pin);
    unit->set_linear(PmbusSupply::kReadFanSpeed1, k_ps_fan_rpm);
    unit->set_text(PmbusSupply::kMfrId, tolvek ? "LAMBDA" : battery_backed ? "ACBEL" : "DELTA");
    unit->set_model("ZM-SIM-PS");
    unit->set_text(PmbusSupply::kMfrRevision, "A1");
    unit->set_text(PmbusSupply::kMfrSerial, "SIM" + slot);
    unit->set_vin_range(k_ac_vin_min, k_ac_vin_max);
    unit->set_gpio(k_gpio_battery_seated);
    unit->set_word(PmbusSupply::kFwVersion, 0x0102);
    if (tolvek)
        unit->set_own_fru({"ORVN", "SIM" + slot, "ZM-SIM-PS", "A1", "130A05"}, 0);
    return unit;
}

// The names of the files the kernel's "dps460" shows: those the catalogue's supply rows read
// as files.
std::vector<std::string> supply_file_names() {
    std::set<std::string> names;
    for (const attr_table_ref& t : g_attr_tables) {
        if (std::strcmp(t.kind, "PMBUS_PS") != 0)
            continue;
        for (const sysfs_attr_row* r = t.rows; r->attr_id != SYSFS_ATTR_END; ++r) {
            const uint32_t raw = SYSFS_ACC_RAW | SYSFS_ACC_RAW_PEC | SYSFS_ACC_EXTRA_BYTE;
            if (r->attr_id >= kPmbusPsNameSlots || r->attr_acc == 0 || (r->attr_acc & raw))
                continue;
            if (const char* name = kPmbusPsAcbelNames[r->attr_id])
                names.insert(name);
        }
    }
    return {names.begin(), names.end()};
}

std::shared_ptr<RegisterFile> eeprom_for(uint32_t dev_type) {
    const dev_type_row* row = dev_type_row_of(dev_type);
    std::shared_ptr<RegisterFile> chip = row && row->name ? make_eeprom(row->name) : nullptr;
    if (!chip) {
        uint8_t width = 2;
        if (com_get_addr_width_of_fru_eeprom(dev_type, &width) != TAVIK_OK)
            width = 2;
        chip = std::make_shared<RegisterFile>(width, width == 1 ? 256 : 4096);
    }
    return chip;
}

// The device's name in the tree: "/NAME" on the management board, "/SLOT/NAME" on a module.
std::string hier_name(const std::string& slot, const i2c_dev_desc& row) {
    return (slot.empty() ? "" : "/" + slot) + "/" + (row.name ? row.name : "");
}

// What build() needs before it places a chip; false when the catalogue cannot build the system.
bool resolve_system(int32_t system, uint32_t* mgmt, system_extra_info* sys, subsystem_devs_info* board) {
    uint32_t id = 0;
    board_settings settings{};
    return com_get_mgmt_by_sys_type(uint32_t(system), mgmt) == TAVIK_OK && board_hw_mgt_id(*mgmt, &id) &&
           system_hw_mgt_id(uint32_t(system), &id) &&
           get_system_extra_info(uint32_t(system), sys) == TAVIK_OK &&
           st_lookup_subsystem_devs_info(*mgmt, SUBSYS_UNKNOWN, board, &settings) == TAVIK_OK;
}

// Drives a module's lines as its state says: presence while seated, health while powered and
// healthy; its own CPLD reports its ASICs and rails only while it is powered.
void apply_module_lines(const ModuleSeat& s) {
    for (const ModuleSeat::Line& line : s.lines) {
        bool level = false;
        switch (line.role) {
        case ModuleSeat::Role::presence:
            level = !s.seated;  // a seated module pulls the line low
            break;
        case ModuleSeat::Role::health:
            level = s.powered() && !s.bad_health;
            break;
        case ModuleSeat::Role::power_on:
        case ModuleSeat::Role::power_off:
            continue;  // the tree drives them
        }
        if (line.cpld)
            line.cpld->drive_bit(line.where, line.bit, level);
        else if (line.expander)
            line.expander->drive_pin(line.where, line.bit, level);
    }
    for (const ModuleSeat::OwnReg& reg : s.own_regs)
        reg.cpld->set_reg(reg.addr, s.powered() ? reg.powered_value : 0x00);
}

// The levels of one module's lines, as the board's CPLDs and expanders show them.
struct ModuleState {
    bool present = true;
    bool powered = true;
    bool healthy = true;  // a power supply's health line: good while powered
};

class Builder {
public:
    Builder(SimHost& host, int32_t system_type, const ChassisOptions& options, Chassis& out)
        : host_(host), system_(system_type), options_(options), out_(out) {}

    bool build();

private:
    void place_board(const std::string& slot, uint32_t type, uint16_t slot_bus, uint8_t index,
                     const subsystem_devs_info& desc);
    void place_row(const std::string& slot, uint32_t type, uint16_t slot_bus, uint8_t index,
                   const subsystem_devs_info& desc, const i2c_dev_desc& row);
    void place_muxes(const std::string& slot, uint16_t slot_bus, uint8_t index,
                     const subsystem_devs_info& desc);
    void route_channels(uint16_t slot_bus, const i2c_dev_desc& row,
                        const std::function<std::shared_ptr<MuxRoute>(uint8_t channel, int bus)>& route);
    std::shared_ptr<CpldChip> place_cpld_lpc(const subsystem_devs_info& desc);
    void place_battery(const std::string& slot, uint16_t slot_bus, uint8_t index,
                       const subsystem_devs_info& desc, const i2c_dev_desc& row);
    void place_supply(const std::string& slot, int bus, uint8_t addr, uint32_t dev_type);
    std::shared_ptr<CpldChip> make_cpld(const std::vector<const cpld_reg_map*>& maps);
    void place_fru(const std::string& slot, int bus, uint8_t addr, uint32_t dev_type, const FruBytes& image);
    FruBytes module_fru(const std::string& slot, uint32_t type);
    void drive_pins(const std::shared_ptr<GpioExpanderChip>& chip, const gpio_topology& topo);
    // A level a register map's pin rows put on a bit of the CPLD model, and the module line it is.
    struct BitLevel {
        uint8_t addr;
        int bit;
        bool level;
        std::string slot;
        ModuleSeat::Role role;
    };
    void add_pin_levels(std::vector<BitLevel>& out, const cpld_reg_map& map, const gpio_pin_info* pins);
    const std::vector<BitLevel>& cpld_levels(const cpld_reg_map& map);
    void drive_asic_health(CpldChip& chip, const cpld_reg_map& map, const std::vector<uint8_t>& health);
    ModuleState state_of(const char* comp) const;
    bool slot_known(const char* comp) const;
    // The slot's record of what it holds, made on first use.
    ModuleSeat& seat(const std::string& slot);
    // A module's own CPLD: the registers that report its ASICs' health and rails.
    void keep_own_regs(const std::string& slot, const std::shared_ptr<CpldChip>& cpld,
                       const cpld_reg_map& map);
    void watch_power_pins(const std::shared_ptr<CpldChip>& cpld);
    void add(int bus, uint8_t addr, std::shared_ptr<I2cChip> chip);
    void place_watchdogs(uint32_t mgmt);
    // Where a row of the board sits: its bus as the tree composes it, and its address.
    bool locate(uint16_t slot_bus, uint8_t index, const subsystem_devs_info& desc, const i2c_dev_desc& row,
                int* bus, uint8_t* addr) const;

    SimHost& host_;
    int32_t system_;
    const ChassisOptions& options_;
    Chassis& out_;
    system_extra_info sys_{};
    ChassisReadings readings_;
    // The multiplexer channel of each bus a multiplexer makes.
    std::map<int, std::shared_ptr<MuxRoute>> routes_;
    std::shared_ptr<CpldChip> board_cpld_;  // the LPC CPLD of the board being placed
    std::shared_ptr<CpldChip> root_mux_;    // the management board's CPLD multiplexers, if any
    std::map<uint16_t, std::shared_ptr<CpldChip>> lpc_windows_;  // the CPLD of each LPC window
    std::set<int> supply_buses_;
    uint8_t handle_ = 0;  // its module's handle in the tree
    // The line levels of each register map, worked out once: the CPLDs of many modules share one.
    std::map<const cpld_reg_map*, std::vector<BitLevel>> cpld_levels_;
    std::unordered_set<std::string_view> slot_names_;
    std::string placing_;  // the slot whose board is being placed ("" the management board)
    std::set<std::string> kernel_drivers_;
};

ModuleState Builder::state_of(const char* comp) const {
    ModuleState s;
    if (!comp)
        return s;
    // A pin of a module's line: "PS1", or "PS1:HEALTH" and the like.
    std::string name(comp);
    const size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.resize(colon);
    s.present = options_.pulled.count(name) == 0;
    s.powered = s.present && options_.powered_off.count(name) == 0;
    s.healthy = s.powered && options_.bad_health.count(name) == 0;
    return s;
}

// A pin of a slot's module: "PS1", or "PS1:HEALTH" and the like.
bool Builder::slot_known(const char* comp) const {
    if (!comp)
        return false;
    const char* colon = std::strchr(comp, ':');
    return slot_names_.count(colon ? std::string_view(comp, size_t(colon - comp)) : std::string_view(comp)) !=
           0;
}

ModuleSeat& Builder::seat(const std::string& slot) {
    std::shared_ptr<ModuleSeat>& s = out_.seats[slot];
    if (!s) {
        s = std::make_shared<ModuleSeat>();
        const ModuleState st = state_of(slot.c_str());
        s->seated = st.present;
        s->pin_on = options_.powered_off.count(slot) == 0;
        s->bad_health = options_.bad_health.count(slot) != 0;
    }
    return *s;
}

void Builder::add(int bus, uint8_t addr, std::shared_ptr<I2cChip> chip) {
    auto route = routes_.find(bus);
    if (route != routes_.end())
        chip = std::make_shared<RoutedChip>(route->second, std::move(chip));
    if (!placing_.empty())
        seat(placing_).chips.push_back({bus, addr, chip});
    host_.add_chip(bus, addr, std::move(chip));
}

void Builder::keep_own_regs(const std::string& slot, const std::shared_ptr<CpldChip>& cpld,
                            const cpld_reg_map& map) {
    if (slot.empty())
        return;
    std::set<uint8_t> addrs;
    for (const gpio_pin_info* p = map.cmp_pins; p && p->type != CPLD_PIN_END; ++p) {
        const bool health = p->pin_name && std::strncmp(p->pin_name, "SW_HEALTH", 9) == 0;
        const bool rails = p->cmp_name && std::strcmp(p->cmp_name, "PG") == 0;
        if ((health || rails) && p->pin_ind < map.num_regs)
            addrs.insert(map.regs[p->pin_ind].addr);
    }
    for (uint8_t addr : addrs)
        seat(slot).own_regs.push_back({cpld, addr, cpld->reg(addr)});
}

bool Builder::locate(uint16_t slot_bus, uint8_t index, const subsystem_devs_info& desc,
                     const i2c_dev_desc& row, int* bus, uint8_t* addr) const {
    *bus = st_dev_bus(slot_bus, slot_bus, row);
    // Modules of one kind share a bus: the slot's index moves each one to its own address.
    *addr = row.slave_addr;
    return get_new_slv(row.name ? row.name : "", desc.slave_addrs, desc.num_of_slave_addrs, row.slave_addr,
                       addr, index) == TAVIK_OK;
}

void Builder::place_fru(const std::string& slot, int bus, uint8_t addr, uint32_t dev_type,
                        const FruBytes& image) {
    auto chip = eeprom_for(dev_type);
    FruBytes bytes = image;
    if (options_.corrupt_fru.count(slot)) {
        // Bytes of no layout: neither the own base block nor a legacy or TlvInfo header.
        bytes.assign(chip->mem().size(), 0x5A);
    }
    const size_t n = std::min(bytes.size(), chip->mem().size());
    chip->set(0, FruBytes(bytes.begin(), bytes.begin() + long(n)));
    if (!out_.frus.count(slot))
        out_.frus[slot] = {bus, addr, chip};
    add(bus, addr, chip);
}

FruBytes Builder::module_fru(const std::string& slot, uint32_t type) {
    const std::string serial = "SIM" + (slot.empty() ? std::string("MGMT") : slot);
    if (is_supply_with_eeprom(type))
        return supply_image(type, serial);
    uint32_t id = 0;
    auto given = options_.hw_mgt_id.find(slot);
    if (given != options_.hw_mgt_id.end())
        id = given->second;
    else if (!board_hw_mgt_id(type, &id))
        id = 0;
    return board_image(id, 1, serial, slot.empty() ? "MGMT" : slot);
}

void Builder::drive_pins(const std::shared_ptr<GpioExpanderChip>& chip, const gpio_topology& topo) {
    for (uint32_t i = 0; topo.pins && i < topo.num_pins; ++i) {
        const gpio_pin_row& pin = topo.pins[i];
        if (!pin.pin || !pin.comp || !slot_known(pin.comp))
            continue;
        const int port = pin.pin[0] - '0';
        const int bit = pin.pin[2] - '0';
        if (port < 0 || port >= chip->ports() || bit < 0 || bit > 7)
            continue;
        const ModuleState s = state_of(pin.comp);
        const std::string slot(pin.comp, std::strcspn(pin.comp, ":"));
        switch (pin.role) {
        case PRESENT:
            chip->drive_pin(port, bit, !s.present);  // a seated module pulls the line low
            seat(slot).lines.push_back({nullptr, chip, uint8_t(port), bit, ModuleSeat::Role::presence});
            break;
        case HEALTH:
            chip->drive_pin(port, bit, s.healthy);
            seat(slot).lines.push_back({nullptr, chip, uint8_t(port), bit, ModuleSeat::Role::health});
            break;
        default:
            break;
        }
    }
}

void Builder::add_pin_levels(std::vector<BitLevel>& out, const cpld_reg_map& map, const gpio_pin_info* pins) {
    using Role = ModuleSeat::Role;
    for (const gpio_pin_info* p = pins; p && p->type != CPLD_PIN_END; ++p) {
        if (p->value != CPLD_PIN_BIT || p->pin_ind >= map.num_regs || !p->cmp_name)
            continue;
        const uint8_t addr = map.regs[p->pin_ind].addr;
        // A supply's switch pin "PS1_OFF": 1 switches it off.
        const std::string_view comp(p->cmp_name);
        if (p->type == OUTPUT && comp.size() > 4 && comp.substr(comp.size() - 4) == "_OFF") {
            const std::string slot(comp.substr(0, comp.size() - 4));
            if (slot_names_.count(slot))
                out.push_back({addr, p->bit_num, !state_of(slot.c_str()).powered, slot, Role::power_off});
            continue;
        }
        if (!slot_known(p->cmp_name))
            continue;
        const ModuleState s = state_of(p->cmp_name);
        const std::string slot(comp.substr(0, comp.find(':')));
        const bool health = comp.find(":HEALTH") != std::string_view::npos;
        switch (p->type) {
        case PRESENT:
            out.push_back({addr, p->bit_num, !s.present, slot, Role::presence});
            break;
        case PWR_ON:
            out.push_back({addr, p->bit_num, !s.powered, slot, Role::power_on});  // active low
            break;
        case HEALTH:
            out.push_back({addr, p->bit_num, s.healthy, slot, Role::health});
            break;
        default:
            if (health)
                out.push_back({addr, p->bit_num, s.healthy, slot, Role::health});
            break;
        }
    }
}

// The health pins of a card's ASICs: two bits each, HEALTH1 high and HEALTH0 low.
void Builder::drive_asic_health(CpldChip& chip, const cpld_reg_map& map, const std::vector<uint8_t>& health) {
    const char* const pins[2][2] = {{"SW_HEALTH0", "SW_HEALTH1"}, {"SW_HEALTH0_2", "SW_HEALTH1_2"}};
    for (size_t asic = 0; asic < 2; ++asic) {
        const uint8_t value = asic < health.size() ? health[asic] : 2;
        for (int bit = 0; bit < 2; ++bit) {
            for (const gpio_pin_info* p = map.cmp_pins; p && p->type != CPLD_PIN_END; ++p) {
                if (p->value == CPLD_PIN_BIT && p->pin_ind < map.num_regs && p->cmp_name &&
                    std::strcmp(p->cmp_name, pins[asic][bit]) == 0)
                    chip.drive_bit(map.regs[p->pin_ind].addr, p->bit_num, (value >> bit) & 1);
            }
        }
    }
}

const std::vector<Builder::BitLevel>& Builder::cpld_levels(const cpld_reg_map& map) {
    auto found = cpld_levels_.find(&map);
    if (found != cpld_levels_.end())
        return found->second;
    std::vector<BitLevel>& levels = cpld_levels_[&map];
    add_pin_levels(levels, map, map.cmp_pins);
    add_pin_levels(levels, map, map.gp_pins);
    for (uint32_t k = 0; k < sys_.num_of_cpld_pairs; ++k)
        if (sys_.cpld_pairs[k].map == &map)
            add_pin_levels(levels, map, sys_.cpld_pairs[k].pins);
    return levels;
}

std::shared_ptr<CpldChip> Builder::make_cpld(const std::vector<const cpld_reg_map*>& maps) {
    // Several register maps may share one window: the model holds the union of their rows.
    std::vector<cpld_reg_info> regs;
    for (const cpld_reg_map* m : maps)
        for (unsigned i = 0; m->regs && i < m->num_regs; ++i)
            regs.push_back(m->regs[i]);
    cpld_reg_map merged{};
    merged.name = maps.front()->name;
    merged.num_regs = uint8_t(regs.size() > 255 ? 255 : regs.size());
    merged.regs = regs.data();
    auto chip = std::make_shared<CpldChip>(merged);
    for (const cpld_reg_map* m : maps) {
        for (const BitLevel& b : cpld_levels(*m)) {
            chip->drive_bit(b.addr, b.bit, b.level);
            seat(b.slot).lines.push_back({chip, nullptr, b.addr, b.bit, b.role});
        }
    }
    watch_power_pins(chip);
    auto health = options_.asic_health.find(placing_);
    if (health != options_.asic_health.end())
        for (const cpld_reg_map* m : maps)
            drive_asic_health(*chip, *m, health->second);
    out_.cplds.push_back(chip);
    return chip;
}

// The CPLD's power pins switch their modules: each write to a register that holds one sets the
// module's power as the pin now says, and the module's lines follow.
void Builder::watch_power_pins(const std::shared_ptr<CpldChip>& cpld) {
    struct PowerPin {
        uint8_t addr;
        int bit;
        std::weak_ptr<ModuleSeat> seat;  // the chip must not keep the seat that keeps the chip
    };
    std::vector<PowerPin> pins;
    for (auto& [slot, s] : out_.seats)
        for (const ModuleSeat::Line& line : s->lines)
            if (line.cpld == cpld &&
                (line.role == ModuleSeat::Role::power_on || line.role == ModuleSeat::Role::power_off))
                pins.push_back({line.where, line.bit, s});
    if (pins.empty())
        return;
    cpld->add_write_observer([pins](uint8_t addr, uint8_t value) {
        for (const PowerPin& pin : pins) {
            auto s = pin.seat.lock();
            if (pin.addr != addr || !s)
                continue;
            // Both kinds of pin switch the module on at 0.
            const bool on = ((value >> pin.bit) & 1) == 0;
            if (s->pin_on == on)
                continue;
            s->pin_on = on;
            apply_module_lines(*s);
        }
    });
}

std::shared_ptr<CpldChip> Builder::place_cpld_lpc(const subsystem_devs_info& desc) {
    std::map<uint16_t, std::vector<const cpld_reg_map*>> windows;
    for (uint32_t i = 0; i < desc.num_of_devs; ++i) {
        const i2c_dev_desc& row = desc.devs[i];
        const dev_type_row* t = dev_type_row_of(row.type);
        if (row.bus_type != BUS_TYPE_LPC || !t || !(t->families & DT_CPLD) || row.bus_id == 0)
            continue;
        for (const cpld_reg_map* m : {desc.cpld_map1, desc.cpld_map2}) {
            if (!m)
                continue;
            auto& list = windows[row.bus_id];
            if (std::find(list.begin(), list.end(), m) == list.end())
                list.push_back(m);
        }
    }
    std::shared_ptr<CpldChip> first;
    for (auto& [base, maps] : windows) {
        auto chip = make_cpld(maps);
        attach_cpld_lpc(host_, base, chip);
        lpc_windows_[base] = chip;
        if (!first)
            first = chip;
    }
    return first;
}

void Builder::route_channels(
    uint16_t slot_bus, const i2c_dev_desc& row,
    const std::function<std::shared_ptr<MuxRoute>(uint8_t channel, int bus)>& route) {
    if (row.first_mux_bus == NO_MUX_BUS)
        return;
    for (uint8_t channel = 0; channel < 8; ++channel) {
        i2c_dev_desc leg{};
        leg.bus_id = static_cast<uint16_t>(row.first_mux_bus + channel);
        leg.bus_type = BUS_TYPE_I2C;
        const int bus = st_dev_bus(slot_bus, slot_bus, leg);
        if (!routes_.count(bus))
            routes_[bus] = route(channel, bus);
    }
}

// The board's multiplexers first, so that every chip behind a channel finds its route: the
// I2C switches, the CPLD multiplexers in the board's LPC CPLD and a card's multiplexer in its
// I2C CPLD, each channel numbered as the kernel numbers it.
void Builder::place_muxes(const std::string& slot, uint16_t slot_bus, uint8_t index,
                          const subsystem_devs_info& desc) {
    for (uint32_t i = 0; i < desc.num_of_devs; ++i) {
        const i2c_dev_desc& row = desc.devs[i];
        if (row.type == PCA9548 && row.bus_type == BUS_TYPE_I2C) {
            int bus = 0;
            uint8_t addr = 0;
            if (!locate(slot_bus, index, desc, row, &bus, &addr) || host_.chip(bus, addr))
                continue;
            auto mux = std::make_shared<MuxChip>();
            add(bus, addr, mux);
            auto parent = routes_.count(bus) ? routes_[bus] : nullptr;
            route_channels(slot_bus, row, [&](uint8_t channel, int) {
                return MuxRoute::switch_channel(parent, mux, static_cast<uint8_t>(1u << channel));
            });
        } else if ((row.type == CPLD_MUX1 || row.type == CPLD_MUX2 || row.type == CPLD_MUX3) &&
                   row.bus_type == BUS_TYPE_LPC && board_cpld_) {
            if (!board_cpld_->has_reg(k_cpld_mux_select))
                board_cpld_->add_register(k_cpld_mux_select, 0);
            auto cpld = board_cpld_;
            if (slot.empty())
                root_mux_ = cpld;
            route_channels(slot_bus, row, [&](uint8_t, int leg) {
                return MuxRoute::cpld_channel(nullptr, cpld, k_cpld_mux_select, static_cast<uint8_t>(leg));
            });
        } else if (row.type == CPLD_MUX4 && row.bus_type == BUS_TYPE_I2C && desc.cpld_map1) {
            int bus = 0;
            uint8_t addr = 0;
            if (!locate(slot_bus, index, desc, row, &bus, &addr) || host_.chip(bus, addr))
                continue;
            // The card's CPLD answers at the multiplexer's address too.
            auto cpld = make_cpld({desc.cpld_map1});
            if (!cpld->has_reg(k_cpld_mux_select))
                cpld->add_register(k_cpld_mux_select, 0);
            keep_own_regs(slot, cpld, *desc.cpld_map1);
            add(bus, addr, cpld);
            out_.chips[hier_name(slot, row)] = cpld;
            auto parent = routes_.count(bus) ? routes_[bus] : nullptr;
            route_channels(slot_bus, row, [&](uint8_t, int leg) {
                return MuxRoute::cpld_channel(parent, cpld, k_cpld_mux_select, static_cast<uint8_t>(leg));
            });
        }
    }
}

void Builder::place_row(const std::string& slot, uint32_t type, uint16_t slot_bus, uint8_t index,
                        const subsystem_devs_info& desc, const i2c_dev_desc& row) {
    if (row.type == SBS_BBU_VPD) {
        place_battery(slot, slot_bus, index, desc, row);
        return;
    }
    const char* name = row.name ? row.name : "";
    if (row.bus_type == BUS_TYPE_LPC) {
        // A CPLD's fan controller lives in the CPLD of its LPC window, a module's in the
        // management board's.
        auto window = lpc_windows_.find(row.bus_id);
        auto cpld = window == lpc_windows_.end() ? nullptr : window->second;
        // The row's address byte moves with the module's index, as on I2C.
        uint8_t addr = row.slave_addr;
        if (get_new_slv(name, desc.slave_addrs, desc.num_of_slave_addrs, row.slave_addr, &addr, index) !=
            TAVIK_OK)
            return;
        const std::string hier = hier_name(slot, row);
        auto nowhere = [](std::shared_ptr<I2cChip>) {};
        ModelSite site{host_,
                       *out_.kernel,
                       out_,
                       readings_,
                       hier,
                       type,
                       desc,
                       row,
                       row.bus_id,
                       addr,
                       cpld,
                       nowhere,
                       options_.master_mode,
                       handle_,
                       &kernel_drivers_};
        place_model(site);
        return;
    }
    const bool supply = is_supply_unit_row(row.type);
    if (row.bus_type != BUS_TYPE_I2C && row.bus_type != BUS_TYPE_FS && !supply)
        return;
    int bus = 0;
    uint8_t addr = 0;
    if (!locate(slot_bus, index, desc, row, &bus, &addr))
        return;
    if (supply) {
        place_supply(slot, bus, addr, row.type);
        return;
    }
    if (std::strcmp(name, "FRU_EEPROM") == 0 && row.bus_type == BUS_TYPE_I2C) {
        place_fru(slot, bus, addr, row.type, module_fru(slot, type));
        return;
    }
    if (std::strcmp(name, k_sys_image) == 0) {
        uint32_t id = 0;
        auto given = options_.hw_mgt_id.find(k_sys_image);
        if (given != options_.hw_mgt_id.end())
            id = given->second;
        else
            system_hw_mgt_id(uint32_t(system_), &id);
        place_fru(k_sys_image, bus, addr, row.type, board_image(id, 1, "SIMSYS", "SYSTEM"));
        return;
    }
    if (host_.chip(bus, addr))
        return;  // two rows of one chip (a CPLD and its multiplexer)
    const std::string hier = hier_name(slot, row);
    auto put = [&](std::shared_ptr<I2cChip> chip) {
        out_.chips[hier] = chip;
        add(bus, addr, std::move(chip));
        if (options_.silent.count(hier))
            host_.fail_forever(bus, addr);
    };
    switch (row.type) {
    case PCA9555:
    case PCA9505:
    case MCP23017: {
        std::shared_ptr<GpioExpanderChip> chip;
        if (row.type == PCA9555)
            chip = std::make_shared<Pca9555>();
        else if (row.type == PCA9505)
            chip = std::make_shared<Pca9505>();
        else
            chip = std::make_shared<Mcp23017>();
        const gpio_topology* topo = nullptr;
        if (st_find_gpio_info(name, desc.gpio_info, desc.num_of_gpio_info, &topo) == TAVIK_OK && topo)
            drive_pins(chip, *topo);
        if (slot.empty() &&
            st_find_gpio_info(name, sys_.gpio_info, sys_.num_of_gpio_info, &topo) == TAVIK_OK && topo)
            drive_pins(chip, *topo);
        put(chip);
        return;
    }
    case CPLD_MODULE:
        if (desc.cpld_map1) {
            auto cpld = make_cpld({desc.cpld_map1});
            keep_own_regs(slot, cpld, *desc.cpld_map1);
            put(cpld);
            return;
        }
        break;
    default:
        break;
    }
    ModelSite site{
        host_, *out_.kernel,         out_,    readings_,       hier, type, desc, row, bus, addr, board_cpld_,
        put,   options_.master_mode, handle_, &kernel_drivers_};
    if (place_model(site) || row.bus_type != BUS_TYPE_I2C)
        return;
    const dev_type_row* t = dev_type_row_of(row.type);
    if (t && (t->families & DT_VPD)) {
        put(eeprom_for(row.type));
        return;
    }
    // A chip whose behaviour no model gives yet: registers that answer with the right offset width.
    const int width = t ? t->width : 1;
    put(std::make_shared<RegisterFile>(width, width > 1 ? 4096 : 256, 0x00));
}

// One unit behind the supply rows of a module, and the kernel's "dps460" on its bus. The
// TOLVEK supplies are bound by the platform, the others by their driver's create.
void Builder::place_supply(const std::string& slot, int bus, uint8_t addr, uint32_t dev_type) {
    if (host_.chip(bus, addr))
        return;
    auto unit = make_supply(dev_type, slot);
    if (auto it = options_.ps_gpio.find(slot); it != options_.ps_gpio.end())
        unit->set_gpio(it->second);
    if (auto it = options_.ps_update_status.find(slot); it != options_.ps_update_status.end())
        unit->set_update_status(it->second);
    if (auto it = options_.ps_vin_range.find(slot); it != options_.ps_vin_range.end())
        unit->set_vin_range(it->second.first, it->second.second);
    add(bus, addr, unit);
    out_.supplies[slot] = {bus, addr, unit};

    if (!out_.kernel)
        out_.kernel = std::make_shared<SimKernel>(host_);
    if (supply_buses_.empty())
        out_.kernel->add_hwmon_driver("dps460", supply_file_names());
    if (supply_buses_.insert(bus).second)
        out_.kernel->add_bus(bus);
    out_.kernel->set_hwmon(bus, addr, "temp1_max", k_ps_temp_max);
    out_.kernel->set_hwmon(bus, addr, "temp1_crit", k_ps_temp_crit);
    out_.kernel->set_hwmon(bus, addr, "fan1_input", std::to_string(int(k_ps_fan_rpm)) + "\n");
    if (dev_type == PMBUS_PS_TOLV || dev_type == PMBUS_PS_TOLV_VPD)
        out_.kernel->add_client(bus, addr, "dps460");
}

// The battery unit's gauge behind its VPD row (the controller row shares its address), and
// its kernel driver on the unit's bus.
void Builder::place_battery(const std::string& slot, uint16_t slot_bus, uint8_t index,
                            const subsystem_devs_info& desc, const i2c_dev_desc& row) {
    int bus = 0;
    uint8_t addr = 0;
    if (!locate(slot_bus, index, desc, row, &bus, &addr))
        return;
    SimHost* host = &host_;
    auto unit = std::make_shared<SbsBattery>([host] { return host->now_ns(); }, "SIM" + slot + "SN00001");
    add(bus, addr, unit);
    out_.batteries[slot] = {bus, addr, unit};
    if (!out_.kernel)
        out_.kernel = std::make_shared<SimKernel>(host_);
    out_.kernel->add_bus(bus);
    out_.kernel->add_driver("sbs-battery", {});
}

void Builder::place_board(const std::string& slot, uint32_t type, uint16_t slot_bus, uint8_t index,
                          const subsystem_devs_info& desc) {
    placing_ = slot;
    board_cpld_ = place_cpld_lpc(desc);
    place_muxes(slot, slot_bus, index, desc);
    for (uint32_t i = 0; i < desc.num_of_devs; ++i)
        place_row(slot, type, slot_bus, index, desc, desc.devs[i]);
    board_cpld_ = nullptr;
    placing_.clear();
}

bool Builder::build() {
    uint32_t mgmt = 0;
    subsystem_devs_info board{};
    if (!resolve_system(system_, &mgmt, &sys_, &board))
        return false;
    for (uint32_t i = 0; i < sys_.num_of_slots; ++i)
        if (sys_.slots[i].name)
            slot_names_.insert(sys_.slots[i].name);
    out_.system_type = system_;
    out_.mgmt_type = mgmt;
    out_.kernel = std::make_shared<SimKernel>(host_);
    // The buses the front end opens by default.
    host_.add_bus(0);
    host_.add_bus(1);
    place_board(k_root, mgmt, 0, 0, board);
    for (uint32_t i = 0; i < sys_.num_of_slots; ++i) {
        if (sys_.slots[i].subsystem_type != SUBSYS_CPU_X86)
            continue;
        // Detection selects the CPU board's FRU on channel 6 of the switch at 0x77 of bus 1
        // itself, also where the catalogue lists no switch there.
        const i2c_dev_desc cpu_switch{"CPU_SW", 0, PCA9548, 0, 0x77, 0, 1, k_cpu_fru_bus - 6, BUS_TYPE_I2C};
        subsystem_devs_info only{};
        only.devs = &cpu_switch;
        only.num_of_devs = 1;
        place_muxes(k_root, 0, 0, only);
    }
    if (!host_.chip(k_detect_bus, k_detect_addr))
        place_fru(k_root, k_detect_bus, k_detect_addr, DEV_24LC32, module_fru(k_root, mgmt));

    for (uint32_t i = 0; i < sys_.num_of_slots; ++i) {
        const subsystem_slot& slot = sys_.slots[i];
        const std::string name = slot.name ? slot.name : "";
        subsystem_devs_info desc{};
        board_settings s{};
        if (st_lookup_subsystem_devs_info(slot.subsystem_type, mgmt, &desc, &s) != TAVIK_OK)
            continue;
        uint8_t index = 0;
        if (st_find_ps_index(slot.name, sys_.ps_index, sys_.num_of_ps_index, &index) != TAVIK_OK)
            index = 0;
        if (root_mux_ && slot.bus_id > 1 && slot.bus_id < 0x100 && !routes_.count(slot.bus_id)) {
            // The catalogue numbers the management board's extended CPLD multiplexers by their
            // first channel only: a slot bus that no multiplexer row covers is one more channel
            // of the board's CPLD multiplexer.
            routes_[slot.bus_id] = MuxRoute::cpld_channel(nullptr, root_mux_, k_cpld_mux_select,
                                                          static_cast<uint8_t>(slot.bus_id));
        }
        // A pulled module takes its chips with it.
        handle_ = static_cast<uint8_t>(i + 1);
        if (options_.pulled.count(name) == 0)
            place_board(name, slot.subsystem_type, slot.bus_id, index, desc);
        handle_ = 0;
        auto fru = out_.frus.find(name);
        if (slot.subsystem_type == SUBSYS_CPU_X86_COMEX && fru != out_.frus.end() &&
            !host_.chip(k_cpu_fru_bus, 0x50)) {
            // Detection reads the COM Express board's FRU on the CPU's own bus.
            add(k_cpu_fru_bus, 0x50, fru->second.chip);
        }
        if (slot.subsystem_type == SUBSYS_CPU_X86 && fru != out_.frus.end() && routes_.count(k_cpu_fru_bus) &&
            !host_.chip(1, fru->second.addr)) {
            // Detection selects the channel itself and reads the EEPROM from the switch's bus.
            host_.add_chip(1, fru->second.addr,
                           std::make_shared<ChannelAlias>(routes_[k_cpu_fru_bus], fru->second.chip));
        }
        if (const char* driver = st_kernel_fru_driver(slot.subsystem_type)) {
            // A line card's FRU is read once its kernel FRU client is instantiated on the card's bus.
            out_.kernel->add_bus(slot.bus_id);
            out_.kernel->add_driver(driver, {});
        }
    }
    for (int bus : options_.stuck_buses)
        host_.stick_bus(bus);
    // A module switched off from the start shows it on its own CPLD too.
    for (auto& [slot, s] : out_.seats)
        apply_module_lines(*s);
    add_host_platform(host_);
    place_watchdogs(mgmt);
    return true;
}

void Builder::place_watchdogs(uint32_t mgmt) {
    subsystem_devs_info desc{};
    board_settings s{};
    out_.watchdogs = std::make_shared<SimWatchdogs>();
    if (st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &desc, &s) != TAVIK_OK)
        return;
    if (s.wd_map_row)
        out_.watchdogs->install(host_, s.wd_map_row->wd_num);
    std::vector<int> lines;
    for (int n = 0; s.irq_lines && n < 3 && s.irq_lines[n] != IRQ_LINE_END; ++n) {
        if (s.irq_lines[n] == 1)
            lines.push_back(n);
    }
    out_.watchdogs->install_lines(host_, lines);
}

// The identifiers of one map walked from 1 upwards, each type's first one kept: a chassis asks
// for every board it holds, so the walk is shared by all questions of the process.
class FirstIds {
public:
    explicit FirstIds(tavik_status (*lookup)(uint32_t, uint32_t*)) : lookup_(lookup) {}
    bool find(uint32_t type, uint32_t* id) {
        std::lock_guard<std::mutex> hold(lock_);
        auto known = first_.find(type);
        while (known == first_.end() && next_ < k_max_hw_mgt_id) {
            const uint32_t candidate = next_++;
            uint32_t found = 0;
            if (lookup_(candidate, &found) == TAVIK_OK && first_.emplace(found, candidate).second &&
                found == type)
                known = first_.find(type);
        }
        if (known == first_.end())
            return false;
        *id = known->second;
        return true;
    }

private:
    tavik_status (*lookup_)(uint32_t, uint32_t*);
    std::mutex lock_;
    std::map<uint32_t, uint32_t> first_;
    uint32_t next_ = 1;
};

}  // namespace

bool board_hw_mgt_id(uint32_t subsystem_type, uint32_t* id) {
    static FirstIds ids(com_get_subsys_type_by_hw_mgt_id);
    return ids.find(subsystem_type, id);
}

bool system_hw_mgt_id(uint32_t system_type, uint32_t* id) {
    static FirstIds ids(com_get_sys_type_by_hw_mgt_id);
    return ids.find(system_type, id);
}

int32_t chassis_type(const std::string& value) {
    char* end = nullptr;
    errno = 0;
    long number = strtol(value.c_str(), &end, 0);
    int32_t type = -1;
    if (!value.empty() && errno == 0 && *end == '\0')
        type = int32_t(number);
    else
        type = cli_system_type_by_name(value.c_str());
    uint32_t mgmt = 0;
    system_extra_info sys{};
    subsystem_devs_info board{};
    return type >= 0 && resolve_system(type, &mgmt, &sys, &board) ? type : -1;
}

bool build_chassis(SimHost& host, int32_t system_type, Chassis& out, const ChassisOptions& options) {
    Builder b(host, system_type, options, out);
    return b.build();
}

bool pull_module(SimHost& host, Chassis& chassis, const std::string& slot) {
    auto it = chassis.seats.find(slot);
    if (it == chassis.seats.end() || !it->second->seated || it->second->chips.empty())
        return false;
    ModuleSeat& s = *it->second;
    for (const ModuleSeat::Placed& p : s.chips)
        host.remove_chip(p.bus, p.addr);
    s.seated = false;
    apply_module_lines(s);
    return true;
}

bool seat_module(SimHost& host, Chassis& chassis, const std::string& slot) {
    auto it = chassis.seats.find(slot);
    if (it == chassis.seats.end() || it->second->seated || it->second->chips.empty())
        return false;
    ModuleSeat& s = *it->second;
    for (const ModuleSeat::Placed& p : s.chips)
        host.add_chip(p.bus, p.addr, p.chip);
    s.seated = true;
    apply_module_lines(s);
    return true;
}

}  // namespace tavik::sim
