// Classification of interrupt signals into action classes and the module each concerns.

#include "api/irq_classes.h"

#include <cstdio>

namespace {

// Both ends belong to the range, so in(s, 73, 92) covers twenty signals.
bool in(uint32_t v, uint32_t lo, uint32_t hi) {
    return v >= lo && v <= hi;
}

// Any nonzero status selects `on`, so 2 counts like 1 here, unlike in the ASIC tests of
// irq_classify, which compare with an exact value.
uint32_t pick(uint8_t status, uint32_t off, uint32_t on) {
    return status ? on : off;
}

// "/PS" and the supply's number: one digit below 10, two from 10 on.
std::string ps_name(uint32_t number) {
    // Sixteen bytes hold the prefix, the ten digits a uint32_t can need and the terminator.
    char text[16];
    if (number < 10)
        snprintf(text, sizeof(text), "%s%01u", "/PS", number);
    else
        snprintf(text, sizeof(text), "%s%02u", "/PS", number);
    return text;
}

// Pads to at least two digits, unlike ps_name: card 1 under "/L" gives "/L01".
std::string card_name(const char* prefix, uint32_t number) {
    char text[16];
    snprintf(text, sizeof(text), "%s%02u", prefix, number);
    return text;
}

// Leaves the fallback empty, since a by_name event without a matching module stays with the module
// it came from.
irq_action named(uint32_t spec, std::string name) {
    irq_action a;
    a.spec = spec;
    a.target = irq_target::by_name;
    a.name = std::move(name);
    return a;
}

// A supply's health line: the chassis itself on a fixed system, else the supply's module.
irq_action supply_line(uint32_t spec, uint32_t number, bool fixed) {
    if (!fixed)
        return named(spec, ps_name(number));
    // The supply's number is dropped here, so the result no longer tells which supply raised the
    // line.
    irq_action a;
    a.spec = spec;
    a.target = irq_target::chassis;
    return a;
}

}  // namespace

// The signal ranges do not overlap, so the order of the branches matters only for the doorbell. A
// new signal must stay outside the ranges already taken, or the earlier branch wins.
irq_action irq_classify(uint32_t s, uint8_t status, bool chassis_event, uint32_t system_class, bool fixed) {
    irq_action a;
    // Has to stay ahead of the system class test, which would otherwise swallow the doorbell on
    // class 1.
    if (s == 327) {
        a.spec = pick(status, IRQ_SPEC_DOORBELL_CLEARED, IRQ_SPEC_DOORBELL_ASSERTED);
        return a;
    }
    if (system_class == 1)
        return a;
    if (s == 222) {
        a.spec = pick(status, IRQ_SPEC_MATE_REMOVED, IRQ_SPEC_MATE_PRESENT);
    } else if (in(s, 145, 162) || in(s, 328, 329)) {
        // The second range carries on the numbering of the first: 145 to 162 give /S01 to /S18,
        // 328 and 329 give /S19 and /S20.
        return named(pick(status, IRQ_SPEC_SPINE_REMOVED, IRQ_SPEC_SPINE_INSERTED),
                     card_name("/S", s >= 328 ? s - 309 : s - 144));
    } else if (in(s, 109, 144)) {
        return named(pick(status, IRQ_SPEC_LEAF_REMOVED, IRQ_SPEC_LEAF_INSERTED), card_name("/L", s - 108));
    } else if (s == 8 || in(s, 73, 92)) {
        // An event that did not come for the root keeps the module it named; a root event has to
        // find the fan by name, as 73 gives /FAN1.
        if (!chassis_event) {
            a.spec = pick(status, IRQ_SPEC_FAN_REMOVED, IRQ_SPEC_FAN_INSERTED);
            return a;
        }
        a.spec = pick(status, IRQ_SPEC_FAN_MODULE_REMOVED, IRQ_SPEC_FAN_MODULE_INSERTED);
        a.target = irq_target::fan;
        char text[16];
        // The chassis-wide fan signal 8 names no fan of its own: "/FAN-64" is never found.
        snprintf(text, sizeof(text), "/FAN%d", int(s) - 72);
        a.name = text;
        a.fallback = "/FAN";
    } else if (in(s, 37, 48) || in(s, 332, 335)) {
        // Supplies 1 to 12 come from the low range and 13 to 16 from the high one: 48 gives /PS12,
        // 332 gives /PS13. The health lines below split the same way.
        return named(pick(status, IRQ_SPEC_PS_REMOVED, IRQ_SPEC_PS_INSERTED),
                     ps_name(s >= 332 ? s - 319 : s - 36));
    } else if (in(s, 223, 234) || in(s, 344, 347)) {
        return supply_line(pick(status, IRQ_SPEC_PS_AC_OFF, IRQ_SPEC_PS_AC_ON), s >= 344 ? s - 331 : s - 222,
                           fixed);
    } else if (in(s, 49, 60) || in(s, 336, 339)) {
        return supply_line(pick(status, IRQ_SPEC_PS_DC_OFF, IRQ_SPEC_PS_DC_ON), s >= 336 ? s - 323 : s - 48,
                           fixed);
    } else if (in(s, 61, 72) || in(s, 340, 343)) {
        return supply_line(pick(status, IRQ_SPEC_PS_TEMP_OFF, IRQ_SPEC_PS_TEMP_ON),
                           s >= 340 ? s - 327 : s - 60, fixed);
    } else if (in(s, 242, 253) || in(s, 348, 351)) {
        return supply_line(pick(status, IRQ_SPEC_PS_ALERT_OFF, IRQ_SPEC_PS_ALERT_ON),
                           s >= 348 ? s - 335 : s - 241, fixed);
    } else if (s == 32 || s == 254) {
        // Signals 32 and 254 are good only at 1, while 33 and 255 are good only at 0.
        a.spec = status == 1 ? IRQ_SPEC_ASIC_GOOD : IRQ_SPEC_ASIC_BAD;
    } else if (s == 33 || s == 255) {
        a.spec = status == 0 ? IRQ_SPEC_ASIC_GOOD : IRQ_SPEC_ASIC_BAD;
    } else if (in(s, 312, 314)) {
        // From here on the status is not looked at; the signal alone sets the class.
        a.spec = IRQ_SPEC_HA;
    } else if (s == 7) {
        a.spec = IRQ_SPEC_WATCHDOG;
    } else if (in(s, 34, 36) || in(s, 256, 257)) {
        a.spec = IRQ_SPEC_ASIC_WARN;
    }
    // A signal that matched nothing comes back as IRQ_SPEC_NONE with the target keep.
    return a;
}
