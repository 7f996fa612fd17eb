// One poll of the interrupt GPIOs: which modules interrupted and why, the fan-speed clean-up,
// and the GPIO reads at open that the first poll compares against.

#include "tree/st_interrupts.h"

#include <array>

#include "access/device/gpio_pins.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/driver_records.h"
#include "drivers/gpio_expander.h"
#include "host/host.h"
#include "tree/st_bus_owner.h"
#include "tree/st_device_services.h"
#include "tree/st_qsfp.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"

namespace {

// The lookup's status is dropped because the name is used only in log text and as the key for
// interrupt rows; `name` starts as nullptr, so text() gets a defined pointer even if the lookup
// writes nothing.
const char* dev_name(const i2c_dev* dev) {
    const char* name = nullptr;
    id_get_name(dev, &name);
    return text(name);
}

const char* dev_hier_name(const i2c_dev* dev) {
    const char* name = nullptr;
    id_get_hier_name(dev, &name);
    return text(name);
}

// Collecting gathers masks, the GPIO to read again and the pending flag; checking, after the
// poll, only asks whether a module still interrupts.
enum class eval_mode { collect, check };

// The interrupt components of a first-level GPIO, as one read gave them.
struct int_comps {
    std::array<gpio_int_comp, ST_INT_MAX_COMPS> list{};
    uint8_t count = 0;
};

// GPIOs to read again once the modules have been handled. One expander can carry the interrupt
// pins of several modules, so add() skips a device that is already queued and the later pass reads
// it once. The queue holds plain pointers and owns no device.
struct gpio_queue {
    std::array<i2c_dev*, ST_INT_MAX_GPIOS> list{};
    uint32_t count = 0;

    void add(i2c_dev* dev) {
        for (uint32_t i = 0; i < count; ++i)
            if (list[i] == dev)
                return;
        if (count < ST_INT_MAX_GPIOS)
            list[count++] = dev;
    }
};

// Stops at the first GPIO that fails, so the devices after it in the list keep whatever their
// caches held.
tavik_status read_full_gpios(i2c_dev* const* devs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        TAVIK_LOG_D("READ GPIO for %s\n", dev_hier_name(devs[i]));
        CHECK_RC(id_read_full_gpio(devs[i]));
    }
    return TAVIK_OK;
}

tavik_status is_cached(i2c_dev* gpio, uint8_t* cached) {
    *cached = 0;
    return id_is_input_gpio_cached(gpio, cached);
}

// Reads `subsys`'s first-level GPIO and the second-level GPIOs named by its interrupt
// components, each unless its cache may stand for it. `comps` receives the components.
tavik_status read_int_gpios_of_mgmt(subsystem* subsys, uint32_t int_mode, int_comps* comps) {
    // The count is cleared before the dry-run exit, so a dry run leaves an empty list and the
    // loops over the components do nothing.
    comps->count = 0;
    if (st_is_dryrun(subsys))
        return TAVIK_OK;
    i2c_dev* first = subsys->first_int_gp;
    uint8_t cached = 0;
    CHECK_RC(is_cached(first, &cached));
    // ST_INT_MODE_CACHED alone lets a valid cache stand for the first-level GPIO; the component
    // list below is taken from this device, so it must be current by then.
    if (!cached || int_mode == ST_INT_MODE_READ || int_mode == ST_INT_MODE_READ_ALL)
        CHECK_RC(read_full_gpios(&first, 1));
    CHECK_RC(
        id_reg_get_all_int_comp_info(first, comps->list.data(), &comps->count, nullptr, ST_INT_MAX_COMPS));
    for (uint8_t i = 0; i < comps->count; ++i) {
        const gpio_int_comp& comp = comps->list[i];
        i2c_dev* second = nullptr;
        CHECK_RC(st_db_find_int_dev(subsys, comp.comp, &second));
        CHECK_RC(is_cached(second, &cached));
        TAVIK_LOG_D(
            "-D- Check 2nd level GPIO %s - info: curr_gpio_is_cached = %d, int_mode = %d, int_val = %d\n",
            text(comp.comp), cached, int(int_mode), comp.value);
        // Component values are active low: 0 means the second-level GPIO is asserting its
        // interrupt. With ST_INT_MODE_READ, a cached GPIO whose component reads 1 is skipped, one
        // that reads 0 is read again, and one without a cache is read whatever its value.
        // ST_INT_MODE_READ_ALL skips none.
        if (cached && comp.value != 0 && int_mode != ST_INT_MODE_READ_ALL)
            continue;
        CHECK_RC(read_full_gpios(&second, 1));
    }
    return TAVIK_OK;
}

// Takes the component list gathered at the start of the poll and runs only after the modules have
// been evaluated, since their evaluation works on the state those second-level GPIOs had until
// then.
tavik_status update_int_cache_on_mgmt(subsystem* root, const int_comps& comps) {
    for (uint8_t i = 0; i < comps.count; ++i) {
        i2c_dev* second = nullptr;
        CHECK_RC(st_db_find_int_dev(root, comps.list[i].comp, &second));
        CHECK_RC(id_reg_update_int_cache(second));
    }
    return TAVIK_OK;
}

// Moves the speed windows of every fan controller of the module past the speeds that raised
// the interrupt. Records are counted first: nothing is read for them.
tavik_status st_clean_fan_int(subsystem* module) {
    const char* name = text(module->hier_name);
    int32_t count = 0;
    // With a null buffer and room for 0 records this call only yields the count; the second call
    // below fills the array. The limit is checked in between: 15 fans still fit, while 16 answer
    // TAVIK_UNSUPPORTED_SUBSYS before anything is written.
    CHECK_RC(st_get_all_fans(module, nullptr, &count, 0, 0));
    if (count == 0) {
        TAVIK_LOG_E("-D- There is no fans on subsystem \"%s\", how it comes we got fan speed interrupt\n",
                    name);
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    if (count > ST_INT_MAX_FANS) {
        TAVIK_LOG_E("-D- Too much fans on subsystem \"%s\" (%d), maximum supported number is %d\n", name,
                    count, ST_INT_MAX_FANS);
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    std::array<fan_speed_info, ST_INT_MAX_FANS> fans{};
    CHECK_RC(st_get_all_fans(module, fans.data(), &count, 0, ST_INT_MAX_FANS));
    // A fan whose query failed is passed over, so one unreadable fan does not keep the other
    // controllers from being cleaned.
    for (int32_t i = 0; i < count; ++i)
        if (fans[size_t(i)].query_status == 0)
            CHECK_RC(id_clean_fan_int(fans[size_t(i)].dev));
    return TAVIK_OK;
}

// A failed clean-up leaves the interrupt latched; the next poll sees it again.
void st_clean_int(subsystem* module, uint32_t mask) {
    if (mask & ST_INT_FAN_SPEED)
        (void)st_clean_fan_int(module);
}

// Looks up the device's INT_INFO rows in the module's first-level GPIO by device name. An absent
// device gives mask 0. The caller must have made sure that `first_int_gp` is set and its cache is
// filled; an empty cache is an error here and does not trigger a read.
tavik_status st_get_int_info_from_dev(subsystem* module, i2c_dev* dev, uint32_t* mask) {
    *mask = 0;
    uint8_t present = 0;
    CHECK_RC(id_get_present(dev, &present));
    if (!present)
        return TAVIK_OK;
    i2c_dev* gpio = module->first_int_gp;
    uint8_t cached = 0;
    CHECK_RC(is_cached(gpio, &cached));
    if (!cached) {
        TAVIK_LOG_E("The cache of GPIO %s (which contains INT info of \"%s\") is not updated\n",
                    dev_hier_name(gpio), dev_name(dev));
        return TAVIK_INT_ERROR;
    }
    return id_reg_get_int_mask(gpio, INT_INFO, dev_name(dev), mask);
}

// Presence comes before the interrupt rows: a change is reported alone as ST_INT_DEV_PRESENCE and
// marks the device collected. While that mark is set the device contributes 0, so the same change
// is not listed twice. Because of this side effect, use devs_int_info when only the pending state
// is wanted.
tavik_status st_get_dev_interrupt(subsystem* module, i2c_dev* dev, uint32_t* mask) {
    *mask = 0;
    if (dev->presence_collected)
        return TAVIK_OK;
    uint8_t changed = 0;
    CHECK_RC(st_check_present_for_dev(module, dev, &changed, 0));
    if (changed) {
        dev->presence_collected = 1;
        *mask = ST_INT_DEV_PRESENCE;
        return TAVIK_OK;
    }
    return st_get_int_info_from_dev(module, dev, mask);
}

// Joins the reasons of all devices into one module mask: one device with a presence change (0x40)
// and another with a fan-speed interrupt (0x10) give 0x50. A module without a device list gives 0.
tavik_status st_get_mask_int_for_devs(subsystem* module, uint32_t* mask) {
    *mask = 0;
    for (int32_t i = 0; module->i2c_devs_list && i < module->num_of_i2c_devs; ++i) {
        uint32_t one = 0;
        CHECK_RC(st_get_dev_interrupt(module, module->i2c_devs_list[i], &one));
        *mask |= one;
    }
    return TAVIK_OK;
}

// The interrupt rows of the module's devices as its GPIO shows them now, presence aside.
tavik_status devs_int_info(subsystem* module, uint32_t* mask) {
    *mask = 0;
    for (int32_t i = 0; module->i2c_devs_list && i < module->num_of_i2c_devs; ++i) {
        uint32_t one = 0;
        CHECK_RC(st_get_int_info_from_dev(module, module->i2c_devs_list[i], &one));
        *mask |= one;
    }
    return TAVIK_OK;
}

// Shows what the module's GPIO had latched at its last read, without touching the bus. An empty
// cache answers 0 before the devices are asked, because st_get_int_info_from_dev would turn it
// into TAVIK_INT_ERROR.
tavik_status st_get_mask_int_from_cache(subsystem* module, uint32_t* mask) {
    *mask = 0;
    if (!module->first_int_gp)
        return TAVIK_UNSUPPORTED_INT;
    uint8_t cached = 0;
    CHECK_RC(is_cached(module->first_int_gp, &cached));
    if (!cached)
        return TAVIK_OK;
    return devs_int_info(module, mask);
}

// Handles one module in a fixed order: read its GPIO, collect the reasons, clean up the fans,
// update the interrupt cache, then read again to see whether something is still asserted. The
// second look sets `more`, which ends up as TAVIK_MORE_INTS from the poll.
tavik_status st_discover_int_info_gpios(subsystem* module, uint32_t cached_mask, uint32_t* mask,
                                        uint8_t* more) {
    i2c_dev* gpio = module->first_int_gp;
    if (!gpio) {
        TAVIK_LOG_E("-D- No initiated GPIO for subsystem \"%s\".\n", text(module->hier_name));
        return TAVIK_UNSUPPORTED_INT;
    }
    CHECK_RC(read_full_gpios(&gpio, 1));
    uint32_t found = 0;
    CHECK_RC(st_get_mask_int_for_devs(module, &found));
    // The fresh read replaces the cached state, so reasons seen only in the old cache are merged
    // back in. With a cached 0x10 and a fresh 0, the module is still listed with 0x10 and its fans
    // are still cleaned.
    found |= cached_mask;
    st_clean_int(module, found);
    *mask = found;
    CHECK_RC(id_reg_update_int_cache(gpio));
    CHECK_RC(read_full_gpios(&gpio, 1));
    uint32_t still = 0;
    // devs_int_info is used here because st_get_mask_int_for_devs would consume presence changes
    // that never reach the list.
    CHECK_RC(devs_int_info(module, &still));
    if (still) {
        TAVIK_LOG_D("Got non handled interrupt from %s\n", text(module->hier_name));
        *more = 1;
    }
    return TAVIK_OK;
}

// The module's interrupt pin on one of the management module's GPIOs.
tavik_status discover_int_modules_gpios(subsystem* root, subsystem* module, eval_mode mode, uint32_t* mask,
                                        i2c_dev** found, uint8_t* more) {
    uint8_t pin = 0;
    i2c_dev* carrier = nullptr;
    CHECK_RC(st_gpio_access_int(root, module->slot.name, &pin, ST_GPIO_INT_MODULE, &carrier, 0));
    // In check mode the 1 is only a yes, not a reason bit. The return must stay ahead of the code
    // below, since `found` and `more` are null in this mode.
    if (mode == eval_mode::check) {
        *mask = pin == 0 ? 1 : 0;
        return TAVIK_OK;
    }
    uint32_t cached_mask = 0;
    CHECK_RC(st_get_mask_int_from_cache(module, &cached_mask));
    // The pin is active low, so 1 means quiet. A quiet module is still examined when its cache
    // holds an unreported reason; only a high pin together with an empty cached mask ends the work
    // here.
    if (pin != 0 && cached_mask == 0)
        return TAVIK_OK;
    *found = carrier;
    return st_discover_int_info_gpios(module, cached_mask, mask, more);
}

// Boards without an interrupt pin per module report through information pins named after
// the module's slot on the management module's expanders.
tavik_status discover_int_modules_info_gpios(subsystem* root, subsystem* module, eval_mode mode,
                                             uint32_t* mask, i2c_dev** found) {
    // Rows for one slot may sit on more than one expander, so the whole device list is scanned and
    // the masks are joined.
    uint32_t all = 0;
    i2c_dev* last = nullptr;
    for (int32_t i = 0; root->i2c_devs_list && i < root->num_of_i2c_devs; ++i) {
        i2c_dev* dev = root->i2c_devs_list[i];
        if (!id_is_gpio_dev(dev))
            continue;
        uint32_t one = 0;
        CHECK_RC(id_reg_get_int_mask(dev, INT_MOD_INFO, module->slot.name, &one));
        if (one) {
            all |= one;
            last = dev;
        }
    }
    *mask = all;
    if (mode == eval_mode::check)
        return TAVIK_OK;
    *found = last;
    if (all)
        st_clean_int(module, all);
    return TAVIK_OK;
}

// Evaluates one module, cheapest exclusion first: a module whose presence change was already
// collected reports nothing, a new presence change is reported alone, and a module that is not
// present is not asked for interrupts. Callers in check mode pass null for `found` and `more`, so
// these are written only when collecting.
tavik_status get_module_int_com(subsystem* root, subsystem* module, eval_mode mode, uint32_t* mask,
                                i2c_dev** found, uint8_t* more) {
    *mask = 0;
    if (mode == eval_mode::collect) {
        *found = nullptr;
        *more = 0;
    }
    if (module->presence_collected)
        return TAVIK_OK;
    uint8_t changed = 0;
    auto detachable = uint8_t(module->slot.is_detachable & 0xFF);
    CHECK_RC(check_present_status_for_gpio_ind(root, module->slot.name, detachable, module->status.is_present,
                                               0, &changed));
    if (changed) {
        *mask = ST_INT_MODULE_PRESENCE;
        // Only a change that goes into the list counts as collected: the check after the
        // poll leaves it for the next poll to report.
        if (mode == eval_mode::collect)
            module->presence_collected = 1;
        TAVIK_LOG_D("-D- Present status changed: %s, present was collected = %d\n", text(module->hier_name),
                    module->presence_collected);
        return TAVIK_OK;
    }
    if (module->status.is_present != 1)
        return TAVIK_OK;
    tavik_status rc = discover_int_modules_gpios(root, module, mode, mask, found, more);
    // TAVIK_MISS_GPIO_INFO means that no interrupt pin could be found for the slot, which selects
    // the information pins instead. Other failures go straight to the caller.
    if (rc == TAVIK_MISS_GPIO_INFO)
        rc = discover_int_modules_info_gpios(root, module, mode, mask, found);
    return rc;
}

tavik_status get_modules_interrupts(subsystem* root, st_int_info* out, uint32_t max, int32_t* count,
                                    gpio_queue* reread, uint8_t* more) {
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        subsystem* module = root->subsystems_list[i];
        if (!module)
            continue;
        uint32_t mask = 0;
        i2c_dev* found = nullptr;
        uint8_t pending = 0;
        CHECK_RC(get_module_int_com(root, module, eval_mode::collect, &mask, &found, &pending));
        *more |= pending;
        // The carrier is queued even when the mask came out 0, because the module's GPIO was
        // handled and the pin may have changed since.
        if (found)
            reread->add(found);
        if (!mask)
            continue;
        // Each module adds at most one entry, so the size check in st_get_interrupts already keeps
        // this limit from being reached; it guards the array for any other caller.
        if (uint32_t(*count) >= max)
            return TAVIK_BAD_NUM_OF_SUBSYSTEMS;
        out[*count] = {mask, module->shndl};
        ++*count;
    }
    return TAVIK_OK;
}

// Decides between TAVIK_OK and TAVIK_MORE_INTS from three sources in turn: the flag raised while
// handling modules, the active state of the first-level GPIO, and each module in check mode. It
// relies on the GPIOs having been read again just before, otherwise it would judge the state from
// before the handling.
tavik_status check_non_handled_int(subsystem* root, uint8_t more) {
    if (more) {
        TAVIK_LOG_D("Handled interrupt from one of the subsystems\n");
        return TAVIK_MORE_INTS;
    }
    int_comps comps;
    uint8_t active = 0;
    CHECK_RC(id_reg_get_all_int_comp_info(root->first_int_gp, comps.list.data(), &comps.count, &active,
                                          ST_INT_MAX_COMPS));
    if (active) {
        TAVIK_LOG_D("Handled INT from 1st level GP\n");
        return TAVIK_MORE_INTS;
    }
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        subsystem* module = root->subsystems_list[i];
        if (!module)
            continue;
        uint32_t mask = 0;
        CHECK_RC(get_module_int_com(root, module, eval_mode::check, &mask, nullptr, nullptr));
        if (mask) {
            TAVIK_LOG_D("Handled INT from 2nd level GPIOs\n");
            return TAVIK_MORE_INTS;
        }
    }
    return TAVIK_OK;
}

}  // namespace

// Runs the poll in an order that matters: read the management GPIOs, handle and list the modules,
// update the second-level interrupt caches, wait if fans were cleaned, read the carriers and then
// the first-level GPIO again, and finally check what is left. TAVIK_MORE_INTS is not a failure:
// `out` and `count` are complete, and the caller should poll again.
tavik_status st_get_interrupts(subsystem* root, st_int_info* out, uint32_t max, int32_t* count,
                               uint32_t int_mode) {
    CHECK_PARAM(root);
    CHECK_PARAM(out);
    CHECK_PARAM(count);
    *count = 0;
    // Both sides are widened to 64 bits because `max` is unsigned and the number of subsystems is
    // signed; a direct comparison would turn a negative number into a huge one.
    if (int64_t(max) < int64_t(root->num_of_subsystems)) {
        TAVIK_LOG_E("Maximum number of subsystems (%d) is less than number of subsystems (%d)\n", int(max),
                    int(root->num_of_subsystems));
        return TAVIK_BAD_PARAMS;
    }
    if (!root->first_int_gp) {
        TAVIK_LOG_E(
            "The MGMT on this subsystem does not support interrupt or has not been configured to do that\n");
        return TAVIK_UNSUPPORTED_INT;
    }
    int_comps comps;
    CHECK_RC(read_int_gpios_of_mgmt(root, int_mode, &comps));
    gpio_queue reread;
    uint8_t more = 0;
    CHECK_RC(get_modules_interrupts(root, out, max, count, &reread, &more));
    CHECK_RC(update_int_cache_on_mgmt(root, comps));
    for (int32_t i = 0; i < *count; ++i) {
        if (out[i].mask & ST_INT_FAN_SPEED) {
            // The fan controllers need this long to settle on their new speed windows.
            tavik::host().sleep_us(50000);
            // One wait covers the fans of all listed modules, so the first match is enough.
            break;
        }
    }
    CHECK_RC(read_full_gpios(reread.list.data(), reread.count));
    CHECK_RC(read_full_gpios(&root->first_int_gp, 1));
    return check_non_handled_int(root, more);
}

tavik_status init_interrupts_gpio(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (!subsys->first_int_gp)
        return TAVIK_OK;
    int_comps comps;
    CHECK_RC(read_int_gpios_of_mgmt(subsys, ST_INT_MODE_READ_ALL, &comps));
    // The second-level reads come after the first-level GPIO was cached, so it is read once more
    // to cache the state that follows them. With no components, as in a dry run, that second read
    // is left out.
    if (comps.count > 0)
        CHECK_RC(read_full_gpios(&subsys->first_int_gp, 1));
    return TAVIK_OK;
}

// A record without a first-level GPIO is not set up for interrupts and answers TAVIK_OK untouched.
// The first expander that fails ends the loop, so those after it are not armed.
tavik_status set_int_masks(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (!subsys->first_int_gp)
        return TAVIK_OK;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (id_is_gpio_dev(dev))
            CHECK_RC(id_set_int_masks(dev));
    }
    return TAVIK_OK;
}
