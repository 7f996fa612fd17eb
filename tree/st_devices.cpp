/*
 * Turns a board's catalogue rows into opened device records and tears them down again. For each
 * row the hardware revision admits, st_create_i2c_devs settles the address, composes the bus,
 * picks the data the device type needs, opens the device, adds it to the record's map and links it
 * to a device opened earlier. Row order therefore matters: companions and ASIC positions come from
 * rows already handled. One failing row undoes the devices made so far. With two management
 * boards, the code also works out which side it is on, and the address pins can be checked against
 * that side.
 */
#include "tree/st_devices.h"

#include <cstdio>
#include <cstring>

#include "access/bus/com.h"
#include "access/mh_map.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "drivers/cpld.h"
#include "tree/catalogue.h"
#include "tree/st_bus_owner.h"
#include "tree/st_pins.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {

// Register of the CPLD multiplexer holding the management board's geographical address.
constexpr uint8_t CPLD_MUX_GEO_ADDR_REG = 0x39;
constexpr int MGMT_PROBE_ROUNDS = 5;
// pick_dev_data accepts a QUENTA table of exactly this length; a shorter or longer one fails the
// whole device creation.
constexpr int QUENTA_BLOCKS = 31;
constexpr int kGeoAddrPins = 6;

// A null name matches nothing, so rows without a name need no test of their own; `want` must not
// be null.
bool named(const char* name, const char* want) {
    return name && std::strcmp(name, want) == 0;
}

bool is_mgmt_root_type(uint32_t type) {
    return type == SUBSYS_ZM164 || type == SUBSYS_ZM180;
}

// `chosen` must be 0 or 1 and the table must have exactly two rows, since 1 - chosen selects the
// other board. The address goes into the caller's row, while the side, names and expected address
// go into the subsystem record.
void take_mgmt_row(subsystem* subsys, i2c_dev_desc* row, const mgmt_slot_row* mgmt, int chosen) {
    const mgmt_slot_row& mine = mgmt[chosen];
    const mgmt_slot_row& other = mgmt[1 - chosen];
    row->slave_addr = mine.cpld_addr;
    subsys->side = mine.side;
    subsys->main_spine = mine.main_spine;
    subsys->display_name = mine.display_name;
    subsys->expected_geo_addr = mine.geo_addr;
    subsys->other_main_spine = other.main_spine;
    TAVIK_LOG_D("side = %d, main_spine = %s, display_name = %s, other_main_spine = %s\n", subsys->side,
                text(subsys->main_spine), text(subsys->display_name), text(subsys->other_main_spine));
}

// Exactly one of the two management boards' main switches answers, twice in a row.
tavik_status probe_main_switch(subsystem* subsys, const i2c_dev_desc* row, const mgmt_slot_row* mgmt,
                               int* chosen) {
    // A round in which both boards or neither answer decides nothing, so the probe starts over.
    // After five undecided rounds *chosen is untouched and the caller gets TAVIK_ERROR.
    for (int round = 0; round < MGMT_PROBE_ROUNDS; ++round) {
        // Zeroed in each round, so a probe that fails without writing its result counts as an
        // absent board.
        uint8_t present[2] = {0, 0};
        for (int k = 0; k < 2; ++k)
            com_check_pres_i2c_addr(subsys->mfile, mgmt[k].cpld_addr, &present[k], row->bus_id, subsys);
        if (present[0] == present[1])
            continue;
        // The two flags differ here, so one test is enough: present {0, 1} gives k = 1, and only
        // board 1 is asked again. If it stays silent the round is discarded and both are probed
        // afresh.
        int k = present[0] ? 0 : 1;
        uint8_t again = 0;
        com_check_pres_i2c_addr(subsys->mfile, mgmt[k].cpld_addr, &again, row->bus_id, subsys);
        if (again) {
            *chosen = k;
            return TAVIK_OK;
        }
    }
    TAVIK_LOG_E("Failed to get the slot number of the mgmt");
    return TAVIK_ERROR;
}

// Where a device row's catalogue data comes from, by device type.
struct DevData {
    const void* data = nullptr;
    // Set in pick_dev_data for the ASIC-side types and in st_create_i2c_devs for switch ASICs;
    // other devices are opened with 0.
    uint8_t asic_index = 0;
    bool asic = false;       // a switch ASIC whose row position is kept for the firmware devices
    bool asic_side = false;  // another ASIC-driven device counted with the ASICs
};

// `message` is a format string that must hold exactly two %s, first for the subsystem's
// hierarchical name and then for the device name.
tavik_status pick_attr_rows(const sysfs_attr_row* rows, const char* message, subsystem* subsys,
                            const char* dev_name, DevData* out) {
    if (!rows) {
        TAVIK_LOG_E(message, text(subsys->hier_name), dev_name);
        return TAVIK_INT_ERROR;
    }
    out->data = rows;
    return TAVIK_OK;
}

// Type and name have to agree: the type selects the case and the name selects the map. A CPLD_MGMT
// row named "CPLD2_MGMT" takes cpld_map2, while the same type under an unlisted name is refused. A
// fitting name whose catalogue map is null ends in the same error.
tavik_status pick_cpld_map(subsystem* subsys, const subsystem_devs_info* desc, const i2c_dev_desc& row,
                           DevData* out) {
    const cpld_reg_map* map = nullptr;
    const char* name = row.name;
    switch (row.type) {
    case CPLD_30:
    case CPLD_TOR:
    case CPLD_TOR_42:
        if (named(name, "CPLD_TOR"))
            map = desc->cpld_map1;
        break;
    case CPLD_MGMT:
    case CPLD_MGMT_40:
        if (named(name, "CPLD1_MGMT"))
            map = desc->cpld_map1;
        else if (named(name, "CPLD2_MGMT"))
            map = desc->cpld_map2;
        break;
    case CPLD_MODULE:
        if (named(name, "CPLD_MODULE"))
            map = desc->cpld_map1;
        break;
    case CPLD_MEZZ:
        if (named(name, "CPLD_MEZZ"))
            map = desc->cpld_map2;
        break;
    case CPLD_SWITCH_BRD:
        if (named(name, "CPLD_SWITCH_BRD"))
            map = desc->cpld_map2;
        break;
    case CPLD_SW_BRD2:
        if (named(name, "CPLD_SWITCH_BRD2"))
            map = desc->cpld_map2;
        break;
    case CPLD_SWB_BUFF:
        if (named(name, "CPLD_SWB_BUFFER"))
            map = desc->cpld_map2;
        break;
    case CPLD_SWB_UNIFIED:
        if (named(name, "CPLD_SWB_UNIFIED"))
            map = desc->cpld_map2;
        break;
    default:
        break;
    }
    if (!map) {
        TAVIK_LOG_E("Bad device name %s type=%d\n", text(name), row.type);
        return TAVIK_INT_ERROR;
    }
    // The CPLD driver writes its register cache into the map: each tree has its own copy.
    out->data = st_tree_cpld_map(subsys->tree, map);
    return TAVIK_OK;
}

// Fills `out` with what id_open needs for the row's type. A type that requires catalogue data
// fails here when the board's descriptor lacks it, so the device is not opened with a null table.
tavik_status pick_dev_data(subsystem* subsys, const subsystem_devs_info* desc, const i2c_dev_desc& row,
                           DevData* out) {
    const char* name = text(row.name);
    const char* where = text(subsys->hier_name);
    switch (row.type) {
    case ZR4:
    case ZR3:
    case QSFP:
    case TESSELAR:
    case ZR3_22:
    case ZR4_23:
    case PI6C20400LE:
    case QD_SECN:
        // These types are refused as board rows, which makes the whole creation fail instead of
        // skipping the row.
        TAVIK_LOG_E("Unexpected Device name %s type=%d\n", name, row.type);
        return TAVIK_INT_ERROR;
    case ADM1024:
        if (!desc->adm_info) {
            TAVIK_LOG_E("Miss voltage info on subsystem \"%s\" for adm1024 \"%s\".\n", where, name);
            return TAVIK_INT_ERROR;
        }
        out->data = st_tree_adm_records(subsys->tree, desc->adm_info);
        return TAVIK_OK;
    case PCA9505:
    case PCA9555:
    case MCP23017: {
        const gpio_topology* topo = nullptr;
        // Any look-up failure is turned into TAVIK_INT_ERROR, so callers cannot tell the reasons
        // apart by status.
        if (st_find_gpio_info(name, desc->gpio_info, desc->num_of_gpio_info, &topo) != TAVIK_OK)
            return TAVIK_INT_ERROR;
        out->data = topo;
        return TAVIK_OK;
    }
    case ADT7470: {
        const fan_info* fan = nullptr;
        if (st_find_fan_info(name, desc->fans, desc->num_of_fans, &fan) != TAVIK_OK)
            return TAVIK_INT_ERROR;
        out->data = fan;
        return TAVIK_OK;
    }
    case ADM1191:
        if (!desc->adm1191) {
            TAVIK_LOG_E("Miss power monitor info on subsystem \"%s\" for adm1024 \"%s\".\n", where, name);
            return TAVIK_INT_ERROR;
        }
        out->data = desc->adm1191;
        return TAVIK_OK;
    case QUENTA:
        // This subsystem type opens its QUENTA without a block table, so `data` stays null and the
        // length check below does not apply.
        if (subsys->slot.subsystem_type == SUBSYS_Lunkett)
            return TAVIK_OK;
        if (!desc->quenta_blocks) {
            TAVIK_LOG_E("Miss mgmt interface controller info on subsystem \"%s\" for QUENTA \"%s\".\n", where,
                        name);
            return TAVIK_INT_ERROR;
        }
        if (desc->num_of_quenta_blocks != QUENTA_BLOCKS) {
            TAVIK_LOG_E(
                "Wrong info block num of mgmt interface controller on subsystem \"%s\" for QUENTA "
                "\"%s\".\n",
                where, name);
            return TAVIK_INT_ERROR;
        }
        out->data = desc->quenta_blocks;
        return TAVIK_OK;
    case LTC4151:
        // The descriptor holds a single LTC4151 entry rather than a searchable table, so the
        // entry's name must equal the row's name.
        if (!desc->ltc4151 || !named(desc->ltc4151->name, name)) {
            TAVIK_LOG_E("Bad power info on subsystem \"%s\"\n", where);
            return TAVIK_INT_ERROR;
        }
        out->data = desc->ltc4151;
        return TAVIK_OK;
    case QD:
    case HD:
    case VLM:
    case FTN:
        // Only a mark: the index depends on how many ASICs were counted before this row, which
        // st_create_i2c_devs knows.
        out->asic = true;
        return TAVIK_OK;
    case QD_INTER:
    case QD_THERM:
        out->asic_side = true;
        // A fixed index by board type, not a running position; st_create_i2c_devs leaves it as set
        // here.
        out->asic_index = is_mgmt_root_type(subsys->slot.subsystem_type) ? 254 : 253;
        return TAVIK_OK;
    case CPLD_30:
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MEZZ:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_BUFF:
    case CPLD_SWB_UNIFIED:
        return pick_cpld_map(subsys, desc, row, out);
    case MAX11603:
    case MAX11603_NP:
        if (!desc->max_adc || desc->num_of_max_adc == 0) {
            TAVIK_LOG_E("Miss adc volt monitor info on subsystem \"%s\" for max11603 \"%s\".\n", where, name);
            return TAVIK_INT_ERROR;
        }
        out->data = desc->max_adc;
        return TAVIK_OK;
    case UCD9224:
        return pick_attr_rows(desc->ucd9224_attrs, "Miss voltage info on subsystem %s ucd9224 %s\n", subsys,
                              name, out);
    case LM87:
        return pick_attr_rows(desc->lm87_attrs, "Miss voltage info on subsystem %s for lm87 %s\n", subsys,
                              name, out);
    case PMBUS_PS:
    case PMBUS_PS_VPD:
        return pick_attr_rows(desc->pmbus_ps_attrs, "Miss info on subsystem %s for pmbus_ps %s\n", subsys,
                              name, out);
    case PMBUS_PS_TOLV_VPD:
        return pick_attr_rows(desc->pmbus_ps_attrs, "Miss info on subsystem %s for bbu %s\n", subsys, name,
                              out);
    case SBS_BBU_VPD:
        return pick_attr_rows(desc->sbs_bbu_attrs, "Miss info on subsystem %s for bbu %s\n", subsys, name,
                              out);
    case LM5066:
        return pick_attr_rows(desc->lm5066_attrs, "Miss voltage info on subsystem %s for lm87 %s\n", subsys,
                              name, out);
    case DC_DC_48_12_BRICK:
        return pick_attr_rows(desc->brick_attrs, "Miss voltage info on subsystem %s for lm87 %s\n", subsys,
                              name, out);
    case LM90:
        return pick_attr_rows(desc->lm90_attrs, "Miss voltage info on subsystem %s for lm90 %s\n", subsys,
                              name, out);
    case TPS53679:
        return pick_attr_rows(desc->tps53679_attrs, "Miss voltage info on subsystem %s TPS %s\n", subsys,
                              name, out);
    default:
        // Types 83 to 85 and those above 90 are refused. Any other type without a case of its own
        // passes with null data, so a new type that needs a table must get a case here, or its
        // device is opened without one.
        if (row.type > 90 || (row.type >= 83 && row.type <= 85)) {
            TAVIK_LOG_E("Unknown Device name %s type=%d %s\n", name, row.type, where);
            return TAVIK_INT_ERROR;
        }
        return TAVIK_OK;
    }
}

// The devices made from rows that another device of the board is linked to.
struct KeptDevs {
    i2c_dev* pmbus_ps = nullptr;
    i2c_dev* pmbus_vpd = nullptr;
    i2c_dev* sbs_vpd = nullptr;
    i2c_dev* tolv_vpd = nullptr;
    i2c_dev* asics[ST_MAX_ASICS] = {};
    uint32_t num_asics = 0;
    // Position in `asics` of the next ASIC to be handed to a PSEUDO_FW device.
    uint32_t next_fw_asic = 0;
};

// Remembers a device that later rows may link to. For the four supply and battery types a second
// device of the same type replaces the first, so a later link goes to the one opened last.
void keep_dev(KeptDevs& kept, i2c_dev* dev, bool asic) {
    switch (dev->dev_info.type) {
    case PMBUS_PS:
        kept.pmbus_ps = dev;
        break;
    case PMBUS_PS_VPD:
        kept.pmbus_vpd = dev;
        break;
    case SBS_BBU_VPD:
        kept.sbs_vpd = dev;
        break;
    case PMBUS_PS_TOLV_VPD:
        kept.tolv_vpd = dev;
        break;
    default:
        break;
    }
    // Only switch ASICs are stored; the QD_INTER and QD_THERM devices are counted with the ASICs
    // but not kept here. The bound protects the fixed-size array.
    if (asic && kept.num_asics < ST_MAX_ASICS)
        kept.asics[kept.num_asics++] = dev;
}

// Links only to devices opened before this one. A companion whose row comes later in the catalogue
// is not found, and a null pointer is stored for the supply and battery types.
void link_companion(subsystem* subsys, i2c_dev* dev, KeptDevs& kept) {
    switch (dev->dev_info.type) {
    case PMBUS_PS_BBU:
        dev->companion = kept.pmbus_vpd;
        break;
    case SBS_BBU:
        dev->companion = kept.sbs_vpd;
        break;
    case PMBUS_PS_FAN:
        // The fan's companion depends on the supply's board type: the plain PMBus device for the
        // first two, the VPD device for the third. On other boards the field is left alone.
        if (subsys->slot.subsystem_type == SUBSYS_PS_58 || subsys->slot.subsystem_type == SUBSYS_SYS_200G_PS)
            dev->companion = kept.pmbus_ps;
        else if (subsys->slot.subsystem_type == SUBSYS_WARDEL_BBU_PS)
            dev->companion = kept.pmbus_vpd;
        break;
    case PMBUS_PS_TOLV:
        dev->companion = kept.tolv_vpd;
        break;
    case TPS53679:
        dev->companion = dev;
        break;
    case PSEUDO_FW:
        // Pairs in row order: the first PSEUDO_FW gets the first ASIC, the second gets the second.
        // Once the ASICs opened so far are used up, a further firmware device gets no link.
        if (kept.next_fw_asic < kept.num_asics)
            dev->companion = kept.asics[kept.next_fw_asic++];
        break;
    default:
        break;
    }
}

// A management CPLD tells which of the two management boards this is.
void take_geo_addr(subsystem* subsys, i2c_dev* dev, const subsystem_devs_info* desc) {
    uint8_t value = 0;
    // A CPLD that cannot say leaves the board's side unknown.
    if (id_cpld_get_input_val_by_comp(dev, "GEO_ADDR", &value) != TAVIK_OK || !desc->mgmt_slots)
        return;
    // The test for exactly two rows is part of the loop condition because take_mgmt_row indexes
    // the other board as 1 - k. A value that matches neither row changes nothing.
    for (uint32_t k = 0; k < desc->num_of_mgmt_slots && desc->num_of_mgmt_slots == 2; ++k) {
        if (desc->mgmt_slots[k].geo_addr == value) {
            // A scratch copy: take_mgmt_row overwrites the row's slave address, and this device is
            // already open under its own. Only the changes to the subsystem record are wanted.
            i2c_dev_desc row = dev->dev_info;
            take_mgmt_row(subsys, &row, desc->mgmt_slots, static_cast<int>(k));
            return;
        }
    }
}

// The six geographical-address pins, bit i from "GEO_ADDR<i>"; *has_pins 0 (and nothing read)
// on a board without them.
tavik_status read_geo_addr_pins(subsystem* subsys, uint8_t* value, uint8_t* has_pins) {
    *value = 0;
    *has_pins = 0;
    // "GEO_ADDR0" stands for the whole group: if it is supported, all six pins are expected and a
    // missing one is an error.
    if (st_common_is_supporting_feature(subsys, "GEO_ADDR0", nullptr) != TAVIK_OK)
        return TAVIK_OK;
    *has_pins = 1;
    // Pin 0 is the lowest bit: pins 0 and 2 high with the others low give 0x05. Six pins limit the
    // result to 0x00 to 0x3F.
    for (int i = 0; i < kGeoAddrPins; ++i) {
        char name[16] = {};
        std::snprintf(name, sizeof(name), "GEO_ADDR%d", i);
        i2c_dev* dev = nullptr;
        CHECK_RC(st_com_get_gpio_by_comp_and_route(subsys, name, &dev));
        uint8_t bit = 0;
        CHECK_RC(id_reg_get_pin_value(dev, name, &bit));
        *value = static_cast<uint8_t>(*value | ((bit & 1) << i));
    }
    return TAVIK_OK;
}

}  // namespace

// Buses other than I2C and FS keep the row's number. Otherwise the slot's bus is the high byte and
// the row's the low one: slot bus 3 with row bus 2 gives 0x0302. Row bus 0 gives plain 3 when
// bus_num is not 0, but 0x0300 when it is 0. st_get_i2c_bus_num relies on the same rule, so a
// change here moves both.
uint16_t st_dev_bus(uint16_t slot_bus, uint16_t bus_num, const i2c_dev_desc& row) {
    if (row.bus_type != BUS_TYPE_I2C && row.bus_type != BUS_TYPE_FS)
        return row.bus_id;
    if (bus_num == 0 || row.bus_id != 0)
        return static_cast<uint16_t>((slot_bus << 8) | row.bus_id);
    return slot_bus;
}

// A device listed by name takes its address from the table; an unlisted one takes base + index, so
// base 0x50 with index 2 gives 0x52. The first entry with the name decides, even when the index
// does not fit it.
tavik_status get_new_slv(const char* name, const slave_addr_array* arrays, uint32_t count, uint8_t base,
                         uint8_t* out, uint8_t index) {
    CHECK_PARAM(out);
    for (uint32_t i = 0; name && arrays && i < count; ++i) {
        if (!named(arrays[i].name, name))
            continue;
        // The entry's own count is capped at the array's capacity, so a larger count cannot lead
        // to a read past `addrs`.
        uint32_t size = arrays[i].count < SLAVE_ADDR_MAX ? arrays[i].count : SLAVE_ADDR_MAX;
        // With a size of 4 the valid indexes are 0 to 3. On refusal *out is not written.
        if (index >= size) {
            TAVIK_LOG_E(
                "get_new_slv: the index of the device %s = %d is bigger than the size of the array %d\n",
                name, index, arrays[i].count);
            return TAVIK_INT_ERROR;
        }
        *out = arrays[i].addrs[index];
        return TAVIK_OK;
    }
    *out = static_cast<uint8_t>(base + index);
    return TAVIK_OK;
}

// Adjusts the caller's copy of the row and the record's side fields for the main switch and the
// first management CPLD. Other rows, and boards without a management table, pass unchanged with
// TAVIK_OK.
tavik_status update_extraordinary_info(subsystem* subsys, i2c_dev_desc* row, const mgmt_slot_row* mgmt,
                                       uint32_t mgmt_count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(row);
    if (!mgmt || mgmt_count == 0)
        return TAVIK_OK;
    if (mgmt_count != 2) {
        TAVIK_LOG_E("Number of mgmts can be only 2");
        return TAVIK_INT_ERROR;
    }
    // Stays -1 when the row is neither device or no address matches; the row then keeps its
    // catalogue address and the record its side.
    int chosen = -1;
    if (named(row->name, "MAIN_SW")) {
        // Nothing answers a probe in a dry run, so both boards would seem present.
        if (st_is_dryrun(subsys))
            chosen = 0;
        else
            CHECK_RC(probe_main_switch(subsys, row, mgmt, &chosen));
    } else if (named(row->name, "CPLD1_MGMT") && is_mgmt_root_type(subsys->slot.subsystem_type)) {
        uint8_t value = 0;
        com_read_cpld_mux(CPLD_MUX_GEO_ADDR_REG, &value, subsys);
        for (int k = 0; k < 2 && chosen < 0; ++k) {
            if (mgmt[k].geo_addr == value)
                chosen = k;
        }
    }
    if (chosen >= 0)
        take_mgmt_row(subsys, row, mgmt, chosen);
    return TAVIK_OK;
}

// A failing close is logged and the loop goes on, so one bad device does not keep the rest open.
// The answer is TAVIK_OK in either case.
tavik_status free_acccess_i2c_devs(i2c_dev** devs, int32_t count, uint8_t mode) {
    for (int32_t i = 0; devs && i < count; ++i) {
        tavik_status rc = id_close(devs[i], mode);
        if (rc != TAVIK_OK)
            TAVIK_LOG_E("free_acccess_i2c_devs: id_close failed status: %s\n", status_name(rc));
    }
    return TAVIK_OK;
}

// Closes the devices before destroying the map, because the list being walked comes from that map.
// `made` must not exceed the number of members added. The pointers are cleared afterwards, so a
// second call finds no map and does nothing.
static void drop_devices(subsystem* subsys, int32_t made, uint8_t mode) {
    void** members = nullptr;
    if (subsys->i2c_devs_map && mh_get_list(subsys->i2c_devs_map, &members, nullptr) == TAVIK_OK)
        free_acccess_i2c_devs(reinterpret_cast<i2c_dev**>(members), made, mode);
    if (subsys->i2c_devs_map)
        mh_destroy(subsys->i2c_devs_map);
    subsys->i2c_devs_map = nullptr;
    subsys->i2c_devs_list = nullptr;
    subsys->num_of_i2c_devs = 0;
}

// Opens the admitted rows in catalogue order, all or nothing. The record's device pointers are
// overwritten without closing anything, so earlier devices must have been destroyed first.
// num_of_asics is counted up from the value the record holds on entry.
tavik_status st_create_i2c_devs(subsystem* subsys, const subsystem_devs_info* desc, uint8_t enable,
                                uint8_t force) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(desc);
    CHECK_PARAM(desc->devs || desc->num_of_devs == 0);
    int32_t expected = 0;
    for (uint32_t i = 0; i < desc->num_of_devs; ++i) {
        // Must apply the same revision filter as the opening loop: this count sizes the map and is
        // compared with the devices made at the end.
        if (desc->devs[i].min_hw_rev <= subsys->hw_rev)
            ++expected;
    }
    subsys->num_of_i2c_devs = 0;
    subsys->i2c_devs_map = nullptr;
    subsys->i2c_devs_list = nullptr;
    // With no admitted row the map stays null; the loop below then skips every row, so nothing is
    // added to it.
    if (expected > 0) {
        CHECK_RC(mh_create(&subsys->i2c_devs_map, expected));
        void** members = nullptr;
        mh_get_list(subsys->i2c_devs_map, &members, nullptr);
        subsys->i2c_devs_list = reinterpret_cast<i2c_dev**>(members);
    }

    KeptDevs kept;
    int32_t made = 0;
    tavik_status rc = TAVIK_OK;
    for (uint32_t i = 0; i < desc->num_of_devs && rc == TAVIK_OK; ++i) {
        // Works on a copy, since address and bus are rewritten below and the catalogue rows are
        // constant.
        i2c_dev_desc row = desc->devs[i];
        if (row.min_hw_rev > subsys->hw_rev)
            continue;
        // Has to come before get_new_slv: it may replace the slave address, which is then the base
        // for the indexed address.
        rc = update_extraordinary_info(subsys, &row, desc->mgmt_slots, desc->num_of_mgmt_slots);
        if (rc != TAVIK_OK)
            break;
        uint8_t main_switch =
            st_check_blade_type(subsys->slot.subsystem_type) != TAVIK_OK && named(row.name, "MAIN_SW");
        rc = get_new_slv(row.name, desc->slave_addrs, desc->num_of_slave_addrs, row.slave_addr,
                         &row.slave_addr, subsys->status.index);
        if (rc != TAVIK_OK)
            break;
        // Every access of the device, its kernel binding and its raw FRU reads use this copy.
        row.bus_id = st_dev_bus(subsys->slot.bus_id, subsys->bus_num, row);
        TAVIK_LOG_D(
            "%s num_of_switches=%d actualnum = %d added %d master=%d post_switch=%d health=%d enable=%d "
            "force=%d\n",
            text(subsys->hier_name), subsys->num_of_switches, expected, made, subsys->status.master_mode,
            subsys->status.post_switch_mode, subsys->status.health, enable, force);
        TAVIK_LOG_D("Device name %s type=%d %s\n", text(row.name), row.type, dev_type_name(int(row.type)));

        DevData data;
        rc = pick_dev_data(subsys, desc, row, &data);
        if (rc != TAVIK_OK)
            break;
        if (data.asic) {
            // The positions of the ASIC rows fit four entries: a fifth is refused before it is kept.
            if (subsys->num_of_asics >= ST_MAX_ASICS) {
                TAVIK_LOG_E("We assume max number of orvn devices is %d, we got %d on %s.\n", ST_MAX_ASICS,
                            subsys->num_of_asics + 1, text(subsys->slot.name));
                rc = TAVIK_INT_ERROR;
                break;
            }
            // The position among the ASICs counted so far plus the record's base: with one counted
            // and a base of 2, the index is 3. The count is raised only afterwards.
            data.asic_index = static_cast<uint8_t>(subsys->num_of_asics + subsys->status.asic_index_base);
            ++subsys->num_of_asics;
        } else if (data.asic_side) {
            // ASIC-side devices use up a position too: after one switch ASIC and one QD_THERM, the
            // next switch ASIC gets base + 2.
            ++subsys->num_of_asics;
        }

        i2c_dev* dev = nullptr;
        // The running number `made` is passed rather than the row index, so rows skipped by
        // revision leave no gap in the numbering.
        rc = id_open(&dev, static_cast<uint8_t>(made), &row, subsys->mfile, text(subsys->hier_name),
                     main_switch, data.data, 0, data.asic_index, subsys, force);
        if (rc != TAVIK_OK)
            break;
        uint8_t key = 0;
        id_get_int_id(dev, &key);
        rc = mh_add_member(subsys->i2c_devs_map, key, dev);
        if (rc != TAVIK_OK) {
            // The device is not in the map yet, so drop_devices would not find it; it has to be
            // closed here.
            id_close(dev, 0);
            break;
        }
        // Raised only once the device is in the map, so `made` equals the number of members and
        // tells drop_devices how many to close.
        ++made;
        keep_dev(kept, dev, data.asic);
        if (row.type == CPLD_MGMT_40)
            take_geo_addr(subsys, dev, desc);
        // Runs after keep_dev and after the device was opened, as it writes into the opened
        // record.
        link_companion(subsys, dev, kept);
    }
    if (rc == TAVIK_OK && made != expected) {
        TAVIK_LOG_E(
            "Unexpected behavior: tmp_num_of_devs = %d but actual_num_of_devs = %d, they should be same.\n",
            expected, made);
        rc = TAVIK_INT_ERROR;
    }
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        // Undoes the devices that did get opened, so a failed call leaves the record with a null
        // map, a null list and a count of 0.
        drop_devices(subsys, made, 0);
        if (subsys->num_of_switches > 0)
            st_remove_switch_devices(subsys);
        return rc;
    }
    // Published only on full success; until then readers of the record see a count of 0.
    subsys->num_of_i2c_devs = made;
    return TAVIK_OK;
}

// Removes the switch devices first, then closes the board's own devices and destroys their map.
// `mode` is handed to id_close for each device, and close failures are only logged.
tavik_status st_destroy_i2c_devs(subsystem* subsys, uint8_t mode) {
    CHECK_PARAM(subsys);
    if (subsys->num_of_switches > 0) {
        TAVIK_LOG_D("%s(%d) %s num_of_switches=%d\n", __func__, __LINE__, text(subsys->hier_name),
                    subsys->num_of_switches);
        st_remove_switch_devices(subsys);
    }
    drop_devices(subsys, subsys->num_of_i2c_devs, mode);
    return TAVIK_OK;
}

// A dry run and a board without the pins both give 0 with TAVIK_OK, so a caller cannot tell them
// from a real address of 0. check_geo_addr keeps the cases apart.
tavik_status get_geo_addr(subsystem* subsys, uint8_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    *out = 0;
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    uint8_t has_pins = 0;
    CHECK_RC(read_geo_addr_pins(subsys, out, &has_pins));
    TAVIK_LOG_D("geo address %#x (%x) expected all %#x\n", *out, *out, subsys->expected_geo_addr);
    return TAVIK_OK;
}

// Compares with the expected address that take_mgmt_row stored, so the devices must have been
// created first.
tavik_status check_geo_addr(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    uint8_t value = 0;
    uint8_t has_pins = 0;
    CHECK_RC(read_geo_addr_pins(subsys, &value, &has_pins));
    // A board without the pins has nothing to compare and passes.
    if (!has_pins)
        return TAVIK_OK;
    TAVIK_LOG_D("geo address pin %#x (%x) expected all %#x\n", value, value, subsys->expected_geo_addr);
    // All six bits must agree: expected 0x0A with pins reading 0x08 is reported as a board not
    // plugged in well.
    if (value != subsys->expected_geo_addr) {
        TAVIK_LOG_E("Actual geographical address %#x differs from expected %#x\n", value,
                    subsys->expected_geo_addr);
        return TAVIK_MGMT_IS_NOT_PLUGGED_IN_WELL;
    }
    return TAVIK_OK;
}
