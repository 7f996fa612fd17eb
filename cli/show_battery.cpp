// The battery and firmware-version reports: one row per unit or burnable device, on the
// whole system or on the selected module.

#include <cstdio>
#include <vector>

#include "access/device/dev_cap.h"
#include "api/mi_battery.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/show_temp_fans.h"
#include "common/log.h"
#include "common/report_names.h"
#include "power/sbs_bbu.h"

namespace {

// Capabilities of the version reports: regulators with burnable firmware, burnable supplies.
constexpr uint32_t kCapFwVersion = 0x1;
// Bit 10 of the capability mask, handed to list() in the same way as DEV_CAP_BATTERY.
constexpr uint32_t kCapBurnablePs = 0x400;

// Conversions are matched to arguments by position alone, so a row added, removed or moved here
// needs the same change in print_gauge; a mismatch is undefined behaviour. The text opens with a
// newline because show_battery leaves the status line unfinished.
const char* const kBatteryFormat =
    "\n"
    "                       Capacity (percents)           %8d\n"
    "                       Voltage (volt)                %8.2f\n"
    "                       Current (amper)               %8.2f\n"
    "                       ChargeFull (milliwattHour))   %8d\n"
    "                       ChargeNow (milliwattHour)     %8d\n"
    "                       Energy                        %8d\n"
    "                       TimeEmpty                     %8d\n"
    "                       TimeFull                      %8d\n"
    "                       Battery status                       0x%04x\n"
    "                          Fault                                0x%02x\n"
    "                          Config_change                        0x%02x\n"
    "                          Testing_Mode                         0x%02x\n"
    "                          Inv_Cond                             0x%02x\n"
    "                          Fully_Discharged                     0x%02x\n"
    "                          Test_Done                            0x%02x\n"
    "                          Test_Fault                           0x%02x\n"
    "                          Fully_Charged                        0x%02x\n"
    "                          Discharging                           0x%02x\n"
    "                          Charging                             0x%02x\n"
    "                       Charging status                      0x%02x 0x%02x 0x%02x\n"
    "                          Charging_Loss_Compensation           0x%02x\n"
    "                          Charging_Voltage_Rate_of_Change      0x%02x\n"
    "                          Charging_Current_Rate_of_Change      0x%02x\n"
    "                          Charge_Termination                   0x%02x\n"
    "                          Maintenance_Charge                   0x%02x\n"
    "                          Charge_Inhibit                       0x%02x\n"
    "                          High_Voltage_Region                  0x%02x\n"
    "                          Mid_Voltage_Region                   0x%02x\n"
    "                          Low_Voltage_Region                   0x%02x\n"
    "                          Precharge_Voltage_Region             0x%02x\n"
    "                          Overtemperature_Region               0x%02x\n"
    "                          High_Temperature_Region              0x%02x\n"
    "                          Standard_Temperature_High_Region     0x%02x\n"
    "                          Recommended_Temperature_Region       0x%02x\n"
    "                          Standard_Temperature_Low_Region      0x%02x\n"
    "                          Low_Temperature_Region               0x%02x\n"
    "                          Undertemperature_Region              0x%02x\n"
    "                       Gauging status                       0x%02x 0x%02x 0x%02x\n"
    "                          Open_Circuit_Voltage_in_Flat_Region  0x%02x %s\n"
    "                          LOAD_mode                            0x%02x %s\n"
    "                          Resistance_Update                    0x%02x\n"
    "                          QMax_Update                          0x%02x\n"
    "                          Discharge_Qualified_for_Learning     0x%02x %s\n"
    "                          Negative_Scale_Factor_Mode           0x%02x %s\n"
    "                          OCV_update_in_SLEEP_MODE             0x%02x %s\n"
    "                          Impedance_Track_Gauging              0x%02x %s\n"
    "                          Voltages_are_OK_for_QMax_update      0x%02x %s\n"
    "                          Resistance_Updates                   0x%02x %s\n"
    "                          Rest                                 0x%02x %s\n"
    "                          Condition_Flag                       0x%02x %s\n"
    "                          Discharge_Relax                      0x%02x %s\n"
    "                          End_of_Discharge_Termination_Voltage 0x%02x %s\n"
    "                          Cell_Balancing                       0x%02x %s\n"
    "                          Terminate_Charge                     0x%02x %s\n"
    "                          Terminate_Discharge                  0x%02x %s\n"
    "                          Fully_Charged                        0x%02x %s\n"
    "                          Fully_Discharged                     0x%02x %s\n";

// Gives 0 or 1, ready for the 0x%02x columns. Narrower status words widen to 32 bits on the way
// in, and `n` must stay within 0 to 31 for the shift to be defined.
uint8_t bit(uint32_t value, int n) {
    return static_cast<uint8_t>((value >> n) & 1);
}

// A failed call shows as a read error; an absent device as such.
uint32_t status_of_call(tavik_status rc, uint32_t record_status) {
    // Tested ahead of the general failure, so an absent device is neither logged nor shown as a
    // read error.
    if (rc == TAVIK_NOT_EXIST_DEV)
        return NOT_PRESENT;
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        return QUERY_ERROR;
    }
    // The record's own status counts only when the call itself succeeded. A call that succeeds can
    // therefore still produce a failure row, if the record says so.
    return record_status;
}

// Prints each status word raw first and then bit by bit, so a reader can check the decoding
// against the hex value. The caller must have found the record's status OK; nothing is checked
// here.
void print_gauge(const battery_capacity_info& c) {
    // The rows run from bit 15 (Fault) to bit 8 (Config_change) and then from bit 7 down to bit 0.
    // A value of 0x0042 has bits 6 and 1 set, so Inv_Cond and Discharging show 0x01 and the other
    // eight rows 0x00.
    const uint16_t s = c.battery_status;
    // The raw bytes are printed in the order 0, 1, 2, but the rows below them decode byte 2 first
    // and byte 0 last. With bytes 0x08, 0x02, 0x00, bit 1 of byte 1 marks Low_Voltage_Region and
    // bit 3 of byte 0 marks Recommended_Temperature_Region.
    const uint8_t* ch = c.charging_status;
    // Raw order and decoding order differ here as they do for the charging bytes. With byte 1 at
    // 0x14, bits 4 and 2 are set: Impedance_Track_Gauging reads "0x01 Enabled" while
    // Resistance_Updates reads "0x01 Disabled".
    const uint8_t* g = c.gauging_status;
    // Picks the wording for a flag. The first text belongs to a set bit, and that is not always
    // the positive one: a set bit 2 of byte 1 prints "Disabled", and a set bit 6 of byte 0 prints
    // "Charging_Not_Detected".
    auto text = [](uint8_t b, const char* set, const char* clear) { return b ? set : clear; };
    // Arguments follow kBatteryFormat line by line. A gauging row with wording takes two of them,
    // the bit and its text; Resistance_Update and QMax_Update take the bit alone.
    printf(kBatteryFormat, c.capacity, c.voltage, c.current, c.charge_full, c.charge_now, c.energy,
           c.time_to_empty, c.time_to_full, s, bit(s, 15), bit(s, 8), bit(s, 7), bit(s, 6), bit(s, 5),
           bit(s, 4), bit(s, 3), bit(s, 2), bit(s, 1), bit(s, 0), ch[0], ch[1], ch[2], bit(ch[2], 1),
           bit(ch[2], 0), bit(ch[1], 7), bit(ch[1], 6), bit(ch[1], 5), bit(ch[1], 4), bit(ch[1], 3),
           bit(ch[1], 2), bit(ch[1], 1), bit(ch[1], 0), bit(ch[0], 6), bit(ch[0], 5), bit(ch[0], 4),
           bit(ch[0], 3), bit(ch[0], 2), bit(ch[0], 1), bit(ch[0], 0), g[0], g[1], g[2], bit(g[2], 4),
           text(bit(g[2], 4), "Region_Detected", "Region_NotDetected"), bit(g[2], 0),
           text(bit(g[2], 0), "Constant_Power", "Constant_Current"), bit(g[2], 2), bit(g[2], 1), bit(g[2], 0),
           text(bit(g[2], 0), "Detected", "NotDetected"), bit(g[1], 7),
           text(bit(g[1], 7), "Ra_Scaling_Factor_Detected", "Ra_Scaling_Factor_NotDetected"), bit(g[1], 5),
           text(bit(g[1], 5), "Detected-OCV_reading_in_process", "NotDetected-Completed_OCV_reading"),
           bit(g[1], 4), text(bit(g[1], 4), "Enabled", "Disabled"), bit(g[1], 3),
           text(bit(g[1], 3), "DOD_is_saved_for_next_QMax_update",
                "No_DOD_saved_and_QMax_update_is_not_possible"),
           bit(g[1], 2), text(bit(g[1], 2), "Disabled", "Enabled"), bit(g[1], 0),
           text(bit(g[1], 0), "OCV_Reading_Taken", "OCV_Reading_Not_Taken_or_Not_in_RELAX"), bit(g[0], 7),
           text(bit(g[0], 7), "GT_Max_Err_Limit_Cond_Cycle_Needed", "LT_Max_Err_Limit_Cond_Cycle_Not_Needed"),
           bit(g[0], 6), text(bit(g[0], 6), "Charging_Not_Detected", "Charging_Detected"), bit(g[0], 5),
           text(bit(g[0], 5), "Term_volt_reached_during_discharge",
                "Term_volt_not_reached_or_not_in_discharge_mode"),
           bit(g[0], 4),
           text(bit(g[0], 4), "Cell_balancing_is_possible_if_enabled", "Cell_balancing_is_not_allowed"),
           bit(g[0], 3), text(bit(g[0], 3), "Detected", "NotDetected"), bit(g[0], 2),
           text(bit(g[0], 2), "Detected", "NotDetected"), bit(g[0], 1),
           text(bit(g[0], 1), "Detected", "NotDetected"), bit(g[0], 0),
           text(bit(g[0], 0), "Detected", "NotDetected"));
}

// The devices of one capability on the selected module, with the name column's format.
struct device_list {
    // Sized to the full limit up front because the listing call writes through the raw pointer.
    // Only the first `count` entries are meaningful.
    std::vector<uint32_t> dhndls = std::vector<uint32_t>(cli::CLI_MAX_CAPABLE_DEVS, 0);
    int32_t count = 0;
    // Written at run time by the listing call and then used as a printf format with the device
    // name as its single argument.
    char name_format[cli::CLI_NAME_FORMAT_SIZE] = "";
};

// Fills `out` with the devices that match the mask on the selected module, or on the whole system
// when that is the selection. A failure is logged here and also returned, so the callers need no
// message of their own.
tavik_status list(uint32_t mask, const char* label, device_list* out) {
    tavik_status rc =
        cli::list_devs_by_capability(g_cli.handle, g_cli.selected_shndl, mask, out->dhndls.data(),
                                     &out->count, cli::CLI_MAX_CAPABLE_DEVS, label, out->name_format);
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    return rc;
}

}  // namespace

// A battery that cannot be read gets a row with its status and the report goes on, so the answer
// is TAVIK_OK even if every battery failed. With no batteries only the heading appears.
tavik_status cli::show_battery(int, char**) {
    device_list l;
    CHECK_RC(list(DEV_CAP_BATTERY, "batteries", &l));
    printf("Name                   Parameters                                  Request status\n");
    for (int32_t i = 0; i < l.count; ++i) {
        // Zeroed for each battery, so a call that fails part way cannot leave the previous
        // battery's numbers in the record.
        battery_capacity_info c{};
        const tavik_status rc = mi_get_i2c_dev_battery_capacity(g_cli.handle, l.dhndls[i], &c);
        const uint32_t status = status_of_call(rc, c.query_status);
        printf(l.name_format, hier_name(g_cli.handle, l.dhndls[i]));
        // A row without readings closes its own line. The good row below prints the same status
        // without a newline, since print_gauge supplies it.
        if (status != OK) {
            printf("                                             %s\n", query_status_name(int(status)));
            continue;
        }
        printf("                                             %s", query_status_name(int(status)));
        print_gauge(c);
    }
    return TAVIK_OK;
}

namespace {

using fw_version_getter = tavik_status (*)(mi_handle*, uint32_t, dev_fw_ver_info*);

// The firmware versions of the listed devices: one row each, the version in `ok_format` or
// the failure in `fail_format` (the two reports indent their columns differently).
tavik_status print_fw_versions(uint32_t mask, const char* label, fw_version_getter get, const char* ok_format,
                               const char* fail_format) {
    // The common body of the battery and power supply reports, which differ only in mask, label,
    // getter and spacing. `ok_format` must take a number and then a string, `fail_format` a string
    // alone.
    device_list l;
    CHECK_RC(list(mask, label, &l));
    printf("Name                   FW version      Request status\n");
    for (int32_t i = 0; i < l.count; ++i) {
        dev_fw_ver_info v{};
        const tavik_status rc = get(g_cli.handle, l.dhndls[i], &v);
        // Absent devices keep their row here, with their status in place of a version;
        // show_tps_ver leaves them out.
        const uint32_t status = status_of_call(rc, v.query_status);
        printf(l.name_format, cli::hier_name(g_cli.handle, l.dhndls[i]));
        if (status == OK)
            printf(ok_format, v.fw_version, query_status_name(int(status)));
        else
            printf(fail_format, query_status_name(int(status)));
    }
    return TAVIK_OK;
}

}  // namespace

// The two formats keep the status column aligned: 1 space, 6 characters of version and 10 spaces
// make 17, the width of the blank run in the failure format.
tavik_status cli::show_battery_ver(int, char**) {
    return print_fw_versions(DEV_CAP_BATTERY, "batteries", mi_get_battery_fw_version,
                             " 0x%04x          %-20s\n", "                 %-20s\n");
}

// Has a loop of its own because its rows carry a part number as well, and because devices reported
// as not present are left out.
tavik_status cli::show_tps_ver(int, char**) {
    device_list l;
    CHECK_RC(list(kCapFwVersion, "burnable", &l));
    printf("Name                         Version  PN      Status\n");
    for (int32_t i = 0; i < l.count; ++i) {
        dev_fw_ver_info v{};
        tavik_status rc = mi_get_dev_fw_version(g_cli.handle, l.dhndls[i], &v);
        // Every failed call counts as a read error here, TAVIK_NOT_EXIST_DEV included, so such a
        // device still gets a row. Only a record that itself says NOT_PRESENT is dropped.
        const uint32_t status = rc != TAVIK_OK ? QUERY_ERROR : v.query_status;
        // Decided before the name is printed, otherwise a skipped device would leave half a row
        // behind.
        if (status == NOT_PRESENT)
            continue;
        printf(l.name_format, hier_name(g_cli.handle, l.dhndls[i]));
        // Both forms fill 17 characters before the status: 6 + 3 + 6 + 2 with the numbers, 1 + 8 +
        // 1 + 7 with the dashes.
        if (status == OK)
            printf("0x%04x   0x%04x  %-20s\n", v.fw_version, v.part_number, query_status_name(int(status)));
        else
            printf("-        -       %-20s\n", query_status_name(int(status)));
    }
    return TAVIK_OK;
}

// Same report as the battery one, indented two columns further: 3 + 6 + 10 makes 19 characters
// before the status, matched by the blank run of the failure format.
tavik_status cli::show_ps_ver(int, char**) {
    return print_fw_versions(kCapBurnablePs, "ps", mi_get_ps_fw_version, "   0x%04x          %-20s\n",
                             "                   %-20s\n");
}
