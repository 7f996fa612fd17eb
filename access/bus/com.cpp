/*
 * Carries register reads and writes to the hardware. com_bus_read and com_bus_write send a request
 * to the caller's open stream when there is no device record, and otherwise pick the I2C, LPC or
 * sysfs code by bus_type. I2C requests end in com_access_i2c_new, which repeats a failed transfer,
 * logs the outcome and calls the tree's recovery. Requests for a dry-run tree are answered before
 * a transfer starts, by the device's subsystem in the two entries and by the tree argument in the
 * probes. The other functions are small services on top of these paths, along with name helpers
 * and board-type tests.
 */
#include "access/bus/com.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "access/bus/lpc.h"
#include "access/bus/orvn_i2c.h"
#include "access/bus/sysfs_dev.h"
#include "access/record/dev_types.h"
#include "common/enums.h"
#include "common/log.h"
#include "host/host.h"
#include "tree/st_device_services.h"

namespace {

// Shared by the retry loop of com_access_i2c_new and by the stuck-bus probe, so a change here
// alters both.
constexpr int I2C_ATTEMPTS = 5;
// This is 0.1 s. A transfer that fails all five attempts sleeps after the fourth and the fifth, so
// it spends at least 0.2 s here before its error is handled.
constexpr uint64_t I2C_RETRY_SLEEP_US = 100'000;

// Slave addresses of the I2C switches and the management CPLDs: their failures are part of
// normal probing and never reported.
bool is_quiet_slave(uint8_t slave) {
    return slave == 0x70 || slave == 0x76 || slave == 0x77;
}

// The stuck-bus probe reads the management board's EEPROM behind the main switch.
constexpr int STUCK_PROBE_BUS = 8;
constexpr uint16_t STUCK_PROBE_SLAVE = 0x51;

constexpr uint8_t CPLD_MUX_RESET_REG = 0xDA;

// Write guard of the leaf and spine boards of the 200 family: the power controller at 0x61.
constexpr uint8_t GUARDED_SLAVE = 0x61;
constexpr uint32_t GUARDED_REG_BITS = 0x32;
constexpr uint32_t GUARDED_REG_LOCKED = 0x80;

// The transfer functions take an int length. A plain cast of 3000000000 would come out negative;
// here it becomes INT_MAX, 2147483647.
int clamp_len(uint32_t length) {
    return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

// Both ends of a range are included, so a single value is written as a pair such as {84, 84}. An
// empty list matches nothing.
bool in_ranges(uint32_t v, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    for (const auto& [lo, hi] : ranges)
        if (v >= lo && v <= hi)
            return true;
    return false;
}

// The trace lines of a request, alike on the stream path and the retrying one.
void trace_read_request(uint8_t slave, uint32_t offset, uint32_t length, uint8_t width) {
    TAVIK_TRACE_RW("com_i2c_read: i2c_slave=%#x, off=%#x, len=%d, addr_width=%d\n", slave, offset,
                   static_cast<int>(length), width);
}

// Runs before the transfer, so the trace holds the data even when the write then fails.
void trace_write_request(uint8_t slave, uint32_t offset, const uint8_t* buf, uint32_t length, uint8_t width) {
    TAVIK_TRACE_RW("com_i2c_write: i2c_slave=%#x off=%#x len=%d addr_width=%d *data: %s\n", slave, offset,
                   static_cast<int>(length), width, com_data_to_str(buf, clamp_len(length)));
}

// Has the signature of com_i2c_xfer_fn, like read_xfer, so that com_access_i2c_new can run the
// same retries in either direction. The buffer is non-const just to fit that shared type.
int write_xfer(int bus, uint16_t slave, uint32_t offset, int width, uint8_t* buf, int length) {
    return orvn_i2c_write(bus, slave, offset, width, buf, length);
}

int read_xfer(int bus, uint16_t slave, uint32_t offset, int width, uint8_t* buf, int length) {
    return orvn_i2c_read(bus, slave, offset, width, buf, length);
}

// A transfer on the caller's open bus stream, for callers that have no device record (the
// front end's scan, test and FRU commands): one attempt, no recovery.
tavik_status stream_read(bus_stream* mfile, uint32_t offset, uint8_t* buf, uint32_t length, uint8_t slave,
                         uint8_t width) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(buf);
    trace_read_request(slave, offset, length, width);
    int rc = orvn_i2c_read_stream(mfile, slave, offset, width, buf, clamp_len(length));
    if (rc < 0) {
        LOG_CHECK_RC(TAVIK_CR_ERROR);
        return TAVIK_CR_ERROR;
    }
    // Reached after a successful read, so the trace does not show a buffer that a failed transfer
    // left unfilled.
    TAVIK_TRACE_RW("data: %s\n", com_data_to_str(buf, clamp_len(length)));
    return TAVIK_OK;
}

tavik_status stream_write(bus_stream* mfile, uint32_t offset, const uint8_t* buf, uint32_t length,
                          uint8_t slave, uint8_t width) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(buf);
    trace_write_request(slave, offset, buf, length, width);
    int rc = orvn_i2c_write_stream(mfile, slave, offset, width, buf, clamp_len(length));
    if (rc < 0) {
        LOG_CHECK_RC(TAVIK_CR_ERROR);
        return TAVIK_CR_ERROR;
    }
    return TAVIK_OK;
}

// Logs writes to two registers of the power controller on boards SUBSYS_ZM178 and SUBSYS_ZM179. It
// returns nothing, so com_bus_write goes on in the same way whether or not a message was logged.
void write_guard(const i2c_dev* dev, uint32_t offset, const uint8_t* buf, uint32_t length, uint8_t slave) {
    uint32_t board = 0;
    // The slave test comes before the board query, so writes to other slaves do not pay for the
    // look-up.
    if (!dev->parent_subsystem || slave != GUARDED_SLAVE)
        return;
    if (st_get_subsystem_type(dev->parent_subsystem, &board) != TAVIK_OK)
        return;
    if (board != SUBSYS_ZM178 && board != SUBSYS_ZM179)
        return;
    // A write may have length 0, as the presence probe's does. buf[0] then is not part of the
    // transfer, and 0 is logged in its place.
    const bool has_data = buf && length > 0;
    const unsigned first = has_data ? buf[0] : 0;
    // The mask 0x1C covers bits 2, 3 and 4. A first byte of 0x1D has all three set and passes in
    // silence; 0x0C has bit 4 clear and is logged.
    if (offset == GUARDED_REG_BITS && has_data && (first & 0x1C) != 0x1C)
        TAVIK_LOG_E(
            "%s Bits 2,3,4 must not be 0 for reg 0x32, offset:%x, data[0]:%x, length:%d i2c_slave:%x\n",
            "com_bus_write", offset, first, static_cast<int>(length), slave);
    else if (offset == GUARDED_REG_LOCKED)
        TAVIK_LOG_E("%s Write to reg 0x80 not allowed, offset:%x, data[0]:%x, length:%d i2c_slave:%x\n",
                    "com_bus_write", offset, first, static_cast<int>(length), slave);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Read and write entries

tavik_status com_bus_read(i2c_dev* dev, bus_stream* mfile, uint32_t offset, uint8_t* buf, uint32_t length,
                          uint8_t slave, uint8_t width_or_attr) {
    // Has to come first, because the switch below dereferences dev. On this path mfile is required
    // and width_or_attr is the register-offset width.
    if (!dev)
        return stream_read(mfile, offset, buf, length, slave, width_or_attr);
    CHECK_PARAM(buf);
    // A dry run reports success without filling buf, so the caller goes on with whatever it put
    // there beforehand.
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        return com_i2c_read_int(dev, mfile, offset, buf, length, slave, width_or_attr);
    case BUS_TYPE_LPC:
        return lpc_read(dev, offset, buf, length);
    case BUS_TYPE_FS:
        return sysfs_read(dev, offset, buf, length, slave, width_or_attr);
    default:
        return TAVIK_BAD_PARAMS;
    }
}

tavik_status com_bus_write(i2c_dev* dev, bus_stream* mfile, uint32_t offset, const uint8_t* buf,
                           uint32_t length, uint8_t slave, uint8_t width_or_attr) {
    if (!dev)
        return stream_write(mfile, offset, buf, length, slave, width_or_attr);
    CHECK_PARAM(buf);
    // Placed ahead of the dry-run test, so a dry run logs the guard's messages too.
    write_guard(dev, offset, buf, length, slave);
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        return com_i2c_write_int(dev, mfile, offset, buf, length, slave, width_or_attr);
    case BUS_TYPE_LPC:
        return lpc_write(dev, offset, buf, length);
    case BUS_TYPE_FS:
        return sysfs_write(dev, offset, buf, length, slave, width_or_attr);
    default:
        return TAVIK_BAD_PARAMS;
    }
}

// ---------------------------------------------------------------------------------------
// I2C with retries

tavik_status com_i2c_read_int(i2c_dev* dev, bus_stream* mfile, uint32_t offset, uint8_t* buf, uint32_t length,
                              uint8_t slave, uint8_t width) {
    (void)mfile;  // every transfer opens the device's own bus
    trace_read_request(slave, offset, length, width);
    if (dev)
        TAVIK_TRACE_RW("-D- bus number: %d\n", dev->bus);
    CHECK_RC(com_access_i2c_new(dev, offset, buf, length, slave, width, read_xfer));
    TAVIK_TRACE_RW("data: %s\n", com_data_to_str(buf, clamp_len(length)));
    return TAVIK_OK;
}

tavik_status com_i2c_write_int(i2c_dev* dev, bus_stream* mfile, uint32_t offset, const uint8_t* buf,
                               uint32_t length, uint8_t slave, uint8_t width) {
    (void)mfile;
    trace_write_request(slave, offset, buf, length, width);
    if (dev)
        TAVIK_TRACE_RW("-D- bus number: %d\n", dev->bus);
    // The write transfer only reads the buffer.
    CHECK_RC(com_access_i2c_new(dev, offset, const_cast<uint8_t*>(buf), length, slave, width, write_xfer));
    return TAVIK_OK;
}

// Resolves the device's parent bus, runs xfer until it succeeds or the attempts are used up, then
// sorts the failure: an absent module returns at once, anything else goes through the tree's
// recovery. Because xfer decides the direction, reads and writes share the retry and error rules.
tavik_status com_access_i2c_new(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length, uint8_t slave,
                                uint8_t width, com_i2c_xfer_fn xfer) {
    uint16_t bus = 0;
    CHECK_RC(id_get_parent_bus_num(dev, &bus));
    CHECK_PARAM(xfer);
    const int len = clamp_len(length);

    int rc = 0;
    int failed = 0;
    for (int attempt = 1; attempt <= I2C_ATTEMPTS; ++attempt) {
        rc = xfer(bus, slave, offset, width, buf, len);
        // Just 0 counts as success here. After the loop rc holds the result of the last attempt,
        // which the failure messages print.
        if (rc == 0)
            break;
        ++failed;
        // The first retries come at once; the last two give a hung slave time to let go.
        if (attempt >= 4)
            tavik::host().sleep_us(I2C_RETRY_SLEEP_US);
    }
    // Logged even when a later attempt succeeded: two failures followed by a success report 2
    // accesses at debug level.
    if (failed)
        TAVIK_LOG_D(
            "-E- device accessed %d times bus = %d, i2c_slave = %#x, offset = %#x, length = %d, "
            "addr_width = %d\n",
            failed, bus, slave, offset, len, width);
    if (rc == 0)
        return TAVIK_OK;

    // Some boards drop the transactions of the power controller's status registers while it
    // updates them; such a failure is expected and only noticed.
    const bool outage = bus > 2 && (dev->dev_info.id & 0xFF) == 0x2F && (offset == 2 || offset == 6);
    // Holds back the general failure messages only. The returned status and the recovery below are
    // the same for a quiet slave.
    const bool quiet = is_quiet_slave(slave) || outage;
    // Every line about the failure ends with the same account of the transfer.
    char details[160];
    // snprintf stops at the end of the buffer, so longer text would be cut rather than overrun
    // details.
    snprintf(details, sizeof details,
             "rc %d bus= %d, i2c_slave= %#x, offset= %#x, length= %d, addr_width= %d\n", rc, bus, slave,
             offset, len, width);
    // Null for a record that belongs to no subsystem, such as the temporary one of the presence
    // probe; the tests below therefore check s before they use it.
    subsystem* s = dev->parent_subsystem;
    // A module that has been pulled out explains the failure, so the bus recovery is skipped and
    // the caller gets a status it can tell apart from a bus error.
    if (s && !st_is_present(s)) {
        if (!quiet)
            TAVIK_LOG_N("-E- i2c access failed due to module extraction, %s", details);
        return TAVIK_NOT_EXIST_SUBSYS;
    }
    if (!quiet) {
        if (s && slave == 0x51)
            TAVIK_LOG_N("-E- i2c access failed, %s", details);
        else
            TAVIK_LOG_E("-E- i2c access failed, %s", details);
    }
    // An outage makes quiet true, so the messages above were skipped. Offset 6 gets this notice
    // instead, while offset 2 stays without one.
    if (outage && offset == 6)
        TAVIK_LOG_N("access transaction outage, %s", details);

    // Recovery does not repeat the transfer. The request therefore fails with TAVIK_CR_ERROR even
    // when recovery succeeds, and the caller has to issue it again; a failed recovery returns its
    // own status.
    tavik_status recovered = st_i2c_test_and_recover(s, dev, dev->hndl);
    return recovered != TAVIK_OK ? recovered : TAVIK_CR_ERROR;
}

// Builds the text piece by piece through append. The bytes 01 and ff give "[ 01 ff ] ". Since the
// buffer is shared within a thread, two calls in one log statement would both print the later
// text.
const char* com_data_to_str(const uint8_t* bytes, int length) {
    constexpr size_t SIZE = 100;
    thread_local char text[SIZE];
    size_t pos = 0;
    // Appends a piece; answers false once the text has filled the buffer (cut at its end).
    auto append = [&](const char* piece) {
        for (; *piece; ++piece) {
            // Keeps the last byte of the buffer for the terminator. When a piece is cut, text[99]
            // is still zero: the array starts zeroed and characters are stored no further than
            // index 98.
            if (pos + 1 >= SIZE)
                return false;
            text[pos++] = *piece;
        }
        text[pos] = '\0';
        return true;
    };
    text[0] = '\0';
    if (!append("[ "))
        return text;
    // A null buffer prints as an empty list, "[ ] ", whatever length says. A negative length gives
    // the same, because the loop does not run.
    if (!bytes)
        length = 0;
    for (int i = 0; i < length; ++i) {
        char hex[8];
        snprintf(hex, sizeof hex, "%02x ", bytes[i]);
        if (!append(hex))
            return text;
        // Index 9 is the tenth byte. The listing ends here with dots, so a long transfer cannot
        // flood the trace.
        if (i == 9) {
            if (!append("..."))
                return text;
            break;
        }
    }
    append("] ");
    return text;
}

// ---------------------------------------------------------------------------------------
// Probes and services

tavik_status com_check_bus_stuck(const subsystem* tree) {
    // Tested before the loop because the probe calls orvn_i2c_read directly and so bypasses the
    // dry-run test in com_bus_read.
    if (com_is_tree_simulated(tree))
        return TAVIK_OK;
    for (int i = 0; i < I2C_ATTEMPTS; ++i) {
        uint8_t byte = 0;
        // One answer is enough to call the bus free. The attempts follow each other without a
        // sleep, and the byte read is dropped.
        if (orvn_i2c_read(STUCK_PROBE_BUS, STUCK_PROBE_SLAVE, 0, 2, &byte, 1) >= 0)
            return TAVIK_OK;
    }
    return TAVIK_I2C_BUS_IS_STUCK;
}

// Passes on the result of the stuck-bus probe; no switch register is written here.
tavik_status com_reset_i2c_switches(const subsystem* tree) {
    CHECK_RC(com_check_bus_stuck(tree));
    return TAVIK_OK;
}

tavik_status com_check_pres_i2c_addr(bus_stream* mfile, uint8_t slave, uint8_t* present, uint16_t bus,
                                     const subsystem* tree) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(present);
    tavik_status rc = TAVIK_OK;
    // The temporary record has no subsystem to tell com_bus_read about a dry run, so the tree is
    // asked here. In a dry run rc stays TAVIK_OK and the address is reported present.
    if (!com_is_tree_simulated(tree)) {
        i2c_dev probe;
        id_set_bus_num(&probe, bus);
        // Serves as the target of the read and as the buffer of the zero-length write, since
        // com_bus_write checks its buffer even when no byte is sent. For example, slave 0x51 is
        // probed by a read and 0x40 by a write.
        uint8_t byte = 0;
        // EEPROMs and the like need a read to answer; for the others an address-only write
        // is the harmless probe.
        if (in_ranges(slave, {{0x30, 0x37}, {0x50, 0x5F}}))
            rc = com_bus_read(&probe, mfile, 0, &byte, 1, slave, 0);
        else
            rc = com_bus_write(&probe, mfile, 0, &byte, 0, slave, 0);
    }
    *present = rc == TAVIK_OK ? 1 : 0;
    TAVIK_LOG_D("check present: slave_addr = %#x, rc = %d, present = %d\n", slave, rc, *present);
    return TAVIK_OK;
}

// Turns the probe's two results, status and flag, into one number. A probe that could not be made
// counts as absent.
int com_is_i2c_addr_present(bus_stream* mfile, uint8_t slave, const subsystem* tree) {
    uint8_t present = 0;
    if (com_check_pres_i2c_addr(mfile, slave, &present, 1, tree) != TAVIK_OK)
        return 0;
    return present;
}

tavik_status com_scan_bus(bus_stream* mfile, uint8_t map[128]) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(map);
    for (uint16_t addr = 0; addr < 128; ++addr) {
        uint8_t byte = 0;
        // A failed read is an ordinary result here and means that nothing answered, so the scan
        // goes on to the next address and still returns TAVIK_OK.
        map[addr] = orvn_i2c_read_stream(mfile, addr, 0, 0, &byte, 1) >= 0 ? 1 : 0;
    }
    return TAVIK_OK;
}

// Same scan, but a failure of com_scan_bus comes out as the general TAVIK_ERROR.
tavik_status com_scan_slv_addrs(bus_stream* mfile, uint8_t map[128]) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(map);
    return com_scan_bus(mfile, map) == TAVIK_OK ? TAVIK_OK : TAVIK_ERROR;
}

// The null device record selects the stream path, which means a single attempt. Offset width 0
// stands for no register offset.
tavik_status com_read_byte(bus_stream* mfile, uint8_t slave, uint8_t* byte) {
    return com_bus_read(nullptr, mfile, 0, byte, 1, slave, 0);
}

tavik_status com_write_byte(bus_stream* mfile, uint8_t slave, uint8_t byte) {
    return com_bus_write(nullptr, mfile, 0, &byte, 1, slave, 0);
}

namespace {
// For an LPC record the bus field carries the base of the register window, and the register number
// travels as the offset.
void make_cpld_mux_dev(i2c_dev& dev) {
    dev.bus_type = BUS_TYPE_LPC;
    dev.bus = LPC_CPLD_BASE;
}
}  // namespace

tavik_status com_write_cpld_mux(uint8_t reg, uint8_t value, const subsystem* tree) {
    TAVIK_LOG_D("%s reg 0x%x, data: 0x%x\n", "com_write_cpld_mux", reg, value);
    if (com_is_tree_simulated(tree))
        return TAVIK_OK;
    i2c_dev dev;
    make_cpld_mux_dev(dev);
    // Slave 0 and width 1 are fillers, as lpc_write receives neither. Slave 0 also keeps
    // write_guard out of the way.
    return com_bus_write(&dev, nullptr, reg, &value, 1, 0, 1);
}

// In a dry run this returns TAVIK_OK and leaves *value as the caller set it, so the caller should
// give it a value first.
tavik_status com_read_cpld_mux(uint8_t reg, uint8_t* value, const subsystem* tree) {
    CHECK_PARAM(value);
    tavik_status rc = TAVIK_OK;
    if (!com_is_tree_simulated(tree)) {
        i2c_dev dev;
        make_cpld_mux_dev(dev);
        rc = com_bus_read(&dev, nullptr, reg, value, 1, 0, 1);
    }
    if (rc == TAVIK_OK)
        TAVIK_LOG_D("%s reg 0x%x, data: 0x%02x\n", "com_read_cpld_mux", reg, *value);
    else
        TAVIK_LOG_D("%s reg 0x%x failed\n", "com_read_cpld_mux", reg);
    return rc;
}

tavik_status com_reset_cpld_mux(uint32_t subsystem_type, const subsystem* tree) {
    // A type outside the list counts as success with nothing written. Type 75, for instance, falls
    // between 71 to 74 and 76 to 79 and leaves the register alone.
    if (!in_ranges(subsystem_type,
                   {{56, 57}, {62, 63}, {71, 74}, {76, 79}, {84, 84}, {86, 87}, {94, 96}, {100, 102}}))
        return TAVIK_OK;
    return com_write_cpld_mux(CPLD_MUX_RESET_REG, 0, tree);
}

// The caller owns the returned text. When the allocation fails, *out is left unchanged.
tavik_status com_build_hier_name(char** out, const char* path, const char* name) {
    CHECK_PARAM(out);
    if (!path)
        path = "";
    if (!name)
        name = "";
    const size_t path_len = strlen(path);
    const size_t name_len = strlen(name);
    // The two extra bytes are the slash and the terminator: "a" and "bc" need 1 + 2 + 2 = 5 bytes
    // for "a/bc". calloc supplies the terminator, as memcpy copies none.
    auto* text = static_cast<char*>(calloc(path_len + name_len + 2, 1));
    if (!text)
        return TAVIK_MEM_ERROR;
    // One non-empty part is enough to get the slash: path "a" with no name gives "a/", and name
    // "bc" with no path gives "/bc".
    if (path_len || name_len) {
        memcpy(text, path, path_len);
        text[path_len] = '/';
        memcpy(text + path_len + 1, name, name_len);
    }
    *out = text;
    return TAVIK_OK;
}

// Has to stay the counterpart of the calloc in com_build_hier_name. Null is accepted, since free
// ignores it.
void com_free_str(char* str) {
    free(str);
}

tavik_status com_parse_led_color(const char* name, uint32_t* color) {
    CHECK_PARAM(name);
    CHECK_PARAM(color);
    static constexpr struct {
        const char* name;
        // NONE is a valid colour with value 0, so callers must judge success by the status and not
        // by the bits.
        uint32_t bits;
    } colors[] = {
        {"GREEN", 0x2},   {"RED", 0x4},        {"YELLOW", 0x1},   {"YBLINK", 0x10001}, {"GBLINK", 0x20002},
        {"BLUE", 0x8},    {"RBLINK", 0x10},    {"YBLINK6", 0x20}, {"GBLINK6", 0x40},   {"RBLINK6", 0x100},
        {"BBLINK", 0x80}, {"ALL", 0xFFFFFFFF}, {"NONE", 0x0},
    };
    // Every CPLD LED row is parsed at the open: the first letter settles most names without
    // the whole comparison.
    const int first = toupper(static_cast<unsigned char>(name[0]));
    // The table names are in capitals, which is why first was raised to upper case. The comparison
    // covers the whole name: "gblink6" passes over GREEN and GBLINK and gives 0x40. An empty name
    // matches no entry.
    for (const auto& c : colors) {
        if (first == c.name[0] && strcasecmp(name, c.name) == 0) {
            *color = c.bits;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Not supported Color \"%s\"\n", name);
    return TAVIK_INT_ERROR;
}

// ---------------------------------------------------------------------------------------
// Predicates

int com_is_tree_simulated(const subsystem* subsys) {
    return st_is_dry_run(subsys);
}

// A missing record counts as real hardware, not as a dry run.
int com_is_dev_simulated(const i2c_dev* dev) {
    return dev ? st_is_dry_run(dev->parent_subsystem) : 0;
}

int com_is_i2c_master_mode(const i2c_dev* dev) {
    return dev ? st_is_i2c_master(dev->parent_subsystem) : 0;
}

// This and the next three predicates reduce a flag test on the device-type table to exactly 1 or
// 0.
int com_is_gpio_type(uint32_t dev_type) {
    return dev_type_has(dev_type, DT_GPIO) ? 1 : 0;
}

int com_is_cpld_type(uint32_t dev_type) {
    return dev_type_has(dev_type, DT_CPLD) ? 1 : 0;
}

int com_has_pins_type(uint32_t dev_type) {
    return dev_type_has(dev_type, DT_PINS) ? 1 : 0;
}

int com_is_pseudo_fw_type(uint32_t dev_type) {
    return dev_type_has(dev_type, DT_PSEUDO_FW) ? 1 : 0;
}

// Answers with a status, unlike the predicates above: success is 0, so a bare if on the result
// would take the wrong branch.
tavik_status com_is_asic_dev_type(uint32_t dev_type) {
    return dev_type_has(dev_type, DT_ASIC) ? TAVIK_OK : TAVIK_UNSUPPORTED_DEV;
}

// The gaps in the ranges matter: 54 and 56 are accepted while 55 is not. A new board type is
// refused until it is added here.
tavik_status com_subsys_has_asic(uint32_t subsystem_type) {
    if (in_ranges(subsystem_type, {{30, 30},
                                   {33, 35},
                                   {38, 40},
                                   {42, 43},
                                   {47, 50},
                                   {53, 54},
                                   {56, 57},
                                   {61, 62},
                                   {65, 66},
                                   {71, 82},
                                   {84, 84},
                                   {86, 86},
                                   {89, 90},
                                   {94, 96},
                                   {100, 102}}))
        return TAVIK_OK;
    TAVIK_LOG_D("Subsystem %d, doesn't have QD\n", static_cast<int>(subsystem_type));
    return TAVIK_UNSUPPORTED_SUBSYS;
}

// Each pair holds one type that com_is_leaf_subsys_type knows as a leaf: 34, 66, 82 and 90. Its
// other two leaf types, 2 and 18, are refused here, so the two tests are not interchangeable.
tavik_status com_is_switch_blade_subsys(uint32_t subsystem_type) {
    if (in_ranges(subsystem_type, {{34, 35}, {65, 66}, {81, 82}, {89, 90}}))
        return TAVIK_OK;
    TAVIK_LOG_D("Subsystem %d, doesn't have QD\n", static_cast<int>(subsystem_type));
    return TAVIK_UNSUPPORTED_SUBSYS;
}

// Answers 0 for every board type; the argument has no influence.
int com_is_bus_reset_excluded(uint32_t subsystem_type) {
    (void)subsystem_type;
    return 0;
}
