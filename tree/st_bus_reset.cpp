#include "tree/st_bus_reset.h"

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "drivers/driver_records.h"
#include "tree/st_dev_init.h"
#include "tree/st_device_services.h"
#include "tree/st_ha.h"
#include "tree/st_reg_pins.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {

constexpr const char* kResetPin = "I2C_RESET";
constexpr uint32_t kHighestDeviceHandle = 0xFFFF;

bool has_bus_reset_devs(const subsystem* subsys) {
    for (const i2c_dev* dev : subsys->bus_reset_devs)
        if (dev)
            return true;
    return false;
}

// Pulses the reset pin of every listed bus-reset CPLD; `reset` counts the CPLDs pulsed,
// so the caller can tell a list of multiplexers only (which resets nothing) from a reset.
tavik_status reset_bus_devs(subsystem* subsys, int* reset) {
    *reset = 0;
    for (i2c_dev* dev : subsys->bus_reset_devs) {
        if (!dev)
            continue;
        uint32_t type = 0;
        CHECK_RC(id_get_type(dev, &type));
        switch (type) {
        case CPLD_TOR:
        case CPLD_TOR_42:
        case CPLD_SWITCH_BRD:
            CHECK_RC(id_reg_set_pin(dev, kResetPin, RESET, 0));
            CHECK_RC(id_reg_set_pin(dev, kResetPin, RESET, 1));
            ++*reset;
            break;
        case CPLD_MUX1:
        case CPLD_MUX2:
        case CPLD_MUX3:
            // Multiplexer CPLDs take no reset pulse.
            break;
        default:
            return TAVIK_NOT_EXIST_DEV;
        }
    }
    return TAVIK_OK;
}

tavik_status pulse_reset_gpio(i2c_dev* gpio) {
    CHECK_RC(id_reg_set_out_pin_by_comp(gpio, kResetPin, 0));
    CHECK_RC(id_reg_set_out_pin_by_comp(gpio, kResetPin, 1));
    return TAVIK_OK;
}

// The bus-reset GPIO of the board when it is there to drive: 19 when the board has none or
// its module is out.
tavik_status present_reset_gpio(subsystem* subsys, i2c_dev** gpio) {
    if (!subsys->bus_reset_gp)
        return TAVIK_NOT_EXIST_DEV;
    uint8_t present = 0;
    CHECK_RC(id_get_present(subsys->bus_reset_gp, &present));
    if (!present)
        return TAVIK_NOT_EXIST_DEV;
    *gpio = subsys->bus_reset_gp;
    return TAVIK_OK;
}

tavik_status reset_by_gpio(subsystem* subsys) {
    i2c_dev* gpio = nullptr;
    CHECK_RC(present_reset_gpio(subsys, &gpio));
    CHECK_RC(pulse_reset_gpio(gpio));
    CHECK_RC(st_clean_switches_cache(subsys));
    // The reset also dropped the power GPIOs' outputs; setting them up again is worth
    // trying, but a failure there must not keep the bus from the second pulse.
    (void)st_cleanup_power_gpios_and_init(subsys);
    CHECK_RC(pulse_reset_gpio(gpio));
    CHECK_RC(st_clean_switches_cache(subsys));
    CHECK_RC(st_cleanup_i2c_gpios(subsys));
    return TAVIK_OK;
}

// The tree whose recovery flag guards `subsys`: its own context, else the nearest
// ancestor's.
TreeContext* recovery_context(const subsystem* subsys) {
    for (const subsystem* s = subsys; s; s = s->parent)
        if (s->tree)
            return s->tree;
    return nullptr;
}

}  // namespace

tavik_status st_is_supporting_reset_i2c(subsystem* subsys) {
    CHECK_PARAM(subsys);
    if (subsys->bus_reset_gp || subsys->bus_reset_devs[0])
        return TAVIK_OK;
    return TAVIK_UNSUPPORTED_SYS;
}

tavik_status st_reset_bus(subsystem* subsys) {
    CHECK_PARAM(subsys);
    int reset = 0;
    CHECK_RC(reset_bus_devs(subsys, &reset));
    return TAVIK_OK;
}

tavik_status st_reset_i2c(subsystem* subsys) {
    CHECK_PARAM(subsys);
    CHECK_RC(st_is_supporting_reset_i2c(subsys));
    int reset = 0;
    if (has_bus_reset_devs(subsys))
        CHECK_RC(reset_bus_devs(subsys, &reset));
    // The catalogue lists only CPLD multiplexers as bus-reset devices on some boards, and
    // those are skipped: then the bus has not been reset yet and the GPIO must do it.
    if (reset == 0) {
        if (!subsys->bus_reset_gp)
            return TAVIK_UNSUPPORTED_SYS;
        CHECK_RC(reset_by_gpio(subsys));
    }
    if (subsys->ha_enabled) {
        // The reset dropped the lines to the other CPU; drive them back to the levels held.
        if (subsys->other_cpu_reset)
            CHECK_RC(st_set_other_cpu_reset(subsys, st_other_cpu_reset_level(subsys)));
        if (subsys->other_cpu_pwr_off)
            CHECK_RC(st_set_other_cpu_power_on(subsys, 1));
    }
    return TAVIK_OK;
}

tavik_status st_reset_i2c_nopower_change(subsystem* subsys) {
    CHECK_PARAM(subsys);
    CHECK_RC(st_is_supporting_reset_i2c(subsys));
    i2c_dev* gpio = nullptr;
    CHECK_RC(present_reset_gpio(subsys, &gpio));
    CHECK_RC(pulse_reset_gpio(gpio));
    return TAVIK_OK;
}

tavik_status st_cleanup_power_gpios_and_init(subsystem* subsys) {
    CHECK_PARAM(subsys);
    for (i2c_dev* dev : subsys->st_pwr_gpios) {
        if (!dev)
            break;
        CHECK_RC(id_cleanup_gpio_cache(dev));
        CHECK_RC(id_reg_init(dev));
        CHECK_RC(id_reg_up_out(dev, 1));
        CHECK_RC(id_reg_up_out(dev, 0));
    }
    return TAVIK_OK;
}

tavik_status st_reset_after_stuck_i2c(subsystem* subsys, uint8_t check_children) {
    CHECK_PARAM(subsys);
    subsystem* board = subsys->parent;
    switch (subsys->slot.subsystem_type) {
    case SUBSYS_ZM114:
    case SUBSYS_QD_X86_MGMT:
    case SUBSYS_ZM164:
    case SUBSYS_ZM180:
        board = subsys;
        break;
    default:
        break;
    }
    if (!board)
        return TAVIK_I2C_BUS_IS_STUCK;
    if (check_children) {
        for (int32_t i = 0; board->subsystems_list && i < board->num_of_subsystems; ++i) {
            subsystem* child = board->subsystems_list[i];
            if (!child || !child->status.is_present || child->status.is_fatal ||
                com_is_bus_reset_excluded(child->slot.subsystem_type))
                continue;
            tavik_status rc = test_fw_stuck(child);
            if (rc == TAVIK_ASIC_FW_STUCK)
                child->status.is_fatal = 1;
            TAVIK_LOG_D("%s %s bus %d kernel rc=%d\n", __func__, child->slot.name ? child->slot.name : "",
                        child->bus_num, rc);
        }
    }
    CHECK_RC(st_reset_i2c_nopower_change(board));
    TAVIK_LOG_N("I2C bus stuck and reset at access to %s", subsys->slot.name ? subsys->slot.name : "");
    return TAVIK_OK;
}

tavik_status st_i2c_test_and_recover(subsystem* subsys, i2c_dev* dev, uint32_t dhndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev);
    if (dhndl > kHighestDeviceHandle)
        return TAVIK_OK;
    // Every record of a built tree carries its context. One without (a record put together
    // by hand) has no flag to guard against a recovery inside the recovery, so it is not
    // recovered at all: the failed transfer answers its own failure.
    TreeContext* ctx = recovery_context(subsys);
    if (!ctx || ctx->bus_recovery_running)
        return TAVIK_OK;
    if (com_check_bus_stuck(subsys) != TAVIK_I2C_BUS_IS_STUCK)
        return TAVIK_OK;
    subsystem* board = subsys->parent ? subsys->parent : subsys;
    ++subsys->bus_fail_count;
    ++dev->bus_fail_count;
    ctx->bus_recovery_running = true;
    tavik_status rc = st_reset_i2c_nopower_change(board);
    ctx->bus_recovery_running = false;
    CHECK_RC(rc);
    if (com_check_bus_stuck(subsys) == TAVIK_I2C_BUS_IS_STUCK)
        return TAVIK_I2C_BUS_IS_STUCK;
    return TAVIK_I2C_RECOVERED_AFTER_HANG;
}

tavik_status st_clean_switches_cache(subsystem* subsys) {
    CHECK_PARAM(subsys);
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i)
        if (subsys->i2c_devs_list[i])
            (void)id_switch_clean_cashe(subsys->i2c_devs_list[i]);
    return TAVIK_OK;
}

tavik_status st_cleanup_i2c_gpios(subsystem* subsys) {
    CHECK_PARAM(subsys);
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (id_is_gpio_dev(dev))
            CHECK_RC(id_cleanup_gpio_cache(dev));
    }
    return TAVIK_OK;
}
