/*
 * Answers two lookups on a device type number: its general description with its register-offset
 * width, and the text it takes when it is reached over LPC. The first reads a constant table in
 * which the type number is the index, so the order of the rows is part of the data. The second is
 * a switch that does not consult the table; where both describe the same board, the two texts have
 * to be kept in step by hand. Both work on constant data only, so they can be called in any order.
 */
#include "access/dev_types.h"

#include "common/enums.h"

namespace {

// Indexed by device type. A null description marks a type without an entry.
constexpr dev_type_info kTypes[DEV_TYPE_COUNT] = {
    {"ZirconIV IB Switch", 4},                             // 0 ZR4
    {"ZirconIII IB Switch", 4},                            // 1 ZR3
    {"Thermal Monitor", 1},                                // 2 ADM1024
    {"Thermal Monitor", 1},                                // 3 LM75
    {"I2C Switch 8 legs", 0},                              // 4 PCA9548
    {"GPIO 40 PIN", 1},                                    // 5 PCA9505
    {"GPIO 16 PIN", 1},                                    // 6 PCA9555
    {"GPIO 16 PIN", 1},                                    // 7 MCP23017
    {"Serial EEPROM 256 bytes", 1},                        // 8 24LC02
    {"Serial EEPROM 512 bytes", 2},                        // 9 24LC04
    {"Serial EEPROM 4k bytes", 2},                         // 10 24LC32
    {"Serial EEPROM 32K bytes", 2},                        // 11 24LC256
    {"Serial EEPROM 64k bytes", 2},                        // 12 24LC512
    {"QSFP Module", 1},                                    // 13 QSFP
    {"Tesselar IB", 4},                                    // 14 TESSELAR
    {"Temperature Sensor Hub and Fan Controller", 1},      // 15 ADT7470
    {"Digital Power Monitor", 1},                          // 16 ADM1191
    {"Power Supply", 1},                                   // 17 PS
    {"QUENTA", 1},                                         // 18 QUENTA
    {"Power Supply Digital Status", 1},                    // 19 PCF8574
    {"Power Supply EEPROM Functions", 1},                  // 20 AT24C02
    {"Power Supply Analog Functions", 1},                  // 21 PCF8591
    {"ZirconIII IB Switch", 4},                            // 22 ZR3
    {"ZirconIV IB Switch", 4},                             // 23 ZR4
    {"Clock Driver for Intel PCI Express Chipsets", 1},    // 24 PI6C20400LE
    {"High Voltage I2C Current and Voltage Monitor", 1},   // 25 LTC4151
    {"Power Supply", 1},                                   // 26 PS
    {"QD ZPX Switch", 4},                                  // 27 QD
    {"QD ZPX Switch Secondary type", 4},                   // 28 QD_SECN
    {"Altera CPLD, I2C access, addr_width 1", 1},          // 29 CPLD
    {"Altera CPLD TOR, I2C access, addr_width 2", 2},      // 30 CPLD
    {"QD FAN", 1},                                         // 31 QD_FAN
    {"Power Supply Fixed", 1},                             // 32 PS_FIX
    {"QD FAN Fixed", 1},                                   // 33 QD_FAN_FIX
    {"QD FAN 2x2 Fixed", 1},                               // 34 QD_FAN_2DRWR_FIX
    {"Altera CPLD MGMT, %s", 1},                           // 35 CPLD_MGMT
    {"Lattice CPLD PORT board, LPC access", 0},            // 36 CPLD_PORT
    {"Lattice CPLD Module, I2C access, addr_width 1", 1},  // 37 CPLD_MODULE
    {"Altera CPLD TOR, %s", 1},                            // 38 CPLD_TOR
    {"Altera CPLD MEZZ, LPC access", 0},                   // 39 CPLD_MEZZ
    {"Lattice CPLD MGMT, LPC access", 0},                  // 40 CPLD_MGMT
    {"Lattice CPLD PORT, FW access", 0},                   // 41 CPLD_PORT
    {"Lattice CPLD TOR, %s", 1},                           // 42 CPLD_TOR
    {"Voltage monitor", 1},                                // 43 MAX11603
    {"Voltage monitor", 1},                                // 44 MAX11603_NP
    {"CPU package temperature sensor", 0},                 // 45 CPU_PKG_SENSOR
    {"CPU core temperature sensors", 0},                   // 46 CPU_CORE_SENSORS
    {"Wardel PS", 0},                                      // 47 WARDEL_PS
    {"Wardel FAN", 0},                                     // 48 WARDEL_FAN
    {"CPLD TOR mux", 0},                                   // 49 CPLD_MUX1
    {"CPLD mgmt mux", 0},                                  // 50 CPLD_MUX2
    {"CPLD mgmt mux extended", 0},                         // 51 CPLD_MUX3
    {"CPLD spine and leaf mux", 0},                        // 52 CPLD_MUX4
    {"UCD9224 Digital PWM System Controller", 0},          // 53 UCD9224
    {"LM87 System Hardware Monitor", 0},                   // 54 LM87
    {"Lattice CPLD Switch board, LPC access", 0},          // 55 CPLD_SWITCH_BRD
    {"PMbus PS controller", 0},                            // 56 PMBUS_PS
    {"PMbus PS controller with BBU", 0},                   // 57 PMBUS_PS_BBU
    {"Battery Backup Unit (SBS)", 0},                      // 58 SBS_BBU
    {"Voltage Monitor", 0},                                // 59 TPS40400
    {"PMbus PS FAN", 0},                                   // 60 PMBUS_PS_FAN
    {"PMbus PS controller with BBU VPD", 0},               // 61 PMBUS_PS_VPD
    {"Battery Backup Unit (SBS) VPD", 0},                  // 62 SBS_BBU_VPD
    {"LM5066 Hotswap Controller", 0},                      // 63 LM5066
    {"48V to 12V DC/DC Brick", 0},                         // 64 DC_DC_48_12_BRICK
    {"ZPX IB Switch", 4},                                  // 65 HD
    {"Ethernet Switch", 4},                                // 66 VLM
    {"KW ZPX Adapter", 4},                                 // 67 KW
    {"QD ZPX Interconnect Switch", 4},                     // 68 QD-INTER
    {"Tolvek PMbus PS controller", 0},                     // 69 PMBUS_PS_TOLV
    {"Tolvek PMbus PS controller VPD", 0},                 // 70 PMBUS_PS_TOLV_VPD
    {"Lattice CPLD Switch board, LPC access", 0},          // 71 CPLD_SW_BRD2
    {"PCI Express Gen 3 Multi-Root Switch", 0},            // 72 PEX8724
    {"LM90 Temperature Sensor", 0},                        // 73 LM90
    {"Lattice CPLD Switch board, LPC access", 0},          // 74 CPLD_SWB_BUFF
    {"Lattice CPLD Switch board, LPC access", 0},          // 75 CPLD_SWB_UNIFIED
    {"Firmware access", 0},                                // 76 PSEUDO_FW
    {"PRELLIX", 1},                                        // 77 PRELLIX
    {"Thermal Monitor TMP102", 1},                         // 78 TMP102
    {"Voltage Monitor", 0},                                // 79 TPS53679
    {"Lattice CPLD LED board, LPC access", 0},             // 80 CPLD LED
    {"IB Switch", 4},                                      // 81 FTN
    {"Chassis fan", 1},                                    // 82 CHASSIS_FAN
    {nullptr, 0},                                          // 83 CHASSIS_FAN_UMNG
    {nullptr, 0},                                          // 84 PMBUS_PS_QUIS
    {nullptr, 0},                                          // 85 PMBUS_PS_QUIS_VPD
    {"QD ZPX Interconnect Switch", 4},                     // 86 QD-THERM
    {"Generic DPSxxx PMbus PS controller", 0},             // 87 SYS_200G_PS
    {"Lattice CPLD Gear Box", 0},                          // 88 CPLD GearBox
    {"Chassis fan (remote)", 1},                           // 89 REMOTE_CHASSIS_FAN
    {"Gear Boxes temperature sensors", 0},                 // 90 GearBox_Temp
};

}  // namespace

// The type indexes the table directly, without a search: type 9 yields the 512-byte EEPROM with
// width 2, type 64 the DC/DC brick with width 0. Types 83 to 85 have rows with a null description
// that hold their places, so that 86 and later stay at their own index; without those three rows
// type 86 would get the entry of 89.
const dev_type_info* dev_type_info_of(uint32_t type) {
    // The range test has to come first, since the short circuit keeps a type past the end from
    // reading beyond the array. The second test gives a placeholder row such as 84 the same null
    // answer. It also covers rows missing at the end when DEV_TYPE_COUNT grows, because array
    // elements without an initializer are zeroed and so have a null description.
    if (type >= static_cast<uint32_t>(DEV_TYPE_COUNT) || !kTypes[type].desc)
        return nullptr;
    // The caller gets a pointer into the constant table, which stays valid for the whole run and
    // must not be freed. Its description is never null, but the text may still be a format with a
    // %s.
    return &kTypes[type];
}

// Gives complete text with no %s left in it, so the result can be shown as it is. The table's
// "Altera CPLD TOR, %s" corresponds to "Altera CPLD TOR, LPC access" here. The type needs no range
// check, since a number without a case reaches the default.
const char* dev_type_lpc_desc(uint32_t type) {
    switch (type) {
    case CPLD_PORT:
        return "Lattice CPLD PORT board, LPC access";
    case CPLD_TOR:
        return "Altera CPLD TOR, LPC access";
    case CPLD_MGMT_40:
        return "Lattice CPLD MGMT, LPC access";
    case CPLD_TOR_42:
        return "Lattice CPLD TOR, LPC access";
    // Four types share one text, as they do in the table, so the type cannot be told back from the
    // description.
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_BUFF:
    case CPLD_SWB_UNIFIED:
        return "Lattice CPLD Switch board, LPC access";
    case CPLD_LED:
        return "Lattice CPLD LED board, LPC access";
    // Unlike the other texts, this one does not name the access kind.
    case CPLD_GearBox:
        return "Lattice CPLD Gear Box board";
    // Null is an ordinary answer and not an error. It covers types such as CPLD_MEZZ, whose table
    // text already says LPC access, so a caller has to test for null before it replaces a device's
    // description.
    default:
        return nullptr;
    }
}
