// The chip level of the management interface on simulated chassis: every member answers the
// look-up's status for a handle naming no device, the PRELLIX and QUENTA transactions through
// the handle, the dump after its query, the QUENTA keep-alive on the chassis CPLD, an absent
// supply's power and the support of the total power report.

#include "api/mi_chip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "drivers/adt7470.h"
#include "drivers/gpio_expander.h"
#include "drivers/lm75.h"
#include "drivers/psu_monitors.h"
#include "power/prellix.h"
#include "power/quenta.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/chips/prellix.h"
#include "sim/chips/quenta.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tree/st_chip_pass.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;

// A handle on a simulated chassis, opened as the front end opens it.
struct SimHandle {
    // The chassis is built before the open, because the open works on the simulated host that the
    // build fills. Failures are recorded with EXPECT, since a gtest ASSERT returns from its
    // function and cannot be used in a constructor. The open's status stays in rc, and a test must
    // assert it before it uses handle.
    explicit SimHandle(const char* system, const tavik::sim::ChassisOptions& options = {}) {
        type = tavik::sim::chassis_type(system);
        EXPECT_TRUE(tavik::sim::build_chassis(s.sim, type, chassis, options)) << system;
        rc = mi_opend(&handle, type, &stream, nullptr, 0, MI_OPEN_NO_FRU_DETECT, nullptr, 0, 0);
    }
    // The close runs in the destructor's body, while the stream, the chassis and the simulated
    // host still exist. A failed open that left handle null has nothing to close.
    ~SimHandle() {
        if (handle)
            mi_close(handle);
    }
    // An unknown name fails the test under that name but does not stop it: the caller then goes on
    // with handle 0.
    uint32_t dev(const char* name) {
        uint32_t dhndl = 0;
        EXPECT_EQ(mi_get_dev_by_name(handle, name, &dhndl), TAVIK_OK) << name;
        return dhndl;
    }
    // A name the chassis does not hold makes at() throw. A chip of another class gives a null
    // pointer, so callers assert the result before they use it.
    template <class Chip>
    std::shared_ptr<Chip> chip(const char* name) {
        return std::dynamic_pointer_cast<Chip>(chassis.chips.at(name));
    }
    // Declared first, so it is destroyed last: members go in reverse order, and the chassis and
    // the stream end before the simulated host.
    tavik::sim::SimScope s;
    tavik::sim::Chassis chassis;
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    int32_t type = -1;
    tavik_status rc = TAVIK_ERROR;
};

// The expected status is not written down as a constant. It comes from the tree's own look-up of
// the same handle, so the test holds whichever error the look-up chooses, and it fails if a member
// replaces that error with one of its own.
TEST(MiChip, EveryMemberAnswersTheLookUpForAnUnknownDevice) {
    SimHandle h("TALVORN");
    ASSERT_EQ(h.rc, TAVIK_OK);
    constexpr uint32_t kNoDevice = 0xff77;
    i2c_dev* none = nullptr;
    const tavik_status lookup = st_get_global_i2c_dev_by_hndl(h.handle->root, kNoDevice, &none);
    // If the handle did name a device, comparing the members with this status would prove nothing,
    // so the test stops here.
    ASSERT_NE(lookup, TAVIK_OK);

    adm_query_info adm{};
    monitor_volt_list volts{};
    monitor_temp_list temps{};
    adt_reading adt{};
    lm75_reading lm{};
    ps_analog_info pcf{};
    sysfs_query_info query{};
    power_reading reading{};
    // The GPIO calls get a bare pointer without a length, so the room is fixed here by the tree's
    // own pin count.
    std::vector<gpio_pin_state> pins(ST_GPIO_QUERY_PINS);
    quenta_info quenta{};
    std::vector<prellix_block> blocks(PRELLIX_BLOCK_COUNT);
    uint8_t data[QUENTA_BUFFER] = {};
    uint32_t list[MAX_QUENTA_INT_NUM] = {};
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint8_t byte = 0;
    power_info power{};
    mi_handle* m = h.handle;
    const uint32_t d = kNoDevice;
    // clang-format off
    const std::vector<std::pair<const char*, std::function<tavik_status()>>> members = {
        {"query_adm",          [&] { return mi_query_adm(m, d, &adm); }},
        {"query_monitor_volt", [&] { return mi_query_monitor_volt(m, d, &volts); }},
        {"query_monitor_temp", [&] { return mi_query_monitor_temp(m, d, &temps); }},
        {"query_adt",          [&] { return mi_query_adt(m, d, &adt); }},
        {"query_lm",           [&] { return mi_query_lm(m, d, &lm); }},
        {"query_pcf8591",      [&] { return mi_query_pcf8591(m, d, &pcf); }},
        {"query_sysfs_dev",    [&] { return mi_query_sysfs_dev(m, d, &query); }},
        {"ltc4151_query",      [&] { return mi_ltc4151_query(m, d, &reading); }},
        {"adm1191_query",      [&] { return mi_adm1191_query(m, d, &reading); }},
        {"pmbus_ps_query",     [&] { return mi_pmbus_ps_query(m, d, &query); }},
        {"pmbus_ps_bbu_query", [&] { return mi_pmbus_ps_bbu_query(m, d, &query); }},
        {"sbs_bbu_query",      [&] { return mi_sbs_bbu_query(m, d, &query); }},
        {"query_gpio",         [&] { return mi_query_gpio(m, d, pins.data()); }},
        {"dump_gpio",          [&] { return mi_dump_gpio(m, d, pins.data()); }},
        {"query_quenta",       [&] { return mi_query_quenta(m, d, &quenta); }},
        {"set_quenta",         [&] { return mi_set_quenta(m, d, 0x80, "x"); }},
        {"get_quenta",         [&] { return mi_get_quenta(m, d, 0x80, data); }},
        {"get_quenta_int",     [&] { return mi_get_quenta_int(m, d, list, &u32); }},
        {"dump_quenta_regs",   [&] { return mi_dump_quenta_regs(m, d, &quenta); }},
        {"quenta_read",        [&] { return mi_quenta_read(m, d, 7, 33, &i32, data); }},
        {"quenta_write",       [&] { return mi_quenta_write(m, d, 7, 33, data); }},
        {"prellix_query",      [&] { return mi_prellix_query(m, d, blocks.data()); }},
        {"prellix_read",       [&] { return mi_prellix_read(m, d, 1, 64, &i32, data); }},
        {"prellix_fruread",    [&] { return mi_prellix_fruread(m, d, 4, 4, &i32, data); }},
        {"prellix_write",      [&] { return mi_prellix_write(m, d, 1, 2, data); }},
        {"prellix_dirty",      [&] { return mi_prellix_dirty(m, d, &u32, data); }},
        {"prellix_startinit",  [&] { return mi_prellix_startinit(m, d); }},
        {"prellix_stopinit",   [&] { return mi_prellix_stopinit(m, d, 0); }},
        {"prellix_uninit",     [&] { return mi_prellix_uninit(m, d); }},
        {"dump_prellix",       [&] { return mi_dump_prellix(m, d, blocks.data(), 1); }},
        {"get_blade_bayid",    [&] { return mi_get_blade_bayid(m, d, &byte); }},
        {"get_prellix_bayid",  [&] { return mi_get_prellix_bayid(m, d, &byte); }},
        {"total_power_supply", [&] { return mi_get_total_power_supply(m, d, &power); }},
    };
    // clang-format on
    h.s.sim.clear_transfers();
    // The calls share the locals above through their captured references. The capture is made anew
    // for every entry, so text printed by one member is reported under its own name and does not
    // carry over to the next.
    for (const auto& [name, call] : members) {
        CapturedOutput out;
        EXPECT_EQ(call(), lookup) << name;
        EXPECT_EQ(out.out(), "") << name;
    }
    // One count covers the whole table, because the transfers were cleared just before the loop.
    EXPECT_EQ(h.s.sim.transfer_count(), 0u);
    // Still the zero it was initialised with: the failed look-up left the caller's structure
    // without a status.
    EXPECT_EQ(power.query_status, 0u);
    EXPECT_EQ(mi_query_lm(nullptr, d, &lm), TAVIK_BAD_PARAMS);
    // The device is unknown here too, yet the null output decides the answer.
    EXPECT_EQ(mi_get_blade_bayid(m, d, nullptr), TAVIK_BAD_PARAMS);
}

TEST(MiChip, PrellixThroughTheHandle) {
    SimHandle h("TALVORN");
    ASSERT_EQ(h.rc, TAVIK_OK);
    const uint32_t dhndl = h.dev("/PRELLIX");
    auto chip = h.chip<tavik::sim::PrellixChip>("/PRELLIX");
    ASSERT_NE(chip, nullptr);
    // Four bytes in block 20 against a request for 64 below: the count must come back as the
    // block's own length, 4, and not as the room offered. The same 4 appears later in the dump's
    // line for block 20.
    chip->blocks[20].data = {0x0A, 0x00, 0x00, 0x01};

    uint8_t data[64] = {};
    int32_t count = 0;
    ASSERT_EQ(mi_prellix_read(h.handle, dhndl, 20, 64, &count, data), TAVIK_OK);
    EXPECT_EQ(count, 4);
    const uint8_t bytes[] = {0x01};
    EXPECT_EQ(mi_prellix_write(h.handle, dhndl, 17, 1, bytes), TAVIK_OK);
    // Checked in the chip model and not by a read through the handle, so a read and a write that
    // shared a mistake could not hide it.
    EXPECT_EQ(chip->blocks[17].data, (std::vector<uint8_t>{0x01}));
    EXPECT_EQ(mi_prellix_startinit(h.handle, dhndl), TAVIK_OK);
    EXPECT_EQ(mi_prellix_stopinit(h.handle, dhndl, 0), TAVIK_OK);
    EXPECT_EQ(mi_prellix_uninit(h.handle, dhndl), TAVIK_OK);
    // Starts at 7, so the 0 expected below has to be written by the call.
    uint32_t dirty = 7;
    uint8_t bitmap[32] = {};
    EXPECT_EQ(mi_prellix_dirty(h.handle, dhndl, &dirty, bitmap), TAVIK_OK);
    EXPECT_EQ(dirty, 0u);
    EXPECT_EQ(chip->interleaves(), 0);
    EXPECT_EQ(mi_prellix_dirty(h.handle, dhndl, nullptr, bitmap), TAVIK_BAD_PARAMS);

    // The dump runs the query first and prints only once it succeeded.
    std::vector<prellix_block> blocks(256);
    {
        // This capture ends with its block, before the next one starts, so the dump's text cannot
        // reach the check for silence at the end.
        CapturedOutput out;
        ASSERT_EQ(mi_dump_prellix(h.handle, dhndl, blocks.data(), 1), TAVIK_OK);
        EXPECT_NE(out.out().find("Block 20 client_in_band_ipv4_curr_ctrl read size  4\n"), std::string::npos);
    }
    CapturedOutput out;
    EXPECT_EQ(mi_dump_prellix(h.handle, dhndl, nullptr, 1), TAVIK_BAD_PARAMS);
    // The name exists, so the look-up succeeds and the refusal comes from the kind of device. Both
    // refused dumps must print nothing, which the one capture checks together.
    EXPECT_EQ(mi_dump_prellix(h.handle, h.dev("/On-board inlet 1"), blocks.data(), 1), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(out.out(), "");
}

TEST(MiChip, QuentaThroughTheHandle) {
    SimHandle h("Lunkett");
    ASSERT_EQ(h.rc, TAVIK_OK);
    const uint32_t dhndl = h.dev("/QUENTA");
    auto chip = h.chip<tavik::sim::QuentaChip>("/QUENTA");
    ASSERT_NE(chip, nullptr);
    quenta_info info{};
    ASSERT_EQ(mi_query_quenta(h.handle, dhndl, &info), TAVIK_OK);
    EXPECT_STREQ(info.hostname, "lunkett-sw1");
    EXPECT_EQ(mi_set_quenta(h.handle, dhndl, 0x80, "sw9"), TAVIK_OK);
    uint8_t out[QUENTA_BUFFER] = {};
    EXPECT_EQ(mi_get_quenta(h.handle, dhndl, 0x80, out), TAVIK_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "sw9");
    EXPECT_EQ(mi_set_quenta(h.handle, dhndl, 0x80, nullptr), TAVIK_BAD_PARAMS);
    // Lunkett's QUENTA has no block-length table: the time block is not carried.
    EXPECT_EQ(mi_get_quenta(h.handle, dhndl, 0x100000, out), TAVIK_BAD_PARAMS);
    uint32_t list[MAX_QUENTA_INT_NUM] = {};
    // Preset to 9, so the zero must come from the call and cannot be a leftover.
    uint32_t count = 9;
    EXPECT_EQ(mi_get_quenta_int(h.handle, dhndl, list, &count), TAVIK_OK);
    EXPECT_EQ(count, 0u);
    // The rest of the buffer is zero, so the three bytes passed are 'x', 'y' and 0. The read
    // reports 3 as well, while the chip model holds just the two letters.
    uint8_t block[QUENTA_BUFFER] = {'x', 'y'};
    int32_t read = 0;
    EXPECT_EQ(mi_quenta_write(h.handle, dhndl, 9, 3, block), TAVIK_OK);
    EXPECT_EQ(mi_quenta_read(h.handle, dhndl, 9, 3, &read, block), TAVIK_OK);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(chip->block(9), (std::vector<uint8_t>{'x', 'y'}));
}

// The QUENTA watches bit 4 of the chassis CPLD's KEEPALIVE register and bit 5 flipping; the
// register's other bits belong to other logic and must come through every write untouched.
TEST(MiChip, QuentaKeepAliveOnTheChassisCpld) {
    constexpr uint8_t kKeepAlive = 0x41;
    SimHandle h("TALVORN");
    ASSERT_EQ(h.rc, TAVIK_OK);
    std::shared_ptr<tavik::sim::CpldChip> tor;
    // The CPLD is found by the register it has and not by a name. If none has it, tor stays null
    // and the assertion below ends the test.
    for (const auto& cpld : h.chassis.cplds)
        if (cpld->has_reg(kKeepAlive))
            tor = cpld;
    ASSERT_NE(tor, nullptr);
    // 0x2F has bit 4 clear, bit 5 set and the low four bits set. Start therefore has a bit to set,
    // the first notify has one to clear, and a write that lost the low bits would show.
    tor->set_reg(kKeepAlive, 0x2F);
    // The steps build on one another, each starting from the value the last one left. Start sets
    // 0x10 (0x2F to 0x3F) and changes nothing when repeated; notify flips 0x20 (0x3F to 0x1F and
    // back); stop clears 0x10 (0x3F to 0x2F). Notify flips its bit after a stop too (0x2F to
    // 0x0F), so it does not depend on a start. Reordering the rows changes the expected values.
    const struct {
        const char* step;
        tavik_status (*call)(mi_handle*);
        uint8_t after;
    } steps[] = {
        {"start", mi_quenta_keepalive_start, 0x3F},
        {"start again", mi_quenta_keepalive_start, 0x3F},
        {"notify", mi_quenta_keepalive_notify, 0x1F},
        {"notify again", mi_quenta_keepalive_notify, 0x3F},
        {"stop", mi_quenta_keepalive_stop, 0x2F},
        {"notify stopped", mi_quenta_keepalive_notify, 0x0F},
        {"notify back", mi_quenta_keepalive_notify, 0x2F},
    };
    for (const auto& step : steps) {
        // A failed call ends the test, since the later rows count on its effect.
        ASSERT_EQ(step.call(h.handle), TAVIK_OK) << step.step;
        EXPECT_EQ(tor->reg(kKeepAlive), step.after) << step.step;
    }

    // A chassis without the CPLD: the look-up's status, nothing written.
    SimHandle no_tor("ZM182");
    ASSERT_EQ(no_tor.rc, TAVIK_OK);
    for (auto call : {mi_quenta_keepalive_start, mi_quenta_keepalive_stop, mi_quenta_keepalive_notify})
        EXPECT_EQ(call(no_tor.handle), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(mi_quenta_keepalive_start(nullptr), TAVIK_BAD_PARAMS);
}

TEST(MiChip, TotalPowerOfAnAbsentSupplyReadsNothing) {
    tavik::sim::ChassisOptions options;
    options.pulled = {"PS2"};
    SimHandle h("ZM171", options);
    ASSERT_EQ(h.rc, TAVIK_OK);
    // The pulled supply's monitor can still be found by name, so absence has to be told from its
    // state and not from a failed look-up.
    const uint32_t absent = h.dev("/PS2/power-mon");
    h.s.sim.clear_transfers();
    power_info power{};
    // Absence is not an error of the call: it returns TAVIK_OK and the caller must look at
    // query_status before using the reading.
    EXPECT_EQ(mi_get_total_power_supply(h.handle, absent, &power), TAVIK_OK);
    EXPECT_EQ(power.query_status, QS_NOT_PRESENT);
    EXPECT_EQ(h.s.sim.transfer_count(), 0u);

    // The counterpart with a seated supply: it shows that the same call does deliver a reading, so
    // the zero transfers above come from the absence.
    power_info present{};
    EXPECT_EQ(mi_get_total_power_supply(h.handle, h.dev("/PS1/power-mon"), &present), TAVIK_OK);
    EXPECT_EQ(present.query_status, QS_OK);
    EXPECT_GT(present.reading.power, 0.0);
}

TEST(MiChip, TotalPowerSupportByTheRootsType) {
    for (const char* system : {"TALVORN", "Lunkett", "ZM171", "HOSKETX"}) {
        SimHandle h(system);
        ASSERT_EQ(h.rc, TAVIK_OK) << system;
        // The expectation is taken from the tree's answer for the root's type, so the list of
        // systems needs no table of which ones are supported. Whatever error the tree gives, the
        // interface is expected to turn it into TAVIK_UNSUPPORTED_SUBSYS.
        const tavik_status want = st_support_total_power_supply(h.handle->root->slot.subsystem_type);
        EXPECT_EQ(mi_support_total_power_supply(h.handle),
                  want == TAVIK_OK ? TAVIK_OK : TAVIK_UNSUPPORTED_SUBSYS)
            << system;
    }
    EXPECT_EQ(mi_support_total_power_supply(nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
