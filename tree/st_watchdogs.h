#pragma once

// The management board's hardware watchdogs as the tree serves them (checking a set-up,
// keeping devices open, kicking, counters, timeouts), and two small per-board queries: the
// board's LPC CPLD and a device by catalogue id.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;

constexpr uint32_t WD_MAX_TIMER_VALUE = 147;

// One watchdog's set-up; a set-up is four of them, entry i for watchdog i + 1.
struct wd_config {
    uint32_t hw_action;
    uint32_t sw_action;
    uint8_t timer_value;  // at most WD_MAX_TIMER_VALUE
    uint8_t inc_thresh;
    uint8_t valid;
    uint8_t spare;
};
constexpr int WD_CONFIG_ENTRIES = 4;

tavik_status st_watchdog_config(subsystem* subsys, const wd_config* config);
tavik_status st_watchdog_enable(subsystem* subsys, uint32_t mask, uint8_t keep_open, uint8_t unused);
tavik_status st_watchdog_disable(subsystem* subsys, uint32_t mask);
tavik_status st_get_watchdogs_capability(subsystem* subsys, uint8_t* count, int32_t* cap1, int32_t* cap2,
                                         int32_t* cap3, int32_t* cap4);
tavik_status st_clear_watchdog(subsystem* subsys, uint32_t index, uint32_t value);
tavik_status st_get_watchdog_counter(subsystem* subsys, uint32_t index, uint8_t* counter);
tavik_status st_modify_watchdog_timer(subsystem* subsys, uint32_t index, uint8_t timeout);
tavik_status st_subsystem_presence_force(subsystem* subsys, uint32_t value);
// Closes every watchdog device the record keeps open.
void st_release_watchdogs(subsystem* subsys);

// The first own device whose catalogue id has `id` as its low byte; TAVIK_BAD_PARAMS when
// none has.
tavik_status st_find_int_dev_by_id(subsystem* subsys, uint32_t id, i2c_dev** out);
