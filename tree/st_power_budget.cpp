/*
 * Walks the root's direct children twice over, once to add up the watts of the healthy supplies
 * and once to check that no present supply is unhealthy. Both walks take the type from st_ps_type
 * and the health byte from the parent's pin, and leave its meaning to ps_health_is_good, since its
 * polarity depends on the type. A missing child list counts as empty.
 */
#include "tree/st_power_budget.h"

#include <initializer_list>

#include "common/enums.h"
#include "common/log.h"
#include "common/small_helpers.h"
#include "tree/st_device_services.h"
#include "tree/st_ps_readings.h"
#include "tree/subsystem.h"

tavik_status st_get_system_supplied_power(subsystem* root, uint32_t* watts) {
    CHECK_PARAM(root);
    CHECK_PARAM(watts);
    *watts = 0;
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        subsystem* ps = root->subsystems_list[i];
        if (!ps || !ps->status.is_present)
            continue;
        const uint32_t type = st_ps_type(ps);
        // Status byte 0 serves only to learn whether the type has a figure, so other children are
        // skipped before a pin is read.
        if (ps_supplied_watts(type, 0) < 0)
            continue;
        uint8_t health = 0;
        CHECK_RC(st_get_parent_ps_health(ps, &health));
        if (!ps_health_is_good(type, health))
            continue;
        uint8_t data = 0;
        // For other types data stays 0 and has no effect on the figure.
        if (ps_reads_dig_status(type)) {
            TAVIK_LOG_D("st_get_system_supplied_power %s\n", text(ps->slot.name));
            CHECK_RC(st_read_ps_dig_status(ps, &data));
            TAVIK_LOG_D("st_get_system_supplied_power %s data=%x\n", text(ps->slot.name), data);
        }
        *watts += static_cast<uint32_t>(ps_supplied_watts(type, data));
    }
    return TAVIK_OK;
}

tavik_status st_is_all_ps_good_health(subsystem* root, uint8_t* all_good) {
    CHECK_PARAM(root);
    CHECK_PARAM(all_good);
    *all_good = 0;
    for (int32_t i = 0; root->subsystems_list && i < root->num_of_subsystems; ++i) {
        subsystem* ps = root->subsystems_list[i];
        if (!ps || !ps->status.is_present)
            continue;
        const uint32_t type = st_ps_type(ps);
        if (!one_of(type, {8, 32, 41, 51, 55, 58, 67, 69, 91, 99}))
            continue;
        uint8_t health = 0;
        CHECK_RC(st_get_parent_ps_health(ps, &health));
        // An unhealthy supply is an answer, not an error: the status is TAVIK_OK and all_good
        // keeps its 0.
        if (!ps_health_is_good(type, health))
            return TAVIK_OK;
    }
    *all_good = 1;
    return TAVIK_OK;
}
