/*
 * Manages the record of one board device from open to close and routes calls on it to the right
 * driver by device type. id_open fills the record from its catalogue row, takes description and
 * width from the type row, and then runs the driver's create, whose state or catalogue data lands
 * in extra_info. The tree may afterwards rebind the bus, the stream or the LPC window and ask for
 * a kernel client; reads, writes and pin calls use whatever binding is current. Type checks come
 * from the family bits, and state_as gives a driver its own state or null. id_close undoes the
 * driver part first and deletes the record last.
 */
#include "access/record/i2c_dev.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/bus/kernel_client.h"
#include "access/record/dev_types.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "drivers/gpio_expander.h"
#include "drivers/qd_asic.h"
#include "power/pmbus_ps.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

namespace {

constexpr uint32_t OPEN_FLAG_KEEP_KERNEL_CLIENT = 0x200;
constexpr const char* SWITCH_ASIC_KERNEL_DRIVER = "orvsw_minimal";

// Answers null alike for no module, an unreadable row table and an unknown name, so callers cannot
// tell these apart. The row belongs to the module's table and is not freed here.
const i2c_dev_desc* find_dev_row(const subsystem* subsys, const char* name) {
    const i2c_dev_desc* rows = nullptr;
    uint32_t count = 0;
    const i2c_dev_desc* row = nullptr;
    if (!subsys || st_get_dev_rows(subsys, &rows, &count) != TAVIK_OK)
        return nullptr;
    return st_find_i2c_dev_info(rows, count, name, &row) == TAVIK_OK ? row : nullptr;
}

// Text longer than the buffer is cut silently: at most sizeof(desc) - 1 bytes are copied, which
// leaves room for the terminator.
void copy_desc(i2c_dev* dev, const char* text) {
    const size_t len = strnlen(text, sizeof(dev->desc) - 1);
    memcpy(dev->desc, text, len);
    dev->desc[len] = '\0';
}

// For log arguments: passing null to a %s conversion is undefined behaviour.
const char* text_or_empty(const char* s) {
    return s ? s : "";
}

// A device without a parent module reports SUBSYS_UNKNOWN, so the board exceptions in
// dev_type_runs_driver can still be asked about it.
uint32_t subsystem_type_of(const i2c_dev* dev) {
    uint32_t type = SUBSYS_UNKNOWN;
    if (dev->parent_subsystem)
        st_get_subsystem_type(dev->parent_subsystem, &type);
    return type;
}

// The kernel-client layer does nothing for bus 0 or address 0 and still answers 0: no
// client was made there.
bool makes_kernel_client(uint16_t bus, uint8_t slave) {
    return bus != 0 && slave != 0;
}

// Drivers that keep no state read their catalogue data in place, tagged with its kind so
// that nobody reads it as another kind.
void keep_catalogue(extra_info_holder& extra, const dev_type_row* row, const void* data) {
    // The casts rely on the tree handing over the kind of data named in the type's row; nothing
    // here can verify it.
    switch (row ? row->data : dev_data::any) {
    case dev_data::quenta_blocks:
        extra.set_catalogue(static_cast<const int32_t*>(data));
        break;
    case dev_data::ltc4151_info:
        extra.set_catalogue(static_cast<const ltc4151_info*>(data));
        break;
    case dev_data::cpld_map:
        extra.set_catalogue(static_cast<const cpld_reg_map*>(data));
        break;
    default:
        // Stored with the tag of void, so catalogue_as<T>() answers null for a concrete type and
        // the pointer is reachable only untyped, for instance in the open trace.
        extra.set_catalogue(data);
        break;
    }
}

// Ends a record whose open failed. The driver's state must already have gone through
// id_free_extra_info if its create ran, because this does not call the driver's destroy.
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
    // The row is copied, so later changes to the record's dev_info do not reach the catalogue.
    dev->dev_info = *row;
    dev->main_switch = main_switch;
    dev->present = 1;
    dev->parent_subsystem = parent;
    dev->qd_index = qd_index;
    // Other bus kinds get no bus here; an LPC type receives its window base later, from
    // id_init_dev_lpc_base. fs_bus keeps the catalogue bus even after id_set_bus_num has moved
    // bus.
    if (row->bus_type == BUS_TYPE_I2C || row->bus_type == BUS_TYPE_FS) {
        dev->bus = row->bus_id;
        dev->fs_bus = row->bus_id;
    }
    // The same value id_switch_clean_cashe writes, so a new record starts with a cleaned cache.
    dev->switch_cache = 0xFF;
    dev->sem_mask = sem_mask;
    dev->index = index;

    uint32_t shndl = 0;
    tavik_status rc = st_get_subsystem_hndl(parent, &shndl);
    if (rc == TAVIK_OK) {
        // The module handle sits above the low byte and the device index in it: module 3 and index
        // 5 give 0x305. id_get_parent_hndl_by_dev_hndl and id_get_int_id_by_dev_hndl take it apart
        // again, so the layout must change in all three places together.
        dev->hndl = (shndl << 8) | index;
        rc = com_build_hier_name(&dev->hier_name, parent_path, row->name);
    }
    // Each step runs only if the previous ones succeeded. The driver comes last because its create
    // receives the record and may need the handle, name, width and description already in place.
    if (rc == TAVIK_OK)
        rc = id_init_type_info(dev);
    if (rc == TAVIK_OK) {
        rc = id_init_extra_info(dev, drv_data);
        // A create that failed may still have left state in the record; it is released through the
        // driver before the record itself goes.
        if (rc != TAVIK_OK)
            id_free_extra_info(dev, 0);
    }
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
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

// Driver state goes first, while the record is still intact for the driver's destroy. A nonzero
// keep affects only the types listed by dev_type_keeps_kernel_client; the client tracked by
// kernel_client is removed regardless.
tavik_status id_close(i2c_dev* dev, uint8_t keep) {
    CHECK_PARAM(dev);
    id_free_extra_info(dev, keep);
    com_free_str(dev->hier_name);
    dev->hier_name = nullptr;
    // Needs the record's bus and slave address, so it has to come before the delete.
    id_cleanup_kernel_device(dev);
    // The module's alert device must not outlive its record.
    if (dev->parent_subsystem)
        st_release_alert_dev(dev->parent_subsystem, dev);
    delete dev;
    return TAVIK_OK;
}

tavik_status id_init_type_info(i2c_dev* dev) {
    CHECK_PARAM(dev);
    const uint32_t type = dev->dev_info.type;
    const dev_type_row* info = dev_type_row_of(type);
    // A row without a description counts as unsupported, just like a missing row, and makes the
    // open fail.
    if (!info || !info->desc) {
        TAVIK_LOG_E("The i2c device type %d is not supported on id_init_type_info\n", type);
        return TAVIK_UNSUPPORTED_DEV;
    }
    if (info->families & DT_DESC_ACCESS) {
        // For these types the row's description is a format string and must hold exactly one %s.
        // The choice follows the bus type at open; a later LPC binding can replace the text with
        // lpc_desc.
        snprintf(dev->desc, sizeof(dev->desc), info->desc,
                 dev->bus_type == BUS_TYPE_I2C ? "I2C access, addr_width 1" : "LPC access");
    } else {
        copy_desc(dev, info->desc);
    }
    // Types with width 0 in their row keep what the record already has.
    if (info->width)
        dev->width = info->width;
    return TAVIK_OK;
}

// Turns an already opened device into an LPC one, using the bus id of the named row as window
// base. The row is looked up before the type is checked, so an unknown name is an error even for a
// type that has no LPC side; with a known name such a type is left unchanged.
tavik_status id_init_dev_lpc_base(i2c_dev* dev, const char* row_name) {
    CHECK_PARAM(dev);
    CHECK_PARAM(row_name);
    const i2c_dev_desc* row = find_dev_row(dev->parent_subsystem, row_name);
    if (!row) {
        TAVIK_LOG_E("The hw device %s wasn't found\n", row_name);
        return TAVIK_NOT_EXIST_DEV;
    }
    const uint32_t type = dev->dev_info.type;
    if (!dev_type_has(type, DT_LPC))
        return TAVIK_OK;
    dev->bus_type = BUS_TYPE_LPC;
    dev->bus = row->bus_id;
    dev->lpc_size = LPC_WINDOW_SIZE;
    dev->width = 0;  // the low byte of the window size (256) where the I2C layout keeps the width
    TAVIK_LOG_D("LPC device %s, base addr 0x%x\n", text_or_empty(dev->hier_name), dev->bus);
    // The row cannot be null here, since dev_type_has is false for an unknown type and the
    // function has returned by then.
    if (const char* desc = dev_type_row_of(type)->lpc_desc)
        copy_desc(dev, desc);
    return TAVIK_OK;
}

tavik_status id_init_extra_info(i2c_dev* dev, const void* drv_data) {
    CHECK_PARAM(dev);
    const uint32_t type = dev->dev_info.type;
    // On the boards excepted here neither the driver runs nor is the catalogue data kept, so
    // extra_info stays empty and state_as answers null.
    if (!dev_type_runs_driver(type, subsystem_type_of(dev)))
        return TAVIK_OK;

    const dev_type_driver driver = dev_type_driver_of(type);
    std::unique_ptr<driver_state> state;
    tavik_status rc = TAVIK_OK;
    if (driver.create)
        rc = driver.create(dev, drv_data, &state);
    else
        keep_catalogue(dev->extra_info, dev_type_row_of(type), drv_data);
    // A driver's state goes to the record even when a later step of the open failed, so
    // that closing the record releases it through the driver.
    if (state)
        dev->extra_info.set_state(std::move(state));
    if (rc != TAVIK_OK)
        LOG_CHECK_RC(rc);
    return rc;
}

// Releases the driver's part of the record and leaves the record usable but empty; a second call
// finds no state to pass on.
tavik_status id_free_extra_info(i2c_dev* dev, uint8_t keep) {
    CHECK_PARAM(dev);
    const uint32_t type = dev->dev_info.type;
    // Ownership leaves the record before the driver is called, so a destroy must use the state it
    // is handed: asking the record through state_as would give null.
    std::unique_ptr<driver_state> state = dev->extra_info.release_state();

    // The destructors' results are not checked: closing goes on whatever they answer.
    if (keep && dev_type_keeps_kernel_client(type)) {
        // Releases only the state and bypasses the row's destroy, which would take the kernel
        // client along.
        pmbus_ps_free(std::move(state), dev);
    } else {
        const dev_type_driver driver = dev_type_driver_of(type);
        if (driver.destroy)
            driver.destroy(dev, std::move(state));
    }
    // Whatever else the record holds (catalogue data, a state no destructor took) goes too.
    dev->extra_info.reset();
    return TAVIK_OK;
}

// ---- Binding ----

tavik_status id_get_parent_bus_num(const i2c_dev* dev, uint16_t* bus) {
    CHECK_PARAM(dev);
    CHECK_PARAM(bus);
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        *bus = dev->bus;
        break;
    case BUS_TYPE_FS:
        *bus = dev->fs_bus;
        break;
    // For an LPC device the bus field holds a window base, not a bus number, so 0 is answered.
    // With bus 0 no kernel client gets made.
    default:
        *bus = 0;
        break;
    }
    return TAVIK_OK;
}

// Resets only bus; fs_bus is untouched, so id_get_parent_bus_num still answers the bus given at
// open for a BUS_TYPE_FS device.
tavik_status id_init_parent_bus_num(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // The open composed the row's bus from the slot's bus and the channel already; composing
    // it again would move a device on the module's own bus X to (X << 8) | X. The detachable
    // byte doubles as the bus kind: 2 puts the device on bus 0 of the second bus stream.
    dev->bus = dev->dev_info.detachable == 2 ? 0 : dev->dev_info.bus_id;
    return TAVIK_OK;
}

// Also switches the record to plain I2C access, whatever its bus type was before. Width and fs_bus
// stay as they are.
tavik_status id_set_bus_num(i2c_dev* dev, uint16_t bus) {
    CHECK_PARAM(dev);
    dev->bus = bus;
    dev->bus_type = BUS_TYPE_I2C;
    return TAVIK_OK;
}

tavik_status id_set_mfile(i2c_dev* dev, bus_stream* mfile) {
    CHECK_PARAM(dev);
    dev->mfile = mfile;
    // An expander's state is given the stream as well, so both have to change together. Without a
    // state only the record is updated.
    if (com_is_gpio_type(dev->dev_info.type)) {
        if (auto* gpio = dev->extra_info.state_as<gpio_state>())
            return gpio_set_mfile(gpio, mfile);
    }
    return TAVIK_OK;
}

// Asks the kernel to bind its switch-ASIC driver to this device. The early returns answer OK
// because having nothing to do is no failure. A nonzero force overrides the presence and mode
// checks, but not the dry run, the type check or the keep flag.
tavik_status id_add_kernel_device(i2c_dev* dev, uint32_t value, uint8_t force, uint32_t open_flags) {
    CHECK_PARAM(dev);
    // A dry run touches no bus, and a kernel client is made by writing to one.
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    if (!dev_type_has(dev->dev_info.type, DT_ASIC_CLIENT))
        return TAVIK_OK;
    if (open_flags & OPEN_FLAG_KEEP_KERNEL_CLIENT)
        return TAVIK_OK;
    // Looks at the device's own flag only; id_get_present would also take the module's presence
    // into account.
    if (!dev->present && !force)
        return TAVIK_OK;

    uint16_t bus = 0;
    CHECK_RC(id_get_parent_bus_num(dev, &bus));
    uint8_t master_mode = 0;
    uint8_t post_switch_mode = 0;
    // With force the modes are not queried and stay 0, which the trace below then shows.
    if (!force) {
        CHECK_RC(st_get_i2c_master_mode(dev->parent_subsystem, &master_mode));
        CHECK_RC(st_get_i2c_post_switch_mode(dev->parent_subsystem, &post_switch_mode));
    }
    TAVIK_LOG_D(
        "-D- Adding I2c device %s, addr=%#x, bus=%d, master_mode=%d post_switch_mode=%d base ind=%d ind=%d "
        "%d force=%d\n",
        text_or_empty(dev->hier_name), dev->dev_info.slave_addr, bus, master_mode, post_switch_mode, value,
        dev->qd_index, dev->index, force);
    // In master mode the add goes ahead even if a client is already recorded. Otherwise it needs
    // post-switch mode and no recorded client: modes 0 and 1 without a client continue, modes 0
    // and 0 stop here.
    if (!master_mode && (dev->kernel_client || !post_switch_mode) && !force)
        return TAVIK_OK;
    // A forced add replaces the client this record made earlier, so the old one is removed first.
    if (force && dev->kernel_client)
        id_cleanup_kernel_device(dev);

    const tavik_status rc =
        add_device_to_kernel(dev->dev_info.slave_addr, bus, SWITCH_ASIC_KERNEL_DRIVER, dev->qd_index);
    if (rc == TAVIK_OK) {
        // Only a client this record made may be removed when it closes.
        if (makes_kernel_client(bus, dev->dev_info.slave_addr))
            dev->kernel_client = 1;
        return TAVIK_OK;
    }
    // This one code is answered as success without setting kernel_client; other failures are
    // logged and reported as TAVIK_ADD_I2C_DEVICE_FAILED.
    if (rc == TAVIK_UNSPECIFIED_ERR)
        return TAVIK_OK;
    LOG_CHECK_RC(rc);
    return TAVIK_ADD_I2C_DEVICE_FAILED;
}

// Removes only a client recorded as made by this record. The flag is cleared only when the removal
// succeeded, so a later call tries again; the result is OK either way.
tavik_status id_cleanup_kernel_device(i2c_dev* dev) {
    CHECK_PARAM(dev);
    if (dev->kernel_client && com_delete_one_device_from_vbus(dev->bus, dev->dev_info.slave_addr) == 0)
        dev->kernel_client = 0;
    return TAVIK_OK;
}

// ---- Raw access and pins ----

tavik_status id_read_addr(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length) {
    CHECK_PARAM(dev);
    return com_bus_read(dev, dev->mfile, offset, buf, length, dev->dev_info.slave_addr, dev->width);
}

tavik_status id_write_addr(i2c_dev* dev, uint32_t offset, const uint8_t* data, uint32_t length) {
    CHECK_PARAM(dev);
    // Writing is limited to types with the raw-write family, while id_read_addr has no such limit.
    // Others are logged and refused before the bus is touched.
    if (dev_type_has(dev->dev_info.type, DT_RAW_WRITE))
        return com_bus_write(dev, dev->mfile, offset, data, length, dev->dev_info.slave_addr, dev->width);
    TAVIK_LOG_E("i2c_dev->dev_info.type = %d, desc = %s, name = %s\n", dev->dev_info.type, dev->desc,
                text_or_empty(dev->hier_name));
    return TAVIK_UNSUPPORTED_DEV;
}

tavik_status id_reg_get_pin_value(i2c_dev* dev, const char* pin, uint8_t* value) {
    return id_reg_get_pin_value_memo(dev, pin, nullptr, value);
}

// The memo serves only the CPLD path; the other paths ignore it, and null is what the plain
// variant passes.
tavik_status id_reg_get_pin_value_memo(i2c_dev* dev, const char* pin, cpld_read_memo* memo, uint8_t* value) {
    CHECK_PARAM(dev);
    // Bus kinds numbered above BUS_TYPE_FS are refused before the type is considered.
    if (dev->bus_type > BUS_TYPE_FS)
        return TAVIK_ERROR;
    const uint32_t type = dev->dev_info.type;
    // Both bits are required, because dev_type_has tests for the whole set: a CPLD without named
    // pins falls through to the checks below.
    if (dev_type_has(type, DT_CPLD | DT_PINS))
        return id_cpld_get_input_val_by_comp_memo(dev, pin, memo, value);
    // Success here does not mean a value was written, so callers should set one before the call.
    if (dev_type_has(type, DT_PINLESS))
        return TAVIK_OK;
    if (dev_type_has(type, DT_GPIO))
        return gpio_get_input_val_by_comp(dev->extra_info.state_as<gpio_state>(), pin, value);
    // Only the expanders keep pins in their state; no other chip's state is read as one.
    return TAVIK_UNSUPPORTED_DEV;
}

// The slot number is the low three bits of the byte at offset 0, giving 0 to 7: a byte of 0xFD
// yields slot 5. On a failed read the slot is not written.
tavik_status id_gpio_get_slot_num(i2c_dev* dev, uint8_t* slot) {
    CHECK_PARAM(dev);
    CHECK_PARAM(slot);
    uint8_t byte = 0;
    CHECK_RC(id_read_addr(dev, 0, &byte, 1));
    *slot = byte & 0x7;
    return TAVIK_OK;
}

tavik_status id_gpio_clean_input_cashe(i2c_dev* dev) {
    CHECK_PARAM(dev);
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
    dev->switch_cache = 0xFF;
    return TAVIK_OK;
}

// Answers 0 when the expander is marked as QSFP and its type equals the one asked for, and 1 when
// either does not hold. A failing query returns its own status instead.
tavik_status id_gpio_check_qsfp_rule(i2c_dev* dev, uint32_t qsfp_type) {
    CHECK_PARAM(dev);
    if (!com_is_gpio_type(dev->dev_info.type))
        return TAVIK_UNSUPPORTED_DEV;
    auto* gpio = dev->extra_info.state_as<gpio_state>();
    uint8_t is_qsfp = 0;
    CHECK_RC(gp9505_get_is_qsfp(gpio, &is_qsfp));
    if (!is_qsfp)
        return 1;
    uint32_t type = 0;
    CHECK_RC(gp9505_get_qsfp_type(gpio, &type));
    return type == qsfp_type ? 0 : 1;
}

tavik_status id_qd_init_fan_info(i2c_dev* dev, uint32_t fan_hndl, const fan_info* fan, uint8_t tach_id,
                                 const char* name, uint8_t force) {
    CHECK_PARAM(dev);
    // The family check decides whether the driver is called at all; the state is then fetched by
    // type, so it is null if the device holds no qd_fan_state.
    if (!dev_type_has(dev->dev_info.type, DT_ASIC_DRIVER))
        return TAVIK_UNSUPPORTED_DEV;
    return qd_init_fan_info(dev->extra_info.state_as<qd_fan_state>(), fan_hndl, fan, tach_id, name, force);
}

tavik_status id_qd_get_ctrl_tach_id(i2c_dev* dev, uint32_t fan_hndl, uint32_t tach, uint8_t* tach_id) {
    CHECK_PARAM(dev);
    if (!dev_type_has(dev->dev_info.type, DT_ASIC_DRIVER))
        return TAVIK_UNSUPPORTED_DEV;
    return qd_get_ctrl_tach_id(dev->extra_info.state_as<qd_fan_state>(), fan_hndl, tach, tach_id);
}

// ---- Accessors ----

tavik_status id_get_dev_hndl(const i2c_dev* dev, uint32_t* hndl) {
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

// Works on the number alone and needs no open device: 0x305 gives module 3.
tavik_status id_get_parent_hndl_by_dev_hndl(uint32_t dhndl, uint32_t* shndl) {
    CHECK_PARAM(shndl);
    *shndl = dhndl >> 8;
    return TAVIK_OK;
}

tavik_status id_get_int_id_by_dev_hndl(uint32_t dhndl, uint8_t* index) {
    CHECK_PARAM(index);
    *index = static_cast<uint8_t>(dhndl & 0xFF);
    return TAVIK_OK;
}

tavik_status id_get_name(const i2c_dev* dev, const char** name) {
    CHECK_PARAM(dev);
    CHECK_PARAM(name);
    *name = dev->dev_info.name;
    return TAVIK_OK;
}

tavik_status id_get_hier_name(const i2c_dev* dev, const char** name) {
    CHECK_PARAM(dev);
    CHECK_PARAM(name);
    *name = dev->hier_name;
    return TAVIK_OK;
}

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

tavik_status id_get_detachable(const i2c_dev* dev, uint8_t* detachable) {
    CHECK_PARAM(dev);
    CHECK_PARAM(detachable);
    *detachable = dev->dev_info.detachable;
    return TAVIK_OK;
}

// Hands out the raw byte, not a 0 or 1: it can be 2, which also selects the second bus stream. The
// record must not be null.
uint8_t id_is_detachable(const i2c_dev* dev) {
    return dev->dev_info.detachable;
}

tavik_status id_get_addr_width(const i2c_dev* dev, uint8_t* width) {
    CHECK_PARAM(dev);
    CHECK_PARAM(width);
    *width = dev->width;
    return TAVIK_OK;
}

// Answers the catalogue bus, which can differ from the current bus after id_set_bus_num or an LPC
// binding.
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

// An absent module hides its devices: the answer is 0 even if the device's own flag is 1. Without
// a parent module the flag alone counts.
tavik_status id_get_present(const i2c_dev* dev, uint8_t* present) {
    CHECK_PARAM(dev);
    CHECK_PARAM(present);
    const subsystem* subsys = dev->parent_subsystem;
    *present = (!subsys || st_is_present(subsys)) ? dev->present : 0;
    return TAVIK_OK;
}

tavik_status id_set_present(i2c_dev* dev, uint8_t present) {
    CHECK_PARAM(dev);
    dev->present = present;
    return TAVIK_OK;
}

tavik_status id_set_fan_controller(i2c_dev* dev, uint32_t hndl) {
    CHECK_PARAM(dev);
    dev->fan_controller = hndl;
    // A separate flag lets a handle of 0 count as set, too.
    dev->fan_controller_set = 1;
    return TAVIK_OK;
}

// Until a controller has been assigned, the device counts as its own and its own handle is
// answered.
tavik_status id_get_fan_controller(const i2c_dev* dev, uint32_t* hndl) {
    CHECK_PARAM(dev);
    CHECK_PARAM(hndl);
    *hndl = dev->fan_controller_set ? dev->fan_controller : dev->hndl;
    return TAVIK_OK;
}

// The type predicates accept a null record and answer 0 for it, so callers may ask before checking
// the pointer.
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
