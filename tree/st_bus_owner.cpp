/*
 * Takes and gives up mastership of the chassis I2C bus through a pin, finds which switch a bus
 * hangs on, removes switch devices, locates the device that carries a pin, and works a hardware
 * semaphore. Taking mastership records in the subsystem that the pin was written, and the release
 * acts only on that record, so it has to come second. Switch removal counts the subsystem's switch
 * entries down as it goes. The remaining functions are answers chosen by subsystem type or by the
 * bits of a reset mode.
 */
#include "tree/st_bus_owner.h"

#include <cstring>

#include "access/bus/kernel_client.h"
#include "access/device/gpio_pins.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "drivers/driver_records.h"
#include "tree/st_pins.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

constexpr const char* kMasterPin = "I_AM_MASTER";
// The kernel client that sits on the chassis tree's address of the other management board.
constexpr uint16_t kDummyClientBus = 2;
constexpr uint8_t kDummyClientAddr = 0x48;
// The line cards' switch kernel device.
constexpr uint8_t kCardSwitchAddr = 0x61;

constexpr uint32_t kSemaphoreReg = 0xF0308;
// The limit is a number of reads with no sleep between them, so the time it covers depends on the
// speed of the bus.
constexpr int kSemaphoreReads = 500;

bool is_mgmt_board(uint32_t type) {
    return type == SUBSYS_ZM164 || type == SUBSYS_ZM180;
}

// These cards do not carry the pin themselves: it is read and set on their parent.
bool is_line_card_with_master_pin(uint32_t type) {
    return type == SUBSYS_ZM160 || type == SUBSYS_ZM162 || type == SUBSYS_ZM178;
}

// CPLDs read their pins themselves; an expander read through the cache must have one.
bool presence_needs_no_route(uint32_t type) {
    switch (type) {
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MEZZ:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
        return true;
    default:
        return false;
    }
}

// The presence list has two more CPLD types, CPLD_SWITCH_BRD and CPLD_SW_BRD2; for a module
// interrupt those two pass through the cache check of route_to_gpio.
bool int_module_needs_no_route(uint32_t type) {
    switch (type) {
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MEZZ:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
        return true;
    default:
        return false;
    }
}

// Sets "I_AM_MASTER" of `owner` unless it reads 1 already. *set 1 when it was written.
tavik_status take_master_pin(subsystem* owner, tavik_status* set_rc, bool* set) {
    *set = false;
    // Two results come back: the return value covers the read, *set_rc the write. *set_rc means
    // something only when *set is true, and *set is true even if the write failed.
    uint8_t value = 0;
    CHECK_RC(st_common_get_pin_real_val(owner, kMasterPin, &value));
    if (value == 1)
        return TAVIK_OK;
    *set_rc = st_common_set_pin(owner, kMasterPin, 1);
    *set = true;
    return TAVIK_OK;
}

}  // namespace

tavik_status obtain_i2c_chassis_master_mode(subsystem* subsys) {
    CHECK_PARAM(subsys);
    const uint32_t type = subsys->slot.subsystem_type;
    tavik_status set_rc = TAVIK_OK;
    bool set = false;
    if (is_mgmt_board(type)) {
        // Only the removal matters; a client that is not there is fine.
        com_delete_one_device_from_vbus(kDummyClientBus, kDummyClientAddr);
        CHECK_RC(take_master_pin(subsys, &set_rc, &set));
        // A pin that already reads 1 was not taken by this call, so the flag is not raised and a
        // later release does not drop it on that account.
        if (!set)
            return TAVIK_OK;
        TAVIK_LOG_N("%s i2c tree bus master mode set rc %d\n", __func__, set_rc);
        // Recorded whatever the write returned, so a release also clears the pin after a write
        // that was reported as failed.
        subsys->status.master_mode_obtained = 1;
        return set_rc;
    }
    if (is_line_card_with_master_pin(type)) {
        // The pin belongs to the parent, while the flag below is kept on the card.
        CHECK_PARAM(subsys->parent);
        CHECK_RC(take_master_pin(subsys->parent, &set_rc, &set));
        if (!set)
            return TAVIK_OK;
        TAVIK_LOG_D("%s %s i2c tree bus master mode set rc %d\n", __func__, text(subsys->slot.name), set_rc);
        subsys->status.master_mode_obtained = 1;
        return set_rc;
    }
    return TAVIK_OK;
}

tavik_status release_i2c_chassis_master_mode(subsystem* subsys) {
    CHECK_PARAM(subsys);
    // Only a management board that wrote the pin gives it back. Line cards answer TAVIK_OK here
    // and their parent's pin stays as it is.
    if (!is_mgmt_board(subsys->slot.subsystem_type) || !subsys->status.master_mode_obtained)
        return TAVIK_OK;
    tavik_status rc = st_common_set_pin(subsys, kMasterPin, 0);
    TAVIK_LOG_N("%s i2c tree bus master mode released\n", __func__);
    return rc;
}

// A type outside the list is an ordinary answer of 0, not an error.
tavik_status is_led_red_to_yellow_converted(const subsystem* subsys, uint8_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_ZM164:
    case SUBSYS_ZM160:
    case SUBSYS_ZM161:
    case SUBSYS_TOLVEK_FAN:
    case SUBSYS_ZM162:
    case SUBSYS_ZM163:
    case SUBSYS_ZM180:
    case SUBSYS_ZM178:
    case SUBSYS_ZM179:
        *out = 1;
        break;
    default:
        *out = 0;
        break;
    }
    return TAVIK_OK;
}

// The status code is the answer: TAVIK_OK means yes, and TAVIK_UNSUPPORTED_SUBSYS means no rather
// than a failure.
tavik_status is_uid_cpld_control(const subsystem* subsys) {
    CHECK_PARAM(subsys);
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_ZM180:
    case SUBSYS_ZM177:
    case SUBSYS_ZM175:
    case SUBSYS_ZM176:
    case SUBSYS_ZM174:
        return TAVIK_OK;
    default:
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
}

// Looks for the switch whose bus range holds `bus`, here first and then up the parents. If
// ST_SWITCH_VBUSES were 8, an entry with first_vbus 10 would cover buses 10 to 17.
tavik_status get_upper_switch_id(const subsystem* subsys, uint32_t bus, uint32_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    for (uint32_t i = 0; i < subsys->num_of_switches && i < ST_MAX_SWITCHES; ++i) {
        const st_switch_entry& e = subsys->switches[i];
        if (bus >= e.first_vbus && bus < e.first_vbus + ST_SWITCH_VBUSES) {
            *out = e.switch_id;
            return TAVIK_OK;
        }
    }
    // The top of the tree has no switch above it, so a bus it does not list gets id 0 with
    // TAVIK_OK.
    if (!subsys->parent) {
        *out = 0;
        return TAVIK_OK;
    }
    // Only the bus a subsystem itself hangs on can belong to a switch of its parent; another
    // unlisted bus is an error, and searching on would hide it.
    if (bus != subsys->bus_num) {
        TAVIK_LOG_E("The current bus id (%d)was not found in the subsystem bus ids and its not main (%d)\n",
                    bus, subsys->bus_num);
        return TAVIK_INT_ERROR;
    }
    return get_upper_switch_id(subsys->parent, bus, out);
}

tavik_status st_remove_switch_devices(subsystem* subsys) {
    CHECK_PARAM(subsys);
    const bool dry = st_is_dryrun(subsys);
    // A dry run leaves the count alone as well, so the tree still lists its switches.
    if (dry)
        return TAVIK_OK;
    const uint32_t count =
        subsys->num_of_switches < ST_MAX_SWITCHES ? subsys->num_of_switches : ST_MAX_SWITCHES;
    // Runs from the last entry down and lowers the count after each success. With three entries
    // and a failure at index 1 the count is 2, so a repeated call resumes at that entry. The index
    // is signed because an unsigned one would never fall below 0.
    for (int i = static_cast<int>(count) - 1; i >= 0; --i) {
        const st_switch_entry& e = subsys->switches[i];
        TAVIK_LOG_D("%s: i = %d %s (up-to %d), switch id = %#x, upper_switch_id = %#x rem = %d dryrun = %d\n",
                    __func__, i, text(subsys->hier_name), subsys->num_of_switches, e.switch_id,
                    e.upper_switch_id, subsys->status.removed_switch, dry);
        CHECK_RC(st_remove_switch_device(subsys, e.switch_id, e.upper_switch_id));
        --subsys->num_of_switches;
    }
    return TAVIK_OK;
}

tavik_status st_remove_switch_device(subsystem* subsys, uint32_t switch_id, uint32_t upper_id) {
    (void)switch_id, (void)upper_id;
    CHECK_PARAM(subsys);
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_ZM160:
    case SUBSYS_ZM161:
    case SUBSYS_ZM162:
    case SUBSYS_ZM163:
    case SUBSYS_ZM178:
    case SUBSYS_ZM179:
        // The caller lowers the count only after this returns, so the last entry still passes the
        // test. The device is found by the card's own bus and a fixed address, not by the two ids,
        // and the result of the deletion is ignored.
        if (subsys->num_of_switches > 0)
            com_delete_one_device_from_vbus(subsys->bus_num, kCardSwitchAddr);
        break;
    default:
        break;
    }
    return TAVIK_OK;
}

tavik_status route_to_gpio(i2c_dev* dev, uint8_t use_cache) {
    CHECK_PARAM(dev);
    // Sets no route: it only insists that a cached read has a filled cache. Any value other than 1
    // means the cache is not used, and there is nothing to check.
    if (use_cache != 1)
        return TAVIK_OK;
    uint8_t cached = 0;
    CHECK_RC(id_is_input_gpio_cached(dev, &cached));
    if (!cached) {
        const char* name = nullptr;
        id_get_hier_name(dev, &name);
        TAVIK_LOG_E(
            "The cache of GPIO %s is not updated, It should have been read before accessing its cache.\n",
            text(name));
        return TAVIK_INT_ERROR;
    }
    return TAVIK_OK;
}

// Walks the subsystem's devices that have pins until one answers for `pin_name`, which is matched
// as a component name. `value` may be null only for ST_GPIO_FIND_DEV and `device_out` only for
// ST_GPIO_PRESENCE. With no device list, or none that answers, the result is TAVIK_MISS_GPIO_INFO.
tavik_status st_gpio_access_int(subsystem* subsys, const char* pin_name, uint8_t* value, uint32_t access,
                                i2c_dev** device_out, uint8_t use_cache) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(pin_name);
    CHECK_PARAM(access == ST_GPIO_FIND_DEV || value);
    CHECK_PARAM(access == ST_GPIO_PRESENCE || device_out);
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (!id_has_pins_dev(dev))
            continue;
        const char* dev_name = nullptr;
        id_get_hier_name(dev, &dev_name);
        TAVIK_LOG_D("st_gpio_access: %s i2c_dev_name = %s, i2c_dev = %s, gpio_access = %d\n",
                    text(subsys->slot.name), pin_name, text(dev_name), access);
        const uint32_t type = dev->dev_info.type;
        switch (access) {
        // 2 stands for no answer: a device that leaves it at 2 passes the search to the next one,
        // and the caller finds 2 if nobody knew. The breaks leave the switch, not the loop.
        case ST_GPIO_PRESENCE:
            *value = 2;
            if (id_reg_find_comp_with_type(dev, pin_name, PRESENT) != TAVIK_OK)
                break;
            if (!presence_needs_no_route(type))
                CHECK_RC(route_to_gpio(dev, use_cache));
            CHECK_RC(id_reg_get_present(dev, pin_name, value));
            TAVIK_LOG_D("PRESENT for \"%s\" is %#x\n", pin_name, *value);
            if (*value != 2)
                return TAVIK_OK;
            break;
        // The first device that has the pin settles the search; a failed read is returned rather
        // than tried on another device.
        case ST_GPIO_INT_MODULE:
            if (id_reg_find_comp_with_type(dev, pin_name, INT_MODULE) != TAVIK_OK)
                break;
            if (!int_module_needs_no_route(type))
                CHECK_RC(route_to_gpio(dev, use_cache));
            CHECK_RC(id_reg_get_pin_val_by_comp_and_type(dev, pin_name, INT_MODULE, value));
            *device_out = dev;
            return TAVIK_OK;
        // Only the device is wanted: the pin's name is dropped and `value` is not touched.
        case ST_GPIO_FIND_DEV: {
            const char* pin = nullptr;
            if (id_reg_get_pin_by_comp(dev, pin_name, &pin) != TAVIK_OK)
                break;
            *device_out = dev;
            return TAVIK_OK;
        }
        default:
            TAVIK_LOG_E("st_gpio_access: unsupported gpio access type: %d\n", access);
            return TAVIK_INT_ERROR;
        }
    }
    return TAVIK_MISS_GPIO_INFO;
}

tavik_status st_gpio_access(subsystem* subsys, const char* pin_name, uint8_t* value, uint32_t access,
                            i2c_dev** device_out) {
    return st_gpio_access_int(subsys, pin_name, value, access, device_out, 0);
}

// Locking writes nothing: a read that returns bit 0 clear counts as the lock taken, and a set bit
// means it is held. Unlocking writes four zero bytes without checking who holds it.
tavik_status st_lock_release_hw_sem(subsystem* subsys, uint8_t lock) {
    CHECK_PARAM(subsys);
    if (!subsys->sem_dev) {
        TAVIK_LOG_E("Unknown semaphore device on subsystem %s\n", text(subsys->slot.name));
        return TAVIK_INT_ERROR;
    }
    if (!lock) {
        const uint8_t zero[4] = {};
        return id_write_addr(subsys->sem_dev, kSemaphoreReg, zero, sizeof(zero));
    }
    for (int i = 0; i < kSemaphoreReads; ++i) {
        uint8_t bytes[4] = {};
        // A failed read ends the attempt at once; only a held semaphore is tried again.
        CHECK_RC(id_read_addr(subsys->sem_dev, kSemaphoreReg, bytes, sizeof(bytes)));
        // The register arrives in the CPU's own byte order.
        uint32_t word = 0;
        std::memcpy(&word, bytes, sizeof(word));
        TAVIK_LOG_D("Read semaphore %d: %#x\n", i, word);
        if ((word & 1) == 0)
            return TAVIK_OK;
    }
    TAVIK_LOG_E("Failed to lock the semaphore of subsystem %s\n", text(subsys->slot.name));
    return TAVIK_TIMEOUT_SEM_LOCKED;
}

tavik_status get_other_cpu_main_sw(subsystem* subsys, uint8_t* out) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(out);
    i2c_dev* main_sw = nullptr;
    CHECK_RC(st_db_find_int_dev(subsys, "MAIN_SW", &main_sw));
    uint8_t addr = 0;
    // The two addresses form a pair: 0x76 gives 0x77, and any other address gives 0x76.
    CHECK_RC(id_get_slv_addr(main_sw, &addr));
    *out = addr == 0x76 ? 0x77 : 0x76;
    return TAVIK_OK;
}

// Only logs and answers TAVIK_OK; leaving the module out is up to the caller.
tavik_status st_report_problematic_module(const char* name) {
    TAVIK_LOG_E("\"%s\" seems to be problematic module, please replace it, until then it will be ignored.\n",
                text(name));
    return TAVIK_OK;
}

// Bit 1 marks a mode that carries a power state and bit 0 is that state. Power 1 gives 3 for the
// listed types and 1 for others; higher bits of `power` are dropped.
uint8_t st_make_reset_mode(uint32_t subsystem_type, uint8_t power) {
    switch (subsystem_type) {
    case SUBSYS_ZM114_23:
    case SUBSYS_ZM164_64:
    case SUBSYS_ZM180_88:
        return static_cast<uint8_t>(2 | (power & 1));
    default:
        return static_cast<uint8_t>(power & 1);
    }
}

bool st_is_reset_mode_with_power(uint8_t mode) {
    return (mode & 2) != 0;
}

tavik_status st_power_mode_from_reset_mode(uint8_t mode, uint8_t* out) {
    CHECK_PARAM(out);
    // Mode 3 gives 1 and mode 2 gives 0. Mode 1 is refused because its bit 1 is clear, and `out`
    // is left alone.
    if (!st_is_reset_mode_with_power(mode)) {
        TAVIK_LOG_E("Could not get  power mode from the reset mode %#x, the bit %#x is not light\n", mode, 2);
        return TAVIK_INT_ERROR;
    }
    *out = mode & 1;
    return TAVIK_OK;
}

// A type that passes the blade check gets 0; the others get 2, the power-carrying form with power
// bit 0.
uint8_t st_reset_mode_of_type(uint32_t subsystem_type) {
    return st_check_blade_type(subsystem_type) == TAVIK_OK ? 0 : 2;
}
