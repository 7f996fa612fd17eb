// Printers of the show report that stand in for parts not built yet. One line each: the
// printer, its answer, and the issue that replaces it.
//
// clang-format off
//   show_report::show_led   prints nothing, TAVIK_UNSUPPORTED_FEATURE: the section keeps its
//                           heading and rule only; it needs mi_get_leds            (LEDs)
// clang-format on

#include "api/mi_show_report.h"
#include "common/log.h"

tavik_status show_report::show_led(mi_handle*, const uint32_t*, int32_t, FILE* out) {
    CHECK_PARAM(out);
    return TAVIK_UNSUPPORTED_FEATURE;
}
