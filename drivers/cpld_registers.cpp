// CPLD registers by name, the versions and part numbers of a chain's CPLDs, the upgrade mode,
// a module's CPLD list and the field upgrade through the outside programmers.

#include "drivers/cpld_registers.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/bus/write_back.h"
#include "access/helper.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "drivers/qd_asic.h"
#include "host/fd.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

namespace {

// Subsystem handle by which find_module_dev recognises the root, whose device paths carry no
// display name.
constexpr uint32_t kRootHndl = 255;
// Bytes of the register image in cpld_get_ver_by_msci: byte 3 carries the request and byte 4 the
// answer, so it can't go below 5.
constexpr int kMsciSize = 8;

// The board types whose CPLDs sit beside a switch ASIC that tells their index.
constexpr uint32_t kAsicIndexTypes[] = {40, 42, 48, 49, 50, 56, 57, 61, 62, 63, 65, 66, 71, 72,  73,  74, 76,
                                        77, 78, 79, 80, 81, 82, 84, 87, 89, 90, 94, 95, 96, 100, 101, 102};
// The board types whose CPLDs the switch ASIC's programmer updates; the second list takes
// the firmware form of its command.
constexpr uint32_t kCpldUpdateTypes[] = {48, 49, 56, 57, 61, 62, 63, 71, 72, 73,  74,  76,
                                         77, 78, 79, 80, 84, 87, 94, 95, 96, 100, 101, 102};
// The types in both update lists also stand in kAsicIndexTypes, and a new one has to be added
// there too: id_update_cpld calls cpld_find_asic_dev for them, which refuses a type outside that
// list, and the update would end before the programmer starts.
constexpr uint32_t kCpldUpdateFwTypes[] = {65, 66, 81, 82, 89, 90};

// The array length is deduced from the argument, so a list can grow without a count to keep in
// step.
template <size_t N>
bool in_types(uint32_t type, const uint32_t (&types)[N]) {
    for (uint32_t t : types)
        if (t == type)
            return true;
    return false;
}

// The result is borrowed from the device and may be null; callers check it, and then its map,
// before use.
cpld_state* state_of(i2c_dev* dev) {
    return dev->extra_info.state_as<cpld_state>();
}

// Reads st->map, so it may run only after the state has been checked for null.
void trace_enter(const i2c_dev* dev, const cpld_state* st, const char* fn, int line) {
    TAVIK_TRACE_CPLD("%s(%d) dev=%s extra=%p p_cpld=%p obj=%p\n", fn, line, text(dev->dev_info.name),
                     static_cast<const void*>(st), static_cast<const void*>(st),
                     static_cast<const void*>(st->map));
}

// Reads the row's address, so it belongs after a successful lookup.
void trace_reg(const i2c_dev* dev, const cpld_reg_info* reg, const char* name, const char* fn, int line) {
    TAVIK_TRACE_CPLD("%s(%d) cpld_reg=%p name=%s addr=%x base=%x\n", fn, line, static_cast<const void*>(reg),
                     name, reg->addr, dev->bus);
}

// The register row of a named access. Only an LPC CPLD is reached by name: any other answers
// TAVIK_BAD_BUS_TYPE before anything else is looked at.
tavik_status named_reg(i2c_dev* dev, const char* name, cpld_reg_info** reg, const char* fn, int line) {
    CHECK_PARAM(dev);
    if (dev->bus_type != BUS_TYPE_LPC)
        return TAVIK_BAD_BUS_TYPE;
    CHECK_PARAM(name);
    cpld_state* st = state_of(dev);
    CHECK_PARAM(st);
    CHECK_PARAM(st->map);
    trace_enter(dev, st, fn, line);
    // The lookup matches on the beginning of a row's name and takes the first hit, so a shortened
    // name can land on an earlier row than the one meant. Pass the full register name.
    CHECK_RC(cpld_get_reg_by_name(st->map, name, reg));
    trace_reg(dev, *reg, name, fn, line);
    return TAVIK_OK;
}

// An LPC register's address is its offset in the device's window; no slave, no offset width.
tavik_status lpc_read(i2c_dev* dev, uint8_t addr, uint8_t* buf, uint32_t length) {
    return com_bus_read(dev, dev->mfile, addr, buf, length, 0, 0);
}

tavik_status lpc_write(i2c_dev* dev, uint8_t addr, uint8_t value) {
    return com_bus_write(dev, dev->mfile, addr, &value, 1, 0, 0);
}

// A register that goes back with some of its bits changed (write_back.h).
tavik_status lpc_read_to_write_back(i2c_dev* dev, const cpld_reg_info* reg, uint8_t* value) {
    write_back_reads reads;
    // The byte goes back to the chip with some bits changed, so a misread would be written as real
    // register content. The helper does the reading through this lambda and notes in `reads` what
    // it saw, for the log below.
    const tavik_status rc =
        read_write_back_byte([&](uint8_t* b) { return lpc_read(dev, reg->addr, b, 1); }, value, &reads);
    // Only a run of three recorded reads is logged with its values; an error after fewer reads is
    // passed on without this line.
    if (rc == TAVIK_CR_ERROR && reads.count == 3) {
        char shown[64];
        TAVIK_LOG_D("%s register %s (0x%02x) %s\n", text(dev->dev_info.name), text(reg->name), reg->addr,
                    write_back_reads_text(reads, shown, sizeof shown));
    }
    return rc;
}

}  // namespace

// ---- Registers by name ----

tavik_status id_cpld_read_reg(i2c_dev* dev, const char* reg_name, uint8_t* value) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    // Checked after the lookup, so a null `value` on a device that is not on LPC still answers
    // TAVIK_BAD_BUS_TYPE.
    CHECK_PARAM(value);
    return lpc_read(dev, reg->addr, value, 1);
}

tavik_status id_cpld_write_reg(i2c_dev* dev, const char* reg_name, uint8_t* value) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    CHECK_PARAM(value);
    return lpc_write(dev, reg->addr, *value);
}

// Bits set in keep_mask are taken from the chip and ORed into *value. With 0xA5 in the register,
// keep_mask 0xF0 and *value 0x03, the kept part is 0xA0 and 0xA3 is written. Callers leave the
// kept bits of *value at 0, because a 1 there is written as 1 whatever the chip holds. *value is
// also an output: it holds the merged byte afterwards, even when the write fails.
tavik_status id_cpld_write_reg_with_mask(i2c_dev* dev, const char* reg_name, uint8_t keep_mask,
                                         uint8_t* value) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    CHECK_PARAM(value);
    uint8_t old = 0;
    // A read that fails or does not settle returns here, before *value is changed or anything is
    // written.
    CHECK_RC(lpc_read_to_write_back(dev, reg, &old));
    *value = static_cast<uint8_t>(*value | (old & keep_mask));
    return lpc_write(dev, reg->addr, *value);
}

// Inverts the bits that are 0 in keep_mask and leaves the others as read; the last parameter is
// ignored.
tavik_status id_cpld_toggle_reg(i2c_dev* dev, const char* reg_name, uint8_t keep_mask, uint32_t) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    uint8_t old = 0;
    CHECK_RC(lpc_read_to_write_back(dev, reg, &old));
    // ~ works on an int and sets the upper bits too, so the cast cuts it back to a byte. With
    // keep_mask 0xFE the flip mask is 0x01, and a register holding 0xA5 is written as 0xA4.
    return lpc_write(dev, reg->addr, static_cast<uint8_t>(old ^ static_cast<uint8_t>(~keep_mask)));
}

// ---- Versions, part numbers, upgrade mode ----

namespace {

// Finds a chain register by a name put together from the CPLD's number: cpld_num 2 with suffix
// "_VER_REG" looks up "CPLD2_VER_REG". It checks neither `dev` nor the bus type; both callers have
// done so and come here only for LPC.
tavik_status lpc_reg_by_number(i2c_dev* dev, uint8_t cpld_num, const char* suffix, cpld_reg_info** reg,
                               const char* fn, int line) {
    cpld_state* st = state_of(dev);
    CHECK_PARAM(st);
    CHECK_PARAM(st->map);
    trace_enter(dev, st, fn, line);
    char name[DEV_NAME_LIST_NAME_SIZE];
    snprintf(name, sizeof(name), "%s%d%s", "CPLD", cpld_num, suffix);
    CHECK_RC(cpld_get_reg_by_name(st->map, name, reg));
    trace_reg(dev, *reg, name, fn, line);
    return TAVIK_OK;
}

// Logs and returns the error in one step, so the default cases of the bus switches can simply
// return it.
tavik_status bad_bus_type(const i2c_dev* dev) {
    TAVIK_LOG_E("CPLD incorrect bus_type %u\n", static_cast<unsigned>(dev->bus_type));
    return TAVIK_BAD_BUS_TYPE;
}

}  // namespace

// Which argument selects the register depends on the bus: on I2C `offset` is the register address
// and cpld_num is ignored, on LPC cpld_num picks the row by name and `offset` is ignored.
tavik_status id_cpld_get_version(i2c_dev* dev, uint8_t cpld_num, uint8_t offset, uint8_t* version) {
    CHECK_PARAM(dev);
    CHECK_PARAM(version);
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        return com_bus_read(dev, dev->mfile, offset, version, 1, dev->dev_info.slave_addr, dev->width);
    case BUS_TYPE_LPC: {
        cpld_reg_info* reg = nullptr;
        CHECK_RC(lpc_reg_by_number(dev, cpld_num, "_VER_REG", &reg, __func__, __LINE__));
        return lpc_read(dev, reg->addr, version, 1);
    }
    default:
        return bad_bus_type(dev);
    }
}

tavik_status id_cpld_get_pn(i2c_dev* dev, uint8_t cpld_num, uint8_t offset, uint16_t* pn) {
    CHECK_PARAM(dev);
    CHECK_PARAM(pn);
    // Both buses fill these two bytes, low byte first: 0x34 followed by 0x12 becomes 0x1234. *pn
    // is written only after a successful read, so an error leaves the caller's value as it was.
    uint8_t bytes[2] = {};
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        CHECK_RC(com_bus_read(dev, dev->mfile, offset, bytes, 2, dev->dev_info.slave_addr, dev->width));
        break;
    case BUS_TYPE_LPC: {
        TAVIK_TRACE_CPLD("%s(%d) name=%s base=%x\n", __func__, __LINE__, text(dev->dev_info.name), dev->bus);
        cpld_reg_info* reg = nullptr;
        CHECK_RC(lpc_reg_by_number(dev, cpld_num, "_PN_REG_1", &reg, __func__, __LINE__));
        // The second part-number register sits at the next address.
        CHECK_RC(lpc_read(dev, reg->addr, bytes, 2));
        break;
    }
    default:
        return bad_bus_type(dev);
    }
    *pn = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return TAVIK_OK;
}

tavik_status id_cpld_set_upgrade(i2c_dev* dev, uint8_t cpld_num, uint8_t enable) {
    CHECK_PARAM(dev);
    cpld_state* st = state_of(dev);
    CHECK_PARAM(st);
    CHECK_PARAM(st->map);
    trace_enter(dev, st, __func__, __LINE__);
    cpld_reg_info* reg = nullptr;
    // Looked up before the bus is considered, so an LPC CPLD whose map lacks this row gets the
    // lookup's error, although nothing would be written for it.
    CHECK_RC(cpld_get_reg_by_name(st->map, "Field_Upgrade_REG", &reg));
    // The CPLD's bit plus the enable bit 0, as one byte.
    const unsigned bit = cpld_num < 8 ? 1u << cpld_num : 0u;
    // With enable set, cpld_num 2 gives 0x04 + 1 = 0x05, and a number of 8 or more has no bit and
    // gives 0x01. With enable 0 the whole register is cleared, whichever CPLD was named.
    const uint8_t value = enable ? static_cast<uint8_t>(bit + 1u) : 0;
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        return com_bus_write(dev, dev->mfile, reg->addr, &value, 1, dev->dev_info.slave_addr, dev->width);
    case BUS_TYPE_LPC:
        // The LPC CPLDs take their upgrade mode from the programmer, not from this register.
        return TAVIK_OK;
    default:
        return bad_bus_type(dev);
    }
}

// ---- The CPLDs of a module ----

tavik_status cpld_list_from_desc(const subsystem_devs_info& desc, subsystem* subsys, dev_name_list* list) {
    // Counts the CPLDs among the subsystem's devices, compares that with the description, and
    // copies the names from the description. The list is emptied before the first step that can
    // fail after these checks, so an error leaves it empty and not half filled.
    CHECK_PARAM(subsys);
    CHECK_PARAM(list);
    *list = dev_name_list{};
    const char* shown = "";
    // The display name serves only the log lines, so the status of this call is not looked at.
    st_get_display_name(subsys, &shown);
    i2c_dev** devs = nullptr;
    int32_t num_devs = 0;
    CHECK_RC(st_get_i2c_devs(subsys, &devs, &num_devs));
    uint32_t count = 0;
    for (int32_t i = 0; i < num_devs; ++i) {
        if (!id_is_cpld_dev(devs[i]))
            continue;
        ++count;
        TAVIK_LOG_D("%s %s Cpld device %d: %s\n", "get_all_cplds", shown, count, text(devs[i]->hier_name));
    }
    // The names come from the description and not from the devices counted above. If the two
    // numbers differ, the description does not fit this module, and no names are handed out.
    if (count != desc.num_of_cpld_names) {
        TAVIK_LOG_E("%s Cpld_num %d for subsystem %s not equal %d\n", "get_all_cplds", count, shown,
                    desc.num_of_cpld_names);
        return TAVIK_BAD_SUBSYSTEM;
    }
    // Has to stand before the copy loop, which writes list->names up to `count` without a check of
    // its own.
    if (count > DEV_NAME_LIST_MAX) {
        TAVIK_LOG_E("%s Cpld_num %d for subsystem %s greater %d\n", "get_all_cplds", count, shown,
                    DEV_NAME_LIST_MAX);
        return TAVIK_BAD_SUBSYSTEM;
    }
    list->count = count;
    for (uint32_t i = 0; i < count; ++i)
        snprintf(list->names[i], sizeof(list->names[i]), "%s", text(desc.cpld_names[i]));
    return TAVIK_OK;
}

// `root` is only checked for null; the names are those of `subsys`.
tavik_status get_all_cplds(subsystem* root, subsystem* subsys, dev_name_list* list) {
    CHECK_PARAM(root);
    CHECK_PARAM(subsys);
    CHECK_PARAM(list);
    subsystem_devs_info desc{};
    CHECK_RC(st_get_subsystem_devs_extra_info(subsys, &desc));
    return cpld_list_from_desc(desc, subsys, list);
}

// ---- Version of a named CPLD ----

namespace {

// The path of a module's device: "/NAME" on the root, "<display name>/NAME" on a module.
tavik_status find_module_dev(subsystem* subsys, const char* name, const char* fn, i2c_dev** dev) {
    // For a CPLD named "CPLD_TOR", handle 255 gives "/CPLD_TOR", and a module shown as "MGMT"
    // gives "MGMT/CPLD_TOR". A path of 128 characters or more is cut by snprintf and looked up in
    // its shortened form.
    uint32_t hndl = 0;
    CHECK_RC(st_get_subsystem_hndl(subsys, &hndl));
    const char* shown = "";
    st_get_display_name(subsys, &shown);
    char path[128];
    if (hndl == kRootHndl)
        snprintf(path, sizeof(path), "/%s", name);
    else
        snprintf(path, sizeof(path), "%s/%s", shown, name);
    TAVIK_LOG_D("%s subsystem %s cpld %s\n", fn, shown, path);
    CHECK_RC(st_db_find_dev(subsys, path, dev));
    return TAVIK_OK;
}

}  // namespace

// Picks the register that holds the version of a CPLD read directly over its bus. The system type
// goes first: on SUBSYS_ZM187 the answer is 33 whatever the device is. Elsewhere the device type
// decides, so a CPLD_PORT gives 2, and a type without a case is refused so that no unrelated
// register is reported as a version.
tavik_status cpld_get_ver_reg_index(uint32_t subsys_type, i2c_dev* dev, uint8_t* offset) {
    CHECK_PARAM(dev);
    CHECK_PARAM(offset);
    if (subsys_type == SUBSYS_ZM187) {
        *offset = 33;
        return TAVIK_OK;
    }
    switch (dev->dev_info.type) {
    case CPLD:
    case CPLD_30:
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
        *offset = 0;
        return TAVIK_OK;
    case CPLD_SWITCH_BRD:
    case CPLD_SWB_UNIFIED:
        *offset = 1;
        return TAVIK_OK;
    case CPLD_PORT:
    case CPLD_SW_BRD2:
    case CPLD_LED:
        *offset = 2;
        return TAVIK_OK;
    case CPLD_MEZZ:
    case CPLD_SWB_BUFF:
    case CPLD_GearBox:
        *offset = 3;
        return TAVIK_OK;
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
}

// The index is the low byte of the device's bus_id, so 0x0105 gives 5; a null device gives 0.
uint8_t get_cpld_idx(const i2c_dev* dev) {
    return dev ? static_cast<uint8_t>(dev->dev_info.bus_id & 0xFF) : 0;
}

// Both conditions must hold: the same device type on another bus is read directly by
// id_get_cpld_version.
int cpld_version_via_asic(uint32_t dev_type, uint8_t bus_type) {
    return dev_type == CPLD_PORT_41 && bus_type == BUS_TYPE_FW ? 1 : 0;
}

// *asic_idx is set to 0 before the type is looked at, so a caller that ignores the status still
// has a defined index. The second parameter is unused.
tavik_status cpld_find_asic_dev(subsystem* subsys, uint32_t, uint8_t* asic_idx) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(asic_idx);
    *asic_idx = 0;
    uint32_t type = 0;
    CHECK_RC(st_get_subsystem_type(subsys, &type));
    if (!in_types(type, kAsicIndexTypes)) {
        TAVIK_LOG_E("There is no need to find qd dev for system 0x%x\n", type);
        return TAVIK_ERROR;
    }
    // The index only names the ASIC: a tree that cannot tell it leaves the first one.
    st_get_asic_idx(subsys, asic_idx);
    return TAVIK_OK;
}

namespace {

// The subsystem's switch ASIC that answers for its CPLD chain: the device named "QD" where
// the board has one, else the first device that holds a switch ASIC's state (boards whose
// ASICs go by other names).
i2c_dev* chain_asic(subsystem* subsys) {
    // Returns a borrowed pointer, or null when no device fits; a device list that can't be had
    // counts as no ASIC.
    i2c_dev** devs = nullptr;
    int32_t count = 0;
    if (st_get_i2c_devs(subsys, &devs, &count) != TAVIK_OK)
        return nullptr;
    // Two passes, so that a device named "QD" wins even when one holding the ASIC state comes
    // earlier in the list.
    for (int32_t i = 0; i < count; ++i)
        if (devs[i] && strcmp(text(devs[i]->dev_info.name), "QD") == 0)
            return devs[i];
    for (int32_t i = 0; i < count; ++i)
        if (devs[i] && devs[i]->extra_info.state_as<qd_fan_state>())
            return devs[i];
    return nullptr;
}

}  // namespace

// Asks the switch ASIC for the version of one CPLD in its chain. The ASIC is found through
// chain_asic; asic_idx appears only in the log line and does not choose the device.
tavik_status cpld_get_ver_by_msci(subsystem* subsys, uint8_t asic_idx, uint8_t cpld_idx, uint8_t* version) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(version);
    *version = 0;
    i2c_dev* asic = chain_asic(subsys);
    if (!asic) {
        const char* name = "";
        st_get_hier_name(subsys, &name);
        TAVIK_LOG_E("Can't find QD in subsystem %s\n", text(name));
        return TAVIK_CR_QD_ERROR;
    }
    // The first pass of chain_asic goes by name alone, so the state still has to be checked here.
    qd_fan_state* qd = asic->extra_info.state_as<qd_fan_state>();
    if (!qd)
        return TAVIK_UNSUPPORTED_DEV;
    // Request and answer share this buffer. The index goes into the upper half of byte 3, so
    // cpld_idx 2 gives 0x20, and only its low four bits count: 0x12 gives 0x20 as well. Because
    // the buffer starts zeroed, a simulated ASIC reports version 0.
    uint8_t image[kMsciSize] = {};
    image[3] = static_cast<uint8_t>((cpld_idx & 0x0F) << 4);
    // A dry-run tree reaches no ASIC: the answer is that of a simulated device.
    if (!com_is_dev_simulated(asic) && orvn_i2c_read_attr_cached("msci_reg", static_cast<int>(qd->bus),
                                                                 qd->slave, 0, kMsciSize, image) < 0) {
        if (tavik_dbg_on(1))
            printf("-E- orvn_i2c_read_attr_cached failed read msci register dev_id=%x bus=%d addr=%x\n",
                   qd->qd_index, qd->bus, qd->slave);
        return TAVIK_CR_ERROR;
    }
    *version = image[4];
    TAVIK_LOG_D("Access qd 0x%x, cpld_idx %d, cpld_ver %d\n", asic_idx, cpld_idx, *version);
    return TAVIK_OK;
}

// Finds the device by name and takes one of two ways: through the switch ASIC for a CPLD that only
// firmware reaches, or by a bus read at the offset for its type. *version is cleared first, so it
// holds 0 when the lookup fails.
tavik_status id_get_cpld_version(subsystem* subsys, const char* cpld_name, uint8_t* version) {
    CHECK_PARAM(version);
    *version = 0;
    CHECK_PARAM(subsys);
    CHECK_PARAM(cpld_name);
    i2c_dev* dev = nullptr;
    CHECK_RC(find_module_dev(subsys, cpld_name, __func__, &dev));
    uint32_t type = 0;
    CHECK_RC(st_get_subsystem_type(subsys, &type));
    if (cpld_version_via_asic(dev->dev_info.type, dev->dev_info.bus_type)) {
        uint8_t asic_idx = 0;
        // The status is dropped on purpose of the flow below: the index is only logged, and a type
        // without an ASIC index keeps 0 while the version is still read.
        cpld_find_asic_dev(subsys, 0, &asic_idx);
        if (type == SUBSYS_ZM161 || type == SUBSYS_ZM179)
            ++asic_idx;
        return cpld_get_ver_by_msci(subsys, asic_idx, get_cpld_idx(dev), version);
    }
    subsystem_devs_info desc{};
    CHECK_RC(st_get_subsystem_devs_extra_info(subsys, &desc));
    uint8_t offset = 0;
    CHECK_RC(cpld_get_ver_reg_index(type, dev, &offset));
    return com_bus_read(dev, dev->mfile, offset, version, 1, dev->dev_info.slave_addr, dev->width);
}

// ---- Field upgrade ----

namespace {

constexpr uint8_t kFieldUpgradeSelect = 0x34;  // "Field_Upgrade_REG" of the top-of-rack map

// Whether /proc/modules lists the JTAG module, as `lsmod | grep -q cpld_jtag` finds it.
bool jtag_module_listed() {
    // The list is collected whole before the search, since a name could be split between two
    // chunks. A failed read ends the loop like the end of the file, and a file that can't be
    // opened counts as module not loaded.
    tavik::HostFd fd = tavik::HostFd::open("/proc/modules", O_RDONLY);
    if (!fd)
        return false;
    std::string list;
    char chunk[4096];
    for (ssize_t n; (n = fd.read(chunk, sizeof(chunk))) > 0;)
        list.append(chunk, size_t(n));
    return list.find("cpld_jtag") != std::string::npos;
}

// For log and dry-run output only. Nothing is quoted, so an argument with a blank looks like two;
// the programmer itself is started from the vector.
std::string joined(const std::vector<std::string>& argv) {
    std::string out;
    for (const std::string& a : argv) {
        if (!out.empty())
            out += ' ';
        out += a;
    }
    return out;
}

}  // namespace

// Loads the kernel module that the JTAG programmer runs need, with the parameter for the system
// type. It may be called again: a module already listed ends the call with success.
tavik_status cpld_fu_load_jtag_module(subsystem* subsys) {
    CHECK_PARAM(subsys);
    uint32_t type = 0;
    CHECK_RC(st_get_subsystem_type(subsys, &type));
    const char* param = nullptr;
    switch (type) {
    case SUBSYS_ZM127:
        param = "pin_type=1";
        break;
    case SUBSYS_ZM187:
        param = "jtag_enable=1";
        break;
    case SUBSYS_ZM128:
        // One blank stands for no parameter; it keeps the command format the same for all three
        // systems.
        param = " ";
        break;
    default: {
        const char* shown = "";
        st_get_display_name(subsys, &shown);
        TAVIK_LOG_E("No need in CPLD FU module for system %s\n", shown);
        return TAVIK_UNSUPPORTED_SYS;
    }
    }
    // A dry run starts no program, the module list's reader included: the kernel's own list
    // tells whether the load would run.
    const bool dry_run = com_is_tree_simulated(subsys) != 0;
    // Either way, true means the module is present: the shell command answers 0 when grep finds
    // the name.
    if (dry_run ? jtag_module_listed() : helper_execute_shell_cmd("lsmod | grep -q cpld_jtag", 1) == 0) {
        TAVIK_LOG_D("cpld_jtag is already installed\n");
        return TAVIK_OK;
    }
    char cmd[128];
    snprintf(cmd, sizeof(cmd), "/sbin/insmod /lib/modules/cpld_jtag.ko %s", param);
    if (dry_run) {
        printf("-I- dry run: would run %s\n", cmd);
        return TAVIK_OK;
    }
    // A nonzero result is returned as the status, and CHECK_RC in id_update_cpld then stops before
    // a programmer is started.
    const int rc = helper_execute_shell_cmd(cmd, 0);
    if (rc == 0)
        TAVIK_LOG_D("%s success\n", cmd);
    else
        TAVIK_LOG_E("Failed to install cpld_jtag module\n");
    return rc;
}

// Turns a CPLD name into its position in the chain. Only the beginning is compared, so
// "CPLD_PORT1" and "CPLD_PORT1_A" both give 2. An unknown name leaves *position at 0 and answers
// TAVIK_ERROR.
tavik_status cpld_fu_parse_name(subsystem*, const char* cpld_name, uint32_t* position) {
    CHECK_PARAM(cpld_name);
    CHECK_PARAM(position);
    static const struct {
        const char* prefix;
        uint32_t position;
    } chain[] = {{"CPLD_TOR", 1}, {"CPLD_PORT1", 2}, {"CPLD_PORT2", 3}};
    *position = 0;
    for (const auto& c : chain) {
        if (strncmp(cpld_name, c.prefix, strlen(c.prefix)) == 0) {
            *position = c.position;
            TAVIK_LOG_D("CPLD %s - %d will be selected for update\n", cpld_name, *position);
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Incorrect cpld name %s\n", cpld_name);
    return TAVIK_ERROR;
}

// The selection is written to a register of CPLD_TOR whichever CPLD is to be updated, so the
// device and name parameters are not used. It has to come before the programmer runs.
tavik_status id_fu_cpld_select(subsystem* subsys, i2c_dev*, const char*, uint32_t position) {
    CHECK_PARAM(subsys);
    char path[128];
    snprintf(path, sizeof(path), "/%s", "CPLD_TOR");
    i2c_dev* tor = nullptr;
    if (st_db_find_dev(subsys, path, &tor) != TAVIK_OK) {
        TAVIK_LOG_E("Device %s wasn't found\n", path);
        return TAVIK_ERROR;
    }
    const char* shown = "";
    st_get_display_name(subsys, &shown);
    TAVIK_LOG_D("%s subsystem %s select through dev %s, cpld_num %d\n", __func__, shown, text(tor->hier_name),
                position);
    // One bit per position: 1 gives 0x02, 2 gives 0x04 and 3 gives 0x08. A position of 8 or more
    // would write 0 and select none.
    const uint8_t value = static_cast<uint8_t>(position < 8 ? 1u << position : 0u);
    const uint8_t slave = tor->dev_info.slave_addr;
    const tavik_status rc = com_bus_write(tor, tor->mfile, kFieldUpgradeSelect, &value, 1, slave, tor->width);
    if (rc != TAVIK_OK)
        TAVIK_LOG_E("CPLD %d select failed, write to addr: 0x%x reg: 0x%x val: 0x%x\n", position, slave,
                    kFieldUpgradeSelect, value);
    else
        TAVIK_LOG_D("CPLD %d was selected, write to addr: 0x%x reg: 0x%x val: 0x%x\n", position, slave,
                    kFieldUpgradeSelect, value);
    return rc;
}

// Builds the programmer's argument vector for the system type, appends the image path and runs it.
// `position` is used only on SUBSYS_ZM127 and asic_idx only for cpldupdate.
tavik_status cpld_fu_run_update_cmd(subsystem* subsys, uint32_t dev_type, const char* image_path,
                                    uint32_t position, uint8_t asic_idx) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(image_path);
    uint32_t type = 0;
    CHECK_RC(st_get_subsystem_type(subsys, &type));
    std::vector<std::string> argv;
    // The order of the branches matters: SUBSYS_ZM128 with a CPLD_MEZZ is caught here, and its
    // other CPLDs fall to the later SUBSYS_ZM128 test and take jamdpt.
    if (type == SUBSYS_ZM187 || (type == SUBSYS_ZM128 && dev_type == CPLD_MEZZ)) {
        argv = {"/opt/tms/bin/jam", "-e", "-aPROGRAM"};
    } else if (type == SUBSYS_ZM127) {
        // The chain position goes to the programmer itself here, so position 2 becomes "-n2" and
        // no select register is written.
        argv = {"/opt/tms/bin/jam", "-n" + std::to_string(position), "-t1", "-e", "-aPROGRAM"};
    } else if (type == SUBSYS_ZM129 || type == SUBSYS_ZM128) {
        argv = {"/opt/tms/bin/jamdpt", "-aPROGRAM"};
    } else if (in_types(type, kCpldUpdateTypes) || in_types(type, kCpldUpdateFwTypes)) {
        // asic_idx 1 names the device "orvnsw-1".
        argv = {"/usr/bin/cpldupdate", "--dev", "orvnsw-" + std::to_string(asic_idx)};
    } else {
        return TAVIK_UNSUPPORTED_SYS;
    }
    // Repeated although id_update_cpld has checked the path, so a direct call of this function
    // passes the same test before the path joins the arguments.
    CHECK_RC(helper_check_image_path(image_path));
    argv.emplace_back(image_path);
    if (in_types(type, kCpldUpdateFwTypes))
        argv.emplace_back("--fw");
    const std::string cmd = joined(argv);
    TAVIK_LOG_D("CPLD update cmd: %s\n", cmd.c_str());
    // Placed after the checks and the building of the command, so a dry run reports the same
    // refusals as a real one.
    if (com_is_tree_simulated(subsys)) {
        printf("-I- dry run: would run %s\n", cmd.c_str());
        return TAVIK_OK;
    }
    const int rc = helper_spawn_argv(argv, 0);
    if (rc != 0)
        TAVIK_LOG_E("CPLD update failed to perform %s\n", cmd.c_str());
    return rc;
}

// Runs the update in a fixed order: find the device, check the image, prepare the system (JTAG
// module, chain position, select register or ASIC index), then start the programmer. A failing
// step ends the update and leaves the later ones out.
tavik_status id_update_cpld(subsystem* subsys, const char* cpld_name, const char* image_path) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(cpld_name);
    CHECK_PARAM(image_path);
    i2c_dev* dev = nullptr;
    CHECK_RC(find_module_dev(subsys, cpld_name, __func__, &dev));
    // Nothing runs, not even the module load, for an image that no programmer may be given.
    CHECK_RC(helper_check_image_path(image_path));
    uint32_t type = 0;
    CHECK_RC(st_get_subsystem_type(subsys, &type));
    const uint32_t dev_type = dev->dev_info.type;
    // These defaults are passed on where the system type has no use for them; on SUBSYS_ZM127
    // cpld_fu_parse_name replaces the position before it is used.
    uint32_t position = 1;
    uint8_t asic_idx = 0;
    switch (type) {
    case SUBSYS_ZM187:
        CHECK_RC(cpld_fu_load_jtag_module(subsys));
        break;
    case SUBSYS_ZM127:
        CHECK_RC(cpld_fu_load_jtag_module(subsys));
        CHECK_RC(cpld_fu_parse_name(subsys, cpld_name, &position));
        break;
    case SUBSYS_ZM128:
        // The name decides about the module load here, while cpld_fu_run_update_cmd picks the
        // programmer by device type. Both have to describe the same CPLD for the preparation to
        // fit the command.
        if (strstr(cpld_name, "CPLD_MEZZ")) {
            CHECK_RC(cpld_fu_load_jtag_module(subsys));
            break;
        }
        // The other CPLDs of SUBSYS_ZM128 are handled as on SUBSYS_ZM129: position from the name,
        // select through CPLD_TOR, then jamdpt.
        [[fallthrough]];
    case SUBSYS_ZM129:
        CHECK_RC(cpld_fu_parse_name(subsys, cpld_name, &position));
        CHECK_RC(id_fu_cpld_select(subsys, dev, cpld_name, position));
        break;
    default:
        // An unknown system is refused here as unsupported; cpld_find_asic_dev would answer a
        // plain TAVIK_ERROR for a type it does not list.
        if (!in_types(type, kCpldUpdateTypes) && !in_types(type, kCpldUpdateFwTypes))
            return TAVIK_UNSUPPORTED_SYS;
        CHECK_RC(cpld_find_asic_dev(subsys, 0, &asic_idx));
        break;
    }
    CHECK_RC(cpld_fu_run_update_cmd(subsys, dev_type, image_path, position, asic_idx));
    return TAVIK_OK;
}
