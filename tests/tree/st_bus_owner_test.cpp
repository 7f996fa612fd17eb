// Bus ownership and pin access over a record's devices: presence through expanders, slot
// presence and line-card power, master mode, the multiplexer table, the semaphore and the
// reset-mode routines.

#include "tree/st_bus_owner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/device/gpio_pins.h"
#include "common/enums.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/common/debug_level.h"
#include "tests/sim/write_back_faults.h"
#include "tests/tree/expander_board.h"
#include "tree/st_subsystems.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimKernel;
using tavik::test::DebugLevel;
using tavik::test::PinBoard;
using tavik::test::PinExpander;

// ---- Presence through the pin-carrying devices ----

// The first expander either decides (0 or 1) or, without a PRESENT pin of that name, leaves
// the answer at 2 and the next one is asked.
TEST(TreeGpioAccess, PresenceThroughTwoCarriers) {
    // The pins are active low: a line driven low (false) reads as present, 1. Where the first
    // expander decides, the second line is driven to the opposite level, so an answer taken from
    // the wrong expander would show.
    const struct {
        const char* name;
        uint32_t first_role;  // role of "L01" on the first expander
        bool first_line, second_line;
        uint8_t present;
        // Whether the second chip may see bus traffic. The value alone would not reveal a read
        // whose result was then dropped.
        bool second_read;
    } cases[] = {
        {"first has no PRESENT pin", PWR_ON, false, false, 1, true},
        {"first has no PRESENT pin, second absent", PWR_ON, false, true, 0, true},
        {"first says present", PRESENT, false, true, 1, false},
        {"first says absent", PRESENT, true, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinBoard b;
        PinExpander& first = b.add(0x20, {{"0.1", c.first_role, 0, "L01"}});
        PinExpander& second = b.add(0x21, {{"1.4", PRESENT, 0, "L01"}});
        first.drive("0.1", c.first_line);
        second.drive("1.4", c.second_line);
        // 0xEE is none of 0, 1 or the undecided 2, so an output the call never wrote would fail
        // the check below.
        uint8_t present = 0xEE;
        ASSERT_EQ(st_gpio_access(&b.tree.module, "L01", &present, ST_GPIO_PRESENCE, nullptr), TAVIK_OK);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(!second.chip->log().empty(), c.second_read);
    }
}

// A use_cache of 1 answers from the stored input image without touching the bus. The order
// matters: refused while the image is stale, then one full read, then the same call succeeds.
TEST(TreeGpioAccess, PresenceFromTheInputCache) {
    PinBoard b;
    PinExpander& e = b.add(0x20, {{"0.6", PRESENT, 0, "FAN2"}});
    // The error text prints this name. The field is a plain char* that points at a literal here,
    // which must not be written or freed, so it is set back to null before the board goes away.
    e.dev.hier_name = const_cast<char*>("/FAN_GP");
    e.drive("0.6", false);
    uint8_t present = 0xEE;
    {
        DebugLevel debug(1);
        CapturedOutput cap;
        EXPECT_EQ(st_gpio_access_int(&b.tree.module, "FAN2", &present, ST_GPIO_PRESENCE, nullptr, 1),
                  TAVIK_INT_ERROR);
        EXPECT_EQ(cap.out(),
                  "-E- tavik: The cache of GPIO /FAN_GP is not updated, It should have been read before "
                  "accessing its cache.\n");
    }
    // The pin exists, yet a refused cache access leaves the undecided 2, which a caller cannot
    // mistake for "absent" (0).
    EXPECT_EQ(present, 2);
    // The refusal comes before any transfer; it does not quietly fall back to reading the chip.
    EXPECT_TRUE(e.chip->log().empty());
    // Once the cache was filled, other use_cache values do not ask for it.
    EXPECT_EQ(route_to_gpio(&e.dev, 0), TAVIK_OK);
    // The cache is still unfilled here: 0 and 2 pass regardless, whereas 1 was refused above and
    // is accepted only after the full read that follows.
    EXPECT_EQ(route_to_gpio(&e.dev, 2), TAVIK_OK);
    ASSERT_EQ(id_read_full_gpio(&e.dev), TAVIK_OK);
    EXPECT_EQ(route_to_gpio(&e.dev, 1), TAVIK_OK);
    EXPECT_EQ(st_gpio_access_int(&b.tree.module, "FAN2", &present, ST_GPIO_PRESENCE, nullptr, 1), TAVIK_OK);
    // The line was driven low before the full read, so the stored image gives 1, as a live read of
    // this active-low pin would.
    EXPECT_EQ(present, 1);
    e.dev.hier_name = nullptr;
}

TEST(TreeGpioAccess, NoCarrierAndBadAccessKind) {
    PinBoard b;
    b.add(0x20, {{"0.0", PRESENT, 0, "PS1"}});
    i2c_dev other;  // a device without pins is passed by
    other.dev_info.type = LM75;
    b.add_dev(&other);
    uint8_t value = 0xEE;
    i2c_dev* dev = nullptr;
    EXPECT_EQ(st_gpio_access(&b.tree.module, "PS2", &value, ST_GPIO_PRESENCE, nullptr), TAVIK_MISS_GPIO_INFO);
    // A presence search that finds no carrier still writes its output: the seed 0xEE becomes 2.
    EXPECT_EQ(value, 2);
    EXPECT_EQ(st_gpio_access(&b.tree.module, "PS2", nullptr, ST_GPIO_FIND_DEV, &dev), TAVIK_MISS_GPIO_INFO);
    // The expander sits on the module, so the same pin name asked of the root is missing: the
    // search covers the devices of the record it is given and does not go down to its children.
    EXPECT_EQ(st_gpio_access(&b.tree.root, "PS1", &value, ST_GPIO_PRESENCE, nullptr), TAVIK_MISS_GPIO_INFO);
    // Which pointer is required depends on the access kind: a presence query needs the value, a
    // device search needs the place for the device. Each line leaves out the one that its kind
    // needs.
    EXPECT_EQ(st_gpio_access(&b.tree.module, "PS1", nullptr, ST_GPIO_PRESENCE, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_gpio_access(&b.tree.module, "PS1", nullptr, ST_GPIO_FIND_DEV, nullptr), TAVIK_BAD_PARAMS);
    DebugLevel debug(1);
    CapturedOutput cap;
    // The name exists and both pointers are valid, so the kind 9 is the one thing left to refuse.
    EXPECT_EQ(st_gpio_access(&b.tree.module, "PS1", &value, 9, &dev), TAVIK_INT_ERROR);
    EXPECT_EQ(cap.out(), "-E- tavik: st_gpio_access: unsupported gpio access type: 9\n");
}

// ---- Slot presence and line-card power, read on the parent's expanders ----

TEST(TreeSlotPins, PresenceKindsOfAChildSlot) {
    // Kind 1 goes by the presence line alone: with both lines low it is present although health is
    // low. Kind 128 also needs the health line, which is active high: presence low with health
    // high gives 1, presence low with health low gives 0.
    const struct {
        uint16_t kind;
        bool presence_line, health_line;
        uint8_t present;
    } cases[] = {
        {1, false, false, 1},   {1, true, true, 0},   {128, false, true, 1},
        {128, false, false, 0}, {128, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.presence_line) + " " +
                     std::to_string(c.health_line));
        PinBoard b;
        // The health pin is found under the slot name with ":HEALTH" added. Both pins belong to
        // the root because a slot's pins are looked up on the record that holds the slot.
        PinExpander& e =
            b.add(0x20, {{"0.2", PRESENT, 0, "PS2"}, {"0.3", HEALTH, 0, "PS2:HEALTH"}}, &b.tree.root);
        e.drive("0.2", c.presence_line);
        e.drive("0.3", c.health_line);
        const subsystem_slot slot{"PS2", "", SUBSYS_PS, c.kind, 4, 0};
        uint8_t present = 0xEE, reset_mode = 0xEE;
        ASSERT_EQ(st_check_subsys_pres(&b.tree.root, nullptr, &slot, 0, &present, &reset_mode), TAVIK_OK);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(reset_mode, 0);
    }
    // A slot whose health line no device carries fails with the pin read.
    PinBoard b;
    b.add(0x20, {{"0.2", PRESENT, 0, "PS2"}}, &b.tree.root);
    const subsystem_slot slot{"PS2", "", SUBSYS_PS, 128, 4, 0};
    uint8_t present = 0xEE, reset_mode = 0xEE;
    // A missing health pin is an error and not "absent": a caller must look at the status before
    // it uses the presence value.
    EXPECT_EQ(st_check_subsys_pres(&b.tree.root, nullptr, &slot, 0, &present, &reset_mode),
              TAVIK_UNSUPPORTED_SUBSYS);
}

// A line card's power is the output pin of the first power GPIO that carries it.
TEST(TreeSlotPins, LineCardPowerThroughThePowerGpios) {
    PinBoard b;
    subsystem* root = &b.tree.root;
    b.tree.root.hier_name = const_cast<char*>("");
    PinExpander& a = b.add(0x20, {{"0.0", PWR_ON, 1, "L01"}}, root);
    // L01 is on both expanders, so the device returned for it shows that the earlier entry of
    // st_pwr_gpios wins. L02 is only on the second, which makes the walk go on past the first.
    PinExpander& c = b.add(0x21, {{"1.0", PWR_ON, 0, "L02"}, {"1.1", PWR_ON, 1, "L01"}}, root);
    root->st_pwr_gpios[0] = &a.dev;
    root->st_pwr_gpios[1] = &c.dev;
    // On failure the outputs differ: for L03 powered keeps its seed 0xEE, while value is
    // overwritten with 0 and the device pointer stays null.
    const struct {
        const char* name;
        tavik_status rc;
        uint8_t powered;
        int32_t value;
        i2c_dev* gpio;
    } cases[] = {
        {"L01", TAVIK_OK, 1, 1, &a.dev},
        {"L02", TAVIK_OK, 0, 0, &c.dev},
        {"L03", TAVIK_UNKNOWN_SUBSYSTEM_NAME, 0xEE, 0, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const subsystem_slot slot{k.name, "", SUBSYS_ZM163, 1, 3, 0};
        uint8_t powered = 0xEE;
        // No pin level is -7, so the 0 expected for L03 can only have been written by the call.
        int32_t value = -7;
        DebugLevel debug(1);
        CapturedOutput cap;
        EXPECT_EQ(st_check_subsys_pwr_on(root, &slot, &powered, &value), k.rc);
        EXPECT_EQ(powered, k.powered);
        EXPECT_EQ(value, k.value);
        i2c_dev* gpio = nullptr;
        EXPECT_EQ(st_get_subsys_pwr_gpio(root, k.name, &gpio), k.rc);
        EXPECT_EQ(gpio, k.gpio);
        // Both lookups run under one capture, so the message is searched for in the output and not
        // compared with the whole of it.
        if (k.rc != TAVIK_OK) {
            EXPECT_NE(cap.out().find("-E- tavik: Could not get pin power for the subsystem \"L03\" in the "
                                     "subsystem \"\".\n"),
                      std::string::npos)
                << cap.out();
        }
    }
    root->hier_name = nullptr;
    // A carrier after an empty entry is not looked at.
    root->st_pwr_gpios[0] = nullptr;
    i2c_dev* gpio = nullptr;
    // L02 was found through entry 1 in the loop above; with entry 0 emptied, the same name counts
    // as unknown. The table must therefore be filled without gaps.
    EXPECT_EQ(st_get_subsys_pwr_gpio(root, "L02", &gpio), TAVIK_UNKNOWN_SUBSYSTEM_NAME);
}

// ---- Master mode ----

struct MasterBoard {
    // The pin goes on the root, so a test can play the management board with the root itself or a
    // line card with the module below it. The latch argument is the output level the pin starts
    // from: 0 is not master, 1 is master already.
    explicit MasterBoard(uint32_t root_type, uint8_t latch) : kernel(b.s.sim) {
        b.tree.root.slot.subsystem_type = root_type;
        pins = &b.add(0x20, {{"0.7", OUTPUT, latch, "I_AM_MASTER"}}, &b.tree.root);
        kernel.add_bus(2);
        // A management board that takes master mode removes this kernel client; a line card leaves
        // it in place. The tests tell the two paths apart by it.
        kernel.add_client(2, 0x48, "dummy");
    }
    PinBoard b;
    // Built from the simulator inside b, so it has to stay declared after b: members are
    // constructed in order of declaration.
    SimKernel kernel;
    PinExpander* pins = nullptr;
};

TEST(TreeMasterMode, ManagementBoardTakesAndGivesBack) {
    for (uint32_t type : {SUBSYS_ZM164, SUBSYS_ZM180}) {
        SCOPED_TRACE(type);
        MasterBoard m(type, 0);
        subsystem* root = &m.b.tree.root;
        {
            // The block ends the first capture before the second one starts, so each message can
            // be compared on its own.
            DebugLevel debug(1);
            CapturedOutput cap;
            ASSERT_EQ(obtain_i2c_chassis_master_mode(root), TAVIK_OK);
            EXPECT_EQ(cap.out(),
                      "-N- tavik: obtain_i2c_chassis_master_mode i2c tree bus master mode set rc 0\n");
        }
        EXPECT_FALSE(m.kernel.has_client(2, 0x48));
        // Exactly one request, in the form bus, action, address: the client is deleted once and
        // nothing else is asked of the kernel.
        EXPECT_EQ(m.kernel.requests(), std::vector<std::string>{"2 delete_device 0x48"});
        EXPECT_EQ(m.pins->latch("0.7"), 1);
        // This flag is what the release goes by. When it is not set, the release leaves the pin
        // alone, as the next test shows.
        EXPECT_EQ(root->status.master_mode_obtained, 1);
        DebugLevel debug(1);
        CapturedOutput cap;
        ASSERT_EQ(release_i2c_chassis_master_mode(root), TAVIK_OK);
        EXPECT_EQ(cap.out(),
                  "-N- tavik: release_i2c_chassis_master_mode i2c tree bus master mode released\n");
        EXPECT_EQ(m.pins->latch("0.7"), 0);
    }
}

// Already master: nothing written, nothing remembered, so the close gives nothing back.
TEST(TreeMasterMode, ManagementBoardAlreadyMaster) {
    MasterBoard m(SUBSYS_ZM164, 1);
    subsystem* root = &m.b.tree.root;
    ASSERT_EQ(obtain_i2c_chassis_master_mode(root), TAVIK_OK);
    EXPECT_EQ(root->status.master_mode_obtained, 0);
    EXPECT_TRUE(m.pins->chip->writes().empty());
    ASSERT_EQ(release_i2c_chassis_master_mode(root), TAVIK_OK);
    EXPECT_TRUE(m.pins->chip->writes().empty());
    EXPECT_EQ(m.pins->latch("0.7"), 1);
}

// The pin's latch read as 0xFF, as an expander that stops driving the bus answers, would say
// the board is master already and leave the pin alone: the byte stands only when the chip says
// so again, and reads that do not settle take nothing and answer TAVIK_CR_ERROR.
TEST(TreeMasterMode, LatchReadAs0xFFCountsOnlyWhenTheChipSaysSoAgain) {
    // The pin 0.7 is bit 7 of its port, and 0xFF has that bit set, so a short read would pass for
    // "already master". With {0}, reads 1 and 2 agree on the real value and the mode is taken.
    // With {0, 2} the sequence is 0xFF, register, 0xFF: no two neighbours agree, hence
    // TAVIK_CR_ERROR.
    const struct {
        const char* what;
        std::vector<int> struck;  // reads of the output latches, from the first
        tavik_status rc;
        int taken;
    } cases[] = {
        {"a short read, then the register twice", {0}, TAVIK_OK, 1},
        {"0xFF, the register, 0xFF", {0, 2}, TAVIK_CR_ERROR, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MasterBoard m(SUBSYS_ZM164, 0);
        subsystem* root = &m.b.tree.root;
        tavik::sim::strike_short_reads(m.b.s.sim, tavik::test::kPinBus, 0x20, tavik::sim::Pca9555::kOutput,
                                       c.struck);
        EXPECT_EQ(obtain_i2c_chassis_master_mode(root), c.rc);
        EXPECT_EQ(m.pins->latch("0.7"), c.taken);
        EXPECT_EQ(root->status.master_mode_obtained, c.taken);
        // The latch would also be 0 after a needless write of 0, so the write log is checked too.
        EXPECT_EQ(m.pins->chip->writes().empty(), c.taken == 0);
    }
}

// A line card sets its parent's pin and never gives it back; other boards do nothing.
TEST(TreeMasterMode, LineCardsAndOtherBoards) {
    MasterBoard m(SUBSYS_ZM164, 0);
    subsystem* card = &m.b.tree.module;
    card->slot.subsystem_type = SUBSYS_ZM162;
    ASSERT_EQ(obtain_i2c_chassis_master_mode(card), TAVIK_OK);
    EXPECT_EQ(m.pins->latch("0.7"), 1);
    // The flag is kept on the card's own record although the pin is the parent's, so the root does
    // not believe that it took the mode itself.
    EXPECT_EQ(card->status.master_mode_obtained, 1);
    EXPECT_EQ(m.b.tree.root.status.master_mode_obtained, 0);
    EXPECT_TRUE(m.kernel.has_client(2, 0x48));
    // Forgets the write made by the obtain, so the empty log below speaks for the two releases
    // alone.
    m.pins->chip->clear_log();
    ASSERT_EQ(release_i2c_chassis_master_mode(card), TAVIK_OK);
    ASSERT_EQ(release_i2c_chassis_master_mode(&m.b.tree.root), TAVIK_OK);
    EXPECT_TRUE(m.pins->chip->writes().empty());

    // Type 56 has the pin on its own record, and the call still answers TAVIK_OK without driving
    // it: the board type decides, not the presence of the pin.
    MasterBoard other(56, 0);
    ASSERT_EQ(obtain_i2c_chassis_master_mode(&other.b.tree.root), TAVIK_OK);
    EXPECT_EQ(other.pins->latch("0.7"), 0);
    EXPECT_TRUE(other.kernel.has_client(2, 0x48));
    EXPECT_EQ(obtain_i2c_chassis_master_mode(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(release_i2c_chassis_master_mode(nullptr), TAVIK_BAD_PARAMS);
}

// A management board without the pin: the read fails and nothing is remembered.
TEST(TreeMasterMode, BoardWithoutThePin) {
    PinBoard b;
    b.tree.root.slot.subsystem_type = SUBSYS_ZM164;
    EXPECT_EQ(obtain_i2c_chassis_master_mode(&b.tree.root), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(b.tree.root.status.master_mode_obtained, 0);
}

// ---- Multiplexer table ----

TEST(TreeSwitchTable, UpperSwitchOfABus) {
    // An entry's last number is its first bus, and it covers 24 of them: 0x70 has 10 to 33, 0x71
    // has 34 to 57, and the card's 0x72 has 100 to 123.
    subsystem root;
    root.switches[0] = {0, 0x70, 10};
    root.switches[1] = {0x70, 0x71, 34};
    root.num_of_switches = 2;
    subsystem card;
    card.parent = &root;
    // Bus 40 lies in the parent's range 34 to 57, so asking the card about the bus it hangs on
    // climbs to the root and gives 0x71.
    card.bus_num = 40;
    card.switches[0] = {0, 0x72, 100};
    card.num_of_switches = 1;
    // The two records treat an unmatched bus differently. The root answers TAVIK_OK with id 0,
    // meaning no switch above; the card, asked for 124, which is neither in its table nor its own
    // bus, answers TAVIK_INT_ERROR and leaves the seed 7 alone.
    const struct {
        subsystem* rec;
        uint32_t bus;
        tavik_status rc;
        uint32_t id;
    } cases[] = {
        {&root, 10, TAVIK_OK, 0x70},  {&root, 33, TAVIK_OK, 0x70},      {&root, 34, TAVIK_OK, 0x71},
        {&root, 57, TAVIK_OK, 0x71},  {&root, 58, TAVIK_OK, 0},         {&root, 9, TAVIK_OK, 0},
        {&card, 123, TAVIK_OK, 0x72}, {&card, 124, TAVIK_INT_ERROR, 7}, {&card, 40, TAVIK_OK, 0x71},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bus);
        uint32_t id = 7;
        EXPECT_EQ(get_upper_switch_id(c.rec, c.bus, &id), c.rc);
        EXPECT_EQ(id, c.id);
    }
}

TEST(TreeSwitchTable, RemovalOfALineCardsSwitches) {
    tavik::sim::SimScope s;
    SimKernel kernel(s.sim);
    kernel.add_bus(0x305);
    kernel.add_client(0x305, 0x61, "pca9548");
    subsystem card;
    card.slot.subsystem_type = SUBSYS_ZM162;
    card.bus_num = 0x305;
    card.switches[0] = {0, 0x70, 10};
    card.switches[1] = {0x70, 0x71, 34};
    card.num_of_switches = 2;
    ASSERT_EQ(st_remove_switch_devices(&card), TAVIK_OK);
    EXPECT_EQ(card.num_of_switches, 0u);
    // The request carries the bus in decimal: 0x305 is 3 * 256 + 5 = 773. Two table entries still
    // lead to a single deletion.
    EXPECT_EQ(kernel.requests(), std::vector<std::string>{"773 delete_device 0x61"});
    EXPECT_FALSE(kernel.has_client(0x305, 0x61));

    // Another board type keeps the kernel device; a dry run leaves the table as it is.
    kernel.add_client(0x305, 0x61, "pca9548");
    card.slot.subsystem_type = SUBSYS_ZM164;
    card.num_of_switches = 2;
    ASSERT_EQ(st_remove_switch_devices(&card), TAVIK_OK);
    EXPECT_EQ(card.num_of_switches, 0u);
    EXPECT_TRUE(kernel.has_client(0x305, 0x61));
    subsystem dry;
    dry.shndl = ROOT_SHNDL;
    // With no_hw set on the record, the call reports success but keeps the count, even for the
    // line-card type that would otherwise delete a kernel device.
    dry.status.no_hw = 1;
    dry.slot.subsystem_type = SUBSYS_ZM162;
    dry.num_of_switches = 1;
    ASSERT_EQ(st_remove_switch_devices(&dry), TAVIK_OK);
    EXPECT_EQ(dry.num_of_switches, 1u);
    // Still the one request of the first removal: neither the other board type nor the dry run
    // sent another.
    EXPECT_EQ(kernel.requests().size(), 1u);
}

// ---- Board predicates and reset modes ----

TEST(TreeBoardKinds, LedColoursAndUidControl) {
    const std::vector<uint32_t> converted = {63, 65, 66, 68, 81, 82, 87, 89, 90};
    const std::vector<uint32_t> uid_cpld = {87, 95, 100, 101, 102};
    // Walking all numbers from 0 to 109, and not just the listed ones, also catches a type that is
    // wrongly added to either set. Type 87 is in both.
    for (uint32_t type = 0; type < 110; ++type) {
        subsystem s;
        s.slot.subsystem_type = type;
        uint8_t out = 0xEE;
        ASSERT_EQ(is_led_red_to_yellow_converted(&s, &out), TAVIK_OK);
        const bool is_converted = std::find(converted.begin(), converted.end(), type) != converted.end();
        EXPECT_EQ(out, is_converted ? 1 : 0) << type;
        const bool is_uid = std::find(uid_cpld.begin(), uid_cpld.end(), type) != uid_cpld.end();
        EXPECT_EQ(is_uid_cpld_control(&s), is_uid ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS) << type;
    }
    uint8_t out = 0;
    EXPECT_EQ(is_led_red_to_yellow_converted(nullptr, &out), TAVIK_BAD_PARAMS);
    EXPECT_EQ(is_uid_cpld_control(nullptr), TAVIK_BAD_PARAMS);
}

TEST(TreeResetMode, ModesByTypeAndBack) {
    // Bit 0 of the mode is bit 0 of the power value, so for type 88 power 2 gives 2 and power 3
    // gives 3. Bit 0x2 depends on the type: 23, 64 and 88 have it, 63 and 82 do not, so type 63
    // with power 2 ends at 0.
    const struct {
        uint32_t type;
        uint8_t power;
        uint8_t mode;
    } made[] = {
        {23, 1, 3}, {23, 0, 2}, {64, 1, 3}, {88, 2, 2}, {88, 3, 3}, {63, 1, 1}, {63, 2, 0}, {82, 1, 1},
    };
    for (const auto& m : made)
        EXPECT_EQ(st_make_reset_mode(m.type, m.power), m.mode) << m.type << " " << int(m.power);

    // The power can be taken back out only when bit 0x2 is set: 2 gives 0 and 3 gives 1. Modes 0
    // and 1 are refused and the output keeps its seed.
    const struct {
        uint8_t mode;
        tavik_status rc;
        uint8_t power;
    } back[] = {{2, TAVIK_OK, 0}, {3, TAVIK_OK, 1}, {0, TAVIK_INT_ERROR, 0xEE}, {1, TAVIK_INT_ERROR, 0xEE}};
    for (const auto& r : back) {
        uint8_t power = 0xEE;
        EXPECT_EQ(st_power_mode_from_reset_mode(r.mode, &power), r.rc) << int(r.mode);
        EXPECT_EQ(power, r.power) << int(r.mode);
        // The predicate has to agree with the conversion, so a caller may use it to check a mode
        // first.
        EXPECT_EQ(st_is_reset_mode_with_power(r.mode), r.rc == TAVIK_OK);
    }
    DebugLevel debug(1);
    CapturedOutput cap;
    uint8_t power = 0;
    st_power_mode_from_reset_mode(0x1, &power);
    EXPECT_EQ(cap.out(),
              "-E- tavik: Could not get  power mode from the reset mode 0x1, the bit 0x2 is not light\n");

    for (uint32_t type : {2u, 4u, 18u, 19u, 34u, 35u, 65u, 66u, 81u, 82u, 89u, 90u})
        EXPECT_EQ(st_reset_mode_of_type(type), 0) << type;
    // Type 63 gives 2 here, while st_make_reset_mode above leaves bit 0x2 clear for it. The two
    // functions do not share one set of types and cannot stand in for each other.
    for (uint32_t type : {0u, 58u, 63u, 64u, 87u, 88u})
        EXPECT_EQ(st_reset_mode_of_type(type), 2) << type;
}

// ---- Semaphore and problem reports ----

TEST(TreeSemaphore, LockWaitsForTheOtherSideAndReleaseWritesZero) {
    // Bit 0 of the byte tells who has the semaphore: 0x02 has it clear and the first read
    // succeeds, 0x03 has it set and the lock gives up after 500 reads. The other set bit does not
    // matter.
    const struct {
        const char* name;
        uint8_t low_byte;
        tavik_status rc;
        size_t reads;
    } cases[] = {
        {"free", 0x02, TAVIK_OK, 1},
        {"held by the other side", 0x03, TAVIK_TIMEOUT_SEM_LOCKED, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinBoard b;
        // The size must reach past the four semaphore bytes that start at 0xF0308.
        auto regs = b.s.sim.add_register_file(tavik::test::kPinBus, 0x30, 4, 0xF0310, 0x00);
        regs->set(0xF0308, {c.low_byte});
        i2c_dev sem;
        b.tree.place_i2c(sem, tavik::test::kPinBus, 0x30);
        sem.dev_info.type = PCA9548;
        sem.mfile = &b.stream;
        sem.width = 4;
        b.tree.module.sem_dev = &sem;
        // Starts the count afresh, so that the number of transfers checked below is the number of
        // reads the lock made.
        b.s.sim.clear_transfers();
        DebugLevel debug(1);
        CapturedOutput cap;
        EXPECT_EQ(st_lock_release_hw_sem(&b.tree.module, 1), c.rc);
        EXPECT_EQ(b.s.sim.transfer_count(), c.reads);
        if (c.rc != TAVIK_OK) {
            EXPECT_EQ(cap.out(), "-E- tavik: Failed to lock the semaphore of subsystem PS1\n");
        }
        // Runs in both rows, so a release does not depend on an earlier successful lock. The file
        // is filled with 0, so the check bites on the byte set to 0x02 or 0x03 above.
        ASSERT_EQ(st_lock_release_hw_sem(&b.tree.module, 0), TAVIK_OK);
        EXPECT_EQ(regs->get(0xF0308, 4), std::vector<uint8_t>(4, 0));
    }
    // This record has no semaphore device: the lock fails with an error instead of passing as if
    // no lock were needed.
    subsystem none;
    none.slot.name = "MGMT";
    DebugLevel debug(1);
    CapturedOutput cap;
    EXPECT_EQ(st_lock_release_hw_sem(&none, 1), TAVIK_INT_ERROR);
    EXPECT_EQ(cap.out(), "-E- tavik: Unknown semaphore device on subsystem MGMT\n");
}

TEST(TreeProblemReport, NamesTheModule) {
    DebugLevel debug(1);
    CapturedOutput cap;
    // Reporting is all the call does here as far as its status goes: it answers TAVIK_OK although
    // the text is printed as an error.
    EXPECT_EQ(st_report_problematic_module("L07"), TAVIK_OK);
    EXPECT_EQ(cap.out(),
              "-E- tavik: \"L07\" seems to be problematic module, please replace it, until then it will be "
              "ignored.\n");
}

TEST(TreeOtherCpu, MainSwitchOfTheOtherBoard) {
    // Only 0x76 is answered with 0x77. The pair with 0x70 shows that another address falls to
    // 0x76, just as 0x77 does.
    for (const auto& [mine, other] : {std::pair<uint8_t, uint8_t>{0x76, 0x77}, {0x77, 0x76}, {0x70, 0x76}}) {
        PinBoard b;
        i2c_dev sw;
        sw.dev_info.type = PCA9548;
        sw.dev_info.name = "MAIN_SW";
        sw.dev_info.slave_addr = mine;
        b.add_dev(&sw);
        uint8_t out = 0;
        ASSERT_EQ(get_other_cpu_main_sw(&b.tree.module, &out), TAVIK_OK);
        EXPECT_EQ(out, other) << int(mine);
    }
    PinBoard b;
    uint8_t out = 0xEE;
    EXPECT_NE(get_other_cpu_main_sw(&b.tree.module, &out), TAVIK_OK);
    // Without a main switch on the record the output is left alone, so the status must be checked
    // before the address is used.
    EXPECT_EQ(out, 0xEE);
    EXPECT_EQ(get_other_cpu_main_sw(&b.tree.module, nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
