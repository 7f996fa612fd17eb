#pragma once

// A whole simulated chassis from the catalogue: for a system type, the management board and
// every slot's module with a model behind each device row (FRU EEPROMs carrying the
// management identifiers detection looks for, multiplexers, CPLDs, expanders, sensors, fan
// controllers, monitors, the switch ASICs' register files and the kernel drivers' files of the
// kernel-driven chips, sim/chassis_models.h) and the management CPU's platform
// (sim/host_platform.h), so that the tree finds and opens the system
// without being told its name and reads what a healthy chassis shows. Every chip behind a
// multiplexer channel answers only while its channel is selected (sim/chassis_routes.h). The
// models and the catalogue agree by construction.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

class CpldChip;
class GpioExpanderChip;
class PmbusSupply;
class SbsBattery;
class SimAsicRegs;
class SimKernel;
class SimWatchdogs;

// Changes to the healthy chassis. Modules are named by their slot; the management board by "".
struct ChassisOptions {
    std::set<std::string> pulled;       // not seated: presence line released, its buses answer nothing
    std::set<std::string> powered_off;  // seated, its power-on line on the CPLD released
    std::set<std::string> corrupt_fru;  // FRU EEPROM holding bytes no layout decodes
    // The management identifier written in a board's FRU instead of its own; "SYS_IMG_GUID"
    // names the system image EEPROM.
    std::map<std::string, uint32_t> hw_mgt_id;
    std::set<int> stuck_buses;  // every transfer on them fails
    // Power supplies by slot: a health line that reads bad, and what the PMBus unit answers
    // in place of a healthy unit's words.
    std::set<std::string> bad_health;
    std::map<std::string, uint16_t> ps_gpio;          // GPIO word; bit 9 set: no battery unit
    std::map<std::string, uint8_t> ps_update_status;  // firmware update status ('0', '6': burning)
    std::map<std::string, std::pair<uint16_t, uint16_t>> ps_vin_range;  // MFR_VIN_MIN, MFR_VIN_MAX
    // tavik runs as the chassis' I2C master (--master-mode-force): the platform leaves the
    // switch ASICs' kernel clients to it. Otherwise the platform made them before tavik runs.
    bool master_mode = false;
    // A line card's switch ASICs as its CPLD's health pins tell them, by slot: the health of
    // the first and the second ASIC (0 failed, 1 reduced, 2 good, 3 booting); good when not given.
    std::map<std::string, std::vector<uint8_t>> asic_health;
    // Chips that stop answering on their bus, by the device's hierarchical name ("/S01/AMBIENT_TEMP").
    std::set<std::string> silent;
};

// One module in its slot: the chips it brought and its lines on the board, so that a test can
// pull it out and seat it again while the tree is open, and the module follows its power pin.
struct ModuleSeat {
    struct Placed {
        int bus;
        uint8_t addr;
        std::shared_ptr<I2cChip> chip;  // as it sits on the bus, behind its channel
    };
    enum class Role { presence, health, power_on, power_off };
    // A line of the module on one of the board's CPLDs (register and bit) or expanders (port
    // and bit).
    struct Line {
        std::shared_ptr<CpldChip> cpld;
        std::shared_ptr<GpioExpanderChip> expander;
        uint8_t where;
        int bit;
        Role role;
    };
    // A register of the module's own CPLD that reports its ASICs' health or rails: its
    // powered value, 0 while the module is off.
    struct OwnReg {
        std::shared_ptr<CpldChip> cpld;
        uint8_t addr;
        uint8_t powered_value;
    };
    std::vector<Placed> chips;
    std::vector<Line> lines;
    std::vector<OwnReg> own_regs;
    bool seated = true;
    bool pin_on = true;  // what its power pin says
    bool bad_health = false;
    bool powered() const { return seated && pin_on; }
};

// What was placed, for a test that changes it afterwards.
struct Chassis {
    int32_t system_type = -1;
    uint32_t mgmt_type = 0;
    // The FRU EEPROM of each board by slot name ("" the management board, "SYS_IMG_GUID" the
    // system image), with its bus and address.
    struct Fru {
        int bus;
        uint8_t addr;
        std::shared_ptr<RegisterFile> chip;
    };
    std::map<std::string, Fru> frus;
    std::vector<std::shared_ptr<CpldChip>> cplds;
    // The battery units' gauges by slot name.
    struct Battery {
        int bus;
        uint8_t addr;
        std::shared_ptr<SbsBattery> chip;
    };
    std::map<std::string, Battery> batteries;
    // The PMBus unit of each power-supply slot, with its bus and address.
    struct Supply {
        int bus;
        uint8_t addr;
        std::shared_ptr<PmbusSupply> chip;
    };
    std::map<std::string, Supply> supplies;
    // The model behind each I2C device, by the device's hierarchical name ("/S01/QSFP-ASIC1-1"),
    // without the wrapper of its multiplexer channel.
    std::map<std::string, std::shared_ptr<I2cChip>> chips;
    // The register files of each switch ASIC, by hierarchical name.
    std::map<std::string, std::shared_ptr<SimAsicRegs>> asics;
    // The kernel's side: the line cards' FRU clients, the supplies' "dps460" clients and the
    // kernel-driven chips' drivers. The host's request files reach it only while this lives:
    // keep the Chassis as long as the host serves the chassis.
    std::shared_ptr<SimKernel> kernel;
    // Each slot's module. A power pin the tree writes on a CPLD switches the module, and its
    // health and power-good lines follow.
    std::map<std::string, std::shared_ptr<ModuleSeat>> seats;
    // The management board's watchdog devices and CPLD interrupt-line devices.
    std::shared_ptr<SimWatchdogs> watchdogs;
};

// The system type of a chassis name (as `-s` takes it) or number that build_chassis can build;
// -1 otherwise.
int32_t chassis_type(const std::string& value);

// Puts the chassis of `system_type` on the host. False when the catalogue cannot build the
// system (its management board has no descriptor, or it has no management identifier).
bool build_chassis(SimHost& host, int32_t system_type, Chassis& out, const ChassisOptions& options = {});

// Takes a seated module out of its slot: its chips leave the buses, its presence line is
// released and its health line reads bad. False for a slot without a module placed.
bool pull_module(SimHost& host, Chassis& chassis, const std::string& slot);
// Puts the same chips back and drives its lines as a seated module's (powered as its power
// pin says). False when the slot's module is seated already or was never placed.
bool seat_module(SimHost& host, Chassis& chassis, const std::string& slot);

// The management identifier a board or system type carries in its FRU (the first one the
// identifier maps give for it); false when it has none.
bool board_hw_mgt_id(uint32_t subsystem_type, uint32_t* id);
bool system_hw_mgt_id(uint32_t system_type, uint32_t* id);

}  // namespace tavik::sim
