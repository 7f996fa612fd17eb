// LED records of a record built from its expanders' LED pins: roles, colours and levels, the
// room of each pin list, and the UID LED that a board's CPLD drives. Reading, listing and
// setting LEDs on hand-built records: expander levels, CPLD colour codes, the red-to-yellow
// and UID rules, the listing's room, and the colours an LED's pins cannot show.

#include "tree/st_leds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/tree/cpld_chassis.h"
#include "tests/tree/expander_board.h"
#include "tree/st_device_services.h"
#include "tree/st_records.h"
#include "tree/st_reg_pins.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::test::CpldChassis;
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

// ---- Reading and listing ----

// The LEDs of `rec` listed with their colours read now.
std::vector<st_led_state> list_leds(subsystem* rec, tavik_status expect = TAVIK_OK) {
    std::vector<st_led_state> out(size_t(rec->num_of_leds), st_led_state{});
    int32_t count = rec->num_of_leds;
    EXPECT_EQ(st_get_leds(rec, 0, out.data(), &count), expect);
    out.resize(size_t(count));
    return out;
}

const char* const k_one_led[] = {"SYS"};

// An expander LED gathers the colour of every pin at its level; the conversions apply to the
// colour gathered before each pin is added, so a single active pin shows its own colour.
TEST(TreeLedColors, ExpanderPinsAtTheirLevels) {
    const struct {
        const char* what;
        uint32_t type;
        std::vector<PinRow> pins;  // the value field is the pin's output level
        uint32_t color;
    } cases[] = {
        {"green low, red high, pins 0 and 1",
         0,
         {{"0.0", LED_OUT, 0, "SYS:GREEN:L"}, {"0.1", LED_OUT, 1, "SYS:RED:H"}},
         LED_GREEN | LED_RED},
        {"both pins away from their levels",
         0,
         {{"0.0", LED_OUT, 1, "SYS:GREEN:L"}, {"0.1", LED_OUT, 0, "SYS:RED:H"}},
         LED_NONE},
        {"one red pin, red shown as yellow", SUBSYS_TOLVEK_FAN, {{"0.0", LED_OUT, 1, "SYS:RED:H"}}, LED_RED},
        {"red gathered, then green: red becomes yellow",
         SUBSYS_TOLVEK_FAN,
         {{"0.0", LED_OUT, 1, "SYS:RED:H"}, {"0.1", LED_OUT, 1, "SYS:GREEN:H"}},
         LED_YELLOW | LED_GREEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PinBoard b;
        b.tree.module.slot.subsystem_type = c.type;
        b.add(0x20, c.pins);
        ASSERT_EQ(st_init_leds(&b.tree.module, k_one_led, 1), TAVIK_OK);
        auto leds = list_leds(&b.tree.module);
        ASSERT_EQ(leds.size(), 1u);
        EXPECT_STREQ(leds[0].name, "SYS");
        EXPECT_EQ(leds[0].color, c.color);
        uint32_t color = 0xEE;
        EXPECT_EQ(update_leds_color(&b.tree.module, &b.tree.module.leds[0], &color), TAVIK_OK);
        EXPECT_EQ(color, c.color);
        st_free_leds(&b.tree.module);
    }
}

// A CPLD LED shows the colour of its code; code 13 is blue on the UID LED of a UID board and
// green on every other LED.
TEST(TreeLedColors, CpldCodeOfTheUidBoard) {
    CpldChassis ch(SYS_ZM182, "CPLD1_MGMT");
    ASSERT_EQ(ch.open(MI_OPEN_NO_FRU_DETECT | MI_OPEN_WITHOUT_MODULES), TAVIK_OK);
    subsystem* root = ch.root();
    ASSERT_EQ(root->slot.subsystem_type, uint32_t(SUBSYS_ZM180));
    ASSERT_TRUE(root->has_cpld_mgmt);
    i2c_dev* cpld = nullptr;
    ASSERT_EQ(st_db_find_int_dev(root, "CPLD1_MGMT", &cpld), TAVIK_OK);
    // Two hand-built LEDs on the same nibble of the CPLD.
    st_led_rec recs[2] = {};
    recs[0].name = "UID";
    recs[1].name = "STATUS";
    for (st_led_rec& r : recs) {
        r.num_out = 1;
        r.out[0] = {cpld, "STATUS:GREEN:H", LED_GREEN, 1};
    }
    st_led_rec* saved = root->leds;
    const int32_t saved_count = root->num_of_leds;
    root->leds = recs;
    root->num_of_leds = 2;
    ch.cpld->set_reg(ch.pin("STATUS:GREEN:H", LED_OUT).addr, 0xDD);
    auto leds = list_leds(root);
    root->leds = saved;
    root->num_of_leds = saved_count;
    ASSERT_EQ(leds.size(), 2u);
    EXPECT_EQ(leds[0].color, uint32_t(LED_BLUE));
    EXPECT_EQ(leds[1].color, uint32_t(LED_GREEN));
}

// The listing's count is its room on the way in and what it filled on the way out.
TEST(TreeLedListing, CountRoomAndNames) {
    PinBoard b;
    PinExpander& e = b.add(0x20, {{"0.0", LED_OUT, 1, "A:GREEN:H"},
                                  {"0.1", LED_OUT, 1, "B:RED:H"},
                                  {"0.2", LED_OUT, 0, "C:YELLOW:H"}});
    const char* names[] = {"A", "B", "C"};
    subsystem* rec = &b.tree.module;
    ASSERT_EQ(st_init_leds(rec, names, 3), TAVIK_OK);

    // Without an array: the count only, whatever the count brought, and no read.
    int32_t count = -7;
    EXPECT_EQ(st_get_leds(rec, 0, nullptr, &count), TAVIK_OK);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(e.chip->log().empty());

    // Names only: the colours stay as the caller set them, and nothing is read.
    st_led_state three[3] = {};
    for (st_led_state& l : three)
        l.color = 0x5A5A;
    count = 3;
    EXPECT_EQ(st_get_leds(rec, 1, three, &count), TAVIK_OK);
    EXPECT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(three[i].name, names[i]);
        EXPECT_EQ(three[i].color, 0x5A5Au);
    }
    EXPECT_TRUE(e.chip->log().empty());

    // Room for two of three: two filled, the element past the room untouched, status 1.
    st_led_state guarded[3] = {};
    std::strcpy(guarded[2].name, "guard");
    guarded[2].color = 0x77;
    count = 2;
    EXPECT_EQ(st_get_leds(rec, 0, guarded, &count), TAVIK_ERROR);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(guarded[0].name, "A");
    EXPECT_EQ(guarded[0].color, uint32_t(LED_GREEN));
    EXPECT_EQ(guarded[1].color, uint32_t(LED_RED));
    EXPECT_STREQ(guarded[2].name, "guard");
    EXPECT_EQ(guarded[2].color, 0x77u);
    st_free_leds(rec);
}

// A name longer than the record holds is cut at 49 characters.
TEST(TreeLedListing, LongNameCut) {
    PinBoard b;
    const std::string long_name(60, 'L');
    // Pin names hold shorter LED names than that; the long one is a record without pins.
    b.add(0x20, {{"0.0", LED_OUT, 0, "SYS:GREEN:H"}});
    const char* names[] = {long_name.c_str()};
    ASSERT_EQ(st_init_leds(&b.tree.module, names, 1), TAVIK_OK);
    st_led_state one[1];
    std::memset(one, 0x41, sizeof(one));
    int32_t count = 1;
    ASSERT_EQ(st_get_leds(&b.tree.module, 1, one, &count), TAVIK_OK);
    EXPECT_EQ(std::string(one[0].name), long_name.substr(0, ST_LED_NAME_MAX));
    st_free_leds(&b.tree.module);
}

// The LED_IN devices' input caches are dropped before the colours are read; a sixth device
// fails the listing before any colour is read.
TEST(TreeLedListing, AtMostFiveInputDevices) {
    PinBoard b;
    std::vector<PinExpander*> exps;
    for (uint8_t addr = 0x20; addr < 0x26; ++addr)
        exps.push_back(&b.add(addr, {{"0.0", LED_IN, 0, "SYS:GREEN:H"}, {"0.1", LED_OUT, 1, "SYS:RED:H"}}));
    ASSERT_EQ(st_init_leds(&b.tree.module, k_one_led, 1), TAVIK_OK);
    DebugLevel debug(1);
    CapturedOutput cap;
    st_led_state one[1] = {};
    int32_t count = 1;
    EXPECT_EQ(st_get_leds(&b.tree.module, 0, one, &count), TAVIK_INT_ERROR);
    EXPECT_EQ(cap.out(), "-E- tavik: TAVIK Supposed that the led info is diffused on up to 5 here is: 5\n");
    for (PinExpander* e : exps)
        EXPECT_TRUE(e->chip->log().empty()) << e->name;
    st_free_leds(&b.tree.module);
}

// A dry run reads no pin and every LED reads dark, also one whose pin is lit at level 0.
TEST(TreeLedListing, DryRunReadsNothing) {
    PinBoard b;
    b.add(0x20, {{"0.0", LED_OUT, 0, "SYS:GREEN:L"}, {"0.1", LED_IN, 0, "SYS:RED:H"}});
    ASSERT_EQ(st_init_leds(&b.tree.module, k_one_led, 1), TAVIK_OK);
    b.dry_run();
    b.s.sim.reset_calls();
    st_led_state one[1] = {};
    one[0].color = 0x1234;
    int32_t count = 1;
    EXPECT_EQ(st_get_leds(&b.tree.module, 0, one, &count), TAVIK_OK);
    EXPECT_EQ(one[0].color, 0u);
    EXPECT_EQ(b.s.sim.total_hardware_calls(), 0u);
    st_free_leds(&b.tree.module);
}

// LEDs whose pins share an expander port read that port once per listing, whatever the chip;
// the next listing reads the ports again and sees a pin that changed in between.
TEST(TreeLedListing, OneReadOfEachPortPerListing) {
    for (const uint32_t type : {uint32_t(MCP23017), uint32_t(PCA9555)}) {
        SCOPED_TRACE(type);
        PinBoard b;
        PinExpander& e = b.add(0x20,
                               {{"0.0", LED_OUT, 1, "FAN1:GREEN:H"},
                                {"0.1", LED_OUT, 0, "FAN1:RED:H"},
                                {"0.2", LED_OUT, 0, "FAN2:GREEN:H"},
                                {"0.3", LED_OUT, 1, "FAN2:RED:H"},
                                {"1.0", LED_OUT, 1, "FAN3:GREEN:H"},
                                {"1.1", LED_OUT, 0, "FAN3:RED:H"}},
                               nullptr, true, type);
        const char* names[] = {"FAN1", "FAN2", "FAN3"};
        ASSERT_EQ(st_init_leds(&b.tree.module, names, 3), TAVIK_OK);
        const uint8_t input = type == MCP23017 ? tavik::sim::Mcp23017::kGpio : tavik::sim::Pca9555::kInput;
        for (const uint32_t fan2 : {uint32_t(LED_RED), uint32_t(LED_GREEN)}) {
            e.chip->clear_log();
            auto leds = list_leds(&b.tree.module);
            ASSERT_EQ(leds.size(), 3u);
            EXPECT_EQ(leds[0].color, uint32_t(LED_GREEN));
            EXPECT_EQ(leds[1].color, fan2);
            EXPECT_EQ(leds[2].color, uint32_t(LED_GREEN));
            std::vector<uint8_t> reads;
            for (const auto& access : e.chip->log())
                if (!access.write)
                    reads.push_back(access.reg);
            EXPECT_EQ(reads, (std::vector<uint8_t>{input, uint8_t(input + 1)}));
            EXPECT_TRUE(e.chip->writes().empty());
            // FAN2 turns from red to green before the next listing.
            ASSERT_EQ(id_reg_set_pin(&e.dev, "0.2", LED_OUT, 1), TAVIK_OK);
            ASSERT_EQ(id_reg_set_pin(&e.dev, "0.3", LED_OUT, 0), TAVIK_OK);
        }
        st_free_leds(&b.tree.module);
    }
}

// ---- Setting ----

// Each expander pin goes to its level where its colour is part of the asked colour, else to
// the opposite level; forced, every pin goes to its own level; a code pin takes the colour.
TEST(TreeLedSet, PinLevelsForAColour) {
    const struct {
        uint32_t color;
        uint8_t force;
        int green, red;  // pin levels after
    } cases[] = {
        {LED_GREEN, 0, 1, 1},            // green lit (high), red dark (its level is low)
        {LED_RED, 0, 0, 0},              //
        {LED_GREEN | LED_RED, 0, 1, 0},  // both lit
        {LED_NONE, 0, 0, 1},             // both dark
        {LED_NONE, 1, 1, 0},             // forced: both at their levels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.color) + " force " + std::to_string(c.force));
        PinBoard b;
        PinExpander& e = b.add(0x20, {{"0.0", LED_OUT, 0, "SYS:GREEN:H"}, {"0.1", LED_OUT, 0, "SYS:RED:L"}});
        ASSERT_EQ(st_init_leds(&b.tree.module, k_one_led, 1), TAVIK_OK);
        const st_led_rec& led = b.tree.module.leds[0];
        ASSERT_EQ(set_led_out(&b.tree.module, led.out, led.num_out, c.color, c.force), TAVIK_OK);
        EXPECT_EQ(e.latch("0.0"), c.green);
        EXPECT_EQ(e.latch("0.1"), c.red);
        EXPECT_EQ(e.direction("0.0"), 0);
        st_free_leds(&b.tree.module);
    }
}

TEST(TreeLedSet, SupportedColours) {
    const led_pin_info pins[] = {{nullptr, "a", LED_GREEN, 1}, {nullptr, "b", LED_RED, 0}};
    const struct {
        uint32_t color;
        tavik_status rc;
    } cases[] = {
        {LED_GREEN, TAVIK_OK}, {LED_RED, TAVIK_OK},       {LED_NONE, TAVIK_OK}, {0xFFFFFFFF, TAVIK_OK},
        {LED_BLUE, 32},        {LED_GREEN | LED_RED, 32}, {LED_YELLOW, 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(st_is_led_color_supported(pins, 2, c.color), c.rc) << c.color;
    EXPECT_EQ(st_is_led_color_supported(pins, 0, LED_GREEN), TAVIK_UNSUPPORTED_COLOR);
}

// An expander LED refuses a colour none of its pins shows unless it has a firmware pin, which
// then takes the colour; the other pins go dark.
TEST(TreeLedSet, ColourNoPinShows) {
    PinBoard b;
    PinExpander& e = b.add(0x20, {{"0.0", LED_OUT, 0, "SYS:GREEN:H"}, {"0.1", LED_CTRL, 0, "SYS:RED:H"}});
    ASSERT_EQ(st_init_leds(&b.tree.module, k_one_led, 1), TAVIK_OK);
    EXPECT_EQ(st_set_led(&b.tree.module, "SYS", LED_BLUE), TAVIK_UNSUPPORTED_COLOR);
    EXPECT_TRUE(e.chip->writes().empty());
    EXPECT_EQ(st_set_led(&b.tree.module, "NOPE", LED_GREEN), TAVIK_UNKNOWN_LED_NAME);
    EXPECT_TRUE(e.chip->writes().empty());

    // The control pin is forced to its level, the colour pin follows the colour.
    ASSERT_EQ(st_set_led(&b.tree.module, "SYS", LED_GREEN), TAVIK_OK);
    EXPECT_EQ(e.latch("0.0"), 1);
    EXPECT_EQ(e.latch("0.1"), 1);

    // With a firmware pin the colour goes there.
    st_led_rec& led = b.tree.module.leds[0];
    PinExpander& fw = b.add(0x21, {{"1.7", LED_OUT, 0, "FW:BLUE:H"}});
    led.num_fw = 1;
    led.fw[0] = {&fw.dev, "1.7", LED_BLUE, 1};
    ASSERT_EQ(st_set_led(&b.tree.module, "SYS", LED_BLUE), TAVIK_OK);
    EXPECT_EQ(fw.latch("1.7"), 1);
    EXPECT_EQ(e.latch("0.0"), 0);
    st_free_leds(&b.tree.module);
}

// ---- Spines and the temperature controller ----

TEST(TreeSpines, NoSpinesOnABoardWithoutThem) {
    tavik::test::SmallTree t;
    t.root.hier_name = nullptr;
    subsystem* spine = nullptr;
    uint32_t hndl = 0;
    EXPECT_EQ(st_get_mgmt_spine_pointer(&t.root, &spine, nullptr), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_get_main_spine(&t.root, &hndl), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_get_other_main_spine(&t.root, &hndl), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(st_is_other_main_spine(&t.root, &t.module), TAVIK_UNSUPPORTED_SUBSYS);
    // Any root but type 1 answers 1 without a look-up.
    i2c_dev dev;
    dev.parent_subsystem = &t.module;
    EXPECT_EQ(st_is_other_spine_of_felnor(&t.root, &dev), 1);
    t.root.slot.subsystem_type = SUBSYS_ZM102_MGMT;
    EXPECT_EQ(st_is_other_spine_of_felnor(&t.root, &dev), TAVIK_UNSUPPORTED_SUBSYS);
}

TEST(TreeTempController, PinOfTheFirstInterruptSource) {
    PinBoard b;
    PinExpander& e = b.add(0x20, {{"0.1", INFO, 0, "TEMP_CTRL"}});
    b.tree.module.st_int_src_gpios[0] = &e.dev;
    uint8_t works = 0xEE;
    EXPECT_EQ(st_can_temp_controller_work(&b.tree.module, &works), TAVIK_OK);
    EXPECT_EQ(works, 1);  // any type but 12
    b.tree.module.slot.subsystem_type = SUBSYS_ZM111;
    for (bool level : {false, true}) {
        e.drive("0.1", level);
        EXPECT_EQ(st_can_temp_controller_work(&b.tree.module, &works), TAVIK_OK);
        EXPECT_EQ(works, level ? 1 : 0);
    }
    EXPECT_FALSE(e.chip->log().empty());
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
