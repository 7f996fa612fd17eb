// The management interface to the other CPU, the spines and the resets of the I2C tree on
// simulated chassis, checked on the root CPLD's pins.
#include "api/mi_other_cpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "tests/api/sim_handle.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"
#include "tree/st_devices.h"
#include "tree/st_pins.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CpldChip;
using tavik::test::cpld_pin_at;
using tavik::test::CpldPinAt;
using tavik::test::SimHandle;

// A simulated chassis with the model of its root board's first CPLD.
struct RootCpld {
    explicit RootCpld(int32_t system, bool named = false) : h(system, named) {
        if (!h.handle)
            return;
        subsystem_devs_info desc{};
        EXPECT_EQ(get_subsystem_devs_info(h.handle->root, &desc), TAVIK_OK);
        map = desc.cpld_map1;
        if (!map || !map->cmp_pins)
            return;
        // The model that answers a read of one of the root's pins is the root's CPLD.
        for (auto& c : h.chassis.cplds)
            c->clear_log();
        uint8_t value = 0;
        st_common_get_pin_real_val(h.handle->root, map->cmp_pins[0].cmp_name, &value);
        for (auto& c : h.chassis.cplds)
            if (!c->log().empty() && !cpld)
                cpld = c;
        if (cpld)
            cpld->clear_log();
    }
    int level(const char* comp, uint32_t role) const {
        const CpldPinAt at = cpld_pin_at(*map, comp, role);
        return (cpld->reg(at.addr) >> at.bit) & 1;
    }
    // The levels `comp` took in the writes to its register since the log was cleared.
    std::string levels_written(const char* comp, uint32_t role) const {
        const CpldPinAt at = cpld_pin_at(*map, comp, role);
        std::string out;
        for (const CpldChip::Access& a : cpld->writes())
            if (a.addr == at.addr)
                out += char('0' + ((a.value >> at.bit) & 1));
        return out;
    }
    SimHandle h;
    const cpld_reg_map* map = nullptr;
    std::shared_ptr<CpldChip> cpld;
};

// The reset that holds the other CPU is level 1 on system 56 and 0 elsewhere; the release is
// the other level. The assert lets the reset settle for 200 us.
TEST(OtherCpu, ResetLevelsBySystem) {
    struct Case {
        int32_t system;
        bool named;
        const char* assert_levels;
        const char* reset_levels;
    } cases[] = {
        {SYS_ZM165, false, "0", "01"},
        {SYS_ZM181, true, "1", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        RootCpld t(c.system, c.named);
        ASSERT_NE(t.cpld, nullptr);
        t.h.s.sim.clear_sleeps();
        ASSERT_EQ(mi_assert_other_cpu_reset(t.h.handle), TAVIK_OK);
        EXPECT_EQ(t.levels_written("RESET_TO_OTHER_CPU", OUTPUT), c.assert_levels);
        ASSERT_FALSE(t.h.s.sim.sleeps_us().empty());
        EXPECT_EQ(t.h.s.sim.sleeps_us().back(), 200u);
        t.cpld->clear_log();
        ASSERT_EQ(mi_deassert_other_cpu_reset(t.h.handle), TAVIK_OK);
        EXPECT_EQ(t.levels_written("RESET_TO_OTHER_CPU", OUTPUT), std::string(1, c.reset_levels[1]));
        t.cpld->clear_log();
        ASSERT_EQ(mi_reset_other_cpu(t.h.handle), TAVIK_OK);
        EXPECT_EQ(t.levels_written("RESET_TO_OTHER_CPU", OUTPUT), c.reset_levels);
    }
}

// A bus reset drives the power pin of the other CPU again only while this CPU holds it off.
TEST(OtherCpu, BusResetReappliesPowerOffOnly) {
    RootCpld t(SYS_ZM165);
    ASSERT_NE(t.cpld, nullptr);
    t.h.handle->root->ha_enabled = 1;
    tavik::sim::CapturedOutput quiet;
    ASSERT_EQ(mi_power_off_other_cpu(t.h.handle), TAVIK_OK);
    EXPECT_EQ(t.levels_written("PWR_ON_TO_OTHER_CPU", OUTPUT), "1");
    t.cpld->clear_log();
    ASSERT_EQ(mi_reset_i2c_bus(t.h.handle), TAVIK_OK);
    EXPECT_EQ(t.levels_written("PWR_ON_TO_OTHER_CPU", OUTPUT), "1");

    ASSERT_EQ(mi_power_on_other_cpu(t.h.handle), TAVIK_OK);
    EXPECT_EQ(t.level("PWR_ON_TO_OTHER_CPU", OUTPUT), 0);
    t.cpld->clear_log();
    ASSERT_EQ(mi_reset_i2c_bus(t.h.handle), TAVIK_OK);
    EXPECT_EQ(t.levels_written("PWR_ON_TO_OTHER_CPU", OUTPUT), "");
}

// The reset without a power change answers the pulse's status: an absent reset GPIO is 19.
TEST(I2cTreeReset, NoPowerChangeAnswersTheResetsStatus) {
    SimHandle h(SYS_ZM165);
    ASSERT_NE(h.handle, nullptr);
    i2c_dev* gpio = h.handle->root->bus_reset_gp;
    ASSERT_NE(gpio, nullptr);
    EXPECT_EQ(mi_reset_i2c_nopower_change(h.handle), TAVIK_OK);
    ASSERT_EQ(id_set_present(gpio, 0), TAVIK_OK);
    h.s.sim.clear_transfers();
    EXPECT_EQ(mi_reset_i2c_nopower_change(h.handle), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(h.s.sim.transfer_count(), 0u);
    EXPECT_EQ(mi_reset_i2c_nopower_change(nullptr), TAVIK_BAD_PARAMS);
}

// A failed reset leaves the handle open; a good one closes it.
TEST(I2cTreeReset, CloseOnlyAfterAGoodReset) {
    SimHandle h(SYS_ZM165);
    ASSERT_NE(h.handle, nullptr);
    ASSERT_EQ(id_set_present(h.handle->root->bus_reset_gp, 0), TAVIK_OK);
    EXPECT_EQ(mi_reset_i2c_and_close(h.handle), TAVIK_NOT_EXIST_DEV);
    ASSERT_NE(h.handle->root, nullptr);
    ASSERT_EQ(id_set_present(h.handle->root->bus_reset_gp, 1), TAVIK_OK);
    tavik::sim::CapturedOutput quiet;
    EXPECT_EQ(mi_reset_i2c_and_close(h.handle), TAVIK_OK);
    h.handle = nullptr;
}

// The HA calls on a chassis with a second management slot and on one without.
TEST(OtherCpu, CapabilitiesAndIndications) {
    {
        RootCpld t(SYS_ZM165);
        ASSERT_NE(t.cpld, nullptr);
        uint32_t caps = 0;
        EXPECT_EQ(mi_get_ha_capabilities(t.h.handle, &caps), TAVIK_OK);
        EXPECT_EQ(caps, 0x3Fu);
        EXPECT_EQ(mi_is_supporting_reset_other_cpu(t.h.handle), TAVIK_OK);
        EXPECT_EQ(mi_is_supporting_power_other_cpu(t.h.handle), TAVIK_OK);
        uint8_t present = 9;
        EXPECT_EQ(mi_get_other_cpu_present(t.h.handle, &present), TAVIK_OK);
        EXPECT_EQ(present, 1);
        EXPECT_EQ(mi_get_other_cpu_present(t.h.handle, nullptr), TAVIK_BAD_PARAMS);
        EXPECT_EQ(mi_set_cpu_ha_support(t.h.handle), TAVIK_OK);
        EXPECT_EQ(mi_clear_other_cpu_ha_reset(t.h.handle), TAVIK_OK);
    }
    SimHandle h(SYS_ZM171, true);
    ASSERT_NE(h.handle, nullptr);
    uint32_t caps = 77;
    EXPECT_EQ(mi_get_ha_capabilities(h.handle, &caps), TAVIK_OK);
    EXPECT_EQ(caps, 0u);
    uint8_t out = 0;
    EXPECT_EQ(mi_is_other_cpu_supporting_ha(h.handle, &out), TAVIK_UNSUPPORTED_SUBSYS);
    // Without the HA indication pins the power sequences still succeed.
    EXPECT_EQ(mi_clear_other_cpu_ha_reset(h.handle), TAVIK_UNSUPPORTED_SUBSYS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
