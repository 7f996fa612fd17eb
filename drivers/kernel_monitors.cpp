/*
 * Serves LM87 and LM90 readings from the attribute list that hangs on each device. The create,
 * attach and destroy calls hand over to sysfs_dev_*, while the getters walk the list or look up an
 * attribute by id and read it through the kchip_* helpers. An attribute id is an index into the
 * chip's name table, so the ids written as numbers below hold only while the tables keep their
 * order. LM87 values are read as text; LM90 values may also come as a raw register byte.
 */
#include "drivers/kernel_monitors.h"

#include "access/bus/sysfs_dev.h"
#include "common/log.h"
#include "drivers/kernel_chip.h"

// clang-format off
const char* const kLm90AttrNames[] = {
    "temp1_input", "temp1_min", "temp1_max", "temp1_crit", "temp1_crit_hyst", "temp1_crit_alarm",
    "temp1_min_alarm", "temp1_max_alarm", nullptr,
};

const char* const kLm87AttrNames[] = {
    "in0_input", "in1_input", "in2_input", "in3_input", "in4_input", "in5_input",
    "in0_max", "in1_max", "in2_max", "in3_max", "in4_max", "in5_max",
    "temp1_input", "temp2_input", nullptr,
};
// clang-format on

namespace {

// Index of "temp1_input" in kLm90AttrNames.
constexpr uint32_t kLm90Temp = 0;
// Index of "temp1_max_alarm", the last name before the null entry; it has to grow with the table,
// or lm90_query will skip the new attributes.
constexpr uint32_t kLm90LastId = 7;

// The register byte of a raw LM90 reading: below 0x80 the degrees as they are; above, the
// byte less 255, one degree short of two's complement (0xFF reads 0, never -0).
double lm90_raw_degrees(uint8_t byte) {
    return byte < 0x80 ? byte : static_cast<double>(byte) - 255.0;
}

// Chooses the path for each attribute: text goes to the kernel file reader, raw means one register
// byte converted by lm90_raw_degrees. On a failed raw read *value keeps what the caller put there.
tavik_status lm90_read(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    if (!kchip_is_raw(a))
        return kchip_read_text(dev, a, value, func);
    uint8_t byte = 0;
    CHECK_RC(kchip_read_raw(dev, a, &byte, 1, func));
    *value = lm90_raw_degrees(byte);
    return TAVIK_OK;
}

}  // namespace

tavik_status lm87_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    // The LM87 is bound to its kernel driver as soon as the device opens.
    return sysfs_dev_create(state, dev, rows, "lm87", kLm87AttrNames, 1);
}

tavik_status lm87_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

// Leaves `temps` untouched and still succeeds, so the caller sees its own initial contents.
tavik_status lm87_get_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev && temps);
    // The LM87's temperatures are part of its query.
    return TAVIK_OK;
}

// Ids 0 to 5 are in0_input to in5_input; the six in*_max limits that follow are not listed as
// sensors.
tavik_status lm87_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {0, 1, 2, 3, 4, 5}, count, sensors);
}

// Six inputs and six maxima take ids 0 to 11, which puts temp1_input at 12 and temp2_input at 13.
tavik_status lm87_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {12, 13}, count, sensors);
}

tavik_status lm87_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, void* unused, volt_info* volts,
                        int32_t unused_flag) {
    (void)mfile;
    (void)slave;
    (void)unused;
    (void)unused_flag;
    CHECK_PARAM(dev && volts);
    uint32_t i = 0;
    // Slots are filled by position in the list, not by attribute id, and limits and temperatures
    // take slots beside the voltages. Attributes beyond VOLT_INFO_SENSORS are dropped without an
    // error.
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && i < VOLT_INFO_SENSORS; a = a->next, ++i) {
        double value = 0.0;
        CHECK_RC(kchip_read_text(dev, a, &value, __func__));
        volt_reading& r = volts->sensors[i];
        r.expected = a->expect;
        r.measured = value;
        r.show = a->show;
        r.name = a->alias;
        // Names may be null, and printing a null through %s is undefined, hence the empty-string
        // fallbacks.
        TAVIK_LOG_D("i=%d %d real=%3.02f expect=%3.02f attr_name %s alias %s\n", i, a->attr_id, value,
                    a->expect, a->name ? a->name : "", a->alias ? a->alias : "");
    }
    volts->count = i;
    volts->query_status = 0;
    return TAVIK_OK;
}

// The final 0, where the LM87 passes 1, goes with a separate lm90_attach for binding to the kernel
// driver.
tavik_status lm90_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    return sysfs_dev_create(state, dev, rows, "lm90", kLm90AttrNames, 0);
}

tavik_status lm90_attach(sysfs_dev* handle, i2c_dev* dev) {
    return sysfs_dev_attach(handle, dev, "lm90");
}

tavik_status lm90_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

tavik_status lm90_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                    const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}

tavik_status lm90_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kLm90Temp}, count, sensors);
}

tavik_status lm90_get_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev && temps);
    const sysfs_attr* a = kchip_find(dev, kLm90Temp);
    // A device without this attribute is no error: `temps` stays as the caller left it, count
    // included.
    if (!a)
        return TAVIK_OK;
    double value = 0.0;
    CHECK_RC(lm90_read(dev, a, &value, __func__));
    temps->sensors[0] = {value, a->show, a->alias};
    temps->count = 1;
    temps->query_status = 0;
    TAVIK_LOG_D("%s(%d) temp=%3.02f attr_name %s alias %s\n", __func__, __LINE__, value,
                a->name ? a->name : "", a->alias ? a->alias : "");
    return TAVIK_OK;
}

tavik_status lm90_query(i2c_dev* dev, sysfs_query_info* query) {
    CHECK_PARAM(dev && query);
    kchip_query_begin(dev, __func__);
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        // Ids past the name table are passed over, not treated as the end of the list, since a
        // later entry may still have a valid id.
        if (a->attr_id > kLm90LastId)
            continue;
        double value = 0.0;
        CHECK_RC(lm90_read(dev, a, &value, __func__));
        if (!kchip_query_add(query, a, value))
            break;
    }
    kchip_query_end(query, __func__);
    return TAVIK_OK;
}
