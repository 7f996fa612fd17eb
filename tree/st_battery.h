#pragma once

// Charge mode of one or all battery units, and the battery test: the stages of the
// catalogue's table run one after the other on a unit, each writing its register, then
// polling its read-back, its fault pattern and its handler until one of them ends it or its
// poll budget is spent.

#include <cstdint>

#include "common/status.h"

struct subsystem;
struct i2c_dev;
struct bbu_test_stage;

// Stage results besides 0: TAVIK_TIMEOUT_ERROR (12) when neither the read-back nor the
// handler matched within the budget, TAVIK_BBU_TEST_FAULT (97) when the fault pattern was seen.

tavik_status st_charge_set_i2c_dev_battery(subsystem* subsys, i2c_dev* dev, uint32_t mode, uint8_t unused);
// The first battery device of every module gets the mode (with 100 for the driver's byte);
// a module with more than two battery devices answers TAVIK_ERROR.
tavik_status st_charge_set_all_battery(subsystem* root, uint32_t mode);

// The test of one battery device (type 58) of the tree; `work` is required and not read.
// The unit's hosting supply reports bad health: the test runs all the same, after a notice.
// One test runs at a time in the process: another one meanwhile answers TAVIK_ERROR.
tavik_status st_run_battery_test(subsystem* root, i2c_dev* dev, int32_t threshold, void* work);
// Tests the battery devices of the present modules whose hosting supply is healthy, at most
// `max`; `count` says how many were tested. The first failing test's status, else
// TAVIK_EXCEED_PRE_ALLOCATED_MEM once `max` were tested, else 0.
tavik_status st_run_all_batteries_test(subsystem* root, uint8_t unused, int32_t threshold, uint32_t max,
                                       void* work, int32_t* count);
// The stages on the unit's VPD device `dev`; the result of the first failing stage, gated
// by the next stages' fault status, else 0. A stage whose write step fails ends the test with
// that step's status. A stop asked for (st_battery_test_stop) ends the test within a slice of
// its current wait (BBU_TEST_SLEEP_SLICE_US), or before its next stage, with
// TAVIK_INCOMPLETE_MISSION, and ends the test of all units after the unit it stopped.
tavik_status st_run_dev_battery_test(subsystem* root, i2c_dev* dev, int32_t threshold, bbu_test_stage* stages,
                                     uint32_t num_of_stages, void* work);

// The longest sleep of a poll's wait: a wait of a minute is slept in slices of a second.
constexpr uint32_t BBU_TEST_SLEEP_SLICE_US = 1000000;

// Asks the running battery test to stop (the termination signal `sig`), or withdraws the
// request (0). Safe in a signal handler.
void st_battery_test_stop(int sig);
// The signal that asked the battery test to stop, or 0.
int st_battery_test_stop_signal();

// What one device's test keeps while its stages run.
struct bbu_test_state {
    bbu_test_stage* stage = nullptr;
    uint32_t polls = 0;
    uint8_t unused = 0;
    i2c_dev* dev = nullptr;
    int32_t threshold = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    tavik_status status = TAVIK_OK;  // of the last handler call or match step
};

// The write step of the current stage: read with the register's packet error code, (value AND
// mask) OR pattern, write back. A read that fails or whose code never holds: TAVIK_CR_ERROR,
// nothing written.
tavik_status battery_test_set_action(i2c_dev* dev, bbu_test_state* state);
// The read-back and fault step of the current stage.
tavik_status battery_test_match_action(i2c_dev* dev, bbu_test_state* state);
// One poll of the current stage: its handler, its match step, the poll count and the
// poll-due bit. The sequencer calls it after each polling period.
void battery_sigalrm_handler(bbu_test_state* state);
