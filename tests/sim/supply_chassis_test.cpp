// The power supplies of the simulated chassis opened as tavik opens them: the health line and
// the kernel binding, the readings and the fan behind the gates, a burn in progress, the
// battery bit, and a TOLVEK supply's FRU from its maker's blocks.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "access/device/dev_fans.h"
#include "access/device/dev_readings.h"
#include "access/fru/fru.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/pmbus_supply.h"
#include "sim/sim_kernel.h"
#include "tests/common/debug_level.h"
#include "tree/st_queries.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::PmbusSupply;
using tavik::sim::SimScope;

// A chassis built with `options`, changed by `tweak` before tavik opens it with `flags`.
struct Box {
    template <class Tweak>
    Box(tavik::sim::SimHost& sim, int32_t system, const ChassisOptions& options, Tweak tweak,
        int32_t flags = 0) {
        built = tavik::sim::build_chassis(sim, system, chassis, options);
        if (!built)
            return;
        tweak(chassis);
        tavik::test::DebugLevel level(1);
        tavik::sim::CapturedOutput quiet;
        rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", flags, nullptr, 0, 0);
        log = quiet.out();
    }
    Box(tavik::sim::SimHost& sim, int32_t system, const ChassisOptions& options = {}, int32_t flags = 0)
        : Box(
              sim, system, options, [](Chassis&) {}, flags) {}
    ~Box() {
        if (handle)
            mi_close(handle);
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    subsystem* module(const std::string& slot) const {
        for (int32_t i = 0; handle && i < handle->root->num_of_subsystems; ++i) {
            subsystem* m = handle->root->subsystems_list[i];
            if (m && m->slot.name && slot == m->slot.name)
                return m;
        }
        return nullptr;
    }
    i2c_dev* device(const std::string& slot, const char* name) const {
        i2c_dev* dev = nullptr;
        subsystem* m = module(slot);
        return m && st_db_find_int_dev(m, name, &dev) == TAVIK_OK ? dev : nullptr;
    }
    bool bound(const std::string& slot) const {
        const Chassis::Supply& s = chassis.supplies.at(slot);
        return chassis.kernel->is_bound(s.bus, s.addr);
    }
    PmbusSupply& unit(const std::string& slot) const { return *chassis.supplies.at(slot).chip; }

    Chassis chassis;
    bool built = false;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
    std::string log;
};

fru_field field_of(const subsystem* m, const char* name) {
    fru_field field{};
    std::snprintf(field.name, sizeof(field.name), "%s", name);
    if (com_get_fru_field(&field, m->fru_fields,
                          uint32_t(m->num_of_fru_fields > 0 ? m->num_of_fru_fields : 0)) != TAVIK_OK)
        return fru_field{};
    return field;
}

// ZM171's supplies open healthy, and in master mode bound; one whose health line reads bad is
// left unbound and every reading of it says so, while the other reads.
TEST(SupplyChassis, HealthDecidesTheBindingAndTheReadings) {
    {
        SimScope scope;
        Box box(scope.sim, SYS_ZM171);
        ASSERT_EQ(box.rc, TAVIK_OK);
        EXPECT_EQ(box.module("PS1")->status.health, 1);
        EXPECT_FALSE(box.bound("PS1"));  // only the master instantiates clients
    }
    SimScope scope;
    ChassisOptions options;
    options.bad_health = {"PS2"};
    Box box(scope.sim, SYS_ZM171, options, MI_OPEN_MASTER_MODE);
    ASSERT_EQ(box.rc, TAVIK_OK);
    EXPECT_TRUE(box.bound("PS1"));
    EXPECT_FALSE(box.bound("PS2"));
    EXPECT_EQ(box.module("PS1")->status.health, 1);
    EXPECT_EQ(box.module("PS2")->status.health, 0);

    for (const char* slot : {"PS1", "PS2"}) {
        SCOPED_TRACE(slot);
        const bool healthy = std::string(slot) == "PS1";
        temp_info t = {};
        ASSERT_EQ(id_get_temp(box.device(slot, "power-mon"), &t), TAVIK_OK);
        EXPECT_EQ(t.query_status, healthy ? QS_OK : QS_BAD_PS_HEALTH);
        EXPECT_DOUBLE_EQ(t.sensors[0].temp, healthy ? 32.0 : 0.0);
        fan_speed_info f = {};
        ASSERT_EQ(id_get_fan_speed(box.device(slot, "FAN"), &f), TAVIK_OK);
        EXPECT_EQ(f.query_status, healthy ? QS_OK : QS_BAD_PS_HEALTH);
        EXPECT_DOUBLE_EQ(f.speed[0], healthy ? 7200.0 : 0.0);
        power_info p = {};
        ASSERT_EQ(id_get_power(box.device(slot, "power-mon"), &p), TAVIK_OK);
        EXPECT_EQ(p.query_status, healthy ? QS_OK : QS_BAD_PS_HEALTH);
        EXPECT_DOUBLE_EQ(p.reading.in_volts, healthy ? 230.0 : 0.0);
        EXPECT_DOUBLE_EQ(p.reading.designed_capacity, healthy ? 460.0 : 0.0);
    }
}

// A battery-backed supply whose unit is burning firmware ('0') is not read and its fan is left
// alone; one that is not ('1') reads and takes its fan power.
TEST(SupplyChassis, BurnInProgressKeepsTheSupplyAlone) {
    SimScope scope;
    ChassisOptions options;
    options.ps_update_status = {{"PS1", '0'}, {"PS2", '1'}};
    Box box(scope.sim, SYS_ZM154, options);
    ASSERT_EQ(box.rc, TAVIK_OK);
    for (const char* slot : {"PS1", "PS2"}) {
        SCOPED_TRACE(slot);
        const bool burning = std::string(slot) == "PS1";
        temp_info t = {};
        ASSERT_EQ(id_get_temp(box.device(slot, "power-mon"), &t), TAVIK_OK);
        EXPECT_EQ(t.query_status, burning ? QS_BUSY_FW_BURN : QS_OK);
        power_info p = {};
        ASSERT_EQ(id_get_power(box.device(slot, "power-mon"), &p), TAVIK_OK);
        EXPECT_EQ(p.query_status, burning ? QS_BUSY_FW_BURN : QS_OK);
        EXPECT_DOUBLE_EQ(p.reading.designed_capacity, burning ? 0.0 : 400.0);
        ASSERT_EQ(id_set_fan_power(box.device(slot, "FAN"), 0, 60, 0), TAVIK_OK);
        size_t fan_writes = 0;
        for (const auto& w : box.unit(slot).writes())
            fan_writes += w.cmd == PmbusSupply::kFanCommand1;
        EXPECT_EQ(fan_writes, burning ? 0u : 1u);
    }
}

// The battery units are present as their supplies' GPIO words say.
TEST(SupplyChassis, BatteryUnitsFollowTheGpioWord) {
    SimScope scope;
    ChassisOptions options;
    options.ps_gpio = {{"PS2", PmbusSupply::kGpioNoBattery}};
    Box box(scope.sim, SYS_ZM154, options);
    ASSERT_EQ(box.rc, TAVIK_OK);
    EXPECT_EQ(box.module("PS1")->bbu_present, 1);
    EXPECT_EQ(box.module("PS2")->bbu_present, 0);
    EXPECT_EQ(box.module("BBU1")->status.is_present, 1);
    EXPECT_EQ(box.module("BBU2")->status.is_present, 0);
    EXPECT_EQ(box.module("PS1")->status.is_fatal, 0);
    EXPECT_STREQ(field_of(box.module("PS1"), "MANUFACTER").text, "ACBEL");
    EXPECT_STREQ(field_of(box.module("PS1"), "SN").text, "N/S");
}

// A TOLVEK supply without its own FRU blocks shows its maker's blocks, with no serial number,
// and only a LAMBDA unit is accepted.
TEST(SupplyChassis, TolvekFruFromTheMakersBlocks) {
    SimScope scope;
    Box box(scope.sim, SYS_ZM165, {}, [](Chassis& c) {
        for (const char* slot : {"PS1", "PS2"})
            c.supplies.at(slot).chip->set_text(PmbusSupply::kOwnFruFirst, "");
        c.supplies.at("PS2").chip->set_text(PmbusSupply::kMfrId, "ACME");
    });
    ASSERT_EQ(box.rc, TAVIK_OK);
    subsystem* ps1 = box.module("PS1");
    ASSERT_NE(ps1, nullptr);
    EXPECT_EQ(ps1->status.is_fatal, 0);
    EXPECT_STREQ(field_of(ps1, "MANUFACTER").text, "LAMBDA");
    EXPECT_STREQ(field_of(ps1, "PN").text, "ZM-SIM-PS");
    EXPECT_STREQ(field_of(ps1, "REV").text, "A1");
    EXPECT_STREQ(field_of(ps1, "SN").text, "N/S");
    subsystem* ps2 = box.module("PS2");
    ASSERT_NE(ps2, nullptr);
    EXPECT_EQ(ps2->status.is_fatal, 1);
    EXPECT_NE(box.log.find("Fatal of subsystem \"/PS2\" is because of TAVIK_UNSUPPORTED_SUBSYS"),
              std::string::npos)
        << box.log;
    // The others read their own blocks.
    subsystem* ps3 = box.module("PS3");
    ASSERT_NE(ps3, nullptr);
    EXPECT_EQ(ps3->status.is_fatal, 0);
    EXPECT_STREQ(field_of(ps3, "SN").text, "SIMPS3");
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
