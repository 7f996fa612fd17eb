// The action class of each interrupt signal and the module its event is about.
#include "api/irq_classes.h"

#include <gtest/gtest.h>

namespace {
namespace TAVIK_UNITY_ID {

TEST(IrqClassify, SignalsToClassesAndModules) {
    using T = irq_target;
    // Rows are filled by position, so the order of these fields is the order of the columns.
    // Swapping status and cls, for example, would still compile and feed the wrong inputs.
    const struct {
        uint32_t signal;
        // Selects between paired results: signal 327 gives spec 26 at status 1 and 27 at 0. Signal
        // 32 also takes 2, which moves it from 19 to 20.
        uint8_t status;
        // Signal 82 gives spec 8 and a fan name when true, but spec 10 and no name when false.
        bool chassis;
        // The same signal can differ by class: 39 at status 1 expects spec 0 in class 1, but 12
        // with "/PS3" in class 2.
        uint32_t cls;
        bool fixed;
        // 0 means no action is expected, and such rows also expect T::keep and an empty name.
        uint32_t spec;
        T target;
        // For fan rows the number is the signal less 72: 82 gives "/FAN10", and 8 gives "/FAN-64",
        // so a negative result is kept, not clamped.
        const char* name;
    } cases[] = {
        {327, 1, true, 1, false, 26, T::keep, ""},  // class 1: the doorbell alone
        {327, 0, true, 2, false, 27, T::keep, ""},
        {39, 1, true, 1, false, 0, T::keep, ""},
        {39, 1, true, 2, false, 12, T::by_name, "/PS3"},
        {39, 0, true, 2, false, 11, T::by_name, "/PS3"},
        {332, 1, true, 2, false, 12, T::by_name, "/PS13"},
        {47, 1, true, 2, false, 12, T::by_name, "/PS11"},
        {58, 1, true, 2, false, 16, T::by_name, "/PS10"},
        {58, 0, true, 2, true, 15, T::chassis, ""},  // a fixed system's supplies
        {336, 1, true, 2, false, 16, T::by_name, "/PS13"},
        {223, 1, true, 2, false, 14, T::by_name, "/PS1"},
        {347, 0, true, 2, false, 13, T::by_name, "/PS16"},
        {72, 1, true, 2, false, 18, T::by_name, "/PS12"},
        {340, 0, true, 2, false, 17, T::by_name, "/PS13"},
        {242, 1, true, 2, false, 25, T::by_name, "/PS1"},
        {351, 0, true, 2, true, 24, T::chassis, ""},
        {109, 1, true, 2, false, 6, T::by_name, "/L01"},
        {144, 0, true, 2, false, 5, T::by_name, "/L36"},
        {145, 1, true, 2, false, 4, T::by_name, "/S01"},
        {329, 0, true, 2, false, 3, T::by_name, "/S20"},
        {222, 1, true, 2, false, 2, T::keep, ""},
        {222, 0, true, 2, false, 1, T::keep, ""},
        {82, 1, true, 2, false, 8, T::fan, "/FAN10"},
        {8, 0, true, 2, false, 7, T::fan, "/FAN-64"},
        {82, 1, false, 2, false, 10, T::keep, ""},  // a fan on a module: no look-up
        {32, 1, true, 2, false, 19, T::keep, ""},
        {32, 2, true, 2, false, 20, T::keep, ""},
        {255, 0, true, 2, false, 19, T::keep, ""},
        {33, 1, true, 2, false, 20, T::keep, ""},
        {313, 1, true, 2, false, 21, T::keep, ""},
        {7, 1, true, 2, false, 22, T::keep, ""},
        {36, 1, true, 2, false, 23, T::keep, ""},
        {257, 0, true, 2, false, 23, T::keep, ""},
        {163, 1, true, 2, false, 0, T::keep, ""},  // a leaf's interrupt line: no action
        {0xFEDC, 1, true, 2, false, 0, T::keep, ""},
    };
    for (const auto& k : cases) {
        // Rows sharing a signal, such as the three for 39, are told apart by the expected values
        // in the failure message.
        SCOPED_TRACE(k.signal);
        irq_action a = irq_classify(k.signal, k.status, k.chassis, k.cls, k.fixed);
        EXPECT_EQ(a.spec, k.spec);
        EXPECT_EQ(a.target, k.target);
        EXPECT_EQ(a.name, k.name);
        EXPECT_EQ(a.fallback, k.target == T::fan ? "/FAN" : "");
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
