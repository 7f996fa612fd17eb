// The PMBus supply driver on a simulated unit and kernel: name tables, the DELTA input choice,
// create and attach of the three variants with the health pin and the battery bit, pages,
// readings, fans, firmware, FRU fields, the query and the alarms.

#include "power/pmbus_ps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "access/fru/fru_formats.h"
#include "common/enums.h"
#include "common/report_names.h"
#include "sim/chips/pmbus_supply.h"
#include "sim/sim_kernel.h"
#include "tests/common/debug_level.h"
#include "tests/sim/write_back_faults.h"
#include "tests/tree/expander_board.h"
#include "tree/catalogue/filled.h"

namespace tavik::test {
namespace {
namespace TAVIK_UNITY_ID {

using sim::PmbusSupply;
using Bytes = std::vector<uint8_t>;

constexpr int kBus = 4;
constexpr uint8_t kAddr = 0x58;
// One number for two places: the low bits of the device id (0x100 | 9 gives 0x109) and the min
// field of the group row that use_rows puts first.
constexpr uint8_t kGroup = 9;
// Fills the expected value and the two fields after it in rows that state none.
constexpr double kNA = 1048575.0;

// The values follow the order of the fields in sysfs_attr_row, so a change to that struct must be
// carried over here. The scale of 1 is what rows get when they do not ask for another.
sysfs_attr_row row(uint32_t id, uint32_t acc, uint8_t cmd, uint8_t len, const char* alias, double scale = 1,
                   double expect = kNA) {
    return {id, acc, cmd, len, expect, kNA, kNA, scale, 0, alias, 1, 0};
}
// A row read straight from the unit by PMBus command, without a packet error code; raw_pec below
// makes the kind whose transfers carry one.
sysfs_attr_row raw(uint32_t id, uint8_t cmd, uint8_t len, const char* alias, double expect = kNA) {
    return row(id, SYSFS_ACC_RAW | 0x1, cmd, len, alias, 1, expect);
}
sysfs_attr_row raw_pec(uint32_t id, uint8_t cmd, uint8_t len, const char* alias) {
    return row(id, SYSFS_ACC_RAW_PEC | 0x3, cmd, len, alias);
}
// A row read through the kernel driver's text file. It has no command or length: the id alone
// picks the file from the variant's name table, so 24 means in2_input.
sysfs_attr_row file(uint32_t id, const char* alias, double scale = 1) {
    return row(id, 0x1, 0, 0, alias, scale);
}

// The rows of a battery-backed unit, as the catalogue gives its supplies.
const std::vector<sysfs_attr_row> kAcbelRows = {
    raw(47, PmbusSupply::kReadVout, 2, "vout 12V", 12.0),
    raw(34, PmbusSupply::kReadIout, 2, "READ_IOUT"),
    raw(18, PmbusSupply::kReadPin, 2, "READ_PIN"),
    raw(1, PmbusSupply::kReadVin, 2, "READ_VIN"),
    raw(11, PmbusSupply::kReadIin, 2, "READ_IIN"),
    raw(41, PmbusSupply::kReadPout, 2, "READ_POUT"),
    raw(69, PmbusSupply::kReadTemp1, 2, "PS-Temp"),
    raw_pec(78, PmbusSupply::kReadFanSpeed1, 2, "PS-FAN-RPM"),
    raw_pec(79, PmbusSupply::kFanCommand1, 2, "PS-FAN-RPM"),
    raw_pec(93, 0x00, 1, "PS-Page"),
    raw_pec(94, PmbusSupply::kPagePlusRead, 3, "PS-Page-Plus-Read"),
    raw(95, PmbusSupply::kStatusWord, 2, "PS-Status-Word"),
    raw(87, PmbusSupply::kStatusOther, 1, "PS-Status-BBU"),
    raw(89, PmbusSupply::kGpio, 2, "PS-GPIO-Register"),
    raw(103, PmbusSupply::kFwVersion, 4, "PS-FW-Version"),
    raw(106, PmbusSupply::kFwUpdateStatus, 1, "BBU-FW-UPD-Stat"),
};

// A healthy unit under load; 0x1800 is 12 V in the units' 1/512 V.
void load(PmbusSupply& unit) {
    // Both pages give 12 V but different currents, 10 A on page 0 and 20 A on page 1, so a test
    // can tell from the current which page was read.
    for (int page = 0; page < 2; ++page) {
        unit.set_word(PmbusSupply::kReadVout, 0x1800, page);
        unit.set_linear(PmbusSupply::kReadIout, page == 0 ? 10.0 : 20.0, page);
    }
    unit.set_linear(PmbusSupply::kReadVin, 230.0);
    unit.set_linear(PmbusSupply::kReadIin, 1.25);
    // Equals READ_VIN times READ_IIN, 230 x 1.25. The output power below does not match its parts
    // in this way: 12 V x 10 A is 120 W, while READ_POUT says 240 W, which shows whether a power
    // was read or computed.
    unit.set_linear(PmbusSupply::kReadPin, 287.5);
    unit.set_linear(PmbusSupply::kReadPout, 240.0);
    unit.set_linear(PmbusSupply::kReadTemp1, 32.5);
    unit.set_linear(PmbusSupply::kReadFanSpeed1, 7200.0);
    // These two words make a DELTA unit an AC supply of 460 W; tests that need another kind
    // replace them before the create.
    unit.set_vin_range(0xEAD0, 0xFA10);
    // Not 0, because the driver takes 0 for no answer, and with bit 0x0200 clear, which means the
    // battery is there.
    unit.set_gpio(0x0001);
}

// A supply module "PS1" under a master root whose expander carries "PS1:HEALTH", its unit at
// kAddr on kBus and the kernel's "dps460" there.
class PmbusPs : public ::testing::Test {
protected:
    // Builds everything a create needs but calls none, so each test can still change board type,
    // health or registers first. The default is a present, healthy SUBSYS_PS_58 module.
    PmbusPs() {
        health = &b.add(0x20, {{"0.0", HEALTH, 0, "PS1:HEALTH"}}, &b.tree.root);
        set_health(true);
        b.tree.root.status.master_mode = 1;
        b.tree.module.slot.subsystem_type = SUBSYS_PS_58;
        kernel.add_bus(kBus);
        // The ACBEL names serve the DELTA tests as well, since the files those use have ids below
        // 93, where the tables agree.
        kernel.add_hwmon_driver("dps460", kPmbusPsAcbelNames.data());
        // Four pages, numbered 0 to 3; the page tests rely on 3 being accepted and 4 refused.
        unit = std::make_shared<PmbusSupply>(4);
        load(*unit);
        b.s.sim.add_chip(kBus, kAddr, unit);
        b.tree.place_i2c(dev, kBus, kAddr);
        dev.dev_info.name = "power-mon";
        dev.dev_info.id = 0x100 | kGroup;
        dev.dev_info.bus_id = kBus;
        dev.mfile = &b.stream;
    }
    // Runs before the members are destroyed, so the driver state is freed while the device, board
    // and kernel it may need still exist.
    ~PmbusPs() override { release(); }

    void set_health(bool good) { health->drive("0.0", good); }
    // Takes the state out of the device and frees it through the driver layer. The attribute list
    // pointers are then cleared so that the next create starts from an empty list. Does no harm
    // when there is no state.
    void release() {
        if (auto st = dev.extra_info.release_state())
            sysfs_dev_free(std::move(st), &dev);
        dev.attr_head = dev.attr_tail = nullptr;
    }
    // The rows are a fixture member, so the pointer given to a create stays valid after it
    // returns, until the next call here. A group row comes first and an end row last, as the
    // driver walks the table to its end mark.
    void use_rows(const std::vector<sysfs_attr_row>& body) {
        rows = {row(SYSFS_ATTR_GROUP, 0, 0, 0, "", 1, 0)};
        rows[0].min = kGroup;
        rows.insert(rows.end(), body.begin(), body.end());
        rows.push_back(row(SYSFS_ATTR_END, 0, 0, 0, ""));
    }
    using create_fn = tavik_status (*)(std::unique_ptr<driver_state>*, i2c_dev*, const sysfs_attr_row*);
    tavik_status create(create_fn fn, const std::vector<sysfs_attr_row>& body = kAcbelRows) {
        // The old state goes first, while the rows it was made from are still in place; use_rows
        // then overwrites them.
        release();
        use_rows(body);
        std::unique_ptr<driver_state> st;
        const tavik_status rc = fn(&st, &dev, rows.data());
        // A failed create may leave no state; the device then has none either, and handle() gives
        // null.
        if (st)
            dev.extra_info.set_state(std::move(st));
        return rc;
    }
    // A battery-backed unit whose output current is read on page 1 (PAGE and PAGE_PLUS_READ).
    tavik_status create_paged_battery_unit() {
        // The board type must be set before the create and stays set for the rest of the test. The
        // three rows are what the page step needs: the current, PAGE and PAGE_PLUS_READ.
        b.tree.module.slot.subsystem_type = SUBSYS_WARDEL_BBU_PS;
        return create(pmbus_ps_acbel_create,
                      {raw(34, PmbusSupply::kReadIout, 2, "READ_IOUT"), raw_pec(93, 0x00, 1, "PS-Page"),
                       raw_pec(94, PmbusSupply::kPagePlusRead, 3, "PS-Page-Plus-Read")});
    }
    sysfs_dev* handle() { return dev.extra_info.state_as<sysfs_dev>(); }
    bool bound() const { return kernel.is_bound(kBus, kAddr); }
    void set_file(const std::string& attr, const std::string& text) {
        kernel.set_hwmon(kBus, kAddr, attr, text);
    }

    // The transfers to the unit: "R8B" reads command 0x8B, "W06 02 01 8C" a write with its bytes
    // (the PEC left out), "WA" (no data) the command byte alone.
    std::vector<std::string> wire() const {
        std::vector<std::string> out;
        // Other devices share the simulated bus log, the health expander among them, so transfers
        // to other addresses are skipped.
        for (const sim::Transfer& t : b.s.sim.transfers()) {
            if (t.bus != kBus || t.msgs.empty() || t.msgs[0].addr != kAddr || t.msgs[0].bytes.empty())
                continue;
            const Bytes& w = t.msgs[0].bytes;
            char text[8];
            // A register read is two messages, the command byte out and the data in; it is shown
            // by its command alone, so the data must be checked elsewhere.
            if (t.msgs.size() > 1) {
                snprintf(text, sizeof(text), "R%02X", w[0]);
                out.push_back(text);
                continue;
            }
            std::string line = "W";
            // Stops one byte early, as a write of two or more bytes is taken to end in its PEC:
            // the bytes 06 02 01 8C and a code give "W06 02 01 8C". The second half of the
            // condition lets a single byte through, which would otherwise print as a bare "W".
            for (size_t i = 0; i + 1 < w.size() || (i == 0 && w.size() == 1); ++i) {
                snprintf(text, sizeof(text), i ? " %02X" : "%02X", w[i]);
                line += text;
            }
            out.push_back(line);
        }
        return out;
    }
    // Compares whole entries: "R8B" counts reads of that command, but a write is found only with
    // all its data bytes given.
    size_t count(const std::string& word) const {
        const auto w = wire();
        return static_cast<size_t>(std::count(w.begin(), w.end(), word));
    }
    void clear() { b.s.sim.clear_transfers(); }

    PinBoard b;
    // Points into the board, which owns the expander.
    PinExpander* health = nullptr;
    // Built from the board's simulator, so it must stay declared after the board: members are made
    // in the order of their declaration.
    sim::SimKernel kernel{b.s.sim};
    // Shared with the simulator: a register set here is what the driver reads next.
    std::shared_ptr<PmbusSupply> unit;
    i2c_dev dev;
    std::vector<sysfs_attr_row> rows;
};

// ---- Tables ----

size_t names_in(const pmbus_ps_names& names) {
    // Stops at the first null, so a gap inside a table shows as too small a size. The table needs
    // at least one null slot after its names.
    size_t n = 0;
    while (names[n])
        ++n;
    return n;
}

// Ids 0 to 92 name the same files in the three tables; from 93 on the same id can mean another
// thing. Id 93 is page for DELTA and ACBEL but status_word for TOLVEK, which has page at 95, so a
// row must be looked up in its own variant's table.
TEST(PmbusPsTables, ShareTheirHeadAndCarryTheirOwnTails) {
    const struct {
        const pmbus_ps_names& names;
        size_t size;
        std::vector<std::pair<uint32_t, const char*>> tail;
    } tables[] = {
        {kPmbusPsDeltaNames, 94, {{93, "page"}}},
        {kPmbusPsAcbelNames,
         107,
         {{93, "page"},
          {94, "page_plus_read"},
          {95, "status_word"},
          {102, "mfr_mon_enable"},
          {106, "fw_upd_stat"}}},
        {kPmbusPsTolvekNames,
         114,
         {{93, "status_word"},
          {95, "page"},
          {102, "fw_version"},
          {106, "mfr_mon_enable"},
          {113, "orvn_eeprom"}}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.size);
        EXPECT_EQ(names_in(t.names), t.size);
        // A set drops duplicates, so its size falls short of the count when two ids share a name.
        EXPECT_EQ(std::set<std::string>(t.names.begin(), t.names.begin() + long(t.size)).size(), t.size);
        // The slots behind the last name must be null, so an id past a variant's names finds null,
        // not stray data.
        for (size_t i = t.size; i < kPmbusPsNameSlots; ++i)
            EXPECT_EQ(t.names[i], nullptr) << i;
        for (const auto& [id, name] : t.tail)
            EXPECT_STREQ(t.names[id], name) << id;
        for (size_t i = 0; i < 93; ++i)
            EXPECT_STREQ(t.names[i], kPmbusPsDeltaNames[i]) << i;
    }
    // Checking these against the DELTA table is enough, as the loop above has shown the other two
    // equal to it up to id 92.
    const std::pair<uint32_t, const char*> head[] = {
        {1, "in1_input"},      {11, "curr1_input"},  {18, "power1_input"}, {24, "in2_input"},
        {34, "curr2_input"},   {41, "power2_input"}, {47, "in3_input"},    {57, "curr3_input"},
        {64, "power3_input"},  {69, "temp1_input"},  {73, "temp1_crit"},   {77, "temp1_crit_alarm"},
        {78, "fan1_input"},    {79, "fan1_command"}, {84, "mfr_serial"},   {89, "gpio_register"},
        {92, "smbalert_mask"},
    };
    for (const auto& [id, name] : head)
        EXPECT_STREQ(kPmbusPsDeltaNames[id], name) << id;
}

// The create looks each row's id up in its variant's table without bounds.
TEST(PmbusPsTables, EveryCatalogueIdFitsTheTables) {
    // Counts the rows walked, group rows included, so that the check at the end can tell a real
    // pass from one in which no PMBUS_PS table was found.
    int rows = 0;
    for (const attr_table_ref& t : g_attr_tables) {
        if (strcmp(t.kind, "PMBUS_PS") != 0)
            continue;
        for (const sysfs_attr_row* r = t.rows; r->attr_id != SYSFS_ATTR_END; ++r, ++rows) {
            // A group row's id is a marker, not an index into the name tables.
            if (r->attr_id != SYSFS_ATTR_GROUP) {
                EXPECT_LT(r->attr_id, kPmbusPsNameSlots) << r->alias;
            }
        }
    }
    EXPECT_GT(rows, 100);
}

// A known pair of words wins over the board: 0xEAD0 with 0xFA10 gives 460 W even on SUBSYS_ZM186,
// whose own answer is 3000 W. Both words must fit, each in its place; a mixed pair, a swapped pair
// or zeros leave the choice to the board.
TEST(PmbusPsTables, DeltaInputByVinWordsAndBoard) {
    const struct {
        uint16_t vin_min, vin_max;
        uint32_t board;
        pmbus_ps_input want;
    } cases[] = {
        {0xEAD0, 0xFA10, SUBSYS_PS_58, {AC, 460, 0, 0}},
        {0xEAD0, 0xFA10, SUBSYS_ZM186, {AC, 460, 0, 0}},
        {0x0009, 0x0010, SUBSYS_PS_58, {DC, 240, 1, 1}},
        {0x0009, 0x0010, SUBSYS_SYS_200G_PS, {DC, 240, 1, 1}},
        {0xEAD0, 0x0010, SUBSYS_SYS_200G_PS, {AC, 1100, 0, 0}},
        {0x0009, 0xFA10, SUBSYS_ZM186, {AC, 3000, 0, 1}},
        {0x0000, 0x0000, SUBSYS_PS_58, {DC, 800, 0, 0}},
        {0xFA10, 0xEAD0, SUBSYS_PS_58, {DC, 800, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.vin_min << " " << c.vin_max << std::dec << " " << c.board);
        const pmbus_ps_input got = pmbus_ps_delta_input(c.vin_min, c.vin_max, c.board);
        EXPECT_EQ(got.input_type, c.want.input_type);
        EXPECT_EQ(got.capacity, c.want.capacity);
        EXPECT_EQ(got.no_fan, c.want.no_fan);
        EXPECT_EQ(got.compute_power, c.want.compute_power);
    }
}

// ---- Create and attach ----

// A DELTA unit's input kind comes from MFR_VIN_MIN and MFR_VIN_MAX, or from its board when the
// words are of no known unit; a failed read leaves it unknown and the create still succeeds.
TEST_F(PmbusPs, DeltaCreateTellsTheInputFromTheVinWords) {
    const struct {
        uint16_t vin_min, vin_max;
        uint32_t board;
        int failing_reg;  // -1 none
        uint32_t input;
        uint16_t capacity;
        uint8_t no_fan, compute;
    } cases[] = {
        {0xEAD0, 0xFA10, SUBSYS_PS_58, -1, AC, 460, 0, 0},
        {0x0009, 0x0010, SUBSYS_PS_58, -1, DC, 240, 1, 1},
        {0x1234, 0x5678, SUBSYS_SYS_200G_PS, -1, AC, 1100, 0, 0},
        {0x1234, 0x5678, SUBSYS_ZM186, -1, AC, 3000, 0, 1},
        {0x1234, 0x5678, SUBSYS_PS_58, -1, DC, 800, 0, 0},
        {0x0009, 0x0010, SUBSYS_PS_58, PmbusSupply::kMfrVinMin, PS_INPUT_NA, 0, 0, 0},
        {0x0009, 0x0010, SUBSYS_PS_58, PmbusSupply::kMfrVinMax, PS_INPUT_NA, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.vin_min << " " << c.vin_max << " fail " << c.failing_reg);
        b.tree.module.slot.subsystem_type = c.board;
        // Both flags start at 1, so a 0 afterwards proves that the create wrote them, in the cases
        // with a failed read too.
        b.tree.module.no_fan = b.tree.module.compute_power = 1;
        b.tree.module.fru_capacity = 550;  // the create takes no capacity from the FRU
        unit->set_vin_range(c.vin_min, c.vin_max);
        // Removes the fault of the case before, which would otherwise make this one fail as well.
        b.s.sim.clear_faults(kBus, kAddr);
        if (c.failing_reg >= 0)
            b.s.sim.add_fault(kBus, kAddr, {sim::I2cFault::fail, EIO, c.failing_reg});
        clear();
        ASSERT_EQ(create(pmbus_ps_delta_create), TAVIK_OK);
        ASSERT_NE(handle(), nullptr);
        EXPECT_EQ(handle()->ps_input_type, c.input);
        EXPECT_EQ(handle()->ps_capacity, c.capacity);
        EXPECT_EQ(b.tree.module.no_fan, c.no_fan);
        EXPECT_EQ(b.tree.module.compute_power, c.compute);
        EXPECT_EQ(b.tree.module.status.health, 1);
        EXPECT_TRUE(bound());
        // The minimum, register 0xA0 in PMBus, is asked first, whichever of the two words is set
        // to fail.
        EXPECT_EQ(wire().front(), "RA0");
    }
}

// An unhealthy supply is created unbound; the attach binds it once healthy, and takes the
// module FRU's capacity only when both MFR_VIN words read.
TEST_F(PmbusPs, DeltaAttachBindsAHealthySupplyWithItsFruCapacity) {
    set_health(false);
    b.tree.module.fru_capacity = 550;
    // Set to good so that the create sees a change to bad; the message checked below tells of the
    // change.
    b.tree.module.status.health = 1;
    {
        // The raised level and the captured output last for this block alone, so later messages
        // are not caught.
        DebugLevel level(1);
        sim::CapturedOutput out;
        ASSERT_EQ(create(pmbus_ps_delta_create), TAVIK_OK);
        EXPECT_NE(out.out().find("pmbus_ps_delta_create PS1 health changed from good to bad"),
                  std::string::npos);
    }
    EXPECT_FALSE(bound());
    EXPECT_EQ(b.tree.module.status.health, 0);
    // From the VIN words. The FRU's 550 W is left for the attach, even though the module already
    // carries it.
    EXPECT_EQ(handle()->ps_capacity, 460);

    clear();
    // Still unhealthy: the attach answers OK but asks the unit nothing, so a caller cannot take OK
    // to mean bound.
    EXPECT_EQ(pmbus_ps_delta_attach(handle(), &dev), TAVIK_OK);
    EXPECT_FALSE(bound());
    EXPECT_TRUE(wire().empty());

    set_health(true);
    // With the fault on the maximum alone, the minimum reads as 0x0009. Half an answer must change
    // neither input type nor capacity, yet the supply is bound all the same.
    b.s.sim.add_fault(kBus, kAddr, {sim::I2cFault::fail, EIO, PmbusSupply::kMfrVinMax});
    unit->set_vin_range(0x0009, 0x0010);
    ASSERT_EQ(pmbus_ps_delta_attach(handle(), &dev), TAVIK_OK);
    EXPECT_TRUE(bound());
    EXPECT_EQ(b.tree.module.status.health, 1);
    EXPECT_EQ(handle()->ps_input_type, uint32_t(AC));  // as the create found it
    EXPECT_EQ(handle()->ps_capacity, 460);

    b.s.sim.clear_faults(kBus, kAddr);
    ASSERT_EQ(pmbus_ps_delta_attach(handle(), &dev), TAVIK_OK);
    EXPECT_EQ(handle()->ps_input_type, uint32_t(DC));
    // The FRU's figure, not the 240 W that these words give in a create.
    EXPECT_EQ(handle()->ps_capacity, 550);
    EXPECT_EQ(b.tree.module.no_fan, 1);
}

// Bit 0x0200 means the battery is missing, so the flag is its opposite. 0x0201 and 0x8000 show
// that the other bits have no say. The input is AC and the capacity 400 W whatever the word.
TEST_F(PmbusPs, AcbelCreateReadsTheBatteryBit) {
    b.tree.module.slot.subsystem_type = SUBSYS_WARDEL_BBU_PS;
    const struct {
        uint16_t gpio;
        uint8_t present;
    } cases[] = {{0x0200, 0}, {0x0001, 1}, {0x0201, 0}, {0x8000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gpio);
        unit->set_gpio(c.gpio);
        // Starts from the opposite of the expected answer, so a create that leaves the flag alone
        // fails the test.
        b.tree.module.bbu_present = 1 - c.present;
        ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
        EXPECT_EQ(b.tree.module.bbu_present, c.present);
        EXPECT_EQ(handle()->ps_input_type, uint32_t(AC));
        EXPECT_EQ(handle()->ps_capacity, 400);
        EXPECT_TRUE(bound());
    }
}

// A GPIO word of 0 is no answer: a healthy supply fails its create at once; an unhealthy one
// is asked six times with growing pauses and then created unbound.
TEST_F(PmbusPs, AcbelCreateWithoutGpioWord) {
    b.tree.module.slot.subsystem_type = SUBSYS_WARDEL_BBU_PS;
    unit->set_gpio(0);
    clear();
    // The lists of transfers and pauses are cleared apart; pauses made before this point must not
    // count.
    b.s.sim.clear_sleeps();
    EXPECT_EQ(create(pmbus_ps_acbel_create), TAVIK_CR_ERROR);
    // The helper freed any earlier state before the create, and the failed create made no new one.
    EXPECT_EQ(handle(), nullptr);
    EXPECT_EQ(wire(), std::vector<std::string>{"RD1"});
    EXPECT_TRUE(b.s.sim.sleeps_us().empty());

    set_health(false);
    b.tree.module.bbu_present = 1;
    clear();
    ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
    EXPECT_EQ(count("RD1"), 6u);
    // Five pauses lie between six reads, each twice the one before, 15.5 s of simulated time in
    // all. A word of 0 is a successful transfer, so the bus layer adds no retry pauses and the
    // list can be compared whole.
    EXPECT_EQ(b.s.sim.sleeps_us(), (std::vector<uint64_t>{500000, 1000000, 2000000, 4000000, 8000000}));
    ASSERT_NE(handle(), nullptr);
    EXPECT_FALSE(bound());
    EXPECT_EQ(b.tree.module.bbu_present, 1);  // nothing read, nothing changed
    EXPECT_EQ(handle()->ps_capacity, 400);
}

// An absent module's unit is not asked: its state is made unbound, without input or capacity.
TEST_F(PmbusPs, AcbelCreateOfAnAbsentModule) {
    b.tree.module.status.is_present = 0;
    clear();
    ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
    ASSERT_NE(handle(), nullptr);
    EXPECT_FALSE(bound());
    // The 400 W and the AC input of a present unit are not assumed for an absent one.
    EXPECT_EQ(handle()->ps_input_type, uint32_t(PS_INPUT_NA));
    EXPECT_EQ(handle()->ps_capacity, 0);
    EXPECT_TRUE(wire().empty());
}

TEST_F(PmbusPs, AcbelAttachMarksAModuleWithoutGpioWordFatal) {
    b.tree.module.slot.subsystem_type = SUBSYS_WARDEL_BBU_PS;
    set_health(false);
    ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
    // The word changes between create and attach: the create saw the battery present with 0x0001,
    // so a flag of 0 afterwards comes from the attach.
    unit->set_gpio(0x0200);
    set_health(true);
    ASSERT_EQ(pmbus_ps_acbel_attach(handle(), &dev), TAVIK_OK);
    EXPECT_TRUE(bound());
    EXPECT_EQ(b.tree.module.bbu_present, 0);
    EXPECT_EQ(b.tree.module.status.is_fatal, 0);

    // Six reads, each retried by the bus layer, with the driver's pauses between them.
    b.s.sim.fail_forever(kBus, kAddr);
    b.s.sim.clear_sleeps();
    // The missing answer is told through is_fatal, not the return value: a caller that looks at
    // the status alone would miss it.
    EXPECT_EQ(pmbus_ps_acbel_attach(handle(), &dev), TAVIK_OK);
    EXPECT_EQ(b.tree.module.status.is_fatal, 1);
    std::vector<uint64_t> pauses;
    // The bus layer's own retries sleep as well, for shorter times; dropping the pauses below half
    // a second leaves the driver's.
    std::copy_if(b.s.sim.sleeps_us().begin(), b.s.sim.sleeps_us().end(), std::back_inserter(pauses),
                 [](uint64_t us) { return us >= 500000; });
    EXPECT_EQ(pauses, (std::vector<uint64_t>{500000, 1000000, 2000000, 4000000, 8000000}));
}

// The TOLVEK unit is bound by the platform, not by its create.
TEST_F(PmbusPs, TolvekCreateLeavesTheBindingToTheAttach) {
    b.tree.module.slot.subsystem_type = SUBSYS_TOLVEK_PS;
    clear();
    // Input type and capacity are fixed for this variant, which is why the create can fill them in
    // without a single transfer.
    ASSERT_EQ(create(pmbus_ps_tolvek_create), TAVIK_OK);
    EXPECT_FALSE(bound());
    EXPECT_EQ(handle()->ps_input_type, uint32_t(AC));
    EXPECT_EQ(handle()->ps_capacity, 2500);
    EXPECT_TRUE(wire().empty());
    // An unhealthy supply's attach gives OK and leaves it unbound; the same call binds it once the
    // pin is good.
    set_health(false);
    ASSERT_EQ(pmbus_ps_tolvek_attach(handle(), &dev), TAVIK_OK);
    EXPECT_FALSE(bound());
    set_health(true);
    ASSERT_EQ(pmbus_ps_tolvek_attach(handle(), &dev), TAVIK_OK);
    EXPECT_TRUE(bound());
}

TEST_F(PmbusPs, BatteryRefreshKeepsTheFlagOnAWordOfZero) {
    b.tree.module.slot.subsystem_type = SUBSYS_WARDEL_BBU_PS;
    ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
    const struct {
        // A word of 0 is tried with the flag at 1 and at 0: one case alone could not tell keeping
        // the flag from setting it to a fixed value.
        uint16_t gpio;
        uint8_t before, after;
    } cases[] = {{0x0200, 1, 0}, {0x0001, 0, 1}, {0x0000, 1, 1}, {0x0000, 0, 0}};
    for (const auto& c : cases) {
        unit->set_gpio(c.gpio);
        b.tree.module.bbu_present = c.before;
        EXPECT_EQ(pmbus_ps_acbel_refresh_battery_presence(&dev), TAVIK_OK);
        EXPECT_EQ(b.tree.module.bbu_present, c.after) << c.gpio;
    }
    // A failing bus differs from a word of 0: the first is an error, the second is OK with the
    // flag kept. For an absent module even the bus error does not count, since the fault is still
    // in force in the last call.
    b.s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(pmbus_ps_acbel_refresh_battery_presence(&dev), TAVIK_CR_ERROR);
    b.tree.module.status.is_present = 0;
    EXPECT_EQ(pmbus_ps_acbel_refresh_battery_presence(&dev), TAVIK_OK);
}

// ---- Pages ----

TEST_F(PmbusPs, PagesAreWrittenOnlyWhenTheyChange) {
    ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
    // Cleared to show which call sets it: finding the wanted page already selected leaves it at 0,
    // writing a page sets it to 1.
    dev.device_configured = 0;
    clear();
    // The unit starts on page 0, so the read of PAGE settles it and no write follows.
    ASSERT_EQ(pmbus_ps_set_page(&dev, 0), TAVIK_OK);
    EXPECT_EQ(wire(), std::vector<std::string>{"R00"});
    EXPECT_EQ(dev.device_configured, 0);

    clear();
    ASSERT_EQ(pmbus_ps_set_page(&dev, 3), TAVIK_OK);
    EXPECT_EQ(wire(), (std::vector<std::string>{"R00", "W00 03", "R00"}));  // the write is read back
    EXPECT_EQ(unit->page(), 3);
    EXPECT_EQ(dev.device_configured, 1);

    // A page other than 0 counts as page 1 for the output current.
    clear();
    // The unit is on page 3 and page 1 is asked for. The plain set_page would write here, but for
    // the current any page above 0 will do, so one read is enough.
    ASSERT_EQ(pmbus_ps_set_page_for_current(&dev, PmbusSupply::kReadIout, 1), TAVIK_OK);
    EXPECT_EQ(wire(), std::vector<std::string>{"R00"});

    // A page the unit does not have is refused.
    EXPECT_EQ(pmbus_ps_set_page(&dev, 4), TAVIK_CR_ERROR);
    // The refused write has not moved the unit from its last good page.
    EXPECT_EQ(unit->page(), 3);
}

// A battery-backed unit reads its output current on page 1 through PAGE_PLUS_READ and steps
// back only when PAGE read another page than 0. PAGE_PLUS_READ leaves PAGE as it was: PAGE is
// read once.
TEST_F(PmbusPs, OutputCurrentOfABatteryBackedUnitOnPageOne) {
    ASSERT_EQ(create_paged_battery_unit(), TAVIK_OK);
    clear();
    power_info p = {};
    ASSERT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_OK);
    // PAGE reads 0, so the step up is needed: command 06 with two bytes, page 01 and command 8C,
    // then its read-back, then the plain read of READ_IOUT. As PAGE itself stays 0, that last read
    // gives page 0's 10 A, not the 20 A of page 1.
    EXPECT_EQ(wire(), (std::vector<std::string>{"R00", "W06 02 01 8C", "R06", "R8C"}));
    EXPECT_DOUBLE_EQ(p.reading.amperes, 10.0);
    EXPECT_EQ(unit->pec_errors(), 0);
    EXPECT_EQ(dev.device_configured, 1);

    ASSERT_EQ(pmbus_ps_set_page(&dev, 1), TAVIK_OK);
    clear();
    ASSERT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_OK);
    // With PAGE at 1 the step up is left out and the plain read gives page 1's 20 A. The step back
    // to page 0 comes after the reading; before it, it could disturb the value.
    EXPECT_EQ(wire(), (std::vector<std::string>{"R00", "R8C", "W06 02 00 8C", "R06"}));
    EXPECT_DOUBLE_EQ(p.reading.amperes, 20.0);

    // A step that fails ends the reading with its status.
    ASSERT_EQ(pmbus_ps_set_page(&dev, 0), TAVIK_OK);
    // Fails the page step itself while READ_IOUT would still answer: the driver must not go on to
    // read a current whose page it could not set.
    b.s.sim.add_fault(kBus, kAddr, {sim::I2cFault::fail, EIO, PmbusSupply::kPagePlusRead});
    EXPECT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_CR_ERROR);
}

// PAGE comes without its packet error code, and a short read, 0xFF, would pass for page 1: the
// step up would be left out and the output current read on page 0 (the wire would show "R8C"
// before any "W06 02 01 8C"). A PAGE of 0xFF stands only
// when the unit says so again; reads that do not settle write nothing and fail the reading.
TEST_F(PmbusPs, PageReadAs0xFFIsTakenOnlyWhenTheUnitSaysSoAgain) {
    ASSERT_EQ(create_paged_battery_unit(), TAVIK_OK);
    const struct {
        const char* what;
        // Places, counted from 0, of the PAGE reads that come back as 0xFF. With {0} the unit
        // gives 0xFF, 0, 0: the second and third agree, so page 0 stands and the step up follows.
        // With {0, 2} it gives 0xFF, 0, 0xFF: these two differ, and the reading fails before
        // anything is written.
        std::vector<int> struck;
        tavik_status rc;
        std::vector<std::string> wire;
    } cases[] = {
        {"a short read, then the register twice",
         {0},
         TAVIK_OK,
         {"R00", "R00", "R00", "W06 02 01 8C", "R06", "R8C"}},
        {"0xFF, the register, 0xFF", {0, 2}, TAVIK_CR_ERROR, {"R00", "R00", "R00"}},
        {"the register, no read again", {}, TAVIK_OK, {"R00", "W06 02 01 8C", "R06", "R8C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set up anew for each case, since the places count from here; the faults are cleared at
        // the end of the round.
        sim::strike_short_reads(b.s.sim, kBus, kAddr, 0x00, c.struck);
        clear();
        power_info p = {};
        EXPECT_EQ(pmbus_ps_query_power(&dev, &p), c.rc);
        EXPECT_EQ(wire(), c.wire);
        // Holds in the failed case too: PAGE is not moved while its value is in doubt.
        EXPECT_EQ(unit->page(), 0);
        b.s.sim.clear_faults(kBus, kAddr);
    }
}

// The read-back of the page step proves the write only when its packet error code checks. One
// wrong byte anywhere in it (byte count, page, command or the code itself) is read again; a
// read-back that stays wrong fails the reading after the raw reads' five tries and pauses.
TEST_F(PmbusPs, PageStepReadBackWithABadCodeIsReadAgainOrFails) {
    ASSERT_EQ(create_paged_battery_unit(), TAVIK_OK);
    // One bad read-back costs one more read of 06, not a second write of the step.
    const std::vector<std::string> once = {"R00", "W06 02 01 8C", "R06", "R06", "R8C"};
    // Five reads of 06, then nothing: READ_IOUT is not asked when the step stays unproven.
    const std::vector<std::string> always = {"R00", "W06 02 01 8C", "R06", "R06", "R06", "R06", "R06"};
    // The read-back has four bytes, 0 the byte count, 1 the page, 2 the command and 3 the code,
    // and each is spoilt in turn.
    for (int at = 0; at <= 3; ++at) {
        for (const int times : {1, -1}) {
            SCOPED_TRACE("bad byte " + std::to_string(at) + (times < 0 ? " on every read" : " once"));
            sim::I2cFault bad;
            bad.kind = sim::I2cFault::corrupt;
            bad.reg = PmbusSupply::kPagePlusRead;
            bad.byte = at;
            // A count of 1 spoils the next read alone; -1 spoils every read until the faults are
            // cleared.
            bad.times = times;
            b.s.sim.add_fault(kBus, kAddr, bad);
            clear();
            const uint64_t before = b.s.sim.now_ns();
            power_info p = {};
            if (times == 1) {
                EXPECT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_OK);
                EXPECT_EQ(wire(), once);
                EXPECT_DOUBLE_EQ(p.reading.amperes, 10.0);
            } else {
                EXPECT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_CR_ERROR);
                EXPECT_EQ(wire(), always);
                // The simulated clock moves by the driver's pauses, 300 ms in all over the five
                // tries.
                EXPECT_EQ(b.s.sim.now_ns() - before, 300000000u);
            }
            b.s.sim.clear_faults(kBus, kAddr);
        }
    }
    // The bytes were spoilt on their way to the driver; what the driver wrote reached the unit
    // with good codes.
    EXPECT_EQ(unit->pec_errors(), 0);
}

// ---- Readings ----

TEST_F(PmbusPs, OutputVoltagesRawAndText) {
    // Both rows read the same command but differ in their page: 47 takes whatever page is set, 24
    // goes to page 0 first. PAGE has its own row because the page step looks it up there.
    ASSERT_EQ(create(pmbus_ps_delta_create, {raw(47, PmbusSupply::kReadVout, 2, "vout 12V", 12.0),
                                             raw(24, PmbusSupply::kReadVout, 2, "vout main", 12.0),
                                             raw_pec(93, 0x00, 1, "PS-Page")}),
              TAVIK_OK);
    ASSERT_EQ(pmbus_ps_set_page(&dev, 1), TAVIK_OK);
    // 0x1780 is 6016, and 6016 / 512 gives 11.75 V, against 12 V on page 0, so each measured value
    // shows the page it came from.
    unit->set_word(PmbusSupply::kReadVout, 0x1780, 1);
    clear();
    volt_info v = {};
    ASSERT_EQ(pmbus_ps_query(&dev, &v, 1), TAVIK_OK);
    ASSERT_EQ(v.count, 2u);
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, 0x1780 / 512.0);  // page 1, no page write
    EXPECT_DOUBLE_EQ(v.sensors[1].measured, 12.0);            // page 0 first
    EXPECT_DOUBLE_EQ(v.sensors[0].expected, 12.0);
    EXPECT_STREQ(v.sensors[1].name, "vout main");
    // The first read is row 47 on page 1 as found. Row 24 then reads PAGE, writes 0, reads it back
    // and asks for the voltage again.
    EXPECT_EQ(wire(), (std::vector<std::string>{"R8B", "R00", "W00 00", "R00", "R8B"}));

    // The kernel's voltage files are in millivolts: 12000 becomes 12.0. A row with its own scale
    // is not divided by 1000 as well: 1175 x 0.01 is 11.75.
    ASSERT_EQ(create(pmbus_ps_delta_create, {file(24, "text 12V"), file(47, "scaled", 0.01)}), TAVIK_OK);
    set_file("in2_input", "12000\n");
    set_file("in3_input", "1175\n");
    v = {};
    ASSERT_EQ(pmbus_ps_query(&dev, &v, 1), TAVIK_OK);
    ASSERT_EQ(v.count, 2u);
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, 12.0);
    EXPECT_DOUBLE_EQ(v.sensors[1].measured, 11.75);  // the row's scale replaces the millivolts

    // Text without a number is an error, not a voltage of 0.
    set_file("in2_input", "none\n");
    EXPECT_EQ(pmbus_ps_query(&dev, &v, 1), TAVIK_CR_ERROR);

    uint32_t n = 0;
    sensor_info sensors[8] = {};
    // The list of sensors comes from the rows, not from readings: it holds both although in2_input
    // still has no number.
    ASSERT_EQ(pmbus_ps_get_volt_sensors(&dev, &n, sensors), TAVIK_OK);
    EXPECT_EQ(n, 2u);
}

TEST_F(PmbusPs, PowerRecordOfADeltaUnit) {
    ASSERT_EQ(create(pmbus_ps_delta_create), TAVIK_OK);
    clear();
    power_info p = {};
    ASSERT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_OK);
    const power_reading& r = p.reading;
    EXPECT_DOUBLE_EQ(r.volts, 12.0);
    EXPECT_DOUBLE_EQ(r.amperes, 10.0);
    // READ_POUT's own figure; 12 V x 10 A would give 120 W.
    EXPECT_DOUBLE_EQ(r.power, 240.0);
    EXPECT_DOUBLE_EQ(r.in_power, 287.5);
    EXPECT_DOUBLE_EQ(r.in_volts, 230.0);
    EXPECT_DOUBLE_EQ(r.in_amperes, 1.25);
    EXPECT_DOUBLE_EQ(r.designed_capacity, 460.0);
    EXPECT_EQ(r.input_type, uint32_t(AC));
    EXPECT_STREQ(r.label, "input");
    EXPECT_EQ(r.flags, 1u);
    EXPECT_EQ(p.valid, 1u);
    // The order is that of the rows. Temperature, fan and status rows are passed over, and this
    // DELTA unit on SUBSYS_PS_58 gets no page traffic for its current.
    EXPECT_EQ(wire(), (std::vector<std::string>{"R8B", "R8C", "R97", "R88", "R89", "R96"}));

    // A 9-16 V unit: its powers are voltage times current, and READ_PIN is never asked.
    unit->set_vin_range(0x0009, 0x0010);
    // Created again because the VIN words are read by the create, not by each query.
    ASSERT_EQ(create(pmbus_ps_delta_create), TAVIK_OK);
    clear();
    p = {};
    ASSERT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_OK);
    EXPECT_DOUBLE_EQ(p.reading.in_power, 230.0 * 1.25);
    // 120 W, which READ_POUT's 240 W cannot be mistaken for. The input power comes to 287.5 W
    // either way, so there the missing read of READ_PIN is the proof.
    EXPECT_DOUBLE_EQ(p.reading.power, 12.0 * 10.0);
    EXPECT_EQ(count("R97"), 0u);
    EXPECT_EQ(p.reading.input_type, uint32_t(DC));

    // A raw reading that fails ends the query with an error, even where the value is just a factor
    // of a computed power.
    b.s.sim.add_fault(kBus, kAddr, {sim::I2cFault::fail, EIO, PmbusSupply::kReadIin});
    EXPECT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_CR_ERROR);
}

// A current file that cannot be read counts as 0 and the walk goes on, but the record says the
// reading failed; the input voltage's file ends the reading.
TEST_F(PmbusPs, PowerRecordFromFiles) {
    // The output current stands second and the input voltage last, so the tests below can see
    // whether the walk went on after a failure.
    ASSERT_EQ(create(pmbus_ps_delta_create, {file(47, "vout"), file(34, "iout"), file(41, "pout"),
                                             file(18, "pin"), file(11, "iin"), file(1, "vin")}),
              TAVIK_OK);
    // The files use the kernel's units: millivolts, milliamperes and microwatts. So 20500 is 20.5
    // A and 246000000 is 246 W.
    set_file("in3_input", "12000\n");
    set_file("curr2_input", "20500\n");
    set_file("power2_input", "246000000\n");
    set_file("power1_input", "280000000\n");
    set_file("curr1_input", "1200\n");
    set_file("in1_input", "230000\n");
    power_info p = {};
    ASSERT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_OK);
    EXPECT_DOUBLE_EQ(p.reading.volts, 12.0);
    EXPECT_DOUBLE_EQ(p.reading.amperes, 20.5);
    EXPECT_DOUBLE_EQ(p.reading.power, 246.0);
    EXPECT_DOUBLE_EQ(p.reading.in_power, 280.0);
    EXPECT_DOUBLE_EQ(p.reading.in_amperes, 1.2);
    EXPECT_DOUBLE_EQ(p.reading.in_volts, 230.0);

    kernel.fail_hwmon(kBus, kAddr, "curr2_input", EIO);
    p = {};
    EXPECT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_CR_ERROR);
    // Set beside the returned error, so a caller that keeps the partly filled record can still see
    // that it is not whole.
    EXPECT_EQ(p.query_status, QS_ERROR);
    EXPECT_DOUBLE_EQ(p.reading.amperes, 0.0);
    EXPECT_DOUBLE_EQ(p.reading.in_volts, 230.0);  // read after the failed file

    // An error of 0 takes the fault away again, so the input voltage's file is the one that fails
    // here.
    kernel.fail_hwmon(kBus, kAddr, "curr2_input", 0);
    kernel.fail_hwmon(kBus, kAddr, "in1_input", EIO);
    EXPECT_EQ(pmbus_ps_query_power(&dev, &p), TAVIK_CR_ERROR);
}

TEST_F(PmbusPs, TolvekReadingsInDirectForm) {
    b.tree.module.slot.subsystem_type = SUBSYS_TOLVEK_PS;
    ASSERT_EQ(create(pmbus_ps_tolvek_create, {raw(1, PmbusSupply::kReadVin, 2, "48V", 48.0),
                                              raw(11, PmbusSupply::kReadIin, 2, "READ_IIN"),
                                              raw(69, PmbusSupply::kReadTemp1, 2, "PS-Temp")}),
              TAVIK_OK);
    // Direct form here means the word times 100 over a divisor: 818 gives 81800 / 1705, about
    // 47.98 V, and 100 gives about 5.87 A. Temperature has its own divisor: 32700 / 1023 is about
    // 31.96 degrees.
    unit->set_word(PmbusSupply::kReadVin, 818);
    unit->set_word(PmbusSupply::kReadIin, 100);
    unit->set_word(PmbusSupply::kReadTemp1, 327);
    power_info p = {};
    ASSERT_EQ(pmbus_ps_tolvek_query_power(&dev, &p), TAVIK_OK);
    EXPECT_DOUBLE_EQ(p.reading.volts, 81800.0 / 1705);
    EXPECT_DOUBLE_EQ(p.reading.amperes, 10000.0 / 1705);
    // There is no row for a power, so it is the product of the two readings. Volts and amperes are
    // filled from READ_VIN and READ_IIN for this variant.
    EXPECT_DOUBLE_EQ(p.reading.power, p.reading.volts * p.reading.amperes);
    EXPECT_EQ(p.reading.input_type, uint32_t(AC));
    EXPECT_DOUBLE_EQ(p.reading.designed_capacity, 2500.0);

    volt_info v = {};
    ASSERT_EQ(pmbus_ps_tolvek_get_voltage(&dev, &v, 1), TAVIK_OK);
    ASSERT_EQ(v.count, 1u);
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, 81800.0 / 1705);
    temp_info t = {};
    ASSERT_EQ(pmbus_ps_tolvek_get_temp(&dev, &t), TAVIK_OK);
    EXPECT_DOUBLE_EQ(t.sensors[0].temp, 32700.0 / 1023);

    uint32_t n = 0;
    sensor_info sensors[4] = {};
    ASSERT_EQ(pmbus_ps_tolvek_get_power_sensors(&dev, &n, sensors), TAVIK_OK);
    // Of the three rows the current alone counts as a power sensor; voltage and temperature are
    // listed elsewhere.
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(sensors[0].name, "READ_IIN");
}

TEST_F(PmbusPs, TemperatureAndItsAbsence) {
    ASSERT_EQ(create(pmbus_ps_delta_create), TAVIK_OK);
    temp_info t = {};
    ASSERT_EQ(pmbus_ps_get_temp(&dev, &t), TAVIK_OK);
    EXPECT_EQ(t.count, 1u);
    EXPECT_DOUBLE_EQ(t.sensors[0].temp, 32.5);
    EXPECT_STREQ(t.sensors[0].name, "PS-Temp");

    ASSERT_EQ(create(pmbus_ps_delta_create, {raw(47, PmbusSupply::kReadVout, 2, "vout")}), TAVIK_OK);
    t = {};
    t.count = 7;
    // A unit without a temperature row gives OK, not an error, and the record is not touched: a
    // caller must clear it before the call to tell "none" from old contents.
    ASSERT_EQ(pmbus_ps_get_temp(&dev, &t), TAVIK_OK);
    EXPECT_EQ(t.count, 7u);  // left as it was
}

// ---- Fans and firmware ----

TEST_F(PmbusPs, FanCountSpeedAndCommand) {
    ASSERT_EQ(create(pmbus_ps_delta_create), TAVIK_OK);
    // The no_fan flag takes the fan away on SUBSYS_PS_58 but is ignored on SUBSYS_ZM186, which
    // reports one fan either way.
    const struct {
        uint32_t board;
        uint8_t no_fan;
        uint32_t fans;
    } cases[] = {{SUBSYS_PS_58, 1, 0}, {SUBSYS_PS_58, 0, 1}, {SUBSYS_ZM186, 1, 1}};
    for (const auto& c : cases) {
        b.tree.module.slot.subsystem_type = c.board;
        b.tree.module.no_fan = c.no_fan;
        // A number outside the expected answers, so a call that writes nothing is noticed.
        uint32_t n = 9;
        ASSERT_EQ(pmbus_ps_get_number_of_fans(&dev, &n), TAVIK_OK);
        EXPECT_EQ(n, c.fans) << c.board;
    }

    fan_speed_info s = {};
    ASSERT_EQ(pmbus_ps_get_fan_speeds(&dev, &s), TAVIK_OK);
    EXPECT_DOUBLE_EQ(s.speed[0], 7200.0);
    EXPECT_EQ(s.num_of_fans, 1u);

    clear();
    ASSERT_EQ(pmbus_ps_set_fan_power(&dev, 60), TAVIK_OK);
    // 60 is 0x003C, sent low byte first, and the command is read back once after the write.
    EXPECT_EQ(wire(), (std::vector<std::string>{"W3B 3C 00", "R3B"}));
    EXPECT_EQ(unit->get(PmbusSupply::kFanCommand1), 60u);
    EXPECT_EQ(unit->pec_errors(), 0);

    // The speed can come from the kernel's file, but the command needs its raw row, which this
    // table lacks.
    ASSERT_EQ(create(pmbus_ps_delta_create, {file(78, "PS-FAN-RPM")}), TAVIK_OK);
    set_file("fan1_input", "7200\n");
    s = {};
    ASSERT_EQ(pmbus_ps_get_fan_speeds(&dev, &s), TAVIK_OK);
    EXPECT_DOUBLE_EQ(s.speed[0], 7200.0);
    clear();
    ASSERT_EQ(pmbus_ps_set_fan_power(&dev, 60), TAVIK_OK);  // no command row: nothing written
    EXPECT_TRUE(wire().empty());
}

TEST_F(PmbusPs, FirmwareVersionAndUpdateStatus) {
    ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
    unit->set_word(PmbusSupply::kFwVersion, 0x0304);
    // The status byte is handed on as the unit gives it, here the character '6', not the number 6.
    unit->set_update_status('6');
    dev_fw_ver_info v = {};
    ASSERT_EQ(pmbus_ps_get_fw_version(&dev, &v), TAVIK_OK);
    EXPECT_EQ(v.fw_version, 0x0304);
    uint8_t status = 0;
    ASSERT_EQ(pmbus_ps_get_fw_upgrade_status(&dev, &status), TAVIK_OK);
    EXPECT_EQ(status, '6');

    ASSERT_EQ(create(pmbus_ps_delta_create, {raw(47, PmbusSupply::kReadVout, 2, "vout")}), TAVIK_OK);
    clear();
    v = {};
    // A mark to show that the call leaves the byte alone. Without the rows both calls give OK, so
    // a caller must set its own default beforehand.
    status = 0x77;
    EXPECT_EQ(pmbus_ps_get_fw_version(&dev, &v), TAVIK_OK);
    EXPECT_EQ(pmbus_ps_get_fw_upgrade_status(&dev, &status), TAVIK_OK);
    EXPECT_EQ(v.fw_version, 0);
    EXPECT_EQ(status, 0x77);
    EXPECT_TRUE(wire().empty());
}

// ---- FRU fields ----

TEST_F(PmbusPs, FruFieldsFromTheMakersBlocks) {
    ASSERT_EQ(create(pmbus_ps_acbel_create, {raw(82, PmbusSupply::kMfrId, 16, "PS-Manufacturer"),
                                             raw(83, PmbusSupply::kMfrModel, 6, "PS-PN"),
                                             raw(84, PmbusSupply::kMfrSerial, 20, "PS-SN")}),
              TAVIK_OK);
    unit->set_text(PmbusSupply::kMfrId, "LAMBDA");
    unit->set_model("A-MODEL-FAR-LONGER-THAN-ITS-ROW");
    // The third value, 82, is the id by which the field finds its row in the device's table; the
    // create above must therefore have listed it.
    fru_attr_row maker = {"MANUFACTER", 0x1041, 82, 0x99, 16, FRU_VALUE_STRING, {}};
    ASSERT_EQ(pmbus_ps_get_fru_field(&dev, &maker), TAVIK_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(maker.data), "LAMBDA");

    // The count byte says 31, but only the row's six bytes came.
    fru_attr_row model = {"PN", 0x1041, 83, 0x9A, 6, FRU_VALUE_STRING, {}};
    // Filled with letters so that the end of the text has to be written by the driver; cleared
    // memory would hide a missing terminator.
    memset(model.data, 'x', sizeof(model.data));
    ASSERT_EQ(pmbus_ps_get_fru_field(&dev, &model), TAVIK_OK);
    // The first of the six bytes is the count, which leaves five letters. The text is cut to what
    // was received, not to the length the unit claims.
    EXPECT_STREQ(reinterpret_cast<const char*>(model.data), "A-MOD");

    clear();
    fru_attr_row serial = {"SN", 0x1041, 84, 0x9E, 20, FRU_VALUE_STRING, {}};
    ASSERT_EQ(pmbus_ps_get_fru_field(&dev, &serial), TAVIK_OK);
    // A fixed answer: the serial row exists, yet no transfer goes to the unit for it.
    EXPECT_STREQ(reinterpret_cast<const char*>(serial.data), "N/S");
    EXPECT_TRUE(wire().empty());

    // Id 85 has no row in this table, and unlike a missing version or temperature row that is an
    // error.
    fru_attr_row missing = {"REV", 0x1041, 85, 0x9B, 3, FRU_VALUE_STRING, {}};
    EXPECT_EQ(pmbus_ps_get_fru_field(&dev, &missing), TAVIK_CR_ERROR);
    b.s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(pmbus_ps_get_fru_field(&dev, &maker), TAVIK_CR_ERROR);
}

// ---- Query and alarms ----

TEST_F(PmbusPs, QueryShowsLimitsAsValuesAndFlagsAsAlarms) {
    ASSERT_EQ(create(pmbus_ps_acbel_create,
                     {file(73, "PS-Temp-crit"), file(75, "PS-High-Alarm"), file(77, "PS-Crit-Alarm"),
                      raw(95, PmbusSupply::kStatusWord, 2, "PS-Status-Word"),
                      raw(87, PmbusSupply::kStatusOther, 1, "PS-Status-BBU"), file(78, "PS-FAN-RPM"),
                      raw(42, 0x42, 2, "not read")}),
              TAVIK_OK);
    set_file("temp1_crit", "105000\n");
    set_file("temp1_max_alarm", "0\n");
    set_file("temp1_crit_alarm", "1\n");
    set_file("fan1_input", "7200\n");
    unit->set_word(PmbusSupply::kStatusWord, 0x0840);
    unit->set_word(PmbusSupply::kStatusOther, 0x21);
    sysfs_query_info q = {};
    ASSERT_EQ(pmbus_ps_query_all(&dev, &q), TAVIK_OK);
    // Seven rows give six entries: command 0x42 is no reading the query knows and is left out
    // without an error.
    ASSERT_EQ(q.count, 6u);
    EXPECT_DOUBLE_EQ(q.entries[0].value.dval, 105.0);
    // 105 degrees is a limit, not a raised flag, so being above 0 sets no alarm. The flag two
    // entries on reads 1 and does; flags are not divided by 1000 as temperatures are.
    EXPECT_EQ(q.entries[0].alarm, 0);
    EXPECT_EQ(q.entries[1].alarm, 0);
    EXPECT_DOUBLE_EQ(q.entries[2].value.dval, 1.0);
    EXPECT_EQ(q.entries[2].alarm, 1);
    EXPECT_EQ(q.entries[3].kind, SYSFS_VAL_HEX16);
    // Words are kept in the order of the bus, low byte first: 0x0840 is stored as 40 08.
    EXPECT_EQ(q.entries[3].value.bytes[0], 0x40);
    EXPECT_EQ(q.entries[3].value.bytes[1], 0x08);
    EXPECT_EQ(q.entries[4].kind, SYSFS_VAL_BYTE);
    EXPECT_EQ(q.entries[4].value.bytes[0], 0x21);
    EXPECT_DOUBLE_EQ(q.entries[5].value.dval, 7200.0);
    EXPECT_STREQ(q.entries[5].name, "PS-FAN-RPM");

    alarm_info a = {};
    ASSERT_EQ(pmbus_ps_acbel_get_alarms(&dev, &a), TAVIK_OK);
    EXPECT_EQ(a.temp.count, 3);
    EXPECT_STREQ(a.temp.names[0], "PS-Temp-crit");
    EXPECT_STREQ(a.temp.names[2], "PS-Crit-Alarm");
    // The value does not give the file's place: here the third file of its class is raised, in the
    // next test the second, and both give 0x20.
    EXPECT_EQ(a.temp.mask, 0x20);
    EXPECT_EQ(a.status_bits, 0x840u);
    EXPECT_STREQ(a.status_label, "PS-Status-Word");
    // The BBU status byte is kept apart from the status word, so neither hides the other's bits.
    EXPECT_EQ(a.inner_bits, 0x21u);

    // A limit above 0 raises nothing; the DELTA form reads no status words.
    set_file("temp1_crit_alarm", "0\n");
    a = {};
    ASSERT_EQ(pmbus_ps_delta_get_alarms(&dev, &a), TAVIK_OK);
    EXPECT_EQ(a.temp.count, 3);
    EXPECT_EQ(a.temp.mask, 0);
    EXPECT_EQ(a.status_bits, 0u);
    EXPECT_EQ(a.status_label, nullptr);

    // A flag file that fails lets the walk go on, and is the answer though later reads succeed.
    kernel.fail_hwmon(kBus, kAddr, "temp1_max_alarm", EIO);
    q = {};
    EXPECT_EQ(pmbus_ps_query_all(&dev, &q), TAVIK_CR_ERROR);
    // The failed flag keeps its entry, with the value 0, so the count alone does not show that
    // something went wrong; the status does.
    EXPECT_EQ(q.count, 6u);
    EXPECT_DOUBLE_EQ(q.entries[1].value.dval, 0.0);
    // The alarm read ends on it and keeps no counts.
    a = {};
    EXPECT_EQ(pmbus_ps_acbel_get_alarms(&dev, &a), TAVIK_CR_ERROR);
    EXPECT_EQ(a.temp.count, 0);

    // A limit's failed read ends the query at once.
    kernel.fail_hwmon(kBus, kAddr, "temp1_crit", EIO);
    q = {};
    EXPECT_EQ(pmbus_ps_query_all(&dev, &q), TAVIK_CR_ERROR);
    // The limit is the first row, so no entry was made before the query ended.
    EXPECT_EQ(q.count, 0u);

    // The TOLVEK form reads nothing.
    clear();
    EXPECT_EQ(pmbus_ps_tolvek_get_alarms(&dev), TAVIK_OK);
    EXPECT_TRUE(wire().empty());
}

// A class with one name slot counts every file of it but names only the first.
TEST_F(PmbusPs, AlarmClassesCountPastTheirNameRoom) {
    ASSERT_EQ(create(pmbus_ps_delta_create, {file(37, "curr alarm"), file(38, "curr max alarm"),
                                             file(21, "power alarm"), file(80, "fan alarm")}),
              TAVIK_OK);
    // This is the file of id 38, the second in its class: its alarm must show in the mask even
    // though its name finds no room.
    set_file("curr2_max_alarm", "1\n");
    // 256 is 0x100, whose low byte is 0, so no fan alarm is raised.
    set_file("fan1_alarm", "256\n");  // only the low byte counts
    alarm_info a = {};
    ASSERT_EQ(pmbus_ps_delta_get_alarms(&dev, &a), TAVIK_OK);
    EXPECT_EQ(a.curr.count, 2);
    EXPECT_STREQ(a.curr.names[0], "curr alarm");
    EXPECT_EQ(a.curr.mask, 0x20);
    // The power file was not set by the test and reads as no alarm; it still counts, since the
    // count tells how many files a class has, not how many are raised.
    EXPECT_EQ(a.power.count, 1);
    EXPECT_EQ(a.power.mask, 0);
    EXPECT_EQ(a.fan.count, 1);
    EXPECT_EQ(a.fan.mask, 0);
}

TEST_F(PmbusPs, QueryDecodesRawReadingsLikeTheReaders) {
    ASSERT_EQ(create(pmbus_ps_acbel_create), TAVIK_OK);
    sysfs_query_info q = {};
    ASSERT_EQ(pmbus_ps_query_all(&dev, &q), TAVIK_OK);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < q.count; ++i)
        names.push_back(q.entries[i].name);
    // Sixteen rows give thirteen entries: the fan command, PAGE and PAGE_PLUS_READ are controls,
    // not readings. The order is that of the rows, which the indexes below depend on.
    EXPECT_EQ(names, (std::vector<std::string>{"vout 12V", "READ_IOUT", "READ_PIN", "READ_VIN", "READ_IIN",
                                               "READ_POUT", "PS-Temp", "PS-FAN-RPM", "PS-Status-Word",
                                               "PS-Status-BBU", "PS-GPIO-Register", "PS-FW-Version",
                                               "BBU-FW-UPD-Stat"}));
    EXPECT_DOUBLE_EQ(q.entries[0].value.dval, 12.0);
    // Page 0's current: the query reads it on the page as it stands.
    EXPECT_DOUBLE_EQ(q.entries[1].value.dval, 10.0);
    EXPECT_DOUBLE_EQ(q.entries[3].value.dval, 230.0);
    EXPECT_DOUBLE_EQ(q.entries[6].value.dval, 32.5);
    EXPECT_DOUBLE_EQ(q.entries[7].value.dval, 7200.0);
    EXPECT_EQ(q.entries[10].value.bytes[0], 0x01);

    // A raw reading that fails ends the query with the entries made so far.
    b.s.sim.add_fault(kBus, kAddr, {sim::I2cFault::fail, EIO, PmbusSupply::kReadVin});
    q = {};
    EXPECT_EQ(pmbus_ps_query_all(&dev, &q), TAVIK_CR_ERROR);
    // READ_VIN is the fourth row, so the voltage, current and input power before it are kept.
    EXPECT_EQ(q.count, 3u);
}

TEST(PmbusPsParams, MissingPointersAreRefused) {
    i2c_dev dev;
    std::unique_ptr<driver_state> st;
    // A table with an end row alone: valid as a pointer, so the null is the sole reason for
    // refusal where the table is passed.
    const sysfs_attr_row end[] = {{SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0}};
    // The device here has no bus, board or state behind it, so the pointers must be checked before
    // anything else is used.
    EXPECT_EQ(pmbus_ps_delta_create(nullptr, &dev, end), TAVIK_BAD_PARAMS);
    EXPECT_EQ(pmbus_ps_acbel_create(&st, nullptr, end), TAVIK_BAD_PARAMS);
    EXPECT_EQ(pmbus_ps_tolvek_create(&st, &dev, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(pmbus_ps_delta_attach(nullptr, &dev), TAVIK_BAD_PARAMS);
    EXPECT_EQ(pmbus_ps_query_all(&dev, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(pmbus_ps_acbel_get_alarms(nullptr, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(pmbus_ps_destroy_fru_fields(nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::test
