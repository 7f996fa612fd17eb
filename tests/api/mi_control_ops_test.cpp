// Fan power, LEDs and GPIO expanders through the management handle on simulated chassis: the
// register each call reaches, the tach translation per controller kind, and the look-up
// failures that must leave the hardware alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "api/mi_control.h"
#include "api/mi_leds.h"
#include "common/enums.h"
#include "sim/chips/adt7470.h"
#include "sim/chips/cpld.h"
#include "sim/chips/mcp23017.h"
#include "tests/api/sim_handle.h"
#include "tree/st_records.h"
#include "tree/st_resets.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::SimHandle;

constexpr uint32_t kNoDevice = 0xff77;

// The LPC CPLD that holds the chassis fan controllers of ZM182 (window 0x2500) and the PWM
// register of each drawer.
std::shared_ptr<tavik::sim::CpldChip> fan_window(SimHandle& h) {
    for (const auto& cpld : h.chassis.cplds)
        if (cpld->has_reg(0xF8))
            return cpld;
    ADD_FAILURE() << "no fan CPLD";
    return nullptr;
}

TEST(MiSetFanPower, CpldDrawerGetsItsPwmRegister) {
    SimHandle h(SYS_ZM182);
    ASSERT_EQ(h.rc, TAVIK_OK);
    auto cpld = fan_window(h);
    ASSERT_TRUE(cpld);
    cpld->clear_log();
    // Drawer 1 and drawer 4: each drawer's PWM register whatever tach of it is named.
    ASSERT_EQ(mi_set_fan_power(h.handle, h.dev("/FAN1"), 2, 50, 0), TAVIK_OK);
    ASSERT_EQ(mi_set_fan_power(h.handle, h.dev("/FAN4"), 1, 100, 0x100), TAVIK_OK);
    using Access = tavik::sim::CpldChip::Access;
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    for (const Access& a : cpld->writes())
        writes.emplace_back(a.addr, a.value);
    EXPECT_EQ(writes, (std::vector<std::pair<uint8_t, uint8_t>>{{0xE3, 127}, {0xE6, 255}}));

    // The controller's tach id is the tach number, whatever the caller's byte held.
    i2c_dev* ctrl = nullptr;
    ASSERT_EQ(st_get_fan_ctrl(h.handle->root, h.dev("/FAN2"), &ctrl), TAVIK_OK);
    ASSERT_EQ(ctrl->dev_info.type, CHASSIS_FAN);
    uint8_t tach_id = 0xEE;
    EXPECT_EQ(get_tach_id_from_index(ctrl, h.dev("/FAN2"), 2, &tach_id), TAVIK_OK);
    EXPECT_EQ(tach_id, 2);
    EXPECT_EQ(get_tach_id_from_index(nullptr, 0, 2, &tach_id), TAVIK_BAD_PARAMS);
    EXPECT_EQ(get_tach_id_from_index(ctrl, 0, 2, nullptr), TAVIK_BAD_PARAMS);
}

// The failures before the controller: an absent fan, an unknown handle, no handle. None
// reaches the CPLD.
TEST(MiSetFanPower, RefusedBeforeTheController) {
    SimHandle h(SYS_ZM182);
    ASSERT_EQ(h.rc, TAVIK_OK);
    auto cpld = fan_window(h);
    ASSERT_TRUE(cpld);
    i2c_dev* fan3 = nullptr;
    ASSERT_EQ(st_get_global_i2c_dev_by_hndl(h.handle->root, h.dev("/FAN3"), &fan3), TAVIK_OK);
    id_set_present(fan3, 0);
    cpld->clear_log();
    EXPECT_EQ(mi_set_fan_power(h.handle, h.dev("/FAN3"), 1, 50, 0), TAVIK_NOT_EXIST_DEV);
    i2c_dev* none = nullptr;
    const tavik_status lookup = st_get_global_i2c_dev_by_hndl(h.handle->root, kNoDevice, &none);
    ASSERT_NE(lookup, TAVIK_OK);
    EXPECT_EQ(mi_set_fan_power(h.handle, kNoDevice, 1, 50, 0), lookup);
    EXPECT_EQ(mi_set_fan_power(nullptr, h.dev("/FAN1"), 1, 50, 0), TAVIK_BAD_PARAMS);
    EXPECT_TRUE(cpld->writes().empty());
}

// TOLVEK_648's fan module: an ADT7470, whose tach id is the tach number (duty register
// 0x32 + tach - 1); a tach the chip does not have is the driver's refusal.
TEST(MiSetFanPower, Adt7470TakesTheTachNumber) {
    SimHandle h(SYS_ZM165);
    ASSERT_EQ(h.rc, TAVIK_OK);
    auto adt = std::dynamic_pointer_cast<tavik::sim::Adt7470>(h.chassis.chips.at("/FAN1/FAN"));
    ASSERT_TRUE(adt);
    const uint8_t duty1 = uint8_t(adt->get(tavik::sim::Adt7470::kDuty));
    ASSERT_EQ(mi_set_fan_power(h.handle, h.dev("/FAN1/FAN"), 2, 100, 0), TAVIK_OK);
    EXPECT_EQ(adt->get(tavik::sim::Adt7470::kDuty + 1), 0xFFu);
    EXPECT_EQ(adt->get(tavik::sim::Adt7470::kDuty), duty1);
    EXPECT_EQ(mi_set_fan_power(h.handle, h.dev("/FAN1/FAN"), 9, 100, 0), TAVIK_NOT_EXIST_FAN_TACH);
}

// A spine card's ASIC fans: the ASIC keeps each fan's tach id, and a tach past the fan's
// count is refused there.
TEST(MiSetFanPower, AsicFanTranslatesTheTach) {
    SimHandle h(SYS_ZM165);
    ASSERT_EQ(h.rc, TAVIK_OK);
    uint32_t fan = 0;
    i2c_dev* ctrl = nullptr;
    ASSERT_EQ(mi_get_dev_by_name(h.handle, "/S01/FAN2", &fan), TAVIK_OK);
    ASSERT_EQ(st_get_fan_ctrl(h.handle->root, fan, &ctrl), TAVIK_OK);
    uint8_t tach_id = 0xEE;
    EXPECT_EQ(get_tach_id_from_index(ctrl, fan, 1, &tach_id), TAVIK_OK);
    EXPECT_NE(tach_id, 0xEE);
    EXPECT_EQ(get_tach_id_from_index(ctrl, fan, 9, &tach_id), TAVIK_NOT_EXIST_FAN_TACH);
}

TEST(MiSetLed, SetsThroughTheModuleAndReadsBack) {
    SimHandle h(SYS_ZM165);
    ASSERT_EQ(h.rc, TAVIK_OK);
    const uint32_t fan1 = h.module("/FAN1");
    // The fan module's LED has green and yellow only: red shows yellow.
    ASSERT_EQ(mi_set_led(h.handle, fan1, "FAN", LED_RED), TAVIK_OK);
    led_entry leds[4] = {};
    int32_t count = 4;
    ASSERT_EQ(mi_get_leds(h.handle, fan1, 0, leds, &count), TAVIK_OK);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(leds[0].name, "FAN");
    EXPECT_EQ(leds[0].color, uint32_t(LED_YELLOW));

    EXPECT_NE(mi_set_led(h.handle, fan1, "NOPE", LED_GREEN), TAVIK_OK);
    EXPECT_NE(mi_set_led(h.handle, 200, "FAN", LED_GREEN), TAVIK_OK);
    EXPECT_EQ(mi_set_led(nullptr, fan1, "FAN", LED_GREEN), TAVIK_BAD_PARAMS);
}

TEST(MiGpio, InitWritesThePinTableAndSetDrivesOnePin) {
    SimHandle h(SYS_ZM165);
    ASSERT_EQ(h.rc, TAVIK_OK);
    using tavik::sim::Mcp23017;
    auto gp = std::dynamic_pointer_cast<Mcp23017>(h.chassis.chips.at("/FAN1/LEDS_GP"));
    ASSERT_TRUE(gp);
    // Scramble what the open wrote, so the init shows.
    gp->set_reg(Mcp23017::kIodir, 0xFF);
    gp->set_reg(Mcp23017::kIodir + 1, 0x00);
    gp->set_reg(Mcp23017::kOlat, 0xFF);
    const uint32_t dev = h.dev("/FAN1/LEDS_GP");
    ASSERT_EQ(mi_init_gpio(h.handle, dev), TAVIK_OK);
    // Port 0: the two LED pins are outputs; port 1: the direction input and unused pins.
    EXPECT_EQ(gp->reg(Mcp23017::kIodir) & 0x03, 0x00);
    EXPECT_EQ(gp->reg(Mcp23017::kIodir + 1) & 0x01, 0x01);

    const uint8_t olat = gp->reg(Mcp23017::kOlat);
    ASSERT_EQ(mi_set_gpio_pin(h.handle, dev, "0.1", 1), TAVIK_OK);
    EXPECT_EQ(gp->reg(Mcp23017::kOlat), olat | 0x02);
    ASSERT_EQ(mi_set_gpio_pin(h.handle, dev, "0.1", 0), TAVIK_OK);
    EXPECT_EQ(gp->reg(Mcp23017::kOlat), olat & ~0x02);

    EXPECT_NE(mi_set_gpio_pin(h.handle, dev, "9.9", 1), TAVIK_OK);
    i2c_dev* none = nullptr;
    const tavik_status lookup = st_get_global_i2c_dev_by_hndl(h.handle->root, kNoDevice, &none);
    EXPECT_EQ(mi_init_gpio(h.handle, kNoDevice), lookup);
    EXPECT_EQ(mi_set_gpio_pin(h.handle, kNoDevice, "0.1", 1), lookup);
    EXPECT_EQ(mi_init_gpio(nullptr, dev), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_set_gpio_pin(nullptr, dev, "0.1", 1), TAVIK_BAD_PARAMS);
}

// The chassis FRU as whole blocks: the count alone, then a copy when the room holds them all;
// one block short copies nothing and answers 1.
TEST(MiSystemFru, AllFieldsCountThenFill) {
    SimHandle h(SYS_ZM171);
    ASSERT_EQ(h.rc, TAVIK_OK);
    int32_t count = -7;
    ASSERT_EQ(mi_get_system_all_fru_fields(h.handle, nullptr, 0, &count), TAVIK_OK);
    ASSERT_GT(count, 0);
    ASSERT_EQ(count, h.handle->sys_fru_count);
    const int32_t n = count;

    std::vector<fru_block_fields> blocks(size_t(n) + 1);
    for (auto& b : blocks)
        memset(&b, 0xEE, sizeof(b));
    const std::vector<fru_block_fields> untouched = blocks;
    count = 0;
    EXPECT_EQ(mi_get_system_all_fru_fields(h.handle, blocks.data(), n - 1, &count), TAVIK_ERROR);
    EXPECT_EQ(count, n);
    EXPECT_EQ(memcmp(blocks.data(), untouched.data(), blocks.size() * sizeof(fru_block_fields)), 0);

    count = 0;
    ASSERT_EQ(mi_get_system_all_fru_fields(h.handle, blocks.data(), n + 1, &count), TAVIK_OK);
    EXPECT_EQ(count, n);
    for (int32_t b = 0; b < n; ++b) {
        const fru_block_fields& want = h.handle->sys_fru[b];
        ASSERT_EQ(blocks[size_t(b)].num_of_fields, want.num_of_fields) << b;
        for (uint32_t f = 0; f < want.num_of_fields; ++f) {
            EXPECT_STREQ(blocks[size_t(b)].fields[f].name, want.fields[f].name);
            EXPECT_EQ(blocks[size_t(b)].fields[f].value, want.fields[f].value);
        }
    }
    // The block past the count stays as it was.
    EXPECT_EQ(memcmp(&blocks[size_t(n)], &untouched[size_t(n)], sizeof(fru_block_fields)), 0);

    // A chassis FRU that could not be read answers that read's status, count untouched.
    h.handle->sys_fru_status = TAVIK_BAD_FRU_FORMAT;
    count = -7;
    EXPECT_EQ(mi_get_system_all_fru_fields(h.handle, nullptr, 0, &count), TAVIK_BAD_FRU_FORMAT);
    uint64_t guid = 0;
    EXPECT_EQ(mi_get_system_sys_img_guid(h.handle, &guid), TAVIK_BAD_FRU_FORMAT);
    EXPECT_EQ(count, -7);
    h.handle->sys_fru_status = 0;
    EXPECT_EQ(mi_get_system_all_fru_fields(h.handle, nullptr, 0, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_system_all_fru_fields(nullptr, nullptr, 0, &count), TAVIK_BAD_PARAMS);
}

// The system image GUID is the field's value as stored, no byte reordering.
TEST(MiSystemFru, SystemImageGuid) {
    SimHandle h(SYS_ZM171);
    ASSERT_EQ(h.rc, TAVIK_OK);
    ASSERT_GT(h.handle->sys_fru_count, 0);
    fru_block_fields& block = h.handle->sys_fru[0];
    uint64_t guid = 0x1111;
    fru_field probe{};
    snprintf(probe.name, sizeof(probe.name), "UID1");
    if (mi_get_system_fru_field(h.handle, &probe) != TAVIK_OK) {
        EXPECT_EQ(mi_get_system_sys_img_guid(h.handle, &guid), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
        EXPECT_EQ(guid, 0x1111u);
        ASSERT_LT(block.num_of_fields, uint32_t(FRU_MAX_FIELDS));
        fru_field& f = block.fields[block.num_of_fields++];
        f = {};
        snprintf(f.name, sizeof(f.name), "UID1");
        f.kind = FRU_VALUE_BE;
        f.value = 0x0002C90300A0B0C0;
    }
    ASSERT_EQ(mi_get_system_fru_field(h.handle, &probe), TAVIK_OK);
    ASSERT_EQ(mi_get_system_sys_img_guid(h.handle, &guid), TAVIK_OK);
    EXPECT_EQ(guid, probe.value);
    EXPECT_EQ(mi_get_system_sys_img_guid(h.handle, nullptr), TAVIK_BAD_PARAMS);
}

TEST(MiControl, SideSlotsAndOpenMode) {
    SimHandle h(SYS_ZM182);
    ASSERT_EQ(h.rc, TAVIK_OK);
    int32_t side = -1;
    ASSERT_EQ(mi_get_mgmt_side(h.handle, &side), TAVIK_OK);
    EXPECT_EQ(uint32_t(side), h.handle->root->side);
    uint8_t slot = 0xEE;
    ASSERT_EQ(mi_get_slot_number(h.handle, &slot), TAVIK_OK);
    EXPECT_EQ(slot, side == 0 || side == 2 ? 1 : 2);
    EXPECT_EQ(mi_get_mgmt_side(h.handle, nullptr), TAVIK_BAD_PARAMS);

    // A module that is not seated answers 20 before its pin is asked.
    tavik::sim::ChassisOptions pulled;
    pulled.pulled = {"S02"};
    SimHandle p(SYS_ZM182, false, pulled);
    ASSERT_EQ(p.rc, TAVIK_OK);
    subsystem* s02 = nullptr;
    ASSERT_EQ(st_get_global_subsystem_by_hndl(p.handle->root, p.module("/S02"), &s02), TAVIK_OK);
    slot = 0xEE;
    EXPECT_EQ(mi_get_slot_num_wv(p.handle, s02, &slot), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(slot, 0xEE);
    EXPECT_EQ(mi_get_slot_num_wv(nullptr, nullptr, &slot), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_slot_num_wv(p.handle, nullptr, nullptr), TAVIK_BAD_PARAMS);

    uint8_t master = 0xEE;
    ASSERT_EQ(mi_is_master_open(h.handle, &master), TAVIK_OK);
    EXPECT_EQ(master, h.handle->root->status.full_open);
    EXPECT_EQ(mi_is_master_open(h.handle, nullptr), TAVIK_BAD_PARAMS);

    int32_t count = -1;
    ASSERT_EQ(mi_get_num_of_detachable_subsystems(h.handle, &count), TAVIK_OK);
    EXPECT_GT(count, 0);
    ASSERT_EQ(mi_get_num_of_detachable_i2c_devs(h.handle, &count), TAVIK_OK);
    EXPECT_GE(count, 0);
    EXPECT_EQ(mi_get_num_of_detachable_subsystems(nullptr, &count), TAVIK_BAD_PARAMS);

    // Not there: its notice, whatever the debug level, and nothing written.
    tavik::sim::CapturedOutput capture;
    count = 5;
    EXPECT_EQ(mi_get_ports_subsystems(h.handle, nullptr, &count), TAVIK_ERROR);
    EXPECT_EQ(capture.out(), "-D- This function is not implemented yet\n");
    EXPECT_EQ(count, 5);
}

// The switch ASIC of a module and the device predicate.
TEST(MiControl, SwitchAsicDevices) {
    SimHandle h(SYS_ZM182);
    ASSERT_EQ(h.rc, TAVIK_OK);
    i2c_dev* kw = nullptr;
    ASSERT_EQ(st_get_global_i2c_dev_by_hndl(h.handle->root, h.dev("/KW"), &kw), TAVIK_OK);
    EXPECT_EQ(mi_is_orvn_dev(kw), TAVIK_OK);
    i2c_dev* fan = nullptr;
    ASSERT_EQ(st_get_global_i2c_dev_by_hndl(h.handle->root, h.dev("/FAN1"), &fan), TAVIK_OK);
    EXPECT_NE(mi_is_orvn_dev(fan), TAVIK_OK);

    uint32_t dhndl = 0xEEEE;
    {
        tavik::sim::CapturedOutput quiet;
        EXPECT_EQ(mi_get_main_orvn_dev(h.handle, ROOT_SHNDL, &dhndl), TAVIK_UNSUPPORTED_SUBSYS);
    }
    EXPECT_EQ(dhndl, 0xEEEEu);
    EXPECT_NE(mi_get_main_orvn_dev(h.handle, 200, &dhndl), TAVIK_OK);
    EXPECT_EQ(mi_get_main_orvn_dev(nullptr, ROOT_SHNDL, &dhndl), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
