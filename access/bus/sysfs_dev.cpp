#include "access/bus/sysfs_dev.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "common/log.h"
#include "common/pec.h"
#include "drivers/pmbus_formats.h"
#include "host/fd.h"
#include "host/host.h"
#include "tree/st_device_services.h"

namespace {

constexpr int RAW_ATTEMPTS = 5;
constexpr uint64_t RAW_PAUSE_AFTER_4TH_US = 100000;
constexpr uint64_t RAW_PAUSE_AFTER_5TH_US = 200000;
constexpr size_t HWMON_PATH_MAX = 128;
constexpr size_t FILE_PATH_MAX = sizeof(i2c_dev::fs_dir) + 128;
// A row length is one byte; room for it plus the PEC or the extra byte.
constexpr size_t ROW_BUF_MAX = 256 + 1;

const char* text_or_empty(const char* s) {
    return s ? s : "";
}

// How one attribute is reached, in the order the flags are checked.
enum class attr_path { dev_dir, alt_hwmon, raw, raw_pec, raw_caller, extra_byte, hwmon };

attr_path read_path_of(uint32_t acc) {
    if (acc & SYSFS_ACC_DEV_DIR)
        return attr_path::dev_dir;
    if (acc & SYSFS_ACC_ALT_HWMON)
        return attr_path::alt_hwmon;
    if (acc & SYSFS_ACC_RAW)
        return attr_path::raw;
    if (acc & SYSFS_ACC_RAW_PEC)
        return attr_path::raw_pec;
    if (acc == 0)
        return attr_path::raw_caller;
    if (acc & SYSFS_ACC_EXTRA_BYTE)
        return attr_path::extra_byte;
    return attr_path::hwmon;
}

// Writes go raw only for the two raw kinds; rows without flags and the extra-byte rows
// write the hwmon file.
attr_path write_path_of(uint32_t acc) {
    attr_path p = read_path_of(acc);
    if (p == attr_path::raw_caller || p == attr_path::extra_byte)
        return attr_path::hwmon;
    return p;
}

const sysfs_attr* find_attr(const i2c_dev* dev, uint8_t attr_id) {
    for (const sysfs_attr* a = dev->attr_head; a; a = a->next) {
        if (a->attr_id == attr_id)
            return a;
    }
    return nullptr;
}

// The entries of `count` attribute rows, linked in row order, with their file names from
// `names` (indexed by attribute id).
std::shared_ptr<sysfs_attr[]> build_attr_list(const sysfs_attr_row* rows, size_t count,
                                              const char* const* names) {
    // Every entry is filled from its row below: no zero-fill first.
    std::shared_ptr<sysfs_attr[]> list(new (std::nothrow) sysfs_attr[count]);
    if (!list)
        return list;
    for (size_t i = 0; i < count; ++i) {
        const sysfs_attr_row& row = rows[i];
        sysfs_attr* a = &list[i];
        a->next = i + 1 < count ? &list[i + 1] : nullptr;
        a->prev = i > 0 ? &list[i - 1] : nullptr;
        a->attr_id = row.attr_id;
        a->attr_acc = row.attr_acc;
        a->offset = row.offset;
        a->length = row.length;
        a->expect = row.expect;
        a->min = row.min;
        a->max = row.max;
        a->scale = row.scale;
        a->param1 = row.param1;
        a->alias = row.alias;
        a->show = row.show;
        a->param2 = row.param2;
        a->name = names ? names[row.attr_id] : nullptr;
    }
    return list;
}

// The attribute list of a device's group of rows. The entries are never changed once built,
// so every device of one tree whose group and name table are the same shares one list (a
// chassis carries a hundred regulators of one kind); a device outside a tree gets its own.
tavik_status attr_list_of(const i2c_dev* dev, const sysfs_attr_row* rows, size_t count,
                          const char* const* names, std::shared_ptr<sysfs_attr[]>* out) {
    std::shared_ptr<sysfs_attr[]>* shared = st_get_sysfs_attr_list(dev->parent_subsystem, rows, names);
    if (shared && *shared) {
        *out = *shared;
        return TAVIK_OK;
    }
    *out = build_attr_list(rows, count, names);
    if (!*out)
        return TAVIK_MEM_ERROR;
    if (shared)
        *shared = *out;
    return TAVIK_OK;
}

// Unhooks the list from the record; its entries go with the handle's array. `func` names the
// release in the per-entry debug lines; null releases silently.
void free_attr_list(i2c_dev* dev, const char* func) {
    const sysfs_attr* a = dev->attr_head;
    dev->attr_head = nullptr;
    dev->attr_tail = nullptr;
    for (; a && func && tavik_dbg_on(2); a = a->next) {
        TAVIK_LOG_D("%s(%d) name %s attr_id %d min %f max %f expect %f\n", func, __LINE__,
                    text_or_empty(a->name), a->attr_id, a->min, a->max, a->expect);
    }
}

// The file of an attribute; the hwmon kinds leave the path empty when the hwmon directory
// holds no subdirectory, so the open fails.
void build_file_path(const i2c_dev* dev, const sysfs_attr* a, uint16_t bus, uint8_t slave, char* path,
                     size_t size) {
    path[0] = '\0';
    char dir[HWMON_PATH_MAX];
    switch (read_path_of(a->attr_acc)) {
    case attr_path::dev_dir:
        snprintf(path, size, "%s/%s", dev->fs_dir, text_or_empty(a->name));
        return;
    case attr_path::alt_hwmon:
        snprintf(dir, sizeof(dir), "%s%d/%d-%04x/%s%d-%04x/hwmon", SYSFS_I2C_BUS_PREFIX, bus, bus, slave,
                 dev->fs_prefix, bus, slave);
        break;
    default:
        snprintf(dir, sizeof(dir), "%s%d/%d-%04x/hwmon", SYSFS_I2C_BUS_PREFIX, bus, bus, slave);
        break;
    }
    get_hwmon_name(path, dir, static_cast<int>(std::min(size, HWMON_PATH_MAX)), text_or_empty(a->name));
}

std::string bytes_as_text(const uint8_t* bytes, size_t len) {
    std::string s(reinterpret_cast<const char*>(bytes), len);
    s.resize(strnlen(s.c_str(), s.size()));
    return s;
}

// Up to five reads of one register; pauses after the 4th and 5th failure only. The failure
// line names the attribute's own register and length, `a`.
// An answer that arrived but is not to be believed (its packet error code disagrees) counts
// as a failed attempt: `holds`, where given, says whether the bytes read stand.
tavik_status raw_read_retry(const sysfs_attr* a, uint16_t bus, uint8_t slave, uint32_t offset, uint8_t* buf,
                            int length, bool (*holds)(const sysfs_attr*, uint8_t, const uint8_t*) = nullptr) {
    int failed = 0;
    int rc = 0;
    for (int attempt = 1; attempt <= RAW_ATTEMPTS; ++attempt) {
        rc = orvn_i2c_read(bus, slave, offset, 1, buf, length);
        if (rc >= 0 && holds && !holds(a, slave, buf))
            rc = -EBADMSG;
        if (rc >= 0)
            break;
        ++failed;
        if (attempt == 4)
            tavik::host().sleep_us(RAW_PAUSE_AFTER_4TH_US);
        if (attempt == 5)
            tavik::host().sleep_us(RAW_PAUSE_AFTER_5TH_US);
    }
    if (failed > 0 && tavik_dbg_on(2)) {
        printf("-E- device accessed %d times bus = %d, i2c_slave = %#x, off = %#x, length = %d, rc=%d\n",
               failed, bus, slave, a->offset, a->length, rc);
    }
    return rc >= 0 ? TAVIK_OK : TAVIK_CR_ERROR;
}

// An attribute file opened and placed at `offset`, or an invalid descriptor; a failed open
// is reported under the name of the access, `func`.
tavik::HostFd open_attr_file(const char* path, int flags, uint32_t offset, const char* func) {
    tavik::HostFd fd = tavik::HostFd::open(path, flags);
    if (!fd) {
        TAVIK_LOG_E("%s error opening %s\n", func, path);
        return fd;
    }
    if (offset > 0 && fd.seek(offset, SEEK_SET) < 0)
        fd.reset();
    return fd;
}

tavik_status file_read(const char* path, uint32_t offset, uint8_t* buf, uint32_t length) {
    tavik::HostFd fd = open_attr_file(path, O_RDONLY, offset, "sysfs_read");
    if (!fd)
        return TAVIK_CR_ERROR;
    // The caller's buffer changes only when the whole item was read.
    std::vector<uint8_t> data(length);
    size_t got = 0;
    fd.read_all(data.data(), length, &got);
    fd.reset();
    tavik_status rc = got == length ? TAVIK_OK : TAVIK_CR_ERROR;
    if (rc == TAVIK_OK && length > 0)
        memcpy(buf, data.data(), length);
    TAVIK_TRACE_RW("sysfs_read: fp=%s off=%#x len=%d data: %s rc=%d\n", path, offset, length,
                   bytes_as_text(data.data(), got).c_str(), rc);
    return rc;
}

tavik_status file_write(const char* path, uint32_t offset, const uint8_t* buf, uint32_t length) {
    // Attribute files exist or the driver does not offer them: never create one.
    tavik::HostFd fd = open_attr_file(path, O_WRONLY, offset, "sysfs_write");
    if (!fd)
        return TAVIK_CR_ERROR;
    size_t put = 0;
    fd.write_all(buf, length, &put);
    int rc_close = fd.close();
    tavik_status rc = (put == length && rc_close == 0) ? TAVIK_OK : TAVIK_CR_ERROR;
    TAVIK_TRACE_RW("sysfs_write: fp=%s off=%#x len=%d data: %s rc=%d\n", path, offset, length,
                   bytes_as_text(buf, length).c_str(), rc);
    return rc;
}

// The attribute a read or write names, or the status the access answers with; `func`
// names the access in the messages.
tavik_status attr_of_access(const i2c_dev* dev, const void* buf, uint8_t slave, uint8_t attr_id,
                            const char* func, const sysfs_attr** out) {
    if (!dev) {
        TAVIK_LOG_E("%s empty context for i2c_slave=%#x attr_id=%#x\n", func, slave, attr_id);
        return TAVIK_CR_ERROR;
    }
    if (!buf) {
        TAVIK_LOG_D("CHECK_PARAM: %s(%d)\n", func, __LINE__);
        return TAVIK_BAD_PARAMS;
    }
    *out = find_attr(dev, attr_id);
    if (!*out) {
        TAVIK_LOG_E("%s bad attribute id %d\n", func, attr_id);
        return TAVIK_INT_ERROR;
    }
    return TAVIK_OK;
}

// A raw row moves its own length of bytes through the caller's buffer; a buffer shorter
// than the row would be overrun.
bool row_fits(const sysfs_attr* a, uint32_t length) {
    if (a->length <= length)
        return true;
    TAVIK_LOG_D("%s attr_id %d row length %d exceeds buffer length %d\n", __func__, a->attr_id, a->length,
                length);
    return false;
}

// A row's bytes as an SMBus read with its code: the code covers the write address, the
// register, the read address and the data. `func` names the access in the trace.
bool code_holds(const sysfs_attr* a, uint8_t slave, const uint8_t* data, const char* func) {
    const int len = a->length;
    uint8_t pec = pec_calc(0, slave, 0, &a->offset, 1);
    pec = pec_calc(pec, slave, 1, data, len);
    if (pec == data[len])
        return true;
    TAVIK_TRACE_RW("%s Bad PEC fec = %x attr_id = %d off = %x len =%d \n", func, data[len], a->attr_id,
                   a->offset, len);
    return false;
}

bool read_back_holds(const sysfs_attr* a, uint8_t slave, const uint8_t* back) {
    return code_holds(a, slave, back, "sysfs_write");
}

bool read_holds(const sysfs_attr* a, uint8_t slave, const uint8_t* data) {
    return code_holds(a, slave, data, "sysfs_read_checked");
}

tavik_status pec_write(const sysfs_attr* a, uint16_t bus, uint8_t slave, const uint8_t* buf) {
    const int len = a->length;
    uint8_t frame[ROW_BUF_MAX] = {};  // register offset, data, PEC
    frame[0] = a->offset;
    memcpy(frame + 1, buf, len);
    frame[len + 1] = pec_calc(0, slave, 0, frame, len + 1);
    if (orvn_i2c_write(bus, slave, a->offset, 1, frame + 1, len + 1) < 0)
        return TAVIK_CR_ERROR;
    TAVIK_TRACE_RW("%s %s off %d len %d 0x%02x 0x%02x 0x%02x 0x%02x\n", "sysfs_write", text_or_empty(a->name),
                   a->offset, len, frame[1], frame[2], frame[3], frame[4]);
    if (a->attr_acc & SYSFS_ACC_NO_READ_BACK)
        return TAVIK_OK;

    // The read-back proves the write only when its own code checks: a wrong code, wherever the
    // bad byte sits (data or the code itself), leaves the bytes unproven, so it is read again.
    uint8_t back[ROW_BUF_MAX] = {};
    if (raw_read_retry(a, bus, slave, a->offset, back, len + 1, read_back_holds) != TAVIK_OK)
        return TAVIK_CR_ERROR;
    if (memcmp(back, buf, len) != 0) {
        TAVIK_TRACE_RW("Bad read back\n");
        return TAVIK_ERROR;
    }
    return TAVIK_OK;
}

}  // namespace

sysfs_dev::~sysfs_dev() {
    // Freed without sysfs_dev_free (the record dropped its driver state): the entries
    // still hang off the record and go with the handle.
    if (dev)
        free_attr_list(dev, nullptr);
}

tavik_status sysfs_dev_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, const sysfs_attr_row* rows,
                              const char* driver, const char* const* names, uint8_t attach) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(rows);
    state->reset();

    // Only the I2C master instantiates clients, and a dry-run tree instantiates none.
    if (attach && (!com_is_i2c_master_mode(dev) || com_is_dev_simulated(dev)))
        attach = 0;

    // From here on the handle owns every entry linked into the record: an early return
    // frees the entries with it.
    std::unique_ptr<sysfs_dev> handle(new (std::nothrow) sysfs_dev());
    if (!handle)
        return TAVIK_MEM_ERROR;
    handle->dev = dev;
    dev->attr_head = nullptr;
    dev->attr_tail = nullptr;
    dev->fs_bus = dev->dev_info.bus_id;
    dev->bus_type = BUS_TYPE_FS;
    if (dev->fs_dir[0] == '\0') {
        // "<devices>/<bus>-00<addr>", put together without a format pass: one for each chip.
        static constexpr char k_hex[] = "0123456789abcdef";
        const size_t prefix = strlen(SYSFS_I2C_DEVICES);
        char* p = dev->fs_dir;
        memcpy(p, SYSFS_I2C_DEVICES, prefix);
        p = std::to_chars(p + prefix, dev->fs_dir + sizeof(dev->fs_dir), int(dev->fs_bus)).ptr;
        const uint8_t addr = dev->dev_info.slave_addr;
        *p++ = '-';
        *p++ = '0';
        *p++ = '0';
        *p++ = k_hex[addr >> 4];
        *p++ = k_hex[addr & 0xF];
        *p = '\0';
    }

    // The rows of the device's group: from the header whose key is the low byte of the device
    // id to the next header or the end of the table.
    const double group_key = dev->dev_info.id & 0xFF;
    int first = -1;
    int end = 0;
    for (; rows[end].attr_id != SYSFS_ATTR_END; ++end) {
        if (rows[end].attr_id != SYSFS_ATTR_GROUP)
            continue;
        if (first >= 0)
            break;
        if (rows[end].min == group_key)
            first = end + 1;
    }
    if (first >= 0 && end > first) {
        const tavik_status rc = attr_list_of(dev, rows + first, size_t(end - first), names, &handle->attrs);
        if (rc != TAVIK_OK)
            return rc;
        handle->attr_count = uint8_t(end - first);
        dev->attr_head = &handle->attrs[0];
        dev->attr_tail = &handle->attrs[size_t(end - first) - 1];
    }
    if (tavik_dbg_on(2)) {
        int i = first;
        for (const sysfs_attr* a = dev->attr_head; a; a = a->next, ++i) {
            TAVIK_LOG_D(
                "%s(%d) i=%d attr_id %d name=%s entry=%p name %s attr_acc 0x%02x attr_id %d min %f max %f "
                "expect %f\n",
                __func__, __LINE__, i, a->attr_id, text_or_empty(a->name), static_cast<const void*>(a),
                text_or_empty(a->alias), a->attr_acc, a->attr_id, a->min, a->max, a->expect);
        }
    }

    if (attach && sysfs_dev_attach(handle.get(), dev, driver) != TAVIK_OK)
        return TAVIK_ADD_I2C_DEVICE_FAILED;
    *state = std::move(handle);
    return TAVIK_OK;
}

tavik_status sysfs_dev_attach(sysfs_dev* handle, i2c_dev* dev, const char* driver) {
    CHECK_PARAM(handle);
    CHECK_PARAM(dev);
    const uint16_t bus = dev->fs_bus;
    const uint8_t addr = dev->dev_info.slave_addr;
    TAVIK_LOG_D("%s(%d) bus %d  addr %x handle %x driver %s\n", __func__, __LINE__, bus, addr, dev->hndl,
                text_or_empty(driver));
    // A second attach to the client this handle made keeps it ours, so that the destroy still
    // removes it; the kernel's own client is found and never becomes ours.
    const bool made_here = handle->dev_added && handle->owner;
    const auto made_by = handle->pid;
    handle->owner = 0;
    handle->pid = 0;
    // A dry run leaves the kernel's clients as they are; nothing was attached.
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    if (com_test_vbus_exist(bus) != TAVIK_OK)
        return TAVIK_ADD_I2C_DEVICE_FAILED;

    if (com_test_device_exist(bus, addr) != TAVIK_OK) {
        TAVIK_LOG_D("%s device at bus %d addr %x not exist - create\n", __func__, bus, addr);
        tavik_status rc = com_add_one_device_to_vbus(bus, addr, driver);
        if (rc == TAVIK_OK) {
            handle->owner = 1;
        } else if (rc != TAVIK_UNSPECIFIED_ERR) {
            return TAVIK_ADD_I2C_DEVICE_FAILED;
        }
        handle->pid = tavik::host().getpid();
        TAVIK_LOG_D("%s %s device created at bus %d addr %x sysfs handle %p pid=%d\n", __func__,
                    text_or_empty(driver), bus, addr, static_cast<void*>(handle),
                    static_cast<int>(handle->pid));
    } else if (made_here) {
        handle->owner = 1;
        handle->pid = made_by;
    }
    handle->dev_added = 1;
    return TAVIK_OK;
}

namespace {

tavik_status release(std::unique_ptr<driver_state> state, i2c_dev* dev, bool remove_client,
                     const char* func) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    sysfs_dev* handle = sysfs_dev_of(state);
    if (!handle)
        return TAVIK_UNSUPPORTED_DEV;
    TAVIK_LOG_D("%s(%d) %s bus %d  addr %x handle %x sysfs handle %p dev_added %d owner %d pid %d\n", func,
                __LINE__, text_or_empty(dev->dev_info.name), dev->fs_bus, dev->dev_info.slave_addr, dev->hndl,
                static_cast<void*>(handle), handle->dev_added, handle->owner, static_cast<int>(handle->pid));
    if (remove_client && handle->dev_added && handle->owner && !com_is_dev_simulated(dev)) {
        com_delete_one_device_from_vbus(dev->fs_bus, dev->dev_info.slave_addr);
    }
    free_attr_list(dev, func);
    handle->dev = nullptr;
    return TAVIK_OK;
}

}  // namespace

tavik_status sysfs_dev_destroy(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return release(std::move(state), dev, true, __func__);
}

tavik_status sysfs_dev_free(std::unique_ptr<driver_state> state, i2c_dev* dev) {
    return release(std::move(state), dev, false, __func__);
}

tavik_status sysfs_read(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length, uint8_t slave,
                        uint8_t attr_id) {
    const sysfs_attr* a = nullptr;
    if (tavik_status rc = attr_of_access(dev, buf, slave, attr_id, __func__, &a); rc != TAVIK_OK)
        return rc;
    const uint16_t bus = dev->fs_bus;
    TAVIK_TRACE_RW(
        "%s bus_id=%d i2c_slave=%#x off=%#x len=%#x attr_id=%#x %s%d/%d-%04x/%s acc=0x%02x %s %s\n", __func__,
        bus, slave, offset, length, attr_id, SYSFS_I2C_BUS_PREFIX, bus, bus, slave, text_or_empty(a->name),
        a->attr_acc, dev->fs_dir, dev->fs_prefix);

    const attr_path kind = read_path_of(a->attr_acc);
    if (kind == attr_path::raw || kind == attr_path::raw_pec || kind == attr_path::raw_caller) {
        uint32_t off = a->offset;
        uint32_t len = a->length;
        if (kind == attr_path::raw_caller) {
            off = offset;
            len = length;
        } else if (!row_fits(a, length)) {
            return TAVIK_INT_ERROR;
        }
        tavik_status rc = raw_read_retry(a, bus, slave, off, buf, static_cast<int>(len));
        TAVIK_TRACE_RW(
            "%s(%d) bus_id=%d i2c_slave=%#x off=%#x len=%#x attr_id=%#x %s%d/%d-%04x/%s 0x%02x %s %s "
            "len = %d off = %x\n",
            __func__, __LINE__, bus, slave, offset, length, attr_id, SYSFS_I2C_BUS_PREFIX, bus, bus, slave,
            text_or_empty(a->name), a->attr_acc, dev->fs_dir, dev->fs_prefix, len, off);
        return rc;
    }
    if (kind == attr_path::extra_byte) {
        if (!row_fits(a, length))
            return TAVIK_INT_ERROR;
        uint8_t tmp[ROW_BUF_MAX] = {};
        tavik_status rc = raw_read_retry(a, bus, slave, a->offset, tmp, a->length + 1);
        if (rc == TAVIK_OK)
            memcpy(buf, tmp, a->length);
        return rc;
    }

    char path[FILE_PATH_MAX];
    build_file_path(dev, a, bus, slave, path, sizeof(path));
    return file_read(path, offset, buf, length);
}

tavik_status sysfs_read_checked(i2c_dev* dev, uint8_t* buf, uint32_t length, uint8_t slave, uint8_t attr_id) {
    const sysfs_attr* a = nullptr;
    if (tavik_status rc = attr_of_access(dev, buf, slave, attr_id, __func__, &a); rc != TAVIK_OK)
        return rc;
    if (read_path_of(a->attr_acc) != attr_path::raw_pec)
        return sysfs_read(dev, 0, buf, length, slave, attr_id);
    if (!row_fits(a, length))
        return TAVIK_INT_ERROR;
    // The code comes in the same transfer as the data: checking it costs no transfer.
    uint8_t tmp[ROW_BUF_MAX] = {};
    tavik_status rc = raw_read_retry(a, dev->fs_bus, slave, a->offset, tmp, a->length + 1, read_holds);
    if (rc == TAVIK_OK)
        memcpy(buf, tmp, a->length);
    return rc;
}

tavik_status sysfs_write(i2c_dev* dev, uint32_t offset, const uint8_t* buf, uint32_t length, uint8_t slave,
                         uint8_t attr_id) {
    const sysfs_attr* a = nullptr;
    if (tavik_status rc = attr_of_access(dev, buf, slave, attr_id, __func__, &a); rc != TAVIK_OK)
        return rc;
    const uint16_t bus = dev->fs_bus;
    TAVIK_TRACE_RW("%s bus_id=%d i2c_slave=%#x off=%#x len=%#x attr_id=%#x %s%d/%d-%04x/%s 0x%02x %s %s\n",
                   __func__, bus, slave, offset, length, attr_id, SYSFS_I2C_BUS_PREFIX, bus, bus, slave,
                   text_or_empty(a->name), a->attr_acc, dev->fs_dir, dev->fs_prefix);

    switch (write_path_of(a->attr_acc)) {
    case attr_path::raw:
        if (!row_fits(a, length))
            return TAVIK_INT_ERROR;
        return orvn_i2c_write(bus, slave, a->offset, 1, buf, a->length) < 0 ? TAVIK_CR_ERROR : TAVIK_OK;
    case attr_path::raw_pec:
        if (!row_fits(a, length))
            return TAVIK_INT_ERROR;
        return pec_write(a, bus, slave, buf);
    default:
        break;
    }
    char path[FILE_PATH_MAX];
    build_file_path(dev, a, bus, slave, path, sizeof(path));
    return file_write(path, offset, buf, length);
}

tavik_status sysfs_get_fru_field(i2c_dev* dev, fru_attr_row* row) {
    CHECK_PARAM(dev);
    CHECK_PARAM(row);
    // The text and its terminator must fit the row's data.
    if (row->size >= sizeof(row->data)) {
        TAVIK_LOG_D("%s field %s size %d exceeds its data\n", __func__, text_or_empty(row->name), row->size);
        return TAVIK_INT_ERROR;
    }
    if (row->flags & SYSFS_ACC_RAW) {
        // A dry-run tree touches no hardware, as com_bus_read answers for the other fields.
        if (com_is_dev_simulated(dev))
            return TAVIK_OK;
        const uint16_t bus = dev->dev_info.bus_id;
        uint8_t tmp[sizeof(row->data)] = {};
        int rc = orvn_i2c_read(bus, dev->dev_info.slave_addr, row->command, 1, tmp, row->size);
        tavik_status status = rc < 0 ? TAVIK_CR_ERROR : TAVIK_OK;
        if (status == TAVIK_OK) {
            memcpy(row->data, tmp, row->size);
            row->data[row->size] = 0;
        }
        TAVIK_LOG_D("%s(%d) bus %d addr 0x%02x off 0x%02x size %d id %d data %s p_fru %p rc %d\n", __func__,
                    __LINE__, bus, dev->dev_info.slave_addr, row->command, row->size, row->attr_id,
                    bytes_as_text(row->data, row->size).c_str(), static_cast<void*>(row), rc);
        return status;
    }
    if (row->attr_id > 0xFF || !find_attr(dev, static_cast<uint8_t>(row->attr_id)))
        return TAVIK_OK;
    TAVIK_LOG_D("%s addr 0x%02x size %d id %d\n", __func__, dev->dev_info.slave_addr, row->size,
                row->attr_id);
    return com_bus_read(dev, dev->mfile, 0, row->data, row->size, dev->dev_info.slave_addr,
                        static_cast<uint8_t>(row->attr_id));
}

namespace {

bool is_file_kind(attr_path kind) {
    return kind == attr_path::dev_dir || kind == attr_path::alt_hwmon || kind == attr_path::hwmon;
}

}  // namespace

tavik_status sysfs_read_attr_text(i2c_dev* dev, uint8_t slave, uint8_t attr_id, char* text, size_t size) {
    CHECK_PARAM(text && size > 1);
    const sysfs_attr* a = nullptr;
    if (tavik_status rc = attr_of_access(dev, text, slave, attr_id, __func__, &a); rc != TAVIK_OK)
        return rc;
    if (!is_file_kind(read_path_of(a->attr_acc)))
        return TAVIK_INT_ERROR;
    memset(text, 0, size);
    char path[FILE_PATH_MAX];
    build_file_path(dev, a, dev->fs_bus, slave, path, sizeof(path));
    tavik::HostFd fd = open_attr_file(path, O_RDONLY, 0, "sysfs_read");
    if (!fd)
        return TAVIK_CR_ERROR;
    size_t got = 0;
    fd.read_all(text, size - 1, &got);
    tavik_status rc = got > 0 ? TAVIK_OK : TAVIK_CR_ERROR;
    TAVIK_TRACE_RW("sysfs_read: fp=%s len=%d data: %s rc=%d\n", path, static_cast<int>(got), text, rc);
    return rc;
}

tavik_status sysfs_dev_volt_query(i2c_dev* dev, bus_stream* mfile, uint8_t slave, sysfs_volt_result* result) {
    (void)mfile;  // files need no bus stream
    constexpr double kMilli = 0.001;
    CHECK_PARAM(dev);
    CHECK_PARAM(result);
    uint32_t i = 0;
    for (const sysfs_attr* a = dev->attr_head; a && i < SYSFS_VOLT_MAX; a = a->next, ++i) {
        // A raw row holds register bytes whose number format only the chip's driver knows
        // (LINEAR11, LINEAR16 with the chip's exponent, DIRECT with its coefficients): there
        // is no millivolt text to take from them here.
        if (!is_file_kind(read_path_of(a->attr_acc))) {
            TAVIK_LOG_D("%s attr_id %d acc 0x%x is no voltage file\n", __func__, a->attr_id, a->attr_acc);
            return TAVIK_INT_ERROR;
        }
        // A dry-run tree reads nothing and every reading is 0.
        double reading = 0.0;
        if (!com_is_dev_simulated(dev)) {
            char text[SYSFS_TEXT_MAX] = {};
            tavik_status rc =
                sysfs_read_attr_text(dev, slave, static_cast<uint8_t>(a->attr_id), text, sizeof(text));
            if (rc == TAVIK_OK && !attr_text_to_value(text, sizeof(text), kMilli, a->scale, &reading))
                rc = TAVIK_CR_ERROR;
            if (rc != TAVIK_OK) {
                LOG_CHECK_RC(rc);
                return rc;
            }
        }
        result->entries[i] = {a->alias, a->expect, reading};
        TAVIK_LOG_D("i=%d %d real=%3.02f expect=%3.02f attr_name %s alias %s\n", i, a->attr_id, reading,
                    a->expect, text_or_empty(a->name), text_or_empty(a->alias));
    }
    result->count = i;
    result->status = 0;
    return TAVIK_OK;
}
