// Stand-ins for the calls of the tree's open, close and bus resets into parts not built
// yet. Each answers the same in and out of a dry run. One line each: the call, its answer,
// and the issue that replaces it. The high-availability ones come with the LED and HA
// work (with st_is_other_cpu_reset and st_is_other_cpu_powered_off), the interrupt ones
// with the interrupts and watchdogs.
//
// clang-format off
//   init_ha                        0                                              (HA)
//   set_int_masks                  0                                              (interrupts)
//   init_interrupts_gpio           0                                              (interrupts)
//   st_get_other_cpu_present       0, absent: only this CPU is known              (HA)
//   st_set_other_cpu_reset         0, the other CPU's reset state unchanged       (HA)
//   st_set_other_cpu_power_on      0, the other CPU's power state unchanged       (HA)
//   st_get_slot_number             0                                              (HA)
//   init_master_indications        0                                              (HA)
//   st_get_cmdif_hndl              null handle                                    (chip pass-through)
//   st_get_fru                     TAVIK_UNSUPPORTED_FEATURE                      (module power)
//   st_set_presence_status         TAVIK_UNSUPPORTED_FEATURE, nothing stored      (module power)
//   st_get_fan_direction_by_index  TAVIK_UNSUPPORTED_FEATURE, output untouched    (thresholds, resets)
// clang-format on

#include "tree/st_open_standins.h"

#include "common/log.h"
#include "tree/st_device_services.h"
#include "tree/subsystem.h"

tavik_status init_ha(subsystem* subsys) {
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

tavik_status init_master_indications(subsystem* subsys) {
    CHECK_PARAM(subsys);
    return TAVIK_OK;
}

tavik_status st_get_cmdif_hndl(subsystem* subsys, void** handle) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(handle);
    *handle = nullptr;
    return TAVIK_OK;
}

tavik_status st_get_fru(subsystem* subsys, fru_block_fields** blocks, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(blocks);
    CHECK_PARAM(count);
    return TAVIK_UNSUPPORTED_FEATURE;
}

tavik_status st_set_presence_status(subsystem* subsys, uint8_t present) {
    CHECK_PARAM(subsys);
    (void)present;
    return TAVIK_UNSUPPORTED_FEATURE;
}

tavik_status st_get_fan_direction_by_index(subsystem* subsys, uint32_t fan_index, int32_t* direction) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(direction);
    (void)fan_index;
    return TAVIK_UNSUPPORTED_FEATURE;
}
