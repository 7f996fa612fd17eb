// The interrupt service loop on simulated chassis, a few notifications at a time: the PRELLIX
// set-up and doorbell of TALVORN, leaf, spine and fan events on TOLVEK_648, slave mode, the
// receive's bus-error report, forged and failed receives, the termination steps, a signal
// during the worker's set-up, and the failures of the start-up, of the registration and of the
// steps after it.

#include "cli/irq_loop.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "access/bus/netlink_irq.h"
#include "cli/loops.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/adt7470.h"
#include "sim/chips/prellix.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::ChassisOptions;
using tavik::sim::NetlinkRequest;
using tavik::sim::SimNetlink;

struct TurnLimit {
    explicit TurnLimit(uint32_t n) { loop_set_turn_limit(n); }
    ~TurnLimit() { loop_set_turn_limit(0); }
};

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A chassis, the loop run on it for as many receives as the test queued, and what it printed.
struct IrqLoop {
    explicit IrqLoop(const char* system, const ChassisOptions& options = {}) {
        EXPECT_TRUE(tavik::sim::build_chassis(s.sim, tavik::sim::chassis_type(system), chassis, options));
    }
    void event(const char* label, uint8_t status, uint32_t nr = 0) {
        s.sim.netlink().push(SYS_IRQ_NL_INTERRUPT, SimNetlink::event_payload(label, nr, status));
    }
    // Start-up, `turns` receives, the termination steps when asked, and the handle closed.
    std::string run(uint32_t turns, uint8_t mode = 0, int debug = 1, bool terminate = false) {
        TurnLimit limit(turns);
        tavik::test::DebugLevel level(debug);
        CapturedOutput capture;
        rc = irq_loop_start(mode);
        if (rc == TAVIK_OK) {
            if (after_start)
                after_start();
            irq_loop_work();
            if (terminate)
                irq_thread_termination(15);
            irq_loop_release();
        }
        return capture.out();
    }
    // The subscription messages (enable 0x14, disable 0x15 in the low byte of the type).
    std::vector<NetlinkRequest> subscriptions() {
        std::vector<NetlinkRequest> out;
        for (const NetlinkRequest& r : s.sim.netlink().requests())
            if ((r.type & 0xFF) == SYS_IRQ_NL_ENABLE || (r.type & 0xFF) == SYS_IRQ_NL_DISABLE)
                out.push_back(r);
        return out;
    }
    size_t sleeps_of(uint64_t us) const {
        const auto& all = s.sim.sleeps_us();
        return size_t(std::count(all.begin(), all.end(), us));
    }

    tavik::sim::SimScope s;
    tavik::sim::Chassis chassis;
    tavik_status rc = TAVIK_ERROR;
    std::function<void()> after_start;  // between the start-up and the worker
};

// TALVORN's root is the PRELLIX board: the loop initialises the microcontroller (block 8 with
// the byte 8 between start and stop), dumps it, and on a doorbell asks for the dirty blocks;
// the termination stops it once more and unregisters.
TEST(IrqLoop, PrellixSetUpDoorbellAndTermination) {
    IrqLoop t("TALVORN");
    auto prellix = std::dynamic_pointer_cast<tavik::sim::PrellixChip>(t.chassis.chips.at("/PRELLIX"));
    ASSERT_NE(prellix, nullptr);
    prellix->dirty[0] = 0x05;
    prellix->dirty[31] = 0x80;
    t.event("doorbell", 1);
    const std::string out = t.run(1, 0, 0, true);
    ASSERT_EQ(t.rc, TAVIK_OK);
    // At debug level 0 the dump, the dirty bitmap and the termination line are all it prints.
    tavik::test::expect_golden("TALVORN/irq_loop_doorbell.stdout", out);

    EXPECT_EQ(prellix->start_inits(), 1);
    EXPECT_EQ(prellix->stop_values(), (std::vector<uint8_t>{0, 0}));
    bool wrote_block8 = false;
    for (const auto& r : prellix->requests()) {
        const auto& f = r.frame;
        // The write frame: command, block id, length, data.
        if (f.size() >= 4 && f[1] == 8 && f[2] == 1 && f[3] == 8)
            wrote_block8 = true;
    }
    EXPECT_TRUE(wrote_block8);
    const auto requests = t.s.sim.netlink().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().type, SYS_IRQ_NL_UNREGISTER);
    EXPECT_EQ(t.s.sim.netlink().open_sockets(), 0u);
}

TEST(IrqLoop, DoorbellWithoutDirtyBlocksPrintsNoDump) {
    struct Case {
        const char* what;
        bool asserted;
        bool dirty;
        int asked;  // dirty-list requests
        bool dump;
    };
    const Case cases[] = {
        {"asserted, dirty", true, true, 1, true},
        {"asserted, clean", true, false, 1, false},
        {"cleared", false, true, 0, false},
    };
    for (const Case& c : cases) {
        IrqLoop t("TALVORN");
        auto prellix = std::dynamic_pointer_cast<tavik::sim::PrellixChip>(t.chassis.chips.at("/PRELLIX"));
        if (c.dirty)
            prellix->dirty[3] = 0x10;
        t.event("doorbell", c.asserted ? 1 : 0);
        const std::string out = t.run(1);
        EXPECT_EQ(count_of(out, "Doorbel - dirty rc 0 dirty_block_num"), size_t(c.asked)) << c.what << "\n"
                                                                                          << out;
        // The PRELLIX dump before it has headers of its own.
        const size_t asked = out.find("Doorbel - dirty rc");
        const std::string after = asked == std::string::npos ? "" : out.substr(asked);
        EXPECT_EQ(count_of(after, "        +0          +4"), c.dump ? 1u : 0u) << c.what;
    }
}

// The main spine (signal 0x91) is subscribed when it comes and only unsubscribed when it goes;
// another card is refreshed and switched off when it goes, and sends nothing, never having
// been subscribed.
TEST(IrqLoop, LeafAndSpineCards) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, uint8_t>> events;  // label, status
        std::vector<uint16_t> sent;                           // subscription types
        bool refreshed;
        const char* slot;
        bool powered_after;
    };
    const Case cases[] = {
        {"main spine inserted", {{"spine01", 1}}, {0x2F14}, false, "S01", true},
        {"main spine inserted, removed",
         {{"spine01", 1}, {"spine01", 0}},
         {0x2F14, 0x2F15},
         false,
         "S01",
         true},
        {"leaf removed", {{"leaf12", 0}}, {}, true, "L12", false},
    };
    for (const Case& c : cases) {
        IrqLoop t("TOLVEK_648");
        for (const auto& [label, status] : c.events)
            t.event(label, status);
        const std::string out = t.run(uint32_t(c.events.size()));
        ASSERT_EQ(t.rc, TAVIK_OK) << out;
        std::vector<uint16_t> sent;
        for (const NetlinkRequest& r : t.subscriptions()) {
            sent.push_back(r.type);
            EXPECT_EQ(r.payload, std::vector<uint8_t>(4, 0)) << c.what;
        }
        EXPECT_EQ(sent, c.sent) << c.what;
        EXPECT_EQ(out.find("presence_change rc = 0") != std::string::npos, c.refreshed) << c.what << "\n"
                                                                                        << out;
        EXPECT_EQ(t.chassis.seats.at(c.slot)->pin_on, c.powered_after) << c.what;
    }
}

// The termination walks the leaf and spine cards: the one subscribed since is unsubscribed,
// the others send nothing; then the process unregisters and its socket closes.
TEST(IrqLoop, TerminationUnsubscribesTheCards) {
    IrqLoop t("TOLVEK_648");
    t.event("spine01", 1);
    const std::string out = t.run(1, 0, 0, true);
    EXPECT_EQ(out, "irq_thread_termination 15\n");
    std::vector<uint16_t> sent;
    for (const NetlinkRequest& r : t.subscriptions())
        sent.push_back(r.type);
    EXPECT_EQ(sent, (std::vector<uint16_t>{0x2F14, 0x2F15}));
    EXPECT_EQ(t.s.sim.netlink().requests().back().type, SYS_IRQ_NL_UNREGISTER);
    EXPECT_EQ(t.s.sim.netlink().open_sockets(), 0u);
}

// A fan module seated with its fans standing: the first fan is set to 60 % four times, 40 ms
// apart, then the handler gives up.
TEST(IrqLoop, FanModuleInsertedStandingIsPushedFourTimes) {
    IrqLoop t("TOLVEK_648");
    auto fan = std::dynamic_pointer_cast<tavik::sim::Adt7470>(t.chassis.chips.at("/FAN10/FAN"));
    ASSERT_NE(fan, nullptr);
    for (int i = 0; i < tavik::sim::Adt7470::kFans; ++i)
        fan->set_fan_rpm(i, 0);
    t.event("fan10", 1);
    t.s.sim.clear_sleeps();
    const std::string out = t.run(1);
    EXPECT_EQ(count_of(out, "/FAN10/FAN dhndl="), 4u) << out;
    EXPECT_EQ(count_of(out, "mi_set_fan_power rc=0 TAVIK_OK"), 4u) << out;
    // 20 ms before each reading and 20 ms after each setting but the last.
    EXPECT_EQ(t.sleeps_of(20000), 7u);

    // A turning fan is read once and listed.
    IrqLoop turning("TOLVEK_648");
    turning.event("fan10", 1);
    const std::string ok = turning.run(1);
    EXPECT_EQ(count_of(ok, "/FAN10/FAN dhndl="), 1u) << ok;
    EXPECT_EQ(count_of(ok, "mi_set_fan_power"), 0u) << ok;
    EXPECT_NE(ok.find("0 speed "), std::string::npos) << ok;
}

// In slave mode card events wait for the first mastership event; the card event after it is
// handled.
TEST(IrqLoop, SlaveModeIgnoresCardsUntilMastership) {
    IrqLoop t("TOLVEK_648");
    t.event("leaf12", 0);
    t.event("mgmt", 0);
    t.event("leaf12", 0);
    const std::string out = t.run(3, 1);
    EXPECT_EQ(count_of(out, "irq_handler_helper_remove_leaf_spine Dynamic unsubscribe"), 1u) << out;
    EXPECT_NE(out.find("master management out - gain mastership"), std::string::npos) << out;
    EXPECT_FALSE(t.chassis.seats.at("L12")->pin_on);
}

// The service's report of a bus error makes the loop probe the main bus and reset it when it
// is stuck; the other reports only say so.
TEST(IrqLoop, BusErrorReportResetsAStuckBus) {
    struct Case {
        uint16_t type;
        bool stuck;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {SYS_IRQ_NL_HANDLER_ERR, true, {"i2c bus is stuck", "i2c bus is reset"}},
        {SYS_IRQ_NL_HANDLER_ERR, false, {"i2c bus is not stuck"}},
        {SYS_IRQ_NL_RECOVERED, true, {"Handle system health"}},
    };
    for (const Case& c : cases) {
        IrqLoop t("TOLVEK_648");
        t.s.sim.netlink().push(c.type, {});
        // The open would fail on a stuck bus: it sticks once the loop runs.
        if (c.stuck)
            t.after_start = [&t] { t.s.sim.stick_bus(8); };  // the bus the stuck probe reads
        const std::string out = t.run(1);
        size_t at = 0;
        for (const std::string& l : c.lines) {
            at = out.find("-N- tavik: " + l + "\n", at);
            EXPECT_NE(at, std::string::npos) << l << "\n" << out;
        }
        const bool reset = std::find(c.lines.begin(), c.lines.end(), "i2c bus is reset") != c.lines.end();
        EXPECT_EQ(out.find("i2c bus is reset") != std::string::npos, reset) << out;
        EXPECT_EQ(t.sleeps_of(100000), 0u);
    }
}

// A message that does not come from the kernel is dropped whatever it says; a receive that
// fails (the service gone) waits 100 ms before the next.
TEST(IrqLoop, ForgedEventChangesNothingAndFailedReceiveWaits) {
    IrqLoop t("TOLVEK_648");
    std::vector<uint8_t> forged(NL_HDR_LEN, 0);
    const auto payload = SimNetlink::event_payload("leaf12", 0, 0);
    forged.insert(forged.end(), payload.begin(), payload.end());
    const uint32_t len = uint32_t(forged.size());
    const uint16_t type = SYS_IRQ_NL_INTERRUPT;
    memcpy(forged.data(), &len, 4);
    memcpy(forged.data() + 4, &type, 2);
    t.s.sim.netlink().push_raw(forged, 4243);
    t.s.sim.netlink().stop();
    const std::string out = t.run(1);
    EXPECT_TRUE(t.chassis.seats.at("L12")->pin_on);
    EXPECT_TRUE(t.subscriptions().empty());
    EXPECT_EQ(out.find("leaf_spine"), std::string::npos) << out;
    EXPECT_EQ(t.sleeps_of(100000), 1u);
}

size_t transfers_to(const tavik::sim::SimHost& sim, int bus, uint8_t addr) {
    size_t n = 0;
    for (const tavik::sim::Transfer& t : sim.transfers())
        n += t.bus == bus && !t.msgs.empty() && t.msgs[0].addr == addr;
    return n;
}

// A supply's alert on ZM154 walks to the supply's battery unit and asks for the alarms of the
// unit's alert device. That device is the unit's VPD record, whose type has no alarm words:
// the read is refused before anything reaches the bus, and nothing is printed. TOLVEK_648's
// supplies have no alert device: the handler stops there. No label prefix names the alert
// signals: a leaf number past the leaf range lands on them (242 is supply 1's, 243 supply
// 2's).
TEST(IrqLoop, SupplyAlertAsksItsBatteryUnitAndReadsNothing) {
    struct Case {
        const char* what;
        const char* system;
        const char* label;
        uint8_t status;
        const char* spec;
        size_t refused_reads;
    };
    const Case cases[] = {
        {"supply 1, alert on", "ZM154", "leaf134", 1, "spec=25", 1},
        {"supply 1, alert off", "ZM154", "leaf134", 0, "spec=24", 1},
        {"supply 2, alert on", "ZM154", "leaf135", 1, "spec=25", 1},
        {"no alert device", "TOLVEK_648", "leaf134", 1, "spec=25", 0},
    };
    for (const Case& c : cases) {
        IrqLoop t(c.system);
        t.event(c.label, c.status);
        t.after_start = [&t] { t.s.sim.clear_transfers(); };
        // Debug level 2 shows the refused read.
        const std::string out = t.run(1, 0, 2);
        ASSERT_EQ(t.rc, TAVIK_OK) << c.what;
        const size_t notice = out.find("-N- tavik: irq_handler_work_func hndl=");
        const size_t end = out.find("irq_handler_work_func terminated", notice);
        ASSERT_NE(notice, std::string::npos) << c.what;
        ASSERT_NE(end, std::string::npos) << c.what;
        const std::string handled = out.substr(notice, end - notice);
        EXPECT_NE(handled.find(c.spec), std::string::npos) << c.what << "\n" << handled;
        EXPECT_EQ(count_of(handled, "\n"), 1 + 2 * c.refused_reads) << c.what << "\n" << handled;
        EXPECT_EQ(count_of(handled, "CHECK_RC: id_get_alarms("), c.refused_reads) << c.what << "\n"
                                                                                  << handled;
        EXPECT_EQ(count_of(handled, "CHECK_RC: st_get_i2c_dev_alarms("), c.refused_reads) << c.what;
        for (const auto& [slot, unit] : t.chassis.batteries)
            EXPECT_EQ(transfers_to(t.s.sim, unit.bus, unit.addr), 0u) << c.what << " " << slot;
        for (const auto& [slot, supply] : t.chassis.supplies)
            EXPECT_EQ(transfers_to(t.s.sim, supply.bus, supply.addr), 0u) << c.what << " " << slot;
    }
}

// ASIC health on TOLVEK_648's main spine, once subscribed (its events come on its bus, 0x2F):
// only "good" on the signals whose low byte is 0x21 or 0xFF completes the card's power-on
// (the card opened again, its power pin left as it is); signal 32 ("asic") answers good or
// bad but is never acted on, nor is a bad health. No label prefix names signal 255: a leaf
// number past the leaf range lands on it.
TEST(IrqLoop, AsicHealthCompletesThePowerOnOnlyForGoodOnItsSignals) {
    constexpr uint32_t kSpineBus = 0x2F;
    struct Case {
        const char* what;
        const char* label;
        uint8_t status;
        const char* spec;
        bool completes;
    };
    const Case cases[] = {
        {"signal 255, good", "leaf147", 0, "spec=19", true},
        {"signal 255, bad", "leaf147", 1, "spec=20", false},
        {"signal 32, good", "asic", 1, "spec=19", false},
        {"signal 32, bad", "asic", 0, "spec=20", false},
    };
    // The spine's insertion alone, for the transfers it costs.
    IrqLoop base("TOLVEK_648");
    base.event("spine01", 1);
    base.after_start = [&base] { base.s.sim.clear_transfers(); };
    base.run(1);
    const size_t insertion = base.s.sim.transfer_count();

    for (const Case& c : cases) {
        IrqLoop t("TOLVEK_648");
        t.event("spine01", 1);
        t.event(c.label, c.status, kSpineBus);
        t.after_start = [&t] { t.s.sim.clear_transfers(); };
        const std::string out = t.run(2);
        ASSERT_EQ(t.rc, TAVIK_OK) << c.what << "\n" << out;
        EXPECT_NE(out.find(c.spec), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(count_of(out,
                           "irq_handler_helper_asic_health_event mi_set_module_power_on_complete rc = 0 "
                           "TAVIK_OK\n"),
                  c.completes ? 1u : 0u)
            << c.what << "\n"
            << out;
        if (c.completes) {
            EXPECT_GT(t.s.sim.transfer_count(), insertion) << c.what;
        } else {
            EXPECT_EQ(t.s.sim.transfer_count(), insertion) << c.what;
        }
        EXPECT_TRUE(t.chassis.seats.at("S01")->pin_on) << c.what;
    }
}

// Without the main bus the start-up fails whatever the debug level, with its status.
TEST(IrqLoop, StartUpWithoutTheMainBusFails) {
    tavik::sim::SimScope s;
    tavik::test::DebugLevel level(0);
    CapturedOutput capture;
    EXPECT_EQ(irq_work_thread_create(0), TAVIK_ERROR);
    EXPECT_EQ(capture.out(), "-IRQ- tavik: Failed to open \"/dev/i2c-1\" device\n");
}

// The kernel interrupt service refuses the registration (its socket, the bind or the register
// message): the worker says so whatever the debug level, receives nothing and the command
// answers the refusal.
TEST(IrqLoop, RefusedRegistrationAnswersItsStatus) {
    struct Case {
        const char* what;
        void (SimNetlink::*refuse)(int);
    };
    const Case cases[] = {
        {"socket", &SimNetlink::fail_socket},
        {"bind", &SimNetlink::fail_bind},
        {"register message", &SimNetlink::fail_sends},
    };
    for (const Case& c : cases) {
        IrqLoop t("TOLVEK_648");
        (t.s.sim.netlink().*c.refuse)(EPERM);
        t.event("leaf12", 0);
        TurnLimit limit(1);
        tavik::test::DebugLevel level(0);
        CapturedOutput capture;
        EXPECT_EQ(irq_work_thread_create(0), TAVIK_ERROR) << c.what;
        EXPECT_EQ(capture.out(),
                  "-IRQ- tavik: irq_handler_work_func mi_interrupts_register_process rc=1 "
                  "TAVIK_ERROR\n")
            << c.what;
        EXPECT_EQ(t.s.sim.netlink().queued(), 1u) << c.what;
        EXPECT_TRUE(t.s.sim.netlink().requests().empty()) << c.what;
        EXPECT_EQ(t.s.sim.netlink().open_sockets(), 0u) << c.what;
        EXPECT_TRUE(t.chassis.seats.at("L12")->pin_on) << c.what;
    }

    // The same refusal through the command word, with the lower layer's line at debug level 1.
    IrqLoop t("TOLVEK_648");
    t.s.sim.netlink().fail_socket(EPERM);
    TurnLimit limit(1);
    setenv("TAVIK_DEBUG", "1", 1);
    const auto r = tavik::test::run_cli({"irq_handler_debug"});
    unsetenv("TAVIK_DEBUG");
    EXPECT_EQ(r.status, TAVIK_ERROR) << r.out;
    EXPECT_NE(r.out.find("-E- tavik: Failed to create netlink socket"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("-IRQ- tavik: irq_handler_work_func mi_interrupts_register_process rc=1 TAVIK_ERROR\n"),
        std::string::npos)
        << r.out;
}

const char* g_failing_step = "";

tavik_status fail_the_named_step(const char* step) {
    return strcmp(step, g_failing_step) == 0 ? TAVIK_ERROR : TAVIK_OK;
}

struct FailingStep {
    explicit FailingStep(const char* step) {
        g_failing_step = step;
        irq_loop_set_set_up_hook(fail_the_named_step);
    }
    ~FailingStep() { irq_loop_set_set_up_hook(nullptr); }
};

// A step after the registration fails (the chassis' capability query or setting, or its
// subscription): the worker says so whatever the debug level, receives nothing, and leaves the
// service without a registration of this process and without its socket; the command answers
// the step's status.
TEST(IrqLoop, FailedStepAfterTheRegistrationUnregisters) {
    struct Case {
        const char* step;
        const char* line;
    };
    const Case cases[] = {
        {"mi_get_interrupts_capability",
         "-IRQ- tavik: irq_handler_work_func mi_get_interrupts_capability rc=1 int_cap_avail=0x00000000 "
         "int_cap_real=0x00000000 TAVIK_ERROR\n"},
        {"mi_set_interrupts_capability",
         "-IRQ- tavik: irq_handler_work_func mi_set_interrupts_capability rc=1 TAVIK_ERROR\n"},
        {"mi_subscribe_interrupts",
         "-IRQ- tavik: irq_handler_work_func mi_subscribe_interrupts rc=1 TAVIK_ERROR\n"},
    };
    for (const Case& c : cases) {
        IrqLoop t("TOLVEK_648");
        t.event("leaf12", 0);
        FailingStep failing(c.step);
        TurnLimit limit(1);
        tavik::test::DebugLevel level(0);
        CapturedOutput capture;
        EXPECT_EQ(irq_work_thread_create(0), TAVIK_ERROR) << c.step;
        EXPECT_EQ(capture.out(), c.line) << c.step;
        std::vector<uint16_t> sent;
        for (const NetlinkRequest& r : t.s.sim.netlink().requests())
            sent.push_back(r.type);
        EXPECT_EQ(sent, (std::vector<uint16_t>{SYS_IRQ_NL_REGISTER, SYS_IRQ_NL_UNREGISTER})) << c.step;
        EXPECT_EQ(t.s.sim.netlink().open_sockets(), 0u) << c.step;
        EXPECT_EQ(t.s.sim.netlink().queued(), 1u) << c.step;
        EXPECT_TRUE(t.chassis.seats.at("L12")->pin_on) << c.step;
    }
}

// SIGTERM while the worker is still setting up (its socket just asked for): the termination
// waits for the set-up and then undoes it, so the service sees the registration before the
// unregistration and nothing after it, no socket stays open, and the worker's event loop ends.
// Real threads and a real signal as in production; only the end of the process is left out.
// A termination that comes before the worker begins leaves it nothing to set up.
TEST(IrqLoop, SignalDuringTheSetUpUnregistersAfterTheRegistration) {
    auto sent_types = [](IrqLoop& t) {
        std::vector<uint16_t> sent;
        for (const NetlinkRequest& r : t.s.sim.netlink().requests())
            sent.push_back(r.type);
        return sent;
    };
    {
        IrqLoop t("TOLVEK_648");
        TurnLimit limit(3);  // a bound only: the unregistration ends the receive
        tavik::test::DebugLevel level(0);
        tavik_status started = TAVIK_ERROR;
        tavik_status worked = TAVIK_ERROR;
        size_t sockets_left = 1;
        std::string out;
        {
            CapturedOutput capture;
            started = irq_loop_start(0);
            // The loop's termination thread: SIGTERM blocked, taken by sigwait.
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            sigset_t saved;
            pthread_sigmask(SIG_BLOCK, &term, &saved);
            std::atomic<bool> terminated{false};
            std::thread watcher([&] {
                int signum = 0;
                while (sigwait(&term, &signum) != 0) {
                }
                irq_thread_termination(signum);
                terminated = true;
            });
            t.s.sim.netlink().on_socket([&] {
                pthread_kill(watcher.native_handle(), SIGTERM);
                // Room for a termination that would not wait for the set-up to run to its end.
                for (int i = 0; i < 100 && !terminated; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            std::thread worker([&worked] { worked = irq_loop_work(); });
            worker.join();
            watcher.join();
            pthread_sigmask(SIG_SETMASK, &saved, nullptr);
            t.s.sim.netlink().on_socket(nullptr);
            sockets_left = t.s.sim.netlink().open_sockets();
            irq_loop_release();
            out = capture.out();
        }
        ASSERT_EQ(started, TAVIK_OK);
        EXPECT_EQ(worked, TAVIK_OK);
        EXPECT_EQ(out, "irq_thread_termination 15\n");
        EXPECT_EQ(sent_types(t), (std::vector<uint16_t>{SYS_IRQ_NL_REGISTER, SYS_IRQ_NL_UNREGISTER}));
        EXPECT_EQ(sockets_left, 0u);
    }

    IrqLoop t("TOLVEK_648");
    TurnLimit limit(1);
    tavik::test::DebugLevel level(0);
    tavik_status worked = TAVIK_ERROR;
    {
        CapturedOutput quiet;
        ASSERT_EQ(irq_loop_start(0), TAVIK_OK);
        irq_thread_termination(15);
        worked = irq_loop_work();
        irq_loop_release();
    }
    EXPECT_EQ(worked, TAVIK_OK);
    EXPECT_TRUE(sent_types(t).empty());
    EXPECT_EQ(t.s.sim.netlink().open_sockets(), 0u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
