// What the front end's service loops share: start-up, the termination thread, the mode word
// and the turn limit.

#include "cli/loops.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/front_end.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"

namespace {

constexpr const char* k_main_bus = "/dev/i2c-1";
constexpr const char* k_second_bus = "/dev/i2c-0";
// Detected system, master mode forced, HA open: what every loop asks of its own handle.
constexpr int32_t k_loop_open_flags = MI_OPEN_MASTER_MODE | MI_OPEN_HA;

// Zero means no limit. It is atomic so one thread can set the limit while another reads it without
// a lock.
std::atomic<uint32_t> g_turn_limit{0};

// Stored before the termination thread is created, and thread creation makes the store visible to
// it, so no lock is needed. There is one slot per process: a second loop_watch_termination call
// replaces the steps of the first. Null means the process ends without steps.
void (*g_termination_steps)(int) = nullptr;

// Takes the blocked signals as ordinary return values of sigwait, so the steps run in a normal
// thread and not in a signal handler. `arg` is read for as long as the thread waits, so the set
// must outlive the function that started it.
void* termination_thread(void* arg) {
    sigset_t* set = static_cast<sigset_t*>(arg);
    int signum = 0;
    // sigwait answers an error number and not -1; `signum` is only meaningful after a 0, so
    // anything else waits again.
    while (sigwait(set, &signum) != 0) {
    }
    if (g_termination_steps)
        g_termination_steps(signum);
    // _exit runs no exit handlers or static destructors, which could pull objects from under
    // threads still running. It does not flush stdio either, so without this call buffered trace
    // lines would be lost.
    fflush(stdout);
    _exit(0);
}

#define LOOP_MODULE_LINE "%-4s %-17s   %d   %-4s  %-4s ignored=%d fatal=%d fatal_reason=%d\n"

// Index `i` is the same position in `handles`, `types` and `names`, so the three arrays can be
// read side by side.
void read_module(loop_modules* mods, uint32_t i, char (*names)[LOOP_NAME_LEN]) {
    mi_handle* h = mods->handle;
    const uint32_t shndl = mods->handles[i];
    const char* display = nullptr;
    uint32_t type = 0;
    uint8_t present = 0, power = 0, rev = 0, ignored = 0, fatal = 0, bad_fru = 0, reason = 0;
    // A reading that fails leaves its zero: the line shows what could be read.
    mi_get_subsystem_display_name(h, shndl, &display);
    mi_get_subsystem_type(h, shndl, &type);
    mi_get_subsystem_is_present(h, shndl, &present);
    mi_get_module_power_state(h, shndl, &power);
    mi_get_subsystem_hw_rev(h, shndl, &rev);
    mi_get_subsystem_is_ignored(h, shndl, &ignored);
    mi_get_subsystem_is_fatal(h, shndl, &fatal);
    mi_get_subsystem_is_bad_fru(h, shndl, &bad_fru);
    mi_get_subsystem_fatal_reason(h, shndl, &reason);
    (void)bad_fru;
    if (mods->watchdog) {
        TAVIK_TRACE_WD("Subystem number %d\n", int(i));
        TAVIK_TRACE_WD(LOOP_MODULE_LINE, display ? display : "", subsys_type_name(int(type)), rev,
                       present ? "Yes" : "No", power == 1 ? "On" : "Off", ignored, fatal, reason);
    } else {
        TAVIK_TRACE_IRQ(LOOP_MODULE_LINE, display ? display : "", subsys_type_name(int(type)), rev,
                        present ? "Yes" : "No", power == 1 ? "On" : "Off", ignored, fatal, reason);
    }
    // The condition covers both tests: (present and leaf or spine) ? type : 0. A presence reading
    // that failed left 0, so such a module counts as absent.
    mods->types[i] = present && loop_is_leaf_or_spine(type) ? type : 0;
    if (names)
        snprintf(names[i], LOOP_NAME_LEN, "%s", display ? display : "");
}

}  // namespace

void loop_trace(const loop_modules* mods, bool failed, const char* format, ...) {
    // A null `mods` counts as the interrupt loop: its prefix and its trace switch apply.
    const bool watchdog = mods && mods->watchdog;
    if (!failed && !(watchdog ? tavik_wd_trace_on() : tavik_irq_trace_on()))
        return;
    printf(watchdog ? "-WD- tavik: " : "-IRQ- tavik: ");
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

bool loop_is_leaf_or_spine(uint32_t type) {
    return com_is_switch_blade_subsys(type) == TAVIK_OK;
}

// On success the caller owns the handle and both streams, and gives them back with loop_shut_down.
// `watchdog` must be set beforehand, since the trace lines here already depend on it.
tavik_status loop_start_up(loop_modules* mods, uint8_t mode, char (*names)[LOOP_NAME_LEN],
                           loop_module_fn each, void* ctx) {
    CHECK_PARAM(mods);
    mods->mfile = bus_stream_open(k_main_bus);
    if (!mods->mfile) {
        loop_trace(mods, true, "Failed to open \"%s\" device\n", k_main_bus);
        return TAVIK_ERROR;
    }
    mods->mfile2 = bus_stream_open(k_second_bus);
    if (!mods->mfile2) {
        loop_trace(mods, true, "Failed to open \"%s\" device\n", k_second_bus);
        loop_close_streams(mods);
        return TAVIK_ERROR;
    }
    tavik_status rc = mi_opend(&mods->handle, SYS_UNDEFINED, mods->mfile, mods->mfile2, 0, k_loop_open_flags,
                               nullptr, 0, 0);
    if (rc != TAVIK_OK) {
        loop_trace(mods, true, "mi_opend Failed status(%s:%d)\n", status_name(rc), rc);
        // Cleared so that a later loop_shut_down does not close a handle that never opened.
        mods->handle = nullptr;
        loop_close_streams(mods);
        return rc;
    }
    // From here on the handle is open too, so a failure has to release it together with the
    // streams; the earlier exits close streams only.
    auto fail = [mods](tavik_status status) {
        loop_shut_down(mods);
        return status;
    };
    int32_t count = 0;
    // With a null array the call only gives the count. The second call takes the array's capacity
    // in `count` and gives back how many handles it holds.
    rc = mi_list_subsystems(mods->handle, CLI_WHOLE_SYSTEM, nullptr, &count);
    if (rc != TAVIK_OK) {
        loop_trace(mods, true, "Failed to get number of systems: %s (%d)\n", status_name(rc), rc);
        return fail(rc);
    }
    // The negative test comes first because the cast would turn -1 into a huge number. 1023
    // subsystems pass and 1024 are refused.
    if (count < 0 || uint32_t(count) >= LOOP_MAX_MODULES) {
        loop_trace(mods, true,
                   "Found %d modules in the system, which is more than maximum allowed modules number (%d)\n",
                   count, int(LOOP_MAX_MODULES));
        return fail(TAVIK_BAD_NUM_OF_SUBSYSTEMS);
    }
    count = int32_t(LOOP_MAX_MODULES);
    rc = mi_list_subsystems(mods->handle, CLI_WHOLE_SYSTEM, mods->handles, &count);
    if (rc != TAVIK_OK) {
        loop_trace(mods, true, "Failed to get systems: %s (%d)\n", status_name(rc), rc);
        return fail(rc);
    }
    mods->mod_count = uint32_t(count);
    mods->slave = mode;
    // In slave mode only index 0 is read, while mod_count still gives the whole list. Entries of
    // `types` and `names` past index 0 are then not written here and keep what the caller had in
    // them.
    const uint32_t walked = mode ? 1 : mods->mod_count;
    for (uint32_t i = 0; i < walked; ++i) {
        read_module(mods, i, names);
        if (each)
            each(mods, i, ctx);
    }
    return TAVIK_OK;
}

void loop_close_streams(loop_modules* mods) {
    bus_stream_close(mods->mfile2);
    mods->mfile2 = nullptr;
    bus_stream_close(mods->mfile);
    mods->mfile = nullptr;
}

// The handle goes first because it was opened over these streams; the pointers are cleared
// afterwards so nothing keeps a closed one.
void loop_shut_down(loop_modules* mods) {
    if (mods->handle)
        mi_close(mods->handle);
    mods->handle = nullptr;
    loop_close_streams(mods);
}

// Call it before the loop starts other threads. They inherit the blocked mask; a thread that left
// one of these signals open could receive it with the default action, which kills the process
// before the steps run. The set is static because the new thread reads it after this function has
// returned.
tavik_status loop_watch_termination(void (*steps)(int signum)) {
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return TAVIK_ERROR;
    g_termination_steps = steps;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, termination_thread, &set) != 0)
        return TAVIK_ERROR;
    // Nobody joins this thread: it ends with the process.
    pthread_detach(thread);
    return TAVIK_OK;
}

int loop_mode_word(const char* command, int argc, char** argv, uint8_t* mode) {
    *mode = 0;
    if (argc > 2) {
        printf("-E- tavik: %s command requires 0 or 1 parameters\n", command);
        return -1;
    }
    // argv[0] is the command, so argc 2 means one word. "0x101" is 257 and is kept as 1, "256"
    // becomes 0 (master), "010" is octal 8, and a word with no leading number gives 0.
    if (argc == 2 && argv[1])
        *mode = static_cast<uint8_t>(strtoul(argv[1], nullptr, 0) & 0xFF);
    return 0;
}

void loop_set_turn_limit(uint32_t turns) {
    g_turn_limit.store(turns);
}

uint32_t loop_turn_limit() {
    return g_turn_limit.load();
}

tavik_status loop_refuse_dry_run(const char* command) {
    if (!g_cli.dry_run)
        return TAVIK_OK;
    printf("-E- tavik: %s needs the hardware; it does not run in a dry run\n", command);
    return TAVIK_UNSUPPORTED_FEATURE;
}
