#include "drivers/led_info.h"

#include <syslog.h>

#include <cstring>

#include "common/log.h"

namespace {

constexpr size_t kMaxField = LED_INFO_FIELD_SIZE - 1;

// A malformed LED description is a catalogue fault: it goes to the system log, where it is
// seen on a running switch, with the reporting function and source.
#define report(line, ...) tavik_syslog_report(LOG_ERR, "get_led_info", "led", line, __VA_ARGS__)

}  // namespace

tavik_status get_led_info(const char* name, char* comp, char* color, char* level, uint8_t strict) {
    CHECK_PARAM(name);
    CHECK_PARAM(comp);
    CHECK_PARAM(color);
    CHECK_PARAM(level);
    char* const fields[] = {comp, color, level};
    const size_t len = strlen(name);
    size_t field = 0;
    size_t start = 0;
    for (size_t p = 0; p < len; ++p) {
        if (field >= 3) {
            report(__LINE__, "Bad Comp name \"%s\" of LED\n", name);
            return TAVIK_INT_ERROR;
        }
        // The end of the name is copied into the buffer chosen before the colon was seen, so
        // a trailing colon empties the field it closes; callers then fail on that field.
        char* out = fields[field];
        if (name[p] == ':') {
            const size_t n = p - start;
            if (n > kMaxField) {
                report(__LINE__, "Bad len of led info Field: \"%s\" Length: %d\n", name, static_cast<int>(n));
                return TAVIK_INT_ERROR;
            }
            memcpy(out, name + start, n);
            out[n] = '\0';
            start = p + 1;
            ++field;
        }
        if (p == len - 1) {
            const size_t n = len - start;
            if (n > kMaxField) {
                report(__LINE__, "Bad len of led info Field: \"%s\" Length: %d\n", name, static_cast<int>(n));
                return TAVIK_INT_ERROR;
            }
            memcpy(out, name + start, n);
            out[n] = '\0';
        }
    }
    if (strict != 0 && field != 2) {
        report(__LINE__, "Bad comp name of led info \"%s\"\n", name);
        return TAVIK_INT_ERROR;
    }
    return TAVIK_OK;
}
