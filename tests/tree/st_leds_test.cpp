// LED records of a record built from its expanders' LED pins: roles, colours and levels, the
// room of each pin list, and the UID LED that a board's CPLD drives.

#include "tree/st_leds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/tree/expander_board.h"
#include "tree/st_records.h"

namespace {

using tavik::sim::CapturedOutput;
using tavik::test::DebugLevel;
using tavik::test::PinBoard;
using tavik::test::PinExpander;
using tavik::test::PinRow;

// `count` LED_OUT pins of LED "SYS", from pin "0.0" on.
std::vector<PinRow> sys_pins(int count) {
    std::vector<PinRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({std::to_string(i / 8) + "." + std::to_string(i % 8), LED_OUT, 0, "SYS:GREEN:H"});
    return rows;
}

TEST(TreeLeds, RecordsFromTheExpandersPins) {
    PinBoard b;
    PinExpander& first = b.add(0x20, {{"0.0", LED_OUT, 0, "STATUS:GREEN:H"},
                                      {"0.1", LED_OUT, 0, "STATUS:RED:L"},
                                      {"0.2", LED_IN, 0, "FAN:YELLOW:H"},
                                      {"0.3", LED_CTRL, 0, "STATUS:BLUE:H"}});
    PinExpander& second = b.add(0x21, {{"1.5", LED_OUT, 0, "STATUS:YELLOW:H"}});
    subsystem* rec = &b.tree.module;
    const char* names[] = {"STATUS", "FAN", "PSU"};
    ASSERT_EQ(st_init_leds(rec, names, 3), TAVIK_OK);
    ASSERT_NE(rec->leds, nullptr);
    ASSERT_EQ(rec->num_of_leds, 3);

    const st_led_rec& status = rec->leds[0];
    EXPECT_STREQ(status.name, "STATUS");
    ASSERT_EQ(status.num_out, 3);
    const struct {
        i2c_dev* dev;
        const char* pin;
        uint32_t color, level;
    } out[] = {
        {&first.dev, "0.0", LED_GREEN, 1},
        {&first.dev, "0.1", LED_RED, 0},
        {&second.dev, "1.5", LED_YELLOW, 1},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(status.out[i].dev, out[i].dev);
        EXPECT_STREQ(status.out[i].pin, out[i].pin);
        EXPECT_EQ(status.out[i].color, out[i].color);
        EXPECT_EQ(status.out[i].level, out[i].level);
    }
    ASSERT_EQ(status.num_ctrl, 1);
    EXPECT_STREQ(status.ctrl[0].pin, "0.3");
    EXPECT_EQ(status.num_in, 0);
    EXPECT_EQ(status.num_fw, 0);

    const st_led_rec& fan = rec->leds[1];
    ASSERT_EQ(fan.num_in, 1);
    EXPECT_EQ(fan.in[0].color, uint32_t(LED_YELLOW));
    EXPECT_EQ(fan.num_out + fan.num_ctrl, 0);
    EXPECT_EQ(rec->leds[2].num_in + rec->leds[2].num_out + rec->leds[2].num_ctrl, 0);
    // Built from the pin tables alone.
    EXPECT_TRUE(first.chip->log().empty());

    EXPECT_EQ(st_free_leds(rec), TAVIK_OK);
    EXPECT_EQ(rec->leds, nullptr);
    rec->num_of_leds = 0;
    ASSERT_EQ(st_init_leds(rec, nullptr, 0), TAVIK_OK);
    EXPECT_EQ(rec->leds, nullptr);
}

// Twelve pins fill a list; one more is refused before it is written, wherever the extra pin
// sits (in the device that reaches the limit or in a later one).
TEST(TreeLeds, TwelvePinsPerList) {
    const struct {
        int first, second;
        tavik_status rc;
        int32_t count;
    } cases[] = {
        {12, 0, TAVIK_OK, 12},
        {7, 5, TAVIK_OK, 12},
        {13, 0, TAVIK_EXCEED_PRE_ALLOCATED_MEM, 0},
        {8, 5, TAVIK_EXCEED_PRE_ALLOCATED_MEM, 8},
        {12, 1, TAVIK_EXCEED_PRE_ALLOCATED_MEM, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second));
        PinBoard b;
        b.add(0x20, sys_pins(c.first));
        if (c.second)
            b.add(0x21, sys_pins(c.second));
        // One record past the list's room, which must stay as it was.
        led_pin_info pins[ST_LED_MAX_PINS + 1] = {};
        pins[ST_LED_MAX_PINS].pin = "guard";
        int32_t count = -1;
        EXPECT_EQ(st_update_led_pins(&b.tree.module, "SYS", pins, &count, LED_OUT), c.rc);
        if (c.rc == TAVIK_OK) {
            EXPECT_EQ(count, c.count);
        }
        EXPECT_STREQ(pins[ST_LED_MAX_PINS].pin, "guard");
        EXPECT_EQ(pins[ST_LED_MAX_PINS].dev, nullptr);

        const char* names[] = {"SYS"};
        EXPECT_EQ(st_init_leds(&b.tree.module, names, 1), c.rc);
        if (c.rc != TAVIK_OK) {
            EXPECT_EQ(b.tree.module.leds, nullptr);
        } else {
            st_free_leds(&b.tree.module);
        }
    }
}

// A board whose CPLD drives the UID LED keeps one firmware record for it and no pin; on other
// boards the UID LED takes its pins and the firmware device's record in every list.
TEST(TreeLeds, UidLedUnderCpldControl) {
    for (uint32_t type : {uint32_t(SUBSYS_ZM180), 0u}) {
        SCOPED_TRACE(type);
        PinBoard b;
        b.tree.module.slot.subsystem_type = type;
        PinExpander& e = b.add(0x20, {{"0.0", LED_OUT, 0, "UID:BLUE:H"}});
        i2c_dev fw;
        fw.dev_info.type = PSEUDO_FW;
        b.add_dev(&fw);
        const char* names[] = {"UID"};
        ASSERT_EQ(st_init_leds(&b.tree.module, names, 1), TAVIK_OK);
        const st_led_rec& uid = b.tree.module.leds[0];
        if (type == SUBSYS_ZM180) {
            EXPECT_EQ(uid.num_in + uid.num_out + uid.num_ctrl, 0);
            ASSERT_EQ(uid.num_fw, 1);
            EXPECT_EQ(uid.fw[0].dev, &fw);
            EXPECT_STREQ(uid.fw[0].pin, "UID");
            EXPECT_EQ(uid.fw[0].color, 0u);
            EXPECT_EQ(uid.fw[0].level, 2u);
        } else {
            EXPECT_EQ(uid.num_fw, 0);
            ASSERT_EQ(uid.num_out, 2);
            EXPECT_EQ(uid.out[0].dev, &e.dev);
            EXPECT_EQ(uid.out[1].dev, &fw);
            ASSERT_EQ(uid.num_in, 1);
            EXPECT_EQ(uid.in[0].dev, &fw);
            ASSERT_EQ(uid.num_ctrl, 1);
        }
        st_free_leds(&b.tree.module);
    }
}

// The firmware list has one slot: a second firmware device fails the LED set-up.
TEST(TreeLeds, FirmwareListHasOneSlot) {
    PinBoard b;
    b.tree.module.slot.subsystem_type = SUBSYS_ZM180;
    i2c_dev fw1, fw2;
    fw1.dev_info.type = PSEUDO_FW;
    fw2.dev_info.type = PSEUDO_FW;
    b.add_dev(&fw1);
    b.add_dev(&fw2);
    const char* names[] = {"UID"};
    DebugLevel debug(1);
    CapturedOutput cap;
    EXPECT_EQ(st_init_leds(&b.tree.module, names, 1), TAVIK_INT_ERROR);
    EXPECT_EQ(cap.out(), "-E- tavik: The LED UID, have 2 colors, supported 1\n");
    EXPECT_EQ(b.tree.module.leds, nullptr);
}

}  // namespace
