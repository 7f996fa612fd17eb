#pragma once

// The chip models behind the catalogue's device rows of a simulated chassis: one placer per
// device type, each putting the chip's model (or the kernel driver's files of a
// kernel-driven chip) where the row says, with readings a healthy board gives. A device
// type without a row in the table keeps a bare register file. To give more rows a model, add
// a placer and its row to the table in chassis_models.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "sim/sim_host.h"

struct i2c_dev_desc;
struct subsystem_devs_info;

namespace tavik::sim {

class CpldChip;
class SimKernel;
struct Chassis;

// Readings of a healthy chassis, handed out in turn so that neighbouring sensors differ and
// every build gives the same: temperatures from 28 to 41.5 °C, fans from 8,000 to 10,700 RPM,
// currents from 2 to 6.5 A.
class ChassisReadings {
public:
    int temp_mc();
    double fan_rpm();
    double current_a();

private:
    int temps_ = 0;
    int fans_ = 0;
    int currents_ = 0;
};

// Where a row's model goes, and what the placer may read to agree with the catalogue.
struct ModelSite {
    SimHost& host;
    SimKernel& kernel;
    Chassis& out;
    ChassisReadings& readings;
    std::string hier_name;  // "/S01/HDB2", as the tree names the device
    uint32_t board_type;    // the subsystem type of the board that has the row
    const subsystem_devs_info& desc;
    const i2c_dev_desc& row;
    int bus;       // as the tree composes it
    uint8_t addr;  // after the slot's index
    // The board's CPLD in its LPC window (for an LPC row, the CPLD of the row's window), or null.
    std::shared_ptr<CpldChip> lpc_cpld;
    // Puts a chip at the row's bus and address, behind the bus's multiplexer channel.
    std::function<void(std::shared_ptr<I2cChip>)> put;
    // The switch ASICs' own kernel clients are tavik's to make (master mode), not the platform's.
    bool asic_clients_by_tavik = false;
    // The module's handle in the tree (its slot's position + 1); 0 on the management board.
    uint8_t module_handle = 0;
    // The kernel drivers of chips whose attribute files this build registered already: a
    // driver's file list is the same for each of its chips. Null: each chip registers them.
    std::set<std::string>* kernel_drivers = nullptr;
};

// Places the model of the row's device type; false when the table has none for it.
bool place_model(ModelSite& site);

// The select register of a CPLD multiplexer: it holds the bus number of the selected channel.
constexpr uint8_t k_cpld_mux_select = 0xDA;
// The expected core voltage every simulated switch ASIC reports, and its rails run at.
constexpr double k_asic_core_volts = 0.9;
// The version of the first CPLD of every switch ASIC's chain; the next ones count up.
constexpr uint8_t k_asic_cpld_version = 0x0C;
// The kernel's driver of the switch ASICs.
constexpr const char* k_asic_driver = "orvsw_minimal";

}  // namespace tavik::sim
