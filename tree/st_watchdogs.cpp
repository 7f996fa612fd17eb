// The board's hardware watchdogs: their devices are kept open, kicked and read with raw
// single-byte writes and reads, so every kick reaches the driver at once.

#include "tree/st_watchdogs.h"

#include <fcntl.h>
#include <linux/watchdog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "access/device/dev_cap.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "host/host.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

namespace {

// Keeps up to four watchdog device files open per subsystem and kicks, reads and re-times them
// through those descriptors. The shared state is wd_fd, where -1 means nothing is kept;
// st_watchdog_enable fills it, and a set-up check, a disable or a release empties it again. Kick,
// counter and timeout calls work in either state, because they open the device for a single access
// when no descriptor is kept. Watchdog indexes start at 0 while device names start at 1, so index
// 0 is /dev/orvn_watchdog1. Two device look-ups by id and by LPC support sit alongside.
void wd_path(uint32_t index, char (&out)[32]) {
    snprintf(out, sizeof(out), "/dev/orvn_watchdog%u", index + 1);
}

// Closes the kept descriptor, if there is one, and marks the slot empty. Resetting it to -1 makes
// a second call harmless and stops a later access from using a number the system may have given to
// another file.
void forget(subsystem* subsys, uint32_t index) {
    if (subsys->wd_fd[index] >= 0)
        tavik::host().close(subsys->wd_fd[index]);
    subsys->wd_fd[index] = -1;
}

// The name goes into %s trace arguments, which must not be null, so a record without a name yields
// an empty string.
const char* name_of(const subsystem* subsys) {
    return subsys->hier_name ? subsys->hier_name : "";
}

// One byte to or from the watchdog: through its kept descriptor, or a descriptor opened
// for this access alone. Returns the bytes moved, or -1 when the device does not open.
ssize_t wd_byte(subsystem* subsys, uint32_t index, uint8_t* byte, bool write) {
    auto& h = tavik::host();
    int fd = subsys->wd_fd[index];
    // Only a descriptor opened here is closed at the end; a kept one stays open for the next kick.
    // The temporary descriptor is never stored in wd_fd.
    bool own = fd < 0;
    if (own) {
        char path[32];
        wd_path(index, path);
        fd = h.open(path, O_RDWR);
        if (fd < 0)
            return -1;
    }
    ssize_t n = write ? h.write(fd, byte, 1) : h.read(fd, byte, 1);
    if (own)
        h.close(fd);
    return n;
}

}  // namespace

// Compares low bytes only, so an id of 0x105 finds a device whose id is 0x05. The first match in
// list order wins, and *out stays untouched when nothing matches.
tavik_status st_find_int_dev_by_id(subsystem* subsys, uint32_t id, i2c_dev** out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    for (int32_t i = 0; i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list ? subsys->i2c_devs_list[i] : nullptr;
        if (dev && (dev->dev_info.id & 0xFF) == (id & 0xFF)) {
            *out = dev;
            return TAVIK_OK;
        }
    }
    return TAVIK_BAD_PARAMS;
}

// Takes the first device that is both a CPLD and capable of LPC. A null device list or null
// entries count as no match and end in TAVIK_NOT_EXIST_DEV.
tavik_status st_get_dev_lpc(subsystem* subsys, i2c_dev** out, void* unused) {
    (void)unused;
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    i2c_dev** devs = nullptr;
    int32_t count = 0;
    CHECK_RC(st_get_i2c_devs(subsys, &devs, &count));
    for (int32_t i = 0; devs && i < count; ++i) {
        if (devs[i] && id_is_cpld_dev(devs[i]) && id_support_lpc(devs[i]) == TAVIK_OK) {
            *out = devs[i];
            return TAVIK_OK;
        }
    }
    return TAVIK_NOT_EXIST_DEV;
}

// Validates a set-up against the board's watchdog row and drops the kept descriptors; config must
// point at WD_CONFIG_ENTRIES entries. A board without a row is unsupported.
tavik_status st_watchdog_config(subsystem* subsys, const wd_config* config) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(config);
    const wd_map* map = subsys->wd_map_row;
    if (!map)
        return TAVIK_UNSUPPORTED_FEATURE;
    i2c_dev* dev = nullptr;
    CHECK_RC(st_find_int_dev_by_id(subsys, map->dev_id[0], &dev));
    const char* dev_name = dev->dev_info.name ? dev->dev_info.name : "";
    // The bus type decides which address fields are traced, and any type other than LPC or I2C
    // rejects the set-up before a descriptor is closed.
    switch (dev->bus_type) {
    case BUS_TYPE_LPC:
        TAVIK_TRACE_WD("LPC base=%x size=%x on device %s in module %s\n", dev->dev_info.bus_id, dev->lpc_size,
                       dev_name, name_of(subsys));
        break;
    case BUS_TYPE_I2C:
        TAVIK_TRACE_WD("I2C bus=%d addr_space=%d addr=%x on device %s in module %s\n", dev->dev_info.bus_id,
                       dev->width, dev->dev_info.slave_addr, dev_name, name_of(subsys));
        break;
    default:
        TAVIK_LOG_E("Invalid bus type %d for module's %s device %s\n", dev->bus_type, name_of(subsys),
                    dev_name);
        return TAVIK_BAD_PARAMS;
    }
    for (uint32_t i = 0; i < WD_CONFIG_ENTRIES; ++i) {
        const wd_config& e = config[i];
        // The limit is inclusive: 147 passes and 148 fails. It applies to entries with valid at 0
        // too, since that flag only controls the trace below.
        if (e.timer_value > WD_MAX_TIMER_VALUE) {
            TAVIK_TRACE_WD("%s(%d) Wd %u %x %x\n", __func__, __LINE__, i, e.timer_value, WD_MAX_TIMER_VALUE);
            return TAVIK_BAD_PARAMS;
        }
        if (e.valid)
            TAVIK_TRACE_WD("%s(%d) ind %u inc_thresh=%d timer_value=0x%02x hw_action=%d sw_action=%d\n",
                           __func__, __LINE__, i, e.inc_thresh, e.timer_value, e.hw_action & 0xFF,
                           e.sw_action & 0xFF);
        // Closing happens entry by entry, so when entry 2 is out of range, watchdogs 0 and 1 have
        // already lost their kept descriptors.
        forget(subsys, i);
    }
    return TAVIK_OK;
}

// Bit i of the mask selects watchdog i, so 0x5 opens orvn_watchdog1 and orvn_watchdog3; bits above
// 3 have no effect. With keep_open at 0 nothing is opened and the call still succeeds.
tavik_status st_watchdog_enable(subsystem* subsys, uint32_t mask, uint8_t keep_open, uint8_t unused) {
    (void)unused;
    CHECK_PARAM(subsys);
    char paths[WD_CONFIG_ENTRIES][32];
    for (uint32_t i = 0; i < WD_CONFIG_ENTRIES; ++i)
        wd_path(i, paths[i]);
    TAVIK_TRACE_WD("%s(%d) %x, (%d %s) (%d %s) (%d %s) (%d %s)\n", __func__, __LINE__, mask, 0, paths[0], 1,
                   paths[1], 2, paths[2], 3, paths[3]);
    if (keep_open) {
        // Records which descriptors this call opened, so that a failure undoes those and leaves
        // alone the ones kept earlier for watchdogs outside the mask.
        int opened[WD_CONFIG_ENTRIES] = {-1, -1, -1, -1};
        for (uint32_t i = 0; i < WD_CONFIG_ENTRIES; ++i) {
            if (!(mask & (1u << i)))
                continue;
            int fd = tavik::host().open(paths[i], O_RDWR);
            if (fd < 0) {
                for (uint32_t k = 0; k < i; ++k) {
                    if (opened[k] >= 0)
                        forget(subsys, k);
                }
                // The failing watchdog gives up its earlier descriptor as well, so no selected
                // watchdog handled so far stays open after an error.
                forget(subsys, i);
                return TAVIK_ERROR;
            }
            // Releases the descriptor from an earlier enable before the slot is overwritten;
            // otherwise it would leak.
            forget(subsys, i);
            subsys->wd_fd[i] = fd;
            opened[i] = fd;
        }
    }
    TAVIK_TRACE_WD("%s(%d) fds %d %d %d %d\n", __func__, __LINE__, subsys->wd_fd[0], subsys->wd_fd[1],
                   subsys->wd_fd[2], subsys->wd_fd[3]);
    TAVIK_TRACE_WD("%s(%d) rc=%d\n", __func__, __LINE__, TAVIK_OK);
    return TAVIK_OK;
}

tavik_status st_watchdog_disable(subsystem* subsys, uint32_t mask) {
    (void)mask;
    CHECK_PARAM(subsys);
    st_release_watchdogs(subsys);
    return TAVIK_OK;
}

// Accepts a null record and may be called repeatedly, as emptied slots are skipped.
void st_release_watchdogs(subsystem* subsys) {
    if (!subsys)
        return;
    for (uint32_t i = 0; i < WD_CONFIG_ENTRIES; ++i)
        forget(subsys, i);
}

tavik_status st_get_watchdogs_capability(subsystem* subsys, uint8_t* count, int32_t* cap1, int32_t* cap2,
                                         int32_t* cap3, int32_t* cap4) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count && cap1 && cap2 && cap3 && cap4);
    const wd_map* map = subsys->wd_map_row;
    if (!map)
        return TAVIK_UNSUPPORTED_FEATURE;
    *count = map->wd_num;
    // There are only four capability outputs, so a larger count is refused before any of them is
    // written; the count itself has been stored by then.
    if (map->wd_num > WD_CONFIG_ENTRIES)
        return TAVIK_BAD_PARAMS;
    int32_t* caps[WD_CONFIG_ENTRIES] = {cap1, cap2, cap3, cap4};
    // Bits 8 to 15 of cap_avail serve every watchdog of the board. With cap_avail 0x1234 and
    // wd_num 2 the outputs are 0x12, 0x12, 0 and 0.
    const auto cap = static_cast<int32_t>((map->cap_avail >> 8) & 0xFF);
    for (int i = 0; i < WD_CONFIG_ENTRIES; ++i)
        *caps[i] = i < map->wd_num ? cap : 0;
    return TAVIK_OK;
}

tavik_status st_clear_watchdog(subsystem* subsys, uint32_t index, uint32_t value) {
    (void)value;
    CHECK_PARAM(subsys);
    if (index >= WD_CONFIG_ENTRIES)
        return TAVIK_BAD_PARAMS;
    TAVIK_TRACE_WD("%s(%d) subsystem->wd_fd[%u]=%d\n", __func__, __LINE__, index, subsys->wd_fd[index]);
    uint8_t zero = 0;
    ssize_t n = wd_byte(subsys, index, &zero, true);
    TAVIK_TRACE_WD("%s(%d) subsystem->wd_fd[%u ]=%d rc=%d\n", __func__, __LINE__, index, subsys->wd_fd[index],
                   int(n));
    // Success needs exactly one byte written; a failed open, a failed write and a write of zero
    // bytes all give TAVIK_ERROR.
    return n == 1 ? TAVIK_OK : TAVIK_ERROR;
}

tavik_status st_get_watchdog_counter(subsystem* subsys, uint32_t index, uint8_t* counter) {
    CHECK_PARAM(subsys);
    if (index >= WD_CONFIG_ENTRIES)
        return TAVIK_BAD_PARAMS;
    CHECK_PARAM(counter);
    TAVIK_TRACE_WD("%s(%d) subsystem->wd_fd[%u]=%d\n", __func__, __LINE__, index, subsys->wd_fd[index]);
    uint8_t byte = 0;
    ssize_t n = wd_byte(subsys, index, &byte, false);
    // On a failed open or read the caller's counter is left as it was. A read of zero bytes does
    // store 0 but still returns an error below.
    if (n < 0)
        return TAVIK_ERROR;
    *counter = byte;
    TAVIK_TRACE_WD("%s(%d) subsystem->wd_fd[%u]=%d wd_cntr=%d\n", __func__, __LINE__, index,
                   subsys->wd_fd[index], byte);
    return n == 1 ? TAVIK_OK : TAVIK_ERROR;
}

tavik_status st_modify_watchdog_timer(subsystem* subsys, uint32_t index, uint8_t timeout) {
    CHECK_PARAM(subsys);
    if (index >= WD_CONFIG_ENTRIES)
        return TAVIK_BAD_PARAMS;
    auto& h = tavik::host();
    int fd = subsys->wd_fd[index];
    // As in wd_byte, a kept descriptor is borrowed and only one opened here is closed. A failed
    // open returns TAVIK_INT_ERROR, which sets it apart from a refused timeout, TAVIK_ERROR.
    bool own = fd < 0;
    char path[32];
    wd_path(index, path);
    if (!own) {
        TAVIK_LOG_D("API is running when watchdog %s%u (fd=%d) is configured as always opened\n",
                    "orvn_watchdog", index + 1, fd);
    } else {
        fd = h.open(path, O_RDWR | O_SYNC);
        TAVIK_TRACE_WD("%s(%d) fd[%u]=%d rc=%d path=%s\n", __func__, __LINE__, index, fd, 0, path);
        if (fd < 0) {
            fprintf(stderr, "Error: %s\n", strerror(errno));
            return TAVIK_INT_ERROR;
        }
    }
    // WDIOC_SETTIMEOUT takes a pointer to an int, in seconds, so the byte is widened first. The
    // driver may write back the timeout it really chose; that value is not passed on to the
    // caller.
    int value = timeout;
    tavik_status rc = h.ioctl(fd, WDIOC_SETTIMEOUT, &value) < 0 ? TAVIK_ERROR : TAVIK_OK;
    if (own)
        h.close(fd);
    TAVIK_TRACE_WD("%s(%d) subsystem->wd_fd[%u]=%d rc=%d\n", __func__, __LINE__, index, subsys->wd_fd[index],
                   rc);
    return rc;
}

tavik_status st_subsystem_presence_force(subsystem* subsys, uint32_t value) {
    (void)subsys, (void)value;
    return TAVIK_OK;
}
