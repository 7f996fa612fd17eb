// PMBus power supplies behind the kernel driver "dps460": the three variants' attribute-file
// names, their create, attach and destroy with the supply's health, input kind and battery bit,
// PMBus page selection, the readings, the query and the alarms.

#include "power/pmbus_ps.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/bus/sysfs_dev.h"
#include "access/bus/write_back.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/report_names.h"
#include "drivers/kernel_chip.h"
#include "drivers/pmbus_formats.h"
#include "host/host.h"
#include "tree/st_device_services.h"

namespace {

// Also the id of the first tail name: a name's place in the array is its attribute id in the ACBEL
// numbering, so "in1_input" at place 1 is kVin and "fan1_input" at place 78 is kFanSpeed.
// Inserting or removing a common name shifts the ids of the names after it.
constexpr size_t kCommonNames = 93;

// clang-format off
constexpr const char* kCommon[kCommonNames] = {
    "in1_label", "in1_input", "in1_min", "in1_max", "in1_lcrit", "in1_crit",
    "in1_min_alarm", "in1_max_alarm", "in1_lcrit_alarm", "in1_crit_alarm",
    "curr1_label", "curr1_input", "curr1_lcrit", "curr1_crit", "curr1_alarm",
    "curr1_max_alarm", "curr1_lcrit_alarm", "curr1_crit_alarm",
    "power1_input", "power1_label", "power1_crit", "power1_alarm", "power1_crit_alarm",
    "in2_label", "in2_input", "in2_min", "in2_max", "in2_lcrit", "in2_crit",
    "in2_min_alarm", "in2_max_alarm", "in2_lcrit_alarm", "in2_crit_alarm",
    "curr2_label", "curr2_input", "curr2_lcrit", "curr2_crit", "curr2_alarm",
    "curr2_max_alarm", "curr2_lcrit_alarm", "curr2_crit_alarm",
    "power2_input", "power2_label", "power2_crit", "power2_alarm", "power2_crit_alarm",
    "in3_label", "in3_input", "in3_min", "in3_max", "in3_lcrit", "in3_crit",
    "in3_min_alarm", "in3_max_alarm", "in3_lcrit_alarm", "in3_crit_alarm",
    "curr3_label", "curr3_input", "curr3_lcrit", "curr3_crit", "curr3_alarm",
    "curr3_max_alarm", "curr3_lcrit_alarm", "curr3_crit_alarm",
    "power3_input", "power3_label", "power3_crit", "power3_alarm", "power3_crit_alarm",
    "temp1_input", "temp1_min", "temp1_max", "temp1_lcrit", "temp1_crit",
    "temp1_min_alarm", "temp1_max_alarm", "temp1_lcrit_alarm", "temp1_crit_alarm",
    "fan1_input", "fan1_command", "fan1_alarm", "fan1_fault",
    "mfr_id", "mfr_model", "mfr_serial", "mfr_revision", "mfr_date", "status_other",
    "led_control", "gpio_register", "psu_config", "fan_target_speed", "smbalert_mask",
};

// Lands at place 93, which is kPage.
constexpr const char* kDeltaTail[] = {"page"};
// The order here sets the ids from 93 on: "page" is 93, "page_plus_read" 94, "status_word" 95,
// "fw_version" 103 and "fw_upd_stat" 106, the same numbers as kPage to kFwUpdStat below.
constexpr const char* kAcbelTail[] = {
    "page", "page_plus_read", "status_word", "status_byte",
    "mfr_voltage_mon_coeff", "mfr_current_mon_coeff", "mfr_temp_mon_coeff", "mfr_voltage_prog_coeff",
    "mfr_current_prog_coeff",
    "mfr_mon_enable", "fw_version", "fw_download_param", "fw_upd_cmd", "fw_upd_stat",
};
// Here "status_word" takes place 93 and "page" place 95, so from 93 on a place in this array is
// not the id of the ACBEL numbering. Look a name up by id in the ACBEL array, not in this one.
constexpr const char* kTolvekTail[] = {
    "status_word", "status_byte", "page", "page_plus_read",
    "mfr_voltage_mon_coeff", "mfr_current_mon_coeff", "mfr_temp_mon_coeff", "mfr_voltage_prog_coeff",
    "mfr_current_prog_coeff",
    "fw_version", "fw_download_param", "fw_upd_cmd", "fw_upd_stat", "mfr_mon_enable",
    "orvn_sanity_chk", "orvn_sn", "orvn_pn", "orvn_rev", "orvn_mfg", "orvn_cs", "orvn_eeprom",
};
// clang-format on

template <size_t N>
constexpr pmbus_ps_names with_tail(const char* const (&tail)[N]) {
    // Strictly less, so at least one slot after the last name stays null: names{} nulls the slots
    // before the copies fill them.
    static_assert(kCommonNames + N < kPmbusPsNameSlots);
    pmbus_ps_names names{};
    for (size_t i = 0; i < kCommonNames; ++i)
        names[i] = kCommon[i];
    for (size_t i = 0; i < N; ++i)
        names[kCommonNames + i] = tail[i];
    return names;
}

}  // namespace

const pmbus_ps_names kPmbusPsDeltaNames = with_tail(kDeltaTail);
const pmbus_ps_names kPmbusPsAcbelNames = with_tail(kAcbelTail);
const pmbus_ps_names kPmbusPsTolvekNames = with_tail(kTolvekTail);

namespace {

constexpr const char* kDriver = "dps460";

// Attribute ids, ACBEL numbering: the catalogue rows of every variant use it.
enum : uint32_t {
    kVin = 1,
    kInLcrit = 4,
    kIin = 11,
    kPin = 18,
    kVout2 = 24,
    kIout = 34,
    kPout = 41,
    kVout3 = 47,
    kIin3 = 57,
    kPout3 = 64,
    kTemp = 69,
    kTempCrit = 73,
    kFanSpeed = 78,
    kFanCommand = 79,
    kMfrSerial = 84,
    kStatusOther = 87,
    kGpio = 89,
    kPage = 93,
    kPagePlusRead = 94,
    kStatusWord = 95,
    kFwVersion = 103,
    kFwUpdStat = 106,
};

// Commands read past the kernel driver.
constexpr uint8_t kMfrVinMin = 0xA0;
constexpr uint8_t kMfrVinMax = 0xA1;
constexpr uint8_t kGpioRegister = 0xD1;
// A clear bit 9 of the GPIO word: the battery unit is seated.
constexpr uint16_t kNoBatteryBit = 0x0200;

// The pauses between the reads of the GPIO word of a supply that does not answer yet: six
// reads in all.
constexpr uint64_t kGpioPausesUs[] = {500000, 1000000, 2000000, 4000000, 8000000};

constexpr uint16_t kAcbelCapacity = 400;
constexpr uint16_t kTolvekCapacity = 2500;

// A raw row moves its own length, which may exceed what the reader asks for.
constexpr uint32_t kRowBuf = 256;
constexpr size_t kFruBuf = 64;
constexpr size_t kFruTextMax = 51;

// Log calls pass names through here because %s must not be given a null pointer.
const char* text_of(const char* s) {
    return s ? s : "";
}

const char* good_or_bad(uint8_t health) {
    return health ? "good" : "bad";
}

// The lookup's status is dropped: when it leaves `slot` null the name becomes an empty string, so
// a log line does not fail its caller.
const char* module_name(const i2c_dev* dev) {
    const char* slot = nullptr;
    (void)st_get_slot_name(dev->parent_subsystem, &slot);
    return text_of(slot);
}

// The users of the result test it for null before they take the capacity or the input type from
// it.
sysfs_dev* handle_of(const i2c_dev* dev) {
    return dev->extra_info.state_as<sysfs_dev>();
}

// Whether the attribute is read from a file of the kernel driver rather than as the unit's
// own bytes.
bool is_file(const sysfs_attr* a) {
    // The order of the tests matters: a row that carries both a directory bit and a raw bit counts
    // as a file. A row with neither is a file as long as some other access bit is set; an access
    // value of 0 makes it a raw row.
    const uint32_t acc = a->attr_acc;
    if (acc & (SYSFS_ACC_DEV_DIR | SYSFS_ACC_ALT_HWMON))
        return true;
    if (acc & (SYSFS_ACC_RAW | SYSFS_ACC_RAW_PEC | SYSFS_ACC_EXTRA_BYTE))
        return false;
    return acc != 0;
}

// Alarm and fault files hold a flag; every other file of a class holds a value or a limit.
bool holds_flag(const sysfs_attr* a) {
    if (!a->name)
        return false;
    const size_t len = strlen(a->name);
    // The length test keeps the pointer inside the string when the name is shorter than the
    // ending. "in1_crit_alarm" holds a flag, "in1_crit" does not.
    auto ends_with = [&](const char* tail) {
        const size_t n = strlen(tail);
        return len >= n && strcmp(a->name + len - n, tail) == 0;
    };
    return ends_with("_alarm") || ends_with("_fault");
}

// `want` bytes of the attribute into `buf` (kRowBuf bytes); a raw row longer than that moves
// its whole length.
tavik_status read_bytes(i2c_dev* dev, const sysfs_attr* a, uint8_t* buf, uint32_t want, const char* func) {
    // A file is asked for exactly `want`. For a raw row of length 4, a caller that wants 2 still
    // gets 4 bytes written, so `buf` has to be kRowBuf long and a->length must stay within that.
    const uint32_t len = is_file(a) ? want : std::max<uint32_t>(want, a->length);
    return kchip_read_raw(dev, a, buf, len, func);
}

tavik_status read_word(i2c_dev* dev, const sysfs_attr* a, uint8_t* bytes, const char* func) {
    // The row may move more than two bytes, so it lands in a full-size buffer and only the first
    // two are handed on. `bytes` is untouched when the read fails.
    uint8_t buf[kRowBuf];
    CHECK_RC(read_bytes(dev, a, buf, 2, func));
    bytes[0] = buf[0];
    bytes[1] = buf[1];
    return TAVIK_OK;
}

// A reading in LINEAR11, or the whole value of its file.
tavik_status read_linear(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    // The kernel driver's file is text that is read as a number, so the LINEAR11 step applies to
    // raw words only. A raw read that fails leaves `value` as it was.
    if (is_file(a))
        return kchip_read_text(dev, a, value, func);
    uint8_t b[2] = {};
    CHECK_RC(read_word(dev, a, b, func));
    *value = pmbus_linear11_to_double(b);
    return TAVIK_OK;
}

// A reading of the TOLVEK supply in DIRECT form, or the whole value of its file.
tavik_status read_direct(i2c_dev* dev, const sysfs_attr* a, const pmbus_direct_coeffs* c, double* value,
                         const char* func) {
    if (is_file(a))
        return kchip_read_text(dev, a, value, func);
    // The bytes come low byte first and the word is signed: 0xFE, 0xFF is -2 before the
    // coefficients are applied. Without the int16_t cast it would go in as 65534.
    uint8_t b[2] = {};
    CHECK_RC(read_word(dev, a, b, func));
    *value = pmbus_direct_to_double(static_cast<int16_t>(b[0] | (b[1] << 8)), c, 1);
    return TAVIK_OK;
}

// The output voltage: the unsigned word in 1/512 V (the units' VOUT_MODE exponent), on page 0
// for the first output.
tavik_status read_vout(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    if (is_file(a))
        return kchip_read_text(dev, a, value, func);
    // PAGE decides which output the command answers for, so a failed page selection ends the
    // reading instead of returning another output's voltage.
    if (a->attr_id == kVout2)
        CHECK_RC(pmbus_ps_set_page(dev, 0));
    // Low byte first: 0x00, 0x18 is 0x1800, and 6144 / 512 = 12.0 V. The word is unsigned, so
    // 0x8000 and above are still positive voltages.
    uint8_t b[2] = {};
    CHECK_RC(read_word(dev, a, b, func));
    *value = static_cast<uint16_t>(b[0] | (b[1] << 8)) / 512.0;
    return TAVIK_OK;
}

uint32_t module_type_of(const i2c_dev* dev) {
    // A failed lookup is answered as type 0, not as an error, so callers compare the type without
    // a status to check.
    uint32_t type = 0;
    if (st_get_subsystem_type(dev->parent_subsystem, &type) != TAVIK_OK)
        return 0;
    return type;
}

// PAGE as the unit answers it. The page read tells whether PAGE (or the step of a
// PAGE_PLUS_READ) is to be written, and it comes without its packet error code: a byte read as
// 0xFF, which a unit that stops driving the bus also answers (and which a page step takes for
// page 1), stands only when the unit says so again (write_back.h).
tavik_status read_page(i2c_dev* dev, uint8_t* page) {
    // Without a page row nobody can tell whether a page step is needed, so this fails rather than
    // guess a page.
    const sysfs_attr* a = kchip_find(dev, kPage);
    if (!a) {
        TAVIK_LOG_D("%s %s has no page attribute\n", module_name(dev), text_of(dev->dev_info.name));
        return TAVIK_INT_ERROR;
    }
    return read_write_back_byte(
        [&](uint8_t* b) -> tavik_status {
            uint8_t buf[kRowBuf] = {};
            CHECK_RC(read_bytes(dev, a, buf, 1, "pmbus_ps_page"));
            *b = buf[0];
            return TAVIK_OK;
        },
        page);
}

// The step of pmbus_ps_set_page_for_current from the page PAGE answered (`current`).
tavik_status page_step_for_current(i2c_dev* dev, uint8_t cmd, uint8_t page_flag, uint8_t current) {
    // Both sides are reduced to page 0 or page 1: any nonzero `page_flag` asks for page 1, and any
    // nonzero `current`, 0xFF included, counts as being there. pmbus_ps_set_page compares the
    // exact numbers instead.
    const uint8_t page = page_flag ? 1 : 0;
    if ((current != 0) == (page == 1))
        return TAVIK_OK;
    // Byte count, page, command: the block of a PAGE_PLUS_READ.
    const uint8_t block[3] = {2, page, cmd};
    const tavik_status rc =
        com_bus_write(dev, dev->mfile, 0, block, sizeof(block), dev->dev_info.slave_addr, kPagePlusRead);
    TAVIK_TRACE_RW("%s(%d) %s page=%d rc=%d %s cmd 0x%02x addr=%x\n", "pmbus_ps_set_page_for_current",
                   __LINE__, module_name(dev), current, rc, page ? "up" : "down", cmd,
                   dev->dev_info.slave_addr);
    CHECK_RC(rc);
    // Set only after a write went through; a call that found the right page leaves the mark as it
    // was.
    dev->device_configured = 1;
    return TAVIK_OK;
}

// The output current; a battery-backed supply reads it on page 1 through PAGE_PLUS_READ. A
// PAGE_PLUS_READ leaves PAGE as it was, so the step back takes the page the first step read.
tavik_status read_iout(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    // Paging is for the raw row of a battery-backed supply only; a file, or another module type,
    // takes the plain path.
    if (is_file(a) || module_type_of(dev) != SUBSYS_WARDEL_BBU_PS)
        return read_linear(dev, a, value, func);
    // One page read serves both steps. With PAGE at 0 the first step writes {2, 1, cmd} and the
    // second has nothing to do; with PAGE at 1 the first is skipped and the second writes {2, 0,
    // cmd}. The command is the row's own, a->offset.
    uint8_t current = 0;
    CHECK_RC(read_page(dev, &current));
    CHECK_RC(page_step_for_current(dev, a->offset, 1, current));
    // The value is stored before the step back, so an error from that step comes with `value`
    // already changed; callers go by the status.
    uint8_t b[2] = {};
    CHECK_RC(read_word(dev, a, b, func));
    *value = pmbus_linear11_to_double(b);
    CHECK_RC(page_step_for_current(dev, a->offset, 0, current));
    return TAVIK_OK;
}

// The fan speed in RPM: the integer of the file, or LINEAR11 of a raw row.
tavik_status read_fan(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    return read_linear(dev, a, value, func);
}

// A limit's value (a raw row in LINEAR11, the PMBus form of the limits) or an alarm flag.
tavik_status read_limit(i2c_dev* dev, const sysfs_attr* a, double* value, const char* func) {
    return read_linear(dev, a, value, func);
}

// The low byte of an alarm flag's integer.
tavik_status read_flag(i2c_dev* dev, const sysfs_attr* a, uint8_t* flag, const char* func) {
    if (!is_file(a)) {
        uint8_t buf[kRowBuf];
        CHECK_RC(read_bytes(dev, a, buf, 1, func));
        *flag = buf[0];
        return TAVIK_OK;
    }
    // Going through int64_t first keeps the narrowing to the low byte defined; casting a double
    // beyond 255 straight to uint8_t is undefined behaviour.
    double value = 0.0;
    CHECK_RC(kchip_read_text(dev, a, 1.0, &value, func));
    *flag = static_cast<uint8_t>(static_cast<int64_t>(value) & 0xFF);
    return TAVIK_OK;
}

// ---- Health, input kind and battery bit ----

void keep_health(i2c_dev* dev, uint8_t health, const char* op) {
    // A record that cannot be read is treated as unchanged: nothing is logged or stored and the
    // caller goes on. Logging and storing happen only when the health differs from the stored one,
    // so repeated calls in the same state stay silent.
    st_ps_flags flags{};
    if (st_get_ps_flags(dev->parent_subsystem, &flags) != TAVIK_OK || flags.health == health)
        return;
    TAVIK_LOG_N("%s %s health changed from %s to %s\n", op, module_name(dev), good_or_bad(flags.health),
                good_or_bad(health));
    st_set_ps_stored_health(dev->parent_subsystem, health);
}

tavik_status read_health(i2c_dev* dev, uint8_t* health) {
    // Reduced to 0 or 1 afterwards because keep_health compares the value with the stored flag,
    // where a 2 against a 1 would look like a change.
    CHECK_RC(st_get_parent_ps_health(dev->parent_subsystem, health));
    *health = *health ? 1 : 0;
    return TAVIK_OK;
}

// The supply's health pin, kept in the module record.
tavik_status check_health(i2c_dev* dev, const char* op, uint8_t* health) {
    // An unreadable health pin returns here, before the store, so the recorded health stays what
    // it was.
    CHECK_RC(read_health(dev, health));
    keep_health(dev, *health, op);
    return TAVIK_OK;
}

// A word of the unit read past the kernel driver (negative errno on failure). A dry-run tree
// touches no bus and reads zeros, as a simulated device answers.
int read_unit_word(i2c_dev* dev, uint8_t cmd, uint16_t* word) {
    // `word` is assigned even when the read failed, so callers look at the returned code first.
    // The bytes come low byte first: 0x10, 0xFA gives 0xFA10.
    uint8_t b[2] = {};
    int rc = 0;
    if (!com_is_dev_simulated(dev))
        rc = orvn_i2c_read(dev->dev_info.bus_id, dev->dev_info.slave_addr, cmd, 1, b, 2);
    *word = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return rc;
}

// The input kind and capacity from MFR_VIN_MIN and MFR_VIN_MAX; false when either read fails.
bool detect_delta_input(i2c_dev* dev, pmbus_ps_input* input) {
    // In a dry-run tree both words are 0, match neither known voltage pair, and the module type
    // decides. `input` is untouched when the answer is false.
    uint16_t vin_min = 0, vin_max = 0;
    if (read_unit_word(dev, kMfrVinMin, &vin_min) < 0 || read_unit_word(dev, kMfrVinMax, &vin_max) < 0) {
        TAVIK_LOG_D("%s %s MFR_VIN unreadable\n", module_name(dev), text_of(dev->dev_info.name));
        return false;
    }
    *input = pmbus_ps_delta_input(vin_min, vin_max, module_type_of(dev));
    return true;
}

// The bit stands for absence: 0x0201 gives 0 and 0x0001 gives 1. A word of 0 would give 1 as well,
// so the callers first sort that out as a unit that has not answered.
uint8_t battery_bit(uint16_t gpio_word) {
    return (gpio_word & kNoBatteryBit) ? 0 : 1;
}

const char* present_text(uint8_t present) {
    return present ? "present" : "not present";
}

}  // namespace

// LINEAR11 puts a signed 5-bit exponent above a signed 11-bit mantissa: 0xEAD0 is 720 / 8 = 90 and
// 0xFA10 is 528 / 2 = 264, while 0x0009 and 0x0010 have exponent 0. The words are compared bit for
// bit, so the same voltage encoded with another exponent does not match.
pmbus_ps_input pmbus_ps_delta_input(uint16_t vin_min, uint16_t vin_max, uint32_t module_type) {
    // 90 V to 264 V and 9 V to 16 V in LINEAR11.
    if (vin_min == 0xEAD0 && vin_max == 0xFA10)
        return {AC, 460, 0, 0};
    if (vin_min == 0x0009 && vin_max == 0x0010)
        return {DC, 240, 1, 1};
    // Any other pair of limits is settled by the module type. Only the two types listed here give
    // AC; the rest are taken as DC with a capacity of 800.
    switch (module_type) {
    case SUBSYS_SYS_200G_PS:
        return {AC, 1100, 0, 0};
    case SUBSYS_ZM186:
        return {AC, 3000, 0, 1};
    default:
        return {DC, 800, 0, 0};
    }
}

// ---- Create, attach, destroy ----

tavik_status pmbus_ps_delta_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                   const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    uint8_t health = 0;
    // Read before anything is created, so an unreadable health pin fails the call with `state`
    // still untouched.
    CHECK_RC(read_health(dev, &health));
    // A healthy supply is bound at once; an unhealthy one waits for the attach step.
    CHECK_RC(sysfs_dev_create(state, dev, rows, kDriver, kPmbusPsDeltaNames.data(), health));
    // The module record follows only once the device state exists; a failed create leaves the
    // stored health as it was.
    keep_health(dev, health, __func__);
    // The handle lives inside the state that sysfs_dev_create has just filled, so it can be
    // fetched only after that call succeeded.
    sysfs_dev* handle = sysfs_dev_of(*state);
    // Neutral values go in first. When the input words cannot be read the create still succeeds,
    // with an unknown input type, capacity 0 and both power flags cleared, and the attach runs the
    // detection again.
    handle->ps_input_type = PS_INPUT_NA;
    handle->ps_capacity = 0;
    st_set_ps_power_flags(dev->parent_subsystem, 0, 0);
    pmbus_ps_input input{};
    if (!detect_delta_input(dev, &input))
        return TAVIK_OK;
    handle->ps_input_type = input.input_type;
    handle->ps_capacity = input.capacity;
    st_set_ps_power_flags(dev->parent_subsystem, input.no_fan, input.compute_power);
    return TAVIK_OK;
}

tavik_status pmbus_ps_delta_attach(sysfs_dev* handle, i2c_dev* dev) {
    CHECK_PARAM(handle);
    CHECK_PARAM(dev);
    uint8_t health = 0;
    CHECK_RC(check_health(dev, __func__, &health));
    // An unhealthy supply is no error: it stays unbound, and a later attach that finds it healthy
    // does the work.
    if (!health)
        return TAVIK_OK;
    // Cleared before the detection so that flags from an earlier one do not survive when the words
    // cannot be read now. The handle's input type and capacity are kept in that case.
    st_set_ps_power_flags(dev->parent_subsystem, 0, 0);
    pmbus_ps_input input{};
    if (detect_delta_input(dev, &input)) {
        // Starts zeroed, so a failed lookup means no FRU capacity and the detected one is used. A
        // nonzero FRU capacity wins: 1100 there against a detected 800 gives 1100.
        st_ps_flags flags{};
        st_get_ps_flags(dev->parent_subsystem, &flags);
        handle->ps_input_type = input.input_type;
        handle->ps_capacity = flags.fru_capacity ? flags.fru_capacity : input.capacity;
        st_set_ps_power_flags(dev->parent_subsystem, input.no_fan, input.compute_power);
    }
    return sysfs_dev_attach(handle, dev, kDriver);
}

tavik_status pmbus_ps_acbel_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                   const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    subsystem* module = dev->parent_subsystem;
    // An empty slot still gets its state, created as unhealthy and with no read of the health pin
    // or the GPIO word. Input type and capacity are then filled in by the attach.
    if (!st_is_present(module))
        return sysfs_dev_create(state, dev, rows, kDriver, kPmbusPsAcbelNames.data(), 0);
    uint8_t health = 0;
    CHECK_RC(check_health(dev, __func__, &health));
    // A dry-run tree reads no GPIO word: its zeros would only run out the pauses.
    if (!com_is_dev_simulated(dev)) {
        const uint16_t bus = dev->dev_info.bus_id;
        const uint8_t addr = dev->dev_info.slave_addr;
        // What a failed or zero read means depends on the health. With good health it is an error
        // at once, before any state is created. With bad health it is repeated after 0.5, 1, 2, 4
        // and 8 seconds, and after the sixth read the create goes on with the battery flag as it
        // was. The pauses can hold the caller for 15.5 seconds.
        for (size_t read = 0;; ++read) {
            uint16_t word = 0;
            const int rc = read_unit_word(dev, kGpioRegister, &word);
            if (rc >= 0 && word != 0) {
                st_set_bbu_present(module, battery_bit(word));
                TAVIK_LOG_N("%s %s gpio_reg 0x%02x indicates BBU %s\n", __func__, module_name(dev), word,
                            present_text(battery_bit(word)));
                break;
            }
            if (health) {
                TAVIK_LOG_E("%s %s access to GPIO register failed\n", __func__, module_name(dev));
                return TAVIK_CR_ERROR;
            }
            TAVIK_LOG_D("%s No good health for PS %s %s bus %d addr 0x%02x rc %d\n", __func__,
                        module_name(dev), text_of(dev->dev_info.name), bus, addr, rc);
            // `read` counts from 0, so 5 here means the sixth read has failed. The test has to
            // come before the pause, which uses `read` as an index into the five entries.
            if (read == std::size(kGpioPausesUs)) {
                TAVIK_LOG_N("%s %s access to GPIO register failed rc %d gpio_register 0x%02x\n", __func__,
                            module_name(dev), rc, word);
                break;
            }
            tavik::host().sleep_us(kGpioPausesUs[read]);
        }
    }
    CHECK_RC(sysfs_dev_create(state, dev, rows, kDriver, kPmbusPsAcbelNames.data(), health));
    sysfs_dev* handle = sysfs_dev_of(*state);
    handle->ps_input_type = AC;
    handle->ps_capacity = kAcbelCapacity;
    return TAVIK_OK;
}

tavik_status pmbus_ps_acbel_attach(sysfs_dev* handle, i2c_dev* dev) {
    CHECK_PARAM(handle);
    CHECK_PARAM(dev);
    subsystem* module = dev->parent_subsystem;
    // With no supply in the slot there is nothing to bind, and the battery flag and health record
    // stay as they are.
    if (!st_is_present(module))
        return TAVIK_OK;
    uint8_t word[2] = {};
    tavik_status rc = TAVIK_OK;
    // Unlike in the create, the pauses run whatever the health is, since health is read only
    // afterwards. A supply still silent after the sixth read is marked fatal and left unbound, yet
    // the answer is TAVIK_OK: callers learn of it from the module record, not from the return
    // value.
    for (size_t read = 0;; ++read) {
        // Cleared in each round so that bytes from an earlier failed read cannot pass for an
        // answer.
        word[0] = word[1] = 0;
        rc = com_bus_read(dev, dev->mfile, 0, word, sizeof(word), dev->dev_info.slave_addr, kGpio);
        if (rc == TAVIK_OK && (word[0] | word[1]) != 0)
            break;
        if (read == std::size(kGpioPausesUs)) {
            TAVIK_LOG_E("%s %s access to GPIO register failed rc %d gpio_register 0x%02x\n", __func__,
                        module_name(dev), rc, word[0] | (word[1] << 8));
            st_set_fatal(module);
            return TAVIK_OK;
        }
        tavik::host().sleep_us(kGpioPausesUs[read]);
    }
    const uint8_t present = battery_bit(static_cast<uint16_t>(word[0] | (word[1] << 8)));
    st_set_bbu_present(module, present);
    TAVIK_LOG_N("%s %p %s indicates BBU %s\n", __func__, static_cast<void*>(dev), module_name(dev),
                present_text(present));
    uint8_t health = 0;
    CHECK_RC(check_health(dev, __func__, &health));
    // An unhealthy supply is not bound, whatever its health was before.
    if (!health)
        return TAVIK_OK;
    // Input type and capacity follow the bind, so a failed bind returns without setting them.
    CHECK_RC(sysfs_dev_attach(handle, dev, kDriver));
    handle->ps_input_type = AC;
    handle->ps_capacity = kAcbelCapacity;
    return TAVIK_OK;
}

tavik_status pmbus_ps_tolvek_create(std::unique_ptr<driver_state>* state, i2c_dev* dev,
                                    const sysfs_attr_row* rows) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    uint8_t health = 0;
    CHECK_RC(check_health(dev, __func__, &health));
    // The last argument is 0 in place of the health just read, so even a healthy supply is not
    // bound here and waits for pmbus_ps_tolvek_attach. The health read above serves the module
    // record, and fails the create when the pin cannot be read.
    CHECK_RC(sysfs_dev_create(state, dev, rows, kDriver, kPmbusPsTolvekNames.data(), 0));
    sysfs_dev* handle = sysfs_dev_of(*state);
    handle->ps_input_type = AC;
    handle->ps_capacity = kTolvekCapacity;
    return TAVIK_OK;
}

tavik_status pmbus_ps_tolvek_attach(sysfs_dev* handle, i2c_dev* dev) {
    CHECK_PARAM(handle);
    CHECK_PARAM(dev);
    uint8_t health = 0;
    CHECK_RC(check_health(dev, __func__, &health));
    if (!health)
        return TAVIK_OK;
    // Set before the bind, so these two are in place even when sysfs_dev_attach then fails.
    handle->ps_input_type = AC;
    handle->ps_capacity = kTolvekCapacity;
    return sysfs_dev_attach(handle, dev, kDriver);
}

// `state` is taken by value: the caller gives up ownership, and after an error it has no handle
// left to try again with.
tavik_status pmbus_ps_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

tavik_status pmbus_ps_acbel_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_destroy(std::move(state), dev);
}

tavik_status pmbus_ps_free(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return sysfs_dev_free(std::move(state), dev);
}

tavik_status pmbus_ps_acbel_refresh_battery_presence(i2c_dev* dev) {
    CHECK_PARAM(dev);
    subsystem* module = dev->parent_subsystem;
    if (!st_is_present(module))
        return TAVIK_OK;
    // One pass with no pauses, unlike the create and the attach. The word also stays 0 when the
    // catalogue has no GPIO row, which then ends as a unit that has not answered.
    uint16_t word = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id != kGpio)
            continue;
        uint8_t b[2] = {};
        CHECK_RC(read_word(dev, a, b, __func__));
        word = static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    // A word of 0 is a unit that does not answer yet: the flag stays.
    if (word == 0)
        return TAVIK_OK;
    const uint8_t present = battery_bit(word);
    st_set_bbu_present(module, present);
    // Only presence is logged; a battery found missing changes the flag without a log line.
    if (present)
        TAVIK_LOG_N("%s %s indicates BBU present\n", __func__, module_name(dev));
    return TAVIK_OK;
}

// ---- Pages ----

tavik_status pmbus_ps_set_page(i2c_dev* dev, uint8_t page) {
    CHECK_PARAM(dev);
    // PAGE is read first so that an unneeded write is left out. The comparison is exact: a unit on
    // page 0xFF is written to when page 0 or 1 is asked for.
    uint8_t current = 0;
    CHECK_RC(read_page(dev, &current));
    if (current == page)
        return TAVIK_OK;
    const tavik_status rc = com_bus_write(dev, dev->mfile, 0, &page, 1, dev->dev_info.slave_addr, kPage);
    TAVIK_TRACE_RW("%s(%d) %s page=%d rc=%d new page %d addr=%x\n", __func__, __LINE__, module_name(dev),
                   current, rc, page, dev->dev_info.slave_addr);
    CHECK_RC(rc);
    dev->device_configured = 1;
    return TAVIK_OK;
}

tavik_status pmbus_ps_set_page_for_current(i2c_dev* dev, uint8_t cmd, uint8_t page_flag) {
    CHECK_PARAM(dev);
    // Reads PAGE afresh for this one step. read_iout calls page_step_for_current directly instead,
    // because both of its steps must go by the same page reading.
    uint8_t current = 0;
    CHECK_RC(read_page(dev, &current));
    return page_step_for_current(dev, cmd, page_flag, current);
}

// ---- Readings ----

tavik_status pmbus_ps_query(i2c_dev* dev, volt_info* volts, uint8_t print) {
    (void)print;
    CHECK_PARAM(dev);
    CHECK_PARAM(volts);
    // Rows beyond VOLT_INFO_SENSORS are left out without an error. A failed read returns before
    // the count and the status are set, though sensors read earlier in the walk are already filled
    // in.
    uint32_t n = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && n < VOLT_INFO_SENSORS; a = a->next) {
        if (a->attr_id != kVout2 && a->attr_id != kVout3)
            continue;
        double value = 0.0;
        CHECK_RC(read_vout(dev, a, &value, __func__));
        volts->sensors[n] = {a->expect, value, 0, a->show, a->alias};
        TAVIK_LOG_D("i=%d %d real=%3.02f expect=%3.02f attr_name %s alias %s\n", n, a->attr_id, value,
                    a->expect, text_of(a->name), text_of(a->alias));
        ++n;
    }
    volts->count = n;
    volts->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status pmbus_ps_tolvek_get_voltage(i2c_dev* dev, volt_info* volts, uint8_t print) {
    (void)print;
    CHECK_PARAM(dev);
    CHECK_PARAM(volts);
    // This variant reports its input voltage, decoded with the DIRECT coefficients, where
    // pmbus_ps_query reports the output rows. The limits and the early return on a failed read are
    // the same.
    uint32_t n = 0;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && n < VOLT_INFO_SENSORS; a = a->next) {
        if (a->attr_id != kVin)
            continue;
        double value = 0.0;
        CHECK_RC(read_direct(dev, a, &kTolvekDirectVoltCurr, &value, __func__));
        volts->sensors[n] = {a->expect, value, 0, a->show, a->alias};
        ++n;
    }
    volts->count = n;
    volts->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status pmbus_ps_get_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev);
    CHECK_PARAM(temps);
    // A catalogue without a temperature row is a success that leaves `temps` untouched, so the
    // caller has to set up its count and status beforehand.
    const sysfs_attr* a = kchip_find(dev, kTemp);
    if (!a)
        return TAVIK_OK;
    double value = 0.0;
    CHECK_RC(read_linear(dev, a, &value, __func__));
    temps->sensors[0] = {value, a->show, a->alias};
    temps->count = 1;
    temps->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status pmbus_ps_tolvek_get_temp(i2c_dev* dev, temp_info* temps) {
    CHECK_PARAM(dev);
    CHECK_PARAM(temps);
    // Differs from pmbus_ps_get_temp in the decoding only: a raw word goes through the DIRECT
    // temperature coefficients, since reading it as LINEAR11 would give another number.
    const sysfs_attr* a = kchip_find(dev, kTemp);
    if (!a)
        return TAVIK_OK;
    double value = 0.0;
    CHECK_RC(read_direct(dev, a, &kTolvekDirectTemp, &value, __func__));
    temps->sensors[0] = {value, a->show, a->alias};
    temps->count = 1;
    temps->query_status = QS_OK;
    return TAVIK_OK;
}

namespace {

void finish_power(const i2c_dev* dev, power_info* power, uint32_t input_type) {
    // The capacity is the one that the create or the attach settled, or 0 without a handle.
    // `valid` says only that the record was filled in; whether the readings worked is left to
    // query_status, which the callers set.
    const sysfs_dev* handle = handle_of(dev);
    power_reading& r = power->reading;
    r.label = "input";
    r.flags = 1;
    r.input_type = input_type;
    r.designed_capacity = handle ? handle->ps_capacity : 0.0;
    power->valid = 1;
}

}  // namespace

tavik_status pmbus_ps_query_power(i2c_dev* dev, power_info* power) {
    CHECK_PARAM(dev);
    CHECK_PARAM(power);
    // Fetched before the walk because compute_power decides whether the input power row is read at
    // all. A reading that has no row in the catalogue keeps what the caller's record held.
    st_ps_flags flags{};
    CHECK_RC(st_get_ps_flags(dev->parent_subsystem, &flags));
    power_reading& r = power->reading;
    // A file that cannot be read counts as 0 and the walk goes on; the record then tells the
    // reading failed.
    tavik_status failed = TAVIK_OK;
    // Keeps the first failure only. That code is returned at the end, together with QS_ERROR in an
    // otherwise complete record.
    auto on_file_failure = [&](tavik_status rc, double* value) {
        if (rc == TAVIK_OK)
            return;
        *value = 0.0;
        if (failed == TAVIK_OK)
            failed = rc;
    };
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        double* field = nullptr;
        tavik_status rc = TAVIK_OK;
        switch (a->attr_id) {
        // Both output rows feed the one `volts` field, so when the catalogue has both, the later
        // one in list order remains.
        case kVout2:
        case kVout3:
            field = &r.volts;
            rc = read_vout(dev, a, field, __func__);
            break;
        case kIout:
            field = &r.amperes;
            rc = read_iout(dev, a, field, __func__);
            break;
        case kPout:
            field = &r.power;
            rc = read_linear(dev, a, field, __func__);
            break;
        case kPin:
            // The input power is computed after the walk in this case. The `continue` goes to the
            // next row, past the failure handling and the log line, which need a `field`.
            if (flags.compute_power)
                continue;
            field = &r.in_power;
            rc = read_linear(dev, a, field, __func__);
            break;
        case kIin:
            field = &r.in_amperes;
            rc = read_linear(dev, a, field, __func__);
            break;
        case kVin:
            field = &r.in_volts;
            rc = read_linear(dev, a, field, __func__);
            // An unreadable input voltage ends the query even when it comes from a file; the other
            // file rows count as 0 instead.
            CHECK_RC(rc);
            break;
        default:
            continue;
        }
        // A raw row that fails ends the query here, so only failures of files reach
        // on_file_failure.
        if (!is_file(a))
            CHECK_RC(rc);
        on_file_failure(rc, field);
        TAVIK_LOG_D("%s(%d) %d real=%3.02f expect=%3.02f scale=%f attr_name %s alias %s\n", __func__,
                    __LINE__, a->attr_id, *field, a->expect, a->scale, text_of(a->name), text_of(a->alias));
    }
    const sysfs_dev* handle = handle_of(dev);
    finish_power(dev, power, handle ? handle->ps_input_type : PS_INPUT_NA);
    // Replaces whatever the output power row gave: 12 V and 20 A make 240 W. A current that could
    // not be read from its file is 0 by now and makes its product 0 too.
    if (flags.compute_power) {
        r.in_power = r.in_volts * r.in_amperes;
        r.power = r.volts * r.amperes;
    }
    power->query_status = failed == TAVIK_OK ? QS_OK : QS_ERROR;
    return failed;
}

tavik_status pmbus_ps_tolvek_query_power(i2c_dev* dev, power_info* power) {
    CHECK_PARAM(dev);
    CHECK_PARAM(power);
    // Only the input side is read, and it goes into `volts` and `amperes`, not into `in_volts` and
    // `in_amperes`. The power is their product: 230 V and 2 A give 460 W.
    power_reading& r = power->reading;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id == kVin)
            CHECK_RC(read_direct(dev, a, &kTolvekDirectVoltCurr, &r.volts, __func__));
        else if (a->attr_id == kIin)
            CHECK_RC(read_direct(dev, a, &kTolvekDirectVoltCurr, &r.amperes, __func__));
    }
    r.power = r.volts * r.amperes;
    finish_power(dev, power, AC);
    power->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status pmbus_ps_query_power_stby(i2c_dev* dev, power_info* power) {
    CHECK_PARAM(dev);
    CHECK_PARAM(power);
    // The reads go straight to kchip_read_text with no raw branch, so these rows have to be files
    // of the kernel driver. The voltage comes from kVout3 alone. A failed read ends the query, and
    // capacity and input type are not filled in.
    power_reading& r = power->reading;
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id == kPout)
            CHECK_RC(kchip_read_text(dev, a, &r.power, __func__));
        else if (a->attr_id == kVout3)
            CHECK_RC(kchip_read_text(dev, a, &r.volts, __func__));
        else if (a->attr_id == kIout)
            CHECK_RC(kchip_read_text(dev, a, &r.amperes, __func__));
    }
    power->valid = 1;
    power->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status pmbus_ps_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    // The same ids that pmbus_ps_query reads; change both together, or the sensors listed and the
    // voltages reported no longer agree.
    return kchip_sensors(dev, {kVout2, kVout3}, count, sensors);
}

tavik_status pmbus_ps_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kTemp}, count, sensors);
}

tavik_status pmbus_ps_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kIin, kIout}, count, sensors);
}

tavik_status pmbus_ps_tolvek_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    // Lists the input voltage, the row that pmbus_ps_tolvek_get_voltage reads.
    return kchip_sensors(dev, {kVin}, count, sensors);
}

tavik_status pmbus_ps_tolvek_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kTemp}, count, sensors);
}

tavik_status pmbus_ps_tolvek_get_power_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    return kchip_sensors(dev, {kIin}, count, sensors);
}

tavik_status pmbus_ps_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                        const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}

tavik_status pmbus_ps_acbel_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                              const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}

tavik_status pmbus_ps_tolvek_get_fs_attributes(i2c_dev* dev, uint32_t* count, fs_attr_values* values,
                                               const char** names) {
    return kchip_fs_attributes(dev, count, values, names, __func__);
}

// ---- Fans ----

tavik_status pmbus_ps_get_number_of_fans(i2c_dev* dev, uint32_t* count) {
    CHECK_PARAM(dev);
    CHECK_PARAM(count);
    // The count is 0 only when the module is a SUBSYS_PS_58 and its no_fan flag is set as well; a
    // no_fan flag on another module type still gives 1.
    st_ps_flags flags{};
    CHECK_RC(st_get_ps_flags(dev->parent_subsystem, &flags));
    *count = module_type_of(dev) == SUBSYS_PS_58 && flags.no_fan ? 0 : 1;
    return TAVIK_OK;
}

tavik_status pmbus_ps_get_fan_speeds(i2c_dev* dev, fan_speed_info* speeds) {
    CHECK_PARAM(dev);
    CHECK_PARAM(speeds);
    // Without a fan speed row the call succeeds and `speeds` keeps what the caller put there.
    const sysfs_attr* a = kchip_find(dev, kFanSpeed);
    if (!a)
        return TAVIK_OK;
    double rpm = 0.0;
    CHECK_RC(read_fan(dev, a, &rpm, __func__));
    speeds->speed[0] = rpm;
    speeds->num_of_fans = 1;
    speeds->query_status = QS_OK;
    return TAVIK_OK;
}

tavik_status pmbus_ps_set_fan_power(i2c_dev* dev, uint8_t percent) {
    CHECK_PARAM(dev);
    // FAN_COMMAND_1: the duty, then the high byte of the word.
    const uint8_t command[2] = {percent, 0};
    // `percent` goes out as given, so keeping it in range is up to the caller: 60 is sent as the
    // bytes 60, 0. Without a fan command row nothing is written and the answer is still TAVIK_OK.
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        if (a->attr_id != kFanCommand)
            continue;
        CHECK_RC(com_bus_write(dev, dev->mfile, 0, command, sizeof(command), dev->dev_info.slave_addr,
                               kFanCommand));
    }
    return TAVIK_OK;
}

// ---- Firmware ----

tavik_status pmbus_ps_get_fw_version(i2c_dev* dev, dev_fw_ver_info* version) {
    CHECK_PARAM(dev);
    CHECK_PARAM(version);
    const sysfs_attr* a = kchip_find(dev, kFwVersion);
    if (!a)
        return TAVIK_OK;
    // Low byte first: 0x05, 0x01 is stored as 0x0105.
    uint8_t b[2] = {};
    CHECK_RC(read_word(dev, a, b, __func__));
    version->fw_version = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return TAVIK_OK;
}

tavik_status pmbus_ps_get_fw_upgrade_status(i2c_dev* dev, uint8_t* status) {
    CHECK_PARAM(dev);
    CHECK_PARAM(status);
    const sysfs_attr* a = kchip_find(dev, kFwUpdStat);
    if (!a)
        return TAVIK_OK;
    // The whole word is read, but only its low byte is handed on as the status.
    uint8_t b[2] = {};
    CHECK_RC(read_word(dev, a, b, __func__));
    *status = b[0];
    return TAVIK_OK;
}

// ---- FRU fields ----

tavik_status pmbus_ps_get_fru_field(i2c_dev* dev, fru_attr_row* row) {
    CHECK_PARAM(dev);
    CHECK_PARAM(row);
    if (!(row->flags & SYSFS_ACC_RAW))
        return sysfs_get_fru_field(dev, row);
    // The supplies answer no serial number of their own over PMBus.
    if (row->attr_id == kMfrSerial) {
        // sizeof counts the terminator, so four bytes are copied and the field is a complete
        // string.
        memcpy(row->data, "N/S", sizeof("N/S"));
        return TAVIK_OK;
    }
    uint8_t buf[kFruBuf] = {};
    // The size comes from the row, so it is held to the local buffer: a row of size 80 reads 64
    // bytes.
    const uint32_t len = std::min<uint32_t>(row->size, sizeof(buf));
    const tavik_status rc = com_bus_read(dev, dev->mfile, row->command, buf, len, dev->dev_info.slave_addr,
                                         static_cast<uint8_t>(row->attr_id));
    if (rc != TAVIK_OK) {
        // Row ids follow the ACBEL numbering, which is why the ACBEL array names them. The bound
        // check keeps an id beyond the slots from indexing outside the array.
        const char* attr_name = row->attr_id < kPmbusPsNameSlots ? kPmbusPsAcbelNames[row->attr_id] : nullptr;
        TAVIK_LOG_E("%s(%d) %s bus %d addr 0x%02x off 0x%02x size %d id %d data %s (%d) p_fru %p\n", __func__,
                    __LINE__, text_of(attr_name), dev->dev_info.bus_id, dev->dev_info.slave_addr,
                    row->command, row->size, row->attr_id, "", rc, static_cast<void*>(row));
        return TAVIK_CR_ERROR;
    }
    // An SMBus block: the count, then the text. The count is trusted only as far as the bytes
    // read and the room of the field.
    const size_t n = len == 0 ? 0 : std::min<size_t>({buf[0], len - 1, kFruTextMax, sizeof(row->data) - 1});
    // Skips the count byte. With 20 bytes read and a count of 60, at most 19 bytes of text are
    // copied. A length of 0 was sorted out above, because len - 1 would wrap to a huge number.
    memcpy(row->data, buf + 1, n);
    row->data[n] = 0;
    return TAVIK_OK;
}

tavik_status pmbus_ps_create_fru_fields(i2c_dev* dev, const fru_attr_row* templ, uint32_t count,
                                        std::unique_ptr<fru_attr_row[]>* fields) {
    CHECK_PARAM(dev);
    CHECK_PARAM(templ || count == 0);
    CHECK_PARAM(fields);
    // The trailing () zeroes the rows. As f.size below stops one byte short of the data array, the
    // text read keeps a terminating zero. A count of 0 gives an empty array, not a null pointer.
    std::unique_ptr<fru_attr_row[]> set(new (std::nothrow) fru_attr_row[count]());
    if (!set)
        return TAVIK_MEM_ERROR;
    for (uint32_t i = 0; i < count; ++i) {
        fru_attr_row& f = set[i];
        f.name = templ[i].name;
        f.attr_id = templ[i].attr_id;
        f.size = static_cast<uint8_t>(std::min<size_t>(templ[i].size, sizeof(f.data) - 1));
        // A failed read returns at once and frees the set. `fields` is assigned only after the
        // last row, so the caller is not handed a half-filled set and keeps the one it had.
        CHECK_RC(com_bus_read(dev, dev->mfile, 0, f.data, f.size, dev->dev_info.slave_addr,
                              static_cast<uint8_t>(f.attr_id)));
    }
    *fields = std::move(set);
    return TAVIK_OK;
}

tavik_status pmbus_ps_destroy_fru_fields(std::unique_ptr<fru_attr_row[]>* fields) {
    CHECK_PARAM(fields);
    // Resetting an empty pointer does nothing, so a second call answers TAVIK_OK too.
    fields->reset();
    return TAVIK_OK;
}

// ---- Query and alarms ----

namespace {

// How the query reads an attribute and whether a failed read ends it.
enum class query_kind { none, vout, vin, current, iout, power, temp, fan, lcrit, flag, crit, byte, word };

query_kind query_kind_of(uint32_t id) {
    switch (id) {
    case kVout2:
    case kVout3:
        return query_kind::vout;
    case kVin:
        return query_kind::vin;
    case kIin:
    case kIin3:
        return query_kind::current;
    case kIout:
        return query_kind::iout;
    case kPin:
    case kPout:
    case kPout3:
        return query_kind::power;
    case kTemp:
        return query_kind::temp;
    case kFanSpeed:
        return query_kind::fan;
    case kInLcrit:
        return query_kind::lcrit;
    case kTempCrit:
        return query_kind::crit;
    case kStatusOther:
        return query_kind::byte;
    // 88, 90 and 91 are the places of "led_control", "psu_config" and "fan_target_speed" in
    // kCommon; 104 and 105 are those of "fw_download_param" and "fw_upd_cmd" in the ACBEL names.
    case 88:
    case kGpio:
    case 90:
    case 91:
    case kStatusWord:
    case kFwVersion:
    case 104:
    case 105:
    case kFwUpdStat:
        return query_kind::word;
    default:
        break;
    }
    // The ranges mix limits and flags: 5 is "in1_crit", 6 to 9 are the in1 alarms, 12 and 13 the
    // curr1 limits. Both are read as one number, and add_value tells them apart by name.
    // "in1_lcrit" (4) and "temp1_crit" (73) have kinds of their own because a failed read of them
    // ends the query.
    if ((id >= 5 && id <= 9) || (id >= 12 && id <= 17) || (id >= 20 && id <= 22) || id == 72 ||
        (id >= 74 && id <= 77) || id == 80 || id == 81)
        return query_kind::flag;
    // Ids without a kind, such as "in1_label" at 0, are passed over by the query.
    return query_kind::none;
}

bool add_value(sysfs_query_info* query, const sysfs_attr* a, double value) {
    // The entry at count - 1 below is the one this call has just added, so a refused add has to
    // return before it is touched.
    if (!kchip_query_add(query, a, value))
        return false;
    // A limit shows as a value; only an alarm or fault file raises the alarm flag.
    query->entries[query->count - 1].alarm = holds_flag(a) && value != 0.0 ? 1 : 0;
    return true;
}

bool add_bytes(sysfs_query_info* query, const sysfs_attr* a, const uint8_t* bytes, sysfs_value_kind kind) {
    if (query->count >= SYSFS_QUERY_ENTRIES)
        return false;
    sysfs_query_entry& e = query->entries[query->count];
    // Cleared first, since the slot may still hold an entry of an earlier query:
    // pmbus_ps_query_all resets only the count. A byte entry thus keeps bytes[1] at 0.
    e = {};
    e.value.bytes[0] = bytes[0];
    if (kind == SYSFS_VAL_HEX16)
        e.value.bytes[1] = bytes[1];
    e.kind = kind;
    e.show = a->show;
    e.unit = a->param2;
    e.name = a->alias;
    TAVIK_TRACE_RW("SYSFS_SET_ATTR: 0x%02x 0x%02x attr_num=%d attr_name %s alias %s\n", bytes[0], bytes[1],
                   a->attr_id, text_of(a->name), text_of(a->alias));
    query->count++;
    return true;
}

}  // namespace

tavik_status pmbus_ps_query_all(i2c_dev* dev, sysfs_query_info* query) {
    CHECK_PARAM(dev);
    CHECK_PARAM(query);
    query->count = 0;
    kchip_query_begin(dev, __func__);
    // The query answers the first failure of its walk; some reads end the walk, the others
    // leave a 0 and let it go on.
    tavik_status first = TAVIK_OK;
    // A read that ends the walk still gives way to an earlier failure: when a fan speed fails and
    // a later output voltage fails too, the fan's code is returned.
    auto ends = [&](tavik_status rc) { return first != TAVIK_OK ? first : rc; };
    auto goes_on = [&](tavik_status rc, double* value) {
        if (rc == TAVIK_OK)
            return;
        *value = 0.0;
        if (first == TAVIK_OK)
            first = rc;
    };
    for (const sysfs_attr* a = sysfs_attr_first(dev); a && query->count < SYSFS_QUERY_ENTRIES; a = a->next) {
        double value = 0.0;
        tavik_status rc = TAVIK_OK;
        switch (query_kind_of(a->attr_id)) {
        case query_kind::none:
            continue;
        case query_kind::vout:
            rc = read_vout(dev, a, &value, __func__);
            if (rc != TAVIK_OK)
                return ends(rc);
            break;
        case query_kind::vin:
        case query_kind::temp:
        case query_kind::lcrit:
            rc = read_linear(dev, a, &value, __func__);
            if (rc != TAVIK_OK)
                return ends(rc);
            break;
        case query_kind::iout:
            rc = read_iout(dev, a, &value, __func__);
            if (rc != TAVIK_OK)
                return ends(rc);
            break;
        case query_kind::current:
        case query_kind::power:
            rc = read_linear(dev, a, &value, __func__);
            // The same reading is treated in two ways: a failed raw row ends the walk, while a
            // failed file is shown as 0 and remembered in `first`.
            if (rc != TAVIK_OK && !is_file(a))
                return ends(rc);
            goes_on(rc, &value);
            break;
        case query_kind::fan:
            goes_on(read_fan(dev, a, &value, __func__), &value);
            break;
        case query_kind::flag:
            goes_on(read_limit(dev, a, &value, __func__), &value);
            break;
        case query_kind::crit:
            rc = read_limit(dev, a, &value, __func__);
            if (rc != TAVIK_OK)
                return ends(rc);
            break;
        case query_kind::byte:
        case query_kind::word: {
            const bool word = query_kind_of(a->attr_id) == query_kind::word;
            uint8_t buf[kRowBuf];
            // One byte more is asked for than the entry keeps, 3 for a word and 2 for a byte.
            // add_bytes traces bytes[1] for a byte entry as well, so two bytes have to be there in
            // both cases.
            rc = read_bytes(dev, a, buf, word ? 3 : 2, __func__);
            if (rc != TAVIK_OK)
                return ends(rc);
            add_bytes(query, a, buf, word ? SYSFS_VAL_HEX16 : SYSFS_VAL_BYTE);
            // The entry is already made, so this goes to the next row of the walk and past
            // add_value, which would add a second one.
            continue;
        }
        }
        add_value(query, a, value);
    }
    kchip_query_end(query, __func__);
    return first;
}

namespace {

// The alarm classes: the ids of their files and the mask bit a raised flag sets.
struct alarm_class {
    // The pointers lead into the caller's alarm_info, so an alarm_class must not outlive it.
    uint8_t* count;
    uint8_t* mask;
    const char** names;
    uint32_t room;
    uint8_t bit;
};

// The result is an index into `classes` in read_alarms, so the two orders must agree. The ranges
// take in limits along with flags: 4 and 5 are in1 limits, 6 to 9 in1 alarms. The in1 and in3
// files make up the voltage class, curr2 the current class, power1 and power2 the power class.
int alarm_class_of(uint32_t id) {
    if ((id >= 4 && id <= 9) || (id >= 50 && id <= 55))
        return 0;  // voltage
    if (id >= 35 && id <= 40)
        return 1;  // current
    if ((id >= 20 && id <= 22) || (id >= 43 && id <= 45))
        return 2;  // power
    if (id >= 72 && id <= 77)
        return 3;  // temperature
    if (id == 80 || id == 81)
        return 4;  // fan
    return -1;
}

template <int N>
alarm_class class_of(alarm_sensors<N>& s, uint8_t bit) {
    return {&s.count, &s.mask, s.names, static_cast<uint32_t>(N), bit};
}

tavik_status read_alarms(i2c_dev* dev, alarm_info* alarms, bool with_status_words, const char* func) {
    // Mask bits are added and not cleared here, so the caller has to hand in cleared masks. The
    // flags of a class share one bit: two raised voltage alarms give 0x02, just as one does.
    alarm_class classes[] = {class_of(alarms->volt, 0x02), class_of(alarms->curr, 0x20),
                             class_of(alarms->power, 0x04), class_of(alarms->temp, 0x20),
                             class_of(alarms->fan, 0x02)};
    // Counted apart and copied into the record after the walk. A failed read therefore leaves the
    // record's counts alone, though masks and names may already have been written.
    uint8_t counts[std::size(classes)] = {};
    for (const sysfs_attr* a = sysfs_attr_first(dev); a; a = a->next) {
        const int k = alarm_class_of(a->attr_id);
        if (k >= 0) {
            alarm_class& c = classes[k];
            // A limit file raises no alarm: only the flag files are read.
            if (holds_flag(a)) {
                uint8_t flag = 0;
                CHECK_RC(read_flag(dev, a, &flag, func));
                if (flag)
                    *c.mask |= c.bit;
            }
            // Every file counts; the names stop at the room of the record.
            if (counts[k] < c.room)
                c.names[counts[k]] = a->alias;
            // Stops at 255 instead of wrapping to 0. The count may exceed the room, so whoever
            // walks the names has to stop at both.
            if (counts[k] < UINT8_MAX)
                ++counts[k];
            continue;
        }
        // The Delta variant passes false and these rows are skipped unread; the ACBEL variant
        // passes true.
        if (!with_status_words || (a->attr_id != kStatusWord && a->attr_id != kStatusOther))
            continue;
        uint8_t b[2] = {};
        CHECK_RC(read_word(dev, a, b, func));
        // Low byte first: 0x40, 0x08 becomes 0x0840.
        const uint32_t bits = static_cast<uint32_t>(b[0] | (b[1] << 8));
        if (a->attr_id == kStatusWord) {
            alarms->status_bits = bits;
            alarms->status_label = a->alias;
        } else {
            alarms->inner_bits = bits;
            alarms->inner_label = a->alias;
        }
        TAVIK_TRACE_RW("attr_name %s alias %s 0x%02x 0x%02x\n", text_of(a->name), text_of(a->alias), b[0],
                       b[1]);
    }
    for (size_t k = 0; k < std::size(classes); ++k)
        *classes[k].count = counts[k];
    return TAVIK_OK;
}

}  // namespace

tavik_status pmbus_ps_delta_get_alarms(i2c_dev* dev, alarm_info* alarms) {
    CHECK_PARAM(dev);
    CHECK_PARAM(alarms);
    return read_alarms(dev, alarms, false, __func__);
}

tavik_status pmbus_ps_acbel_get_alarms(i2c_dev* dev, alarm_info* alarms) {
    CHECK_PARAM(dev);
    CHECK_PARAM(alarms);
    return read_alarms(dev, alarms, true, __func__);
}

tavik_status pmbus_ps_tolvek_get_alarms(i2c_dev* dev) {
    // No alarm is read for this variant and there is no record to fill, so the answer depends on
    // `dev` alone.
    CHECK_PARAM(dev);
    return TAVIK_OK;
}
