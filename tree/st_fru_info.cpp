/*
 * Fills a module's identity fields (maker, part number, serial number, revision) into the
 * subsystem record from EEPROM bytes, PMBus block reads or kernel driver attributes.
 * st_init_fru_info picks one of three paths: by type for power supplies and battery units, by
 * first EEPROM byte or type for older external supplies, and the generic id_get_fru_info for the
 * rest. The first two allocate one block at subsys->fru_fields and fill it through constant tables
 * of rows. Where a type has several layouts, a probe for the "ORVN" field picks the table, and the
 * bytes it read are handed on to the map read that follows.
 */
#include "tree/st_fru_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "access/bus/sysfs_dev.h"
#include "access/fru/fru.h"
#include "access/fru/fru_device.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"
#include "tree/catalogue.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

constexpr fru_value_type STR = FRU_VALUE_STRING;
constexpr fru_value_type NUM = FRU_VALUE_BE;
constexpr fru_value_type NUM32 = FRU_VALUE_BE_SHORT;

// A field at a fixed EEPROM offset.
constexpr fru_map_row plain(const char* name, uint32_t offset, uint32_t length, fru_value_type kind) {
    // The five -1 values fill the columns that block() sets: data_start, length_index, access,
    // first_part and second_access.
    return {name, offset, length, kind, -1, -1, -1, -1, -1};
}

// A field behind a PMBus block read: the block's header bytes come before the text.
constexpr fru_map_row block(const char* name, uint32_t cmd, uint32_t length, fru_value_type kind,
                            int32_t data_start, int32_t length_index, int32_t access, int32_t first_part = -1,
                            int32_t second_access = -1) {
    return {name, cmd, length, kind, data_start, length_index, access, first_part, second_access};
}

constexpr fru_map_row k_vendor_a[] = {
    plain("MANUFACTER", 12, 5, STR),
    plain("PN", 18, 11, STR),
    plain("REV", 41, 3, STR),
    plain("SN", 45, 14, STR),
};

// PN is two characters longer than in k_vendor_a (13 against 11), and REV and SN start two bytes
// later (43 and 47 against 41 and 45), so reading a module through the other vendor's map would
// shift both fields.
constexpr fru_map_row k_vendor_b[] = {
    plain("MANUFACTER", 12, 5, STR),
    plain("PN", 18, 13, STR),
    plain("REV", 43, 3, STR),
    plain("SN", 47, 14, STR),
};

// The fields from ORVN on start at 137, past the end of the vendor texts (47 + 14 = 61 at the
// furthest), while MANUFACTER keeps the vendor maps' offset 12.
constexpr fru_map_row k_own[] = {
    plain("MANUFACTER", 12, 5, STR), plain("ORVN", 137, 4, STR), plain("SN", 141, 24, STR),
    plain("PN", 165, 20, STR),       plain("REV", 185, 4, STR),  plain("CS", 193, 1, NUM),
};

// The layout of k_own from ORVN on, moved down by 137: SN 141 becomes 4, PN 165 becomes 28, CS 193
// becomes 56. There is no MANUFACTER row, so this map cannot go through finish_plain_supply, which
// looks that field up.
constexpr fru_map_row k_bbu_ps_custom[] = {
    plain("ORVN", 0, 4, STR), plain("SN", 4, 24, STR), plain("PN", 28, 20, STR),
    plain("REV", 48, 4, STR), plain("CS", 56, 1, NUM),
};

// Ten rows, exactly MAX_VPD_FIELDS_NUM, so one more row would make check_desc_map refuse the map.
// The CAPICITY name must stay spelled as it is in finish_plain_supply's lookup.
constexpr fru_map_row k_ps_200g[] = {
    plain("ORVN", 160, 4, STR),        plain("SN", 164, 24, STR),        plain("EFT_REV", 189, 1, STR),
    plain("PN", 190, 20, STR),         plain("REV", 210, 4, STR),        plain("MFG_DATE", 214, 3, NUM),
    plain("MANUFACTER", 217, 11, STR), plain("FEEED_TYPE", 228, 5, STR), plain("CAPICITY", 233, 4, NUM32),
    plain("CS", 237, 1, NUM),
};

constexpr fru_map_row k_older[] = {
    plain("SN", 38, 5, STR),
    plain("REV", 43, 2, STR),
    plain("MANUFACTER", 1, 29, STR),
    plain("PN", 45, 11, STR),
};

// ORVN, SN, PN, REV and CS keep the spacing they have in k_own but start at 130 instead of 137.
// MANUFACTER is the same row as in k_older.
constexpr fru_map_row k_older_own[] = {
    plain("ORVN", 130, 4, STR), plain("SN", 134, 24, STR),       plain("PN", 158, 20, STR),
    plain("REV", 178, 4, STR),  plain("MANUFACTER", 1, 29, STR), plain("CS", 186, 1, NUM),
};

// The lengths count the one header byte in front of each text.
constexpr fru_map_row k_tolvek_pmbus[] = {
    block("ORVN", 0xB0, 5, STR, 1, 0, 107), block("SN", 0xB1, 25, STR, 1, 0, 108),
    block("PN", 0xB2, 21, STR, 1, 0, 109),  block("REV", 0xB3, 5, STR, 1, 0, 110),
    block("MFG", 0xB4, 7, STR, 1, 0, 111),  block("CS", 0xB5, 1, NUM, 0, 1, 112),
};

// The lengths are the fields' own sizes; two header bytes come first.
constexpr fru_map_row k_bbu_pmbus[] = {
    block("ORVN", 0xA0, 4, STR, 2, 1, 96),         block("SN", 0xA1, 24, STR, 2, 1, 97, 12, 102),
    block("PN", 0xA3, 20, STR, 2, 1, 98, 12, 103), block("REV", 0xA5, 4, STR, 2, 1, 99),
    block("MFG", 0xA6, 6, STR, 2, 1, 100),         block("CS", 0xA7, 1, NUM, 2, 1, 101),
};

// A block read of the battery unit asks for the header and the whole field behind it; the
// length byte the unit answers still bounds what is copied.
constexpr auto widen_blocks(const fru_map_row (&rows)[std::size(k_bbu_pmbus)]) {
    std::array<fru_map_row, std::size(k_bbu_pmbus)> out{};
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = rows[i];
        // SN, for example, becomes 24 + 2 = 26 bytes and CS 1 + 2 = 3. The k_tolvek_pmbus lengths
        // already count their header byte, so that table must not be widened as well.
        out[i].length = rows[i].length + static_cast<uint32_t>(rows[i].data_start);
    }
    return out;
}
constexpr auto k_bbu_pmbus_read = widen_blocks(k_bbu_pmbus);

constexpr uint32_t SYSFS_FRU_FLAGS = 0x1041;

constexpr fru_attr_row k_tolvek_attrs[] = {
    {"MANUFACTER", SYSFS_FRU_FLAGS, 82, 0x99, 16, STR, {}},
    {"PN", SYSFS_FRU_FLAGS, 83, 0x9A, 16, STR, {}},
    {"REV", SYSFS_FRU_FLAGS, 85, 0x9B, 16, STR, {}},
    {"SN", SYSFS_FRU_FLAGS, 84, 0x9E, 20, STR, {}},
};

// REV is typed as a number here but as text in k_tolvek_attrs, so the tables are not
// interchangeable although their field names match.
constexpr fru_attr_row k_bbu_ps_attrs[] = {
    {"MANUFACTER", SYSFS_FRU_FLAGS, 82, 0x99, 6, STR, {}},
    {"PN", SYSFS_FRU_FLAGS, 83, 0x9A, 15, STR, {}},
    {"REV", SYSFS_FRU_FLAGS, 85, 0x9B, 3, NUM, {}},
    {"SN", SYSFS_FRU_FLAGS, 84, 0x9E, 8, STR, {}},
};

constexpr fru_attr_row k_bbu_attrs[] = {
    {"MANUFACTER", SYSFS_FRU_FLAGS, 84, 0x99, 6, STR, {}},
    {"PN", SYSFS_FRU_FLAGS, 85, 0x9A, 12, STR, {}},
    {"REV", SYSFS_FRU_FLAGS, 86, 0x9B, 2, NUM, {}},
    {"SN", SYSFS_FRU_FLAGS, 88, 0x9E, 7, STR, {}},
};

constexpr uint32_t MAX_VPD_FIELDS_NUM = 10;
// An EEPROM starting with this byte is taken through init_older_supply whatever the record's type
// says, unless the type was already claimed by the power supply and battery path.
constexpr uint8_t OLDER_SUPPLY_FIRST_BYTE = 0x82;

// Scales of the older external supplies' power readings.
struct supply_scale {
    double current_gain;
    double current_offset;
    double voltage_gain;
    uint16_t rated_power;
};
constexpr supply_scale k_scale_koor_po = {0.1733, -1.617, 0.4252, 1670};
constexpr supply_scale k_scale_trol_inc = {0.235, 0.0, 1.0, 1670};
constexpr supply_scale k_scale_other = {0.0977, 0.0, 0.4252, 1008};

// Chassis types whose supplies without the own text carry vendor A's map.
constexpr uint32_t k_vendor_a_chassis[] = {56, 62, 71, 73, 76, 77, 78, 79, 94, 95, 96, 100, 101, 102};
constexpr uint32_t VENDOR_B_CHASSIS = 74;

template <size_t N>
constexpr st_fru_map map_of(const fru_map_row (&rows)[N]) {
    // The map points at the rows and does not copy them, so the array has to outlive it. The
    // tables in this namespace are static constants and meet that.
    return {rows, static_cast<uint32_t>(N)};
}

// Whether the EEPROM carries the own text. A probe whose reads all failed tells nothing of
// the layout: its failure goes up, so the open retries the module instead of reading it
// through another map. What the probe read stays in `held` for the map read after it.
tavik_status has_own_text(i2c_dev* dev, st_fru_map m, fru_map_bytes* held, bool* own) {
    const tavik_status rc =
        id_read_fru_field(dev, m.rows, static_cast<int32_t>(m.count), "ORVN", "ORVN", held);
    *own = rc == TAVIK_OK;
    // A missing field is an answer, not a failure: it becomes TAVIK_OK with *own false. Other
    // error codes are passed on, also with *own false, so callers must check the status before
    // they trust the flag.
    return rc == TAVIK_NOT_EXIST_FRU_INFO_FIELD ? TAVIK_OK : rc;
}

void free_fields(subsystem* subsys) {
    fru_free_fields(&subsys->fru_fields);
    // The count is cleared together with the block because lookup passes both on, and a stale
    // count would describe memory that is gone.
    subsys->num_of_fru_fields = 0;
}

tavik_status lookup(const subsystem* subsys, const char* name, fru_field* out) {
    *out = fru_field{};
    // `out` is both query and result: the name goes in here, and com_get_fru_field matches it
    // against the record's blocks. A name longer than the buffer is cut, not overrun.
    std::snprintf(out->name, sizeof(out->name), "%s", name);
    return com_get_fru_field(out, subsys->fru_fields, static_cast<uint32_t>(subsys->num_of_fru_fields));
}

// Reads a plain map into the record's one block; a failed read frees the block.
tavik_status read_plain(subsystem* subsys, i2c_dev* dev, st_fru_map m, fru_map_bytes* held) {
    // The block must already be allocated. Clearing it first lets init_older_supply call this
    // twice on one record without fields of the first map lingering beside those of the second.
    fru_block_fields* b = subsys->fru_fields;
    *b = fru_block_fields{};
    tavik_status rc = id_read_fru_fields(dev, b->fields, &b->num_of_fields, m.rows, m.count, held);
    if (rc != TAVIK_OK) {
        free_fields(subsys);
        return rc;
    }
    // Set only after a successful read; lookup passes this count on, so it has to come after
    // read_plain.
    subsys->num_of_fru_fields = 1;
    return TAVIK_OK;
}

// A descriptor map must exist (else FRU status 3, no failure) and fit the block.
tavik_status check_desc_map(subsystem* subsys, st_fru_map m, bool* usable) {
    *usable = false;
    // Callers see TAVIK_OK with *usable false and stop there, leaving the record with its empty
    // block and the unsupported status.
    if (!m.rows) {
        TAVIK_LOG_E("No VPD array for subsystem %s!!\n", text(subsys->hier_name));
        subsys->fru_status = TAVIK_UNSUPPORTED_SUBSYS;
        return TAVIK_OK;
    }
    // An oversized map is refused whole, not cut to its first ten rows, and the block is released
    // since nothing will fill it.
    if (m.count > MAX_VPD_FIELDS_NUM) {
        TAVIK_LOG_E("The FRU array have %d , it's more than MAX_VPD_FIELDS_NUM = %d\n", int(m.count),
                    int(MAX_VPD_FIELDS_NUM));
        free_fields(subsys);
        return TAVIK_INT_ERROR;
    }
    *usable = true;
    return TAVIK_OK;
}

template <size_t N>
tavik_status read_kernel_fields(subsystem* subsys, i2c_dev* dev, const fru_attr_row (&rows)[N],
                                fru_attr_getter getter) {
    // The reader gets a writable copy, which keeps the shared constant tables unchanged from one
    // module to the next.
    std::array<fru_attr_row, N> map{};
    std::copy(std::begin(rows), std::end(rows), map.begin());
    fru_block_fields* b = subsys->fru_fields;
    int32_t n = 0;
    CHECK_RC(id_read_sysfs_fru_fields(dev, map.data(), getter, static_cast<int32_t>(N), b->fields, &n));
    b->num_of_fields = static_cast<uint32_t>(n);
    return TAVIK_OK;
}

tavik_status read_pmbus(subsystem* subsys, i2c_dev* dev, st_fru_map m, fru_map_bytes* held) {
    fru_block_fields* b = subsys->fru_fields;
    // Unlike read_plain, this does not set num_of_fru_fields on success; the caller does so
    // afterwards.
    tavik_status rc = id_read_fru_fields_pmbus(dev, b->fields, &b->num_of_fields, m.rows, m.count, held);
    if (rc != TAVIK_OK)
        free_fields(subsys);
    return rc;
}

// Power supplies of the plain maps, read the same way once their map is chosen.
tavik_status finish_plain_supply(subsystem* subsys, st_fru_map m, fru_map_bytes* held) {
    bool usable = false;
    CHECK_RC(check_desc_map(subsys, m, &usable));
    if (!usable)
        return TAVIK_OK;
    CHECK_RC(read_plain(subsys, subsys->fru_eeprom, m, held));
    fru_field maker{};
    CHECK_RC(lookup(subsys, "MANUFACTER", &maker));
    // The maker text has to contain one of the two accepted strings anywhere in it. A mismatch
    // returns an error status, but the fields already read stay in the record.
    if (!std::strstr(maker.text, "DELTA") && !std::strstr(maker.text, "ORVPS"))
        return TAVIK_UNSUPPORTED_SUBSYS;
    fru_field capacity{};
    // Capacity is optional: maps without a CAPICITY row fail this lookup and leave fru_capacity as
    // it was. Only the low 16 bits are kept, so a value of 0x00010BB8 would be stored as 0x0BB8,
    // which is 3000.
    if (lookup(subsys, "CAPICITY", &capacity) == TAVIK_OK)
        subsys->fru_capacity = static_cast<uint16_t>(capacity.value & 0xFFFF);
    return TAVIK_OK;
}

bool in_list(const uint32_t* list, size_t n, uint32_t v) {
    for (size_t i = 0; i < n; ++i)
        if (list[i] == v)
            return true;
    return false;
}

tavik_status init_ps_or_bbu(subsystem* subsys) {
    // Expects subsys->fru_fields to hold the one block that st_init_fru_info allocated just
    // before.
    i2c_dev* dev = subsys->fru_eeprom;
    const uint32_t type = subsys->slot.subsystem_type;
    const st_fru_map own = map_of(k_own);
    // Holds bytes of a single device per call. A case that probes one EEPROM must not pass this on
    // to a map read of another.
    fru_map_bytes held;
    switch (type) {
    case SUBSYS_PS_58: {
        // The supply type alone does not tell the vendor layout, so the parent chassis decides: 73
        // gives vendor A, 74 gives vendor B, and 75 ends in the error below. That check runs
        // before the probe, so a supply with the own text is refused in an unlisted chassis too.
        const uint32_t parent = subsys->parent ? subsys->parent->slot.subsystem_type : SUBSYS_UNKNOWN;
        st_fru_map vendor{};
        if (in_list(k_vendor_a_chassis, std::size(k_vendor_a_chassis), parent)) {
            vendor = map_of(k_vendor_a);
        } else if (parent == VENDOR_B_CHASSIS) {
            vendor = map_of(k_vendor_b);
        } else {
            TAVIK_LOG_E("PS type %d cannot be used with system type %d\n", int(type), int(parent));
            return TAVIK_INT_ERROR;
        }
        bool has_own = false;
        CHECK_RC(has_own_text(dev, own, &held, &has_own));
        return finish_plain_supply(subsys, has_own ? own : vendor, &held);
    }
    case SUBSYS_TOLVEK_PS: {
        const st_fru_map m = map_of(k_tolvek_pmbus);
        bool has_own = false;
        CHECK_RC(has_own_text(dev, m, &held, &has_own));
        // With the own text the fields come from PMBus blocks, where the maker row is named MFG.
        // The manufacturer check applies to the kernel attributes alone.
        if (has_own) {
            CHECK_RC(read_pmbus(subsys, dev, m, &held));
        } else {
            CHECK_RC(read_kernel_fields(subsys, dev, k_tolvek_attrs, pmbus_ps_get_fru_field));
            CHECK_RC(id_validate_sysfs_fru_manufacturer(subsys->fru_fields, "LAMBDA"));
        }
        subsys->num_of_fru_fields = 1;
        return TAVIK_OK;
    }
    case SUBSYS_WARDEL_BBU_PS: {
        const st_fru_map m = map_of(k_bbu_ps_custom);
        i2c_dev* custom = subsys->custom_fru_eeprom;
        bool has_own = false;
        // The own text of this type sits in a second EEPROM that may be absent. Without it has_own
        // stays false and the kernel attributes of `dev` are used.
        if (custom)
            CHECK_RC(has_own_text(custom, m, &held, &has_own));
        if (has_own) {
            CHECK_RC(read_plain(subsys, custom, m, &held));
        } else {
            CHECK_RC(read_kernel_fields(subsys, dev, k_bbu_ps_attrs, pmbus_ps_get_fru_field));
            CHECK_RC(id_validate_sysfs_fru_manufacturer(subsys->fru_fields, "ACBEL"));
        }
        subsys->num_of_fru_fields = 1;
        return TAVIK_OK;
    }
    case SUBSYS_BBU_SBS: {
        // Taken through st_get_fru_map to get the widened rows. map_of(k_bbu_pmbus) would ask for
        // 24 bytes of SN, two of them header, leaving room for 22 characters.
        const st_fru_map m = st_get_fru_map(st_fru_map_id::bbu_pmbus);
        bool has_own = false;
        CHECK_RC(has_own_text(dev, m, &held, &has_own));
        if (has_own)
            CHECK_RC(read_pmbus(subsys, dev, m, &held));
        else
            CHECK_RC(read_kernel_fields(subsys, dev, k_bbu_attrs, sbs_bbu_get_fru_field));
        subsys->num_of_fru_fields = 1;
        return TAVIK_OK;
    }
    case SUBSYS_ZM186: {
        // Every such supply carries the own map; the probe only shows in the trace.
        bool has_own = false;
        // The flag does not affect the choice of map, but a failed probe still ends the call, and
        // the bytes it read are reused by the map read below.
        CHECK_RC(has_own_text(dev, own, &held, &has_own));
        return finish_plain_supply(subsys, own, &held);
    }
    case SUBSYS_SYS_200G_PS: {
        const st_fru_map m = map_of(k_ps_200g);
        bool has_own = false;
        CHECK_RC(has_own_text(dev, m, &held, &has_own));
        // Without the own text this supply is read through vendor A's map, which has no CAPICITY
        // row, so its capacity is not set.
        return finish_plain_supply(subsys, has_own ? m : map_of(k_vendor_a), &held);
    }
    default:
        return TAVIK_OK;
    }
}

// An external supply of the older kind: its maker tells its exact kind and its scales.
tavik_status init_older_supply(subsystem* subsys, const subsystem_devs_info* desc) {
    i2c_dev* dev = subsys->fru_eeprom;
    subsys->fru_fields = fru_alloc_fields(1);
    if (!subsys->fru_fields)
        return TAVIK_MEM_ERROR;
    // A null `desc` gives an empty map, which check_desc_map turns into the unsupported status
    // without a failure.
    const st_fru_map given = desc ? st_fru_map{desc->fru_map, desc->num_of_fru_map} : st_fru_map{};
    bool usable = false;
    CHECK_RC(check_desc_map(subsys, given, &usable));
    if (!usable)
        return TAVIK_OK;
    // The maps read one after the other here share their bytes.
    fru_map_bytes held;
    // This first read serves to learn the maker, so the catalogue's map needs a MANUFACTER row.
    // Its other fields survive only if no second map is read below.
    CHECK_RC(read_plain(subsys, dev, given, &held));
    fru_field maker{};
    CHECK_RC(lookup(subsys, "MANUFACTER", &maker));
    // The kind follows from the maker text, not from the slot's type. A maker matching neither
    // string counts as SUBSYS_ZM110.
    uint32_t kind = SUBSYS_ZM110;
    if (std::strstr(maker.text, "KOOR_PO"))
        kind = SUBSYS_ZM151;
    else if (std::strstr(maker.text, "TROL_INC"))
        kind = SUBSYS_ZM152;
    const st_fru_map older_own = map_of(k_older_own);
    bool own = false;
    CHECK_RC(has_own_text(dev, older_own, &held, &own));
    supply_scale scale = k_scale_other;
    if (kind == SUBSYS_ZM110) {
        // Without the own text a ZM110 keeps the fields read through the catalogue's map, while
        // the other two kinds are always read again.
        if (own)
            CHECK_RC(read_plain(subsys, dev, older_own, &held));
    } else {
        scale = kind == SUBSYS_ZM151 ? k_scale_koor_po : k_scale_trol_inc;
        CHECK_RC(read_plain(subsys, dev, own ? older_own : map_of(k_older), &held));
    }
    // The scales and the exact type are stored last, so a read that fails above leaves these
    // record fields untouched.
    subsys->ps_curr_gain = scale.current_gain;
    subsys->ps_curr_offset = scale.current_offset;
    subsys->ps_temp_gain = scale.voltage_gain;
    subsys->ps_rated_power = scale.rated_power;
    subsys->ps_exact_type = kind;
    return TAVIK_OK;
}

}  // namespace

st_fru_map st_get_fru_map(st_fru_map_id id) {
    switch (id) {
    case st_fru_map_id::vendor_a:
        return map_of(k_vendor_a);
    case st_fru_map_id::vendor_b:
        return map_of(k_vendor_b);
    case st_fru_map_id::own:
        return map_of(k_own);
    case st_fru_map_id::bbu_ps_custom:
        return map_of(k_bbu_ps_custom);
    case st_fru_map_id::ps_200g:
        return map_of(k_ps_200g);
    case st_fru_map_id::older:
        return map_of(k_older);
    case st_fru_map_id::older_own:
        return map_of(k_older_own);
    case st_fru_map_id::tolvek_pmbus:
        return map_of(k_tolvek_pmbus);
    case st_fru_map_id::bbu_pmbus:
        return {k_bbu_pmbus_read.data(), static_cast<uint32_t>(k_bbu_pmbus_read.size())};
    }
    // Reached for an id outside the cases above. The empty map has null rows, which check_desc_map
    // reports as no map.
    return {};
}

tavik_status st_init_fru_info(subsystem* subsys, const subsystem_devs_info* desc) {
    CHECK_PARAM(subsys);
    i2c_dev* dev = subsys->fru_eeprom;
    // A module without an EEPROM is a normal case: the status field records it and the call
    // succeeds.
    if (!dev) {
        TAVIK_LOG_D("-D- st_init_fru_info: Module %s doesn't have fru eeprom\n", text(subsys->hier_name));
        subsys->fru_status = TAVIK_UNSUPPORTED_SUBSYS;
        return TAVIK_OK;
    }
    const uint32_t type = subsys->slot.subsystem_type;
    // The type test returns a status, where TAVIK_OK means yes. It comes before the first-byte
    // read, so these types are not sorted by EEPROM content.
    if (st_is_ps_or_bbu_type(type) == TAVIK_OK) {
        subsys->fru_fields = fru_alloc_fields(1);
        if (!subsys->fru_fields)
            return TAVIK_MEM_ERROR;
        return init_ps_or_bbu(subsys);
    }
    uint8_t first = 0;
    CHECK_RC(id_read_addr(dev, 0, &first, 1));
    // Either sign is enough for the older path: first byte 0x82 with another type, or one of the
    // three types with a different first byte. The generic path needs both to be absent.
    if (first != OLDER_SUPPLY_FIRST_BYTE && type != SUBSYS_ZM110 && type != SUBSYS_ZM151 &&
        type != SUBSYS_ZM152) {
        TAVIK_LOG_D("The INIT FRU for \"%s\"\n", text(subsys->hier_name));
        // No block is allocated on this path; the reader receives the addresses of the field
        // pointer, the count and the status and sets them itself.
        return id_get_fru_info(dev, &subsys->fru_fields, &subsys->num_of_fru_fields, &subsys->fru_status);
    }
    return init_older_supply(subsys, desc);
}
