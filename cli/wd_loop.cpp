// The watchdog service loop: start-up, the clearing threads of modes 0 and 1, the CPLD
// watchdog thread of mode 2, and the termination steps.

#include "cli/wd_loop.h"

#include <fcntl.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "api/mi_inventory.h"
#include "api/mi_watchdog.h"
#include "cli/commands.h"
#include "common/log.h"
#include "common/timestamp.h"
#include "host/host.h"

namespace {

constexpr uint64_t k_clear_period_us = 500000;
// One and a half clear periods: the auxiliary thread starts late by this much, so with one
// watchdog present its writes tend to fall between the main thread's clears rather than on top of
// them.
constexpr uint64_t k_aux_start_delay_us = 750000;
constexpr uint64_t k_flag_poll_us = 1000;
constexpr uint64_t k_kick_pause_us = 5;
// Counted in passes, not microseconds. Each pass sleeps at least k_kick_pause_us, so 1000000
// passes of 5 us put at least 5 seconds between two window changes.
constexpr uint32_t k_window_period = 1000000;
constexpr uint32_t k_all_watchdogs = 0xF;
constexpr uint32_t k_clear_value = 3;
constexpr uint8_t k_timer_reg = 0xC9;
constexpr uint8_t k_heartbeat_reg = 0x2A;
constexpr uint8_t k_heartbeat_bit = 3;
constexpr const char* k_wd_prefix = "/dev/orvn_watchdog";

// The main thread's word to the auxiliary thread of mode 0.
enum : uint8_t { FLAG_WAITING = 0, FLAG_ENABLED = 1, FLAG_GAVE_UP = 2 };

// What separates mode 0 from mode 1: the name printed in the trace lines and the configuration of
// each watchdog. Both modes share clearing_thread.
struct wd_mode_table {
    const char* func;
    wd_config config[WD_LOOP_WATCHDOGS];
};

const wd_mode_table k_normal = {
    "wd_handler_work_func",
    {{0x83, 0, 0x0F, 0, 1, 0}, {0x83, 0, 0x0F, 0, 1, 0}, {0x83, 0, 0x0F, 0, 1, 0}, {0x83, 0, 0x0F, 0, 1, 0}}};
// Differs from k_normal only in the name and in the first value of each entry, 0x82 against 0x83,
// which is the lowest bit.
const wd_mode_table k_no_reboot = {
    "wd_handler_work_func_no_reboot",
    {{0x82, 0, 0x0F, 0, 1, 0}, {0x82, 0, 0x0F, 0, 1, 0}, {0x82, 0, 0x0F, 0, 1, 0}, {0x82, 0, 0x0F, 0, 1, 0}}};
// Configures the first entry alone; the others stay zeroed. 0x8A is 138, the first value of
// k_windows, so the first window change writes the value configured here once more.
const wd_config k_cpld_config[WD_LOOP_WATCHDOGS] = {{1, 0, 0x8A, 0, 1, 0}, {}, {}, {}};

// The CPLD timer windows in the order the loop cycles them.
constexpr uint8_t k_windows[] = {138, 147, 127};

// Names a raw timer register value for the log. It is also given what was read back from the
// device, so values outside k_windows must be expected and come out as "unspecified".
const char* window_name(uint8_t value) {
    switch (value) {
    case 138:
        return "normal window";
    case 147:
        return "big window";
    case 127:
        return "never expired";
    default:
        return "unspecified";
    }
}

wd_loop_data g_wd;
wd_loop_data g_wd_aux;
// Written by the main thread before it publishes FLAG_ENABLED; read by the auxiliary after.
int32_t g_shared_caps[WD_LOOP_WATCHDOGS];
// Moves once per run, from FLAG_WAITING to one of the other two values. Every way out of the main
// thread's start-up must store one of them, or the auxiliary thread polls forever.
std::atomic<uint8_t> g_flag{FLAG_WAITING};

// The time-stamped progress line: "-TS- tavik: -> <stamp>" and the line itself.
#define WD_TS_LINE(...)                              \
    do {                                             \
        if (tavik_ts_trace_on()) {                   \
            char stamp[64] = {};                     \
            format_time_stamp(stamp, sizeof(stamp)); \
            printf("-TS- tavik: -> %s", stamp);      \
            printf(__VA_ARGS__);                     \
        }                                            \
    } while (0)

// Tested before each pass by clearing_thread and aux_thread. A limit of 0 means no limit; with a
// limit of 2, turns 0 and 1 run and turn 2 ends the loop. Termination is noticed only between
// passes, so a pass over four watchdogs still finishes its four sleeps of 500 ms.
bool more_turns(const wd_loop_data* d, uint32_t turn) {
    const uint32_t turns = loop_turn_limit();
    return !d->term.load() && (turns == 0 || turn < turns);
}

// Modes 0 and 1: configure and enable what the board reports, then clear and read each present
// watchdog in turn, 500 ms apart.
void* clearing_thread(wd_loop_data* d, const wd_mode_table& table) {
    const char* fn = table.func;
    mi_handle* h = d->mods.handle;
    TAVIK_TRACE_WD("%s run test 1\n", fn);
    uint8_t num = 0;
    int32_t caps[WD_LOOP_WATCHDOGS] = {};
    tavik_status rc = mi_get_watchdogs_capability(h, &num, &caps[0], &caps[1], &caps[2], &caps[3]);
    loop_trace(&d->mods, rc != TAVIK_OK,
               "%s mi_get_watchdogs_capability returned with rc=%d\ncapabilities: wd_num=%d wd1=0x%02x "
               "wd2=0x%02x wd3=0x%02x wd4=0x%02x\n",
               fn, rc, num, caps[0], caps[1], caps[2], caps[3]);
    wd_config config[WD_LOOP_WATCHDOGS];
    // The table is constant, so the entries of absent watchdogs are blanked in a local copy.
    memcpy(config, table.config, sizeof(config));
    uint32_t mask = k_all_watchdogs;
    for (int i = 0; i < WD_LOOP_WATCHDOGS; ++i) {
        // Kept even when the query failed, since rc is not looked at until after this loop.
        d->enabled[i] = uint32_t(caps[i]);
        if (caps[i] != 0)
            continue;
        config[i].hw_action = 0;
        config[i].timer_value = 0;
        // Drops an absent watchdog from the enable mask. If only the first and third report
        // capabilities, 0xF loses bits 1 and 3 and becomes 0x5.
        mask &= ~(1u << i);
    }
    TAVIK_TRACE_WD("%s(%d) calling mi_watchdog_config....\n", fn, __LINE__);
    // rc carries the first failure through: a failed query skips both the configuration and the
    // enabling, and a failed configuration skips the enabling.
    if (rc == TAVIK_OK) {
        rc = mi_watchdog_config(h, config);
        loop_trace(&d->mods, rc != TAVIK_OK, "%s(%d) mi_watchdog_config returned %d\n", fn, __LINE__, rc);
    }
    if (rc == TAVIK_OK) {
        rc = mi_watchdog_enable(h, mask, 1, 0);
        loop_trace(&d->mods, rc != TAVIK_OK, "%s mi_watchdog_enable returned with rc=%d wds=%x\n", fn, rc,
                   mask);
    }
    if (rc != TAVIK_OK) {
        d->started = rc;
        // The auxiliary thread waits for the watchdogs to be enabled: tell it they never will.
        g_flag.store(FLAG_GAVE_UP);
        return nullptr;
    }
    memcpy(g_shared_caps, caps, sizeof(g_shared_caps));
    // Must come after the copy into g_shared_caps: the atomic store is what makes the copied words
    // visible to a thread that then loads FLAG_ENABLED.
    g_flag.store(FLAG_ENABLED);

    for (uint32_t turn = 0; more_turns(d, turn); ++turn) {
        bool any = false;
        for (uint32_t i = 0; i < WD_LOOP_WATCHDOGS; ++i) {
            if (caps[i] == 0)
                continue;
            any = true;
            mi_clear_watchdog(h, i, k_clear_value);
            uint8_t counter = 0;
            const tavik_status counter_rc = mi_get_watchdog_counter(h, i, &counter);
            WD_TS_LINE("%s(%d) Clear watchdog %s%u and read watchdog counter:%d rc=%d\n", fn, __LINE__,
                       k_wd_prefix, i + 1, counter, counter_rc);
            // The sleep follows each watchdog, not each pass, so with four present any one of them
            // is cleared about every 2 seconds, with one present every 500 ms. The timeout has to
            // leave room for that.
            tavik::host().sleep_us(k_clear_period_us);
        }
        // Without a watchdog the pass would spin.
        if (!any)
            tavik::host().sleep_us(k_clear_period_us);
    }
    TAVIK_TRACE_WD("%s terminated %d\n", fn, d->term.load());
    return nullptr;
}

// Thread entry points: pthread_create passes a single pointer, so the choice of table is fixed
// here by function.
void* normal_thread(void* arg) {
    return clearing_thread(static_cast<wd_loop_data*>(arg), k_normal);
}

void* no_reboot_thread(void* arg) {
    return clearing_thread(static_cast<wd_loop_data*>(arg), k_no_reboot);
}

// Mode 0's second writer of the first watchdog: straight to the device, one raw byte out and one
// in, so every write reaches the driver at once.
void* aux_thread(void* arg) {
    wd_loop_data* d = static_cast<wd_loop_data*>(arg);
    const char* fn = "wd_handler_work_func_aux";
    auto& host = tavik::host();
    TAVIK_TRACE_WD("%s entering\n", fn);
    char names[WD_LOOP_WATCHDOGS][24];
    // The prefix has 18 characters; with one digit and the terminator a name takes 20 of the 24
    // bytes. Names count from 1, the index from 0.
    for (int i = 0; i < WD_LOOP_WATCHDOGS; ++i)
        snprintf(names[i], sizeof(names[i]), "%s%d", k_wd_prefix, i + 1);
    WD_TS_LINE("%s(%d) entering p_data->_term=%d (%s %d)  (%s %d)  (%s %d)  (%s %d)\n", fn, __LINE__,
               d->term.load(), names[0], d->enabled[0], names[1], d->enabled[1], names[2], d->enabled[2],
               names[3], d->enabled[3]);
    host.sleep_us(k_aux_start_delay_us);
    // Loaded once so that the line below judges all four words by the same state. The shared words
    // are read only after FLAG_ENABLED, because before it the main thread may still be writing
    // them.
    const uint8_t flag_seen = g_flag.load();
    WD_TS_LINE("%s(%d) entering _flag=%d (%s %d)  (%s %d)  (%s %d)  (%s %d)\n", fn, __LINE__, flag_seen,
               names[0], flag_seen == FLAG_ENABLED ? g_shared_caps[0] : 0, names[1],
               flag_seen == FLAG_ENABLED ? g_shared_caps[1] : 0, names[2],
               flag_seen == FLAG_ENABLED ? g_shared_caps[2] : 0, names[3],
               flag_seen == FLAG_ENABLED ? g_shared_caps[3] : 0);
    uint8_t flag = flag_seen;
    // The start delay alone proves nothing about the main thread's progress, so the thread goes on
    // polling each millisecond until the flag leaves FLAG_WAITING.
    while (flag == FLAG_WAITING) {
        host.sleep_us(k_flag_poll_us);
        flag = g_flag.load();
    }
    if (flag != FLAG_ENABLED)
        return nullptr;

    // Lives across passes: the first write sends 0, and each later one sends whatever the last
    // read left here.
    uint8_t byte = 0;
    for (uint32_t turn = 0; more_turns(d, turn); ++turn) {
        for (int i = 0; i < WD_LOOP_WATCHDOGS; ++i) {
            if (!d->enabled[i])
                continue;
            // Opened and closed again on each pass, so the descriptor is not held during the
            // sleep. A failed open ends this thread only; the main thread's status is untouched.
            const int fd = host.open(names[i], O_RDWR);
            if (fd < 0) {
                TAVIK_TRACE_WD("%s error opening %s\n", fn, names[i]);
                return nullptr;
            }
            host.write(fd, &byte, 1);
            const ssize_t got = host.read(fd, &byte, 1);
            WD_TS_LINE("%s(%d) Clear watchdog %s%d and read watchdog counter:%d rc=%d\n", fn, __LINE__,
                       k_wd_prefix, i + 1, byte, got > 0 ? int(got) : 0);
            host.close(fd);
            host.sleep_us(k_clear_period_us);
        }
    }
    return nullptr;
}

// Mode 2: the CPLD watchdog, whose pin has no kick; every so many passes its timer window moves
// on to the next one and the register is read before and after.
void* cpld_thread(void* arg) {
    wd_loop_data* d = static_cast<wd_loop_data*>(arg);
    const char* fn = "wd_gpio_handler_work_func";
    mi_handle* h = d->mods.handle;
    uint32_t dhndl = 0;
    tavik_status rc = mi_get_dev_by_name(h, "/CPLD_TOR", &dhndl);
    TAVIK_TRACE_WD("%s(%d) mi_get_dev_by_name returned %d (handle=%d)\n", fn, __LINE__, rc, int(dhndl));
    rc = mi_watchdog_config(h, k_cpld_config);
    loop_trace(&d->mods, rc != TAVIK_OK, "%s(%d) mi_watchdog_config returned %d\n", fn, __LINE__, rc);
    if (rc == TAVIK_OK) {
        rc = mi_watchdog_enable(h, k_all_watchdogs, 1, 0);
        loop_trace(&d->mods, rc != TAVIK_OK, "%s mi_watchdog_enable returned with rc=%d wds=%x\n", fn, rc,
                   k_all_watchdogs);
    }
    if (rc != TAVIK_OK) {
        d->started = rc;
        g_flag.store(FLAG_GAVE_UP);
        return nullptr;
    }
    // This mode makes no capability query, so there are no words to share.
    memset(g_shared_caps, 0, sizeof(g_shared_caps));
    g_flag.store(FLAG_ENABLED);

    // Under a turn limit n the window moves every n passes, n times.
    const uint32_t turns = loop_turn_limit();
    const uint32_t period = turns ? turns : k_window_period;
    uint32_t changes = 0;
    size_t state = 0;
    // Passes and window changes are counted apart, and a turn limit bounds the changes. With a
    // limit of 3 they fall on counts 2, 5 and 8, then the loop ends. The counter is 64 bits wide:
    // a 32-bit one could wrap after about six hours, and as 2^32 is no multiple of the period, the
    // spacing would slip there.
    for (uint64_t count = 1; !d->term.load() && (turns == 0 || changes < turns); ++count) {
        mi_kick_gpio_wd_pin(h, 3, 0);
        tavik::host().sleep_us(k_kick_pause_us);
        if ((count + 1) % period != 0)
            continue;
        ++changes;
        uint8_t before = 0, after = 0, heartbeat = 0;
        mi_read_dev_addr(h, dhndl, k_timer_reg, 1, &before);
        const uint8_t value = k_windows[state];
        // Advanced before the log line, which therefore names the upcoming window from the new
        // state and the one just written from value.
        state = (state + 1) % std::size(k_windows);
        mi_modify_watchdog_timer(h, 0, value);
        mi_read_dev_addr(h, dhndl, k_timer_reg, 1, &after);
        mi_read_dev_addr(h, dhndl, k_heartbeat_reg, 1, &heartbeat);
        char stamp[48] = {};
        format_time_stamp(stamp, sizeof(stamp));
        TAVIK_LOG_N(
            "<%s> timer reg before=0x%02x after=0x%02x (HB bit = %d): was %s set to %s next mode %s\n", stamp,
            before, after, (heartbeat >> k_heartbeat_bit) & 1, window_name(before), window_name(value),
            window_name(k_windows[state]));
    }
    TAVIK_TRACE_WD("%s terminated %d\n", fn, d->term.load());
    return nullptr;
}

// The body never ran and so cannot report anything itself; the error is stored where wd_run_mode
// picks up its result.
void thread_failed(wd_loop_data* d) {
    loop_trace(&d->mods, true, "%s: the worker thread could not start\n", "wd_work_thread_create");
    d->started = TAVIK_ERROR;
}

// Returns only when the body has finished, in either case, so the caller may read the started
// field without further locking.
void run_thread(void* (*body)(void*), wd_loop_data* d) {
    if (loop_turn_limit() != 0) {
        body(d);
        return;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, body, d) == 0)
        pthread_join(thread, nullptr);
    else
        thread_failed(d);
}

}  // namespace

tavik_status wd_run_mode(wd_loop_data* main, uint8_t mode) {
    wd_loop_data* aux = &g_wd_aux;
    main->started = TAVIK_OK;
    // Both the auxiliary instance and the flag outlive a run. Without the reset, a second call
    // would find the earlier run's FLAG_ENABLED and the auxiliary thread would not wait for the
    // new enabling.
    aux->term = 0;
    for (int i = 0; i < WD_LOOP_WATCHDOGS; ++i)
        aux->enabled[i] = i == 0 ? 1 : 0;
    memset(g_shared_caps, 0, sizeof(g_shared_caps));
    g_flag.store(FLAG_WAITING);
    switch (mode) {
    case 0: {
        if (loop_turn_limit() != 0) {
            // The order matters when both share the calling thread: the first body settles g_flag
            // before it returns. The other way round, aux_thread would poll for a flag nobody is
            // left to store.
            normal_thread(main);
            aux_thread(aux);
            break;
        }
        pthread_t first, second;
        const bool first_runs = pthread_create(&first, nullptr, normal_thread, main) == 0;
        if (!first_runs) {
            thread_failed(main);
            // Releases the auxiliary thread, which is still started below; otherwise it would wait
            // without end and so would its join.
            g_flag.store(FLAG_GAVE_UP);
        }
        const bool second_runs = pthread_create(&second, nullptr, aux_thread, aux) == 0;
        // Joining is allowed only for a thread that was created, as the pthread_t is unset
        // otherwise.
        if (first_runs)
            pthread_join(first, nullptr);
        if (second_runs)
            pthread_join(second, nullptr);
        break;
    }
    case 1:
        run_thread(no_reboot_thread, main);
        break;
    case 2:
        run_thread(cpld_thread, main);
        break;
    default:
        break;
    }
    return main->started;
}

void wd_thread_termination(int signum) {
    TAVIK_TRACE_WD("%s signum=%d received\n", __func__, signum);
    printf("%s %d\n", __func__, signum);
    // Ends the main loop at its next check between passes. It reaches g_wd, the instance that
    // wd_work_thread_create hands to wd_run_mode, not one a caller supplies itself.
    g_wd.term = 1;
}

tavik_status wd_work_thread_create(uint8_t mode) {
    wd_loop_data* d = &g_wd;
    d->mods = {};
    d->mods.watchdog = 1;
    // Cleared before the termination thread exists, so a signal taken from then on cannot be
    // overwritten here.
    d->term = 0;
    memset(d->enabled, 0, sizeof(d->enabled));
    const tavik_status started = loop_start_up(&d->mods, 0, nullptr);
    if (started != TAVIK_OK)
        return started;
    const bool limited = loop_turn_limit() != 0;
    // A bounded run ends by itself and needs no termination thread. Otherwise the watch is set up
    // before any watchdog is enabled, and failing to get it stops the start-up with the watchdogs
    // not yet touched by the mode's thread.
    if (!limited) {
        TAVIK_TRACE_WD("Create termination thread\n");
        if (loop_watch_termination(wd_thread_termination) != TAVIK_OK) {
            loop_trace(&d->mods, true, "%s: the termination thread could not start\n", __func__);
            loop_close_streams(&d->mods);
            return TAVIK_ERROR;
        }
        TAVIK_TRACE_WD("Create wd thread with wd_handler_work_func\n");
    }
    const tavik_status rc = wd_run_mode(d, mode);
    if (limited)
        loop_shut_down(&d->mods);
    else
        loop_close_streams(&d->mods);
    return rc;
}

tavik_status cli::cmd_wd_handler_debug(int argc, char** argv) {
    uint8_t mode = 0;
    if (loop_mode_word("wd_handler_debug", argc, argv, &mode) != 0)
        return tavik_status(-1);
    // Comes before the start-up, so a refused dry run opens no handle and enables nothing.
    if (const tavik_status rc = loop_refuse_dry_run("wd_handler_debug"); rc != TAVIK_OK)
        return rc;
    return wd_work_thread_create(mode);
}
