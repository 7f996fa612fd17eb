/*
 * Drives the ADM1024 voltage and temperature monitor over the I2C bus. A register table gives each
 * register its address, full scale and start-up values; the readers look a register up by name,
 * read one byte and turn it into volts or degrees. A chip counts as started once its internal
 * temperature no longer reads 0x80. The adm_int_query family starts a chip that is not, while
 * adm_query_volt and adm_query_temp report an error instead. Each device's adm_state holds its
 * expected voltages and the VCC scale once read.
 */
#include "drivers/adm1024.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "access/bus/com.h"
#include "access/bus/write_back.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "host/host.h"
#include "tree/st_device_services.h"

namespace {

constexpr int kProfiles = 5;
// One past the last column of the start-up values, so it must not be used as an index into them.
constexpr int kNoProfile = 5;
constexpr double kNotMeasured = -1.0;
constexpr uint8_t kRegWidth = 1;
constexpr uint8_t kChannelMode = 0x16, kItemp = 0x27, kConfig1 = 0x40, kItempHigh = 0x37, kItempLow = 0x38;
// As a signed byte this is -128 degrees, so a chip really that cold would count as not started.
constexpr uint8_t kNotConverted = 0x80;
constexpr uint8_t kFiveVoltMode = 0x08;
// The mask clears bits 0 and 3 and keeps the other six; kStart then sets bit 0 again.
constexpr uint8_t kStart = 0x01, kConfig1Keep = 0xF6;
// With the pause below, 20 polls wait about 200 ms, plus the time of the bus transfers.
constexpr int kStartupPolls = 20;
constexpr uint64_t kStartupPollUs = 10000;
// An expected voltage of exactly this value ends the list of monitored rows in
// adm_get_volt_sensors.
constexpr double kUnmonitored = 1000.0;
constexpr uint8_t kCpuBoardMonitorId = 15;
constexpr uint32_t kRegindItemp = 16, kRegindEtemp = 15;
constexpr uint8_t kDegreeSign = 167;

// One row per register. Names and addresses must stay unique, because the lookups stop at the
// first match. The order of the rows does not set the order of writing, which kProfileOrder does.
struct adm_reg_info {
    const char* name;
    double full_scale;  // the same for every profile; kNotMeasured for status and limits in degrees
    uint8_t addr;
    const char* desc;
    uint8_t startup[kProfiles];  // 0: leave the register as it is
};

// clang-format off
constexpr adm_reg_info kRegs[] = {
    {"ITHTP",          kNotMeasured, 0x13, "Internal Temp Hw Trip Point",            {}},
    {"ETHTP",          kNotMeasured, 0x14, "External Temp Hw Trip Point",            {}},
    {"TEST_REG",       kNotMeasured, 0x15, "Test Register",                          {}},
    {"CH_MODE",        kNotMeasured, 0x16, "Channel Mode Register",                  {}},
    {"ITFHTP",         kNotMeasured, 0x17, "Internal Temp Fixed Hw Trip Point (RO)", {}},
    {"ETFHTP",         kNotMeasured, 0x18, "External Temp Fixed Hw Trip Point (RO)", {}},
    {"PVA0",           kNotMeasured, 0x19, "Programmed Value of Analog Output",      {}},
    {"AIN1_LL",        kNotMeasured, 0x1A, "AIN1 Low Limit",                         {}},
    {"AIN2_LL",        kNotMeasured, 0x1B, "AIN2 Low Limit",                         {}},
    {"V2_5_EXT2",      3.3,          0x20, "2.5V Measured Value/ Ext Temp2",         {}},
    {"VCCP1",          3.6,          0x21, "VCCP1 Measured Value",                   {}},
    {"VCC",            4.4,          0x22, "VCC Measured Value",                     {}},
    {"V5",             6.7,          0x23, "5.0V Measured Value",                    {}},
    {"V12",            16,           0x24, "12.0V Measured Value",                   {}},
    {"VCCP2",          3.6,          0x25, "VCCP2 Measured Value",                   {}},
    {"ETEMP",          128,          0x26, "Ext Temp1 Value",                        {}},
    {"ITEMP",          128,          0x27, "Internal Temperature",                   {}},
    {"AIN1",           1.875,        0x28, "AIN1 Measured Value",                    {}},
    {"AIN2",           1.875,        0x29, "AIN2 Measured Value",                    {}},
    {"CONFIG1_ADDR",   kNotMeasured, 0x40, "Config Register1",                       {0x03, 0x03, 0x03, 0x03, 0x03}},
    {"ITEMP_HL",       128,          0x37, "High limit Temperature",                 {}},
    {"ITEMP_LL",       128,          0x38, "Low limit Temperature",                  {}},
    {"_2_5V_HIGH_LIM", 3.3,          0x2B, "High limit for 2.5V input",              {0xC6, 0xC6, 0xD7, 0x00, 0xC6}},
    {"_2_5V_LOW_LIM",  3.3,          0x2C, "Low limit for 2.5V input",               {0x9B, 0x9B, 0xA9, 0x00, 0x9B}},
    {"VCCP1_HI",       3.6,          0x2D, "VCCP1 high limit",                       {0x52, 0x52, 0x91, 0x9C, 0x52}},
    {"VCCP1_LOW",      3.6,          0x2E, "VCCP1 low limit",                        {0x36, 0x36, 0x70, 0x79, 0x36}},
    {"VCC_HI",         4.4,          0x2F, "VCC high limit",                         {0xD6, 0xD6, 0xD6, 0xD6, 0xD6}},
    {"VCC_LOW",        4.4,          0x30, "VCC low limit",                          {0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
    {"_5V_HI",         6.7,          0x31, "High limit for 5V input",                {0x4E, 0x4E, 0x8E, 0xD5, 0x4E}},
    {"_5V_LOW",        6.7,          0x32, "Low limit for 5V input",                 {0x3C, 0x3C, 0x70, 0xAB, 0x3C}},
    {"_12V_HI",        16,           0x33, "High limit for 12V input",               {0x3B, 0x5A, 0xD6, 0xD6, 0xD6}},
    {"_12V_LOW",       16,           0x34, "Low limit for 12V input",                {0x2F, 0x48, 0xAD, 0xAD, 0xAD}},
    {"VCCP2_HI",       3.6,          0x35, "VCCP2 high limit",                       {0x62, 0x62, 0x62, 0xCE, 0x62}},
    {"VCCP2_LOW",      3.6,          0x36, "VCCP2 low limit",                        {0x4A, 0x4A, 0x4A, 0xA2, 0x4A}},
    {"INT_STAT_1",     kNotMeasured, 0x41, "Interrupt status Reg1",                  {}},
    {"INT_STAT_2",     kNotMeasured, 0x42, "Interrupt status Reg2",                  {}},
    {"INT_MASK_1",     kNotMeasured, 0x43, "Interrupt mask Reg1",                    {0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
    {"INT_MASK_2",     kNotMeasured, 0x44, "Interrupt mask Reg2",                    {0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
    {"CONFIG2_ADDR",   kNotMeasured, 0x4A, "Config Register2",                       {0x01, 0x01, 0x01, 0x01, 0x01}},
    {"INT_STAT_MIR_1", kNotMeasured, 0x4C, "Interrupt status mirror Reg1",           {}},
    {"INT_STAT_MIR_2", kNotMeasured, 0x4D, "Interrupt status mirror Reg2",           {}},
};
// clang-format on
constexpr int kRegCount = sizeof kRegs / sizeof kRegs[0];
// Catches a row lost or added by accident; a deliberate change of the table changes this number
// too.
static_assert(kRegCount == 41);

// The limits go in before CONFIG1 starts the monitoring.
constexpr uint8_t kProfileOrder[] = {0x43, 0x44, 0x4A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
                                     0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x40};

// adm_init_profile uses the result without a null test, so each address in kProfileOrder must have
// a row in kRegs.
const adm_reg_info* reg_by_addr(uint8_t addr) {
    for (const adm_reg_info& r : kRegs)
        if (r.addr == addr)
            return &r;
    return nullptr;
}

tavik_status read_byte(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t addr, uint8_t* value) {
    return com_bus_read(dev, mfile, addr, value, 1, slave, kRegWidth);
}

tavik_status write_byte(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t addr, uint8_t value) {
    return com_bus_write(dev, mfile, addr, &value, 1, slave, kRegWidth);
}

// A device that is null or has no parent gives SUBSYS_UNKNOWN, which adm_get_profile maps to no
// profile.
uint32_t parent_type(const i2c_dev* dev) {
    uint32_t type = SUBSYS_UNKNOWN;
    if (dev && dev->parent_subsystem)
        st_get_subsystem_type(dev->parent_subsystem, &type);
    return type;
}

// Both must agree: the caller asks for the trace and ORVHW_ADM1024 is not 0.
bool trace_on(uint8_t trace) {
    return trace && g_tavik_dbg.adm1024 != 0;
}

// One snapshot field: what the register holds and where it goes.
enum class field_kind { volts, temp, image };

// Carries what stays the same through one query, so that each field needs just its register name,
// kind and destination. It lives for one query and owns neither the device nor the stream.
struct snapshot_reader {
    i2c_dev* dev;
    bus_stream* mfile;
    uint8_t slave;
    uint8_t trace;
    double vcc_scale;
    // The internal temperature as the start-up check just read it: the snapshot takes it from
    // there instead of reading the register again.
    std::optional<uint8_t> itemp = std::nullopt;

    // The kind decides the type behind `field`: double for volts, int16_t for temp, uint16_t for
    // image. The compiler cannot check this through the void pointer, so a wrong pairing would
    // write the wrong number of bytes. A failed lookup or read leaves the field as it was.
    tavik_status read(const char* name, field_kind kind, void* field) {
        int index = 0;
        CHECK_RC(adm_find_reg(0, name, &index));
        const adm_reg_info& reg = kRegs[index];
        uint8_t raw = 0;
        if (reg.addr == kItemp && itemp)
            raw = *itemp;
        else
            CHECK_RC(read_byte(dev, mfile, slave, reg.addr, &raw));
        switch (kind) {
        case field_kind::volts: {
            // The VCC range depends on the channel mode, so the fixed scale of the table does not
            // do for this reading: raw 200 is 3.45 V at a scale of 4.4 but 5.25 V at 6.7.
            const double scale = std::strcmp(name, "VCC") == 0 ? vcc_scale : reg.full_scale;
            *static_cast<double*>(field) = adm_volts_from_raw(raw, scale);
            if (trace_on(trace)) {
                printf("-ADM1024-TRC- : ");
                printf("ADM1024 %-9s = %f v\n", name, *static_cast<double*>(field));
            }
            break;
        }
        case field_kind::temp:
            *static_cast<int16_t*>(field) = adm_temp_from_raw(raw);
            if (trace_on(trace)) {
                printf("-ADM1024-TRC- : ");
                printf("ADM1024 %-9s = %d %cC\n", name, *static_cast<int16_t*>(field), kDegreeSign);
            }
            break;
        case field_kind::image:
            *static_cast<uint16_t*>(field) = raw;
            if (trace_on(trace)) {
                printf("-ADM1024-TRC- : ");
                printf("ADM1024 %-9s = %x v\n", name, raw);
            }
            break;
        }
        return TAVIK_OK;
    }
};

// The VCC scale of the device: its own chip's channel mode, read now when `refresh` or when
// the device was never read.
tavik_status vcc_scale_of(i2c_dev* dev, bus_stream* mfile, uint8_t slave, bool refresh, double* scale) {
    adm_state* adm = dev->extra_info.state_as<adm_state>();
    // adm_query_volt comes with `refresh` off and so reads the channel mode once per device;
    // query() asks for a new read. A device without an adm_state has nowhere to keep the scale and
    // reads it at each call.
    if (!refresh && adm && adm->vcc_scale_read) {
        *scale = adm->vcc_scale;
        return TAVIK_OK;
    }
    uint8_t mode = 0;
    CHECK_RC(read_byte(dev, mfile, slave, kChannelMode, &mode));
    *scale = adm_vcc_scale(mode);
    // Reached only after a good read, so a bus failure is not remembered and the next call tries
    // again.
    if (adm) {
        adm->vcc_scale = *scale;
        adm->vcc_scale_read = true;
    }
    return TAVIK_OK;
}

void copy_name(char (&out)[MONITOR_NAME_LEN], const char* name) {
    std::memcpy(out, name, std::min(std::strlen(name), sizeof out - 1));
}

}  // namespace

// Raw 255 stands for the full scale. The 2.5 V high limit 0xC6 is 198 / 255.0 * 3.3 = 2.56 V. The
// divisor must stay a double: an integer division would give 0 for each raw value below 255.
double adm_volts_from_raw(uint8_t raw, double full_scale) {
    return raw / 255.0 * full_scale;
}

// The byte is two's complement: 0x19 is 25 degrees and 0xFF is -1. Without the signed cast, 0xFF
// would come out as 255.
int16_t adm_temp_from_raw(uint8_t raw) {
    return static_cast<int8_t>(raw);
}

// Bit 3 of the channel mode picks the 5 V range: 0x08 gives 6.7 and 0x00 gives 4.4.
double adm_vcc_scale(uint8_t channel_mode) {
    return channel_mode & kFiveVoltMode ? 6.7 : 4.4;
}

// The result is the column of the start-up values in kRegs, or kNoProfile for a null device or a
// board not listed here. For such a board adm_startup sets no limits and just starts the
// monitoring.
int adm_get_profile(i2c_dev* dev) {
    if (!dev)
        return kNoProfile;
    // Tested before the parent, so the CPU board's monitor gets profile 2 whatever subsystem it
    // hangs under. Only the low byte of the id counts: 0x10F matches as well.
    if ((dev->dev_info.id & 0xFF) == kCpuBoardMonitorId)
        return 2;
    switch (parent_type(dev)) {
    case SUBSYS_QD_LEAF:
    case SUBSYS_QD_SPINE:
        return 0;
    case SUBSYS_ZM125:
    case SUBSYS_ZM188:
    case SUBSYS_ZM189:
    case SUBSYS_ZM127:
    case SUBSYS_ZM129:
    case SUBSYS_ZM130:
    case SUBSYS_ZM144:
    case SUBSYS_ZM131:
    case SUBSYS_HOSKETX:
    case SUBSYS_ZM128:
    case SUBSYS_ZM145:
    case SUBSYS_ZM146:
    case SUBSYS_ZM190:
    case SUBSYS_ZM147:
    case SUBSYS_ZM157:
        return 1;
    case SUBSYS_ZM187:
        return 4;
    default:
        return kNoProfile;
    }
}

// The mode decides what `key` points to: a register name for 0, one address byte for 1. Mode 2
// prints the names and looks at neither pointer, which is why adm_print_regs can pass nulls. On a
// miss *index stays as it was, and the status tells an unknown name from an unknown address.
tavik_status adm_find_reg(int mode, const void* key, int* index) {
    switch (mode) {
    case 0:
        CHECK_PARAM(key && index);
        for (int i = 0; i < kRegCount; ++i) {
            if (std::strcmp(kRegs[i].name, static_cast<const char*>(key)) == 0) {
                *index = i;
                return TAVIK_OK;
            }
        }
        return TAVIK_BAD_REG_NAME;
    case 1:
        CHECK_PARAM(key && index);
        for (int i = 0; i < kRegCount; ++i) {
            if (kRegs[i].addr == *static_cast<const uint8_t*>(key)) {
                *index = i;
                return TAVIK_OK;
            }
        }
        return TAVIK_BAD_ADDR;
    case 2:
        for (const adm_reg_info& r : kRegs)
            printf("-I- %s\n", r.name);
        return TAVIK_OK;
    default:
        TAVIK_LOG_E("-E- Intrenal error: Unsupported access number: %d\n", mode);
        return TAVIK_INT_ERROR;
    }
}

tavik_status adm_print_regs() {
    return adm_find_reg(2, nullptr, nullptr);
}

// The modes run opposite to adm_find_reg: 1 takes an array of names and 0 an array of addresses.
// `index` picks the element of that array and is not checked against its length. The returned name
// points into the static table, and both outputs stay untouched when the lookup fails.
tavik_status get_addr_name(int mode, const void* key, int index, const char** name, uint8_t* addr) {
    CHECK_PARAM(key && name && addr);
    int row = 0;
    switch (mode) {
    case 1:
        CHECK_RC(adm_find_reg(0, static_cast<const char* const*>(key)[index], &row));
        break;
    case 0:
        CHECK_RC(adm_find_reg(1, static_cast<const uint8_t*>(key) + index, &row));
        break;
    default:
        return TAVIK_INT_ERROR;
    }
    *name = kRegs[row].name;
    *addr = kRegs[row].addr;
    return TAVIK_OK;
}

tavik_status adm_get_regs_info(i2c_dev* dev, adm_regs_info* records, adm_regs_info** record) {
    CHECK_PARAM(dev && records && record);
    *record = nullptr;
    // The records describe themselves through the `expected` numbers of two rows: row 8 of the
    // first record holds the number of records, and row 9 of each holds its device key. The count
    // is cut to 8 bits, so 255 is the largest that works.
    const auto count = static_cast<uint8_t>(static_cast<int>(records[0].rows[8].expected));
    // Low byte of the bus above the slave address: bus 2 with slave 0x2D gives 0x022D, so row 9 of
    // the matching record holds 557.
    const int key = ((dev->dev_info.bus_id & 0xFF) << 8) | dev->dev_info.slave_addr;
    for (int i = 0; i < count; ++i) {
        // The caller gets a pointer into its own array, not a copy, so the array must outlive its
        // use. Of two records with the same key, the first wins.
        if (static_cast<int>(records[i].rows[9].expected) == key) {
            *record = &records[i];
            return TAVIK_OK;
        }
    }
    LOG_CHECK_RC(TAVIK_BAD_ADDR);
    return TAVIK_BAD_ADDR;
}

// The rows are copied, so that adm_update_reg changes this device alone and not the shared record.
// The new state goes to *state, which then owns it, and whatever *state held before is destroyed.
tavik_status adm_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const adm_regs_info* record) {
    CHECK_PARAM(state && record);
    auto adm = std::make_unique<adm_state>();
    std::copy(record->rows, record->rows + ADM_STATE_ROWS, adm->rows);
    adm->dev = dev;
    *state = std::move(adm);
    return TAVIK_OK;
}

// The tree's records are left as the catalogue gave them: a later state (a refresh, a
// reopen) starts from the same modes, and each device resolves its dynamic rows in its own
// copy.
tavik_status adm_clean_regs_info(adm_regs_info* record) {
    if (!record)
        return TAVIK_INT_ERROR;
    return TAVIK_OK;
}

namespace {

// The start-up check; `converted` receives the internal temperature of a chip found started.
tavik_status check_started(i2c_dev* dev, bus_stream* mfile, uint8_t slave,
                           std::optional<uint8_t>* converted) {
    // A simulated device counts as started, but `converted` stays empty, so the callers still read
    // the temperature themselves.
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    // Only a chip that reads 0x80 is started; a short read, 0xFF, would pass for one running at
    // -1 degree: it stands only when the chip says so again (write_back.h).
    uint8_t itemp = 0;
    CHECK_RC(
        read_write_back_byte([&](uint8_t* b) { return read_byte(dev, mfile, slave, kItemp, b); }, &itemp));
    // This status only has to differ from TAVIK_OK, the one value the callers in this driver
    // compare with. A failed read comes back with its own status and so also counts as not
    // started.
    if (itemp == kNotConverted)
        return static_cast<tavik_status>(1);
    *converted = itemp;
    return TAVIK_OK;
}

}  // namespace

// For callers that want the yes or no without the temperature read on the way.
tavik_status check_adm_init(i2c_dev* dev, bus_stream* mfile, uint8_t slave) {
    std::optional<uint8_t> itemp;
    return check_started(dev, mfile, slave, &itemp);
}

// Brings the registers of the board's profile to their start-up values and reports the profile
// used. Having no profile is not an error: the call returns TAVIK_OK, and the caller must look at
// *profile. A bus failure stops the run, with the registers before it already set.
tavik_status adm_init_profile(bus_stream* mfile, uint8_t slave, i2c_dev* dev, int* profile) {
    CHECK_PARAM(profile);
    *profile = adm_get_profile(dev);
    // Must come before the loop, since the start-up arrays have entries 0 to 4 and kNoProfile is
    // 5.
    if (*profile == kNoProfile)
        return TAVIK_OK;
    for (uint8_t addr : kProfileOrder) {
        // With profile 1, address 0x33 wants 0x5A: 90 / 255.0 * 16 puts the high limit of that
        // input at 5.65 V.
        const uint8_t want = reg_by_addr(addr)->startup[*profile];
        if (want == 0)
            continue;
        uint8_t now = 0;
        CHECK_RC(read_byte(dev, mfile, slave, addr, &now));
        // A register that already holds its value is not written, so a chip set up earlier sees
        // reads alone.
        if (now != want)
            CHECK_RC(write_byte(dev, mfile, slave, addr, want));
    }
    return TAVIK_OK;
}

// Starts the monitoring and waits for the first temperature. With a profile, the last register
// written is CONFIG1 with 0x03, which includes the start bit; without one, that bit is set here. A
// timeout leaves the chip configured, so a later call may find it running.
tavik_status adm_startup(i2c_dev* dev, bus_stream* mfile, uint8_t slave) {
    int profile = kNoProfile;
    CHECK_RC(adm_init_profile(mfile, slave, dev, &profile));
    if (profile == kNoProfile) {
        // The other bits of the configuration go back as the chip holds them.
        uint8_t config = 0;
        CHECK_RC(read_write_back_byte([&](uint8_t* b) { return read_byte(dev, mfile, slave, kConfig1, b); },
                                      &config));
        // A configuration of 0x0A becomes 0x02 by the mask and 0x03 with the start bit.
        CHECK_RC(
            write_byte(dev, mfile, slave, kConfig1, static_cast<uint8_t>((config & kConfig1Keep) | kStart)));
    }
    // The first check comes without a pause, so a chip that is already converting costs no wait. A
    // bus failure during a poll counts as not ready yet, and the loop goes on.
    for (int i = 0; i < kStartupPolls; ++i) {
        if (check_adm_init(dev, mfile, slave) == TAVIK_OK)
            return TAVIK_OK;
        TAVIK_LOG_D("Wait to adm startup i = %d\n", i);
        tavik::host().sleep_us(kStartupPollUs);
    }
    TAVIK_LOG_E("Failed on adm_startup");
    return TAVIK_TIMEOUT_ERROR;
}

namespace {

// The group picks what is read: 0 everything, 1 voltages, 2 both temperatures, 3 the temperature
// limits, 4 the one temperature named by `regind`. Fields outside the group are not touched. The
// first failed read ends the query, with the earlier fields already filled.
tavik_status query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info, uint32_t regind,
                   uint8_t trace, int group, bool started) {
    CHECK_PARAM(info);
    std::optional<uint8_t> itemp;
    // A failed check, be it a bus failure or a chip without a conversion, leads to a start, so a
    // plain query can write the chip's configuration.
    if (!started && check_started(dev, mfile, slave, &itemp) != TAVIK_OK) {
        TAVIK_LOG_D("Adm1024 was not initiated yet for some reason!!, initiating it...");
        CHECK_RC(adm_startup(dev, mfile, slave));
        // Left empty, this makes the snapshot read the temperature from the chip just started.
        itemp.reset();
    }
    snapshot_reader r{dev, mfile, slave, trace, 4.4, itemp};
    using k = field_kind;
    if (group == 0 || group == 1) {
        // Has to precede the VCC read, because the reader would otherwise scale it with the 4.4 it
        // was built with.
        CHECK_RC(vcc_scale_of(dev, mfile, slave, true, &r.vcc_scale));
        CHECK_RC(r.read("VCC", k::volts, &info->vcc));
        CHECK_RC(r.read("VCCP1", k::volts, &info->vccp1));
        CHECK_RC(r.read("VCCP2", k::volts, &info->vccp2));
        CHECK_RC(r.read("V5", k::volts, &info->v5));
        CHECK_RC(r.read("V12", k::volts, &info->v12));
        CHECK_RC(r.read("V2_5_EXT2", k::volts, &info->v2_5_ext2));
        CHECK_RC(r.read("AIN1", k::volts, &info->ain1));
        CHECK_RC(r.read("AIN2", k::volts, &info->ain2));
    }
    if (group == 0 || group == 2) {
        CHECK_RC(r.read("ITEMP", k::temp, &info->itemp));
        CHECK_RC(r.read("ETEMP", k::temp, &info->etemp));
    }
    if (group == 4) {
        if (regind == kRegindItemp) {
            CHECK_RC(r.read("ITEMP", k::temp, &info->itemp));
        } else if (regind == kRegindEtemp) {
            CHECK_RC(r.read("ETEMP", k::temp, &info->etemp));
        } else {
            TAVIK_LOG_E("adm_int_query invalid regind=%d\n", static_cast<int>(regind));
            return TAVIK_OK;
        }
    }
    if (group == 0 || group == 3) {
        CHECK_RC(r.read("ITEMP_HL", k::temp, &info->itemp_hl));
        CHECK_RC(r.read("ITEMP_LL", k::temp, &info->itemp_ll));
    }
    if (group == 0) {
        CHECK_RC(r.read("INT_STAT_MIR_1", k::image, &info->int_stat_mir_1));
        CHECK_RC(r.read("INT_STAT_MIR_2", k::image, &info->int_stat_mir_2));
        CHECK_RC(r.read("INT_STAT_1", k::image, &info->int_stat_1));
        CHECK_RC(r.read("INT_STAT_2", k::image, &info->int_stat_2));
        // Keeps each name beside its field. All the fields are doubles, so a swapped pair would
        // compile and put a limit in the wrong place.
        const struct {
            const char* name;
            double* field;
        } limits[] = {
            {"_2_5V_HIGH_LIM", &info->lim_2_5v_high},
            {"_2_5V_LOW_LIM", &info->lim_2_5v_low},
            {"VCCP1_HI", &info->vccp1_hi},
            {"VCCP1_LOW", &info->vccp1_low},
            {"VCC_HI", &info->vcc_hi},
            {"VCC_LOW", &info->vcc_low},
            {"_5V_HI", &info->v5_hi},
            {"_5V_LOW", &info->v5_low},
            {"_12V_HI", &info->v12_hi},
            {"_12V_LOW", &info->v12_low},
            {"VCCP2_HI", &info->vccp2_hi},
            {"VCCP2_LOW", &info->vccp2_low},
        };
        for (const auto& l : limits)
            CHECK_RC(r.read(l.name, k::volts, l.field));
        CHECK_RC(r.read("INT_MASK_1", k::image, &info->int_mask_1));
        CHECK_RC(r.read("INT_MASK_2", k::image, &info->int_mask_2));
        CHECK_RC(r.read("CONFIG1_ADDR", k::image, &info->config1));
        CHECK_RC(r.read("CONFIG2_ADDR", k::image, &info->config2));
    }
    return TAVIK_OK;
}

}  // namespace

tavik_status adm_int_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info,
                           uint32_t regind, uint8_t trace, int group) {
    return query(dev, mfile, slave, info, regind, trace, group, false);
}

tavik_status adm_query_all(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info,
                           uint8_t trace) {
    return adm_int_query(dev, mfile, slave, info, 0, trace, 0);
}

tavik_status adm_get_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info) {
    return adm_int_query(dev, mfile, slave, info, 0, 0, 1);
}

tavik_status adm_get_temps(i2c_dev* dev, bus_stream* mfile, uint8_t slave, adm_query_info* info) {
    return adm_int_query(dev, mfile, slave, info, 0, 0, 2);
}

// `regind` 16 selects ITEMP and 15 selects ETEMP, the values query() tests for group 4.
tavik_status adm_get_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint32_t regind,
                          adm_query_info* info) {
    return adm_int_query(dev, mfile, slave, info, regind, 0, 4);
}

// Leaves out the start-up check and its bus reads, so the caller must know that the chip runs. On
// one that has not converted, ITEMP would come back as 0x80, that is -128 degrees.
tavik_status adm_get_temp_started(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint32_t regind,
                                  adm_query_info* info) {
    return query(dev, mfile, slave, info, regind, 0, 4, true);
}

// The list needs room for six entries; AIN1 and AIN2 are not part of it. Unlike adm_int_query,
// this does not start the chip. If the start-up check fails the list stays as it was, and after a
// failed read later on it holds the entries read so far.
tavik_status adm_query_volt(i2c_dev* dev, bus_stream* mfile, uint8_t slave, monitor_volt_list* list,
                            uint8_t trace) {
    CHECK_PARAM(dev && list);
    if (check_adm_init(dev, mfile, slave) != TAVIK_OK) {
        TAVIK_LOG_E("adm1024 was not initiated yet for some reason!!, initiating yet");
        return TAVIK_ERROR;
    }
    list->count = 0;
    double vcc_scale = 4.4;
    // Uses the remembered scale where there is one, which saves a bus read on each repeated query.
    CHECK_RC(vcc_scale_of(dev, mfile, slave, false, &vcc_scale));
    for (const char* name : {"VCC", "VCCP1", "VCCP2", "V5", "V12", "V2_5_EXT2"}) {
        int index = 0;
        CHECK_RC(adm_find_reg(0, name, &index));
        uint8_t raw = 0;
        CHECK_RC(read_byte(dev, mfile, slave, kRegs[index].addr, &raw));
        monitor_entry& e = list->entries[list->count++];
        e.value =
            adm_volts_from_raw(raw, std::strcmp(name, "VCC") == 0 ? vcc_scale : kRegs[index].full_scale);
        copy_name(e.name, name);
        if (trace_on(trace)) {
            printf("-ADM1024-TRC- : ");
            printf("ADM1024 %-9s = %f v\n", name, e.value);
        }
    }
    return TAVIK_OK;
}

// Fills up to two entries, so callers must go by the count and the names, not by position: with
// ITEMP left out, ETEMP is the first entry. A chip that is not started gives TAVIK_ERROR and an
// unchanged list.
tavik_status adm_query_temp(i2c_dev* dev, bus_stream* mfile, uint8_t slave, monitor_temp_list* list,
                            uint8_t trace) {
    CHECK_PARAM(dev && list);
    std::optional<uint8_t> itemp;
    if (check_started(dev, mfile, slave, &itemp) != TAVIK_OK) {
        TAVIK_LOG_E("adm1024 was not initiated yet for some reason!!, initiating yet");
        return TAVIK_ERROR;
    }
    list->count = 0;
    // Below -29 degrees the diode is taken as not fitted.
    constexpr int16_t kLowestFitted = -29;
    for (const char* name : {"ITEMP", "ETEMP"}) {
        int index = 0;
        CHECK_RC(adm_find_reg(0, name, &index));
        uint8_t raw = 0;
        if (kRegs[index].addr == kItemp && itemp)
            raw = *itemp;  // the start-up check has just read it
        else
            CHECK_RC(read_byte(dev, mfile, slave, kRegs[index].addr, &raw));
        const int16_t celsius = adm_temp_from_raw(raw);
        // 0xE3 is -29 and stays in the list; 0xE2 is -30 and is left out, with no error.
        if (celsius < kLowestFitted)
            continue;
        monitor_entry& e = list->entries[list->count++];
        e.value = celsius;
        copy_name(e.name, name);
        if (trace_on(trace)) {
            printf("-ADM1024-TRC- : ");
            printf("ADM1024 %-9s = %3.02f %cC\n", name, e.value, kDegreeSign);
        }
    }
    return TAVIK_OK;
}

// Returns -1.0 both for a missing argument and for an unknown name, and then leaves *row alone, so
// the caller must test the result before using *row. The row found lies inside the device's state:
// it lasts as long as the state, and a write through it changes the expected value.
double adm_get_expected_volt(adm_state* adm, const char* name, adm_volt_req** row) {
    if (!adm || !name || !row)
        return -1.0;
    for (adm_volt_req& r : adm->rows) {
        if (r.reg_name && std::strcmp(r.reg_name, name) == 0) {
            *row = &r;
            return r.expected;
        }
    }
    return -1.0;
}

// Changes the expected voltage in the device's own rows; the chip's limit registers are not
// touched. Rows without a register name are passed over, and an unknown name changes nothing.
tavik_status adm_update_reg(double value, adm_state* adm, const char* name) {
    CHECK_PARAM(adm && name);
    for (adm_volt_req& r : adm->rows) {
        if (r.reg_name && std::strcmp(r.reg_name, name) == 0) {
            r.expected = value;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Bad adm register name %s\n", name);
    return TAVIK_INT_ERROR;
}

// Limits are whole degrees, cut toward zero: 70.9 is written as 70 (0x46), and -5 as 0xFB, the
// two's complement form that adm_temp_from_raw turns back into -5. The low limit goes first, so if
// the second write fails, the new low limit stands beside the old high one.
tavik_status adm_set_threshold(i2c_dev* dev, bus_stream* mfile, uint8_t slave, double low, double high) {
    CHECK_PARAM(mfile);
    CHECK_RC(write_byte(dev, mfile, slave, kItempLow, static_cast<uint8_t>(static_cast<int>(low))));
    CHECK_RC(write_byte(dev, mfile, slave, kItempHigh, static_cast<uint8_t>(static_cast<int>(high))));
    return TAVIK_OK;
}

// `sensors` must have room for as many entries as the state has rows, since nothing here limits
// the count. The call works from the stored rows without a bus access, and a device without an
// adm_state gives TAVIK_BAD_PARAMS.
tavik_status adm_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(dev && count && sensors);
    adm_state* adm = dev->extra_info.state_as<adm_state>();
    CHECK_PARAM(adm);
    uint32_t n = 0;
    for (const adm_volt_req& r : adm->rows) {
        // Ends the list rather than skipping the row, so monitored rows must come before the first
        // one marked with 1000.0.
        if (r.expected == kUnmonitored)
            break;
        sensors[n] = {r.sensor_name, r.show};
        TAVIK_LOG_D("%s sens %d name %s show %x\n", __func__, static_cast<int>(n),
                    r.sensor_name ? r.sensor_name : "", r.show);
        ++n;
    }
    *count = n;
    return TAVIK_OK;
}

// Names the temperature sensors by where the monitor sits, without asking the chip. At most two
// entries are written, so `sensors` needs room for two.
tavik_status adm_get_temp_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(dev && count && sensors);
    const uint32_t type = parent_type(dev);
    uint32_t n = 0;
    auto add = [&](const char* name) {
        sensors[n] = {name, 1};
        TAVIK_LOG_D("%s sens %d name %s show %x\n", "adm_get_temp_sensors", static_cast<int>(n), name, 1u);
        ++n;
    };
    // The parent is tested before the monitor id, the other way round from adm_get_profile: on a
    // QD_LEAF or QD_SPINE board even id 15 gets the board's single name.
    if (type == SUBSYS_QD_LEAF)
        add("temp leaf");
    else if (type == SUBSYS_QD_SPINE)
        add("temp spine");
    else if ((dev->dev_info.id & 0xFF) == kCpuBoardMonitorId) {
        add("CPU temp outer");
        add("CPU temp inner");
    } else {
        add("temp CPU board");
    }
    *count = n;
    return TAVIK_OK;
}
