// Power readings, power sensor lists, alarms and kernel-attribute listings of a device, by
// device type.

#include "access/device/dev_power.h"

#include <algorithm>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/device/supply_gates.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/adm1191.h"
#include "drivers/dc_dc_brick.h"
#include "drivers/kernel_monitors.h"
#include "drivers/lm5066.h"
#include "drivers/max_adc.h"
#include "drivers/psu_monitors.h"
#include "drivers/regulators.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

namespace {

// No input power or a bad supply ("BAD|NEXST|NPWR" in the reports).
constexpr uint32_t QS_NO_INPUT = 5;
// What a supply that is up but has no monitor of its own reports as its power.
constexpr double kUnmeasuredPower = -2.0;
// Compared with the low byte of the device id in fixed_supply_power, to pick which of the board's
// two supplies is read from the shared converter.
constexpr uint8_t kFirstSupplyId = 0x61, kSecondSupplyId = 0x62;

// A null subsystem counts as SUBSYS_UNKNOWN, which takes the default branch in the switches on the
// board type, so callers need no null check of their own.
uint32_t subsystem_type(const subsystem* subsys) {
    uint32_t type = SUBSYS_UNKNOWN;
    if (subsys)
        st_get_subsystem_type(subsys, &type);
    return type;
}

// For drivers that are handed the whole record or a list of their own. A driver's error ends up in
// query_status and the calling getter still answers TAVIK_OK. The status is written last, over
// whatever the driver put there, and valid is not touched here.
void driver_filled(tavik_status rc, uint32_t* query_status) {
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    *query_status = rc == TAVIK_OK ? QS_OK : QS_ERROR;
}

// For drivers that fill just the reading: here valid is set along with the status, and stays clear
// on failure.
void monitor_read(tavik_status rc, power_info* power) {
    if (rc == TAVIK_OK) {
        power->query_status = QS_OK;
        power->valid = 1;
    } else {
        LOG_CHECK_RC(rc);
        power->query_status = QS_ERROR;
    }
}

// Rated power of a plain supply by the board that carries its module.
double plain_supply_capacity(uint32_t board_type) {
    switch (board_type) {
    case SUBSYS_ZM125:
    case SUBSYS_ZM129:
    case SUBSYS_ZM130:
    case SUBSYS_ZM144:
    case SUBSYS_ZM145:
    case SUBSYS_ZM146:
    case SUBSYS_ZM147:
        return 250.0;
    case SUBSYS_HOSKETX:
    case SUBSYS_ZM128:
        return 400.0;
    default:
        return 0.0;
    }
}

// Such a supply has no monitor, so the health seen by its parent module is all there is to report,
// plus a rated power looked up by board.
tavik_status plain_supply_power(i2c_dev* dev, power_info* power) {
    uint8_t health = 0;
    CHECK_RC(st_get_parent_ps_health(dev->parent_subsystem, &health));
    if (health == 0) {
        power->query_status = QS_BAD_PS_HEALTH;
        return TAVIK_OK;
    }
    // The negative power is a marker, not a reading; QS_NO_MEASUREMENT goes with it so that
    // callers do not add it up.
    power->reading.power = kUnmeasuredPower;
    power->query_status = QS_NO_MEASUREMENT;
    // Two levels up: the supply sits in its module, and the module in the board whose type decides
    // the rating. Without a board the capacity keeps the cleared value from id_get_power.
    if (const subsystem* board = st_get_parent(dev->parent_subsystem))
        power->reading.designed_capacity = plain_supply_capacity(subsystem_type(board));
    return TAVIK_OK;
}

bool has_ac_ok_pin(uint32_t board_type) {
    // One board more than reads_board_monitor: SUBSYS_ZM131 has the input pin but takes the path
    // without a measurement.
    return board_type == SUBSYS_ZM172 || board_type == SUBSYS_ZM173 || board_type == SUBSYS_ZM131;
}

bool reads_board_monitor(uint32_t board_type) {
    return board_type == SUBSYS_ZM172 || board_type == SUBSYS_ZM173;
}

// A supply fixed on the board: its pins on the board, its reading from the board's
// converter.
tavik_status fixed_supply_power(i2c_dev* dev, power_info* power) {
    subsystem* board = dev->parent_subsystem;
    const uint32_t type = subsystem_type(board);
    const char* name = dev->dev_info.name;
    if (has_ac_ok_pin(type)) {
        uint8_t ac_ok = 0;
        CHECK_RC(st_get_ps_ac_ok(board, name, &ac_ok));
        if (ac_ok == 0)
            power->query_status = QS_NO_INPUT;
    }
    uint8_t health = 0;
    CHECK_RC(st_get_ps_health(board, name, &health));
    // A bad fixed supply is reported as QS_NO_INPUT, while plain_supply_power uses
    // QS_BAD_PS_HEALTH for a bad module.
    if (health == 0) {
        power->query_status = QS_NO_INPUT;
        return TAVIK_OK;
    }
    if (!reads_board_monitor(type)) {
        power->reading.power = kUnmeasuredPower;
        power->query_status = QS_NO_MEASUREMENT;
        return TAVIK_OK;
    }
    i2c_dev* monitor = nullptr;
    CHECK_RC(st_db_find_int_dev(board, "acdc-monitor2", &monitor));
    double values[MAX_ADC_VALUES] = {};
    uint8_t selection = 0, count = 0;
    if (monitor && max_adc_query(monitor, values, &selection, &count) != TAVIK_OK) {
        power->query_status = QS_ERROR;
        return TAVIK_OK;
    }
    const uint8_t id = static_cast<uint8_t>(dev->dev_info.id);
    // An id other than the two known ones has no place in the converter's values, so it becomes a
    // read error instead of being given another supply's power.
    if (id != kFirstSupplyId && id != kSecondSupplyId) {
        power->query_status = QS_ERROR;
        return TAVIK_OK;
    }
    // Id 0x61 reads selector 0 and 0x62 selector 1. On the same boards converter_power passes 2,
    // so the three readings come from one converter and differ by this argument.
    const uint8_t selector = id == kFirstSupplyId ? 0 : 1;
    monitor_read(
        max_add_fill_power_req_fixed_ps(monitor, values, selection, &power->reading, count, selector, 0),
        power);
    return TAVIK_OK;
}

// The converter as a device of its own. Query and fill errors both go into the record, so this
// returns TAVIK_OK throughout.
tavik_status converter_power(i2c_dev* dev, power_info* power) {
    double values[MAX_ADC_VALUES] = {};
    uint8_t selection = 0, count = 0;
    if (max_adc_query(dev, values, &selection, &count) != TAVIK_OK) {
        power->query_status = QS_ERROR;
        return TAVIK_OK;
    }
    tavik_status rc = TAVIK_OK;
    // The board decides how the raw values become a power: the named boards go through the
    // fixed-supply fill with their own selector, and other boards through the general one, which
    // takes none.
    switch (subsystem_type(dev->parent_subsystem)) {
    case SUBSYS_Lunkett:
        rc = max_add_fill_power_req_fixed_ps(dev, values, selection, &power->reading, count, 0, 1);
        break;
    case SUBSYS_ZM172:
    case SUBSYS_ZM173:
        rc = max_add_fill_power_req_fixed_ps(dev, values, selection, &power->reading, count, 2, 0);
        break;
    default:
        rc = max_add_fill_power_req(dev, values, selection, &power->reading, count);
        break;
    }
    driver_filled(rc, &power->query_status);
    return TAVIK_OK;
}

using list_fn = tavik_status (*)(i2c_dev*, uint32_t*, sensor_info*);

// Lets the driver list into a buffer of its own, then hands the caller at most `room`.
tavik_status list_into(i2c_dev* dev, list_fn list, uint32_t* count, sensor_info* sensors, uint32_t room) {
    // The list function is told no size, so this has to stay at least as large as the longest list
    // of any driver passed in.
    constexpr uint32_t kMaxListed = 64;
    sensor_info all[kMaxListed] = {};
    uint32_t listed = 0;
    tavik_status rc = list(dev, &listed, all);
    // With 5 sensors listed and room for 3, the caller gets 3 entries and a count of 3. Unlike
    // fs_list_into, nothing in the result tells that the list was cut.
    const uint32_t n = std::min({listed, room, kMaxListed});
    std::copy(all, all + n, sensors);
    *count = n;
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    // Returned after the copy, so a driver that fails part way still hands over the entries it had
    // counted, together with its error.
    return rc;
}

using fs_list_fn = tavik_status (*)(i2c_dev*, uint32_t*, fs_attr_values*, const char**);

// The drivers list one entry per attribute of the device: they list into lists of that size,
// and the caller gets what its room holds; TAVIK_ERROR, with the count written, when that is
// not all of it.
tavik_status fs_list_into(i2c_dev* dev, fs_list_fn list, uint32_t* count, fs_attr_values* values,
                          const char** names, uint32_t room) {
    // id_get_fs_attributes passes companions on unchecked and relies on this test for a device
    // without one.
    if (!dev)
        return TAVIK_INT_ERROR;
    size_t attrs = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next)
        ++attrs;
    // At least one element, so that the driver gets a usable pointer even when the device has no
    // attributes.
    std::vector<fs_attr_values> all_values(std::max<size_t>(attrs, 1));
    std::vector<const char*> all_names(all_values.size(), nullptr);
    uint32_t listed = 0;
    CHECK_RC(list(dev, &listed, all_values.data(), all_names.data()));
    // The attribute count is the size of the lists, so including it keeps the copy inside them;
    // room keeps it inside the caller's.
    const uint32_t n = std::min({listed, room, static_cast<uint32_t>(attrs)});
    std::copy(all_values.begin(), all_values.begin() + n, values);
    std::copy(all_names.begin(), all_names.begin() + n, names);
    *count = n;
    // For 12 attributes and room for 10, the caller gets 10 entries, a count of 10 and
    // TAVIK_ERROR. The count is what was copied, not the room that would be needed.
    if (n < listed) {
        TAVIK_LOG_D("%s: room for %u of %u attributes\n", __func__, room, listed);
        return TAVIK_ERROR;
    }
    return TAVIK_OK;
}

}  // namespace

// Two channels of failure: the return value tells of bad arguments, unsupported types and failed
// lookups, the record's query_status of the device's state. The record is cleared only after the
// support check, so an unsupported device leaves the caller's data as it was.
tavik_status id_get_power(i2c_dev* dev, power_info* power) {
    CHECK_PARAM(dev && power);
    CHECK_RC(id_support_power(dev));
    *power = {};
    power->dev = dev;
    uint32_t* qs = &power->query_status;
    const uint8_t slave = dev->dev_info.slave_addr;
    switch (dev->dev_info.type) {
    case ADM1191:
        monitor_read(adm1191_query(dev->extra_info.state_as<adm1191_state>(), slave, &power->reading), power);
        break;
    case PCF8591: {
        // The gates get a pointer to the record's status. When one refuses, the device is not
        // queried and the call still answers TAVIK_OK.
        if (!ps_pcf_health_ok(dev, qs))
            break;
        ps_analog_info info = {};
        const tavik_status rc = pcf8591_query(dev, dev->mfile, slave, &info);
        // This driver fills a record of its own, so its values are copied over field by field, and
        // only after a good read.
        if (rc == TAVIK_OK) {
            power->reading.power = info.power;
            power->reading.volts = info.volts;
            power->reading.amperes = info.amperes;
            power->reading.designed_capacity = info.rated_power;
            power->reading.input_type = 1;
        }
        monitor_read(rc, power);
        break;
    }
    case LTC4151:
        monitor_read(ltc4151_query(dev, dev->extra_info.catalogue_as<ltc4151_info>(), dev->mfile, slave,
                                   &power->reading),
                     power);
        break;
    case PS_26:
        return plain_supply_power(dev, power);
    case PS_FIX:
        return fixed_supply_power(dev, power);
    case MAX11603:
        return converter_power(dev, power);
    case PMBUS_PS:
        // A supply slot without its module: nothing there to ask, not even its pins.
        if (!st_is_present(dev->parent_subsystem)) {
            *qs = QS_NOT_PRESENT;
            break;
        }
        // The supply is passed twice because it is its own PMBus device; the types below pass
        // their companion as the second argument.
        if (ps_health_ok(dev, dev, qs))
            driver_filled(pmbus_ps_query_power(dev, power), qs);
        break;
    case PMBUS_PS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        // The order counts: the burn state is asked only of a healthy supply, and the power only
        // when no burn is running, so a unit being programmed gets no power query.
        if (ps_health_ok(dev, dev->companion, qs) && !ps_fw_burn_running(dev, qs))
            driver_filled(pmbus_ps_query_power(dev->companion, power), qs);
        break;
    case SBS_BBU: {
        subsystem* module = dev->companion ? dev->companion->parent_subsystem : nullptr;
        uint32_t supply = 0;
        // The supply number found is not used further. The lookup itself is the test: a module
        // without a depending subsystem ends the call. There is no health gate for this type, only
        // the burn check.
        if (!module || st_get_depending_subsystem(module, &supply) != TAVIK_OK)
            return TAVIK_INT_ERROR;
        if (!ps_fw_burn_running(dev, qs))
            driver_filled(sbs_bbu_get_power(dev->companion, power), qs);
        break;
    }
    case LM5066:
        driver_filled(lm5066_get_power(dev, power), qs);
        break;
    case PMBUS_PS_TOLV:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        // No burn check here: id_get_dev_fw_upgrade_status has no case for this type.
        if (ps_health_ok(dev, dev->companion, qs))
            driver_filled(pmbus_ps_tolvek_query_power(dev->companion, power), qs);
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    return TAVIK_OK;
}

tavik_status id_get_power_fae(i2c_dev* dev, power_info* power) {
    // The ordinary path goes first, and a record that merely holds a bad query_status counts as
    // answered. The fallback runs when the call itself failed, which includes null arguments, so
    // they are checked again before the record is touched.
    if (id_get_power(dev, power) == TAVIK_OK)
        return TAVIK_OK;
    CHECK_PARAM(dev && power);
    CHECK_RC(id_support_power_fae(dev));
    *power = {};
    // The brick is the one type with a reader on this path; another type that passes the support
    // check ends here with a cleared record.
    if (dev->dev_info.type != DC_DC_48_12_BRICK)
        return TAVIK_BAD_PARAMS;
    power->query_status = dc_dc_brick_get_power(dev, power) == TAVIK_OK ? QS_OK : QS_ERROR;
    return TAVIK_OK;
}

// The switch only chooses the driver's list function and the record to ask; the call is made once
// at the end. The types id_get_power reads without a list function here, such as PS_FIX and
// MAX11603, end as unsupported.
tavik_status id_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors, uint32_t room) {
    CHECK_PARAM(dev && count && sensors);
    CHECK_RC(id_support_power(dev));
    *count = 0;
    i2c_dev* target = dev;
    list_fn list = nullptr;
    switch (dev->dev_info.type) {
    case ADM1191:
        list = adm1191_get_power_sensors;
        break;
    case PCF8591:
        list = pcf8591_get_power_sensors;
        break;
    case LTC4151:
        list = ltc4151_get_power_sensors;
        break;
    case PMBUS_PS:
        list = pmbus_ps_get_power_sensors;
        break;
    case PMBUS_PS_BBU:
        target = dev->companion;
        list = pmbus_ps_get_power_sensors;
        break;
    case SBS_BBU:
        target = dev->companion;
        list = sbs_bbu_get_power_sensors;
        break;
    case LM5066:
        list = lm5066_get_power_sensors;
        break;
    case PMBUS_PS_TOLV:
        target = dev->companion;
        list = pmbus_ps_tolvek_get_power_sensors;
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    // One check for the three types that redirect to their companion.
    if (!target)
        return TAVIK_INT_ERROR;
    return list_into(target, list, count, sensors, room);
}

tavik_status id_get_alarms(i2c_dev* dev, alarm_info* alarms) {
    CHECK_PARAM(dev && alarms);
    CHECK_RC(id_support_alarm(dev));
    tavik_status rc = TAVIK_OK;
    switch (dev->dev_info.type) {
    case PMBUS_PS:
        rc = pmbus_ps_delta_get_alarms(dev, alarms);
        break;
    case PMBUS_PS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        // During a burn the alarms are not read; the gate gets the record's status, and the call
        // succeeds.
        if (ps_fw_burn_running(dev, &alarms->query_status))
            return TAVIK_OK;
        rc = pmbus_ps_acbel_get_alarms(dev->companion, alarms);
        break;
    case SBS_BBU:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        if (ps_fw_burn_running(dev, &alarms->query_status))
            return TAVIK_OK;
        rc = sbs_bbu_get_alarms(dev->companion, alarms);
        break;
    case PMBUS_PS_TOLV:
        if (!dev->companion)
            return TAVIK_INT_ERROR;
        rc = pmbus_ps_tolvek_get_alarms(dev->companion);
        break;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
    // Unlike the power getter, a driver's failure is returned to the caller here and not turned
    // into a query_status.
    CHECK_RC(rc);
    // The name comes from the device asked for, even when the alarms were read through its
    // companion.
    alarms->dev_name = dev->dev_info.name;
    return TAVIK_OK;
}

tavik_status id_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values, const char** names,
                                  uint32_t room) {
    CHECK_PARAM(dev && count && values && names);
    // Tested on the device asked for, not on the companion whose attributes may be listed below.
    if (dev->bus_type != BUS_TYPE_FS)
        return TAVIK_UNSUPPORTED_DEV;
    // Binds the caller's buffers and room, so the cases below name just the record to list and the
    // driver that does it.
    auto into = [&](i2c_dev* target, fs_list_fn list) {
        return fs_list_into(target, list, count, values, names, room);
    };
    switch (dev->dev_info.type) {
    case UCD9224:
    case TPS53679:
        return into(dev, ucd_get_fs_attributes);
    case LM87:
    case TPS40400:
        return TAVIK_OK;
    case PMBUS_PS:
        return into(dev, pmbus_ps_get_fs_attributes);
    case PMBUS_PS_BBU:
        return into(dev->companion, pmbus_ps_acbel_get_fs_attributes);
    case SBS_BBU:
        return into(dev->companion, sbs_bbu_get_fs_attributes);
    case LM5066:
        return into(dev, lm5066_get_fs_attributes);
    case DC_DC_48_12_BRICK:
        return into(dev, dc_dc_brick_get_fs_attributes);
    // Listed from the device itself, whereas the power, sensors and alarms of PMBUS_PS_TOLV go
    // through a companion.
    case PMBUS_PS_TOLV_VPD:
        return into(dev, pmbus_ps_tolvek_get_fs_attributes);
    case LM90:
        return into(dev, lm90_get_fs_attributes);
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
}
