// The alarm commands: qa (one power supply or battery unit) and qa_all (every device that
// reports alarms), with the alarm record's printer and the status words' bit names.

#include "cli/cmd_alarms.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "access/device/dev_cap.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "cli/cmd_device.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/show_temp_fans.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"

namespace cli {

namespace {

// Reads alarm records from devices and prints them as text. Both commands fetch a record with
// mi_get_i2c_dev_alarms. cmd_qa does so for one named device of a supported type,
// cmd_query_alarm_all for each device listed with the alarm capability. print_dev_alarms writes
// the summary, then the sensors of each class, then the names of the status bits. Those names come
// from tables of bit and name pairs that print_bits walks, and the device type decides which table
// fits the status word.
struct bit_name {
    uint32_t bit;
    const char* name;
};

// Table order is print order, here from the lowest bit up: 0x0044 prints STATUS_TEMPERATURE, then
// STATUS_OFF.
constexpr bit_name kPmbusStatus[] = {
    {0x0001, "STATUS_NONE"},     {0x0002, "STATUS_CML"},     {0x0004, "STATUS_TEMPERATURE"},
    {0x0008, "STATUS_VIN_UV"},   {0x0010, "STATUS_IOUT_OC"}, {0x0020, "STATUS_VOUT_OV"},
    {0x0040, "STATUS_OFF"},      {0x0080, "STATUS_BUSY"},    {0x0100, "STATUS_UNKNOWN"},
    {0x0200, "STATUS_OTHER"},    {0x0400, "STATUS_FANS"},    {0x0800, "STATUS_POWER_GOOD_N"},
    {0x1000, "STATUS_WORD_MFR"}, {0x2000, "STATUS_INPUT"},   {0x4000, "STATUS_IOUT_POUT"},
    {0x8000, "STATUS_VOUT"},
};

// Runs from the highest bit down, so 0x0081 prints Testing_Mode before Charging.
constexpr bit_name kBatteryStatus[] = {
    {0x8000, "Fault"},      {0x0100, "Config_change"},    {0x0080, "Testing_Mode"},
    {0x0040, "Inv_Cond"},   {0x0020, "Fully_Discharged"}, {0x0010, "Test_Done"},
    {0x0008, "Test_Fault"}, {0x0004, "Fully_Charged"},    {0x0002, "Discharging"},
    {0x0001, "Charging"},
};

// The low four bits are left out because they form a number, not flags; print_sbs_alarm_bits
// prints them as the error code.
constexpr bit_name kSbsAlarms[] = {
    {0x8000, "Overcharged_Alarm"},
    {0x4000, "Terminate_Charge_Alarm"},
    {0x1000, "Overtemperature_Alarm"},
    {0x0800, "erminate_Discharge_Alarm"},
    {0x0200, "Remaining_Capacity_Alarm"},
    {0x0100, "Remaining_Time_Alarm"},
    {0x0080, "Initialization"},
    {0x0040, "Discharging_or_Relax"},
    {0x0020, "Fully_Charged"},
    {0x0010, "Fully_Discharged"},
};

// N is deduced from the array, so a table can grow without a change here. A set bit that has no
// entry prints nothing.
template <size_t N>
void print_bits(const bit_name (&names)[N], uint32_t word, const char* indent) {
    for (const bit_name& b : names)
        if (word & b.bit)
            printf("%s%s\n", indent, b.name);
}

constexpr const char* kStatusIndent = "              ";

// Guards the record's text fields, since a null passed to printf's %s is undefined behaviour.
const char* text_or_empty(const char* s) {
    return s ? s : "";
}

// A class's sensors below its count, the count held to the names the record has room for.
template <int Names>
void print_class(const char* label, const alarm_sensors<Names>& c) {
    // Keeps the loop inside c.names when the device reports more sensors than the record can name:
    // a count of 12 with room for 8 prints 8 lines.
    const int count = std::min<int>(c.count, Names);
    for (int i = 0; i < count; ++i) {
        // Bit i of the mask belongs to sensor i, so a mask of 0x05 marks sensors 0 and 2. From the
        // ninth sensor on the answer is "No", without a look at the mask.
        const bool alarm = i < 8 && (c.mask & (1u << i));
        printf("       %s sensor %-16s alarm status %s\n", label, text_or_empty(c.names[i]),
               alarm ? "Yes" : "No");
    }
}

void print_usage_line() {
    printf("-E- tavik: \"query\" command must get exactly one argument\n");
}

}  // namespace

void print_pmbus_status_word(uint32_t word) {
    print_bits(kPmbusStatus, word & 0xFFFF, kStatusIndent);
}

void print_sbs_battery_status(uint32_t word) {
    print_bits(kBatteryStatus, word & 0xFFFF, kStatusIndent);
}

void print_sbs_alarm_bits(uint32_t word, const char* indent) {
    print_bits(kSbsAlarms, word, indent);
    // A code of 0 prints no line. For example, 0x4013 gives Terminate_Charge_Alarm,
    // Fully_Discharged and Error_Code 0x3.
    if (word & 0xF)
        printf("%sError_Code 0x%x\n", indent, word & 0xF);
}

void print_dev_alarms(const alarm_info& a, uint32_t dev_type) {
    // The counts here are the raw ones from the record, so a count can exceed the number of sensor
    // lines that print_class prints below.
    printf(
        " Module name %s module alias %s device %s device alias %s\n"
        "    Voltage    num sensors %4d alarm mask 0x%02x\n"
        "    Current    num sensors %4d alarm mask 0x%02x\n"
        "    Power      num sensors %4d alarm mask 0x%02x\n"
        "    Temprature num sensors %4d alarm mask 0x%02x\n"
        "    Fan        num sensors %4d alarm mask 0x%02x\n"
        "    Status     alarms                     0x%08x\n"
        "    Status     inner device alarms        0x%08x\n",
        text_or_empty(a.module_name), text_or_empty(a.module_alias), text_or_empty(a.dev_name),
        text_or_empty(a.dev_alias), a.volt.count, a.volt.mask, a.curr.count, a.curr.mask, a.power.count,
        a.power.mask, a.temp.count, a.temp.mask, a.fan.count, a.fan.mask, a.status_bits, a.inner_bits);
    print_class("Voltage   ", a.volt);
    print_class("Current   ", a.curr);
    print_class("Power     ", a.power);
    print_class("Temprature", a.temp);
    print_class("Fan       ", a.fan);
    printf("       %-16s: 0x%08x\n", text_or_empty(a.status_label), a.status_bits);
    // A zero word skips both branches, leaving only its hex line above.
    if (a.status_bits && dev_type == SBS_BBU)
        print_sbs_alarm_bits(a.status_bits, kStatusIndent);
    else if (a.status_bits)
        print_pmbus_status_word(a.status_bits);
    printf("       %-16s: 0x%08x\n", text_or_empty(a.inner_label), a.inner_bits);
    if (a.inner_bits)
        print_sbs_battery_status(a.inner_bits);
}

tavik_status cmd_qa(int argc, char** argv) {
    if (argc != 2) {
        print_usage_line();
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0, type = 0;
    CHECK_RC(locate_typed_device(g_cli.handle, argv[1], &dhndl, &type));
    // Checked before the query, so a device of another type is refused without its alarms being
    // read.
    if (type != PMBUS_PS && type != PMBUS_PS_BBU && type != SBS_BBU && type != PMBUS_PS_TOLV) {
        printf("-E- tavik: Query operation not supported for device %s\n", argv[1]);
        return TAVIK_ERROR;
    }
    alarm_info alarms{};
    const tavik_status rc = mi_get_i2c_dev_alarms(g_cli.handle, dhndl, &alarms);
    if (rc != TAVIK_OK) {
        print_failure("%s", "Query failed", rc);
        return rc;
    }
    // A smart-battery unit gets only its alarm bits, without indent; the sensor classes and the
    // inner word are printed for the other types.
    if (type == SBS_BBU)
        print_sbs_alarm_bits(alarms.status_bits);
    else
        print_dev_alarms(alarms, type);
    return TAVIK_OK;
}

tavik_status cmd_query_alarm_all(int, char**) {
    // Sized to the same limit that is passed to the listing call, which fills it through the raw
    // pointer.
    std::vector<uint32_t> dhndls(CLI_MAX_CAPABLE_DEVS);
    int32_t count = 0;
    char name_format[CLI_NAME_FORMAT_SIZE];
    CHECK_RC(list_devs_by_capability(g_cli.handle, g_cli.selected_shndl, DEV_CAP_ALARM, dhndls.data(), &count,
                                     CLI_MAX_CAPABLE_DEVS, "alarms", name_format));
    for (int32_t i = 0; i < count; ++i) {
        // Zeroed for each device, so no values carry over from the one before.
        alarm_info alarms{};
        const tavik_status rc = mi_get_i2c_dev_alarms(g_cli.handle, dhndls[i], &alarms);
        if (rc != TAVIK_OK) {
            TAVIK_LOG_D("Get function of I2c info failed due to %s\n", status_name(rc));
            // A failed query does not end the loop: the record is still printed, and the command
            // still returns TAVIK_OK after the last device.
            alarms.query_status = QS_ERROR;
        }
        uint32_t type = 0;
        if (mi_get_i2c_dev_type(g_cli.handle, dhndls[i], &type) != TAVIK_OK)
            type = 0;
        print_dev_alarms(alarms, type);
    }
    return TAVIK_OK;
}

}  // namespace cli
