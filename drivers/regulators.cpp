/*
 * Reads voltage regulators, the UCD9224 and TPS53679, through the attribute list that the sysfs
 * device layer keeps for each device. Creation ties a device to its catalogue rows and the name
 * table below; voltage reads then walk the list, pick the rail attributes, select the matching
 * PMBus page and decode the word in the chip's own format. One shared path serves both chips, with
 * the `chip` value choosing pages and decoding. Other measurements, and attributes that are not
 * raw, go through the kernel-chip helpers.
 */
#include "drivers/regulators.h"

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/bus/sysfs_dev.h"
#include "common/log.h"
#include "drivers/kernel_chip.h"
#include "drivers/pmbus_formats.h"
#include "tree/st_device_services.h"

// clang-format off
const char* const kRegulatorAttrNames[] = {
    "page", "in1_label", "in1_input", "in1_min", "in1_max",  // 0
    "in1_lcrit", "in1_crit", "in1_min_alarm", "in1_max_alarm", "in1_lcrit_alarm",  // 5
    "in1_crit_alarm", "in2_label", "in2_input", "in2_min", "in2_max",  // 10
    "in2_lcrit", "in2_crit", "in2_min_alarm", "in2_max_alarm", "in2_lcrit_alarm",  // 15
    "in2_crit_alarm", "in3_label", "in3_input", "in3_min", "in3_max",  // 20
    "in3_lcrit", "in3_crit", "in3_min_alarm", "in3_max_alarm", "in3_lcrit_alarm",  // 25
    "in3_crit_alarm", "in4_label", "in4_input", "in4_min", "in4_max",  // 30
    "in4_lcrit", "in4_crit", "in4_min_alarm", "in4_max_alarm", "in4_lcrit_alarm",  // 35
    "in4_crit_alarm", "in5_input", "in5_min", "in5_max", "in5_lcrit",  // 40
    "in5_crit", "in5_min_alarm", "in5_max_alarm", "in5_lcrit_alarm", "in5_crit_alarm",  // 45
    "curr1_label", "curr1_input", "curr2_label", "curr2_input", "curr2_max",  // 50
    "curr2_lcrit", "curr2_crit", "curr2_max_alarm", "curr2_crit_alarm", "curr3_label",  // 55
    "curr3_input", "curr3_max", "curr3_lcrit", "curr3_crit", "curr3_max_alarm",  // 60
    "curr3_crit_alarm", "curr4_label", "curr4_input", "curr4_max", "curr4_lcrit",  // 65
    "curr4_crit", "curr4_max_alarm", "curr4_crit_alarm", "curr5_label", "curr5_input",  // 70
    "curr5_max", "curr5_lcrit", "curr5_crit", "curr5_max_alarm", "curr5_crit_alarm",  // 75
    "power1_input", "power1_label", "power2_input", "power2_label", "power3_input",  // 80
    "power3_label", "power4_input", "power4_label", "power5_input", "power5_label",  // 85
    "temp1_input", "temp1_max", "temp1_crit", "temp1_max_alarm", "temp1_crit_alarm",  // 90
    "temp2_input", "temp2_max", "temp2_crit", "temp2_max_alarm", "temp2_crit_alarm",  // 95
    "temp3_input", "temp3_max", "temp3_crit", "temp3_max_alarm", "temp3_crit_alarm",  // 100
    "temp4_input", "temp4_max", "temp4_crit", "temp4_max_alarm", "temp4_crit_alarm",  // 105
    "temp5_input", "temp5_max", "temp5_crit", "temp5_max_alarm", "temp5_crit_alarm",  // 110
    "fan1_input", "fan1_alarm", "fan1_fault", "mfr_revision", "mfr_model",  // 115
    nullptr,
};
// clang-format on

namespace {

// Decides which attribute ids count as rails and how a raw voltage word is decoded.
enum class chip { ucd9224, tps53679 };

constexpr uint32_t kPageAttr = 0;
// Attribute ids are positions in kRegulatorAttrNames, so inserting or moving a name there shifts
// these constants and every id used as a bare number below.
constexpr uint32_t kMfrRevision = 118, kMfrModel = 119;
// The PMBus command code of VOUT_MODE.
constexpr uint8_t kVoutMode = 0x20;
// A row whose `param1` has this value takes its expected voltage from the subsystem's core voltage
// when one is known.
constexpr uint32_t kExpectFromCore = 5;

// The PMBus page of a rail attribute, or -1 for an attribute that is no rail of the chip.
int rail_page(chip c, uint32_t attr_id) {
    // The ids are in2_input (12), in3_input (22) and in1_input (2). The numbering of names and
    // pages differs: in2_input is page 0, in3_input page 1, and in1_input is page 2 on the UCD9224
    // only.
    switch (attr_id) {
    case 12:
        return 0;
    case 22:
        return 1;
    case 2:
        return c == chip::ucd9224 ? 2 : -1;
    default:
        return -1;
    }
}

// A TPS53679 reports its output voltage as a VID code whose table VOUT_MODE names.
tavik_status read_vid_mode(i2c_dev* dev, uint8_t slave, uint32_t* mode) {
    *mode = 0;
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    uint8_t byte = 0;
    if (orvn_i2c_read(dev->fs_bus, slave, kVoutMode, 1, &byte, 1) < 0)
        return TAVIK_CR_ERROR;
    *mode = byte & 0x1;
    return TAVIK_OK;
}

tavik_status read_rail(chip c, i2c_dev* dev, bus_stream* mfile, uint8_t slave, const sysfs_attr* a, int page,
                       double* value, const char* func) {
    // An attribute that is not raw is read as text, so neither the page select nor the decoding
    // below applies to it.
    if (!kchip_is_raw(a))
        return kchip_read_text(dev, a, value, func);
    const uint8_t page_byte = static_cast<uint8_t>(page);
    // The page has to be selected before VOUT_MODE and the voltage word are read, because a PMBus
    // chip answers paged commands for the page set last. The selection stays in the chip
    // afterwards, so each raw rail read sets its own.
    CHECK_RC(com_bus_write(dev, mfile, 0, &page_byte, 1, slave, kPageAttr));
    uint32_t mode = 0;
    if (c == chip::tps53679)
        CHECK_RC(read_vid_mode(dev, slave, &mode));
    uint16_t word = 0;
    CHECK_RC(kchip_read_word(dev, a, &word, func));
    // The UCD9224's LINEAR16 word is volts already; a TPS53679 rail behind a divider
    // takes the row's scale.
    *value = c == chip::ucd9224 ? ucd_vout_to_volt(&word) : tps53679_vid_to_volt(&word, mode) * a->scale;
    return TAVIK_OK;
}

// Prefers the core voltage only if the row asks for it, a parent exists, the lookup succeeds and
// the value is above zero. In every other case the catalogue's fixed value is used, so a core
// voltage of 0.0 never becomes the expectation.
double expected_of(const i2c_dev* dev, const sysfs_attr* a) {
    const subsystem* module = dev->parent_subsystem;
    double core = 0.0;
    if (a->param1 == kExpectFromCore && module && st_get_exp_core_volt(module, &core) == TAVIK_OK &&
        core > 0.0)
        return core;
    return a->expect;
}

// Fills one reading for each rail attribute, in list order and not page order, up to
// VOLT_INFO_SENSORS. The count and status are written only at the end: if a rail fails, the call
// returns with some sensors overwritten but the count unchanged.
tavik_status get_volt(chip c, i2c_dev* dev, bus_stream* mfile, uint8_t slave, volt_info* volts,
                      const char* func) {
    CHECK_PARAM(dev && volts);
    uint32_t n = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && n < VOLT_INFO_SENSORS; a = a->next) {
        const int page = rail_page(c, a->attr_id);
        if (page < 0)
            continue;
        double value = 0.0;
        CHECK_RC(read_rail(c, dev, mfile, slave, a, page, &value, func));
        volt_reading& r = volts->sensors[n];
        r.expected = expected_of(dev, a);
        r.measured = value;
        r.show = a->show;
        r.name = a->alias;
        TAVIK_LOG_D("i=%d %d real=%3.02f expect=%3.02f attr_name %s alias %s\n", n, a->attr_id, value,
                    r.expected, a->name, a->alias);
        ++n;
    }
    volts->count = n;
    volts->query_status = 0;
    return TAVIK_OK;
}

}  // namespace

// A plain search of a fixed list of subsystem types. True means the platform sets up the UCD9224
// by itself, so ucd_create and ucd_attach do not ask for it to be bound.
bool ucd_platform_binds(uint32_t subsystem_type) {
    // clang-format off
    static constexpr uint32_t kPlatformBound[] = {
        56, 57, 62, 63, 65, 66, 71, 72, 73, 74, 76, 77, 78, 79, 81, 82, 87, 89, 90,
    };
    // clang-format on
    for (uint32_t t : kPlatformBound) {
        if (t == subsystem_type)
            return true;
    }
    return false;
}

namespace {

// The decision shared by create and attach. It leans towards binding: a device without a parent,
// or with a type that cannot be read, is bound by the driver.
bool ucd_binds(const i2c_dev* dev) {
    uint32_t type = 0;
    return !dev->parent_subsystem || st_get_subsystem_type(dev->parent_subsystem, &type) != TAVIK_OK ||
           !ucd_platform_binds(type);
}

}  // namespace

// The last argument tells the sysfs layer whether to bind the chip; it follows the same test as
// ucd_attach, so the two agree for a given device.
tavik_status ucd_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    CHECK_PARAM(dev);
    return sysfs_dev_create(state, dev, rows, "ucd9224", kRegulatorAttrNames, ucd_binds(dev) ? 1 : 0);
}

// On a board where the platform binds the chip this does nothing and still reports success, so
// callers need no special case.
tavik_status ucd_attach(sysfs_dev* handle, i2c_dev* dev) {
    CHECK_PARAM(handle && dev);
    if (!ucd_binds(dev))
        return TAVIK_OK;
    return sysfs_dev_attach(handle, dev, "ucd9224");
}

// Ownership of the state passes on to the sysfs layer and the caller's pointer is given up.
tavik_status ucd_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

tavik_status ucd_get_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, volt_info* volts, uint8_t print) {
    (void)print;
    return get_volt(chip::ucd9224, dev, mfile, slave, volts, __func__);
}

// Collects rails, currents, powers and temperatures in one pass over the attribute list. Bus
// handle and slave address come from `dev`, unlike ucd_get_volt, where the caller supplies them.
tavik_status ucd_query(i2c_dev* dev, sysfs_query_info* query) {
    CHECK_PARAM(dev && query);
    kchip_query_begin(dev, __func__);
    const uint8_t slave = dev->dev_info.slave_addr;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        const bool rail = a->attr_id == 12 || a->attr_id == 22;
        // Besides the two rails this lets through inputs 1 to 3 of current (51, 53, 60), power
        // (80, 82, 84) and temperature (90, 95, 100); limits, alarms and labels are skipped.
        if (!rail && !kchip_id_in(a->attr_id, {51, 53, 60, 80, 82, 84, 90, 95, 100}))
            continue;
        double value = 0.0;
        if (rail) {
            // Rails need the page select and voltage decoding, so they take this path instead of
            // the general helper used for the other ids.
            CHECK_RC(read_rail(chip::ucd9224, dev, dev->mfile, slave, a, rail_page(chip::ucd9224, a->attr_id),
                               &value, __func__));
        } else {
            bool full = false;
            CHECK_RC(kchip_query_add_as_read(dev, a, query, &full, __func__));
            // A full query is no error: the loop stops, the closing call still runs and the
            // entries gathered so far are returned with success.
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

// The same three ids that rail_page maps to pages 2, 0 and 1 for this chip.
tavik_status ucd_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {2, 12, 22}, count, sensors);
}

tavik_status ucd_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                   const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}

tavik_status tps53679_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    // The platform instantiates the TPS53679.
    return sysfs_dev_create(state, dev, rows, "tps53679", kRegulatorAttrNames, 0);
}

tavik_status tps53679_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

// Reports at most ids 12 and 22, on pages 0 and 1, since rail_page gives no page for id 2 on this
// chip.
tavik_status tps53679_get_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, volt_info* volts,
                               uint8_t print) {
    (void)print;
    return get_volt(chip::tps53679, dev, mfile, slave, volts, __func__);
}

tavik_status tps53679_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {2, 12, 22}, count, sensors);
}

// Walks the whole list, as revision and model are separate attributes. A field whose attribute is
// not in the list keeps its earlier value, and the call still succeeds.
tavik_status tps53679_get_revision(i2c_dev* dev, dev_fw_ver_info* version) {
    CHECK_PARAM(dev && version);
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id != kMfrRevision && a->attr_id != kMfrModel)
            continue;
        uint8_t block[3] = {};  // count byte, then two data bytes
        CHECK_RC(kchip_read_raw(dev, a, block, sizeof(block), __func__));
        // The count byte is skipped and the low data byte comes first: 0x02, 0x34, 0x12 gives
        // 0x1234.
        const uint16_t value = static_cast<uint16_t>(block[1] | (block[2] << 8));
        if (a->attr_id == kMfrRevision)
            version->fw_version = value;
        else
            version->part_number = value;
    }
    return TAVIK_OK;
}
