// The refresh service loop, the `-refresh` stress loop and `show refresh`.

#include "cli/refresh_loop.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/loops.h"
#include "common/log.h"
#include "common/names.h"
#include "common/timestamp.h"
#include "host/host.h"

namespace {

// In microseconds: 60,000,000 is 60 seconds, slept at the start of every cycle.
constexpr uint64_t k_refresh_period_us = 60000000;
constexpr int k_stress_passes = 10;
// The capacity told to the refresh call, kept below the 150 entries each array really holds.
constexpr uint32_t k_stress_capacity = 100;
constexpr uint32_t k_stress_list = 150;

// State shared by the worker and the termination steps. It lives at file scope because the
// termination callback receives only a signal number and has no other way to reach the modules.
// `term` is atomic because the worker polls it from its own thread.
struct refresh_loop_data {
    loop_modules mods;
    char names[LOOP_MAX_MODULES][LOOP_NAME_LEN];
    std::atomic<uint8_t> term;
};

refresh_loop_data g_refresh;

// The sleep comes first, so the first refresh happens a full period after start-up, and a limit of
// 3 turns asks for 180 seconds of sleep. The static lists keep the arrays off the thread's stack
// but make the function non-reentrant: one worker at a time may run it.
void refresh_cycle(refresh_loop_data* d) {
    static uint32_t changed[LOOP_MAX_MODULES];
    static uint32_t bad[LOOP_MAX_MODULES];
    tavik::host().sleep_us(k_refresh_period_us);
    // The lists outlive the call, so they are cleared to keep handles of the previous cycle out of
    // this one.
    std::memset(changed, 0, sizeof(changed));
    std::memset(bad, 0, sizeof(bad));
    int32_t count = 0;
    int32_t bad_count = 0;
    const tavik_status rc = mi_refresh_subsystems(d->mods.handle, changed, LOOP_MAX_MODULES, &count, bad,
                                                  &bad_count, nullptr, nullptr);
    // A failed refresh is only logged. The loop carries on and tries again after the next sleep.
    if (rc != TAVIK_OK)
        TAVIK_LOG_N("%s mi_refresh_subsystems rc=%d %s\n", "refresh_handler_work_func", rc, status_name(rc));
    if (count == 0 && tavik_ts_trace_on()) {
        char stamp[64] = {};
        format_time_stamp(stamp, sizeof(stamp));
        TAVIK_TRACE_TS("-> %s", stamp);
        printf("%s(%d) refresh cycle passed, no topology changes detected\n", "refresh_handler_work_func",
               __LINE__);
    }
    for (int32_t i = 0; i < count; ++i) {
        // Reset for each entry, so a failed name look-up prints an empty name and not the one
        // before it.
        const char* name = nullptr;
        mi_get_subsystem_hier_name(d->mods.handle, changed[i], &name);
        TAVIK_LOG_N("-D- Changed subsystem %d: %s.\n", i, name ? name : "");
    }
}

// Serves both as the thread's entry point and as a plain call when turns are limited. A limit of 0
// means no limit; a limit of 3 runs turns 0, 1 and 2. `term` is looked at only between cycles,
// never during the sleep.
void* refresh_handler_work_func(void* arg) {
    refresh_loop_data* d = static_cast<refresh_loop_data*>(arg);
    const uint32_t turns = loop_turn_limit();
    for (uint32_t turn = 0; !d->term.load() && (turns == 0 || turn < turns); ++turn)
        refresh_cycle(d);
    TAVIK_TRACE_IRQ("%s terminated %d\n", "refresh_handler_work_func", d->term.load());
    return nullptr;
}

}  // namespace

void refresh_thread_termination(int signum) {
    refresh_loop_data* d = &g_refresh;
    TAVIK_TRACE_IRQ("%s signum=%d received\n", __func__, signum);
    printf("%s %d\n", __func__, signum);
    TAVIK_TRACE_IRQ("%s unsubscribe interrupt\n", __func__);
    // A slave stops here, so the per-module traces below come from a master only.
    if (d->mods.slave)
        return;
    // This loop never subscribed: there is nothing to undo per module.
    for (uint32_t i = 1; i < LOOP_MAX_MODULES; ++i)
        if (loop_is_leaf_or_spine(d->mods.types[i]))
            TAVIK_TRACE_IRQ("%s (handle=%d) rc=%d\n", __func__, d->mods.handles[i], 0);
}

tavik_status refresh_work_thread_create(uint8_t mode) {
    refresh_loop_data* d = &g_refresh;
    // Everything is cleared before loop_start_up fills it, and before a worker exists to read it,
    // so nothing of an earlier run leaks in.
    d->mods = {};
    std::memset(d->names, 0, sizeof(d->names));
    d->term = 0;
    TAVIK_LOG_N("%s started in mode %s (%d)\n", __func__, mode ? "slave" : "master", mode);
    const tavik_status rc = loop_start_up(&d->mods, mode, d->names);
    if (rc != TAVIK_OK)
        return rc;
    // A limited run needs neither a second thread nor a termination watcher. It ends by itself and
    // closes down through loop_shut_down, where the threaded paths use loop_close_streams.
    if (loop_turn_limit() != 0) {
        refresh_handler_work_func(d);
        loop_shut_down(&d->mods);
        return TAVIK_OK;
    }
    // The watcher is set up before the worker, so no cycle runs without the termination steps in
    // place.
    if (loop_watch_termination(refresh_thread_termination) != TAVIK_OK) {
        loop_trace(&d->mods, true, "%s: the termination thread could not start\n", __func__);
        loop_close_streams(&d->mods);
        return TAVIK_ERROR;
    }
    pthread_t worker;
    if (pthread_create(&worker, nullptr, refresh_handler_work_func, d) != 0) {
        loop_trace(&d->mods, true, "%s: the worker thread could not start\n", __func__);
        loop_close_streams(&d->mods);
        return TAVIK_ERROR;
    }
    // With a limit of 0 the worker returns only once `term` is non-zero, so the calling thread
    // stays parked here while the service runs.
    pthread_join(worker, nullptr);
    loop_close_streams(&d->mods);
    return TAVIK_OK;
}

tavik_status cli::cmd_refresh_handler_debug(int argc, char** argv) {
    uint8_t mode = 0;
    if (loop_mode_word("refresh_handler_debug", argc, argv, &mode) != 0)
        return tavik_status(-1);
    // Checked after the mode word, so a bad word is reported first, and before the start-up
    // touches anything.
    if (const tavik_status rc = loop_refuse_dry_run("refresh_handler_debug"); rc != TAVIK_OK)
        return rc;
    return refresh_work_thread_create(mode);
}

// The first pass that finds a change is also the last: its modules are handled and the function
// returns. All ten passes run only when every scan comes back empty.
tavik_status refresh_stress_loop(mi_handle* handle) {
    static uint32_t changed[k_stress_list];
    static uint32_t second[k_stress_list];
    static uint32_t third[k_stress_list];
    for (int pass = 0; pass < k_stress_passes; ++pass) {
        printf("-D- ---------------------------- stress loop: %d ----------------------------\n", pass);
        int32_t count = 0, count2 = 0, count3 = 0;
        tavik_status rc = mi_refresh_subsystems(handle, changed, k_stress_capacity, &count, second, &count2,
                                                third, &count3);
        if (rc != TAVIK_OK) {
            printf("-E- tavik: ");
            printf("The refresh operation failed status = %s\n", status_name(rc));
            return rc;
        }
        printf("-D- num_of_changed = %d\n", count);
        if (count == 0) {
            printf("Press any key to run refresh ...\n");
            // Piped output is block-buffered, so without the flush the prompt could stay unseen
            // while the read waits.
            fflush(stdout);
            char key = 0;
            // The result is not looked at: at end of input the loop goes on to its next scan
            // without waiting.
            tavik::host().read(STDIN_FILENO, &key, 1);
            continue;
        }
        for (int32_t i = 0; i < count; ++i) {
            const char* name = nullptr;
            CHECK_RC(mi_get_subsystem_hier_name(handle, changed[i], &name));
            printf("-D- subsystem[%d]: %s\n", i, name ? name : "");
            uint32_t type = 0;
            CHECK_RC(mi_get_subsystem_type(handle, changed[i], &type));
            if (mi_check_blade_type(type) != TAVIK_OK)
                continue;
            rc = mi_set_module_power_state(handle, changed[i], 1);
            // The first card that fails to power on ends the command, and the changed modules
            // after it are not tried.
            if (rc != TAVIK_OK) {
                printf("-E- tavik: ");
                printf("Set module power \"%s\" failed, status: %s", name ? name : "", status_name(rc));
                return rc;
            }
        }
        return TAVIK_OK;
    }
    return TAVIK_OK;
}

tavik_status cli::show_refresh(int argc, char** argv) {
    const char* word = argc >= 2 && argv[1] ? argv[1] : "";
    // Without a name the current selection is refreshed; a name given on the command line replaces
    // it for this call only.
    uint32_t shndl = g_cli.selected_shndl;
    if (word[0]) {
        const tavik_status rc = mi_get_subsystem_by_name(g_cli.handle, word, &shndl);
        if (rc != TAVIK_OK) {
            printf("-E- tavik: ");
            printf("Did not find module \"%s\" in the systems\n", word);
            return rc;
        }
    }
    const tavik_status rc = mi_refresh_one_subsystem_force(g_cli.handle, shndl, 0);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("sw_health for module \"%s\" failed ", word);
        printf(": %s (%d)\n", status_name(rc), rc);
        return rc;
    }
    return TAVIK_OK;
}
