// GPIO-expander pins of a device: which calls refuse a device that is not an expander,
// which answer 0 there, the required arguments, and the fan-interrupt and availability calls.

#include "access/device/gpio_pins.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/driver_records.h"
#include "drivers/gpio_expander.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

constexpr uint16_t kBus = 7;

struct Board : tavik::test::SmallTree {};

// A device of `type` on the module, holding an expander's state whatever its type, so that a
// missing type check would hand that state to the expander driver.
struct Dev {
    Dev(Board& board, uint32_t type, uint8_t slave = 0x20) {
        dev.dev_info.type = type;
        dev.dev_info.name = "DEV";
        board.place_i2c(dev, kBus, slave);
        dev.extra_info.set_state(std::make_unique<gpio_state>());
    }
    i2c_dev dev;
};

// One call with its outputs preset to 0xEE, so an untouched output can be seen.
struct Outputs {
    uint8_t byte = 0xEE;
    uint32_t word = 0xEEEEEEEE;
    int32_t count = -7;
    const char* pin = "untouched";
    led_pin_info leds[2] = {};
};

struct GateRow {
    const char* name;
    std::function<tavik_status(i2c_dev*, Outputs&)> call;
    tavik_status not_expander;  // the answer for any other device type
};

// clang-format off
const GateRow kGateRows[] = {
    {"init", [](i2c_dev* d, Outputs&) { return id_gpio_init(d); }, TAVIK_UNSUPPORTED_DEV},
    {"init_pin", [](i2c_dev* d, Outputs&) { return id_gpio_init_pin(d, "0.1"); }, TAVIK_UNSUPPORTED_DEV},
    {"init_pin_by_comp", [](i2c_dev* d, Outputs&) { return id_gpio_init_pin_by_comp(d, "SW_PWR_ON"); }, TAVIK_UNSUPPORTED_DEV},
    {"set_default_pins", [](i2c_dev* d, Outputs&) { return id_gpio_set_default_pins(d, nullptr); }, TAVIK_UNSUPPORTED_DEV},
    {"set_pin", [](i2c_dev* d, Outputs&) { return id_set_gpio_pin(d, "0.1", 1); }, TAVIK_UNSUPPORTED_DEV},
    {"set_pin_conf", [](i2c_dev* d, Outputs&) { return id_set_gpio_pin_conf(d, "0.1", 0); }, TAVIK_UNSUPPORTED_DEV},
    {"up_out", [](i2c_dev* d, Outputs&) { return id_gpio_up_out(d, 1); }, TAVIK_UNSUPPORTED_DEV},
    {"update_reset", [](i2c_dev* d, Outputs&) { return id_gpio_update_reset(d, reinterpret_cast<const gpio_reset_req*>(""), 1); }, TAVIK_UNSUPPORTED_DEV},
    {"get_pin_value", [](i2c_dev* d, Outputs& o) { return id_gpio_get_pin_value(d, "0.1", &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"get_pin_by_comp", [](i2c_dev* d, Outputs& o) { return id_gpio_get_pin_by_comp(d, "PS1", &o.pin); }, TAVIK_UNSUPPORTED_DEV},
    {"input_by_comp", [](i2c_dev* d, Outputs& o) { return id_gpio_get_input_val_by_comp(d, "PS1", &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"output_by_comp", [](i2c_dev* d, Outputs& o) { return id_gpio_get_output_val_by_comp(d, "PS1", &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"conf_by_comp", [](i2c_dev* d, Outputs& o) { return id_gpio_get_conf_val_by_comp(d, "PS1", &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"present", [](i2c_dev* d, Outputs& o) { return id_gpio_get_present(d, "PS1", &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"find_comp_with_type", [](i2c_dev* d, Outputs&) { return id_gpio_find_comp_with_type(d, "PS1", PRESENT); }, TAVIK_UNSUPPORTED_DEV},
    {"find_pwr_pin", [](i2c_dev* d, Outputs&) { return id_gpio_find_pwr_pin(d, "LC1"); }, TAVIK_OK},
    {"check_pwr_on", [](i2c_dev* d, Outputs& o) { return id_gpio_check_pwr_on(d, "LC1", &o.byte); }, TAVIK_OK},
    {"by_comp_and_type", [](i2c_dev* d, Outputs& o) { return id_gpio_get_pin_val_by_comp_and_type(d, "PS1", PRESENT, &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"health", [](i2c_dev* d, Outputs& o) { return id_gpio_get_health(d, "PS1", &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"set_out_pin_by_comp", [](i2c_dev* d, Outputs&) { return id_gpio_set_out_pin_by_comp(d, "SW_PWR_ON", 1); }, TAVIK_UNSUPPORTED_DEV},
    {"config_input_by_comp", [](i2c_dev* d, Outputs&) { return id_gpio_config_input_pin_by_comp(d, "PS1"); }, TAVIK_UNSUPPORTED_DEV},
    {"up_led_pins", [](i2c_dev* d, Outputs& o) { return id_gpio_up_led_pins(d, "PS1", o.leds, &o.count, LED_OUT, 2); }, TAVIK_UNSUPPORTED_DEV},
    {"set_int_masks", [](i2c_dev* d, Outputs&) { return id_set_int_masks(d); }, TAVIK_UNSUPPORTED_DEV},
    {"all_int_comp_info", [](i2c_dev* d, Outputs& o) { return id_gpio_get_all_int_comp_info(d, nullptr, &o.byte, nullptr, 0); }, TAVIK_UNSUPPORTED_DEV},
    {"int_mask", [](i2c_dev* d, Outputs& o) { return id_gpio_get_int_mask(d, PRESENT, "PS1", &o.word); }, TAVIK_UNSUPPORTED_DEV},
    {"read_full", [](i2c_dev* d, Outputs&) { return id_read_full_gpio(d); }, TAVIK_UNSUPPORTED_DEV},
    {"update_int_cache", [](i2c_dev* d, Outputs&) { return id_gpio_update_int_cache(d); }, TAVIK_UNSUPPORTED_DEV},
    {"input_cached", [](i2c_dev* d, Outputs& o) { return id_is_input_gpio_cached(d, &o.byte); }, TAVIK_UNSUPPORTED_DEV},
    {"up_pwr_on", [](i2c_dev* d, Outputs&) { return id_up_pwr_on(d, "LC1", 1); }, TAVIK_UNSUPPORTED_DEV},
    {"clean_fan_int", [](i2c_dev* d, Outputs&) { return id_clean_fan_int(d); }, TAVIK_UNSUPPORTED_DEV},
    {"availability", [](i2c_dev* d, Outputs& o) { return id_check_device_availability(d, &o.byte); }, TAVIK_UNSUPPORTED_DEV},
};
// clang-format on

// On a CPLD, a sensor or a switch ASIC every call answers without reaching any driver: nothing
// printed at debug level 2 (the unbuilt drivers name themselves there), no transfer, every
// output as it was.
TEST(GpioPins, OtherDevicesAreRefusedOrIgnoredUntouched) {
    SimScope s;
    Board board;
    s.sim.add_register_file(kBus, 0x20, 1, 16, 0x00);
    for (uint32_t type : {CPLD_MGMT, CPLD_MODULE, LM75, QD}) {
        Dev d(board, type);
        for (const auto& row : kGateRows) {
            SCOPED_TRACE(std::string(row.name) + " on type " + std::to_string(type));
            Outputs o;
            s.sim.clear_transfers();
            DebugLevel debug(2);
            CapturedOutput cap;
            const tavik_status rc = row.call(&d.dev, o);
            const std::string out = cap.out();
            EXPECT_EQ(row.not_expander, rc);
            EXPECT_EQ("", out);
            EXPECT_EQ(0u, s.sim.transfer_count());
            EXPECT_EQ(0xEE, o.byte);
            EXPECT_EQ(0xEEEEEEEEu, o.word);
            EXPECT_EQ(-7, o.count);
            EXPECT_STREQ("untouched", o.pin);
        }
    }
}

// Missing required arguments answer TAVIK_BAD_PARAMS before anything else, on an expander
// too; a null device is refused by every call.
TEST(GpioPins, RequiredArguments) {
    SimScope s;
    Board board;
    Dev d(board, PCA9505);
    i2c_dev* dev = &d.dev;
    uint8_t byte = 0;
    for (const auto& row : kGateRows) {
        SCOPED_TRACE(row.name);
        Outputs o;
        EXPECT_EQ(TAVIK_BAD_PARAMS, row.call(nullptr, o));
    }
    const struct {
        const char* name;
        tavik_status rc;
    } cases[] = {
        {"init_pin", id_gpio_init_pin(dev, nullptr)},
        {"init_pin_by_comp", id_gpio_init_pin_by_comp(dev, nullptr)},
        {"set_pin", id_set_gpio_pin(dev, nullptr, 1)},
        {"set_pin_conf", id_set_gpio_pin_conf(dev, nullptr, 1)},
        {"update_reset", id_gpio_update_reset(dev, nullptr, 1)},
        {"present", id_gpio_get_present(dev, nullptr, &byte)},
        {"find_comp_with_type", id_gpio_find_comp_with_type(dev, nullptr, PRESENT)},
        {"find_pwr_pin", id_gpio_find_pwr_pin(dev, nullptr)},
        {"check_pwr_on comp", id_gpio_check_pwr_on(dev, nullptr, &byte)},
        {"check_pwr_on output", id_gpio_check_pwr_on(dev, "LC1", nullptr)},
        {"by_comp_and_type comp", id_gpio_get_pin_val_by_comp_and_type(dev, nullptr, PRESENT, &byte)},
        {"by_comp_and_type output", id_gpio_get_pin_val_by_comp_and_type(dev, "PS1", PRESENT, nullptr)},
        {"health comp", id_gpio_get_health(dev, nullptr, &byte)},
        {"health output", id_gpio_get_health(dev, "PS1", nullptr)},
        {"set_out_pin_by_comp", id_gpio_set_out_pin_by_comp(dev, nullptr, 1)},
        {"config_input_by_comp", id_gpio_config_input_pin_by_comp(dev, nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TAVIK_BAD_PARAMS, c.rc);
    }
    Dev monitor(board, LTC4151);
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_check_device_availability(&monitor.dev, nullptr));
}

// The full read names the expander before the driver reads it.
TEST(GpioPins, FullReadNamesTheExpander) {
    SimScope s;
    Board board;
    Dev d(board, PCA9555);
    char name[] = "/S01/GP";
    d.dev.hier_name = name;
    DebugLevel debug(2);
    CapturedOutput cap;
    id_read_full_gpio(&d.dev);
    const std::string out = cap.out();
    d.dev.hier_name = nullptr;
    EXPECT_EQ(0u, out.rfind("-D- tavik: -D- Full GPIO /S01/GP\n", 0)) << out;
}

// The monitor is available when it answers one read of register 1; a silent monitor is
// reported, not failed.
TEST(GpioPins, MonitorAvailabilityIsOneReadOfRegisterOne) {
    SimScope s;
    Board board;
    Dev monitor(board, LTC4151, 0x6F);
    monitor.dev.width = 1;
    uint8_t available = 0xEE;
    {
        CapturedOutput quiet;  // the failed open is reported on standard error
        EXPECT_EQ(TAVIK_OK, id_check_device_availability(&monitor.dev, &available));
    }
    EXPECT_EQ(0, available);

    s.sim.add_register_file(kBus, 0x6F, 1, 16, 0x00);
    s.sim.clear_transfers();
    available = 0xEE;
    EXPECT_EQ(TAVIK_OK, id_check_device_availability(&monitor.dev, &available));
    EXPECT_EQ(1, available);
    ASSERT_EQ(1u, s.sim.transfer_count());
    EXPECT_EQ(std::vector<uint8_t>{0x01}, s.sim.transfers()[0].msgs[0].bytes);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
