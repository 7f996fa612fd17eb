// Stand-ins for the calls of the tree's open, close and bus resets into parts not built
// yet. Each answers the same in and out of a dry run. One line each: the call, its answer,
// and the issue that replaces it.
//
// clang-format off
//   init_fan_controller            0, no controller assigned                      (board set-up)
//   st_gpio_hacks                  0                                              (board set-up)
//   init_ha                        0                                              (HA)
//   init_int_dev                   0                                              (interrupts)
//   st_update_gpios_info           0                                              (device init)
//   set_int_masks                  0                                              (interrupts)
//   init_interrupts_gpio           0                                              (interrupts)
//   st_init_i2c_devs               0                                              (device init)
//   st_post_init_i2c_devs          0                                              (device init)
//   st_attach_i2c_devs_in_kernel   0                                              (device init)
//   test_fw_stuck                  0, no ASIC firmware stuck                      (device init)
//   st_update_detachable_i2c_devs  kinds 0, 17, 32 present; kind 2 by the second
//                                  stream; kind 1 keeps 1                         (device init)
//   st_get_other_cpu_present       0, absent: only this CPU is known              (HA)
//   st_set_other_cpu_reset         0, the other CPU's reset state unchanged       (HA)
//   st_set_other_cpu_power_on      0, the other CPU's power state unchanged       (HA)
//   st_get_slot_number             0                                              (HA)
//   st_get_cmdif_hndl              null handle                                    (chip pass-through)
//   st_get_system_consumed_power   TAVIK_UNSUPPORTED_SUBSYS, output untouched     (module power)
//   st_get_subsystem_delta_power_consumption  TAVIK_UNSUPPORTED_FEATURE           (module power)
//   st_set_presence_status         TAVIK_UNSUPPORTED_FEATURE, nothing stored      (module power)
//   st_get_asic_idx                TAVIK_UNSUPPORTED_FEATURE                      (ASIC indexes)
// clang-format on

#include "tree/st_open_standins.h"

#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

tavik_status init_fan_controller(subsystem* subsys, const fan_ctrl_info* ctrls, uint32_t num_ctrls,
                                 const fan_info* fans, uint32_t num_fans, const hosted_slot_row* hosted,
                                 uint32_t num_hosted) {
    (void)ctrls, (void)num_ctrls, (void)fans, (void)num_fans, (void)hosted, (void)num_hosted;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_gpio_hacks(subsystem* subsys, const init_gpio_row* rows, uint32_t count) {
    (void)rows, (void)count;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status init_ha(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status init_int_dev(subsystem* subsys, const qsfp_temp_row* rows, uint32_t count) {
    (void)rows, (void)count;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_update_gpios_info(subsystem* subsys, const gpio_topology* rows, uint32_t count) {
    (void)rows, (void)count;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status set_int_masks(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status init_interrupts_gpio(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_init_i2c_devs(subsystem* subsys, uint8_t mode) {
    (void)mode;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_post_init_i2c_devs(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_attach_i2c_devs_in_kernel(subsystem* subsys, uint8_t mode) {
    (void)mode;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status test_fw_stuck(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_update_detachable_i2c_devs(subsystem* subsys, uint8_t enable_i2c_access, uint8_t mode) {
    (void)enable_i2c_access, (void)mode;
    CHECK_PARAM(subsys);
    for (int32_t i = 0; i < subsys->num_of_i2c_devs && subsys->i2c_devs_list; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        switch (id_is_detachable(dev)) {
        case DEV_FIXED:
        case DEV_FIXED_17:
        case DEV_FIXED_32:
            id_set_present(dev, 1);
            break;
        case 1:
            break;
        case DEV_ON_SECOND_BUS:
            id_set_present(dev, subsys->mfile2 ? 1 : 0);
            if (subsys->mfile2)
                id_set_mfile(dev, subsys->mfile2);
            break;
        default:
            TAVIK_LOG_E("Illegal is_detachble filed (%d) on i2c_dev %s\n", id_is_detachable(dev),
                        dev->dev_info.name ? dev->dev_info.name : "");
            return TAVIK_INT_ERROR;
        }
    }
    return TAVIK_OK;
}

tavik_status st_get_other_cpu_present(subsystem* subsys, uint8_t* present) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(present);
    *present = 0;
    return TAVIK_OK;
}

tavik_status st_set_other_cpu_reset(subsystem* subsys, uint8_t value) {
    (void)value;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_set_other_cpu_power_on(subsystem* subsys, uint8_t value) {
    (void)value;
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_get_slot_number(subsystem* subsys, uint8_t* slot) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(slot);
    *slot = 0;
    return TAVIK_OK;
}

tavik_status st_get_cmdif_hndl(subsystem* subsys, void** handle) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(handle);
    *handle = nullptr;
    return TAVIK_OK;
}

tavik_status st_get_system_consumed_power(subsystem* root, uint32_t* watts) {
    CHECK_PARAM(root);
    CHECK_PARAM(watts);
    return TAVIK_UNSUPPORTED_SUBSYS;
}

tavik_status st_get_subsystem_delta_power_consumption(subsystem* subsys, int32_t* delta) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(delta);
    return TAVIK_UNSUPPORTED_FEATURE;
}

tavik_status st_set_presence_status(subsystem* subsys, uint8_t present) {
    CHECK_PARAM(subsys);
    (void)present;
    return TAVIK_UNSUPPORTED_FEATURE;
}

tavik_status st_get_asic_idx(subsystem* subsys, uint8_t* index) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(index);
    return TAVIK_UNSUPPORTED_FEATURE;
}
