/*
 * Formats a message and hands it to the host's system log. No debug switch is consulted, so
 * reports go out at TAVIK_DEBUG 0 too.
 */
#include "common/log.h"

#include <cstdarg>
#include <cstdio>

#include "host/host.h"

tavik_debug_switches g_tavik_dbg = {};

void tavik_syslog_report(int severity, const char* func, const char* source, int line, const char* fmt, ...) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    // Long text is cut to 511 characters, the whole line to 599.
    char message[600];
    snprintf(message, sizeof(message), "%s[%s:%d] %s", func, source, line, text);
    tavik::host().syslog(severity, message);
}
