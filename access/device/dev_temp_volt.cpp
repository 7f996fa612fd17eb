// Temperature and voltage readings of a device, and the names of its sensors, by device type.

#include "access/device/dev_temp_volt.h"

#include <algorithm>
#include <cstdio>

#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/device/supply_gates.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/adm1191.h"
#include "drivers/dc_dc_brick.h"
#include "drivers/host_platform.h"
#include "drivers/kernel_monitors.h"
#include "drivers/lm5066.h"
#include "drivers/lm75.h"
#include "drivers/max_adc.h"
#include "drivers/psu_monitors.h"
#include "drivers/qd_asic.h"
#include "drivers/regulators.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

namespace {

// Fills temperature and voltage records and sensor name lists, by a switch on the device type or a
// walk over a type table. A reading checks its pointers and the device's capability, gates
// supplies and battery units on health or a running firmware burn, calls the driver and turns the
// outcome into query_status. A failed measurement thus usually ends as a status inside a TAVIK_OK
// answer, while a missing companion or an unknown type ends the call with an error. ADM1024 and
// UCD9224 readings may also ask the module for an expected voltage and keep the outcome for later
// calls.
constexpr uint32_t kAdmInternalTemp = 16, kAdmExternalTemp = 15;
// Below this the external diode of an ADM1024 is taken as not fitted.
constexpr double kAdmNoExternalSensor = -30.0;
// Compared for equality, so a channel is dropped only at exactly this value;
// id_update_extraordinary_adm_info passes the same number to the driver.
constexpr double kAdmUnusedChannel = 1000.0;
// States of a row's expected voltage, kept in the row between readings. A row at 5 still has to
// ask the module; it moves to 2 with the answer stored, or to 0xFF when the question failed.
// Nothing in this file moves it back to 5.
constexpr uint32_t kAdmRowResolved = 2, kAdmRowAskAsic = 5, kAdmRowAskFailed = 0xFF;
constexpr uint8_t kCpuCoreNames = 4;

// Stores one measurement as entry 0 and marks the record good. It overwrites query_status, so call
// it only after the driver has succeeded. The entry's name is left alone.
void set_single(temp_info* temps, double value) {
    temps->sensors[0].temp = value;
    temps->query_status = QS_OK;
    temps->count = 1;
}

// The status a driver that fills the record itself leaves, unless it failed outright.
void driver_filled(tavik_status rc, uint32_t* query_status) {
    // On success the status stays as the driver wrote it. The status_of helper in id_get_volt
    // differs: it overwrites the status on success too.
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        *query_status = QS_ERROR;
    }
}

// Reads the internal sensor into entry 0 and, where one is fitted, the external one into entry 1.
// A failed external read leaves the internal reading and its status untouched.
void adm_get_temps(i2c_dev* dev, temp_info* temps) {
    adm_query_info scratch = {};
    const bool started =
        adm_get_temp(dev, dev->mfile, dev->dev_info.slave_addr, kAdmInternalTemp, &scratch) == TAVIK_OK;
    if (started)
        set_single(temps, scratch.itemp);
    else
        temps->query_status = QS_ERROR;
    const subsystem* module = dev->parent_subsystem;
    uint32_t type = SUBSYS_UNKNOWN;
    // Modules of these two types report the internal temperature only. When the module or its type
    // cannot be found, the external sensor is still tried.
    if (module && st_get_subsystem_type(module, &type) == TAVIK_OK &&
        (type == SUBSYS_QD_LEAF || type == SUBSYS_QD_SPINE))
        return;
    // The internal reading just checked that the chip runs.
    adm_query_info external = {};
    const tavik_status rc =
        started ? adm_get_temp_started(dev, dev->mfile, dev->dev_info.slave_addr, kAdmExternalTemp, &external)
                : adm_get_temp(dev, dev->mfile, dev->dev_info.slave_addr, kAdmExternalTemp, &external);
    // The comparison is strict: -30.0 or colder counts as no sensor and count stays 1, while 24.5
    // goes into entry 1 and makes it 2.
    if (rc == TAVIK_OK && external.etemp > kAdmNoExternalSensor) {
        temps->sensors[1].temp = external.etemp;
        temps->count = 2;
    }
}

// The row lookup for a live device. It returns the expected voltage and hands out a pointer to the
// row, through which id_adm_fill_volt updates mode and dyn_expected.
double adm_row_of_state(i2c_dev* dev, const char* name, adm_volt_req** row) {
    return adm_get_expected_volt(dev->extra_info.state_as<adm_state>(), name, row);
}

void adm_read_volts(i2c_dev* dev, volt_info* volts, tavik_status* rc) {
    adm_query_info chip = {};
    // A failed chip read becomes a status only and rc stays TAVIK_OK. What does come back through
    // rc is the fill's error for a channel without a row.
    if (adm_get_volt(dev, dev->mfile, dev->dev_info.slave_addr, &chip) != TAVIK_OK) {
        volts->query_status = QS_ERROR;
        return;
    }
    *rc = id_adm_fill_volt(dev, chip, adm_row_of_state, volts);
}

// Settles the module's expected core voltage before ucd_get_volt runs. A stored 0.0 means not
// asked yet; a failed question is stored as -1.0, so the next reading finds a nonzero value and
// does not ask again. Failures end here and do not stop the voltage reading.
void ucd_prefetch_core_volt(i2c_dev* dev) {
    subsystem* module = dev->parent_subsystem;
    uint32_t type = SUBSYS_UNKNOWN;
    if (!module || st_get_subsystem_type(module, &type) != TAVIK_OK || type == SUBSYS_ZM164 ||
        type == SUBSYS_ZM180)
        return;
    double cached = 0.0;
    // Leaving for want of a reader or a handle keeps 0.0 stored, so a later reading asks once both
    // exist.
    if (!st_has_expected_volt_reader(module) || st_get_exp_core_volt(module, &cached) != TAVIK_OK ||
        cached != 0.0 || !st_has_cmdif_hndl(module))
        return;
    double answer = 0.0;
    (void)st_set_exp_core_volt(module, st_read_expected_volt(module, &answer) == TAVIK_OK ? answer : -1.0);
}

bool is_asic_temp_type(uint32_t type) {
    return type == QD || type == HD || type == VLM || type == FTN || type == QD_THERM;
}

// Lets the driver list into a buffer of its own, then hands the caller at most `room`.
tavik_status list_into(i2c_dev* dev, tavik_status (*list)(i2c_dev*, uint32_t*, sensor_info*), uint32_t* count,
                       sensor_info* sensors, uint32_t room) {
    // The list functions are not told the caller's room, so they write into this buffer first and
    // only what fits is copied. A list function must not write more than 64 entries.
    constexpr uint32_t kMaxListed = 64;
    sensor_info all[kMaxListed] = {};
    uint32_t listed = *count;
    tavik_status rc = list(dev, &listed, all);
    // A changed count means a failing driver still listed something, and that is handed over along
    // with the error. With six cores, a count of 0 coming in and room for 16, the core list sets 6
    // and fails: n is 6, and the last two entries are zeroed. An error with the count unchanged
    // leaves the caller's array and count alone.
    if (listed != *count || rc == TAVIK_OK) {
        const uint32_t n = std::min({listed, room, kMaxListed});
        std::copy(all, all + n, sensors);
        *count = n;
    }
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    return rc;
}

// The names are built on the first call by the initialiser of a function-local static, which C++
// runs once even with several threads. They live as long as the program, so a record may keep the
// pointer. The index must lie in 0 to TEMP_INFO_SENSORS - 1; 0 gives "Core1".
const char* core_name(int index) {
    static char names[TEMP_INFO_SENSORS][8];
    static const bool made = [] {
        for (int i = 0; i < TEMP_INFO_SENSORS; ++i)
            snprintf(names[i], sizeof names[i], "Core%d", i + 1);
        return true;
    }();
    (void)made;
    return names[index];
}

}  // namespace

// Turns one chip reading into voltage entries, with the rows coming from whatever lookup the
// caller passes. Entries are packed: a skipped channel leaves no gap, so the name, not the index,
// tells which channel an entry is.
tavik_status id_adm_fill_volt(i2c_dev* dev, const adm_query_info& chip, adm_row_lookup lookup,
                              volt_info* volts) {
    const struct {
        const char* name;
        double value;
    } channels[] = {
        {"V12", chip.v12}, {"V2_5_EXT2", chip.v2_5_ext2}, {"V5", chip.v5},
        {"VCC", chip.vcc}, {"VCCP1", chip.vccp1},         {"VCCP2", chip.vccp2},
    };
    const int percent = g_tavik_dbg.adm1024;
    subsystem* module = dev->parent_subsystem;
    uint32_t entry = 0;
    int deviations = 0;
    for (const auto& ch : channels) {
        adm_volt_req* row = nullptr;
        const double expected = lookup(dev, ch.name, &row);
        // Even an unused channel must have a row. This return leaves count and query_status unset,
        // although earlier entries may already be written.
        if (!row)
            return TAVIK_INT_ERROR;
        if (expected == kAdmUnusedChannel)
            continue;
        volt_reading& out = volts->sensors[entry];
        out.expected = expected;
        out.measured = ch.value;
        // Until the module has both a reader and a handle the mode stays at 5 and the entry
        // carries the lookup's value, so the next reading tries again. An answer is stored in the
        // row and reused without asking. A failure sets 0xFF, which matches neither branch, so the
        // lookup's value stays in use.
        if (row->mode == kAdmRowAskAsic) {
            if (module && st_has_expected_volt_reader(module) && st_has_cmdif_hndl(module)) {
                double answer = 1000.0;
                if (st_read_expected_volt(module, &answer) == TAVIK_OK) {
                    row->mode = kAdmRowResolved;
                    row->dyn_expected = answer;
                    out.expected = answer;
                } else {
                    row->mode = kAdmRowAskFailed;
                }
            }
        } else if (row->mode == kAdmRowResolved) {
            out.expected = row->dyn_expected;
        }
        out.name = row->sensor_name;
        out.show = row->show;
        // Zero turns the trace off; any other value is a tolerance in percent. At 10 with 12.0
        // expected, delta is 1.2, so readings above 13.2 or below 10.8 are counted. The band is
        // taken around the expected value after any answer from the module.
        if (percent != 0) {
            const double delta = out.expected / 100.0 * percent;
            if (out.measured > out.expected + delta || out.measured < out.expected - delta) {
                ++deviations;
                printf("-ADM1024-TRC- : ");
                printf("ADM1024: %d percent index=%d value=%f expect=%f delta=%f\n", percent,
                       static_cast<int>(entry), out.measured, out.expected, delta);
            }
        }
        ++entry;
    }
    volts->count = entry;
    volts->query_status = QS_OK;
    if (percent != 0 && deviations > 0) {
        printf("-ADM1024-TRC- : ");
        const char* slot = nullptr;
        if (module)
            (void)st_get_slot_name(module, &slot);
        printf("ADM1024: range=%d %s\n", deviations, slot ? slot : "");
        // This second query takes no part in the result: its record and status are dropped, and
        // volts was completed above.
        adm_query_info all = {};
        (void)adm_query_all(dev, dev->mfile, dev->dev_info.slave_addr, &all, 1);
    }
    return TAVIK_OK;
}

// The stream and address go unused, because the driver works from the qd_fan_state in the record.
// On failure *temp is not written.
tavik_status id_get_asic_temp(i2c_dev* dev, bus_stream*, uint8_t, double* temp) {
    CHECK_PARAM(dev && temp);
    qd_temp_reading reading = {};
    CHECK_RC(qd_get_temp(dev->extra_info.state_as<qd_fan_state>(), &reading));
    *temp = reading.value;
    return TAVIK_OK;
}

tavik_status id_get_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev && temps);
    CHECK_RC(id_support_temp(dev));
    temps->dev = dev;
    // A failed single reading therefore still shows one entry beside its error status. Cases with
    // no measurement or several sensors change the count.
    temps->count = 1;
    const uint32_t type = dev->dev_info.type;
    const uint8_t slave = dev->dev_info.slave_addr;
    uint32_t* qs = &temps->query_status;
    switch (type) {
    case ADM1024:
        adm_get_temps(dev, temps);
        break;
    case LM87:
        // The LM87's driver reads its temperatures with its full query; this path has no
        // measurement of its own to store.
        temps->count = 0;
        *qs = QS_NO_MEASUREMENT;
        break;
    case LM75: {
        lm75_reading reading = {};
        if (lm_get_temp(dev, dev->mfile, slave, &reading) == TAVIK_OK)
            set_single(temps, reading.temp);
        else
            *qs = QS_ERROR;
        break;
    }
    case TMP102: {
        float value = 0;
        if (tmp102_get_temp(dev, dev->mfile, slave, &value) == TAVIK_OK)
            set_single(temps, value);
        else
            *qs = QS_ERROR;
        break;
    }
    case PCF8591: {
        // The gate is handed qs for its reason. Leaving the switch here still answers TAVIK_OK.
        if (!ps_pcf_health_ok(dev, qs))
            break;
        ps_analog_info info = {};
        if (pcf8591_query(dev, dev->mfile, slave, &info) == TAVIK_OK)
            set_single(temps, info.temperature);
        else
            *qs = QS_ERROR;
        break;
    }
    // The CPU readers set temps->dev back to null and put a failure into query_status, so their
    // return values can be dropped.
    case CPU_PKG_SENSOR:
        (void)id_get_cpu_pkg_temp(temps);
        break;
    case CPU_CORE_SENSORS:
        (void)id_get_cpu_core_temp(temps);
        break;
    case PMBUS_PS:
        if (ps_health_ok(dev, dev, qs))
            driver_filled(pmbus_ps_get_temp(dev, temps), qs);
        break;
    case PMBUS_PS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        // The gates get the battery unit's own record, but the driver reads the companion. Health
        // is tested first, and when it is bad the burn check is not made.
        if (ps_health_ok(dev, dev->companion, qs) && !ps_fw_burn_running(dev, qs))
            driver_filled(pmbus_ps_get_temp(dev->companion, temps), qs);
        break;
    case SBS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        if (!ps_fw_burn_running(dev, qs) && sbs_bbu_get_temp(dev->companion, temps) != TAVIK_OK)
            *qs = QS_ERROR;
        break;
    case PMBUS_PS_TOLV:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        if (ps_health_ok(dev, dev->companion, qs))
            driver_filled(pmbus_ps_tolvek_get_temp(dev->companion, temps), qs);
        break;
    case LM90:
        if (lm90_get_temp(dev, temps) == TAVIK_OK) {
            temps->query_status = QS_OK;
            temps->count = 1;
        } else {
            *qs = QS_ERROR;
        }
        break;
    case GearBox_Temp:
        driver_filled(asic_get_gbox_temp(dev, temps), qs);
        break;
    default:
        // A type without a case is read through qd_fan_state only if it is one of the ASIC kinds.
        // Without this test, the extra_info of another type would be taken for a state it does not
        // hold.
        if (!is_asic_temp_type(type))
            return TAVIK_UNSUPPORTED_DEV;
        double value = 0;
        if (id_get_asic_temp(dev, dev->mfile, slave, &value) == TAVIK_OK)
            set_single(temps, value);
        else
            *qs = QS_ERROR;
        break;
    }
    return TAVIK_OK;
}

tavik_status id_get_volt(i2c_dev* dev, volt_info* volts) {
    CHECK_PARAM(dev && volts);
    CHECK_RC(id_support_volt(dev));
    volts->dev = dev;
    const uint8_t slave = dev->dev_info.slave_addr;
    uint32_t* qs = &volts->query_status;
    auto status_of = [qs](tavik_status rc) { *qs = rc == TAVIK_OK ? QS_OK : QS_ERROR; };
    // Only the ADM1024 case changes rc, when a channel has no row. Driver failures passed to
    // status_of end up in query_status instead.
    tavik_status rc = TAVIK_OK;
    switch (dev->dev_info.type) {
    case ADM1024:
        adm_read_volts(dev, volts, &rc);
        break;
    case ADM1191: {
        auto* adm = dev->extra_info.state_as<adm1191_state>();
        power_reading reading = {};
        if (adm1191_query(adm, slave, &reading) != TAVIK_OK) {
            *qs = QS_ERROR;
            break;
        }
        volt_reading& entry = volts->sensors[0];
        entry.measured = reading.volts;
        // The expected side of the entry comes from a second driver call. If that fails, the
        // function returns at once, before count and query_status are set, whereas a failed query
        // above ends as QS_ERROR.
        CHECK_RC(adm1191_get_max_volt(adm, &entry));
        entry.name = "12V";
        entry.show = 1;
        volts->count = 1;
        *qs = QS_OK;
        break;
    }
    case PCF8591: {
        if (!ps_pcf_health_ok(dev, qs))
            break;
        ps_analog_info info = {};
        if (pcf8591_query(dev, dev->mfile, slave, &info) != TAVIK_OK) {
            *qs = QS_ERROR;
            break;
        }
        // The braces rewrite the whole entry, so reserved is read from the old one to keep its
        // value. 48.0 goes in as the expected voltage.
        volts->sensors[0] = {48.0, info.volts, volts->sensors[0].reserved, 1, "PS voltage"};
        volts->count = 1;
        *qs = QS_OK;
        break;
    }
    case MAX11603:
    case MAX11603_NP: {
        double values[32] = {};
        uint8_t selection = 0, channels = 0;
        // The fill needs the selection and channel count that the query reports, so it runs only
        // after a good query. status_of then sees the failure of whichever step failed.
        tavik_status read = max_adc_query(dev, values, &selection, &channels);
        if (read == TAVIK_OK)
            read = max_add_fill_volt_req(dev, values, selection, volts, channels);
        status_of(read);
        break;
    }
    case UCD9224:
        ucd_prefetch_core_volt(dev);
        status_of(ucd_get_volt(dev, dev->mfile, slave, volts, 1));
        break;
    case LM87:
        status_of(lm87_query(dev, dev->mfile, slave, nullptr, volts, 1));
        break;
    case PMBUS_PS:
        if (ps_health_ok(dev, dev, qs))
            status_of(pmbus_ps_query(dev, volts, 1));
        break;
    case PMBUS_PS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        if (ps_health_ok(dev, dev->companion, qs) && !ps_fw_burn_running(dev, qs))
            status_of(pmbus_ps_query(dev->companion, volts, 1));
        break;
    case SBS_BBU: {
        subsystem* module = dev->companion ? dev->companion->parent_subsystem : nullptr;
        uint32_t supply = 0;
        // A null module covers both a missing companion and one without a parent. The supply is
        // looked up only to make sure the unit depends on one; its value is not used. Since this
        // precedes the burn check, such a unit answers TAVIK_INT_ERROR even during a burn.
        if (!module || st_get_depending_subsystem(module, &supply) != TAVIK_OK)
            return TAVIK_INT_ERROR;
        if (!ps_fw_burn_running(dev, qs))
            status_of(sbs_bbu_get_volt(dev->companion, volts));
        break;
    }
    // Accepted without a reading: apart from dev the record stays as the caller set it. The null
    // list in kVoltLists matches this.
    case TPS40400:
        break;
    case LM5066:
        status_of(lm5066_get_volt(dev, volts));
        break;
    case DC_DC_48_12_BRICK:
        status_of(dc_dc_brick_get_volt(dev, volts));
        break;
    case PMBUS_PS_TOLV:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        if (ps_health_ok(dev, dev->companion, qs))
            status_of(pmbus_ps_tolvek_get_voltage(dev->companion, volts, 1));
        break;
    case TPS53679:
        status_of(tps53679_get_volt(dev, dev->mfile, slave, volts, 1));
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    return rc;
}

namespace {

using list_fn = tavik_status (*)(i2c_dev*, uint32_t*, sensor_info*);

// The first row with a matching type wins, so a type belongs in a table once.
struct list_row {
    uint32_t type;
    list_fn list;    // null: the device lists nothing
    bool companion;  // the list is the companion device's
};

// clang-format off
constexpr list_row kTempLists[] = {
    {ADM1024,          adm_get_temp_sensors,             false},
    {LM75,             lm75_get_temp_sensors,            false},
    {PCF8591,          pcf8591_get_temp_sensors,         false},
    {QD,               qd_get_temp_sensors,              false},
    {HD,               qd_get_temp_sensors,              false},
    {VLM,              qd_get_temp_sensors,              false},
    {QD_THERM,         qd_get_temp_sensors,              false},
    {CPU_PKG_SENSOR,   cpu_x86_pkg_get_temp_sensors,     false},
    {CPU_CORE_SENSORS, cpu_x86_core_get_temp_sensors,    false},
    {LM87,             lm87_get_temp_sensors,            false},
    {PMBUS_PS,         pmbus_ps_get_temp_sensors,        false},
    {PMBUS_PS_BBU,     pmbus_ps_get_temp_sensors,        true},
    {SBS_BBU,          sbs_bbu_get_temp_sensors,         true},
    {PMBUS_PS_TOLV,    pmbus_ps_tolvek_get_temp_sensors, true},
    {LM90,             lm90_get_temp_sensors,            false},
    {TMP102,           tmp102_get_temp_sensors,          false},
    {GearBox_Temp,     get_gbox_temp_sensors,            false},
};

// Keep this in step with the switch in id_get_volt: a type read there but absent here answers
// TAVIK_UNSUPPORTED_DEV when its sensor names are asked for.
constexpr list_row kVoltLists[] = {
    {ADM1024,           adm_get_volt_sensors,             false},
    {ADM1191,           adm1191_get_volt_sensors,         false},
    {PCF8591,           pcf8591_get_volt_sensors,         false},
    {MAX11603,          max_adc_get_volt_sensors,         false},
    {MAX11603_NP,       max_adc_get_volt_sensors,         false},
    {UCD9224,           ucd_get_volt_sensors,             false},
    {LM87,              lm87_get_volt_sensors,            false},
    {PMBUS_PS,          pmbus_ps_get_volt_sensors,        false},
    {PMBUS_PS_BBU,      pmbus_ps_get_volt_sensors,        true},
    {SBS_BBU,           sbs_bbu_get_volt_sensors,         true},
    {TPS40400,          nullptr,                          false},
    {LM5066,            lm5066_get_volt_sensors,          false},
    {DC_DC_48_12_BRICK, dc_dc_brick_get_volt_sensors,     false},
    {PMBUS_PS_TOLV,     pmbus_ps_tolvek_get_volt_sensors, true},
    {TPS53679,          tps53679_get_volt_sensors,        false},
};
// clang-format on

template <size_t N>
tavik_status list_sensors(const list_row (&rows)[N], i2c_dev* dev, uint32_t* count, sensor_info* sensors,
                          uint32_t room) {
    for (const list_row& row : rows) {
        if (row.type != dev->dev_info.type)
            continue;
        // Success with nothing listed: count and the array stay as the caller left them, so the
        // caller should start count at 0.
        if (!row.list)
            return TAVIK_OK;
        // The row is chosen by the type of dev, while the driver may run on the companion. A
        // missing companion gives the same TAVIK_INT_ERROR as in the readings.
        i2c_dev* target = row.companion ? dev->companion : dev;
        if (!target)
            return TAVIK_INT_ERROR;
        return list_into(target, row.list, count, sensors, room);
    }
    // A type the capability admits without a list of its own (an FTN's temperatures).
    return TAVIK_UNSUPPORTED_DEV;
}

}  // namespace

tavik_status id_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors, uint32_t room) {
    CHECK_PARAM(dev && count && sensors);
    CHECK_RC(id_support_temp(dev));
    return list_sensors(kTempLists, dev, count, sensors, room);
}

tavik_status id_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors, uint32_t room) {
    CHECK_PARAM(dev && count && sensors);
    CHECK_RC(id_support_volt(dev));
    return list_sensors(kVoltLists, dev, count, sensors, room);
}

// ---- The host CPU ----

tavik_status id_get_cpu_pkg_temp(temp_info* temps) {
    CHECK_PARAM(temps);
    temps->dev = nullptr;
    int32_t millideg = 0;
    // The second argument tells package from core: 1 here, 0 in the per-core loop below.
    if (get_cpu_temp(0, 1, &millideg) != TAVIK_OK) {
        temps->query_status = QS_ERROR;
        return TAVIK_ERROR;
    }
    // The value arrives in thousandths of a degree: 45500 becomes 45.5.
    set_single(temps, static_cast<float>(millideg) / 1000.0f);
    return TAVIK_OK;
}

tavik_status id_get_cpu_core_temp(temp_info* temps) {
    CHECK_PARAM(temps);
    temps->dev = nullptr;
    uint8_t cores = 0;
    if (get_cpu_core_num(&cores) != TAVIK_OK) {
        temps->query_status = QS_ERROR;
        return TAVIK_ERROR;
    }
    // A host with more cores than the record has entries is cut to the first TEMP_INFO_SENSORS.
    // The count is set before the loop, so after a failure partway it still says n while the
    // entries from the failing core on are unread.
    const uint32_t n = std::min<uint32_t>(cores, TEMP_INFO_SENSORS);
    temps->count = n;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t millideg = 0;
        if (get_cpu_temp(static_cast<uint8_t>(i), 0, &millideg) != TAVIK_OK) {
            temps->query_status = QS_ERROR;
            return TAVIK_ERROR;
        }
        temps->sensors[i].temp = static_cast<float>(millideg) / 1000.0f;
        temps->sensors[i].name = core_name(static_cast<int>(i));
    }
    temps->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status cpu_x86_pkg_get_temp_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(count && sensors);
    sensors[0] = {"CPU package temp", 1};
    TAVIK_LOG_D("%s sens %d name %s show %x\n", __func__, 0, sensors[0].name, sensors[0].show);
    *count = 1;
    return TAVIK_OK;
}

tavik_status cpu_x86_core_get_temp_sensors(i2c_dev*, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(count && sensors);
    // The literals have static storage, so the sensor entries may keep these pointers after the
    // call.
    static const char* const kNames[kCpuCoreNames] = {"CPU core 1 temp", "CPU core 2 temp", "CPU core 3 temp",
                                                      "CPU core 4 temp"};
    uint8_t cores = 0;
    if (get_cpu_core_num(&cores) != TAVIK_OK) {
        *count = 0;
        return TAVIK_ERROR;
    }
    *count = cores;
    for (uint8_t i = 0; i < cores; ++i) {
        // The count was set to the full number of cores before the loop, so on this exit it is
        // larger than the four entries written.
        if (i >= kCpuCoreNames)
            return TAVIK_ERROR;
        sensors[i] = {kNames[i], 1};
        TAVIK_LOG_D("%s sens %d name %s show %x\n", __func__, i, sensors[i].name, sensors[i].show);
    }
    return TAVIK_OK;
}
