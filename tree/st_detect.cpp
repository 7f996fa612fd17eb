/*
 * Finds out which board a record stands for and which system it belongs to, mainly from the
 * identifiers in their FRU EEPROMs. Module detection starts from the type already in the slot,
 * uses that type's device table to find the EEPROM, reads it, and replaces the type and the table
 * with what the FRU says. System detection comes after it, because it falls back on the management
 * board's type when the system has no usable identifier. Parsed fields stay in the record for
 * later lookups and are dropped when the identification based on them fails. The remaining
 * functions list a record's multiplexers, look up some of its GPIO devices and gate access to its
 * bus.
 */
#include "tree/st_detect.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/bus/id_maps.h"
#include "access/bus/kernel_client.h"
#include "access/bus/orvn_i2c.h"
#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "tree/catalogue.h"
#include "tree/st_devices.h"
#include "tree/st_hw_setup.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

// The second test is a range, so it relies on CPLD_MUX1 to CPLD_MUX4 having no other device type
// numbered between them.
bool is_switch_type(uint32_t type) {
    return type == PCA9548 || (type >= CPLD_MUX1 && type <= CPLD_MUX4);
}

// The FRU EEPROM of a board that sits behind a multiplexer channel, and of the management
// board before it is known, answers at this address.
constexpr uint8_t FRU_MUX_EEPROM = 0x51;
constexpr uint8_t FRU_MUX_CHANNEL = 0x40;
constexpr int FRU_MUX_ATTEMPTS = 5;
constexpr uint8_t CPU_FRU_MUX = 0x77;
constexpr uint8_t QD_FRU_MUX = 0x70;
// The kernel FRU driver of a line card sits here on the card's bus.
constexpr uint8_t KERNEL_FRU_ADDR = 0x61;
// A table row with this value in its detachable field is read with bus number 0, through the
// record's mfile2 stream when there is one.
constexpr uint8_t FRU_ROW_ON_SECOND_BUS = 2;

void write_mux(uint16_t bus, uint8_t mux, uint8_t value) {
    // A write that fails shows as the EEPROM read that follows it failing.
    (void)orvn_i2c_write(bus, mux, 0, 1, &value, 1);
}

// The name is copied into *out before the call because com_get_fru_field is given no other key. A
// negative count is passed as 0, since the cast to unsigned would turn it into a huge length.
tavik_status fru_field_of(const fru_block_fields* blocks, int32_t count, const char* name, fru_field* out) {
    *out = fru_field{};
    std::snprintf(out->name, sizeof(out->name), "%s", name);
    return com_get_fru_field(out, blocks, static_cast<uint32_t>(count > 0 ? count : 0));
}

// A FRU written before the management identifiers existed: a board block of version 0.0
// or 0.1, or (for a module FRU) the legacy board block.
bool is_older_fru_layout(const fru_block_fields* blocks, int32_t count, bool legacy_counts) {
    const uint32_t n = static_cast<uint32_t>(count > 0 ? count : 0);
    header_info h{};
    if (blocks && fru_get_header_of_block(blocks, n, FRU_BLOCK_BOARD, &h) == TAVIK_OK && h.major == 0 &&
        h.minor <= 1)
        return true;
    // Only the module lookup passes legacy_counts; a system FRU holding just the legacy block is
    // not taken as older and fails its detection.
    return legacy_counts && blocks &&
           fru_get_header_of_block(blocks, n, FRU_BLOCK_LEGACY_BOARD, &h) == TAVIK_OK;
}

// The count goes to 0 together with the fields, so that a later lookup does not walk freed
// entries.
void free_module_fru(subsystem* subsys) {
    fru_free_fields(&subsys->fru_fields);
    subsys->num_of_fru_fields = 0;
}

void free_system_fru(subsystem* subsys) {
    fru_free_fields(&subsys->sys_fru_fields);
    subsys->num_of_sys_fru_fields = 0;
}

// Where a board's FRU is read.
struct FruPlace {
    // The fixed cases in st_detect_current_module fill the first five members by position, so
    // their order must not change. bus_num is the number used for opening the multiplexer and for
    // the kernel client, while real_bus may differ from it; the caller picks one of the two for
    // the read.
    uint8_t address = 0;
    uint8_t width = 0;
    uint16_t bus_num = 0;
    uint16_t real_bus = 0;
    bus_stream* stream = nullptr;
    bool through_mux = false;
    bool kernel_fru = false;
    bool made_kernel_fru = false;  // this call instantiated the kernel FRU client
};

// Fills p for a board whose EEPROM place comes from its device table. The caller must have set
// p.stream already, as it is replaced only for a row on the second bus. Leaf and spine cards need
// a multiplexer channel opened first, and line cards with a kernel FRU driver need its client; a
// dry run skips both but still sets the flags, so the same bus is chosen.
tavik_status locate_board_fru(subsystem* subsys, const subsystem_devs_info* desc, const i2c_dev_desc* row,
                              uint8_t index, FruPlace& p) {
    const uint32_t type = subsys->slot.subsystem_type;
    const bool dry = st_is_dryrun(subsys);
    p.bus_num = row->detachable == FRU_ROW_ON_SECOND_BUS ? 0 : subsys->slot.bus_id;
    if (type == SUBSYS_QD_LEAF || type == SUBSYS_QD_SPINE) {
        // Hands back the result of the parent's power GPIO lookup, so a failure there ends the
        // detection before the multiplexer is written.
        CHECK_RC(open_i2c_for_fru(subsys->parent, subsys));
        if (!dry)
            CHECK_RC(st_open_fru_mux_path(p.bus_num, QD_FRU_MUX));
        p.through_mux = true;
    } else if (const char* driver = st_kernel_fru_driver(type)) {
        if (!dry) {
            tavik_status rc = add_device_to_kernel(KERNEL_FRU_ADDR, p.bus_num, driver, 0);
            // TAVIK_UNSPECIFIED_ERR does not stop the read, but only a plain TAVIK_OK marks the
            // client as made here, which decides whether a failed read removes it again.
            if (rc != TAVIK_OK && rc != TAVIK_UNSPECIFIED_ERR)
                return rc;
            p.made_kernel_fru = rc == TAVIK_OK;
        }
        p.kernel_fru = true;
    }
    CHECK_RC(com_make_bus_num(subsys->bus_num, row->bus_id, &p.real_bus));
    TAVIK_LOG_D("-D- subsystem = %s, parent_bus_num = %d bus_num %d real_bus_num %d\n",
                text(subsys->hier_name), row->bus_id, p.bus_num, p.real_bus);
    CHECK_RC(com_get_addr_width_of_fru_eeprom(row->type, &p.width));
    // index is handed on to help choose among the slave addresses listed for the row, for boards
    // that can answer at more than one.
    CHECK_RC(get_new_slv(row->name, desc->slave_addrs, desc->num_of_slave_addrs, row->slave_addr, &p.address,
                         index));
    if (row->detachable == FRU_ROW_ON_SECOND_BUS) {
        if (subsys->mfile2)
            p.stream = subsys->mfile2;
        else
            TAVIK_LOG_E("No access to i2c bus 0");
    }
    return TAVIK_OK;
}

}  // namespace

// A null answer means that the board's FRU has no kernel driver, and locate_board_fru then adds no
// client.
const char* st_kernel_fru_driver(uint32_t type) {
    switch (type) {
    case SUBSYS_ZM160:
    case SUBSYS_ZM162:
        return "orvreg_fru_fabric";
    case SUBSYS_ZM161:
    case SUBSYS_ZM163:
        return "orvreg_fru_blade";
    case SUBSYS_ZM178:
        return "orvreg_fru_fab200";
    case SUBSYS_ZM179:
        return "orvreg_fru_blade200";
    default:
        return nullptr;
    }
}

// Types listed here are never identified by FRU and keep the type they were given. Any type not
// listed answers 1, so a new board without a readable FRU has to be added to the list.
int st_is_fru_detect_type(uint32_t type) {
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 12:
    case 16:
    case 41:
    case 55:
    case 58:
    case 67:
    case 69:
    case 70:
    case 91:
    case 99:
        return 0;
    default:
        return 1;
    }
}

// com_get_fru_info_int wants a device record, so a temporary one on the stack carries the bus
// number. On success the fields in *out belong to the caller, who frees them with fru_free_fields.
tavik_status com_get_fru_info_int_at_first(subsystem* tree, bus_stream* mfile, uint8_t address, uint8_t width,
                                           uint16_t bus, fru_block_fields** out, int32_t* count) {
    i2c_dev dev;
    // In a dry-run tree the temporary record belongs to the tree, so it answers as the
    // tree's devices do, without a bus.
    if (st_is_dryrun(tree))
        dev.parent_subsystem = tree;
    id_set_bus_num(&dev, bus);
    return com_get_fru_info_int(&dev, mfile, address, width, out, count);
}

// Each attempt closes the channels, selects the FRU channel and probes the EEPROM with a one-byte
// read. On success the channel stays selected, because the caller's full FRU read goes through it;
// after five failed attempts the answer is TAVIK_AUTO_DETECT_FAILED.
tavik_status st_open_fru_mux_path(uint16_t bus, uint8_t mux_address) {
    for (int attempt = 0; attempt < FRU_MUX_ATTEMPTS; ++attempt) {
        write_mux(bus, mux_address, 0x00);
        write_mux(bus, mux_address, FRU_MUX_CHANNEL);
        uint8_t byte = 0;
        if (orvn_i2c_read(bus, FRU_MUX_EEPROM, 0, 2, &byte, 1) >= 0)
            return TAVIK_OK;
        // Leave no channel open to a module that did not answer.
        write_mux(bus, mux_address, 0x00);
    }
    return TAVIK_AUTO_DETECT_FAILED;
}

// Only the status of the lookup counts; the GPIO found is logged and not returned.
tavik_status open_i2c_for_fru(subsystem* parent, subsystem* child) {
    CHECK_PARAM(parent);
    CHECK_PARAM(child);
    TAVIK_LOG_D("%s(%d) %s %s\n", __func__, __LINE__, text(parent->hier_name), text(child->slot.name));
    i2c_dev* pwr_gp = nullptr;
    tavik_status rc = st_get_subsys_pwr_gpio(parent, child->slot.name, &pwr_gp);
    TAVIK_LOG_D("%s(%d) %s %s tmp_pwr_gp=%p\n", __func__, __LINE__, text(parent->hier_name),
                text(child->slot.name), static_cast<void*>(pwr_gp));
    return rc;
}

// The slot's type must be set on entry, if only to SUBSYS_UNKNOWN, as it selects both the table
// and the place of the EEPROM. With read_fru 0, or a type not identified by FRU, the type stays
// and desc holds the table of that type.
tavik_status st_detect_current_module(subsystem* subsys, uint8_t read_fru, uint8_t index,
                                      subsystem_devs_info* desc) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(desc);
    CHECK_RC(get_subsystem_devs_info(subsys, desc));
    const uint32_t type = subsys->slot.subsystem_type;
    const i2c_dev_desc* fru_row = nullptr;
    st_find_i2c_dev_info(desc->devs, desc->num_of_devs, "FRU_EEPROM", &fru_row);
    TAVIK_LOG_D(
        "%s %s %d detect params: %s old_fru_ind = %d, read_fru = %d, fru_eeprom_ind  = %d, type = %d\n",
        __FILE__, __func__, __LINE__, text(subsys->hier_name), index, read_fru,
        fru_row ? int(fru_row - desc->devs) : -1, type);
    FruPlace p;
    // A skipped read leaves the record's own bus in charge of the CPLD multiplexer reset.
    p.bus_num = subsys->bus_num;
    // Holds the outcome of the identification instead of returning at once, so that the
    // multiplexer reset at the end still runs when the FRU was read but could not be identified.
    tavik_status kept = TAVIK_OK;
    // An unknown board needs no table row because its EEPROM place is fixed below; every other
    // type must have one, even those with a fixed place of their own.
    if (st_is_fru_detect_type(type) && read_fru && (fru_row || type == SUBSYS_UNKNOWN)) {
        p.stream = subsys->mfile;
        switch (type) {
        case SUBSYS_UNKNOWN:
            p = {FRU_MUX_EEPROM, 2, 8, 8, subsys->mfile};
            break;
        case SUBSYS_CPU_X86:
            // Here bus_num is 1 and real_bus 16. Neither flag is set, so the FRU is read on bus 1,
            // the bus where the multiplexer path is opened, and bus_num 1 also triggers the
            // multiplexer reset at the end.
            p = {FRU_MUX_EEPROM, 2, 1, 16, subsys->mfile};
            TAVIK_LOG_D("Cpu_x86 %s(%d).\n", __func__, __LINE__);
            if (!st_is_dryrun(subsys))
                CHECK_RC(st_open_fru_mux_path(1, CPU_FRU_MUX));
            break;
        case SUBSYS_CPU_X86_SFF:
            p = {FRU_MUX_EEPROM, 2, 16, 16, subsys->mfile};
            break;
        case SUBSYS_CPU_X86_COMEX:
            p = {0x50, 2, 16, 16, subsys->mfile};
            break;
        default:
            CHECK_RC(locate_board_fru(subsys, desc, fru_row, index, p));
            break;
        }
        TAVIK_LOG_D("%s(%d) bus_num = %d  real_bus_num = %d slv_addr %x addr_width %d\n", __func__, __LINE__,
                    p.bus_num, p.real_bus, p.address, p.width);
        // Boards behind a multiplexer or with a kernel FRU client are read on the computed bus,
        // the others on bus_num. For an unknown board the two are equal (8).
        const bool on_real_bus = type == SUBSYS_UNKNOWN || p.through_mux || p.kernel_fru;
        tavik_status rc = com_get_fru_info_int_at_first(subsys, p.stream, p.address, p.width,
                                                        on_real_bus ? p.real_bus : p.bus_num,
                                                        &subsys->fru_fields, &subsys->num_of_fru_fields);
        if (rc != TAVIK_OK) {
            // A client that was there before this call belongs to someone else.
            if (p.made_kernel_fru)
                com_delete_one_device_from_vbus(p.bus_num, KERNEL_FRU_ADDR);
            return rc;
        }
        kept = update_subsystem_type_rev(subsys);
        if (kept == TAVIK_OK) {
            TAVIK_LOG_D("-D-2 st_detect_current_module, bus_num = %d  real_bus_num = %d\n", p.bus_num,
                        p.real_bus);
            // The FRU may have changed the type, so the table fetched at the start can belong to
            // another board and is looked up again.
            kept = get_subsystem_devs_info(subsys, desc);
            TAVIK_LOG_D("-D-3 st_detect_current_module, bus_num = %d  real_bus_num = %d\n", p.bus_num,
                        p.real_bus);
        }
        if (kept != TAVIK_OK)
            free_module_fru(subsys);
    }
    if (p.bus_num == 1)
        CHECK_RC(com_reset_cpld_mux(subsys->slot.subsystem_type, subsys));
    return kept;
}

// Takes the type from HW_MGT_ID and the revision from HW_MGT_REV. A FRU older than these fields
// leaves hw_rev alone and keeps the preset type, unless that is SUBSYS_UNKNOWN. A FRU that is
// neither is an error, not a guess.
tavik_status update_subsystem_type_rev(subsystem* subsys) {
    CHECK_PARAM(subsys);
    TAVIK_TRACE_TS("%s(%d) %s\n", __func__, __LINE__, text(subsys->slot.name));
    fru_field id{};
    tavik_status rc = fru_field_of(subsys->fru_fields, subsys->num_of_fru_fields, "HW_MGT_ID", &id);
    if (rc == TAVIK_OK) {
        uint32_t type = 0;
        CHECK_RC(com_get_subsys_type_by_hw_mgt_id(static_cast<uint32_t>(id.value), &type));
        subsys->slot.subsystem_type = type;
        fru_field rev{};
        CHECK_RC(fru_field_of(subsys->fru_fields, subsys->num_of_fru_fields, "HW_MGT_REV", &rev));
        // hw_rev is one byte wide, so only the low byte is kept: a value of 0x0102 gives revision
        // 2.
        subsys->hw_rev = static_cast<uint8_t>(rev.value & 0xFF);
        TAVIK_LOG_D("%s(%d) %s type=%d hw_rev=%d\n", __func__, __LINE__, text(subsys->slot.name), type,
                    subsys->hw_rev);
    } else if (is_older_fru_layout(subsys->fru_fields, subsys->num_of_fru_fields, true)) {
        // Management boards older than the identifiers are all of one type.
        if (subsys->slot.subsystem_type == SUBSYS_UNKNOWN)
            subsys->slot.subsystem_type = SUBSYS_ZM114;
    } else {
        TAVIK_LOG_E("Failed to Get HW MGMT ID from FRU EEPROM \"%s\"\n", status_name(rc));
        return TAVIK_AUTO_DETECT_FAILED;
    }
    TAVIK_TRACE_TS("%s(%d) %s\n", __func__, __LINE__, text(subsys->slot.name));
    return TAVIK_OK;
}

// The system's counterpart of update_subsystem_type_rev. For an older FRU the system follows from
// the management board's type, so the module must have been detected before.
tavik_status update_system_type(subsystem* subsys) {
    CHECK_PARAM(subsys);
    fru_field id{};
    tavik_status rc = fru_field_of(subsys->sys_fru_fields, subsys->num_of_sys_fru_fields, "HW_MGT_ID", &id);
    uint32_t sys = 0;
    if (rc == TAVIK_OK) {
        CHECK_RC(com_get_sys_type_by_hw_mgt_id(static_cast<uint32_t>(id.value), &sys));
    } else if (is_older_fru_layout(subsys->sys_fru_fields, subsys->num_of_sys_fru_fields, false)) {
        CHECK_RC(com_get_sys_type_by_mgmt(subsys->slot.subsystem_type, &sys));
    } else {
        TAVIK_LOG_E("Failed to Get HW MGMT ID from the system EEPROM \"%s\"\n", status_name(rc));
        return TAVIK_AUTO_DETECT_FAILED;
    }
    subsys->status.system_type = static_cast<int32_t>(sys);
    return TAVIK_OK;
}

// A system type that is already set is trusted and no EEPROM is read. Otherwise it comes from the
// SYS_IMG_GUID device, or from the management board's type when the record has no such device.
tavik_status st_detect_current_system(subsystem* subsys, system_extra_info* system_desc) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(system_desc);
    TAVIK_TRACE_TS("%s(%d) %s\n", __func__, __LINE__, text(subsys->slot.name));
    if (subsys->status.system_type == SYS_UNDEFINED) {
        i2c_dev* image = nullptr;
        if (st_db_find_int_dev(subsys, "SYS_IMG_GUID", &image) != TAVIK_OK || !image) {
            uint32_t sys = 0;
            CHECK_RC(com_get_sys_type_by_mgmt(subsys->slot.subsystem_type, &sys));
            subsys->status.system_type = static_cast<int32_t>(sys);
        } else {
            CHECK_RC(com_get_fru_info_int(image, subsys->mfile, image->dev_info.slave_addr, image->width,
                                          &subsys->sys_fru_fields, &subsys->num_of_sys_fru_fields));
            tavik_status rc = update_system_type(subsys);
            if (rc != TAVIK_OK) {
                free_system_fru(subsys);
                return rc;
            }
        }
    }
    if (get_system_extra_info(uint32_t(subsys->status.system_type), system_desc) != TAVIK_OK) {
        // Fields of a system that the catalogue does not know are dropped, so a failed detection
        // leaves none behind.
        free_system_fru(subsys);
        return TAVIK_UNSUPPORTED_SYS;
    }
    // Starts at 0 because the status of the query is ignored; if it writes nothing, the board
    // counts as having no CPLD management.
    uint32_t cpld_mgmt = 0;
    st_has_cpld_mgmt(subsys, &cpld_mgmt);
    subsys->has_cpld_mgmt = static_cast<uint8_t>(cpld_mgmt);
    const uint32_t sys = uint32_t(subsys->status.system_type);
    // Only systems numbered from SYS_ZM136 to SYS_ZM139 get the system's interrupt map here, and
    // only if the catalogue has one for them.
    if (sys >= SYS_ZM136 && sys <= SYS_ZM139 && system_desc->irq_map_sys)
        CHECK_RC(set_subsystem_irq_map(subsys, system_desc->irq_map_sys,
                                       static_cast<uint8_t>(system_desc->irq_bus_type & 0xFF),
                                       system_desc->irq_card_type));
    TAVIK_TRACE_TS("%s(%d) %s\n", __func__, __LINE__, text(subsys->slot.name));
    return TAVIK_OK;
}

// Counts the multiplexers first and then fills an array of exactly that size, so both loops must
// use the same test. A record with devices PCA9548, an EEPROM and CPLD_MUX2 gives two entries, in
// list order. With no multiplexer the answer is TAVIK_OK, a null list and count 0. The caller
// frees the list with st_free_switches_info.
tavik_status st_get_switches_info_inst(subsystem* subsys, st_switch_inst** list, uint32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(list);
    CHECK_PARAM(count);
    *list = nullptr;
    *count = 0;
    uint32_t n = 0;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        if (is_switch_type(subsys->i2c_devs_list[i]->dev_info.type))
            ++n;
    }
    TAVIK_LOG_D("number of switches on subsystem \"%s\" is: %d\n", text(subsys->hier_name), n);
    if (n == 0)
        return TAVIK_OK;
    auto* inst = new (std::nothrow) st_switch_inst[n]();
    if (!inst)
        return TAVIK_MEM_ERROR;
    uint32_t k = 0;
    for (int32_t i = 0; i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (!is_switch_type(dev->dev_info.type))
            continue;
        std::snprintf(inst[k].name, sizeof(inst[k].name), "%s", text(dev->dev_info.name));
        // The device is borrowed from the record, so the list must not be used after the record's
        // devices are destroyed.
        inst[k].dev = dev;
        ++k;
    }
    *list = inst;
    *count = n;
    return TAVIK_OK;
}

// Frees the array only, not the devices it points to; a null list, as given for a board without
// multiplexers, is fine.
tavik_status st_free_switches_info(st_switch_inst* list) {
    delete[] list;
    return TAVIK_OK;
}

tavik_status st_set_slot_num_gp(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return st_db_find_int_dev(subsys, "SLOT_NUM_GP", &subsys->slot_num_gp);
}

// A board without ports succeeds with both pointers untouched. On any other board both devices
// must be found, and a failed first lookup leaves qsfp_sel_gp as it was.
tavik_status st_set_qsfp_gpios(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (subsys->num_of_ports == 0)
        return TAVIK_OK;
    CHECK_RC(st_db_find_int_dev(subsys, "QSFP_RES_GP", &subsys->qsfp_res_gp));
    return st_db_find_int_dev(subsys, "QSFP_SEL_GP", &subsys->qsfp_sel_gp);
}

// The checks run in order of weight and the first match answers: a record both fatal and ignored
// gives TAVIK_FATAL_SUBSYSTEM. None of the refusals touches the parent.
tavik_status st_pre_access_i2c(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (subsys->status.is_fatal)
        return TAVIK_FATAL_SUBSYSTEM;
    if (subsys->status.is_ignored)
        return TAVIK_IGNORED_SUBSYSTEM;
    if (subsys->status.is_bad_fru)
        return TAVIK_BAD_SUBSYSTEM;
    // A child's access also depends on its parent, whose status is handed back; a root record has
    // nothing to update.
    if (subsys->parent)
        return update_last_pointed_module(subsys->parent, subsys);
    return TAVIK_OK;
}
