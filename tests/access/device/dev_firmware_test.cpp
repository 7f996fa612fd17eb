// The firmware of battery-backed supplies, battery units and regulators through the device
// layer: the update status that tells a burn runs, and the version, read on the companion.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "access/device/dev_readings.h"
#include "common/enums.h"
#include "drivers/regulators.h"
#include "power/pmbus_ps.h"
#include "sim/chips/pmbus_rail.h"
#include "sim/chips/pmbus_supply.h"
#include "tests/common/small_tree.h"

namespace tavik::test {
namespace {
namespace TAVIK_UNITY_ID {

using sim::PmbusSupply;

// Both simulated chips share this bus: the supply unit at 0x58 and the regulator at 0x60.
constexpr int kBus = 5;
constexpr uint8_t kUnitAddr = 0x58;
constexpr uint8_t kRailAddr = 0x60;
constexpr double kNA = 1048575.0;

// Builds a row that is read as raw bytes: the attribute id, the command sent to the chip and the
// number of bytes to read. The remaining fields are the same for each row made here.
sysfs_attr_row raw(uint32_t id, uint8_t cmd, uint8_t len) {
    return {id, SYSFS_ACC_RAW | 0x1, cmd, len, kNA, kNA, kNA, 1, 0, "", 1, 0};
}
const sysfs_attr_row kGroup = {SYSFS_ATTR_GROUP, 0, 0, 0, 0, 2, 10, 1, 0, "", 0, 0};
// The rows are passed on as a bare pointer without a count, so a table has to finish with this
// row.
const sysfs_attr_row kEnd = {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, "", 0, 0};
const sysfs_attr_row kUnitRows[] = {kGroup, raw(103, PmbusSupply::kFwVersion, 4),
                                    raw(106, PmbusSupply::kFwUpdateStatus, 1), kEnd};
// The regulator has a revision row but none for an update status.
const sysfs_attr_row kRailRows[] = {kGroup, raw(118, sim::PmbusRail::kMfrRevision, 3), kEnd};

// Two kernel-driven devices, vpd and regulator, own the driver states and do the reading. The
// other records reach them through their companion pointer, and battery_vpd is left without rows
// or state on purpose.
class DevFirmware : public ::testing::Test, protected SmallTree {
protected:
    DevFirmware() {
        unit = std::make_shared<PmbusSupply>();
        unit->set_word(PmbusSupply::kFwVersion, 0x0304);
        s.sim.add_chip(kBus, kUnitAddr, unit);
        rail = std::make_shared<sim::PmbusRail>();
        rail->set_revision({0x02, 0x10});
        s.sim.add_chip(kBus, kRailAddr, rail);
        kernel_device(vpd, PMBUS_PS_VPD, kUnitAddr, kUnitRows, kPmbusPsAcbelNames.data());
        kernel_device(regulator, TPS53679, kRailAddr, kRailRows, kRegulatorAttrNames);
        // These records all get the unit's address, even rail_user, whose regulator is at 0x60. A
        // right version for it therefore shows that the companion's address was used.
        for (i2c_dev* d : {&controller, &fan, &battery, &battery_vpd, &rail_user}) {
            place_i2c(*d, kBus, kUnitAddr);
            d->bus_type = BUS_TYPE_FS;
        }
        type(controller, PMBUS_PS_BBU, &vpd);
        type(fan, PMBUS_PS_FAN, &vpd);
        type(battery_vpd, SBS_BBU_VPD, nullptr);
        type(battery, SBS_BBU, &battery_vpd);
        type(rail_user, TPS53679, &regulator);
    }
    // The states are released from the records and freed together with their device. This runs in
    // the destructor body, while the records and the simulator still exist.
    ~DevFirmware() override {
        for (i2c_dev* d : {&vpd, &regulator})
            sysfs_dev_free(d->extra_info.release_state(), d);
    }
    void kernel_device(i2c_dev& d, uint32_t t, uint8_t addr, const sysfs_attr_row* rows,
                       const char* const* names) {
        place_i2c(d, kBus, addr);
        d.dev_info.type = t;
        d.dev_info.id = 0x102;
        d.dev_info.bus_id = kBus;
        d.mfile = &stream;
        std::unique_ptr<driver_state> st;
        // The device's type, id, bus and stream are set before this call because it is handed the
        // device. ASSERT is allowed since the helper returns void, but a failure leaves only the
        // helper, not the constructor that called it.
        ASSERT_EQ(sysfs_dev_create(&st, &d, rows, "dps460", names, 0), TAVIK_OK);
        d.extra_info.set_state(std::move(st));
    }
    static void type(i2c_dev& d, uint32_t t, i2c_dev* companion) {
        d.dev_info.type = t;
        d.dev_info.name = "dev";
        d.companion = companion;
    }
    // Counts command reads: a write holding the command byte, followed by a read. The size check
    // comes first, so single-message transfers are not looked into.
    size_t version_reads() const {
        size_t n = 0;
        for (const sim::Transfer& t : s.sim.transfers())
            n += t.msgs.size() > 1 && t.msgs[0].bytes[0] == PmbusSupply::kFwVersion;
        return n;
    }

    sim::SimScope s;
    bus_stream stream{-1};
    std::shared_ptr<PmbusSupply> unit;
    std::shared_ptr<sim::PmbusRail> rail;
    i2c_dev vpd, regulator, controller, fan, battery, battery_vpd, rail_user;
};

// The unit's update status "ISP no Error" ('0') and "ISP Busy" ('6') mean a burn runs; while
// it runs, the version is not read and its record says so.
TEST_F(DevFirmware, UpdateStatusOfTheSupplyGatesItsVersion) {
    const struct {
        uint8_t status;
        uint8_t busy;
    } cases[] = {{'0', 1}, {'6', 1}, {'1', 0}, {PmbusSupply::kNotProgramming, 0}, {0x00, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        unit->set_update_status(c.status);
        for (i2c_dev* d : {&controller, &fan}) {
            // 7 is neither answer, so a call that leaves the value untouched fails the check.
            uint8_t busy = 7;
            ASSERT_EQ(id_get_dev_fw_upgrade_status(d, &busy), TAVIK_OK);
            EXPECT_EQ(busy, c.busy);
        }
        // Drops the version reads of earlier cases, so that the count below belongs to this one.
        s.sim.clear_transfers();
        dev_fw_ver_info v = {};
        ASSERT_EQ(id_get_dev_fw_version(&controller, &v), TAVIK_OK);
        EXPECT_EQ(v.query_status, c.busy ? QS_BUSY_FW_BURN : 0u);
        EXPECT_EQ(v.fw_version, c.busy ? 0 : 0x0304);
        EXPECT_EQ(version_reads(), c.busy ? 0u : 1u);
    }
    // A version that cannot be read: the record says failed, the answer is the read's.
    unit->set_update_status('1');
    // The fault hits just the version command. The update status can still be read and shows no
    // burn, so the call gets as far as the version and fails there.
    s.sim.add_fault(kBus, kUnitAddr, {sim::I2cFault::fail, EIO, PmbusSupply::kFwVersion});
    dev_fw_ver_info v = {};
    EXPECT_EQ(id_get_dev_fw_version(&controller, &v), TAVIK_CR_ERROR);
    EXPECT_EQ(v.query_status, 8u);
    // An update status that cannot be read is handed back.
    s.sim.fail_forever(kBus, kUnitAddr);
    uint8_t busy = 0;
    EXPECT_EQ(id_get_dev_fw_upgrade_status(&controller, &busy), TAVIK_CR_ERROR);
}

// A battery unit whose rows carry no firmware registers: no burn is known, and no version is
// there to read.
TEST_F(DevFirmware, BatteryUnitAndRegulator) {
    uint8_t busy = 7;
    // The answer is TAVIK_OK with busy written to 0, not an error: missing rows count as no burn
    // running.
    ASSERT_EQ(id_get_dev_fw_upgrade_status(&battery, &busy), TAVIK_OK);
    EXPECT_EQ(busy, 0);
    dev_fw_ver_info v = {};
    EXPECT_EQ(id_get_dev_fw_version(&battery, &v), TAVIK_OK);
    EXPECT_EQ(v.query_status, 0u);
    EXPECT_EQ(v.fw_version, 0);

    v = {};
    ASSERT_EQ(id_get_dev_fw_version(&rail_user, &v), TAVIK_OK);
    // The revision bytes 0x02, 0x10 are joined low byte first, giving 0x1002.
    EXPECT_EQ(v.fw_version, 0x1002);
    EXPECT_EQ(v.query_status, 0u);
    EXPECT_EQ(id_get_dev_fw_upgrade_status(&rail_user, &busy), TAVIK_UNSUPPORTED_DEV);
}

TEST_F(DevFirmware, DevicesWithoutFirmwareCompanion) {
    uint8_t busy = 0;
    dev_fw_ver_info v = {};
    // The controller has the VPD device as its own companion, but the search stops after one step
    // and does not follow it.
    fan.companion = &controller;  // not a VPD device
    EXPECT_EQ(id_get_dev_fw_upgrade_status(&fan, &busy), TAVIK_UNSUPPORTED_DEV);
    controller.companion = nullptr;
    // A supply with no companion is refused, unlike the battery above, whose companion exists but
    // has nothing to read.
    EXPECT_EQ(id_get_dev_fw_version(&controller, &v), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_dev_fw_upgrade_status(&vpd, &busy), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(id_get_dev_fw_version(nullptr, &v), TAVIK_BAD_PARAMS);
    EXPECT_EQ(id_get_dev_fw_upgrade_status(&fan, nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::test
