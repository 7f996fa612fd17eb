/*
 * Sets the charge mode of battery units and runs a table of test stages on them. The two test
 * entry points find a battery device and the supply hosting its unit, then pass the battery's
 * companion device to st_run_dev_battery_test, which writes, checks and polls one stage after
 * another. Stage status bytes are changed while a test runs, so the stages come from a copy of the
 * catalogue's table. Two process-wide atomics steer it: one admits a single test at a time, the
 * other carries a stop request that stays in force until 0 is stored.
 */
#include "tree/st_battery.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "access/bus/com.h"
#include "access/bus/sysfs_dev.h"
#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "host/host.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {

// Stage status bits: matched, poll due; the loop ends on any of 0xE1.
constexpr uint8_t kMatched = 0x01;
constexpr uint8_t kPollDue = 0x02;
// 0xE1 is the matched bit plus 0x20, 0x40 and 0x80. A fault status of 0x20 or 0x40 copied into the
// stage's status therefore ends its polling, while poll due (0x02) alone keeps it going.
constexpr uint8_t kEndBits = 0xE1;
// Fault status of a row that lets the next stage run after a failure, or skips it.
constexpr uint8_t kRunAfterFailure = 0x01;
constexpr uint8_t kRunAfterFailureToo = 0x20;
constexpr uint8_t kSkipAfterFailure = 0x40;
constexpr uint8_t kChargeModeByte = 100;
constexpr uint32_t kBatteriesPerModule = 2;

// The test holds the unit's registers between its stages: one at a time in the process.
std::atomic<bool> g_test_running{false};

// Set from a signal handler, read by the sequencer between its polls.
std::atomic<int> g_stop_signal{0};
// An atomic built on a lock could deadlock if the signal arrived while the interrupted thread held
// that lock.
static_assert(std::atomic<int>::is_always_lock_free, "the stop request is set in a signal handler");

bool stop_asked() {
    return g_stop_signal.load() != 0;
}

// A poll's wait, a minute in the "test done" stages, slept a slice at a time: a stop asked for
// meanwhile is taken within a slice, and the units are put back while the operator still waits.
// False when a stop cut the wait short.
bool wait_unless_stopped(uint32_t us) {
    // A wait of 2,500,000 us sleeps 1 s, 1 s and 0.5 s, looking for a stop before each slice and
    // once more at the end. A wait of 0 sleeps nothing and just reports whether a stop is pending.
    while (us > 0) {
        if (stop_asked())
            return false;
        const uint32_t slice = std::min(us, BBU_TEST_SLEEP_SLICE_US);
        tavik::host().sleep_us(slice);
        us -= slice;
    }
    return !stop_asked();
}

// Holds the running flag for the length of a scope, so every return path of the test gives it
// back. exchange returns the old value: only the caller that turned false into true has taken_
// set, and a refused one leaves the flag of the running test alone. A copy would clear the flag a
// second time, hence no copying.
class TestSlot {
public:
    TestSlot() : taken_(!g_test_running.exchange(true)) {}
    ~TestSlot() {
        if (taken_)
            g_test_running.store(false);
    }
    TestSlot(const TestSlot&) = delete;
    TestSlot& operator=(const TestSlot&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

const char* text_or_empty(const char* s) {
    return s ? s : "";
}

const char* slot_name(const subsystem* s) {
    return s && s->slot.name ? s->slot.name : "";
}

// Low byte first: {0x34, 0x12} gives 0x1234. After a one-byte read into a zeroed buffer the high
// byte is 0.
uint16_t word_of(const uint8_t* buf) {
    return static_cast<uint16_t>(buf[0] | (buf[1] << 8));
}

// The length goes to the bus as the table row gives it, so a read-back or fault row must not ask
// for more than the two bytes of the buffer. Whatever the bus error was, the caller sees
// TAVIK_CR_ERROR.
tavik_status read_reg(i2c_dev* dev, const bbu_stage_action& act, uint16_t* value) {
    uint8_t buf[2] = {};
    tavik_status rc = com_bus_read(dev, dev->mfile, act.offset, buf, act.length, dev->dev_info.slave_addr,
                                   static_cast<uint8_t>(act.attr));
    if (rc != TAVIK_OK)
        return TAVIK_CR_ERROR;
    *value = word_of(buf);
    return TAVIK_OK;
}

// A register the write step changes some bits of and writes back, read with its packet error
// code (it comes in the same transfer): a unit that stops driving the bus reads 0xFF, which
// must not go back to it. A bad code is read again; after the raw read's attempts the step
// fails with TAVIK_CR_ERROR. A dry-run tree reads zeros, as com_bus_read answers for it.
tavik_status read_reg_whole(i2c_dev* dev, const bbu_stage_action& act, uint16_t* value) {
    uint8_t buf[2] = {};
    const uint32_t length = std::min<uint32_t>(act.length, sizeof(buf));
    if (!com_is_dev_simulated(dev) && sysfs_read_checked(dev, buf, length, dev->dev_info.slave_addr,
                                                         static_cast<uint8_t>(act.attr)) != TAVIK_OK)
        return TAVIK_CR_ERROR;
    *value = word_of(buf);
    return TAVIK_OK;
}

// The stage's result from its end status: the poll-due bit says nothing about the outcome.
tavik_status stage_result(const bbu_stage_cond& cond) {
    // With a fault status of 0x20, an end status of 0x22 loses its poll-due bit and equals 0x20, a
    // fault; 0x02 becomes 0 and is a timeout. The matched bit is tested first and wins over the
    // rest.
    if (cond.status & kMatched)
        return TAVIK_OK;
    if ((cond.status & ~(kMatched | kPollDue)) == cond.fault_status)
        return TAVIK_BBU_TEST_FAULT;
    return TAVIK_TIMEOUT_ERROR;
}

// The tree's own copy of a stage table, whose status bytes the test changes.
bbu_test_stage* tree_stages(subsystem* root, const bbu_test_stage* table, uint32_t count,
                            std::vector<bbu_test_stage>* local) {
    // The table's address is the key of the tree's copy, so units of one tree that share a table
    // share its status bytes too. Without a tree the stages live in `local`, which the caller must
    // keep alive until the test has returned.
    if (root && root->tree) {
        auto& copy = root->tree->state_for<std::vector<bbu_test_stage>>(table, table, table + count);
        return copy.data();
    }
    local->assign(table, table + count);
    return local->data();
}

// The supply hosting the battery unit of `companion`, or null.
subsystem* hosting_supply(const i2c_dev* companion) {
    // The battery's unit depends on the supply that hosts it. A missing link anywhere on the way
    // gives null, which both callers turn into TAVIK_INT_ERROR.
    const subsystem* unit = companion ? companion->parent_subsystem : nullptr;
    return unit ? unit->depended_on : nullptr;
}

bool is_battery(i2c_dev* dev) {
    return id_support_battery(dev) == TAVIK_OK && dev->dev_info.type == SBS_BBU;
}

}  // namespace

// `subsys` is checked for null and otherwise not used. The last byte does reach the driver call,
// in spite of its name.
tavik_status st_charge_set_i2c_dev_battery(subsystem* subsys, i2c_dev* dev, uint32_t mode, uint8_t unused) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev);
    return id_charge_battery(dev, mode, unused);
}

// Stops at the first module that fails; modules handled before it keep the new mode. Modules
// without a battery are passed over, and a tree with none answers TAVIK_OK.
tavik_status st_charge_set_all_battery(subsystem* root, uint32_t mode) {
    CHECK_PARAM(root);
    subsystem** children = nullptr;
    int32_t count = 0;
    CHECK_RC(st_get_children_list(root, &children, &count));
    tavik_status rc = TAVIK_OK;
    for (int32_t i = 0; i < count; ++i) {
        if (!children[i])
            continue;
        uint32_t hndls[kBatteriesPerModule] = {};
        int32_t found = 0;
        int32_t listed = 0;
        CHECK_RC(st_get_devs_for_capabilities(children[i], DEV_CAP_BATTERY, kBatteriesPerModule, hndls,
                                              &found, &listed));
        if (listed == 0)
            continue;
        i2c_dev* dev = nullptr;
        CHECK_RC(st_get_i2c_dev_by_hndl(children[i], hndls[0], &dev));
        rc = id_charge_battery(dev, mode, kChargeModeByte);
        CHECK_RC(rc);
    }
    return rc;
}

// Does no more than an atomic store, as it runs in a signal handler. The request outlives the test
// it stopped: until 0 is stored, a new test ends before its first stage.
void st_battery_test_stop(int sig) {
    g_stop_signal.store(sig);
}

int st_battery_test_stop_signal() {
    return g_stop_signal.load();
}

tavik_status battery_test_set_action(i2c_dev* dev, bbu_test_state* state) {
    CHECK_PARAM(dev && state && state->stage);
    bbu_test_stage& stage = *state->stage;
    const bbu_stage_action& w = stage.cond.write;
    // A stage without a write register only observes, which counts as a successful write step.
    if (w.length == 0)
        return TAVIK_OK;
    uint16_t value = 0;
    CHECK_RC(read_reg_whole(dev, w, &value));
    // The mask names the bits to keep, the pattern the bits to set. With value 0x1234, mask 0xFF7F
    // and pattern 0x0080 the result is 0x12B4, sent as 0xB4 then 0x12, the order word_of reads.
    const uint16_t next = static_cast<uint16_t>((value & w.mask) | w.pattern);
    TAVIK_LOG_N("%s(%d) stage %s read=0x%04x write=0x%04x\n", __func__, __LINE__, text_or_empty(stage.banner),
                value, next);
    const uint8_t buf[2] = {static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)};
    return com_bus_write(dev, dev->mfile, w.offset, buf, w.length, dev->dev_info.slave_addr,
                         static_cast<uint8_t>(w.attr));
}

tavik_status battery_test_match_action(i2c_dev* dev, bbu_test_state* state) {
    CHECK_PARAM(dev && state && state->stage);
    bbu_test_stage& stage = *state->stage;
    bbu_stage_cond& cond = stage.cond;
    // With nothing to read there is nothing to wait for: the stage is matched at once and the
    // sequencer never enters its polling loop.
    if (cond.readback.length == 0 && cond.fault.length == 0) {
        cond.status = kMatched;
        return TAVIK_OK;
    }
    uint16_t value = 0;
    if (cond.readback.length != 0) {
        CHECK_RC(read_reg(dev, cond.readback, &value));
        // The count rises after the match step, so the check before the loop and the first poll
        // are logged, and a long wait does not fill the log.
        if (state->polls == 0) {
            TAVIK_LOG_N("%s(%d) stage %s read_back=0x%04x expected=0x%04x\n", __func__, __LINE__,
                        text_or_empty(stage.banner), value, cond.readback.pattern);
        }
        // The read-back is judged before the fault register and returns, so a unit showing both
        // counts as matched. Pattern bits outside the mask could never compare equal.
        if ((value & cond.readback.mask) == cond.readback.pattern) {
            cond.status = kMatched;
            return TAVIK_OK;
        }
    }
    if (cond.fault.length != 0) {
        CHECK_RC(read_reg(dev, cond.fault, &value));
        // When neither pattern is seen the status stays as it was, which is why the sequencer
        // clears it before each check.
        if ((value & cond.fault.mask) == cond.fault.pattern)
            cond.status = cond.fault_status;
    }
    return TAVIK_OK;
}

void battery_sigalrm_handler(bbu_test_state* state) {
    if (!state || !state->stage)
        return;
    bbu_test_stage& stage = *state->stage;
    // The handler works on the stage's own condition, so an end bit it sets there reaches the
    // sequencer's loop. Its return code is then replaced by that of the match step.
    if (stage.handler)
        state->status = stage.handler(state->dev, &stage.cond, &state->threshold);
    state->status = battery_test_match_action(state->dev, state);
    // Counted even when the read failed, so a unit that stops answering still uses up its poll
    // budget and the loop ends.
    state->polls++;
    stage.cond.status |= kPollDue;
    TAVIK_LOG_D("%s(%d) signal_count=%d status 0x%02x\n", __func__, __LINE__, state->polls,
                stage.cond.status);
}

tavik_status st_run_dev_battery_test(subsystem* root, i2c_dev* dev, int32_t threshold, bbu_test_stage* stages,
                                     uint32_t num_of_stages, void* work) {
    CHECK_PARAM(root && dev && stages && work);
    TestSlot slot;
    if (!slot.taken()) {
        TAVIK_LOG_E("%s: a battery test is running already\n", __func__);
        return TAVIK_ERROR;
    }
    TAVIK_LOG_N("%s(%d) %s %d %x %d\n", __func__, __LINE__, text_or_empty(dev->dev_info.name), dev->fs_bus,
                dev->dev_info.slave_addr, dev->bus_type);
    bbu_test_state state;
    tavik_status previous = TAVIK_OK;
    tavik_status first_failure = TAVIK_OK;
    for (uint32_t i = 0; i < num_of_stages; ++i) {
        if (stop_asked())
            return TAVIK_INCOMPLETE_MISSION;
        bbu_test_stage& stage = stages[i];
        // After a failed stage, the next row's fault status decides: 0x40 skips the row and leaves
        // `previous` unchanged, so the row after it is judged by the same failure; 0x01 or 0x20
        // runs it; other values end the test. Once such a stage matches, later rows run ungated,
        // but first_failure is still what the caller gets.
        if (previous == TAVIK_TIMEOUT_ERROR || previous == TAVIK_BBU_TEST_FAULT) {
            const uint8_t gate = stage.cond.fault_status;
            if (gate == kSkipAfterFailure)
                continue;
            if (gate != kRunAfterFailure && gate != kRunAfterFailureToo)
                break;
        }
        state = bbu_test_state{};
        state.stage = &stage;
        state.dev = dev;
        state.threshold = threshold;
        // A stage without a period gets no polls and is decided by the one check after its write.
        // Five polls of 2,000,000 us allow about 10 s.
        const uint32_t budget = stage.cond.period_us != 0 ? stage.cond.polls : 0;

        // The stage copy may still hold the status of an earlier run, whose matched bit would end
        // this one at once.
        stage.cond.status = 0;
        // A stage whose setting never reached the unit would test nothing: the test ends there,
        // and its caller puts the unit back as on any other way out.
        if (const tavik_status written = battery_test_set_action(dev, &state); written != TAVIK_OK) {
            TAVIK_LOG_N("%s(%d) stage %s write failed rc=%d\n", __func__, __LINE__,
                        text_or_empty(stage.banner), written);
            return written;
        }
        tavik_status rc = battery_test_match_action(dev, &state);
        // Makes the loop start with a wait. Each poll sets the bit again, since a round without it
        // would spin with no sleep and no count.
        stage.cond.status |= kPollDue;
        while (state.polls < budget && !(stage.cond.status & kEndBits) && !stop_asked()) {
            if (stage.cond.status & kPollDue) {
                stage.cond.status = 0;
                if (!wait_unless_stopped(stage.cond.period_us))
                    break;
                battery_sigalrm_handler(&state);
                rc = state.status;
            }
        }
        // A stop overrides even a stage that just matched, and a stage cut short is not recorded
        // as a timeout.
        if (stop_asked())
            return TAVIK_INCOMPLETE_MISSION;
        previous = stage_result(stage.cond);
        if (previous != TAVIK_OK && first_failure == TAVIK_OK)
            first_failure = previous;
        TAVIK_LOG_N("%s(%d) condition %s status 0x%02x signal_count=%d rc=%d rc1 = %d\n", __func__, __LINE__,
                    (stage.cond.status & kMatched) ? "matched" : "not matched", stage.cond.status,
                    state.polls, previous, rc);
    }
    return first_failure;
}

tavik_status st_run_battery_test(subsystem* root, i2c_dev* dev, int32_t threshold, void* work) {
    CHECK_PARAM(root && dev && work);
    subsystem* unit = dev->parent_subsystem;
    if (!unit)
        return TAVIK_INT_ERROR;
    subsystem_devs_info desc{};
    CHECK_RC(get_subsystem_devs_info(unit, &desc));
    if (!desc.bbu_stages || desc.num_of_bbu_stages == 0 || id_support_battery(dev) != TAVIK_OK)
        return TAVIK_INT_ERROR;
    subsystem* ps = hosting_supply(dev->companion);
    // The device must belong to a unit with stages and have the battery capability, but the
    // registers are those of its companion, which also leads to the supply.
    if (!ps)
        return TAVIK_INT_ERROR;
    uint8_t health = 0;
    CHECK_RC(st_get_parent_ps_health(ps, &health));
    if (health == 0) {
        TAVIK_LOG_N("%s subsystem %s host subsystem %s health=%d\n", __func__, slot_name(unit), slot_name(ps),
                    health);
    }
    std::vector<bbu_test_stage> local;
    bbu_test_stage* stages = tree_stages(root, desc.bbu_stages, desc.num_of_bbu_stages, &local);
    return st_run_dev_battery_test(root, dev->companion, threshold, stages, desc.num_of_bbu_stages, work);
}

tavik_status st_run_all_batteries_test(subsystem* root, uint8_t, int32_t threshold, uint32_t max, void* work,
                                       int32_t* count) {
    CHECK_PARAM(root && work && count);
    *count = 0;
    subsystem** children = nullptr;
    int32_t num = 0;
    CHECK_RC(st_get_children_list(root, &children, &num));
    tavik_status result = TAVIK_OK;
    for (int32_t c = 0; c < num; ++c) {
        if (stop_asked())
            return TAVIK_INCOMPLETE_MISSION;
        subsystem* unit = children[c];
        if (!unit || !st_is_present(unit))
            continue;
        subsystem_devs_info desc{};
        CHECK_RC(get_subsystem_devs_info(unit, &desc));
        if (!desc.bbu_stages || desc.num_of_bbu_stages == 0)
            continue;
        i2c_dev** devs = nullptr;
        int32_t num_devs = 0;
        CHECK_RC(st_get_devs_list(unit, &devs, &num_devs));
        for (int32_t d = 0; d < num_devs; ++d) {
            i2c_dev* dev = devs[d];
            if (!dev || !is_battery(dev))
                continue;
            // A battery without a companion or hosting supply ends the whole run, whereas an
            // unhealthy or unreadable supply below only skips its battery and leaves `count` as it
            // is.
            if (!dev->companion)
                return TAVIK_INT_ERROR;
            subsystem* ps = hosting_supply(dev->companion);
            if (!ps)
                return TAVIK_INT_ERROR;
            uint8_t health = 0;
            tavik_status rc = st_get_parent_ps_health(ps, &health);
            if (rc != TAVIK_OK || health == 0) {
                TAVIK_LOG_E("%s subsystem %s host subsystem %s rc=%d health=%d\n", __func__, slot_name(unit),
                            slot_name(ps), rc, health);
                continue;
            }
            std::vector<bbu_test_stage> local;
            bbu_test_stage* stages = tree_stages(root, desc.bbu_stages, desc.num_of_bbu_stages, &local);
            rc = st_run_dev_battery_test(root, dev->companion, threshold, stages, desc.num_of_bbu_stages,
                                         work);
            // Failed and stopped tests count as well. With `max` 2 and two healthy batteries, the
            // second test brings the count to 2 and the answer is TAVIK_EXCEED_PRE_ALLOCATED_MEM,
            // unless a test failed, whose status goes first.
            ++*count;
            if (rc == TAVIK_INCOMPLETE_MISSION)
                return rc;
            if (rc != TAVIK_OK && result == TAVIK_OK)
                result = rc;
            if (static_cast<uint32_t>(*count) >= max)
                return result != TAVIK_OK ? result : TAVIK_EXCEED_PRE_ALLOCATED_MEM;
        }
    }
    return result;
}
