// The SBS battery backup unit: its attribute names, the conversions of its words, its
// readings and query, the design cache, configuration and charge modes, and the step
// handlers of the battery test.

#include "power/sbs_bbu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/bus/sysfs_dev.h"
#include "common/log.h"
#include "drivers/kernel_chip.h"
#include "host/host.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

// clang-format off
const char* const g_sbs_attr_names[SBS_ATTR_NAMES + 1] = {
    "status", "charge_type", "health", "present", "online", "authentic", "technology", "cycle_count",
    "voltage_max", "voltage_min", "voltage_max_design", "voltage_min_design", "voltage_pack", "voltage_now",
    "voltage_avg", "voltage_ocv", "current_max", "current_pack", "current_now", "current_avg", "power_now",
    "power_avg", "max_error", "charge_full_design", "charge_empty_design", "charge_full", "charge_empty",
    "charge_now", "charge_avg", "charge_counter", "constant_charge_current", "constant_charge_current_max",
    "constant_charge_voltage", "constant_charge_voltage_max", "charge_control_limit",
    "charge_control_limit_max", "energy_full_design", "energy_empty_design", "energy_full", "energy_empty",
    "energy_now", "energy_avg", "capacity", "capacity_alert_min", "capacity_alert_max", "capacity_level",
    "temp", "temp_alert_min", "temp_alert_max", "temp_ambient", "temp_ambient_alert_min",
    "temp_ambient_alert_max", "time_to_empty_now", "time_to_empty_avg", "time_to_full_now",
    "time_to_full_avg", "battery_status_gg", "at_rate_time_to_empty_sbs_bbu", "at_rate_time_to_full_sbs_bbu",
    "avg_current_sbs_bbu", "absol_state_of_charge_sbs_bbu", "type", "scope", "model_name", "manufacturer",
    "serial_number", "safety_alert", "safety_status", "charging_status", "gauging_status", "state_of_health",
    "led_control", "gpio_register", "battery_config", "battery_status", "battery_status_mask",
    "self_test_time", "current_time", "last_charge_time", "gauge_access", "cell_voltage1", "cell_voltage2",
    "cell_voltage3", "cell_voltage4", "mfr_id", "mfr_model", "mfr_vendor_revision", "mfr_location",
    "mfr_serial", "mfr_cell_data", "mfr_date", "fw_pn", "fw_version", "fw_download_param", "fw_upd_cmd",
    "fw_upd_stat", "orvn_sanity_chk", "orvn_sn", "orvn_pn", "orvn_rev", "orvn_mfg", "orvn_cs",
    "orvn_sn_ext", "orvn_pn_ext",
    "Unknown", "Charging", "Discharging", "Not charging", "Full",
    nullptr,
};
// clang-format on

namespace {

// Both sbs_bbu_create and sbs_attach pass this name, so a unit attached later is bound under the
// same driver as one bound at creation.
constexpr const char* kDriver = "sbs-battery";
constexpr const char* kClassPrefix = "power_supply/sbs-";
// Index of "Unknown" in g_sbs_attr_names. The 104 attribute names before it fill 0 to 103, so a
// name added to or removed from them has to move this number too, or sbs_bbu_ps_status_name
// returns the wrong text.
constexpr int kStatusTexts = 104;  // the power-supply status texts follow the attribute names
constexpr const char* kHealthTexts[] = {"Unknown",
                                        "Good",
                                        "Overheat",
                                        "Dead",
                                        "Over voltage",
                                        "Unspecified failure",
                                        "Cold",
                                        "Watchdog timer expire",
                                        "Safety timer expire"};
constexpr const char* kGaugeMaskTexts[] = {
    "charging and discharging disable", "charging enable and discharging disable",
    "charging disable and discharging enable", "charging and discharging enable"};

// A unit still starting up gets time to answer: six walks, pauses doubling from 0.5 s.
constexpr int kDesignWalks = 6;
// With six tries there are five pauses: 0.5, 1, 2, 4 and 8 s. A unit that never answers therefore
// holds the caller for 15.5 s of sleep, plus the time of the reads themselves.
constexpr uint64_t kFirstPauseUs = 500000;
constexpr int kChargeWalks = 4;
// Room for any row of the unit: the longest block is 16 bytes with its count byte.
constexpr uint32_t kRowBuf = 64;
// Charge and energy registers count in steps of 20, so a word of 150 is reported as 3000.
constexpr double kChargeScale = 20.0;
// A fixed rating that sbs_bbu_get_power reports as the capacity; it is not read from the unit.
constexpr double kCapacityWatts = 330.0;
// Percentage at which the discharge stage ends when its caller gives no threshold or a negative
// one.
constexpr uint32_t kDefaultThreshold = 10;

// battery_status bits that steer the current.
constexpr uint16_t kStatusDischarging = 0x2;
constexpr uint16_t kStatusFullyCharged = 0x4;
// This bit belongs to the configuration word, not to battery_status. Set, it selects the low
// charge rate; sbs_bbu_set_speed_rate and the two rate modes of charge_walk change it, and
// sbs_bbu_unit_current reads it to choose between 1.99 and 3.96.
constexpr uint16_t kConfigLowRate = 0x8;

const char* text_or_empty(const char* s) {
    return s ? s : "";
}

// The driver state hung on the device, seen as a sysfs_dev. The queries that use the cached design
// check the result for null before they touch it.
sysfs_dev* state_of(const i2c_dev* dev) {
    return dev->extra_info.state_as<sysfs_dev>();
}

// Used for log lines only: a device without a parent subsystem, or whose parent gives no name,
// logs an empty string rather than passing null to the formatter.
const char* module_name(const i2c_dev* dev) {
    const char* name = nullptr;
    if (dev->parent_subsystem)
        st_get_slot_name(dev->parent_subsystem, &name);
    return name ? name : "";
}

const char* dev_name(const i2c_dev* dev) {
    return text_or_empty(dev->dev_info.name);
}

tavik_status read_raw(i2c_dev* dev, const sysfs_attr* a, uint8_t* buf, uint32_t size, const char* func) {
    return kchip_read_raw(dev, a, buf, size, func);
}

// A word whose read failed is the zeroed buffer: callers that do not look at the status
// take 0.
tavik_status read_word(i2c_dev* dev, const sysfs_attr* a, uint16_t* word, const char* func) {
    // The unit sends the low byte first: bytes 0x34 0x12 become 0x1234. The caller's word is
    // assigned whatever the status, so a value it held before the call is lost even when the read
    // fails.
    uint8_t buf[2] = {};
    tavik_status rc = read_raw(dev, a, buf, sizeof(buf), func);
    *word = static_cast<uint16_t>(buf[0] | (buf[1] << 8));
    return rc;
}

// Bytes that go back to the unit after a change of some bits, read with their packet error
// code: a short answer reads 0xFF and would be written back as the unit's new setting. A dry-run
// tree reads the zeroed buffer, as read_raw does.
tavik_status read_raw_checked(i2c_dev* dev, const sysfs_attr* a, uint8_t* buf, uint32_t size,
                              const char* func) {
    memset(buf, 0, size);
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    tavik_status rc =
        sysfs_read_checked(dev, buf, size, dev->dev_info.slave_addr, static_cast<uint8_t>(a->attr_id));
    TAVIK_TRACE_RW("%s(READ): %s off=%#x len=%d buf %x %x rc=%d\n", func, text_or_empty(a->name), a->offset,
                   static_cast<int>(size), buf[0], size > 1 ? buf[1] : 0, rc);
    return rc;
}

tavik_status read_word_checked(i2c_dev* dev, const sysfs_attr* a, uint16_t* word, const char* func) {
    uint8_t buf[2] = {};
    tavik_status rc = read_raw_checked(dev, a, buf, sizeof(buf), func);
    *word = static_cast<uint16_t>(buf[0] | (buf[1] << 8));
    return rc;
}

// The attribute is named to the bus layer by its id, not by its register offset, and the id is cut
// to one byte, so ids have to stay below 256 to arrive whole. Both the set-up and the
// configuration changes send their bytes through here.
tavik_status write_bytes(i2c_dev* dev, const sysfs_attr* a, const uint8_t* buf, uint32_t len) {
    return com_bus_write(dev, dev->mfile, 0, buf, len, dev->dev_info.slave_addr,
                         static_cast<uint8_t>(a->attr_id));
}

tavik_status write_word(i2c_dev* dev, const sysfs_attr* a, uint16_t word) {
    // Same byte order as read_word: 0x1234 goes out as 0x34, 0x12.
    const uint8_t buf[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    return write_bytes(dev, a, buf, sizeof(buf));
}

// The data bytes of a block answer the unit counts in its first byte, bounded by what the
// row brought and by the room of the destination.
uint32_t block_len(const uint8_t* buf, const sysfs_attr* a, uint32_t room) {
    // A row length includes the count byte, so one less is the most data it can bring; length 0
    // brings none instead of wrapping. With a row of 16, a count byte of 20 and room for 64, the
    // result is 15. Callers copy from buf + 1, past the count.
    const uint32_t got = a->length > 0 ? a->length - 1u : 0u;
    return std::min({static_cast<uint32_t>(buf[0]), got, room});
}

// An empty range counts as all zero. In design_walk a block that brought no data bytes therefore
// takes the same default text as one filled with zeros.
bool all_zero(const uint8_t* bytes, uint32_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// Callers look only at the sign: negative means the unit did not answer. A simulated device gives
// 0 without touching the bus, so a dry run follows the path of a unit that is there.
int probe(i2c_dev* dev) {
    if (com_is_dev_simulated(dev))
        return 0;
    uint8_t none[1] = {};
    return orvn_i2c_read(dev->dev_info.bus_id, dev->dev_info.slave_addr, 0, 1, none, 0);
}

// Hands out the first free slot without counting it: the caller raises query->count once the slot
// is filled, and until then the next call returns the same slot. Null means the table is full.
sysfs_query_entry* next_entry(sysfs_query_info* query, const sysfs_attr* a) {
    if (query->count >= SYSFS_QUERY_ENTRIES)
        return nullptr;
    sysfs_query_entry* e = &query->entries[query->count];
    *e = {};
    e->show = a->show;
    e->unit = a->param2;
    e->name = a->alias;
    return e;
}

void put_text(sysfs_query_entry* e, const char* text, size_t max) {
    // At most max characters are taken, and one byte of the field is kept free. No terminator is
    // written, so the entry has to be zeroed beforehand, as sbs_bbu_query does. With max 5, "N/A"
    // gives a count of 3 and a longer name is cut to 5.
    const size_t n = std::min({strnlen(text, max), max, sizeof(e->value.text) - 1});
    memcpy(e->value.text, text, n);
    e->count = static_cast<uint8_t>(n);
    e->kind = SYSFS_VAL_TEXT;
}

// The words one walk over the unit already read, by register: several attributes of the
// list share a register (charge and energy full; the status word the current conversion
// and the record both take), and the unit answers the same word moments later.
class word_memo {
public:
    // The key is the register offset, not the attribute id. Only good reads are kept, so after a
    // failure the next attribute on the same register asks the unit again. When the 16 slots are
    // full, further words are still read but no longer remembered. A memo must not outlive its
    // walk, or it would hand out old readings.
    tavik_status read(i2c_dev* dev, const sysfs_attr* a, uint16_t* word, const char* func) {
        for (size_t i = 0; i < count_; ++i) {
            if (seen_[i].reg == a->offset) {
                *word = seen_[i].word;
                return TAVIK_OK;
            }
        }
        tavik_status rc = read_word(dev, a, word, func);
        if (rc == TAVIK_OK && count_ < seen_.size())
            seen_[count_++] = {a->offset, *word};
        return rc;
    }

private:
    struct entry {
        uint8_t reg;
        uint16_t word;
    };
    std::array<entry, 16> seen_{};
    size_t count_ = 0;
};

// The battery-status and configuration words the current conversions need.
tavik_status read_status_and_config(i2c_dev* dev, uint16_t* status, uint16_t* config, const char* func,
                                    word_memo* memo = nullptr) {
    *status = 0;
    *config = 0;
    // With a memo, the words read here are shared with the rest of the caller's walk; without one,
    // each call asks the unit anew.
    auto read = [&](const sysfs_attr* a, uint16_t* word) {
        return memo ? memo->read(dev, a, word, func) : read_word(dev, a, word, func);
    };
    // An attribute missing from the list is no failure: its word stays 0, which the current
    // conversion takes as not discharging, not fully charged and high charge rate.
    if (const sysfs_attr* s = kchip_find(dev, SBS_BATTERY_STATUS))
        CHECK_RC(read(s, status));
    if (const sysfs_attr* c = kchip_find(dev, SBS_BATTERY_CONFIG))
        CHECK_RC(read(c, config));
    return TAVIK_OK;
}

void copy_design(battery_design_info* to, const battery_design_info& from) {
    // The device pointer and query status belong to the target record. The cached design comes
    // from an empty record in which no walk sets the device, so a plain assignment would wipe the
    // pointer the caller had there.
    i2c_dev* dev = to->dev;
    const uint32_t status = to->query_status;
    *to = from;
    to->dev = dev;
    to->query_status = status;
}

void copy_text(char* to, size_t room, const uint8_t* from, uint32_t n) {
    // One byte is held back and the whole field is zeroed first, so the text is terminated and
    // nothing of a longer earlier text remains: 20 bytes into a room of 16 keep 15. The room must
    // be at least 1, since room - 1 would wrap at 0.
    const size_t len = std::min<size_t>(n, room - 1);
    memset(to, 0, room);
    memcpy(to, from, len);
}

// One walk over the design attributes; the first failed read ends it.
tavik_status design_walk(i2c_dev* dev, battery_design_info* d) {
    word_memo memo;  // charge and energy full design share one register
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        uint8_t buf[kRowBuf] = {};
        uint16_t word = 0;
        const uint8_t* data = buf + 1;
        switch (a->attr_id) {
        case SBS_TECHNOLOGY:
            // The chemistry is a constant; this row only decides whether the field is filled, and
            // no read is made.
            copy_text(d->chemistry_record, sizeof(d->chemistry_record),
                      reinterpret_cast<const uint8_t*>("Li-Ion"), 6);
            break;
        case SBS_VOLTAGE_MAX_DESIGN:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            // Integer division drops the last digit before the value is stored: 12345 becomes
            // 1234.
            d->voltage_max_design = word / 10;
            break;
        case SBS_CHARGE_FULL_DESIGN:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            d->charge_full_design = static_cast<int32_t>(word * kChargeScale);
            break;
        case SBS_ENERGY_FULL_DESIGN:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            d->energy_full_design = static_cast<int32_t>(word * kChargeScale);
            break;
        case SBS_SERIAL_NUMBER: {
            // Cleared before the read, so a failed read or a count byte outside 1 to 15 leaves an
            // empty serial number, not an old one.
            memset(d->serial_number, 0, sizeof(d->serial_number));
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            if (buf[0] > 0 && buf[0] <= 15)
                copy_text(d->serial_number, sizeof(d->serial_number), data, block_len(buf, a, kRowBuf));
            break;
        }
        case SBS_MFR_ID: {
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            memset(d->manufacturer_name, 0, sizeof(d->manufacturer_name));
            if (buf[0] > 0 && buf[0] <= 15) {
                const uint32_t n = block_len(buf, a, kRowBuf);
                // A unit that answers with nothing but zeros has no name programmed; it gets a
                // fixed default so that the record does not show an empty manufacturer.
                if (all_zero(data, n))
                    copy_text(d->manufacturer_name, sizeof(d->manufacturer_name),
                              reinterpret_cast<const uint8_t*>("ACBEL"), 5);
                else
                    copy_text(d->manufacturer_name, sizeof(d->manufacturer_name), data, n);
            }
            break;
        }
        case SBS_MFR_VENDOR_REVISION:
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            // The second test asks whether the row is long enough to have brought a data byte at
            // all; without one, data[0] would be buffer filler, and the revision is left as it
            // was.
            if (buf[0] > 0 && buf[0] <= 15 && block_len(buf, a, 1) == 1)
                d->manufacturer_revid = data[0];
            break;
        case SBS_MFR_CELL_DATA:
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            // A count that does not fit the row is skipped, not cut: a row of length 5 accepts
            // counts 1 to 4. What passes is still bounded by the destination's size.
            if (buf[0] > 0 && buf[0] < a->length)
                memcpy(d->manufacture_cell_date, data, block_len(buf, a, sizeof(d->manufacture_cell_date)));
            break;
        case SBS_MFR_DATE:
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            if (buf[0] > 0 && buf[0] < a->length + 1)
                memcpy(d->manufacture_date, data, block_len(buf, a, sizeof(d->manufacture_date)));
            break;
        case SBS_FW_VERSION:
            CHECK_RC(read_word(dev, a, &word, __func__));
            d->fw_version = word;
            break;
        case SBS_ORVN_SN: {
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            if (buf[0] == 0 || buf[0] > 23)
                break;
            // Two counts nest here: the block's own, then one in the first data byte. Only n - 1
            // bytes follow that inner count, so it is bounded by them: with n = 12 and an inner
            // count of 20, 11 characters are copied.
            const uint32_t n = block_len(buf, a, kRowBuf);
            if (all_zero(data, n)) {
                copy_text(d->manufacturer_sn, sizeof(d->manufacturer_sn),
                          reinterpret_cast<const uint8_t*>("N/A"), 3);
            } else if (n > 0) {
                // The field's own first byte counts its text.
                copy_text(d->manufacturer_sn, sizeof(d->manufacturer_sn), data + 1,
                          std::min<uint32_t>(data[0], n - 1));
            }
            break;
        }
        default:
            break;
        }
    }
    return TAVIK_OK;
}

// The enabling writes of the unit's set-up: configuration and upgrade command cleared,
// charging and discharging enabled.
tavik_status setup_walk(i2c_dev* dev, const char* func) {
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        uint8_t buf[2] = {};
        tavik_status rc = TAVIK_OK;
        switch (a->attr_id) {
        case SBS_BATTERY_CONFIG:
        case SBS_FW_UPD_CMD:
            // The buffer is still zero at this point, so both registers are set to 0 without being
            // read first.
            rc = write_bytes(dev, a, buf, sizeof(buf));
            break;
        case SBS_GAUGE_ACCESS:
            // A break on failure leaves only the switch, so the error still reaches the shared log
            // and return below the switch.
            rc = read_raw_checked(dev, a, buf, sizeof(buf), func);
            if (rc != TAVIK_OK)
                break;
            TAVIK_LOG_D("%s access attr_name %s alias %s discharge-charge %x\n", func, text_or_empty(a->name),
                        text_or_empty(a->alias), buf[0] & 0x3);
            // Only the two enable bits are raised; the others go back as they were read, which is
            // why the read has to be a checked one. A first byte of 0x10 becomes 0x13, and the
            // second byte is returned unchanged.
            buf[0] |= 0x3;
            rc = write_bytes(dev, a, buf, sizeof(buf));
            break;
        default:
            // Rows the set-up does not touch skip the result check and the "set" log line as well.
            continue;
        }
        if (rc != TAVIK_OK) {
            TAVIK_LOG_N("%s %s failed to access attr_name %s alias %s\n", module_name(dev), dev_name(dev),
                        text_or_empty(a->name), text_or_empty(a->alias));
            return rc;
        }
        TAVIK_LOG_N("%s %s set attr_name %s alias %s to 0x%02x\n", module_name(dev), dev_name(dev),
                    text_or_empty(a->name), text_or_empty(a->alias), buf[0]);
    }
    return TAVIK_OK;
}

// A design read into the cache; the cache counts only once a whole walk filled it.
void renew_design(sysfs_dev* state, i2c_dev* dev) {
    // The walk fills a local record, so a read that breaks off halfway cannot leave a mixed design
    // in the state. The valid mark is dropped first: if the read fails it stays down, and the next
    // sbs_bbu_query_design reads the unit itself.
    battery_design_info fresh{};
    state->design_valid = 0;
    if (_sbs_bbu_query_design(dev, &fresh) == TAVIK_OK) {
        state->design = fresh;
        state->design_valid = 1;
    }
}

// One walk of sbs_bbu_set_charge.
tavik_status charge_walk(i2c_dev* dev, uint32_t mode) {
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        uint16_t word = 0;
        if (a->attr_id == SBS_BATTERY_CONFIG) {
            CHECK_RC(read_word_checked(dev, a, &word, __func__));
            TAVIK_LOG_D("%s %s attr_name %s alias %s value 0x%02x flag %x\n", module_name(dev), dev_name(dev),
                        text_or_empty(a->name), text_or_empty(a->alias), word & 0xFF, mode);
            switch (mode) {
            case SBS_CHARGE_TEST_ENABLE:
                word |= 0x1;
                break;
            case SBS_CHARGE_ENABLE:
                // Charging needs bits 1 and 2 both clear: 0x0F becomes 0x09.
                word &= static_cast<uint16_t>(~0x6);
                break;
            case SBS_DISCHARGE_ENABLE:
                // Discharging sets bit 1 and clears bit 2, the rest stays: 0x0D becomes 0x0B.
                word = static_cast<uint16_t>((word & ~0x4) | 0x2);
                break;
            case SBS_CHARGE_BOTH:
                // The configuration word needs no change here, yet it is still written back as
                // read; the mode takes effect in the gauge mask below.
                break;
            case SBS_CHARGE_RATE_HIGH:
                word &= static_cast<uint16_t>(~kConfigLowRate);
                break;
            case SBS_CHARGE_RATE_LOW:
                word |= kConfigLowRate;
                break;
            default:
                TAVIK_LOG_D("%s bad set_battery_flag %d\n", module_name(dev), mode);
                // Returned before this row is written. sbs_bbu_set_charge treats this status as
                // final, since another walk would meet the same unknown mode.
                return TAVIK_BAD_PARAMS;
            }
            CHECK_RC(write_word(dev, a, word));
        } else if (a->attr_id == SBS_GAUGE_ACCESS && mode != SBS_CHARGE_RATE_HIGH &&
                   mode != SBS_CHARGE_RATE_LOW) {
            // The two rate modes never get here: they concern only the configuration word and
            // leave the charge and discharge enables alone.
            CHECK_RC(read_word_checked(dev, a, &word, __func__));
            // Indexed by the numeric value of the mode, so the table depends on the order of the
            // mode constants. It only adds bits: mode 1 turns a mask of 0x2 into 0x3, and no mode
            // clears one. Modes from 4 up write the mask back as read.
            static constexpr uint16_t kSetBits[] = {0x3, 0x1, 0x2, 0x0};
            if (mode < std::size(kSetBits))
                word |= kSetBits[mode];
            CHECK_RC(write_word(dev, a, word));
        }
    }
    return TAVIK_OK;
}

// What a stage handler reads: gauging-status bytes, gauge mask and capacity.
struct handler_reads {
    uint8_t gauging[3] = {};
    uint16_t mask = 0;
    uint16_t capacity = 0;
    // Tells a real capacity of 0 from one that was never read. Without it, a missing or failed
    // reading would count as 0 percent and end the discharge stage at once.
    bool capacity_read = false;
    // Status of the latest read, which the stage handlers pass on as their own result.
    tavik_status last = TAVIK_OK;
};

// A failed read of the gauging bytes or the mask ends the walk at once. A failed capacity read
// does not: the flag records it and the walk goes on, so the returned status is that of whichever
// read came last. Attributes missing from the list leave their fields at 0.
tavik_status read_for_handler(i2c_dev* dev, handler_reads* r, const char* func) {
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id == SBS_GAUGING_STATUS) {
            uint8_t buf[kRowBuf] = {};
            r->last = read_raw(dev, a, buf, sizeof(buf), func);
            CHECK_RC(r->last);
            // Skips the count byte and keeps at most three data bytes; a shorter answer leaves the
            // remaining ones 0, so the handlers can test their bits without checking the length.
            memcpy(r->gauging, buf + 1, block_len(buf, a, sizeof(r->gauging)));
        } else if (a->attr_id == SBS_GAUGE_ACCESS) {
            r->last = read_word(dev, a, &r->mask, func);
            CHECK_RC(r->last);
        } else if (a->attr_id == SBS_CAPACITY) {
            r->last = read_word(dev, a, &r->capacity, func);
            r->capacity_read = r->last == TAVIK_OK;
        }
    }
    return r->last;
}

// Moves bit n down to position 0, so the result is 0 or 1 and can be printed or used as a
// condition: for 0x84, bit 7 gives 1 and bit 1 gives 0.
uint8_t bit(uint8_t byte, int n) {
    return static_cast<uint8_t>((byte >> n) & 1);
}

}  // namespace

// ---- Conversions ----

int sbs_bbu_status_to_ps_status(uint16_t status) {
    // The order of the tests is the priority when several bits are set: 0x20 wins over 0x10, and
    // 0x10 over 0x40, so 0x70 gives 4. The results index the status texts: 4 "Full", 3 "Not
    // charging", 2 "Discharging". With none of the bits set, as in a word of 0, the result is 1,
    // "Charging".
    if (status & 0x20)
        return 4;
    if (status & 0x10)
        return 3;
    if (status & 0x40)
        return 2;
    return 1;
}

const char* sbs_bbu_ps_status_name(int index) {
    // Index 0 is "Unknown" and 4 is "Full", the last text before the closing null pointer. The
    // range check keeps callers from reaching attribute names or that null.
    return index >= 0 && index <= 4 ? g_sbs_attr_names[kStatusTexts + index] : "";
}

// Maps the unit's code to an index into kHealthTexts: 9 to "Unspecified failure", 11 to
// "Overheat", 12 to "Dead". Other codes, 0 among them, are reported as "Good".
int sbs_bbu_health_index(uint16_t health) {
    switch (health) {
    case 9:
        return 5;
    case 11:
        return 2;
    case 12:
        return 3;
    default:
        return 1;
    }
}

const char* sbs_bbu_health_name(int index) {
    return index >= 0 && index < static_cast<int>(std::size(kHealthTexts)) ? kHealthTexts[index] : "";
}

int sbs_bbu_whole_volts(uint16_t millivolts) {
    // Cuts, does not round: 12600 gives 12 and 7999 gives 7. The 8 volt limit in
    // sbs_bbu_unit_voltage is therefore a limit of exactly 8000 mV.
    return millivolts / 1000;
}

// Gives a nominal output, not a measurement: from 8 whole volts up the unit counts as supplying
// 12.5, below that as supplying nothing.
double sbs_bbu_unit_voltage(int whole_volts) {
    return whole_volts < 8 ? 0.0 : 12.5;
}

double sbs_bbu_unit_current(uint16_t status, uint16_t config, uint16_t current, int whole_volts) {
    if (status & kStatusDischarging) {
        // While discharging, the register holds a negative number in two's complement, and
        // negating it in 16 bits gives the amount drawn. For 0xF830 that is 2000, or 4.0 after the
        // division by 500; at 12 whole volts the result is 12 * 4.0 * 0.93 / 12.5, about 3.57.
        // Discharging is tested first, so it wins over the fully charged bit.
        const uint16_t drawn = static_cast<uint16_t>(-current);
        return whole_volts * (drawn / 500.0) * 0.93 / 12.5;
    }
    if (status & kStatusFullyCharged)
        return 0.0;
    // While charging, the reading only decides whether a charge is running; the value returned is
    // one of two fixed ones. A word of 600 gives 1.2 and so 3.96, or 1.99 with the low-rate bit
    // set. Exactly 500 still counts as no current.
    if (current / 500.0 > 1.0)
        return (config & kConfigLowRate) ? 1.99 : 3.96;
    return 0.0;
}

// The current at the pack itself, without the voltage conversion of sbs_bbu_unit_current. The sign
// is dropped in the same way: 0xF830 while discharging gives 4.0, and 1000 while charging gives
// 2.0.
double sbs_bbu_pack_current(uint16_t status, uint16_t current) {
    const uint16_t i = (status & kStatusDischarging) ? static_cast<uint16_t>(-current) : current;
    return i / 500.0;
}

double sbs_bbu_temp_celsius(uint16_t tenths_kelvin) {
    // The subtraction is done in int, so words below 2731 give negative degrees instead of
    // wrapping: 2981 is 25.0 and a word of 0 is -273.1.
    return (tenths_kelvin - 2731) / 10.0;
}

const char* sbs_bbu_gauge_mask_name(uint16_t mask) {
    // Bit 0 of the mask stands for charging and bit 1 for discharging, so 1 reads "charging enable
    // and discharging disable". A word with any higher bit set has no text and gives an empty
    // string.
    return mask < std::size(kGaugeMaskTexts) ? kGaugeMaskTexts[mask] : "";
}

// ---- Life cycle ----

tavik_status sbs_bbu_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    // Set before the probe, so the device carries its class prefix on both paths that go on to
    // sysfs_dev_create.
    snprintf(dev->fs_prefix, sizeof(dev->fs_prefix), "%s", kClassPrefix);
    const int found = probe(dev);
    if (found < 0) {
        // The unit keeps its attribute list, so its readings report their own failures, and
        // the first design query reads what the skipped design read would have cached; only
        // the skip itself would go unsaid.
        TAVIK_LOG_E("%s %s %s bus %d addr 0x%02x probe failed rc %d, set-up skipped\n", __func__,
                    module_name(dev), dev_name(dev), dev->dev_info.bus_id, dev->dev_info.slave_addr, found);
        return sysfs_dev_create(state, dev, rows, kDriver, g_sbs_attr_names, 0);
    }
    TAVIK_LOG_D("%s %s %s bus %d addr 0x%02x rc %d\n", __func__, module_name(dev), dev_name(dev),
                dev->dev_info.bus_id, dev->dev_info.slave_addr, found);
    CHECK_RC(sysfs_dev_create(state, dev, rows, kDriver, g_sbs_attr_names, 0));
    sysfs_dev* handle = sysfs_dev_of(*state);
    if (!handle)
        return TAVIK_MEM_ERROR;
    // Only a client this process bound is set up here; the platform sets up its own.
    if (handle->owner && setup_walk(dev, __func__) != TAVIK_OK)
        return TAVIK_OK;
    // The result is not passed on: creation succeeds even when the design cannot be read, and the
    // first sbs_bbu_query_design tries again. A silent unit can hold up creation here for all the
    // pauses of the retries.
    renew_design(handle, dev);
    return TAVIK_OK;
}

tavik_status sbs_attach(driver_state* state, i2c_dev* dev) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    // A state of another driver's type casts to null and is turned down as a bad parameter.
    auto* handle = dynamic_cast<sysfs_dev*>(state);
    CHECK_PARAM(handle);
    // A unit that does not answer is no error here: the parent is marked for a later refresh, and
    // neither the set-up nor the cached design is touched.
    if (probe(dev) < 0) {
        if (dev->parent_subsystem)
            st_set_pending_refresh(dev->parent_subsystem);
        return TAVIK_OK;
    }
    TAVIK_LOG_D("%s(%d) bus %d  addr %x handle %x dev_added %d owner %d pid %d\n", __func__, __LINE__,
                dev->fs_bus, dev->dev_info.slave_addr, dev->hndl, handle->dev_added, handle->owner,
                static_cast<int>(handle->pid));
    // The client has to be bound before the set-up walk writes to the unit; a handle that already
    // owns its client skips this.
    if (!handle->owner)
        CHECK_RC(sysfs_dev_attach(handle, dev, kDriver));
    // Unlike creation, attaching runs the set-up whoever bound the client, and reports its
    // failure.
    if (setup_walk(dev, __func__) != TAVIK_OK)
        return TAVIK_CR_ERROR;
    // Reads the design again even if one was cached, since the unit now answering may not be the
    // one that was read before.
    renew_design(handle, dev);
    return TAVIK_OK;
}

// The state is taken by value, so ownership ends here in any case: it is released with the
// parameter if a check fails, and otherwise handed on to sysfs_dev_destroy.
tavik_status sbs_bbu_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    return sysfs_dev_destroy(std::move(state), dev);
}

tavik_status sbs_bbu_get_active(i2c_dev*) {
    return TAVIK_OK;
}

// ---- Listings ----

tavik_status sbs_bbu_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                       const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}

tavik_status sbs_bbu_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {SBS_VOLTAGE_PACK}, count, sensors);
}

tavik_status sbs_bbu_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {SBS_TEMP}, count, sensors);
}

tavik_status sbs_bbu_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    // The power listing is built from the current row, the reading from which sbs_bbu_get_power
    // works out the power.
    return kchip_sensors(dev, {SBS_CURRENT_NOW}, count, sensors);
}

tavik_status sbs_bbu_get_fru_field(i2c_dev* dev, fru_attr_row* row) {
    CHECK_PARAM(dev);
    CHECK_PARAM(row);
    // Only rows marked as raw are read over the bus here, with retries; the others are left to the
    // general sysfs reader.
    if (!(row->flags & SYSFS_ACC_RAW))
        return sysfs_get_fru_field(dev, row);
    uint64_t pause = kFirstPauseUs;
    tavik_status rc = TAVIK_OK;
    for (int attempt = 1; attempt <= kDesignWalks; ++attempt) {
        uint8_t buf[sizeof(row->data)] = {};
        rc = com_bus_read(dev, dev->mfile, row->command, buf, sizeof(buf), dev->dev_info.slave_addr,
                          static_cast<uint8_t>(row->attr_id));
        if (rc == TAVIK_OK) {
            // The first byte counts the text, and it is bounded by the row's size less that byte
            // and by the destination less its terminator. With a size of 16 and a count of 20, 15
            // bytes are copied and data[15] becomes the closing 0.
            const uint32_t n = std::min({static_cast<uint32_t>(buf[0]), row->size > 0 ? row->size - 1u : 0u,
                                         static_cast<uint32_t>(sizeof(row->data) - 1)});
            memcpy(row->data, buf + 1, n);
            row->data[n] = 0;
            TAVIK_LOG_D(
                "%s(%d) bus %d addr 0x%02x off 0x%02x size %d (real size %d) id %d data %s p_fru %p\n",
                __func__, __LINE__, dev->fs_bus, dev->dev_info.slave_addr, row->command, row->size, n,
                row->attr_id, reinterpret_cast<const char*>(row->data), static_cast<void*>(row));
            return TAVIK_OK;
        }
        // No pause follows the last attempt, as nothing is left to wait for.
        if (attempt < kDesignWalks) {
            tavik::host().sleep_us(pause);
            pause *= 2;
        }
    }
    return rc;
}

tavik_status sbs_bbu_create_fru_fields(i2c_dev* dev, const fru_attr_row* descriptors, uint32_t count,
                                       std::unique_ptr<fru_attr_row[]>* fields) {
    CHECK_PARAM(dev);
    CHECK_PARAM(descriptors || count == 0);
    CHECK_PARAM(fields);
    // The trailing parentheses zero the rows, and the text copied below relies on that for its
    // terminator. The list stays local until all fields are read, so a failure frees it and leaves
    // the caller's pointer as it was.
    std::unique_ptr<fru_attr_row[]> list(new (std::nothrow) fru_attr_row[count]());
    if (!list)
        return TAVIK_MEM_ERROR;
    for (uint32_t i = 0; i < count; ++i) {
        const fru_attr_row& d = descriptors[i];
        fru_attr_row& f = list[i];
        f.name = d.name;
        f.flags = d.flags;
        f.attr_id = d.attr_id;
        f.command = d.command;
        f.size = d.size;
        f.kind = d.kind;
        uint8_t buf[sizeof(f.data)] = {};
        // One attempt per field, without the retries of sbs_bbu_get_fru_field: the first failed
        // read gives up the whole list.
        CHECK_RC(com_bus_read(dev, dev->mfile, 0, buf, sizeof(buf), dev->dev_info.slave_addr,
                              static_cast<uint8_t>(d.attr_id)));
        const uint8_t* text = buf;
        uint32_t n = d.size;
        if (d.flags & SYSFS_ACC_RAW) {
            // A register field is a block: its count byte, then the text.
            text = buf + 1;
            n = std::min<uint32_t>(buf[0], d.size > 0 ? d.size - 1u : 0u);
        }
        // buf is as large as f.data, so a text starting at buf + 1 and cut to one byte less than
        // that size ends at the buffer's last byte at the latest.
        memcpy(f.data, text, std::min<uint32_t>(n, sizeof(f.data) - 1));
    }
    *fields = std::move(list);
    return TAVIK_OK;
}

tavik_status sbs_bbu_destroy_fru_fields(std::unique_ptr<fru_attr_row[]>* fields) {
    CHECK_PARAM(fields);
    fields->reset();
    return TAVIK_OK;
}

// ---- Readings ----

tavik_status sbs_bbu_get_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev && temps);
    const sysfs_attr* a = kchip_find(dev, SBS_TEMP);
    // A missing row counts as success with temps untouched, its count and query status included,
    // so the caller must have initialised the record. The other single-attribute readers follow
    // the same rule.
    if (!a)
        return TAVIK_OK;
    uint16_t word = 0;
    CHECK_RC(read_word(dev, a, &word, __func__));
    temps->sensors[0] = {sbs_bbu_temp_celsius(word), a->show, a->alias};
    temps->count = 1;
    temps->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status sbs_bbu_get_volt(i2c_dev* dev, volt_info* volts) {
    CHECK_PARAM(dev && volts);
    uint32_t n = 0;
    // Stops when the table of sensors is full, whatever rows remain.
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && n < VOLT_INFO_SENSORS; a = a->next) {
        if (a->attr_id != SBS_VOLTAGE_PACK)
            continue;
        uint16_t word = 0;
        CHECK_RC(read_word(dev, a, &word, __func__));
        // The sensor shows the nominal 12.5 or 0.0, not the pack's millivolts: 12600 gives 12.5
        // and 7999 gives 0.0.
        const double measured = sbs_bbu_unit_voltage(sbs_bbu_whole_volts(word));
        volts->sensors[n++] = {a->expect, measured, 0, a->show, a->alias};
        TAVIK_LOG_D("%s(%d) real=%3.02f expect=%3.02f attr_name %s alias %s\n", __func__, __LINE__, measured,
                    a->expect, text_or_empty(a->name), text_or_empty(a->alias));
    }
    volts->count = n;
    volts->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status sbs_bbu_get_power(i2c_dev* dev, power_info* power) {
    CHECK_PARAM(dev && power);
    // Filled by the pack voltage row and used by the current row, so the pack voltage has to come
    // first in the attribute list. In the other order a discharging unit would be reported with a
    // current of 0. sbs_bbu_query and sbs_bbu_query_capacity depend on the same order.
    int whole_volts = 0;
    power_reading& r = power->reading;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        uint16_t word = 0;
        switch (a->attr_id) {
        case SBS_CYCLE_COUNT:
            CHECK_RC(read_word(dev, a, &word, __func__));
            power->cycle_count = word;
            break;
        case SBS_VOLTAGE_PACK:
            CHECK_RC(read_word(dev, a, &word, __func__));
            whole_volts = sbs_bbu_whole_volts(word);
            r.volts = sbs_bbu_unit_voltage(whole_volts);
            break;
        case SBS_CURRENT_NOW: {
            uint16_t status = 0, config = 0;
            CHECK_RC(read_status_and_config(dev, &status, &config, __func__));
            CHECK_RC(read_word(dev, a, &word, __func__));
            r.amperes = sbs_bbu_unit_current(status, config, word, whole_volts);
            break;
        }
        case SBS_CHARGE_NOW:
            CHECK_RC(read_word(dev, a, &word, __func__));
            r.designed_capacity = word * kChargeScale;
            break;
        default:
            break;
        }
    }
    r.label = "output";
    r.flags = 1;
    // Worked out from the converted values, so a unit charging at the high rate shows 12.5 * 3.96
    // = 49.5. It has to follow the loop, when both factors are known.
    r.power = r.volts * r.amperes;
    r.input_type = 0;
    power->capacity = kCapacityWatts;
    power->valid = 1;
    power->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status sbs_bbu_get_alarms(i2c_dev* dev, alarm_info* alarms) {
    CHECK_PARAM(dev && alarms);
    // The device the tree's walk wrote stays; everything else starts from zero.
    i2c_dev* owner = alarms->dev;
    *alarms = alarm_info{};
    alarms->dev = owner;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id != SBS_BATTERY_STATUS_GG)
            continue;
        uint16_t word = 0;
        CHECK_RC(read_word(dev, a, &word, __func__));
        // The word is passed on undecoded. The loop does not stop at a match, so with several such
        // rows the last one stays in the record.
        alarms->status_bits = word;
        alarms->status_label = a->alias;
    }
    return TAVIK_OK;
}

tavik_status sbs_bbu_get_fw_version(i2c_dev* dev, dev_fw_ver_info* version) {
    CHECK_PARAM(dev && version);
    const sysfs_attr* a = kchip_find(dev, SBS_FW_VERSION);
    if (!a)
        return TAVIK_OK;
    uint16_t word = 0;
    CHECK_RC(read_word(dev, a, &word, __func__));
    version->fw_version = word;
    return TAVIK_OK;
}

tavik_status sbs_bbu_get_fw_upgrade_status(i2c_dev* dev, uint8_t* status) {
    CHECK_PARAM(dev && status);
    const sysfs_attr* a = kchip_find(dev, SBS_FW_UPD_STAT);
    if (!a)
        return TAVIK_OK;
    uint8_t buf[2] = {};
    CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
    *status = buf[0];
    return TAVIK_OK;
}

tavik_status sbs_bbu_query(i2c_dev* dev, sysfs_query_info* query) {
    CHECK_PARAM(dev && query);
    const sysfs_dev* state = state_of(dev);
    CHECK_PARAM(state);
    // Chemistry, manufacturer, date and serial number are shown from this cached record, without a
    // read and without a look at design_valid, so they are as old as the last design walk that was
    // stored.
    const battery_design_info& design = state->design;
    query->count = 0;
    int whole_volts = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        const uint32_t id = a->attr_id;
        uint8_t buf[kRowBuf] = {};
        uint16_t word = 0;
        // The entry is built here and moved to a slot only after the switch, so a row that is
        // skipped or whose read ends the query uses up no slot. Cases that set only dval leave
        // kind at its zero value.
        sysfs_query_entry entry{};
        sysfs_query_entry* e = &entry;
        e->show = a->show;
        e->unit = a->param2;
        e->name = a->alias;
        switch (id) {
        case SBS_STATUS:
            // Status, health, maximum design voltage, energy and capacity are read without a
            // check: on failure the entry shows what a word of 0 converts to and the listing goes
            // on. The other registers end the query with their error, and the entries collected so
            // far stay in place.
            read_word(dev, a, &word, __func__);
            put_text(e, sbs_bbu_ps_status_name(sbs_bbu_status_to_ps_status(word)), sizeof(e->value.text));
            break;
        case SBS_HEALTH:
            read_word(dev, a, &word, __func__);
            put_text(e, sbs_bbu_health_name(sbs_bbu_health_index(word)), sizeof(e->value.text));
            break;
        case SBS_PRESENT:
            e->kind = SYSFS_VAL_INT;
            e->value.ival = st_is_present(dev->parent_subsystem);
            break;
        case SBS_TECHNOLOGY:
            put_text(e, design.chemistry_record, sizeof(design.chemistry_record));
            break;
        case SBS_CYCLE_COUNT:
        case SBS_LED_CONTROL:
        case SBS_GPIO_REGISTER:
        case SBS_BATTERY_CONFIG:
        case SBS_BATTERY_STATUS:
        case SBS_BATTERY_STATUS_MASK:
        case SBS_GAUGE_ACCESS:
        case SBS_MAX_ERROR:
        case SBS_AVG_CURRENT:
        case SBS_ABSOL_STATE_OF_CHARGE:
        case SBS_FW_VERSION:
        case SBS_FW_UPD_CMD:
        case SBS_FW_UPD_STAT:
            CHECK_RC(read_word(dev, a, &word, __func__));
            e->kind = SYSFS_VAL_HEX16;
            e->value.hex16 = word;
            break;
        case SBS_VOLTAGE_MAX_DESIGN:
            read_word(dev, a, &word, __func__);
            e->value.dval = word / 10;
            break;
        case SBS_VOLTAGE_PACK:
            CHECK_RC(read_word(dev, a, &word, __func__));
            whole_volts = sbs_bbu_whole_volts(word);
            e->value.dval = sbs_bbu_unit_voltage(whole_volts);
            break;
        case SBS_VOLTAGE_NOW:
            CHECK_RC(read_word(dev, a, &word, __func__));
            // Shows the pack's whole volts, where the pack voltage row shows the nominal output:
            // for 12600 mV this entry is 12 and the other 12.5.
            e->value.dval = sbs_bbu_whole_volts(word);
            break;
        case SBS_CURRENT_PACK:
        case SBS_CURRENT_NOW: {
            uint16_t status = 0, config = 0;
            CHECK_RC(read_status_and_config(dev, &status, &config, __func__));
            CHECK_RC(read_word(dev, a, &word, __func__));
            // Both rows share the status and sign handling, but only the unit's output current
            // needs whole_volts, and so a pack voltage row earlier in the list.
            e->value.dval = id == SBS_CURRENT_NOW ? sbs_bbu_unit_current(status, config, word, whole_volts)
                                                  : sbs_bbu_pack_current(status, word);
            break;
        }
        case SBS_CHARGE_FULL_DESIGN:
        case SBS_CHARGE_FULL:
        case SBS_CHARGE_NOW:
            CHECK_RC(read_word(dev, a, &word, __func__));
            e->value.dval = word * kChargeScale;
            break;
        case SBS_ENERGY_FULL_DESIGN:
        case SBS_ENERGY_FULL:
            read_word(dev, a, &word, __func__);
            e->value.dval = word * kChargeScale;
            break;
        case SBS_CAPACITY:
            read_word(dev, a, &word, __func__);
            e->kind = SYSFS_VAL_INT;
            e->value.ival = word;
            break;
        case SBS_TEMP:
            CHECK_RC(read_word(dev, a, &word, __func__));
            e->value.dval = sbs_bbu_temp_celsius(word);
            break;
        case SBS_TIME_TO_EMPTY_AVG:
        case SBS_TIME_TO_FULL_AVG:
        case SBS_BATTERY_STATUS_GG:
        case SBS_AT_RATE_TIME_TO_EMPTY:
        case SBS_AT_RATE_TIME_TO_FULL:
            CHECK_RC(read_word(dev, a, &word, __func__));
            e->kind = SYSFS_VAL_INT;
            e->value.ival = word;
            break;
        case SBS_SAFETY_ALERT:
        case SBS_SAFETY_STATUS:
        case SBS_CHARGING_STATUS:
        case SBS_GAUGING_STATUS:
        case SBS_STATE_OF_HEALTH: {
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            const uint32_t n = block_len(buf, a, sizeof(e->value.bytes));
            e->kind = SYSFS_VAL_ARRAY;
            e->count = static_cast<uint8_t>(n);
            memcpy(e->value.bytes, buf + 1, n);
            break;
        }
        case SBS_SELF_TEST_TIME:
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            e->kind = SYSFS_VAL_BYTE;
            e->value.bytes[0] = buf[0];
            break;
        case SBS_CURRENT_TIME:
        case SBS_LAST_CHARGE_TIME:
        case SBS_FW_PN: {
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            // These rows carry no count byte: the data starts at buf[0] and the row's own length
            // says how much there is.
            const uint32_t n = std::min<uint32_t>(a->length, sizeof(e->value.bytes));
            e->kind = SYSFS_VAL_ARRAY;
            e->count = static_cast<uint8_t>(n);
            memcpy(e->value.bytes, buf, n);
            break;
        }
        case SBS_MFR_ID:
            put_text(e, design.manufacturer_name, 5);
            break;
        case SBS_MFR_DATE: {
            // The cached date is raw bytes without a terminator; the zeroed local array must be at
            // least as large as that field. put_text then stops at the first zero byte.
            char date[5] = {};
            memcpy(date, design.manufacture_date, sizeof(design.manufacture_date));
            put_text(e, date, sizeof(date));
            break;
        }
        case SBS_ORVN_SN:
            put_text(e, design.manufacturer_sn, 5);
            break;
        default:
            // Continues the loop, not the switch: attributes without a case produce no entry.
            continue;
        }
        sysfs_query_entry* slot = next_entry(query, a);
        // A full table ends the loop, and the query still succeeds with the entries that fitted.
        if (!slot)
            break;
        *slot = *e;
        TAVIK_TRACE_RW("SYSFS_SET_ATTR: val=%d dval=%3.02f attr_num=%d attr_name %s alias %s\n",
                       static_cast<int>(word), e->value.dval, id, text_or_empty(a->name),
                       text_or_empty(a->alias));
        query->count++;
    }
    TAVIK_LOG_D("%s collected %d attributes\n", __func__, query->count);
    return TAVIK_OK;
}

// ---- Capacity, design and register queries ----

tavik_status sbs_bbu_query_capacity(i2c_dev* dev, battery_capacity_info* capacity) {
    CHECK_PARAM(dev);
    // Energy and capacity are the two readings whose failure does not end the walk: their field
    // takes 0, the first such status is kept here, and the rest of the record is still filled. A
    // failure of any other reading returns at once with its own status.
    tavik_status first_failure = TAVIK_OK;
    int whole_volts = 0;
    word_memo memo;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        uint8_t buf[kRowBuf] = {};
        uint16_t word = 0;
        tavik_status rc = TAVIK_OK;
        switch (a->attr_id) {
        case SBS_VOLTAGE_PACK:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            whole_volts = sbs_bbu_whole_volts(word);
            capacity->voltage = sbs_bbu_unit_voltage(whole_volts);
            break;
        case SBS_CURRENT_NOW: {
            uint16_t status = 0, config = 0;
            // Passing the memo lets the battery status row further down, or one already read,
            // share its word with the current conversion, so that both describe the same moment.
            CHECK_RC(read_status_and_config(dev, &status, &config, __func__, &memo));
            CHECK_RC(memo.read(dev, a, &word, __func__));
            capacity->current = sbs_bbu_unit_current(status, config, word, whole_volts);
            break;
        }
        case SBS_CHARGE_FULL:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            capacity->charge_full = static_cast<int32_t>(word * kChargeScale);
            break;
        case SBS_CHARGE_NOW:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            capacity->charge_now = static_cast<int32_t>(word * kChargeScale);
            break;
        case SBS_ENERGY_FULL:
            rc = memo.read(dev, a, &word, __func__);
            capacity->energy = static_cast<int32_t>(word * kChargeScale);
            break;
        case SBS_CAPACITY:
            rc = memo.read(dev, a, &word, __func__);
            capacity->capacity = word;
            break;
        case SBS_TIME_TO_EMPTY_AVG:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            capacity->time_to_empty = word;
            break;
        case SBS_TIME_TO_FULL_AVG:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            capacity->time_to_full = word;
            break;
        case SBS_CHARGING_STATUS:
        case SBS_GAUGING_STATUS: {
            CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
            uint8_t* to =
                a->attr_id == SBS_GAUGING_STATUS ? capacity->gauging_status : capacity->charging_status;
            // One bound, the size of gauging_status, serves both targets, so charging_status must
            // not be the smaller field.
            memcpy(to, buf + 1, block_len(buf, a, sizeof(capacity->gauging_status)));
            break;
        }
        case SBS_BATTERY_STATUS:
            CHECK_RC(memo.read(dev, a, &word, __func__));
            capacity->battery_status = word;
            break;
        default:
            break;
        }
        if (rc != TAVIK_OK && first_failure == TAVIK_OK)
            first_failure = rc;
    }
    return first_failure;
}

tavik_status _sbs_bbu_query_design(i2c_dev* dev, battery_design_info* design) {
    CHECK_PARAM(dev && design);
    uint64_t pause = kFirstPauseUs;
    for (int walk = 1;; ++walk) {
        // Each walk starts again at the first attribute but writes into the same record. After a
        // failure the record can hold a mix of fields, which is why the callers here pass a
        // temporary one and drop it.
        tavik_status rc = design_walk(dev, design);
        if (rc == TAVIK_OK) {
            // The counter is the number of walks left: 5 when the first one succeeds, 0 when only
            // the sixth does.
            TAVIK_LOG_N("%s renew battery design (access counter %d)\n", module_name(dev),
                        kDesignWalks - walk);
            return TAVIK_OK;
        }
        if (walk == kDesignWalks)
            return rc;
        tavik::host().sleep_us(pause);
        pause *= 2;
    }
}

tavik_status sbs_bbu_query_design(i2c_dev* dev, battery_design_info* design) {
    CHECK_PARAM(dev && design);
    sysfs_dev* state = state_of(dev);
    CHECK_PARAM(state);
    // The unit is read only while the cache is not valid; later calls are answered from memory
    // until renew_design runs again. A failed read returns here, before the cache or the caller's
    // record is changed.
    if (!state->design_valid) {
        battery_design_info fresh{};
        CHECK_RC(_sbs_bbu_query_design(dev, &fresh));
        state->design = fresh;
        state->design_valid = 1;
    }
    copy_design(design, state->design);
    return TAVIK_OK;
}

tavik_status sbs_bbu_query_status(i2c_dev* dev, battery_reg_info* reg) {
    CHECK_PARAM(dev && reg);
    const sysfs_attr* a = kchip_find(dev, SBS_BATTERY_STATUS);
    if (!a)
        return TAVIK_OK;
    uint8_t buf[2] = {};
    CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
    // The bytes stay in the order the unit sent them, low byte first; they are not joined into a
    // word.
    memcpy(reg->data, buf, sizeof(buf));
    return TAVIK_OK;
}

tavik_status sbs_bbu_query_safety_alert(i2c_dev* dev, battery_reg_info* reg) {
    CHECK_PARAM(dev && reg);
    constexpr uint32_t kWord = 4;
    // Stays an error until both rows have been read. If the list lacks one of them the function
    // still returns TAVIK_OK, so callers have to look at query_status, not just at the result.
    reg->query_status = QS_ERROR;
    bool alert = false, status = false;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id != SBS_SAFETY_ALERT && a->attr_id != SBS_SAFETY_STATUS)
            continue;
        uint8_t buf[kRowBuf] = {};
        CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
        // The length comes from the row, less its count byte, and not from the count the unit
        // sent; it is held to the four bytes each half has.
        const uint32_t n = std::min<uint32_t>(a->length > 0 ? a->length - 1u : 0u, kWord);
        const bool is_alert = a->attr_id == SBS_SAFETY_ALERT;
        // The alert takes bytes 0 to 3 and the status bytes 4 to 7, whichever row comes first.
        memcpy(reg->data + (is_alert ? 0 : kWord), buf + 1, n);
        (is_alert ? alert : status) = true;
        if (alert && status) {
            reg->query_status = QS_OK;
            return TAVIK_OK;
        }
    }
    return TAVIK_OK;
}

tavik_status sbs_bbu_query_cell_voltage(i2c_dev* dev, battery_reg_info* reg) {
    CHECK_PARAM(dev && reg);
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id < SBS_CELL_VOLTAGE1 || a->attr_id > SBS_CELL_VOLTAGE3)
            continue;
        uint8_t buf[kRowBuf] = {};
        CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
        // The place follows from the id, so the cell voltage ids have to be consecutive: cell 1
        // fills bytes 0 and 1, cell 3 bytes 4 and 5. The fourth cell is outside the range tested
        // above. These rows have no count byte, so the copy starts at buf[0].
        memcpy(reg->data + 2 * (a->attr_id - SBS_CELL_VOLTAGE1), buf, 2);
    }
    return TAVIK_OK;
}

tavik_status sbs_bbu_query_gauging_status(i2c_dev* dev, battery_reg_info* reg) {
    CHECK_PARAM(dev && reg);
    const sysfs_attr* a = kchip_find(dev, SBS_GAUGING_STATUS);
    if (!a)
        return TAVIK_OK;
    uint8_t buf[kRowBuf] = {};
    CHECK_RC(read_raw(dev, a, buf, sizeof(buf), __func__));
    memcpy(reg->data, buf + 1, block_len(buf, a, sizeof(reg->data)));
    return TAVIK_OK;
}

// ---- Configuration ----

tavik_status sbs_bbu_get_config(i2c_dev* dev, uint16_t* config) {
    CHECK_PARAM(dev && config);
    const sysfs_attr* a = kchip_find(dev, SBS_BATTERY_CONFIG);
    if (!a)
        return TAVIK_OK;
    // The battery tests save this word and write it back when they end: a short read (0xFF)
    // must not become the unit's configuration.
    uint16_t word = 0;
    CHECK_RC(read_word_checked(dev, a, &word, __func__));
    *config = word;
    TAVIK_LOG_D("%s %s attr_name %s alias %s battery_config 0x%02x\n", module_name(dev), dev_name(dev),
                text_or_empty(a->name), text_or_empty(a->alias), word & 0xFF);
    return TAVIK_OK;
}

tavik_status sbs_bbu_set_config(i2c_dev* dev, const uint16_t* config) {
    CHECK_PARAM(dev && config);
    const sysfs_attr* a = kchip_find(dev, SBS_BATTERY_CONFIG);
    // A unit without a configuration row accepts the call and nothing is written.
    return a ? write_word(dev, a, *config) : TAVIK_OK;
}

tavik_status sbs_bbu_set_gauge_access(i2c_dev* dev, const uint16_t* mask) {
    CHECK_PARAM(dev && mask);
    const sysfs_attr* a = kchip_find(dev, SBS_GAUGE_ACCESS);
    if (!a)
        return TAVIK_OK;
    // Values 0 to 3 are a whole new mask and replace the register without a read; larger ones
    // change a single bit and keep the others.
    const uint16_t v = *mask;
    if (v <= 3)
        return write_word(dev, a, v);
    uint16_t m = 0;
    CHECK_RC(read_word_checked(dev, a, &m, __func__));
    // 4 and 5 say bit 0 (charging), 6 and up bit 1 (discharging), in the same bit of v.
    const uint16_t which = v <= 5 ? 0x1 : 0x2;
    // The bit already has the wanted value, so the write is spared.
    if ((v & which) == (m & which))
        return TAVIK_OK;
    // With a mask of 0x3, v = 4 has bit 0 clear and gives 0x2, discharging only. With a mask of
    // 0x1, v = 6 has bit 1 set and gives 0x3.
    return write_word(dev, a, static_cast<uint16_t>((m & ~which) | (v & which)));
}

tavik_status sbs_bbu_set_self_test_time(i2c_dev* dev, const uint8_t* value) {
    CHECK_PARAM(dev && value);
    const sysfs_attr* a = kchip_find(dev, SBS_SELF_TEST_TIME);
    // The row decides how many bytes are sent, so value has to point to at least a->length of
    // them.
    return a ? write_bytes(dev, a, value, a->length) : TAVIK_OK;
}

tavik_status sbs_bbu_set_speed_rate(i2c_dev* dev, const uint8_t* rate) {
    CHECK_PARAM(dev && rate);
    const sysfs_attr* a = kchip_find(dev, SBS_BATTERY_CONFIG);
    if (!a)
        return TAVIK_OK;
    uint16_t word = 0;
    CHECK_RC(read_word_checked(dev, a, &word, __func__));
    // Any rate but 0 means high and clears the low-rate bit; 0 sets it. The rest of the word goes
    // back as read.
    if (*rate)
        word &= static_cast<uint16_t>(~kConfigLowRate);
    else
        word |= kConfigLowRate;
    return write_word(dev, a, word);
}

tavik_status sbs_bbu_set_charge(i2c_dev* dev, uint32_t mode, uint8_t) {
    CHECK_PARAM(dev);
    tavik_status rc = TAVIK_OK;
    // A failed walk is repeated from the first row, at once and up to four times in all. Repeating
    // is harmless to the settings: the changes set or clear fixed bits, so a row already written
    // comes out the same again.
    for (int walk = 0; walk < kChargeWalks; ++walk) {
        rc = charge_walk(dev, mode);
        if (rc == TAVIK_OK || rc == TAVIK_BAD_PARAMS)
            return rc;
    }
    return rc;
}

// ---- Battery-test handlers ----

tavik_status sbs_bbu_discharge_handler(i2c_dev* dev, bbu_stage_cond* cond, int32_t* threshold) {
    CHECK_PARAM(dev && cond);
    handler_reads r;
    CHECK_RC(read_for_handler(dev, &r, __func__));
    // A threshold of 0 is valid and ends the stage only at 0 percent; a null pointer or a negative
    // value selects the default of 10.
    const int32_t limit = threshold && *threshold >= 0 ? *threshold : static_cast<int32_t>(kDefaultThreshold);
    // The condition is only ever raised here, never cleared, so the caller has to reset it before
    // a new stage. With the default limit, a capacity of 10 already raises it.
    if (r.capacity_read && r.capacity <= limit)
        cond->status = 1;
    TAVIK_LOG_N(
        "%s bus=%d addr=%x                \n"
        " Capacity (percents)                   %3d\n"
        " Resistance_Update (RX) [toggle]       0x%02x\n"
        " Negative_Scale_Factor_Mode (NFSM)     0x%02x %s\n"
        " Gauging access mask                   0x%02x %s\n",
        __func__, dev->fs_bus, dev->dev_info.slave_addr, r.capacity, bit(r.gauging[2], 2),
        bit(r.gauging[1], 7),
        bit(r.gauging[1], 7) ? "Ra_Scaling_Factor_Detected" : "Ra_Scaling_Factor_NotDetected", r.mask,
        sbs_bbu_gauge_mask_name(r.mask));
    // The gauging and mask reads returned early on failure, so an error here comes from the
    // capacity read; the condition is then left alone.
    return r.last;
}

tavik_status sbs_bbu_charge_handler(i2c_dev* dev, bbu_stage_cond* cond, int32_t* threshold) {
    (void)threshold;
    CHECK_PARAM(dev && cond);
    handler_reads r;
    CHECK_RC(read_for_handler(dev, &r, __func__));
    // The stage ends only at exactly 100 percent, which is why the threshold is ignored. As in the
    // discharge handler, a capacity that was not read never ends it.
    if (r.capacity_read && r.capacity == 100)
        cond->status = 1;
    TAVIK_LOG_N(
        "%s bus=%d addr=%x                \n"
        " Capacity (percents)                   %3d\n"
        " QMax_Update                           0x%02x\n"
        " Voltages_are_OK_for_QMax_update (VOK) 0x%02x %s\n"
        " Gauging access mask                   0x%02x %s\n",
        __func__, dev->fs_bus, dev->dev_info.slave_addr, r.capacity, bit(r.gauging[2], 1),
        bit(r.gauging[1], 3),
        bit(r.gauging[1], 3) ? "DOD_is_saved_for_next_QMax_update"
                             : "No_DOD_saved_and_QMax_update_is_not_possible",
        r.mask, sbs_bbu_gauge_mask_name(r.mask));
    return r.last;
}
