#pragma once

// The action class of one interrupt signal, and which module the event is about: the pure
// part of decoding a notification from the kernel interrupt service.

#include <cstdint>
#include <string>

// Action classes of a decoded interrupt event.
enum irq_action_spec : uint32_t {
    IRQ_SPEC_NONE = 0,
    IRQ_SPEC_MATE_REMOVED = 1,
    IRQ_SPEC_MATE_PRESENT = 2,
    IRQ_SPEC_SPINE_REMOVED = 3,
    IRQ_SPEC_SPINE_INSERTED = 4,
    IRQ_SPEC_LEAF_REMOVED = 5,
    IRQ_SPEC_LEAF_INSERTED = 6,
    IRQ_SPEC_FAN_MODULE_REMOVED = 7,
    IRQ_SPEC_FAN_MODULE_INSERTED = 8,
    IRQ_SPEC_FAN_REMOVED = 9,
    IRQ_SPEC_FAN_INSERTED = 10,
    IRQ_SPEC_PS_REMOVED = 11,
    IRQ_SPEC_PS_INSERTED = 12,
    IRQ_SPEC_PS_AC_OFF = 13,
    IRQ_SPEC_PS_AC_ON = 14,
    IRQ_SPEC_PS_DC_OFF = 15,
    IRQ_SPEC_PS_DC_ON = 16,
    IRQ_SPEC_PS_TEMP_OFF = 17,
    IRQ_SPEC_PS_TEMP_ON = 18,
    IRQ_SPEC_ASIC_GOOD = 19,
    IRQ_SPEC_ASIC_BAD = 20,
    IRQ_SPEC_HA = 21,
    IRQ_SPEC_WATCHDOG = 22,
    IRQ_SPEC_ASIC_WARN = 23,
    IRQ_SPEC_PS_ALERT_OFF = 24,
    IRQ_SPEC_PS_ALERT_ON = 25,
    IRQ_SPEC_DOORBELL_ASSERTED = 26,
    IRQ_SPEC_DOORBELL_CLEARED = 27,
};

// How the event's handle is settled once the class is known.
enum class irq_target {
    keep,     // the module the notification's bus number named
    chassis,  // the root (handle 255)
    by_name,  // the module of `name`, when there is one; else keep
    fan,      // the module of `name`, else of `fallback`; neither is a failure
};

struct irq_action {
    uint32_t spec = IRQ_SPEC_NONE;
    irq_target target = irq_target::keep;
    std::string name;
    std::string fallback;
};

// `chassis_event`: the notification came for the root. `system_class` 1 classifies only the
// doorbell. `fixed`: the system's supplies are no modules of their own.
irq_action irq_classify(uint32_t signal, uint8_t status, bool chassis_event, uint32_t system_class,
                        bool fixed);
