// libFuzzer target over what a kernel-driven chip hands the drivers: the text of a hwmon
// attribute file and the PMBus data words. An input is a file's text: it goes to the text
// rule directly, which must read it as strtoll does, and as the content of an LM87's and a
// brick's files read through the drivers; its first bytes also go to every PMBus conversion.
// Everything runs on the simulated host, so nothing reaches the machine.

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "access/bus/sysfs_dev.h"
#include "drivers/dc_dc_brick.h"
#include "drivers/kernel_monitors.h"
#include "drivers/lm5066.h"
#include "drivers/pmbus_formats.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/common/small_tree.h"

namespace {

constexpr int kBus = 3;
constexpr uint8_t kAddr = 0x2e;
constexpr double kNA = 1048575.0;

// One LM87 and one brick, bound once, whose files every input rewrites.
struct Chips : tavik::test::SmallTree {
    Chips() : guard(sim) {
        root.status.master_mode = 1;
        kernel.add_bus(kBus);
        kernel.add_hwmon_driver("lm87", kLm87AttrNames);
        kernel.add_hwmon_driver("pmbus", kBrickAttrNames);
        kernel.add_client(kBus, kAddr + 1, "pmbus");
        open(lm87, kAddr, 1);
        open(brick, kAddr + 1, 2);
        lm87_create(&lm87_state, &lm87, kLm87Rows);
        dc_dc_brick_create(&brick_state, &brick, kBrickRows);
    }
    void open(i2c_dev& dev, uint8_t addr, uint8_t group) {
        dev.dev_info.id = group;
        dev.dev_info.slave_addr = addr;
        dev.dev_info.bus_id = kBus;
        dev.parent_subsystem = &module;
    }

    tavik::sim::SimHost sim;
    tavik::ScopedHost guard;
    tavik::sim::SimKernel kernel{sim};
    i2c_dev lm87, brick;
    std::unique_ptr<driver_state> lm87_state, brick_state;
    const sysfs_attr_row kLm87Rows[4] = {
        {SYSFS_ATTR_GROUP, 0, 0, 0, kNA, 1, kNA, 1, 0, nullptr, 0, 0},
        {0, 0x1, 0, 0, 2.5, kNA, kNA, 1, 0, "2V5", 1, 0},
        {12, 0x1, 0, 0, kNA, kNA, kNA, 0.5, 0, "temp", 1, 0},
        {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0},
    };
    const sysfs_attr_row kBrickRows[5] = {
        {SYSFS_ATTR_GROUP, 0, 0, 0, kNA, 2, kNA, 1, 0, nullptr, 0, 0},
        {9, 0x1, 0, 0, kNA, kNA, kNA, 1, 0, "Pin", 1, 0},
        {30, 0x1, 0, 0, kNA, kNA, kNA, 1, 0, "Iout", 1, 0},
        {37, 0x1, 0, 0, 12.0, kNA, kNA, 1, 0, "Vout", 1, 0},
        {SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0},
    };
};

Chips& chips() {
    static Chips c;
    return c;
}

bool only_space(const char* p) {
    for (; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// The text rule reads what strtoll reads: the same number where strtoll takes the whole text
// (white space around it allowed) without ERANGE, and a refusal everywhere else.
void agrees_with_strtoll(const std::string& text) {
    const std::string upto_nul(text.c_str());
    int64_t n = 0;
    const bool ok = attr_text_to_int(text.data(), text.size(), &n);
    char* end = nullptr;
    errno = 0;
    const long long want = std::strtoll(upto_nul.c_str(), &end, 10);
    const bool valid = end != upto_nul.c_str() && errno != ERANGE && only_space(end);
    if (ok != valid || (ok && n != want))
        std::abort();
}

void conversions(const uint8_t* data, size_t size) {
    uint8_t w[8] = {};
    memcpy(w, data, size < sizeof(w) ? size : sizeof(w));
    const uint16_t word = static_cast<uint16_t>(w[0] | (w[1] << 8));
    pmbus_linear11_to_double(w);
    ucd_vout_to_volt(&word);
    tps53679_vid_to_volt(&word, w[2]);
    const pmbus_direct_coeffs c = {static_cast<int32_t>(w[2] | (w[3] << 8)) - 0x8000,
                                   static_cast<int8_t>(w[4]), static_cast<int8_t>(w[5])};
    pmbus_direct_to_double(static_cast<int16_t>(word), &c, 1);
    lm5066_direct_convert(static_cast<double>(w[6]) / 16.0, static_cast<int16_t>(word), &c, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    agrees_with_strtoll(text);
    double value = 0;
    attr_text_to_value(text.data(), text.size(), 0.001, 1.0, &value);
    conversions(data, size);

    Chips& c = chips();
    for (const char* attr : {"in0_input", "temp1_input"})
        c.kernel.set_hwmon(kBus, kAddr, attr, text);
    for (const char* attr : {"power1_input", "curr2_input", "in3_input"})
        c.kernel.set_hwmon(kBus, kAddr + 1, attr, text);
    volt_info volts = {};
    lm87_query(&c.lm87, nullptr, kAddr, nullptr, &volts, 0);
    sysfs_query_info query = {};
    dc_dc_brick_query(&c.brick, &query);
    power_info power = {};
    dc_dc_brick_get_power(&c.brick, &power);
    return 0;
}
