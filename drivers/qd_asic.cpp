/*
 * Serves fan speed, fan duty, temperature and expected core voltage from a switch ASIC through the
 * kernel's register attribute files. qd_open builds the state that these calls share,
 * qd_init_fan_info then adds fan modules to it, and later fan calls find a module by its handle. A
 * register access fills a byte image with its selector, exchanges it with the kernel and decodes
 * the answer with small pure functions. On a simulated device the image is never exchanged, so
 * readings decode to 0. The gearbox and pseudo firmware calls work without this state.
 */
#include "drivers/qd_asic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "tree/st_device_services.h"

namespace {

// Sizes the name table and is also the count gbox_num reports, so an index below that count always
// has a name.
constexpr int kGboxSensors = 32;
constexpr int32_t kLedBlue = 8;

// Returns the first match, which matters because a forced registration can repeat a handle. The
// array is not allocated until a fan is registered; the zero count keeps the loop away from the
// null pointer until then.
qd_fan_entry* entry_by_hndl(qd_fan_state* qd, uint32_t hndl) {
    for (int32_t i = 0; i < qd->num_of_fans; ++i)
        if (qd->fans[i].hndl == hndl)
            return &qd->fans[i];
    return nullptr;
}

// Registered already: an entry's name begins the new one.
bool fan_is_new(const qd_fan_state* qd, const char* name) {
    for (int32_t i = 0; i < qd->num_of_fans; ++i) {
        const char* known = qd->fans[i].name;
        // An empty known name has length 0 and would match every new name, so it is passed over.
        if (known[0] != '\0' && strncmp(known, name, strlen(known)) == 0)
            return false;
    }
    return true;
}

// `ctx` is the state pointer that qd_open registered, so it is valid only until qd_close releases
// the reader.
tavik_status import_voltage_cb(void* ctx, double* volts) {
    return qd_import_expected_voltage(static_cast<qd_fan_state*>(ctx), volts);
}

// Builds all names once, on the first call, in static storage, so the returned pointers stay valid
// for the whole run. Numbers are 1-based and padded to two places: index 0 gives "Gbox1 " with a
// trailing space, index 31 gives "Gbox32". The index is not checked and must be 0 to 31.
const char* gbox_name(int index) {
    static char names[kGboxSensors][8];
    static const bool made = [] {
        for (int i = 0; i < kGboxSensors; ++i)
            snprintf(names[i], sizeof names[i], "Gbox%-2d", i + 1);
        return true;
    }();
    (void)made;
    return names[index];
}

tavik_status gbox_num(i2c_dev* dev, uint32_t* count) {
    uint32_t type = 0;
    *count = 0;
    // A failed type lookup is treated like a board without gearboxes, and the count stays 0 in
    // both cases.
    if (st_get_subsystem_type(dev->parent_subsystem, &type) != TAVIK_OK || type != SUBSYS_ZM176)
        return TAVIK_UNSUPPORTED_SYS;
    *count = kGboxSensors;
    return TAVIK_OK;
}

// A dry-run tree reaches no ASIC: its register files answer as a simulated device does, with
// nothing read or written.
bool simulated(const qd_fan_state* qd) {
    return com_is_dev_simulated(qd->dev) != 0;
}

// The board has no source of gearbox temperatures.
tavik_status qd_gbox_unsupported(double* temp) {
    *temp = 0.0;
    return TAVIK_UNSUPPORTED_FEATURE;
}

}  // namespace

// ---- Register images ----

uint16_t qd_image_word(const uint8_t* image) {
    // Bytes 0x2C and 0x01 give 0x012C, or 300.
    return static_cast<uint16_t>(image[6] | (image[7] << 8));
}

// The cast to a signed type comes first so that readings below zero survive: 0x0190 is 400 steps,
// or 50.0, and 0xFFF8 is -8 steps, or -1.0.
double qd_temp_from_word(uint16_t word) {
    return static_cast<int16_t>(word) * 0.125;
}

// The upper five bits count 50 mV steps and the lower three are dropped: 0x88 gives 17 steps, or
// 0.85 V. The largest possible result is 31 steps, or 1.55 V.
double qd_volts_from_mgir(uint8_t byte7) {
    return (byte7 >> 3) * 0.05;
}

// Multiplying before dividing keeps the precision of the integer arithmetic: 50 percent is 12750 /
// 100, cut to 127, and 100 percent is 255, which just fits the byte.
uint8_t qd_duty_from_percent(uint32_t percent) {
    return static_cast<uint8_t>(std::min<uint32_t>(percent, 100) * 255 / 100);
}

// ---- Lifecycle ----

tavik_status qd_open(std::unique_ptr<driver_state>* state, uint8_t qd_index, i2c_dev* dev) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    auto qd = std::unique_ptr<qd_fan_state>(new (std::nothrow) qd_fan_state());
    if (!qd)
        return TAVIK_MEM_ERROR;
    qd->dev = dev;
    qd->qd_index = qd_index;
    qd->bus = dev->bus;
    qd->slave = dev->dev_info.slave_addr;
    // The reader gets the raw state pointer. Moving the unique_ptr into `*state` below does not
    // move the object, so the pointer stays good. The result is ignored: the ASIC opens even when
    // the reader is not installed.
    if (dev->parent_subsystem)
        (void)st_install_expected_volt_reader(dev->parent_subsystem, import_voltage_cb, qd.get());
    *state = std::move(qd);
    return TAVIK_OK;
}

// The subsystem outlives the state: a callback left behind would read a freed state.
tavik_status qd_close(std::unique_ptr<driver_state> state) {
    // A null or foreign state gives null here and is just destroyed. Otherwise the reader is
    // released first, while the state is still alive; the by-value parameter frees it once the
    // function is done.
    auto* qd = dynamic_cast<qd_fan_state*>(state.get());
    if (qd && qd->dev && qd->dev->parent_subsystem)
        (void)st_release_expected_volt_reader(qd->dev->parent_subsystem, qd);
    return TAVIK_OK;
}

// ---- Fans ----

tavik_status qd_init_fan_info(qd_fan_state* qd, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                              const char* name, uint8_t force) {
    CHECK_PARAM(qd && fan && name);
    // A repeated registration counts as success and changes nothing, so the first entry's handle
    // and fan description stay in force.
    if (!force && !fan_is_new(qd, name)) {
        if (tavik_dbg_on(2))
            printf("-D- QD fan of subsystem %s is already defined\n", name);
        return TAVIK_OK;
    }
    if (qd->num_of_fans >= QD_MAX_FANS) {
        if (tavik_dbg_on(1))
            printf("-E- The number of controlled fans of This QD exceeded the max allows number %d, %s\n",
                   QD_MAX_FANS, name);
        return TAVIK_INT_ERROR;
    }
    if (!qd->fans) {
        qd->fans.reset(new (std::nothrow) qd_fan_entry[QD_MAX_FANS]());
        if (!qd->fans)
            return TAVIK_MEM_ERROR;
    }
    qd_fan_entry& entry = qd->fans[qd->num_of_fans];
    // Cuts the name to 39 characters. The duplicate check compares only the stored length, so a
    // longer name still matches its own shortened entry.
    snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.hndl = fan_hndl;
    entry.fan = *fan;
    entry.tach_id = tach_id;
    // Raised only after the entry is filled, since lookups trust every entry below this count.
    ++qd->num_of_fans;
    return TAVIK_OK;
}

tavik_status qd_get_number_of_fans(qd_fan_state* qd, uint32_t fan_hndl, uint32_t* count) {
    CHECK_PARAM(qd && count);
    const qd_fan_entry* entry = entry_by_hndl(qd, fan_hndl);
    if (!entry)
        return TAVIK_MISS_FAN_INFO;
    *count = entry->fan.num_fans;
    return TAVIK_OK;
}

// `*entry` points into the state's own array: the caller must not free it or keep it past
// qd_close.
tavik_status qd_get_fan_dev_info_by_index(qd_fan_state* qd, uint32_t index, const qd_fan_entry** entry) {
    CHECK_PARAM(qd && entry);
    if (index >= static_cast<uint32_t>(qd->num_of_fans))
        return TAVIK_INT_ERROR;
    *entry = &qd->fans[index];
    return TAVIK_OK;
}

tavik_status qd_get_fan_speed(qd_fan_state* qd, uint32_t tach, double* rpm) {
    CHECK_PARAM(qd && rpm);
    uint8_t image[QD_MFSM_SIZE] = {};
    // The tachometer number goes into the upper four bits of byte 0, so tach 3 becomes 0x30;
    // higher bits are masked off. The same buffer carries the request in and the answer out.
    image[0] = static_cast<uint8_t>((tach & 0xF) << 4);
    if (!simulated(qd) && orvn_i2c_read_attr_cached("mfsm_reg", static_cast<int>(qd->bus), qd->slave, 0,
                                                    QD_MFSM_SIZE, image) < 0) {
        if (tavik_dbg_on(1))
            printf(
                "-E- orvn_i2c_read_attr_cached failed read mfsm register dev_id=%x bus=%d addr=%x "
                "tacho_num=%d\n",
                qd->qd_index, qd->bus, qd->slave, tach);
        return TAVIK_QD_FET_TMP_CMDIF_FAILED;
    }
    const uint16_t value = qd_image_word(image);
    *rpm = value;
    if (tavik_dbg_on(2))
        printf("-D- tach = %d, rpm = %#x, %d\n", tach, value, value);
    return TAVIK_OK;
}

// Turns the device in `speeds->dev` into a handle, finds its module and reads the tachometers one
// by one. The first failed read ends the call, with `num_of_fans` already set and only the earlier
// speeds filled in.
tavik_status qd_get_fan_speeds(qd_fan_state* qd, fan_speed_info* speeds) {
    CHECK_PARAM(qd && speeds);
    if (!speeds->dev) {
        TAVIK_LOG_E("The fan speed struct doesn't contain a pointer to the FAN device.\n");
        return TAVIK_INT_ERROR;
    }
    uint32_t hndl = 0;
    CHECK_RC(id_get_dev_hndl(speeds->dev, &hndl));
    const qd_fan_entry* entry = entry_by_hndl(qd, hndl);
    if (!entry)
        return TAVIK_MISS_FAN_INFO;
    // Capped so that a large catalogue count cannot run past the fixed arrays of fans and speeds.
    const uint32_t count = std::min<uint32_t>(entry->fan.num_fans, FAN_INFO_FANS);
    speeds->num_of_fans = count;
    for (uint32_t j = 0; j < count; ++j)
        CHECK_RC(qd_get_fan_speed(qd, entry->fan.fans[j].tach_id, &speeds->speed[j]));
    return TAVIK_OK;
}

tavik_status qd_set_fan_power(qd_fan_state* qd, uint32_t pwm, uint8_t percent) {
    CHECK_PARAM(qd);
    uint8_t image[QD_MFSC_SIZE] = {};
    // The PWM number takes the upper three bits of byte 0, and the duty goes into byte 7: PWM 2 at
    // 50 percent gives 0x40 and 127. The remaining bytes are written as zero.
    image[0] = static_cast<uint8_t>((pwm & 0x7) << 5);
    image[7] = qd_duty_from_percent(percent);
    if (!simulated(qd) &&
        orvn_i2c_write_attr("mfsc_reg", static_cast<int>(qd->bus), qd->slave, 0, QD_MFSC_SIZE, image) < 0) {
        if (tavik_dbg_on(1))
            printf(
                "-E- orvn_i2c_read_attr_cached failed read mfsc register dev_id=%x bus=%d addr=%x "
                "tacho_num=%d\n",
                qd->qd_index, qd->bus, qd->slave, pwm);
        return TAVIK_QD_FET_TMP_CMDIF_FAILED;
    }
    return TAVIK_OK;
}

tavik_status qd_get_ctrl_tach_id(qd_fan_state* qd, uint32_t fan_hndl, uint32_t tach, uint8_t* tach_id) {
    CHECK_PARAM(qd && tach_id);
    const qd_fan_entry* entry = entry_by_hndl(qd, fan_hndl);
    if (!entry)
        return TAVIK_MISS_FAN_INFO;
    // `tach` only has to lie within the module's fan count; every fan of a module gets the one
    // `tach_id` given at registration.
    if (tach == 0 || tach > entry->fan.num_fans)
        return TAVIK_NOT_EXIST_FAN_TACH;
    *tach_id = entry->tach_id;
    return TAVIK_OK;
}

// ---- Temperature and core voltage ----

tavik_status qd_get_temp(qd_fan_state* qd, qd_temp_reading* temp) {
    CHECK_PARAM(qd && temp);
    constexpr int kSensor = 0;
    uint8_t image[QD_MTMP_SIZE] = {};
    // Byte 3 carries the sensor number in its upper half. For sensor 0 the byte stays zero; the
    // line shows where another number would go.
    image[3] = kSensor << 4;
    if (!simulated(qd) && orvn_i2c_read_attr_cached("mtmp_reg", static_cast<int>(qd->bus), qd->slave, 0,
                                                    QD_MTMP_SIZE, image) < 0) {
        if (tavik_dbg_on(1))
            printf(
                "-E- orvn_i2c_read_attr_cached failed read mtmp register dev_id=%x bus=%d addr=%x "
                "sensor=%d\n",
                qd->qd_index, qd->bus, qd->slave, kSensor);
        return TAVIK_QD_FET_TMP_CMDIF_FAILED;
    }
    const uint16_t word = qd_image_word(image);
    temp->value = qd_temp_from_word(word);
    temp->name = "ASIC temp";
    TAVIK_LOG_D("Read reg 0x%x, temp %f\n", word, temp->value);
    return TAVIK_OK;
}

tavik_status qd_import_expected_voltage(qd_fan_state* qd, double* volts) {
    CHECK_PARAM(qd && volts);
    uint8_t image[QD_MGIR_SIZE] = {};
    // This register needs no selector, so the plain read is used instead of the cached request and
    // answer that the fan and temperature reads make.
    if (!simulated(qd) &&
        orvn_i2c_read_attr("mgir_reg", static_cast<int>(qd->bus), qd->slave, 0, QD_MGIR_SIZE, image) < 0) {
        if (tavik_dbg_on(1))
            printf("-E- orvn_i2c_read_attr_cached failed read mgir register dev_id=%x bus=%d addr=%x\n",
                   qd->qd_index, qd->bus, qd->slave);
        return TAVIK_CR_ERROR;
    }
    *volts = qd_volts_from_mgir(image[7]);
    TAVIK_LOG_D("qd_import_expected_voltage dev_id=%x bus=%d addr=%x expect_volt=%5.02f\n", qd->qd_index,
                qd->bus, qd->slave, *volts);
    return TAVIK_OK;
}

tavik_status qd_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(dev && count && sensors);
    // The same label that qd_get_temp puts on its reading.
    sensors[0] = {"ASIC temp", 1};
    TAVIK_LOG_D("%s sens %d name %s show %x\n", __func__, 0, sensors[0].name, sensors[0].show);
    *count = 1;
    return TAVIK_OK;
}

// ---- Gearbox sensors ----

tavik_status get_gbox_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    // `sensors` needs room for 32 entries. On other boards the count is set to 0 and the error is
    // returned with no entry written.
    CHECK_PARAM(dev && count && sensors);
    CHECK_RC(gbox_num(dev, count));
    for (uint32_t i = 0; i < *count; ++i) {
        sensors[i] = {gbox_name(static_cast<int>(i)), 1};
        TAVIK_LOG_D("%s sens %d name %s show %x\n", __func__, static_cast<int>(i), sensors[i].name,
                    sensors[i].show);
    }
    return TAVIK_OK;
}

// Clears the count and the first sensor before anything can fail, so no old reading passes for a
// new one. As the temperature source answers unsupported, a ZM176 board leaves the loop at sensor
// 0 with a count of 0 and `query_status` 1.
tavik_status asic_get_gbox_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev && temps);
    temps->sensors[0] = {};
    temps->count = 0;
    uint32_t count = 0;
    if (gbox_num(dev, &count) != TAVIK_OK) {
        temps->query_status = 1;
        return TAVIK_ERROR;
    }
    uint8_t asic = 0;
    CHECK_RC(st_get_asic_idx(dev->parent_subsystem, &asic));
    for (uint32_t i = 0; i < count && i < TEMP_INFO_SENSORS; ++i) {
        if (qd_gbox_unsupported(&temps->sensors[i].temp) != TAVIK_OK) {
            temps->query_status = 1;
            return TAVIK_ERROR;
        }
        temps->sensors[i].name = gbox_name(static_cast<int>(i));
        temps->sensors[i].show = 1;
        temps->count = i + 1;
    }
    return TAVIK_OK;
}

// ---- Pseudo firmware device ----

// The firmware drives these pins itself.
tavik_status pseudo_fw_set_pin(i2c_dev*, const char*, uint32_t) {
    return TAVIK_OK;
}

// Gives the same color for every pin name, without asking the device.
tavik_status pseudo_fw_get_led_color(i2c_dev*, const char*, int32_t* color) {
    CHECK_PARAM(color);
    *color = kLedBlue;
    return TAVIK_OK;
}
