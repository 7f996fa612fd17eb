// Whole-chip queries, microcontroller pass-throughs and ADM1024 start-up, by device type.

#include "access/device/dev_queries.h"

#include <initializer_list>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/adm1191.h"
#include "drivers/adt7470.h"
#include "drivers/dc_dc_brick.h"
#include "drivers/gpio_expander.h"
#include "drivers/kernel_monitors.h"
#include "drivers/lm5066.h"
#include "drivers/lm75.h"
#include "drivers/max_adc.h"
#include "drivers/psu_monitors.h"
#include "drivers/regulators.h"
#include "power/pmbus_ps.h"
#include "power/prellix.h"
#include "power/quenta.h"
#include "power/sbs_bbu.h"
#include "tree/catalogue.h"

namespace {

// Thin forwarders from the device layer to the chip drivers: a call is gated on the type in the
// device record, then handed to a driver function whose status comes back through handed_back.
// What the driver is given varies: the device record, its stream and slave address, the driver
// state kept in the record, or the companion that does the work for a battery unit. The gates
// differ on null: QUERY_GATE and PRELLIX_GATE check for it, QUENTA_GATE lets it through to the
// driver. Nothing is kept here between calls.
bool is_one_of(const i2c_dev* dev, std::initializer_list<uint32_t> types) {
    for (uint32_t t : types)
        if (dev->dev_info.type == t)
            return true;
    return false;
}

// The driver's status, with its CHECK_RC line when it failed.
tavik_status handed_back(tavik_status rc) {
    // CHECK_RC leaves this helper with the failing status, so the line after it is reached only on
    // success. Wrapping the driver call this way lets a forwarder be a single return statement.
    CHECK_RC(rc);
    return TAVIK_OK;
}

}  // namespace

// The null check has to come first, since is_one_of reads the type through dev. The type list is
// variadic so that chips sharing a driver pass one gate, as the three GPIO expanders do. The
// returns leave the calling function, so the gate must stand before any work there.
#define QUERY_GATE(dev, out, ...)             \
    do {                                      \
        CHECK_PARAM((dev) && (out));          \
        if (!is_one_of((dev), {__VA_ARGS__})) \
            return TAVIK_UNSUPPORTED_DEV;     \
    } while (0)

tavik_status id_query_adm(i2c_dev* dev, adm_query_info* info) {
    QUERY_GATE(dev, info, ADM1024);
    return handed_back(adm_query_all(dev, dev->mfile, dev->dev_info.slave_addr, info, 0));
}

tavik_status id_query_monitor_volt(i2c_dev* dev, monitor_volt_list* list) {
    QUERY_GATE(dev, list, ADM1024);
    return handed_back(adm_query_volt(dev, dev->mfile, dev->dev_info.slave_addr, list, 0));
}

tavik_status id_query_monitor_temp(i2c_dev* dev, monitor_temp_list* list) {
    QUERY_GATE(dev, list, ADM1024);
    return handed_back(adm_query_temp(dev, dev->mfile, dev->dev_info.slave_addr, list, 0));
}

tavik_status id_query_lm(i2c_dev* dev, lm75_reading* reading) {
    QUERY_GATE(dev, reading, LM75);
    return handed_back(lm_query(dev, dev->mfile, dev->dev_info.slave_addr, reading));
}

tavik_status id_query_tmp102(i2c_dev* dev, float temps[3]) {
    QUERY_GATE(dev, temps, TMP102);
    return handed_back(tmp102_query(dev, dev->mfile, dev->dev_info.slave_addr, temps));
}

tavik_status id_query_adt(i2c_dev* dev, adt_reading* reading) {
    QUERY_GATE(dev, reading, ADT7470);
    // The driver takes the adt_state held in the record instead of the record itself, so this path
    // relies on that state having been set up earlier.
    return handed_back(
        adt_query(dev->extra_info.state_as<adt_state>(), dev->mfile, dev->dev_info.slave_addr, reading));
}

tavik_status id_query_pcf8591(i2c_dev* dev, ps_analog_info* info) {
    QUERY_GATE(dev, info, PCF8591);
    return handed_back(pcf8591_query(dev, dev->mfile, dev->dev_info.slave_addr, info));
}

tavik_status id_query_pcf8574(i2c_dev* dev, uint8_t* port) {
    QUERY_GATE(dev, port, PCF8574);
    return handed_back(pcf8574_query(dev, dev->mfile, dev->dev_info.slave_addr, port));
}

tavik_status id_query_ltc4151(i2c_dev* dev, power_reading* reading) {
    QUERY_GATE(dev, reading, LTC4151);
    // catalogue_as reads the same extra_info that other chips view as driver state with state_as.
    // The type gate above is what makes the ltc4151_info view the right one.
    return handed_back(ltc4151_query(dev, dev->extra_info.catalogue_as<ltc4151_info>(), dev->mfile,
                                     dev->dev_info.slave_addr, reading));
}

tavik_status id_query_adm1191(i2c_dev* dev, power_reading* reading) {
    QUERY_GATE(dev, reading, ADM1191);
    return handed_back(
        adm1191_query(dev->extra_info.state_as<adm1191_state>(), dev->dev_info.slave_addr, reading));
}

tavik_status id_query_max_adc(i2c_dev* dev, double* values) {
    QUERY_GATE(dev, values, MAX11603, MAX11603_NP);
    // The driver also reports its selection and channel count. id_get_volt needs them to turn the
    // values into voltage entries; here they are received and dropped.
    uint8_t selection = 0, count = 0;
    return handed_back(max_adc_query(dev, values, &selection, &count));
}

tavik_status id_query_sysfs(i2c_dev* dev, sysfs_query_info* query) {
    CHECK_PARAM(dev && query);
    // These kinds fill the same record type but have a driver function each, so the type picks the
    // function here instead of passing a QUERY_GATE list. A further kind needs its own case.
    switch (dev->dev_info.type) {
    case UCD9224:
        return handed_back(ucd_query(dev, query));
    case LM5066:
        return handed_back(lm5066_query(dev, query));
    case DC_DC_48_12_BRICK:
        return handed_back(dc_dc_brick_query(dev, query));
    case LM90:
        return handed_back(lm90_query(dev, query));
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
}

tavik_status id_query_pmbus_ps(i2c_dev* dev, sysfs_query_info* query) {
    QUERY_GATE(dev, query, PMBUS_PS);
    return handed_back(pmbus_ps_query_all(dev, query));
}

tavik_status id_query_pmbus_ps_bbu(i2c_dev* dev, sysfs_query_info* query) {
    QUERY_GATE(dev, query, PMBUS_PS_BBU);
    // The battery unit has no query function of its own: the pmbus_ps_query_all that serves a
    // PMBUS_PS runs on the companion record, so without a companion there is nothing to read.
    if (!dev->companion)
        return TAVIK_INT_ERROR;
    return handed_back(pmbus_ps_query_all(dev->companion, query));
}

tavik_status id_query_sbs_bbu(i2c_dev* dev, sysfs_query_info* query) {
    QUERY_GATE(dev, query, SBS_BBU);
    if (!dev->companion)
        return TAVIK_INT_ERROR;
    return handed_back(sbs_bbu_query(dev->companion, query));
}

tavik_status id_query_gpio(i2c_dev* dev, gpio_pin_state* pins, uint32_t capacity) {
    QUERY_GATE(dev, pins, PCA9505, PCA9555, MCP23017);
    // The three expander types share gpio_state and this one driver call. The capacity is passed
    // on unclipped, so it must be the true number of records in pins.
    return handed_back(gp9505_query(dev->extra_info.state_as<gpio_state>(), pins, capacity));
}

tavik_status id_dump_gpio(i2c_dev* dev, const gpio_pin_state* pins) {
    QUERY_GATE(dev, pins, PCA9505, PCA9555, MCP23017);
    return handed_back(gpio_dump(dev->extra_info.state_as<gpio_state>(), pins));
}

// ---- QUENTA ----
//
// The driver checks its own arguments; the device layer only keeps other devices away
// from it.

#define QUENTA_GATE(dev)                             \
    do {                                             \
        if ((dev) && (dev)->dev_info.type != QUENTA) \
            return TAVIK_UNSUPPORTED_DEV;            \
    } while (0)

tavik_status id_query_quenta(i2c_dev* dev, quenta_info* info) {
    // With a null dev this gate does nothing and the call goes on to the driver; only a record of
    // another type is turned away here.
    QUENTA_GATE(dev);
    return handed_back(_id_query_quenta(dev, info));
}

tavik_status id_set_quenta(i2c_dev* dev, uint32_t field_id, const char* value) {
    QUENTA_GATE(dev);
    return handed_back(_id_set_quenta(dev, field_id, value));
}

tavik_status id_get_quenta(i2c_dev* dev, uint32_t field_id, uint8_t* out) {
    QUENTA_GATE(dev);
    return handed_back(_id_get_quenta(dev, field_id, out));
}

tavik_status id_get_quenta_int(i2c_dev* dev, uint32_t* list, uint32_t* count) {
    QUENTA_GATE(dev);
    return handed_back(_id_get_quenta_int(dev, list, count));
}

tavik_status id_dump_quenta_regs(i2c_dev* dev, const quenta_info* info) {
    // dev serves only the type gate. The dump works from the info record alone, so the caller must
    // have filled it earlier, for instance with id_query_quenta.
    QUENTA_GATE(dev);
    (void)_id_dump_quenta_regs(info);
    return TAVIK_OK;
}

tavik_status id_quenta_read(i2c_dev* dev, uint8_t block, uint32_t length, int32_t* count, uint8_t* data) {
    // The block transfers check their pointers before the gate, so a null dev stops here and does
    // not reach the driver as it does in the field calls above.
    CHECK_PARAM(dev && data);
    QUENTA_GATE(dev);
    return handed_back(_id_quenta_read(dev, block, length, count, data));
}

tavik_status id_quenta_write(i2c_dev* dev, uint8_t block, uint32_t length, uint8_t* data) {
    CHECK_PARAM(dev && data);
    QUENTA_GATE(dev);
    return handed_back(_id_quenta_write(dev, block, length, data));
}

// ---- PRELLIX ----

#define PRELLIX_GATE(dev)                    \
    do {                                     \
        CHECK_PARAM(dev);                    \
        if ((dev)->dev_info.type != PRELLIX) \
            return TAVIK_UNSUPPORTED_DEV;    \
    } while (0)

tavik_status id_prellix_query(i2c_dev* dev, prellix_block* blocks) {
    // The gate runs before the check of blocks, so a device of another type answers
    // TAVIK_UNSUPPORTED_DEV even when blocks is null. QUERY_GATE works the other way round and
    // looks at the result pointer first.
    PRELLIX_GATE(dev);
    CHECK_PARAM(blocks);
    return handed_back(prellix_query(dev, blocks));
}

tavik_status id_prellix_read(i2c_dev* dev, uint8_t block_id, uint32_t length, int32_t* code, uint8_t* data) {
    PRELLIX_GATE(dev);
    CHECK_PARAM(data);
    return handed_back(prellix_read(dev, block_id, length, code, data));
}

tavik_status id_prellix_fruread(i2c_dev* dev, uint8_t offset, uint32_t length, int32_t* code, uint8_t* data) {
    PRELLIX_GATE(dev);
    CHECK_PARAM(data);
    return handed_back(prellix_fruread(dev, offset, length, code, data));
}

tavik_status id_prellix_write(i2c_dev* dev, uint8_t block_id, uint32_t length, const uint8_t* data) {
    PRELLIX_GATE(dev);
    CHECK_PARAM(data);
    return handed_back(prellix_write(dev, block_id, length, data));
}

tavik_status id_prellix_dirty(i2c_dev* dev, uint32_t* code, uint8_t bitmap[32]) {
    PRELLIX_GATE(dev);
    // Both outputs are required here, while the read calls check only data and pass code on as
    // given.
    CHECK_PARAM(code && bitmap);
    return handed_back(prellix_dirty(dev, code, bitmap));
}

tavik_status id_prellix_startinit(i2c_dev* dev) {
    PRELLIX_GATE(dev);
    return handed_back(prellix_startinit(dev));
}

tavik_status id_prellix_stopinit(i2c_dev* dev, uint8_t value) {
    PRELLIX_GATE(dev);
    return handed_back(prellix_stopinit(dev, value));
}

tavik_status id_prellix_uninit(i2c_dev* dev) {
    PRELLIX_GATE(dev);
    return handed_back(prellix_uninit(dev));
}

tavik_status id_dump_prellix(i2c_dev* dev, const prellix_block* blocks, uint32_t to_stdout) {
    PRELLIX_GATE(dev);
    // Any nonzero flag, 2 as well as 1, becomes true. The dump is given only the blocks, so dev
    // matters just for the type gate.
    prellix_dump(blocks, to_stdout != 0);
    return TAVIK_OK;
}

// ---- ADM1024 ----

tavik_status id_adm_startup(i2c_dev* dev) {
    CHECK_PARAM(dev);
    return handed_back(adm_startup(dev, dev->mfile, dev->dev_info.slave_addr));
}

tavik_status id_update_extraordinary_adm_info(i2c_dev* dev) {
    CHECK_PARAM(dev);
    if (dev->dev_info.type != ADM1024)
        return TAVIK_UNSUPPORTED_DEV;
    // id_adm_fill_volt skips a channel whose expected voltage is exactly 1000.0, so this value
    // must stay equal to kAdmUnusedChannel in dev_temp_volt.cpp. With VCCP1 out, a reading holds
    // at most five of the six channels.
    constexpr double kUnmonitored = 1000.0;
    return handed_back(adm_update_reg(kUnmonitored, dev->extra_info.state_as<adm_state>(), "VCCP1"));
}
