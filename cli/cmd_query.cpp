// The query commands: q (a device's full query by its type), qv and qt (an ADM1024's voltage
// and temperature lists), mockup_gen, and the printers of the query records.

#include "cli/cmd_query.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "api/mi_chip.h"
#include "cli/cmd_device.h"
#include "cli/cmd_tables.h"
#include "cli/commands.h"
#include "cli/fan_rows.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/adt7470.h"
#include "drivers/gpio_expander.h"
#include "drivers/lm75.h"
#include "drivers/psu_monitors.h"
#include "power/prellix.h"
#include "power/quenta.h"
#include "tree/st_chip_pass.h"

namespace cli {

namespace {

// The front end hands every PRELLIX dump this many records.
constexpr int kPrellixRecords = 256;
// An array value with this unit code is printed as a date and time instead of hex bytes. The same
// position in the unit suffix table holds an empty text, so no suffix follows the date.
constexpr uint32_t kSysfsDateUnit = 12;
// Taken from the record's own value member, so the limits on byte arrays and text below follow the
// record if its size changes.
constexpr size_t kSysfsValueBytes = sizeof(sysfs_query_entry{}.value);

void print_usage_line() {
    printf("-E- tavik: \"query\" command must get exactly one argument\n");
}

void print_unsupported(const char* name) {
    printf("-E- tavik: Query operation not supported for device %s\n", name);
}

// The query into a zeroed record, then its printer when it succeeded.
template <class Record, class Printer>
tavik_status query_and_print(tavik_status (*query)(mi_handle*, uint32_t, Record*), uint32_t dhndl,
                             Printer print) {
    // The record type is deduced from the query function, so a query and a printer for different
    // records do not compile together. Value initialization gives the query a cleared record to
    // fill.
    Record record{};
    // The printer runs only on success. Reporting a failure is left to cmd_q, which gets this
    // status back through query_device.
    const tavik_status rc = query(g_cli.handle, dhndl, &record);
    if (rc == TAVIK_OK)
        print(record);
    return rc;
}

tavik_status query_device(uint32_t dhndl, uint32_t type, bool* served) {
    *served = true;
    mi_handle* h = g_cli.handle;
    // Each case returns the status of its query. The results of the separate dump calls are
    // dropped on purpose with a void cast, so a failing dump does not turn a successful query into
    // a failed command.
    switch (type) {
    case ADM1024:
        return query_and_print(mi_query_adm, dhndl, print_adm1024_query);
    case LM75:
        return query_and_print(mi_query_lm, dhndl, print_lm75_query);
    case PCA9505:
    case PCA9555:
    case MCP23017: {
        // The query gets a bare pointer without a length, so the vector must hold the full
        // ST_GPIO_QUERY_PINS entries before the call.
        std::vector<gpio_pin_state> pins(ST_GPIO_QUERY_PINS);
        const tavik_status rc = mi_query_gpio(h, dhndl, pins.data());
        if (rc == TAVIK_OK)
            (void)mi_dump_gpio(h, dhndl, pins.data());
        return rc;
    }
    case ADT7470:
        return query_and_print(mi_query_adt, dhndl, print_adt7470_query);
    case ADM1191:
        return query_and_print(mi_adm1191_query, dhndl, print_adm1191_query);
    case QUENTA: {
        quenta_info info{};
        const tavik_status rc = mi_query_quenta(h, dhndl, &info);
        if (rc == TAVIK_OK)
            (void)mi_dump_quenta_regs(h, dhndl, &info);
        return rc;
    }
    case PCF8591:
        return query_and_print(mi_query_pcf8591, dhndl, print_pcf8591_query);
    case LTC4151:
        return query_and_print(mi_ltc4151_query, dhndl, print_ltc4151_query);
    // These types share one query, and the PMBus and battery cases after them have their own. All
    // of them fill the same sysfs record, which is why one printer serves the whole group.
    case UCD9224:
    case LM5066:
    case DC_DC_48_12_BRICK:
    case LM90:
        return query_and_print(mi_query_sysfs_dev, dhndl, print_pmbus_ps_query);
    case PMBUS_PS:
        return query_and_print(mi_pmbus_ps_query, dhndl, print_pmbus_ps_query);
    case PMBUS_PS_BBU:
        return query_and_print(mi_pmbus_ps_bbu_query, dhndl, print_pmbus_ps_query);
    case SBS_BBU:
        return query_and_print(mi_sbs_bbu_query, dhndl, print_pmbus_ps_query);
    // This type is accepted but prints nothing: served stays true and the command succeeds. Taking
    // the case out would send it to the default branch and turn that into the unsupported-device
    // error.
    case PMBUS_PS_TOLV:
        return TAVIK_OK;
    case PRELLIX: {
        std::vector<prellix_block> blocks(kPrellixRecords);
        const tavik_status rc = mi_prellix_query(h, dhndl, blocks.data());
        if (rc == TAVIK_OK)
            (void)mi_dump_prellix(h, dhndl, blocks.data(), 1);
        return rc;
    }
    // The returned status is OK even here, so it says nothing by itself. The caller has to test
    // served first to tell an unsupported type from a query that worked.
    default:
        *served = false;
        return TAVIK_OK;
    }
}

// The monitor lists of qv and qt: every entry the list holds, read or not.
template <class List>
void print_monitor_list(const List& list) {
    // The count comes from the record, so it is limited to the capacity of the entries array,
    // worked out with sizeof because the two list types may differ in length.
    const uint32_t count = std::min<uint32_t>(list.count, sizeof list.entries / sizeof list.entries[0]);
    for (uint32_t i = 0; i < count; ++i)
        printf("%d %-24s %3.02f\n", i, list.entries[i].name, list.entries[i].value);
}

template <class List>
tavik_status query_monitor(int argc, char** argv, tavik_status (*query)(mi_handle*, uint32_t, List*),
                           bool report_failure) {
    if (argc != 2) {
        print_usage_line();
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0, type = 0;
    CHECK_RC(locate_typed_device(g_cli.handle, argv[1], &dhndl, &type));
    // The type is tested before the query because both monitor queries are offered for this one
    // chip; another device gets the unsupported line and TAVIK_ERROR.
    if (type != ADM1024) {
        print_unsupported(argv[1]);
        return TAVIK_ERROR;
    }
    // Cleared so that count is 0 if the query fails before filling anything; the print below,
    // which does not wait for the status, then shows no rows.
    List list{};
    const tavik_status rc = query(g_cli.handle, dhndl, &list);
    print_monitor_list(list);
    // cmd_qv asks for the failure line and cmd_qt does not. A failed temperature query therefore
    // shows only in the returned status, after whatever entries were filled have been printed.
    if (rc != TAVIK_OK && report_failure)
        print_failure("%s", "Query failed", rc);
    return rc;
}

// Passing a null pointer to %s is undefined behaviour, so names that may be missing go through
// here before they are printed.
const char* text_or_empty(const char* s) {
    return s ? s : "";
}

}  // namespace

// ---- Printers ----

void print_adm1024_query(const adm_query_info& q) {
    // The three helpers share a 15-character name column, so mixed registers, voltages and
    // temperatures line up in one list.
    const auto hex = [](const char* name, unsigned v) { printf(" %-15s 0x%02x\n", name, v); };
    const auto volts = [](const char* name, double v) { printf(" %-15s %3.02f\n", name, v); };
    // Temperatures are whole degrees in this record. The literal .00 gives them the look of the
    // two-decimal voltage rows: 41 prints as 41.00.
    const auto degrees = [](const char* name, int v) { printf(" %-15s %d.00\n", name, v); };
    hex("INT_STAT_MIR_1", q.int_stat_mir_1);
    hex("INT_STAT_MIR_2", q.int_stat_mir_2);
    hex("INT_STAT_1", q.int_stat_1);
    hex("INT_STAT_2", q.int_stat_2);
    volts("VCC", q.vcc);
    volts("VCCP1", q.vccp1);
    volts("VCCP2", q.vccp2);
    volts("V12", q.v12);
    volts("V5", q.v5);
    volts("V2_5_EXT2", q.v2_5_ext2);
    degrees("ITEMP", q.itemp);
    degrees("ITEMP_HL", q.itemp_hl);
    degrees("ITEMP_LL", q.itemp_ll);
    degrees("ETEMP", q.etemp);
    volts("2_5V_HIGH_LIM", q.lim_2_5v_high);
    volts("2_5V_LOW_LIM", q.lim_2_5v_low);
    volts("VCCP1_HI", q.vccp1_hi);
    volts("VCCP1_LOW", q.vccp1_low);
    volts("VCC_HI", q.vcc_hi);
    volts("VCC_LOW", q.vcc_low);
    volts("5V_HI", q.v5_hi);
    volts("5V_LOW", q.v5_low);
    volts("12V_HI", q.v12_hi);
    volts("12V_LOW", q.v12_low);
    volts("VCCP2_HI", q.vccp2_hi);
    volts("VCCP2_LOW", q.vccp2_low);
    hex("INT_MASK_1", q.int_mask_1);
    hex("INT_MASK_2", q.int_mask_2);
    hex("CONFIG1", q.config1);
    hex("CONFIG2", q.config2);
}

void print_lm75_query(const lm75_reading& r) {
    printf(" %-15s %3.02f\n", "Temp", r.temp);
    printf(" %-15s 0x%02x\n", "Conf", r.conf);
    printf(" %-15s %3.02f\n", "T_OS", r.t_os);
    printf(" %-15s %3.02f\n", "T_HYST", r.t_hyst);
}

void print_adt7470_query(const adt_reading& r) {
    printf(" Fan  Speed     Low-Speed   High-Speed is_Full_speed  Direction Status\n");
    // The fan count is read from the record and limits how far the row printer goes into the speed
    // and limit arrays. Clamping turns a negative count into no rows and an oversized one into
    // ADT_MAX_FANS rows.
    const int count = std::clamp<int>(r.num_of_fans, 0, ADT_MAX_FANS);
    print_fan_table_rows("", r.speed, r.low_limit, r.high_limit, nullptr, nullptr, count);
}

void print_adm1191_query(const power_reading& r) {
    // Plain %f prints six decimals, so 12.5 appears as 12.500000, unlike the two decimals of the
    // PCF8591 printer.
    printf(" %-15s %f\n", "Volt", r.volts);
    printf(" %-15s %f\n", "Current", r.amperes);
    printf(" %-15s %f\n", "Power", r.power);
}

void print_ltc4151_query(const power_reading& r) {
    // Both power monitors fill the same power_reading, so the layout is kept in one place; a
    // change there shows in the output of both.
    print_adm1191_query(r);
}

void print_pcf8591_query(const ps_analog_info& info) {
    printf(" %-15s %.02f\n", "Volt", info.volts);
    printf(" %-15s %.02f\n", "Current", info.amperes);
    printf(" %-15s %.02f\n", "Power", info.power);
    printf(" %-15s %.02f\n", "Temp", info.temperature);
}

void print_pmbus_ps_query(const sysfs_query_info& query) {
    const uint32_t count = std::min<uint32_t>(query.count, SYSFS_QUERY_ENTRIES);
    for (uint32_t i = 0; i < count; ++i) {
        const sysfs_query_entry& e = query.entries[i];
        // Other bits of the flag are ignored: a show value of 3 is printed and a value of 2 is
        // skipped.
        if (!(e.show & 1))
            continue;
        const char* name = text_or_empty(e.name);
        const char* unit = text_or_empty(unit_suffix_name(static_cast<int>(e.unit)));
        const char* alarm = e.alarm == 1 ? "Alarm" : "";
        const uint8_t* b = e.value.bytes;
        // kind says which member of the value holds the data, and each branch reads just that
        // member. The rows share the 32-character name column and end with the unit and the alarm
        // text.
        switch (e.kind) {
        case SYSFS_VAL_DOUBLE:
            printf(" %-32s %8.2f %-16s %-30s\n", name, e.value.dval, unit, alarm);
            break;
        case SYSFS_VAL_INT:
            printf(" %-32s %d %-16s %-30s\n", name, static_cast<int>(e.value.ival), unit, alarm);
            break;
        case SYSFS_VAL_HEX32:
            printf(" %-32s 0x%08x %-16s %-30s\n", name, e.value.hex32, unit, alarm);
            break;
        case SYSFS_VAL_BYTES3:
            printf(" %-32s 0x%02x 0x%02x 0x%02x %-16s %-30s\n", name, b[0], b[1], b[2], unit, alarm);
            break;
        case SYSFS_VAL_HEX16:
            printf(" %-32s 0x%04x %-16s %-30s\n", name, e.value.hex16, unit, alarm);
            break;
        case SYSFS_VAL_BYTE:
            printf(" %-32s 0x%02x %-16s %-30s\n", name, b[0], unit, alarm);
            break;
        case SYSFS_VAL_ARRAY:
            printf(" %-32s ", name);
            if (e.unit == kSysfsDateUnit) {
                // The bytes run from seconds up to the year, with the year counted from 2000.
                // Bytes 30, 15, 10, 7, 3, 24 print as 2024-3-7 10:15:30. Parts are not padded with
                // zeros.
                printf("%d-%d-%d %d:%d:%d ", b[5] + 2000, b[4], b[3], b[2], b[1], b[0]);
            } else {
                // The entry's own count is limited to the size of the value, so a count that is
                // too large cannot lead the loop past the end of the record's bytes.
                const size_t bytes = std::min<size_t>(e.count, kSysfsValueBytes);
                for (size_t k = 0; k < bytes; ++k)
                    printf("0x%02x ", b[k]);
            }
            printf("%-16s %-30s\n", unit, alarm);
            break;
        case SYSFS_VAL_TEXT:
            // The precision limits the read to the size of the value, so a text that fills it
            // completely needs no terminating zero.
            printf(" %-32s %.*s %-16s %-10s\n", name, static_cast<int>(kSysfsValueBytes), e.value.text, unit,
                   alarm);
            break;
        // An entry of an unknown kind prints no row at all, and the loop goes on with the next
        // one.
        default:
            break;
        }
    }
}

const char* yes_no_name(uint8_t value) {
    return value ? "Yes" : "No";
}

const char* on_off_name(uint8_t value) {
    if (value == 0)
        return "Off";
    return value == 1 ? "On" : "N/A";
}

// ---- Commands ----

tavik_status cmd_q(int argc, char** argv) {
    if (argc != 2) {
        print_usage_line();
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0, type = 0;
    CHECK_RC(locate_typed_device(g_cli.handle, argv[1], &dhndl, &type));
    bool served = false;
    const tavik_status rc = query_device(dhndl, type, &served);
    // Tested before rc, because an unsupported type comes back with TAVIK_OK and would otherwise
    // look like a successful query without output.
    if (!served) {
        print_unsupported(argv[1]);
        return TAVIK_ERROR;
    }
    if (rc != TAVIK_OK)
        print_failure("%s", "Query failed", rc);
    return rc;
}

tavik_status cmd_qv(int argc, char** argv) {
    return query_monitor<monitor_volt_list>(argc, argv, mi_query_monitor_volt, true);
}

tavik_status cmd_qt(int argc, char** argv) {
    return query_monitor<monitor_temp_list>(argc, argv, mi_query_monitor_temp, false);
}

tavik_status cmd_mockup_gen(int, char**) {
    return TAVIK_OK;
}

}  // namespace cli
