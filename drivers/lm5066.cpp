/*
 * Reads the LM5066's input voltage, auxiliary voltage, input current and temperature, and derives
 * input power from the first and third. Each getter walks the device's attribute list and passes
 * matching entries to read_volt, read_curr or read_temp, which take either the kernel file's text
 * or a raw 16-bit word. Raw words go through lm5066_direct_convert with a coefficient set picked
 * by lm5066_coeffs_for from the board type, device id and attribute. Attribute ids are indexes
 * into kLm5066AttrNames, and coefficient sets are picked by index too, so neither table can be
 * reordered alone.
 */
#include "drivers/lm5066.h"

#include <cmath>

#include "access/bus/sysfs_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/kernel_chip.h"
#include "tree/st_device_services.h"

// clang-format off
const char* const kLm5066AttrNames[] = {
    "in1_input", "in1_average", "in1_min", "in1_max", "in1_min_alarm", "in1_max_alarm",
    "in2_input", "in2_min", "in2_max", "in2_min_alarm", "in2_max_alarm",
    "curr1_input", "curr1_average", "curr1_max", "curr1_max_alarm",
    "power1_input", "power1_average", "power1_max", "power1_alarm", "power1_input_highest",
    "power1_reset_history",
    "temp1_input", "temp1_max", "temp1_crit", "temp1_max_alarm", "temp1_crit_alarm",
    nullptr,
};

// Each row is m, b, R. New sets belong at the end, with the size here and in the header raised,
// because the selection code uses fixed indexes.
const pmbus_direct_coeffs kLm5066Coeffs[10] = {
    {4587,  -2400, -2},  // input voltage
    {5405,  -600,  -2},  // input current
    {605,   -8000, -3},
    {16000, 0,     -3},  // temperature
    {22070, -1800, -2},  // input voltage, ZM180/ZM178/ZM179
    {3546,  -3,    0},   // auxiliary voltage, ZM180/ZM178/ZM179
    {13661, -5200, -2},  // input current, ZM180
    {27322, -5200, -2},  // input current, ZM180's 12 V controller
    {10246, -5200, -2},  // input current, ZM178
    {6854,  -3100, -2},  // input current, ZM179
};
// clang-format on

namespace {

// Positions of in1_input, in2_input, curr1_input, power1_input and temp1_input in
// kLm5066AttrNames.
enum : uint32_t { kVin = 0, kVaux = 6, kIin = 11, kPin = 15, kTemp = 21 };
// Compared with the low byte of the device id only, so id 455 (0x1C7) matches as well as 199
// (0xC7).
constexpr uint32_t kDevId12V = 199;
constexpr const pmbus_direct_coeffs* kTempCoeffs = &kLm5066Coeffs[3];

// Gives 0 for a device with no parent subsystem. The lookup's status is dropped, so a failure
// there does not stop the reading; it only affects which coefficients are used.
uint32_t board_type(const i2c_dev* dev) {
    uint32_t type = 0;
    if (dev->parent_subsystem)
        (void)st_get_subsystem_type(dev->parent_subsystem, &type);
    return type;
}

const pmbus_direct_coeffs* coeffs_of(const i2c_dev* dev, uint32_t attr_id, bool for_power) {
    return lm5066_coeffs_for(board_type(dev), dev->dev_info.id & 0xFF, attr_id, for_power);
}

// A voltage: raw in DIRECT form times the row's scale (a divider), or the file's text.
tavik_status read_volt(i2c_dev* dev, const sysfs_attr* a, bool for_power, double* value, const char* func) {
    if (!kchip_is_raw(a))
        return kchip_read_text(dev, a, value, func);
    // The word is cast to int16_t before conversion because a DIRECT value is signed: 0xFFFF
    // counts as -1, not 65535.
    uint16_t word = 0;
    CHECK_RC(kchip_read_word(dev, a, &word, func));
    *value =
        lm5066_direct_convert(1.0, static_cast<int16_t>(word), coeffs_of(dev, a->attr_id, for_power), 1) *
        a->scale;
    return TAVIK_OK;
}

// The input current: raw, the row's scale is the sense resistance, which multiplies m.
tavik_status read_curr(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    if (!kchip_is_raw(a))
        return kchip_read_text(dev, a, value, func);
    uint16_t word = 0;
    // The for_power argument has no effect here, since only the auxiliary voltage's set depends on
    // it.
    CHECK_RC(kchip_read_word(dev, a, &word, func));
    *value = lm5066_direct_convert(a->scale, static_cast<int16_t>(word), coeffs_of(dev, a->attr_id, true), 1);
    return TAVIK_OK;
}

// The row's scale plays no part in a raw temperature. With m 16000, b 0 and R -3, a word of 400
// becomes 400000 / 16000 = 25 degrees.
tavik_status read_temp(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    if (!kchip_is_raw(a))
        return kchip_read_text(dev, a, value, func);
    uint16_t word = 0;
    CHECK_RC(kchip_read_word(dev, a, &word, func));
    *value = lm5066_direct_convert(1.0, static_cast<int16_t>(word), kTempCoeffs, 2);
    return TAVIK_OK;
}

}  // namespace

const pmbus_direct_coeffs* lm5066_coeffs_for(uint32_t subsystem_type, uint32_t dev_id, uint32_t attr_id,
                                             bool for_power) {
    // A range test, so it relies on the enum keeping the ZM board types together between these two
    // values.
    const bool zm_board = subsystem_type >= SUBSYS_ZM180 && subsystem_type <= SUBSYS_ZM179;
    if (attr_id == kVin)
        return &kLm5066Coeffs[zm_board ? 4 : 0];
    // The auxiliary voltage has its own set only on ZM boards and only for the voltage getter and
    // the query; otherwise it shares set 0, even where the input voltage uses set 4.
    if (attr_id == kVaux)
        return &kLm5066Coeffs[zm_board && !for_power ? 5 : 0];
    // Any attribute other than the two voltages ends up here and gets an input-current set, so
    // temperature must not be looked up this way; read_temp uses kTempCoeffs directly.
    switch (subsystem_type) {
    case SUBSYS_ZM180:
    case SUBSYS_ZM180_88:
        return &kLm5066Coeffs[dev_id == kDevId12V ? 7 : 6];
    case SUBSYS_ZM178:
        return &kLm5066Coeffs[8];
    case SUBSYS_ZM179:
        return &kLm5066Coeffs[9];
    default:
        return &kLm5066Coeffs[1];
    }
}

// Computes (y × 10^-R - b) / (m × scale) with the divisor cut to an integer. With set 0 and scale
// 1.0, a word of 528 gives (52800 + 2400) / 4587, about 12.03.
double lm5066_direct_convert(double scale, int16_t y, const pmbus_direct_coeffs* c, uint32_t kind) {
    (void)kind;
    if (!c)
        return 0.0;
    const double divisor = static_cast<double>(c->m) * scale;
    // Converting a double outside the int64_t range is undefined, so NaN, infinity and anything
    // near the limit of about 9.22e18 are turned away before the cast.
    if (!std::isfinite(divisor) || std::fabs(divisor) >= 9.0e18)
        return 0.0;
    // The fraction is lost here: m 13661 with scale 0.5 gives 6830, not 6830.5. A scale small
    // enough to bring the product below 1 gives 0, which the next test catches before the
    // division.
    const int64_t d = static_cast<int64_t>(divisor);
    if (d == 0)
        return 0.0;
    // The power of ten and its rounding are those of the plain DIRECT form; only the
    // divisor differs.
    const pmbus_direct_coeffs unit_m = {1, c->b, c->R};
    return pmbus_direct_to_double(y, &unit_m, kind) / static_cast<double>(d);
}

tavik_status lm5066_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    return sysfs_dev_create(state, dev, rows, "lm5066", kLm5066AttrNames, 0);
}

tavik_status lm5066_attach(sysfs_dev* handle, i2c_dev* dev) {
    return sysfs_dev_attach(handle, dev, "lm5066");
}

tavik_status lm5066_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

tavik_status lm5066_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                      const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}

tavik_status lm5066_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kVin, kVaux}, count, sensors);
}

tavik_status lm5066_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kTemp}, count, sensors);
}

tavik_status lm5066_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kPin}, count, sensors);
}

// Packs the matching readings from slot 0 in list order, so a slot number says nothing about which
// voltage it holds; the alias does. With no match the call succeeds with a count of 0.
tavik_status lm5066_get_volt(i2c_dev* dev, volt_info* volts) {
    CHECK_PARAM(dev && volts);
    uint32_t i = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && i < VOLT_INFO_SENSORS; a = a->next) {
        if (a->attr_id != kVin && a->attr_id != kVaux)
            continue;
        double value = 0.0;
        CHECK_RC(read_volt(dev, a, false, &value, __func__));
        volt_reading& r = volts->sensors[i];
        r.expected = a->expect;
        r.measured = value;
        r.show = a->show;
        r.name = a->alias;
        TAVIK_LOG_D("i=%d %d real=%3.02f expect=%3.02f attr_name %s alias %s\n", i, a->attr_id, value,
                    a->expect, a->name, a->alias);
        // Advances only for a stored voltage, so that skipped attributes leave no gaps and do not
        // use up the VOLT_INFO_SENSORS limit.
        ++i;
    }
    volts->count = i;
    volts->query_status = 0;
    return TAVIK_OK;
}

tavik_status lm5066_get_power(i2c_dev* dev, power_info* power) {
    CHECK_PARAM(dev && power);
    double volts = 0.0, amperes = 0.0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id == kVin) {
            CHECK_RC(read_volt(dev, a, true, &volts, __func__));
        } else if (a->attr_id == kIin) {
            CHECK_RC(read_curr(dev, a, &amperes, __func__));
        } else {
            continue;
        }
        TAVIK_LOG_D("%s(%d) %d real=%3.02f/%3.02f expect=%3.02f scale=%f attr_name %s alias %s\n", __func__,
                    __LINE__, a->attr_id, volts, amperes, a->expect, a->scale, a->name, a->alias);
    }
    power_reading& r = power->reading;
    r.volts = volts;
    r.amperes = amperes;
    r.power = volts * amperes;
    r.label = "P-V-C";
    r.flags = 1;
    r.input_type = 0;
    power->valid = 1;
    power->query_status = 0;
    return TAVIK_OK;
}

tavik_status lm5066_get_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev && temps);
    const sysfs_attr* a = kchip_find(dev, kTemp);
    // No temperature attribute means success with `temps` unchanged.
    if (!a)
        return TAVIK_OK;
    double value = 0.0;
    CHECK_RC(read_temp(dev, a, &value, __func__));
    temps->sensors[0] = {value, a->show, a->alias};
    temps->count = 1;
    temps->query_status = 0;
    return TAVIK_OK;
}

tavik_status lm5066_query(i2c_dev* dev, sysfs_query_info* query) {
    CHECK_PARAM(dev && query);
    kchip_query_begin(dev, __func__);
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        double value = 0.0;
        // Passing false for for_power makes the query convert the auxiliary voltage with the same
        // set as lm5066_get_volt, so the two agree.
        if (a->attr_id == kVin || a->attr_id == kVaux) {
            CHECK_RC(read_volt(dev, a, false, &value, __func__));
        } else if (a->attr_id == kIin) {
            CHECK_RC(read_curr(dev, a, &value, __func__));
        } else if (a->attr_id == kTemp) {
            CHECK_RC(read_temp(dev, a, &value, __func__));
        } else {
            // Attributes without a conversion here, such as limits, alarms and averages, are read
            // and added by the helper. `full` reports that there is no more room, the same
            // condition that ends the loop after kchip_query_add.
            bool full = false;
            CHECK_RC(kchip_query_add_as_read(dev, a, query, &full, __func__));
            if (full)
                break;
            continue;
        }
        if (!kchip_query_add(query, a, value))
            break;
    }
    kchip_query_end(query, __func__);
    return TAVIK_OK;
}
