/*
 * Keeps the record of one device on a bus: builds it from a catalogue row, attaches the driver
 * state for its type, answers questions about it and takes it down. id_open fills the record and
 * runs id_init_type_info, then id_init_extra_info; id_close releases the state, the kernel client
 * and the record. dev_info.type steers the work, so the create switch, the release switch and the
 * type predicates have to agree on each type, or a state goes to the wrong driver. The bus type
 * and number can change after the first fill, through id_init_dev_lpc_base, id_init_parent_bus_num
 * and id_set_bus_num.
 */
#include "access/i2c_dev.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "access/com.h"
#include "access/dev_types.h"
#include "access/kernel_client.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/adm1024.h"
#include "drivers/adm1191.h"
#include "drivers/adt7470.h"
#include "drivers/cpld.h"
#include "drivers/dc_dc_brick.h"
#include "drivers/fan_cpld.h"
#include "drivers/gpio_expander.h"
#include "drivers/kernel_monitors.h"
#include "drivers/lm5066.h"
#include "drivers/lm75.h"
#include "drivers/max_adc.h"
#include "drivers/psu_monitors.h"
#include "drivers/qd_asic.h"
#include "drivers/regulators.h"
#include "power/pmbus_ps.h"
#include "power/sbs_bbu.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

namespace {

// With this bit in open_flags id_add_kernel_device returns success without adding or removing a
// client.
constexpr uint32_t OPEN_FLAG_KEEP_KERNEL_CLIENT = 0x200;
constexpr const char* SWITCH_ASIC_KERNEL_DRIVER = "orvsw_minimal";

// CPLDs reached through the LPC window.
bool is_lpc_type(uint32_t type) {
    // id_init_dev_lpc_base moves only these types to LPC. The list differs from
    // is_cpld_state_type: CPLD_SWB_BUFF is here although it gets no driver state, while CPLD_30,
    // CPLD_MGMT and CPLD_MODULE have a state but stay on their own bus.
    switch (type) {
    case CPLD_PORT:
    case CPLD_TOR:
    case CPLD_MEZZ:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
    case CPLD_MUX1:
    case CPLD_MUX2:
    case CPLD_MUX3:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_BUFF:
    case CPLD_SWB_UNIFIED:
    case CPLD_LED:
    case CPLD_GearBox:
        return true;
    default:
        return false;
    }
}

// Switch ASICs whose fans and temperatures the ASIC driver serves.
bool is_qd_state_type(uint32_t type) {
    // Has to match the qd_open cases in id_init_extra_info: id_free_extra_info hands the states of
    // these types to qd_close, and the fan functions read them as qd_fan_state.
    switch (type) {
    case QD:
    case HD:
    case VLM:
    case KW:
    case QD_INTER:
    case FTN:
    case QD_THERM:
        return true;
    default:
        return false;
    }
}

// Switch ASICs with a kernel client of their own.
bool is_qd_type(uint32_t type) {
    // KW gets a state from qd_open like the others, but id_add_kernel_device leaves it alone.
    return is_qd_state_type(type) && type != KW;
}

// CPLD types that carry a driver state of the CPLD driver.
bool is_cpld_state_type(uint32_t type) {
    // Has to match the types for which id_init_extra_info calls cpld_create. A type missing here
    // would have its state dropped by the final reset in id_free_extra_info without going through
    // cpld_destroy.
    switch (type) {
    case CPLD_30:
    case CPLD_MGMT:
    case CPLD_PORT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MEZZ:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_UNIFIED:
    case CPLD_LED:
    case CPLD_GearBox:
        return true;
    default:
        return false;
    }
}

// The first row with the name wins and rows without a name are skipped. Null means no parent, no
// table or no match. The pointer leads into the subsystem's own table, so it is not to be freed.
const i2c_dev_desc* find_dev_row(const subsystem* subsys, const char* name) {
    if (!subsys || !subsys->dev_rows)
        return nullptr;
    for (uint32_t i = 0; i < subsys->num_of_dev_rows; ++i) {
        const i2c_dev_desc& row = subsys->dev_rows[i];
        if (row.name && strcmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

void copy_desc(i2c_dev* dev, const char* text) {
    // Longer text is cut to the size of the field. Going through "%s" keeps a percent sign in the
    // text literal.
    snprintf(dev->desc, sizeof(dev->desc), "%s", text);
}

// For log arguments, since printing a null pointer with %s is undefined.
const char* text_or_empty(const char* s) {
    return s ? s : "";
}

// The CPLD data the tree hands over is its own run-time copy of the register map; the
// driver links its pin indexes into it.
cpld_reg_map* cpld_map_of(const void* drv_data) {
    // Takes off only the const that the general drv_data parameter puts on; a null map passes
    // through as null.
    return const_cast<cpld_reg_map*>(static_cast<const cpld_reg_map*>(drv_data));
}

// Called for CPLD_30, CPLD_MGMT and CPLD_MODULE only, so the default serves CPLD_30. The other
// CPLD types pass the same 3 to cpld_create directly.
uint8_t cpld_mode_of(uint32_t type) {
    switch (type) {
    case CPLD_MGMT:
        return 1;
    case CPLD_MODULE:
        return 2;
    default:
        return 3;
    }
}

// Names the row whose bus_id supplies the LPC base address, which need not be the device's own
// row: a CPLD_TOR_42 device takes its base from "CPLD_TOR".
const char* cpld_lpc_row_of(uint32_t type) {
    switch (type) {
    case CPLD_TOR:
    case CPLD_TOR_42:
        return "CPLD_TOR";
    case CPLD_MEZZ:
        return "CPLD_MEZZ";
    case CPLD_MGMT_40:
        return "CPLD1_MGMT";
    case CPLD_SWITCH_BRD:
        return "CPLD_SWITCH_BRD";
    case CPLD_SW_BRD2:
        return "CPLD_SWITCH_BRD2";
    case CPLD_SWB_BUFF:
        return "CPLD_SWB_BUFFER";
    default:  // 36, 75, 80 and 88 share the unified switch-board row
        return "CPLD_SWB_UNIFIED";
    }
}

// Lets the caller compare types without a null check; a device with no parent counts as unknown.
uint32_t subsystem_type_of(const i2c_dev* dev) {
    return dev->parent_subsystem ? dev->parent_subsystem->slot.subsystem_type : SUBSYS_UNKNOWN;
}

// Frees the name and the record only. A driver state has to be released through id_free_extra_info
// beforehand, as the failure path of id_open does.
void release_record(i2c_dev* dev) {
    com_free_str(dev->hier_name);
    dev->hier_name = nullptr;
    delete dev;
}

}  // namespace

// ---- Lifecycle ----

tavik_status id_open(i2c_dev** out, uint8_t index, const i2c_dev_desc* row, bus_stream* mfile,
                     const char* parent_path, uint8_t main_switch, const void* drv_data, uint8_t sem_mask,
                     uint8_t qd_index, subsystem* parent, uint8_t force) {
    (void)force;
    // out is checked first because it is cleared below. After a bad argument *out keeps its old
    // value; after any later failure it is null.
    CHECK_PARAM(out);
    CHECK_PARAM(mfile);
    CHECK_PARAM(row);
    CHECK_PARAM(parent_path);
    *out = nullptr;

    auto* dev = new (std::nothrow) i2c_dev();
    if (!dev)
        return TAVIK_MEM_ERROR;
    dev->mfile = mfile;
    dev->bus_type = row->bus_type;
    // The row is copied, so changes to the record do not reach the catalogue. The name inside is a
    // pointer, however, and its text has to outlive the device.
    dev->dev_info = *row;
    dev->main_switch = main_switch;
    dev->present = 1;
    dev->parent_subsystem = parent;
    dev->qd_index = qd_index;
    // Other bus types get no number here. For an LPC device id_init_dev_lpc_base later puts the
    // window's base address into bus.
    if (row->bus_type == BUS_TYPE_I2C || row->bus_type == BUS_TYPE_FS) {
        dev->bus = row->bus_id;
        dev->fs_bus = row->bus_id;
    }
    // The same value id_switch_clean_cashe writes, so a new record starts with a cleaned switch
    // cache.
    dev->switch_cache = 0xFF;
    dev->sem_mask = sem_mask;
    dev->index = index;

    uint32_t shndl = 0;
    // From here each step runs only while rc is TAVIK_OK, which brings all failures to the single
    // cleanup below.
    tavik_status rc = st_get_subsystem_hndl(parent, &shndl);
    if (rc == TAVIK_OK) {
        // The parent's handle sits above the 8-bit index: parent 0x12 and index 5 give 0x1205.
        // id_get_parent_hndl_by_dev_hndl and id_get_int_id_by_dev_hndl take it apart again, so the
        // three must keep the same layout.
        dev->hndl = (shndl << 8) | index;
        rc = com_build_hier_name(&dev->hier_name, parent_path, row->name);
    }
    // Has to run before id_init_extra_info: for LPC types that step replaces the width and
    // description set here, and in the opposite order the I2C values would win. It also turns away
    // unknown types before any driver is called.
    if (rc == TAVIK_OK)
        rc = id_init_type_info(dev);
    if (rc == TAVIK_OK) {
        rc = id_init_extra_info(dev, drv_data);
        // A create may have succeeded before a later step failed, for example when a CPLD_TOR
        // finds no LPC row. The state is then already in the record and has to go back through its
        // driver.
        if (rc != TAVIK_OK)
            id_free_extra_info(dev, 0);
    }
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        // The parent's alert_dev cannot point at this record here: id_init_extra_info sets it only
        // on success, and no step that can fail follows.
        release_record(dev);
        return rc;
    }

    TAVIK_LOG_D(
        "-D- dev=%s, addr=%#x, bus=%d, sec bus=%d, qd_index=%#x dev=%p width=%d  extra_info=%p name=%s\n",
        dev->hier_name, dev->dev_info.slave_addr, dev->bus, dev->dev_info.bus_id, dev->qd_index,
        static_cast<void*>(dev), dev->width,
        dev->extra_info.has_state() ? static_cast<const void*>(dev->extra_info.state())
                                    : dev->extra_info.catalogue(),
        text_or_empty(dev->dev_info.name));
    *out = dev;
    return TAVIK_OK;
}

tavik_status id_close(i2c_dev* dev, uint8_t keep) {
    CHECK_PARAM(dev);
    // The state goes first, while the record is still complete, because several drivers' destroy
    // functions take dev as well.
    id_free_extra_info(dev, keep);
    com_free_str(dev->hier_name);
    dev->hier_name = nullptr;
    // Needs the bus number and slave address from the record, so it has to come before the delete.
    // Its result is not checked, and closing goes on.
    id_cleanup_kernel_device(dev);
    // The module's alert device must not outlive its record.
    if (dev->parent_subsystem && dev->parent_subsystem->alert_dev == dev)
        dev->parent_subsystem->alert_dev = nullptr;
    delete dev;
    return TAVIK_OK;
}

tavik_status id_init_type_info(i2c_dev* dev) {
    CHECK_PARAM(dev);
    const uint32_t type = dev->dev_info.type;
    const dev_type_info* info = dev_type_info_of(type);
    // This is the check that limits which types can be opened; id_init_extra_info accepts any type
    // through its default case.
    if (!info) {
        TAVIK_LOG_E("The i2c device type %d is not supported on id_init_type_info\n", type);
        return TAVIK_UNSUPPORTED_DEV;
    }
    // For these three types the table's description is used as a format that receives the access
    // method. The others go through copy_desc, where the text is not interpreted.
    if (type == CPLD_MGMT || type == CPLD_TOR || type == CPLD_TOR_42) {
        snprintf(dev->desc, sizeof(dev->desc), info->desc,
                 dev->bus_type == BUS_TYPE_I2C ? "I2C access, addr_width 1" : "LPC access");
    } else {
        copy_desc(dev, info->desc);
    }
    // A table width of 0 means no statement, and the record keeps the width it has.
    if (info->width)
        dev->width = info->width;
    return TAVIK_OK;
}

tavik_status id_init_dev_lpc_base(i2c_dev* dev, const char* row_name) {
    CHECK_PARAM(dev);
    CHECK_PARAM(row_name);
    // The lookup comes before the type check, so a missing row is an error even for a type that
    // would not be moved to LPC.
    const i2c_dev_desc* row = find_dev_row(dev->parent_subsystem, row_name);
    if (!row) {
        TAVIK_LOG_E("The hw device %s wasn't found\n", row_name);
        return TAVIK_NOT_EXIST_DEV;
    }
    const uint32_t type = dev->dev_info.type;
    if (!is_lpc_type(type))
        return TAVIK_OK;
    // From here bus holds the window's base address instead of a bus number. That is why
    // id_get_parent_bus_num answers 0 for this bus type rather than handing bus out.
    dev->bus_type = BUS_TYPE_LPC;
    dev->bus = row->bus_id;
    dev->lpc_size = LPC_WINDOW_SIZE;
    dev->width = 0;  // the low byte of the window size (256) where the I2C layout keeps the width
    TAVIK_LOG_D("LPC device %s, base addr 0x%x\n", text_or_empty(dev->hier_name), dev->bus);
    // Replaces the description from id_init_type_info; a type without an LPC text keeps that one.
    if (const char* desc = dev_type_lpc_desc(type))
        copy_desc(dev, desc);
    return TAVIK_OK;
}

tavik_status id_init_extra_info(i2c_dev* dev, const void* drv_data) {
    CHECK_PARAM(dev);
    const uint32_t type = dev->dev_info.type;
    const uint8_t slave = dev->dev_info.slave_addr;
    extra_info_holder& extra = dev->extra_info;
    // The create functions put their result here and not into the record, so the handover happens
    // in one place after the switch, on success and failure alike.
    std::unique_ptr<driver_state> state;
    tavik_status rc = TAVIK_OK;

    // Expanders are recognised by the shared predicate, not by cases below, and id_free_extra_info
    // tests the same predicate first.
    if (com_is_gpio_type(type)) {
        rc = gp9505_create(&state, dev, dev->mfile, slave, static_cast<const gpio_topology*>(drv_data), type);
    } else {
        switch (type) {
        case ADM1024: {
            // The tree passes several register records. adm_get_regs_info picks the one for this
            // device, which is then changed in place, hence the cast from const.
            auto* records = const_cast<adm_regs_info*>(static_cast<const adm_regs_info*>(drv_data));
            adm_regs_info* record = nullptr;
            rc = adm_get_regs_info(dev, records, &record);
            if (rc == TAVIK_OK)
                rc = adm_create(&state, dev, record);
            // Runs only once the driver has been created from the record. If it fails, the open
            // fails, but the state is still handed over below and released properly.
            if (rc == TAVIK_OK)
                rc = adm_clean_regs_info(record);
            break;
        }
        case ADT7470:
            rc = adt_open(&state, dev, static_cast<const fan_info*>(drv_data));
            break;
        case ADM1191:
            rc = adm1191_create(&state, dev, static_cast<const adm1191_info*>(drv_data));
            break;
        // The same seven types as in is_qd_state_type. The driver gets the ASIC index and not
        // drv_data.
        case QD:
        case HD:
        case VLM:
        case KW:
        case QD_INTER:
        case FTN:
        case QD_THERM:
            rc = qd_open(&state, dev->qd_index, dev);
            break;
        case CPLD_30:
        case CPLD_MGMT:
        case CPLD_MODULE:
            rc = cpld_create(dev, cpld_map_of(drv_data), type, cpld_mode_of(type), slave, &state);
            break;
        case CPLD_TOR:
        case CPLD_TOR_42:
            // A failed create is an error here, unlike for the CPLDs in the next group, and the
            // device is then not moved to LPC.
            rc = cpld_create(dev, cpld_map_of(drv_data), type, 3, slave, &state);
            if (rc == TAVIK_OK)
                rc = id_init_dev_lpc_base(dev, cpld_lpc_row_of(type));
            break;
        case CPLD_MEZZ:
        case CPLD_MGMT_40:
        case CPLD_SWITCH_BRD:
        case CPLD_SW_BRD2:
        case CPLD_PORT:
        case CPLD_SWB_UNIFIED:
        case CPLD_LED:
        case CPLD_GearBox:
            // These CPLDs stay usable over LPC without a driver state, so a failed create does
            // not fail the open.
            (void)cpld_create(dev, cpld_map_of(drv_data), type, 3, slave, &state);
            // Overwrites rc, so only a missing LPC row can fail the open of these types. Code that
            // uses such a device has to expect an empty state.
            rc = id_init_dev_lpc_base(dev, cpld_lpc_row_of(type));
            break;
        // Gets the LPC window alone: no driver is created and drv_data is not used.
        case CPLD_SWB_BUFF:
            rc = id_init_dev_lpc_base(dev, cpld_lpc_row_of(type));
            break;
        case MAX11603:
        case MAX11603_NP:
            // The driver is given no place for a state, so the record ends up without one and the
            // release switch needs no case for these types.
            rc = max_adc_create(dev, static_cast<const max_adc_info*>(drv_data));
            break;
        case UCD9224:
            rc = ucd_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case LM87:
            rc = lm87_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case LM5066:
            rc = lm5066_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case DC_DC_48_12_BRICK:
            rc = dc_dc_brick_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case LM90:
            rc = lm90_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case TPS53679:
            rc = tps53679_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case PMBUS_PS:
            rc = pmbus_ps_delta_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case PMBUS_PS_TOLV_VPD:
            rc = pmbus_ps_tolvek_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            break;
        case PMBUS_PS_VPD:
        case SBS_BBU_VPD:
            if (type == PMBUS_PS_VPD)
                rc = pmbus_ps_acbel_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            else
                rc = sbs_bbu_create(&state, dev, static_cast<const sysfs_attr_row*>(drv_data));
            // When a module has two such devices, the one opened later becomes the alert device.
            // id_close therefore clears the pointer only if it still names the device being
            // closed.
            if (rc == TAVIK_OK && dev->parent_subsystem)
                dev->parent_subsystem->alert_dev = dev;
            break;
        // These types are accepted but get neither a state nor catalogue data; drv_data is
        // dropped.
        case PMBUS_PS_BBU:
        case SBS_BBU:
        case TPS40400:
        case PMBUS_PS_FAN:
        case PMBUS_PS_TOLV:
            break;
        case TMP102: {
            const uint32_t subsys_type = subsystem_type_of(dev);
            // On these two modules the sensor is opened without being initialised. A sensor
            // without a parent is initialised, since its module type reads as unknown.
            if (subsys_type != SUBSYS_ZM178 && subsys_type != SUBSYS_ZM179)
                rc = tmp102_init(dev);
            break;
        }
        case CHASSIS_FAN:
        case REMOTE_CHASSIS_FAN:
            rc = fan_cpld_open(&state, dev);
            break;
        // The drivers of these types read their catalogue data in place.
        case QUENTA:  // the module's block-length table
            extra.set_catalogue(static_cast<const int32_t*>(drv_data));
            break;
        case LTC4151:
            extra.set_catalogue(static_cast<const ltc4151_info*>(drv_data));
            break;
        case CPLD_PORT_41:  // firmware access through the switch ASIC: the map only
            extra.set_catalogue(static_cast<const cpld_reg_map*>(drv_data));
            break;
        // A type without a case is no error: its data is kept as an untyped pointer, so the code
        // that reads it has to know the layout.
        default:
            extra.set_catalogue(drv_data);
            break;
        }
    }
    // A driver's state goes to the record even when a later step of the open failed, so
    // that closing the record releases it through the driver.
    if (state)
        extra.set_state(std::move(state));
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    return rc;
}

tavik_status id_free_extra_info(i2c_dev* dev, uint8_t keep) {
    CHECK_PARAM(dev);
    const uint32_t type = dev->dev_info.type;
    // Taken out of the record, so that the driver becomes the owner. It may be empty, for instance
    // after a failed open or for an LPC CPLD whose create failed, and the destroy functions are
    // called even then.
    std::unique_ptr<driver_state> state = dev->extra_info.release_state();

    // The destructors' results are not checked: closing goes on whatever they answer.
    if (com_is_gpio_type(type)) {
        gp9505_destroy(std::move(state));
    } else if (is_qd_state_type(type)) {
        // Covers KW too, because the test is about the driver state and not about the kernel
        // client.
        qd_close(std::move(state));
    } else if (is_cpld_state_type(type)) {
        cpld_destroy(std::move(state));
    } else {
        switch (type) {
        case ADM1024:
            // No driver function is involved: deleting the state object is all the release there
            // is.
            state.reset();
            break;
        case ADT7470:
            adt_close(std::move(state));
            break;
        case ADM1191:
            adm1191_destroy(std::move(state));
            break;
        case UCD9224:
            // Drivers that take dev beside the state rely on the record still being there, so the
            // state has to be released before the record is deleted.
            ucd_destroy(std::move(state), dev);
            break;
        case LM87:
            lm87_destroy(std::move(state), dev);
            break;
        case PMBUS_PS:
            pmbus_ps_destroy(std::move(state), dev);
            break;
        case PMBUS_PS_VPD:
            // keep selects pmbus_ps_free in place of the type's own destroy function. It matters
            // only for the three types PMBUS_PS_VPD, SBS_BBU_VPD and PMBUS_PS_TOLV_VPD; PMBUS_PS
            // and the rest ignore it.
            if (keep)
                pmbus_ps_free(std::move(state), dev);
            else
                pmbus_ps_acbel_destroy(std::move(state), dev);
            break;
        case SBS_BBU_VPD:
            if (keep)
                pmbus_ps_free(std::move(state), dev);
            else
                sbs_bbu_destroy(std::move(state), dev);
            break;
        case PMBUS_PS_TOLV_VPD:
            if (keep)
                pmbus_ps_free(std::move(state), dev);
            else
                pmbus_ps_destroy(std::move(state), dev);
            break;
        case LM5066:
            lm5066_destroy(std::move(state), dev);
            break;
        case DC_DC_48_12_BRICK:
            dc_dc_brick_destroy(std::move(state), dev);
            break;
        case LM90:
            lm90_destroy(std::move(state), dev);
            break;
        case TPS53679:
            tps53679_destroy(std::move(state), dev);
            break;
        case CHASSIS_FAN:
        case REMOTE_CHASSIS_FAN:
            fan_cpld_close(std::move(state));
            break;
        // Reached by types that were opened without a driver state, such as TMP102 or those with
        // catalogue data only.
        default:
            break;
        }
    }
    // Whatever else the record holds (catalogue data, a state no destructor took) goes too.
    dev->extra_info.reset();
    return TAVIK_OK;
}

// ---- Binding ----

tavik_status id_get_parent_bus_num(const i2c_dev* dev, uint16_t* bus) {
    CHECK_PARAM(dev);
    CHECK_PARAM(bus);
    // Each bus type has its own field, and the two can differ: id_init_parent_bus_num and
    // id_set_bus_num change bus but leave fs_bus as id_open set it.
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        *bus = dev->bus;
        break;
    case BUS_TYPE_FS:
        *bus = dev->fs_bus;
        break;
    default:
        *bus = 0;
        break;
    }
    return TAVIK_OK;
}

tavik_status id_init_parent_bus_num(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // The lookup goes into a local, so a failed one leaves the record's bus number unchanged.
    uint16_t bus = 0;
    // The detachable byte doubles as the bus kind: 2 puts the device on bus 0 of the second
    // bus stream.
    CHECK_RC(st_get_i2c_bus_num(dev->parent_subsystem, dev->dev_info.bus_id, dev->dev_info.detachable, &bus));
    // Only the number changes; the bus type stays, unlike in id_set_bus_num.
    dev->bus = bus;
    return TAVIK_OK;
}

tavik_status id_set_bus_num(i2c_dev* dev, uint16_t bus) {
    CHECK_PARAM(dev);
    dev->bus = bus;
    // Makes the new number the one id_get_parent_bus_num reports, whatever bus type the device had
    // before.
    dev->bus_type = BUS_TYPE_I2C;
    return TAVIK_OK;
}

tavik_status id_set_mfile(i2c_dev* dev, bus_stream* mfile) {
    CHECK_PARAM(dev);
    dev->mfile = mfile;
    // An expander's state was given the stream at creation, so it has to be told about the new one
    // as well. An expander without a state needs only the change in the record.
    if (com_is_gpio_type(dev->dev_info.type)) {
        if (auto* gpio = dev->extra_info.state_as<gpio_state>())
            return gpio_set_mfile(gpio, mfile);
    }
    return TAVIK_OK;
}

tavik_status id_add_kernel_device(i2c_dev* dev, uint32_t value, uint8_t force, uint32_t open_flags) {
    CHECK_PARAM(dev);
    if (!is_qd_type(dev->dev_info.type))
        return TAVIK_OK;
    // Comes before the force test, so force does not override this flag.
    if (open_flags & OPEN_FLAG_KEEP_KERNEL_CLIENT)
        return TAVIK_OK;
    // Reads the device's own flag, not id_get_present, so an absent module does not count here.
    if (!dev->present && !force)
        return TAVIK_OK;

    uint16_t bus = 0;
    CHECK_RC(id_get_parent_bus_num(dev, &bus));
    uint8_t master_mode = 0;
    uint8_t post_switch_mode = 0;
    // With force the two modes are not asked for, so the log line below shows them as 0.
    if (!force) {
        CHECK_RC(st_get_i2c_master_mode(dev->parent_subsystem, &master_mode));
        CHECK_RC(st_get_i2c_post_switch_mode(dev->parent_subsystem, &post_switch_mode));
    }
    TAVIK_LOG_D(
        "-D- Adding I2c device %s, addr=%#x, bus=%d, master_mode=%d post_switch_mode=%d base ind=%d ind=%d "
        "%d force=%d\n",
        text_or_empty(dev->hier_name), dev->dev_info.slave_addr, bus, master_mode, post_switch_mode, value,
        dev->qd_index, dev->index, force);
    // Without force a client is added in master mode, even if one is already noted, or in
    // post-switch mode when none is noted yet. For example, master 0, post-switch 1 and no client
    // goes on; the same with a client returns here.
    if (!master_mode && (dev->kernel_client || !post_switch_mode) && !force)
        return TAVIK_OK;
    // A forced add replaces the old client. The removal is not checked, so the add is tried even
    // if the old one could not be removed.
    if (force && dev->kernel_client)
        id_cleanup_kernel_device(dev);

    const tavik_status rc =
        add_device_to_kernel(dev->dev_info.slave_addr, bus, SWITCH_ASIC_KERNEL_DRIVER, dev->qd_index);
    if (rc == TAVIK_OK) {
        // Notes that this record added the client, which is what lets id_cleanup_kernel_device
        // remove it later.
        dev->kernel_client = 1;
        return TAVIK_OK;
    }
    // This one code is not treated as a failure: the caller gets success, but kernel_client stays
    // unset and closing the device will not try to remove a client.
    if (rc == TAVIK_UNSPECIFIED_ERR)
        return TAVIK_OK;
    // The caller sees one general code for the remaining failures; the specific one goes to the
    // log only.
    LOG_CHECK_RC(rc);
    return TAVIK_ADD_I2C_DEVICE_FAILED;
}

tavik_status id_cleanup_kernel_device(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // The flag is cleared only when the removal worked, so a later call tries again. The function
    // reports success either way.
    if (dev->kernel_client && com_delete_one_device_from_vbus(dev->bus, dev->dev_info.slave_addr) == 0)
        dev->kernel_client = 0;
    return TAVIK_OK;
}

// ---- Raw access and pins ----

tavik_status id_read_addr(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length) {
    CHECK_PARAM(dev);
    // The stream, slave address and width come from the record, so the call follows whatever
    // id_set_mfile or id_init_dev_lpc_base changed. Reading is open to each device type.
    return com_bus_read(dev, dev->mfile, offset, buf, length, dev->dev_info.slave_addr, dev->width);
}

tavik_status id_write_addr(i2c_dev* dev, uint32_t offset, const uint8_t* data, uint32_t length) {
    CHECK_PARAM(dev);
    // Raw writes are limited to the types listed here; all others are refused before the bus is
    // touched. A new type that needs raw writes has to be added.
    switch (dev->dev_info.type) {
    case ZR4:
    case PCA9548:
    case TESSELAR:
    case CPLD_MUX1:
    case CPLD_MUX2:
    case CPLD_MUX3:
    case CPLD_MUX4:
        return com_bus_write(dev, dev->mfile, offset, data, length, dev->dev_info.slave_addr, dev->width);
    default:
        TAVIK_LOG_E("i2c_dev->dev_info.type = %d, desc = %s, name = %s\n", dev->dev_info.type, dev->desc,
                    text_or_empty(dev->hier_name));
        return TAVIK_UNSUPPORTED_DEV;
    }
}

tavik_status id_reg_get_pin_value(i2c_dev* dev, const char* pin, uint8_t* value) {
    CHECK_PARAM(dev);
    // Relies on the numeric order of the bus types: those numbered above BUS_TYPE_FS are refused.
    if (dev->bus_type > BUS_TYPE_FS)
        return TAVIK_ERROR;
    switch (dev->dev_info.type) {
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
        return id_cpld_get_input_val_by_comp(dev, pin, value);
    // These types answer success without writing *value, so a caller has to give it a starting
    // value.
    case CPLD_PORT:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_UNIFIED:
    case PSEUDO_FW:
    case CPLD_LED:
    case CPLD_GearBox:
        return TAVIK_OK;
    case PCA9505:
    case PCA9555:
    case MCP23017:
        return gpio_get_input_val_by_comp(dev->extra_info.state_as<gpio_state>(), pin, value);
    default:
        // Only the expanders keep pins in their state; no other chip's state is read as one.
        return TAVIK_UNSUPPORTED_DEV;
    }
}

tavik_status id_gpio_get_slot_num(i2c_dev* dev, uint8_t* slot) {
    CHECK_PARAM(dev);
    CHECK_PARAM(slot);
    uint8_t byte = 0;
    // Reads one byte at offset 0 and keeps its low three bits, so the slot is 0 to 7: 0x2D gives
    // 5.
    CHECK_RC(id_read_addr(dev, 0, &byte, 1));
    *slot = byte & 0x7;
    return TAVIK_OK;
}

tavik_status id_gpio_clean_input_cashe(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // The type has to be checked before the state is read as gpio_state, since other types keep
    // other drivers' states in the same holder.
    if (!com_is_gpio_type(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    return gpio_clean_input_cashe(dev->extra_info.state_as<gpio_state>());
}

tavik_status id_cleanup_gpio_cache(i2c_dev* dev) {
    CHECK_PARAM(dev);
    if (!com_is_gpio_type(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    return gpio_clean_cache(dev->extra_info.state_as<gpio_state>());
}

tavik_status id_switch_clean_cashe(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // Resets the remembered value only; the switch itself is not accessed.
    dev->switch_cache = 0xFF;
    return TAVIK_OK;
}

tavik_status id_gpio_check_qsfp_rule(i2c_dev* dev, uint32_t qsfp_type) {
    CHECK_PARAM(dev);
    if (!com_is_gpio_type(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    auto* gpio = dev->extra_info.state_as<gpio_state>();
    uint8_t is_qsfp = 0;
    CHECK_RC(gp9505_get_is_qsfp(gpio, &is_qsfp));
    // The result is three-way: 0 for a match, 1 for no QSFP or another type, and a status code
    // when a query fails.
    if (!is_qsfp)
        return 1;
    uint32_t type = 0;
    CHECK_RC(gp9505_get_qsfp_type(gpio, &type));
    return type == qsfp_type ? 0 : 1;
}

tavik_status id_qd_init_fan_info(i2c_dev* dev, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                                 const char* name, uint8_t force) {
    CHECK_PARAM(dev);
    // Only these types carry the state that is read as qd_fan_state below.
    if (!is_qd_state_type(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    return qd_init_fan_info(dev->extra_info.state_as<qd_fan_state>(), fan_hndl, fan, tach_id, name, force);
}

tavik_status id_qd_get_ctrl_tach_id(i2c_dev* dev, uint32_t fan_hndl, uint32_t tach, uint8_t* tach_id) {
    CHECK_PARAM(dev);
    if (!is_qd_state_type(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    return qd_get_ctrl_tach_id(dev->extra_info.state_as<qd_fan_state>(), fan_hndl, tach, tach_id);
}

// ---- Accessors ----

tavik_status id_get_dev_hndl(const i2c_dev* dev, uint32_t* hndl) {
    // This accessor and most of those after it share one form: a null argument is refused before
    // the result is written, so the caller's variable is then unchanged.
    CHECK_PARAM(dev);
    CHECK_PARAM(hndl);
    *hndl = dev->hndl;
    return TAVIK_OK;
}

tavik_status id_get_int_id(const i2c_dev* dev, uint8_t* index) {
    CHECK_PARAM(dev);
    CHECK_PARAM(index);
    *index = dev->index;
    return TAVIK_OK;
}

// Works on the number alone, without looking up a device: 0x1205 gives 0x12. A handle that belongs
// to no device is not noticed.
tavik_status id_get_parent_hndl_by_dev_hndl(uint32_t dhndl, uint32_t* shndl) {
    CHECK_PARAM(shndl);
    *shndl = dhndl >> 8;
    return TAVIK_OK;
}

// The low byte of the handle: 0x1205 gives 5.
tavik_status id_get_int_id_by_dev_hndl(uint32_t dhndl, uint8_t* index) {
    CHECK_PARAM(index);
    *index = static_cast<uint8_t>(dhndl & 0xFF);
    return TAVIK_OK;
}

// May hand out null, since a row need not have a name. The text is not the record's own.
tavik_status id_get_name(const i2c_dev* dev, const char** name) {
    CHECK_PARAM(dev);
    CHECK_PARAM(name);
    *name = dev->dev_info.name;
    return TAVIK_OK;
}

// The text belongs to the record and is freed by id_close, so a caller that needs it longer has to
// copy it.
tavik_status id_get_hier_name(const i2c_dev* dev, const char** name) {
    CHECK_PARAM(dev);
    CHECK_PARAM(name);
    *name = dev->hier_name;
    return TAVIK_OK;
}

// Points into the record itself: it ends with the record, and its text changes when the device is
// moved to LPC.
tavik_status id_get_desc(const i2c_dev* dev, const char** desc) {
    CHECK_PARAM(dev);
    CHECK_PARAM(desc);
    *desc = dev->desc;
    return TAVIK_OK;
}

tavik_status id_get_type(const i2c_dev* dev, uint32_t* type) {
    CHECK_PARAM(dev);
    CHECK_PARAM(type);
    *type = dev->dev_info.type;
    return TAVIK_OK;
}

tavik_status id_get_slv_addr(const i2c_dev* dev, uint8_t* addr) {
    CHECK_PARAM(dev);
    CHECK_PARAM(addr);
    *addr = dev->dev_info.slave_addr;
    return TAVIK_OK;
}

tavik_status id_get_slave_addr(const i2c_dev* dev, uint8_t* addr) {
    CHECK_PARAM(dev);
    CHECK_PARAM(addr);
    *addr = dev->dev_info.slave_addr;
    return TAVIK_OK;
}

// Not a plain yes or no: id_init_parent_bus_num uses the same byte as the bus kind, so 2 is
// possible.
tavik_status id_get_detachable(const i2c_dev* dev, uint8_t* detachable) {
    CHECK_PARAM(dev);
    CHECK_PARAM(detachable);
    *detachable = dev->dev_info.detachable;
    return TAVIK_OK;
}

// Has no null check, unlike the accessor above; dev must be valid.
uint8_t id_is_detachable(const i2c_dev* dev) {
    return dev->dev_info.detachable;
}

// Answers 0 for a device that was moved to LPC.
tavik_status id_get_addr_width(const i2c_dev* dev, uint8_t* width) {
    CHECK_PARAM(dev);
    CHECK_PARAM(width);
    *width = dev->width;
    return TAVIK_OK;
}

// The number from the catalogue row. It can differ from the bus in use once
// id_init_parent_bus_num, id_set_bus_num or the move to LPC has changed that.
tavik_status id_get_bus_id(const i2c_dev* dev, uint16_t* bus_id) {
    CHECK_PARAM(dev);
    CHECK_PARAM(bus_id);
    *bus_id = dev->dev_info.bus_id;
    return TAVIK_OK;
}

tavik_status id_get_qd_id(const i2c_dev* dev, uint8_t* qd_index) {
    CHECK_PARAM(dev);
    CHECK_PARAM(qd_index);
    *qd_index = dev->qd_index;
    return TAVIK_OK;
}

tavik_status id_get_sem_mask(const i2c_dev* dev, uint8_t* sem_mask) {
    CHECK_PARAM(dev);
    CHECK_PARAM(sem_mask);
    *sem_mask = dev->sem_mask;
    return TAVIK_OK;
}

tavik_status id_get_present(const i2c_dev* dev, uint8_t* present) {
    CHECK_PARAM(dev);
    CHECK_PARAM(present);
    // An absent module hides its devices without changing their own flags, so they show their
    // earlier presence once the module is back. A device without a parent answers for itself.
    const subsystem* subsys = dev->parent_subsystem;
    *present = (!subsys || subsys->status.is_present) ? dev->present : 0;
    return TAVIK_OK;
}

// Sets the device's own flag only; id_get_present still answers 0 while the module is absent.
tavik_status id_set_present(i2c_dev* dev, uint8_t present) {
    CHECK_PARAM(dev);
    dev->present = present;
    return TAVIK_OK;
}

tavik_status id_set_fan_controller(i2c_dev* dev, uint32_t hndl) {
    CHECK_PARAM(dev);
    dev->fan_controller = hndl;
    // A separate flag marks the handle as set, so that 0 can be stored as a handle too.
    dev->fan_controller_set = 1;
    return TAVIK_OK;
}

// A device with no controller set answers with its own handle, which makes it its own controller.
tavik_status id_get_fan_controller(const i2c_dev* dev, uint32_t* hndl) {
    CHECK_PARAM(dev);
    CHECK_PARAM(hndl);
    *hndl = dev->fan_controller_set ? dev->fan_controller : dev->hndl;
    return TAVIK_OK;
}

// This and the three tests after it accept null and answer 0, so callers need no check of their
// own.
int id_is_gpio_dev(const i2c_dev* dev) {
    return dev ? com_is_gpio_type(dev->dev_info.type) : 0;
}
int id_is_cpld_dev(const i2c_dev* dev) {
    return dev ? com_is_cpld_type(dev->dev_info.type) : 0;
}
int id_has_pins_dev(const i2c_dev* dev) {
    return dev ? com_has_pins_type(dev->dev_info.type) : 0;
}
int id_is_pseudo_fw_dev(const i2c_dev* dev) {
    return dev ? com_is_pseudo_fw_type(dev->dev_info.type) : 0;
}
