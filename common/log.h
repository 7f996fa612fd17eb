#pragma once

// The debug switches, the message and trace lines of the lower layers, and reports to the
// system log.

#include <atomic>
#include <cstdio>

#include "common/status.h"

// One debug switch. Every handle open writes the switches again while another tree's thread
// may be reading them, so each is atomic; a switch orders nothing else, so relaxed will do.
class debug_switch {
public:
    constexpr debug_switch(int value = 0) noexcept : value_(value) {}
    debug_switch(const debug_switch& other) noexcept : value_(other.get()) {}
    debug_switch& operator=(const debug_switch& other) noexcept {
        value_.store(other.get(), std::memory_order_relaxed);
        return *this;
    }
    debug_switch& operator=(int value) noexcept {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator int() const noexcept { return get(); }
    int get() const noexcept { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> value_;
};

// The process-wide debug switches. They are read from the environment by the management
// interface at start and at each open; everything else only reads them.
struct tavik_debug_switches {
    debug_switch debug;         // TAVIK_DEBUG: 1 errors and notices, 2 debug lines, CHECK lines and traces
    debug_switch ignore_hacks;  // TAVIK_IGNORE_HACKS
    debug_switch rw_print;      // TAVIK_RW_PRINT: bus-transfer traces
    debug_switch ts;            // TAVIK_TS: time-stamped progress
    debug_switch irq;           // TAVIK_IRQ
    debug_switch wd;            // TAVIK_WD
    debug_switch cpld;          // TAVIK_CPLD
    debug_switch adm1024;       // ORVHW_ADM1024: tolerance in percent and trace switch
    debug_switch lpc;           // TAVIK_LPC: read, no effect
    // The front end's -ignore_powered option: modules whose power state was read before the
    // open are built without I2C access, and their devices count as present.
    debug_switch ignore_powered;
};

extern tavik_debug_switches g_tavik_dbg;

inline bool tavik_dbg_on(int level) {
    return g_tavik_dbg.debug >= level;
}
inline bool tavik_rw_trace_on() {
    return g_tavik_dbg.rw_print != 0 || g_tavik_dbg.debug >= 2;
}
inline bool tavik_cpld_trace_on() {
    return g_tavik_dbg.cpld != 0 || g_tavik_dbg.debug >= 2;
}
inline bool tavik_ts_trace_on() {
    return g_tavik_dbg.ts != 0 || g_tavik_dbg.debug >= 2;
}
inline bool tavik_irq_trace_on() {
    return g_tavik_dbg.irq >= 2 || g_tavik_dbg.debug >= 2;
}
inline bool tavik_wd_trace_on() {
    return g_tavik_dbg.wd != 0;
}

// Message lines of the lower layers: a prefix, then the message, to standard output.
#define TAVIK_LOG_E(...)           \
    do {                           \
        if (tavik_dbg_on(1)) {     \
            printf("-E- tavik: "); \
            printf(__VA_ARGS__);   \
        }                          \
    } while (0)
#define TAVIK_LOG_N(...)           \
    do {                           \
        if (tavik_dbg_on(1)) {     \
            printf("-N- tavik: "); \
            printf(__VA_ARGS__);   \
        }                          \
    } while (0)
#define TAVIK_LOG_D(...)           \
    do {                           \
        if (tavik_dbg_on(2)) {     \
            printf("-D- tavik: "); \
            printf(__VA_ARGS__);   \
        }                          \
    } while (0)
#define TAVIK_TRACE_RW(...)         \
    do {                            \
        if (tavik_rw_trace_on()) {  \
            printf("-RW- tavik: "); \
            printf(__VA_ARGS__);    \
        }                           \
    } while (0)
#define TAVIK_TRACE_CPLD(...)         \
    do {                              \
        if (tavik_cpld_trace_on()) {  \
            printf("-CPLD- tavik: "); \
            printf(__VA_ARGS__);      \
        }                             \
    } while (0)

#define TAVIK_TRACE_IRQ(...)         \
    do {                             \
        if (tavik_irq_trace_on()) {  \
            printf("-IRQ- tavik: "); \
            printf(__VA_ARGS__);     \
        }                            \
    } while (0)
#define TAVIK_TRACE_WD(...)         \
    do {                            \
        if (tavik_wd_trace_on()) {  \
            printf("-WD- tavik: "); \
            printf(__VA_ARGS__);    \
        }                           \
    } while (0)
#define TAVIK_TRACE_TS(...)         \
    do {                            \
        if (tavik_ts_trace_on()) {  \
            printf("-TS- tavik: "); \
            printf(__VA_ARGS__);    \
        }                           \
    } while (0)

// A missing required argument: debug line with the function and line, then TAVIK_BAD_PARAMS.
#define CHECK_PARAM(cond)                                             \
    do {                                                              \
        if (!(cond)) {                                                \
            TAVIK_LOG_D("CHECK_PARAM: %s(%d)\n", __func__, __LINE__); \
            return TAVIK_BAD_PARAMS;                                  \
        }                                                             \
    } while (0)

// A failed inner call: debug line with the status, which goes up unchanged.
#define CHECK_RC(rc)                                                                 \
    do {                                                                             \
        tavik_status check_rc_ = (rc);                                               \
        if (check_rc_ != TAVIK_OK) {                                                 \
            TAVIK_LOG_D("CHECK_RC: %s(%d) rc: %d\n", __func__, __LINE__, check_rc_); \
            return check_rc_;                                                        \
        }                                                                            \
    } while (0)

// Logs a failed status where clean-up follows; the caller jumps or unwinds itself.
#define LOG_CHECK_RC_GOTO(rc) TAVIK_LOG_D("CHECK_RC_GOTO: %s(%d) rc: %d\n", __func__, __LINE__, (rc))
#define LOG_CHECK_RC(rc) TAVIK_LOG_D("CHECK_RC: %s(%d) rc: %d\n", __func__, __LINE__, (rc))

// One report to the system log: "<func>[<source>:<line>] <message>", the form in which a
// running switch's log shows where a fault was seen.
__attribute__((format(printf, 5, 6))) void tavik_syslog_report(int severity, const char* func,
                                                               const char* source, int line, const char* fmt,
                                                               ...);
