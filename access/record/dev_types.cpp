/*
 * Maps each device type number to the one row that describes it: its name, access width, feature
 * flags, kind of catalogue data and the functions that open and close its driver. The drivers have
 * differing signatures, so small adapters bring them to the two function shapes the table stores.
 * Callers go from a type number to its row through dev_type_row_of, on which the flag query and
 * the driver lookup build. The table is constant and checked at compile time; the only state that
 * changes is a parallel array of test drivers, which the driver lookup consults before the row.
 */
#include "access/record/dev_types.h"

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/adm1024.h"
#include "drivers/adm1191.h"
#include "drivers/adt7470.h"
#include "drivers/cpld.h"
#include "drivers/dc_dc_brick.h"
#include "drivers/fan_cpld.h"
#include "drivers/gpio_expander.h"
#include "drivers/kernel_monitors.h"
#include "drivers/lm5066.h"
#include "drivers/lm75.h"
#include "drivers/max_adc.h"
#include "drivers/psu_monitors.h"
#include "drivers/qd_asic.h"
#include "drivers/regulators.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"
#include "tree/st_device_services.h"

namespace {

using state_ptr = std::unique_ptr<driver_state>;

// ---- Driver entry points in the one shape the table holds ----

// A driver that takes (state, record, its catalogue data).
template <class T, tavik_status (*Create)(state_ptr*, i2c_dev*, const T*)>
tavik_status create_from(i2c_dev* dev, const void* data, state_ptr* state) {
    // `data` arrives untyped, so nothing checks this cast: the row's `.data` kind has to deliver
    // the type named by T. ADT7470, for instance, pairs dev_data::fan_info with
    // create_from<fan_info, adt_open>.
    return Create(state, dev, static_cast<const T*>(data));
}

// The driver function is a template argument, so each instance is an ordinary function whose
// address fits the table, with no wrapper object to keep alive.
template <tavik_status (*Destroy)(state_ptr)>
void destroy_state(i2c_dev*, state_ptr state) {
    // The state is handed over by value, so the driver ends up owning it. The driver's status is
    // dropped, because a destroy entry has no way to return one.
    Destroy(std::move(state));
}

// For the drivers whose destroy also takes the device record, which therefore has to be alive
// until the state is gone.
template <tavik_status (*Destroy)(state_ptr, i2c_dev*)>
void destroy_with_dev(i2c_dev* dev, state_ptr state) {
    Destroy(std::move(state), dev);
}

// The power-supply and battery kinds that take no driver state.
tavik_status no_state(i2c_dev*, const void*, state_ptr*) {
    // Reports success and leaves `state` as it was, so whoever opens such a device must accept an
    // OK without a state behind it.
    return TAVIK_OK;
}

// One adapter serves PCA9505, PCA9555 and MCP23017; the device type passed as the last argument
// tells the driver which chip it has.
tavik_status create_gpio(i2c_dev* dev, const void* data, state_ptr* state) {
    // `mfile` starts out null in a new record, so the bus has to be opened before this create for
    // the driver to get a stream.
    return gp9505_create(state, dev, dev->mfile, dev->dev_info.slave_addr,
                         static_cast<const gpio_topology*>(data), dev->dev_info.type);
}

// The tree hands over its run-time copy of the voltage-requirement records: the driver
// picks the device's record and resets its requirement rows once the state holds them.
tavik_status create_adm1024(i2c_dev* dev, const void* data, state_ptr* state) {
    // The table's entry shape passes data as const, and the cast takes that away again. It is
    // valid only because the records are a writable copy; with constant records the reset below
    // would be undefined behaviour.
    auto* records = const_cast<adm_regs_info*>(static_cast<const adm_regs_info*>(data));
    adm_regs_info* record = nullptr;
    // Each later step runs only if the one before it succeeded, so `record` is not used after a
    // failed search.
    tavik_status rc = adm_get_regs_info(dev, records, &record);
    if (rc == TAVIK_OK)
        rc = adm_create(state, dev, record);
    if (rc == TAVIK_OK)
        rc = adm_clean_regs_info(record);
    // A failed reset is returned as well. By then `state` may already be filled, so on an error
    // the caller still has to release what it holds.
    return rc;
}

// The rows that use this name no catalogue data. The ASIC is chosen by `qd_index`, which has to be
// set in the record before the create; a new record has it at 0.
tavik_status create_asic(i2c_dev* dev, const void*, state_ptr* state) {
    return qd_open(state, dev->qd_index, dev);
}

// The driver gets only the record and the catalogue data, so `state` stays as it was and the two
// MAX11603 rows name no destroy.
tavik_status create_max_adc(i2c_dev* dev, const void* data, state_ptr*) {
    return max_adc_create(dev, static_cast<const max_adc_info*>(data));
}

// Works on the record alone: no catalogue data goes in, no state comes out, and the row names no
// destroy. dev_type_runs_driver tells on which boards this driver is left out.
tavik_status create_tmp102(i2c_dev* dev, const void*, state_ptr*) {
    return tmp102_init(dev);
}

// Shared by CHASSIS_FAN and REMOTE_CHASSIS_FAN; which of the two it is reaches the driver only
// through `dev`.
tavik_status create_fan_cpld(i2c_dev* dev, const void*, state_ptr* state) {
    return fan_cpld_open(state, dev);
}

// ---- CPLDs ----

// The CPLD data the tree hands over is its own run-time copy of the register map; the
// driver links its pin indexes into it.
cpld_reg_map* cpld_map_of(const void* data) {
    // A map that lives in constant storage must not come through here, since the driver's writes
    // to it would be undefined behaviour.
    return const_cast<cpld_reg_map*>(static_cast<const cpld_reg_map*>(data));
}

// Goes by the type number and not by the name. CPLD_MGMT_40 is also named "CPLD_MGMT" in the
// table, yet it is a type of its own and gets 3, while CPLD_MGMT gets 1.
uint8_t cpld_mode_of(uint32_t type) {
    switch (type) {
    case CPLD_MGMT:
        return 1;
    case CPLD_MODULE:
        return 2;
    // Takes the remaining CPLD types that the table routes here, such as CPLD_30, CPLD_TOR and
    // CPLD_SWB_UNIFIED. A new type also gets 3 unless it is given a case.
    default:
        return 3;
    }
}

// The step the CPLD creates have in common. They differ in whether an LPC binding follows and in
// whether a failure here fails the open.
tavik_status create_cpld_state(i2c_dev* dev, const void* data, state_ptr* state) {
    const uint32_t type = dev->dev_info.type;
    // Type, mode and slave address all derive from `dev_info`, so the catalogue row must be in the
    // record before the driver is created.
    return cpld_create(dev, cpld_map_of(data), type, cpld_mode_of(type), dev->dev_info.slave_addr, state);
}

// Binds the device to the LPC entry its row names. That name can differ from the type's own:
// CPLD_PORT, CPLD_LED and CPLD_GearBox all use "CPLD_SWB_UNIFIED", and CPLD_MGMT_40 uses
// "CPLD1_MGMT".
tavik_status bind_to_lpc_row(i2c_dev* dev) {
    const dev_type_row* row = dev_type_row_of(dev->dev_info.type);
    // The condition covers both an unknown type and a row without an `lpc_row`, so a null name is
    // not passed on.
    return id_init_dev_lpc_base(dev, row && row->lpc_row ? row->lpc_row : "");
}

// The CPLDs reached over I2C.
tavik_status create_cpld(i2c_dev* dev, const void* data, state_ptr* state) {
    // No LPC binding follows here, so the result is that of the state alone.
    return create_cpld_state(dev, data, state);
}

// The top-of-rack CPLDs move to the LPC window only once their state exists: a CPLD_TOR
// whose state cannot be made is not opened at all.
tavik_status create_cpld_tor(i2c_dev* dev, const void* data, state_ptr* state) {
    tavik_status rc = create_cpld_state(dev, data, state);
    // Skipped after a failed create, so the record is not rebound for a device that will not open.
    if (rc == TAVIK_OK)
        rc = bind_to_lpc_row(dev);
    // If only the binding fails, the error is returned although `state` may already be filled; its
    // owner releases it.
    return rc;
}

// These CPLDs stay usable over LPC without a driver state, so a failed create does not
// fail the open.
tavik_status create_cpld_lpc(i2c_dev* dev, const void* data, state_ptr* state) {
    (void)create_cpld_state(dev, data, state);
    // The binding alone decides the result. An OK therefore does not promise a state, and code
    // that works with these devices has to check for one.
    return bind_to_lpc_row(dev);
}

// Ignores `data` and `state`, so a row using it needs neither a `.data` kind nor a `.destroy`.
tavik_status bind_lpc_only(i2c_dev* dev, const void*, state_ptr*) {
    return bind_to_lpc_row(dev);
}

// ---- Power supplies and batteries whose VPD device is the module's alert device ----

template <tavik_status (*Create)(state_ptr*, i2c_dev*, const sysfs_attr_row*)>
tavik_status create_alerting(i2c_dev* dev, const void* data, state_ptr* state) {
    // The row fixes which driver this is: pmbus_ps_acbel_create for PMBUS_PS_VPD, sbs_bbu_create
    // for SBS_BBU_VPD. PMBUS_PS_TOLV_VPD goes through create_from instead, so its create does not
    // register an alert device here.
    tavik_status rc = Create(state, dev, static_cast<const sysfs_attr_row*>(data));
    // Registered only after the create has succeeded, so a device whose driver failed does not
    // become the alert device. A record without a parent subsystem is accepted and just skips this
    // step.
    if (rc == TAVIK_OK && dev->parent_subsystem)
        st_set_alert_dev(dev->parent_subsystem, dev);
    return rc;
}

// Names for the entry points that several rows share. A create and its destroy belong together: a
// state made by create_gpio has to go back to gp9505_destroy, so a row must take both from the
// same driver.
constexpr dev_create_fn kGpioCreate = create_gpio;
constexpr dev_destroy_fn kGpioDestroy = destroy_state<gp9505_destroy>;
constexpr dev_create_fn kAsicCreate = create_asic;
constexpr dev_destroy_fn kAsicDestroy = destroy_state<qd_close>;
// Fits all three CPLD creates that make a state (create_cpld, create_cpld_tor and
// create_cpld_lpc), since each gets it from cpld_create. An LPC binding has no counterpart in this
// entry.
constexpr dev_destroy_fn kCpldDestroy = destroy_state<cpld_destroy>;
constexpr dev_destroy_fn kFanCpldDestroy = destroy_state<fan_cpld_close>;

// The flags of a switch ASIC that the ASIC driver opens and that also has a client. KW spells out
// the first two and omits DT_ASIC_CLIENT, so dev_type_has(QD, DT_ASIC_CLIENT) is true and the same
// question for KW is false. ZR4 and TESSELAR carry DT_ASIC without DT_ASIC_DRIVER, and their rows
// name no create.
constexpr uint32_t kAsicClient = DT_ASIC | DT_ASIC_DRIVER | DT_ASIC_CLIENT;
// The power supplies whose readings and alarm words the kernel driver serves.
constexpr uint32_t kPowerSupply = DT_VOLT | DT_TEMP | DT_POWER_SUPPLIED | DT_ALARM | DT_SYSFS;
// The board-side monitors of the power a board draws.
constexpr uint32_t kBoardPowerMonitor = DT_POWER_CONSUMED | DT_POWER_CONSUMED_NOT_ZM186 | DT_POWER_REPORT;
// The LPC text of the four switch-board rows. The rows below whose `.desc` holds a %s carry
// DT_DESC_ACCESS, so that text is a pattern to fill in and not ready to print; CPLD_TOR and
// CPLD_TOR_42 also bring a complete `.lpc_desc`.
constexpr const char* kSwitchBoardLpc = "Lattice CPLD Switch board, LPC access";

// clang-format off
constexpr dev_type_row kRows[] = {
    {.type = ZR4, .name = "ZR4", .desc = "ZirconIV IB Switch", .width = 4,
     .families = DT_ASIC | DT_RAW_WRITE | DT_FIT_MIN_VER},
    {.type = ZR3, .name = "ZR3", .desc = "ZirconIII IB Switch", .width = 4},
    {.type = ADM1024, .name = "ADM1024", .desc = "Thermal Monitor", .width = 1, .families = DT_VOLT | DT_TEMP,
     .data = dev_data::adm_regs, .create = create_adm1024},  // a plain state: the record releases it
    {.type = LM75, .name = "LM75", .desc = "Thermal Monitor", .width = 1, .families = DT_TEMP},
    {.type = PCA9548, .name = "PCA9548", .desc = "I2C Switch 8 legs", .families = DT_RAW_WRITE},
    {.type = PCA9505, .name = "PCA9505", .desc = "GPIO 40 PIN", .width = 1, .families = DT_GPIO | DT_PINS,
     .data = dev_data::gpio_topology, .create = kGpioCreate, .destroy = kGpioDestroy},
    {.type = PCA9555, .name = "PCA9555", .desc = "GPIO 16 PIN", .width = 1, .families = DT_GPIO | DT_PINS,
     .data = dev_data::gpio_topology, .create = kGpioCreate, .destroy = kGpioDestroy},
    {.type = MCP23017, .name = "MCP23017", .desc = "GPIO 16 PIN", .width = 1, .families = DT_GPIO | DT_PINS,
     .data = dev_data::gpio_topology, .create = kGpioCreate, .destroy = kGpioDestroy},
    {.type = DEV_24LC02, .name = "24LC02", .desc = "Serial EEPROM 256 bytes", .width = 1, .families = DT_VPD},
    {.type = DEV_24LC04, .name = "24LC04", .desc = "Serial EEPROM 512 bytes", .width = 2, .families = DT_VPD},
    {.type = DEV_24LC32, .name = "24LC32", .desc = "Serial EEPROM 4k bytes", .width = 2, .families = DT_VPD},
    {.type = DEV_24LC256, .name = "24LC256", .desc = "Serial EEPROM 32K bytes", .width = 2, .families = DT_VPD},
    {.type = DEV_24LC512, .name = "24LC512", .desc = "Serial EEPROM 64k bytes", .width = 2, .families = DT_VPD},
    {.type = QSFP, .name = "QSFP", .desc = "QSFP Module", .width = 1},
    {.type = TESSELAR, .name = "TESSELAR", .desc = "Tesselar IB", .width = 4, .families = DT_ASIC | DT_RAW_WRITE},
    {.type = ADT7470, .name = "ADT7470", .desc = "Temperature Sensor Hub and Fan Controller", .width = 1,
     .families = DT_FAN_SPEED | DT_FAN_CTRL | DT_FAN_THRESHOLDS, .data = dev_data::fan_info,
     .create = create_from<fan_info, adt_open>, .destroy = destroy_state<adt_close>},
    {.type = ADM1191, .name = "ADM1191", .desc = "Digital Power Monitor", .width = 1,
     .families = DT_VOLT | kBoardPowerMonitor, .data = dev_data::adm1191_info,
     .create = create_from<adm1191_info, adm1191_create>, .destroy = destroy_state<adm1191_destroy>},
    {.type = PS, .name = "PS", .desc = "Power Supply", .width = 1},
    {.type = QUENTA, .name = "QUENTA", .desc = "QUENTA", .width = 1, .data = dev_data::quenta_blocks},
    {.type = PCF8574, .name = "PCF8574", .desc = "Power Supply Digital Status", .width = 1},
    {.type = AT24C02, .name = "AT24C02", .desc = "Power Supply EEPROM Functions", .width = 1, .families = DT_VPD},
    {.type = PCF8591, .name = "PCF8591", .desc = "Power Supply Analog Functions", .width = 1,
     .families = DT_VOLT | DT_TEMP | DT_POWER_SUPPLIED},
    {.type = ZR3_22, .name = "ZR3", .desc = "ZirconIII IB Switch", .width = 4},
    {.type = ZR4_23, .name = "ZR4", .desc = "ZirconIV IB Switch", .width = 4},
    {.type = PI6C20400LE, .name = "PI6C20400LE", .desc = "Clock Driver for Intel PCI Express Chipsets", .width = 1},
    {.type = LTC4151, .name = "LTC4151", .desc = "High Voltage I2C Current and Voltage Monitor", .width = 1,
     .families = kBoardPowerMonitor, .data = dev_data::ltc4151_info},
    {.type = PS_26, .name = "PS", .desc = "Power Supply", .width = 1, .families = DT_POWER_SUPPLIED},
    {.type = QD, .name = "QD", .desc = "QD ZPX Switch", .width = 4,
     .families = kAsicClient | DT_QD_KW | DT_TEMP | DT_FAN_CTRL, .create = kAsicCreate, .destroy = kAsicDestroy},
    {.type = QD_SECN, .name = "QD_SECN", .desc = "QD ZPX Switch Secondary type", .width = 4},
    {.type = CPLD, .name = "CPLD", .desc = "Altera CPLD, I2C access, addr_width 1", .width = 1, .families = DT_CPLD},
    {.type = CPLD_30, .name = "CPLD", .desc = "Altera CPLD TOR, I2C access, addr_width 2", .width = 2,
     .families = DT_CPLD, .data = dev_data::cpld_map, .create = create_cpld, .destroy = kCpldDestroy},
    {.type = QD_FAN, .name = "QD_FAN", .desc = "QD FAN", .width = 1, .families = DT_FAN_SPEED},
    {.type = PS_FIX, .name = "PS_FIX", .desc = "Power Supply Fixed", .width = 1, .families = DT_POWER_SUPPLIED},
    {.type = QD_FAN_FIX, .name = "QD_FAN_FIX", .desc = "QD FAN Fixed", .width = 1, .families = DT_FAN_SPEED},
    {.type = QD_FAN_2DRWR_FIX, .name = "QD_FAN_2DRWR_FIX", .desc = "QD FAN 2x2 Fixed", .width = 1,
     .families = DT_FAN_SPEED},
    {.type = CPLD_MGMT, .name = "CPLD_MGMT", .desc = "Altera CPLD MGMT, %s", .width = 1,
     .families = DT_CPLD | DT_PINS | DT_DESC_ACCESS, .data = dev_data::cpld_map, .create = create_cpld,
     .destroy = kCpldDestroy},
    {.type = CPLD_PORT, .name = "CPLD_PORT", .desc = "Lattice CPLD PORT board, LPC access",
     .families = DT_CPLD | DT_LPC | DT_PINLESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_SWB_UNIFIED",
     .lpc_desc = "Lattice CPLD PORT board, LPC access", .create = create_cpld_lpc, .destroy = kCpldDestroy},
    {.type = CPLD_MODULE, .name = "CPLD_MODULE", .desc = "Lattice CPLD Module, I2C access, addr_width 1", .width = 1,
     .families = DT_CPLD | DT_PINS, .data = dev_data::cpld_map, .create = create_cpld, .destroy = kCpldDestroy},
    {.type = CPLD_TOR, .name = "CPLD_TOR", .desc = "Altera CPLD TOR, %s", .width = 1,
     .families = DT_CPLD | DT_PINS | DT_LPC | DT_DESC_ACCESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_TOR",
     .lpc_desc = "Altera CPLD TOR, LPC access", .create = create_cpld_tor, .destroy = kCpldDestroy},
    {.type = CPLD_MEZZ, .name = "CPLD_MEZZ", .desc = "Altera CPLD MEZZ, LPC access", .families = DT_CPLD | DT_LPC,
     .data = dev_data::cpld_map, .lpc_row = "CPLD_MEZZ", .create = create_cpld_lpc, .destroy = kCpldDestroy},
    {.type = CPLD_MGMT_40, .name = "CPLD_MGMT", .desc = "Lattice CPLD MGMT, LPC access",
     .families = DT_CPLD | DT_PINS | DT_LPC, .data = dev_data::cpld_map, .lpc_row = "CPLD1_MGMT",
     .lpc_desc = "Lattice CPLD MGMT, LPC access", .create = create_cpld_lpc, .destroy = kCpldDestroy},
    // Reached through the switch ASIC's firmware: the driver reads the map in place.
    {.type = CPLD_PORT_41, .name = "CPLD_PORT", .desc = "Lattice CPLD PORT, FW access", .families = DT_CPLD,
     .data = dev_data::cpld_map},
    {.type = CPLD_TOR_42, .name = "CPLD_TOR", .desc = "Lattice CPLD TOR, %s", .width = 1,
     .families = DT_CPLD | DT_PINS | DT_LPC | DT_DESC_ACCESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_TOR",
     .lpc_desc = "Lattice CPLD TOR, LPC access", .create = create_cpld_tor, .destroy = kCpldDestroy},
    {.type = MAX11603, .name = "MAX11603", .desc = "Voltage monitor", .width = 1,
     .families = DT_VOLT | kBoardPowerMonitor, .data = dev_data::max_adc_info, .create = create_max_adc},
    {.type = MAX11603_NP, .name = "MAX11603_NP", .desc = "Voltage monitor", .width = 1, .families = DT_VOLT,
     .data = dev_data::max_adc_info, .create = create_max_adc},
    {.type = CPU_PKG_SENSOR, .name = "CPU_PKG_SENSOR", .desc = "CPU package temperature sensor",
     .families = DT_TEMP},
    {.type = CPU_CORE_SENSORS, .name = "CPU_CORE_SENSORS", .desc = "CPU core temperature sensors",
     .families = DT_TEMP},
    {.type = WARDEL_PS, .name = "WARDEL_PS", .desc = "Wardel PS"},
    {.type = WARDEL_FAN, .name = "WARDEL_FAN", .desc = "Wardel FAN", .families = DT_FAN_SPEED},
    // The CPLD multiplexers are registers of a CPLD; the tree binds them to its window.
    {.type = CPLD_MUX1, .name = "CPLD_MUX1", .desc = "CPLD TOR mux", .families = DT_LPC | DT_RAW_WRITE},
    {.type = CPLD_MUX2, .name = "CPLD_MUX2", .desc = "CPLD mgmt mux", .families = DT_LPC | DT_RAW_WRITE},
    {.type = CPLD_MUX3, .name = "CPLD_MUX3", .desc = "CPLD mgmt mux extended", .families = DT_LPC | DT_RAW_WRITE},
    {.type = CPLD_MUX4, .name = "CPLD_MUX4", .desc = "CPLD spine and leaf mux", .families = DT_RAW_WRITE},
    {.type = UCD9224, .name = "UCD9224", .desc = "UCD9224 Digital PWM System Controller",
     .families = DT_VOLT | DT_SYSFS, .data = dev_data::attr_rows, .create = create_from<sysfs_attr_row, ucd_create>,
     .destroy = destroy_with_dev<ucd_destroy>},
    {.type = LM87, .name = "LM87", .desc = "LM87 System Hardware Monitor", .families = DT_VOLT | DT_TEMP | DT_SYSFS,
     .data = dev_data::attr_rows, .create = create_from<sysfs_attr_row, lm87_create>,
     .destroy = destroy_with_dev<lm87_destroy>},
    {.type = CPLD_SWITCH_BRD, .name = "CPLD_SWITCH_BRD", .desc = "Lattice CPLD Switch board, LPC access",
     .families = DT_CPLD | DT_LPC | DT_PINLESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_SWITCH_BRD",
     .lpc_desc = kSwitchBoardLpc, .create = create_cpld_lpc, .destroy = kCpldDestroy},
    {.type = PMBUS_PS, .name = "PMBUS_PS", .desc = "PMbus PS controller",
     .families = kPowerSupply | kBoardPowerMonitor, .data = dev_data::attr_rows,
     .create = create_from<sysfs_attr_row, pmbus_ps_delta_create>, .destroy = destroy_with_dev<pmbus_ps_destroy>},
    {.type = PMBUS_PS_BBU, .name = "PMBUS_PS_BBU", .desc = "PMbus PS controller with BBU",
     .families = kPowerSupply | DT_POWER_CONSUMED | DT_POWER_REPORT | DT_FW_BURN, .create = no_state},
    {.type = SBS_BBU, .name = "SBS_BBU", .desc = "Battery Backup Unit (SBS)",
     .families = kPowerSupply | DT_POWER_CONSUMED | DT_POWER_REPORT | DT_BATTERY, .create = no_state},
    {.type = TPS40400, .name = "TPS40400", .desc = "Voltage Monitor", .families = DT_VOLT, .create = no_state},
    {.type = PMBUS_PS_FAN, .name = "PMBUS_PS_FAN", .desc = "PMbus PS FAN", .families = DT_FAN_SPEED | DT_FAN_CTRL,
     .create = no_state},
    {.type = PMBUS_PS_VPD, .name = "PMBUS_PS_VPD", .desc = "PMbus PS controller with BBU VPD",
     .families = DT_VPD | DT_SYSFS, .data = dev_data::attr_rows, .create = create_alerting<pmbus_ps_acbel_create>,
     .destroy = destroy_with_dev<pmbus_ps_acbel_destroy>},
    {.type = SBS_BBU_VPD, .name = "SBS_BBU_VPD", .desc = "Battery Backup Unit (SBS) VPD",
     .families = DT_VPD | DT_SYSFS, .data = dev_data::attr_rows, .create = create_alerting<sbs_bbu_create>,
     .destroy = destroy_with_dev<sbs_bbu_destroy>},
    {.type = LM5066, .name = "LM5066", .desc = "LM5066 Hotswap Controller",
     .families = DT_VOLT | DT_POWER_CONSUMED | DT_POWER_REPORT, .data = dev_data::attr_rows,
     .create = create_from<sysfs_attr_row, lm5066_create>, .destroy = destroy_with_dev<lm5066_destroy>},
    {.type = DC_DC_48_12_BRICK, .name = "DC_DC_48_12_BRICK", .desc = "48V to 12V DC/DC Brick",
     .families = DT_VOLT | DT_POWER_REPORT, .data = dev_data::attr_rows,
     .create = create_from<sysfs_attr_row, dc_dc_brick_create>, .destroy = destroy_with_dev<dc_dc_brick_destroy>},
    {.type = HD, .name = "HD", .desc = "ZPX IB Switch", .width = 4,
     .families = kAsicClient | DT_QD_KW | DT_TEMP | DT_FAN_CTRL, .create = kAsicCreate, .destroy = kAsicDestroy},
    {.type = VLM, .name = "VLM", .desc = "Ethernet Switch", .width = 4,
     .families = kAsicClient | DT_QD_KW | DT_TEMP | DT_FAN_CTRL, .create = kAsicCreate, .destroy = kAsicDestroy},
    // A network adapter: the ASIC driver serves it, but it has no switch client.
    {.type = KW, .name = "KW", .desc = "KW ZPX Adapter", .width = 4, .families = DT_ASIC | DT_ASIC_DRIVER | DT_QD_KW,
     .create = kAsicCreate, .destroy = kAsicDestroy},
    {.type = QD_INTER, .name = "QD-INTER", .desc = "QD ZPX Interconnect Switch", .width = 4,
     .families = kAsicClient | DT_QD_KW, .create = kAsicCreate, .destroy = kAsicDestroy},
    {.type = PMBUS_PS_TOLV, .name = "PMBUS_PS_TOLV", .desc = "Tolvek PMbus PS controller", .families = kPowerSupply,
     .create = no_state},
    {.type = PMBUS_PS_TOLV_VPD, .name = "PMBUS_PS_TOLV_VPD", .desc = "Tolvek PMbus PS controller VPD",
     .families = DT_VPD | DT_SYSFS, .data = dev_data::attr_rows,
     .create = create_from<sysfs_attr_row, pmbus_ps_tolvek_create>, .destroy = destroy_with_dev<pmbus_ps_destroy>},
    {.type = CPLD_SW_BRD2, .name = "CPLD_SW_BRD2", .desc = "Lattice CPLD Switch board, LPC access",
     .families = DT_CPLD | DT_LPC | DT_PINLESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_SWITCH_BRD2",
     .lpc_desc = kSwitchBoardLpc, .create = create_cpld_lpc, .destroy = kCpldDestroy},
    {.type = PEX8724, .name = "PEX8724", .desc = "PCI Express Gen 3 Multi-Root Switch"},
    {.type = LM90, .name = "LM90", .desc = "LM90 Temperature Sensor", .families = DT_TEMP,
     .data = dev_data::attr_rows, .create = create_from<sysfs_attr_row, lm90_create>,
     .destroy = destroy_with_dev<lm90_destroy>},
    // The buffered switch board is reached over LPC without a driver state.
    {.type = CPLD_SWB_BUFF, .name = "CPLD_SWB_BUFF", .desc = "Lattice CPLD Switch board, LPC access",
     .families = DT_CPLD | DT_LPC, .lpc_row = "CPLD_SWB_BUFFER", .lpc_desc = kSwitchBoardLpc,
     .create = bind_lpc_only},
    {.type = CPLD_SWB_UNIFIED, .name = "CPLD_SWB_UNIFIED", .desc = "Lattice CPLD Switch board, LPC access",
     .families = DT_CPLD | DT_LPC | DT_PINLESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_SWB_UNIFIED",
     .lpc_desc = kSwitchBoardLpc, .create = create_cpld_lpc, .destroy = kCpldDestroy},
    {.type = PSEUDO_FW, .name = "PSEUDO_FW", .desc = "Firmware access", .families = DT_PSEUDO_FW | DT_PINLESS},
    {.type = PRELLIX, .name = "PRELLIX", .desc = "PRELLIX", .width = 1},
    {.type = TMP102, .name = "TMP102", .desc = "Thermal Monitor TMP102", .width = 1, .families = DT_TEMP,
     .create = create_tmp102},
    {.type = TPS53679, .name = "TPS53679", .desc = "Voltage Monitor", .families = DT_VOLT,
     .data = dev_data::attr_rows, .create = create_from<sysfs_attr_row, tps53679_create>,
     .destroy = destroy_with_dev<tps53679_destroy>},
    {.type = CPLD_LED, .name = "CPLD LED", .desc = "Lattice CPLD LED board, LPC access",
     .families = DT_CPLD | DT_LPC | DT_PINLESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_SWB_UNIFIED",
     .lpc_desc = "Lattice CPLD LED board, LPC access", .create = create_cpld_lpc, .destroy = kCpldDestroy},
    {.type = FTN, .name = "FTN", .desc = "IB Switch", .width = 4, .families = kAsicClient | DT_TEMP | DT_FAN_CTRL,
     .create = kAsicCreate, .destroy = kAsicDestroy},
    {.type = CHASSIS_FAN, .name = "CHASSIS_FAN", .desc = "Chassis fan", .width = 1,
     .families = DT_FAN_SPEED | DT_FAN_CTRL, .create = create_fan_cpld, .destroy = kFanCpldDestroy},
    // Named, but without a device the layer can open.
    {.type = CHASSIS_FAN_UMNG, .name = "CHASSIS_FAN_UMNG"},
    {.type = PMBUS_PS_QUIS, .name = "PMBUS_PS_QUIS"},
    {.type = PMBUS_PS_QUIS_VPD, .name = "PMBUS_PS_QUIS_VPD"},
    {.type = QD_THERM, .name = "QD-THERM", .desc = "QD ZPX Interconnect Switch", .width = 4,
     .families = kAsicClient | DT_QD_KW | DT_TEMP, .create = kAsicCreate, .destroy = kAsicDestroy},
    {.type = SYS_200G_PS, .name = "SYS_200G_PS", .desc = "Generic DPSxxx PMbus PS controller"},
    {.type = CPLD_GearBox, .name = "CPLD GearBox", .desc = "Lattice CPLD Gear Box",
     .families = DT_CPLD | DT_LPC | DT_PINLESS, .data = dev_data::cpld_map, .lpc_row = "CPLD_SWB_UNIFIED",
     .lpc_desc = "Lattice CPLD Gear Box board", .create = create_cpld_lpc, .destroy = kCpldDestroy},
    {.type = REMOTE_CHASSIS_FAN, .name = "REMOTE_CHASSIS_FAN", .desc = "Chassis fan (remote)", .width = 1,
     .families = DT_FAN_SPEED | DT_FAN_CTRL, .create = create_fan_cpld, .destroy = kFanCpldDestroy},
    {.type = GearBox_Temp, .name = "GearBox_Temp", .desc = "Gear Boxes temperature sensors", .families = DT_TEMP},
};
// clang-format on

constexpr bool rows_follow_types() {
    // The initializers do not tie a row to its position, so each row repeats its type and this
    // loop compares the two. If rows 5 and 6 were swapped, row 5 would hold type 6 and the result
    // would be false.
    for (uint32_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); ++i)
        if (kRows[i].type != i)
            return false;
    return true;
}
// dev_type_row_of checks a type against DEV_TYPE_COUNT and not against the table's size, so a
// table one row short would be read past its end.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == DEV_TYPE_COUNT, "one row per device type");
// Catches what the count cannot: two rows in the wrong order keep the count right but would give
// each type the other's driver. A new type therefore needs its row at the position of its enum
// value.
static_assert(rows_follow_types(), "row i describes device type i");

// The drivers a test put in place of a row's.
struct override_slot {
    // Kept apart from the driver, so that a test can also put in a driver with null functions;
    // testing the pointers could not tell that from an unused slot.
    bool active;
    dev_type_driver driver;
};
// Indexed by type like the table, and inactive from the start. No lock guards it, so a test has to
// set and clear its drivers while no other thread is looking one up.
override_slot g_test_drivers[DEV_TYPE_COUNT] = {};

}  // namespace

// The row lives in constant storage for the whole run, so callers may keep the pointer and must
// not free it. DEV_TYPE_COUNT itself is the first value that yields null.
const dev_type_row* dev_type_row_of(uint32_t type) {
    return type < static_cast<uint32_t>(DEV_TYPE_COUNT) ? &kRows[type] : nullptr;
}

// True only if the type has all the flags asked for, not just one of them. For DT_GPIO | DT_PINS,
// PCA9505 passes, while CPLD_MGMT has DT_PINS without DT_GPIO and fails.
bool dev_type_has(uint32_t type, uint32_t families) {
    const dev_type_row* row = dev_type_row_of(type);
    // With `families` 0 the comparison holds for each known type; an unknown type gives false
    // whatever is asked.
    return row && (row->families & families) == families;
}

// False just for TMP102 on the two boards named here; any other pair gives true, including a type
// number outside the table. dev_type_driver_of does not apply this rule, so code that opens a
// device has to ask both.
bool dev_type_runs_driver(uint32_t type, uint32_t board_type) {
    return !(type == TMP102 && (board_type == SUBSYS_ZM178 || board_type == SUBSYS_ZM179));
}

// These are the rows that carry both DT_VPD and DT_SYSFS, but the flags are not read here: a new
// type of that sort has to be added to the list by hand. The EEPROM types have DT_VPD alone and
// give false.
bool dev_type_keeps_kernel_client(uint32_t type) {
    return type == PMBUS_PS_VPD || type == SBS_BBU_VPD || type == PMBUS_PS_TOLV_VPD;
}

// Returns the pair by value, so a driver already fetched is not changed by a later override.
// Whoever opens a device should keep the pair for closing it: a second lookup after an override
// has come or gone could return the destroy of another driver.
dev_type_driver dev_type_driver_of(uint32_t type) {
    const dev_type_row* row = dev_type_row_of(type);
    if (!row)
        return {};
    // The row check above also keeps this index in range. An active slot replaces both functions,
    // so a test that sets only a create does not get the row's destroy along with it.
    if (g_test_drivers[type].active)
        return g_test_drivers[type].driver;
    return {row->create, row->destroy};
}

// Holds for the lifetime of the object. There is one slot per type and no stack of earlier
// drivers, so a type should have only one such object at a time.
dev_type_driver_override::dev_type_driver_override(uint32_t type, dev_type_driver driver) : type_(type) {
    // A type outside the table is ignored without an error; `type_` still holds it, which is why
    // the destructor repeats the check.
    if (type < static_cast<uint32_t>(DEV_TYPE_COUNT))
        g_test_drivers[type] = {true, driver};
}

// Emptying the slot also clears `active`, and from then on the lookup returns the row's own
// functions again.
dev_type_driver_override::~dev_type_driver_override() {
    if (type_ < static_cast<uint32_t>(DEV_TYPE_COUNT))
        g_test_drivers[type_] = {};
}
