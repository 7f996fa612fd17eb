// Device initialisation on whole simulated chassis: every buildable system opened plain and as
// the chassis' I2C master, what the chips hold afterwards, a line card's ASIC health wait, a
// module whose post-open step fails, and a card powered off.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "access/device/dev_fans.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "common/names.h"
#include "common/status.h"
#include "drivers/adt7470.h"
#include "sim/chassis.h"
#include "sim/chassis_models.h"
#include "sim/chips/adm1024.h"
#include "sim/chips/adt7470.h"
#include "sim/chips/cpld.h"
#include "sim/chips/lm75.h"
#include "sim/chips/max1160x.h"
#include "sim/chips/tmp102.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"
#include "tree/catalogue.h"
#include "tree/st_asic_health.h"
#include "tree/st_detect.h"
#include "tree/st_dev_init.h"
#include "tree/st_devices.h"
#include "tree/st_open.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::Chassis;
using tavik::sim::ChassisOptions;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

// The systems the catalogue builds.
const std::vector<int32_t> k_systems = {32, 33, 36, 37, 39, 40, 41, 42, 43, 44, 45, 46, 47, 49,
                                        50, 51, 52, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};

constexpr uint64_t kBindWaitUs = 75000;
constexpr uint8_t kAsicAddr = 0x48;

// The whole chassis, opened as tavik opens it without a system name.
struct Opened {
    Opened(tavik::sim::SimHost& sim, int32_t system, bool master, ChassisOptions options = {}) {
        options.master_mode = master;
        built = tavik::sim::build_chassis(sim, system, chassis, options);
        if (!built)
            return;
        DebugLevel level(1);
        CapturedOutput quiet;
        rc = mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", master ? MI_OPEN_MASTER_MODE : 0,
                     nullptr, 0, 0);
        log = quiet.out();
    }
    ~Opened() { close(); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    void close() {
        if (!handle)
            return;
        CapturedOutput quiet;
        mi_close(handle);
        handle = nullptr;
    }
    subsystem* module(const std::string& slot) const {
        for (int32_t i = 0; handle && i < handle->root->num_of_subsystems; ++i) {
            subsystem* child = handle->root->subsystems_list[i];
            if (child && child->slot.name && slot == child->slot.name)
                return child;
        }
        return nullptr;
    }
    template <class T>
    std::shared_ptr<T> chip(const std::string& hier_name) const {
        auto it = chassis.chips.find(hier_name);
        return it == chassis.chips.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    }

    bool built = false;
    Chassis chassis;
    mi_handle* handle = nullptr;
    tavik_status rc = TAVIK_ERROR;
    std::string log;
};

i2c_dev* device(const subsystem* s, const char* name) {
    for (int32_t i = 0; i < s->num_of_i2c_devs; ++i)
        if (std::strcmp(s->i2c_devs_list[i]->dev_info.name, name) == 0)
            return s->i2c_devs_list[i];
    return nullptr;
}

bool is_bound_asic(uint32_t type) {
    return type == QD || type == HD || type == VLM || type == QD_INTER || type == FTN || type == QD_THERM;
}

uint8_t expected_asic_idx(const subsystem* s) {
    switch (s->slot.subsystem_type) {
    case SUBSYS_ZM164:
    case SUBSYS_ZM180:
        return 254;
    case SUBSYS_ZM164_64:
    case SUBSYS_ZM180_88:
        return 253;
    default:
        return s->status.asic_index_base;
    }
}

struct Request {
    int bus;
    bool add;
    std::string driver;
    uint8_t addr;
};

// "<bus> new_device <driver> 0x<addr>" and "<bus> delete_device 0x<addr>".
Request parse_request(const std::string& line) {
    std::istringstream in(line);
    Request r{};
    std::string kind, addr;
    in >> r.bus >> kind;
    r.add = kind == "new_device";
    if (r.add)
        in >> r.driver;
    in >> addr;
    r.addr = static_cast<uint8_t>(std::stoul(addr, nullptr, 0));
    return r;
}

// The open answers 0 on every system, plain and as master: every seated module present and
// not fatal, no sleep but the kernel's bind waits (none from a health wait), each line card's
// ASICs in its command-interface handles in list order, the ASIC index of each record. After the
// close every client a device record made is gone again; only the line cards' FRU clients that
// detection made stay.
TEST(DeviceInitChassis, EverySystemOpensWholePlainAndAsMaster) {
    for (int32_t system : k_systems) {
        for (bool master : {false, true}) {
            const std::string where = "system " + std::to_string(system) + (master ? " master" : " plain");
            SimScope scope;
            Opened o(scope.sim, system, master);
            ASSERT_TRUE(o.built) << where;
            ASSERT_EQ(o.rc, TAVIK_OK) << where << "\n" << o.log;
            subsystem* root = o.handle->root;
            std::vector<subsystem*> records = {root};
            for (int32_t i = 0; i < root->num_of_subsystems; ++i)
                records.push_back(root->subsystems_list[i]);
            std::set<std::string> fru_drivers;
            for (subsystem* s : records) {
                const std::string at = where + " " + (s->slot.name ? s->slot.name : "root");
                uint8_t index = 0;
                ASSERT_EQ(st_get_asic_idx(s, &index), TAVIK_OK) << at;
                EXPECT_EQ(index, expected_asic_idx(s)) << at;
                if (s == root)
                    continue;
                EXPECT_EQ(s->status.is_present, 1) << at;
                EXPECT_EQ(s->status.is_fatal, 0) << at << "\n" << o.log;
                if (const char* driver = st_kernel_fru_driver(s->slot.subsystem_type))
                    fru_drivers.insert(driver);
                if (st_is_sw_pwr_blade_type(s->slot.subsystem_type) != TAVIK_OK)
                    continue;
                uint32_t next = 0;
                for (int32_t d = 0; d < s->num_of_i2c_devs; ++d) {
                    i2c_dev* dev = s->i2c_devs_list[d];
                    if (is_bound_asic(dev->dev_info.type)) {
                        EXPECT_EQ(s->cmdif_hndl[next], dev) << at << " " << dev->dev_info.name;
                        ++next;
                    }
                }
                EXPECT_GT(next, 0u) << at;
            }
            for (uint64_t us : scope.sim.sleeps_us())
                EXPECT_EQ(us, kBindWaitUs) << where;

            o.close();
            const std::vector<std::string>& requests = o.chassis.kernel->requests();
            for (size_t i = 0; i < requests.size(); ++i) {
                const Request r = parse_request(requests[i]);
                if (!r.add)
                    continue;
                bool deleted = false;
                for (size_t j = i + 1; j < requests.size() && !deleted; ++j) {
                    const Request later = parse_request(requests[j]);
                    deleted = !later.add && later.bus == r.bus && later.addr == r.addr;
                }
                const bool detection_fru = fru_drivers.count(r.driver) != 0;
                EXPECT_EQ(deleted, !detection_fru) << where << ": " << requests[i];
                EXPECT_EQ(o.chassis.kernel->has_client(r.bus, r.addr), detection_fru)
                    << where << ": " << requests[i];
            }
        }
    }
}

// The chips of the largest chassis opened as master: the ADT7470s started with their pulses
// and limits, each line card's CPLD holding its default pins, the QSFP sensors their
// thresholds, the regulators bound, the MAX1160x set up again and the ASICs' clients made in
// device-list order.
TEST(DeviceInitChassis, ChipsOfTheLargestChassisAfterAMasterOpen) {
    SimScope scope;
    Opened o(scope.sim, SYS_ZM165, true);
    ASSERT_TRUE(o.built);
    ASSERT_EQ(o.rc, TAVIK_OK) << o.log;
    subsystem* root = o.handle->root;
    int fans = 0, cards = 0, qsfp_sensors = 0, regulators = 0;
    for (int32_t i = 0; i < root->num_of_subsystems; ++i) {
        subsystem* s = root->subsystems_list[i];
        const std::string slot = s->slot.name;
        const uint32_t type = s->slot.subsystem_type;
        subsystem_devs_info desc{};
        board_settings settings{};
        ASSERT_EQ(st_lookup_subsystem_devs_info(type, root->slot.subsystem_type, &desc, &settings), TAVIK_OK);
        if (type == SUBSYS_TOLVEK_FAN) {
            auto adt = o.chip<tavik::sim::Adt7470>("/" + slot + "/FAN");
            ASSERT_NE(adt, nullptr) << slot;
            ++fans;
            const fan_info& row = desc.fans[0];
            uint8_t pulses = 0x55;
            bool pulses_written = false;
            for (int f = 0; f < row.num_fans; ++f) {
                pulses = static_cast<uint8_t>((pulses & ~(3u << (2 * f))) |
                                              ((row.fans[f].pulses - 1u) << (2 * f)));
                const double min_rpm = row.fans[f].max_speed * row.fans[f].min_percent / 100.0;
                EXPECT_EQ(adt->low_limit(f), adt_rpm_to_count(min_rpm)) << slot << " fan " << f;
                EXPECT_EQ(adt->high_limit(f), 0u) << slot << " fan " << f;
            }
            for (const auto& w : adt->writes())
                pulses_written =
                    pulses_written || (w.cmd == tavik::sim::Adt7470::kPulses && w.value[0] == pulses);
            EXPECT_TRUE(pulses_written) << slot;
        }
        if (type != SUBSYS_ZM162 && type != SUBSYS_ZM163)
            continue;
        ++cards;
        auto cpld = o.chip<tavik::sim::CpldChip>("/" + slot + "/MODULE_I2C_MUX");
        ASSERT_NE(cpld, nullptr) << slot;
        for (const gpio_pin_info* p = desc.cpld_map1->gp_pins; p->type != CPLD_PIN_END; ++p) {
            const uint8_t reg = cpld->reg(desc.cpld_map1->regs[p->pin_ind].addr);
            EXPECT_EQ((reg >> p->bit_num) & 1, p->value) << slot << " " << p->cmp_name;
        }
        for (uint32_t q = 0; q < desc.num_of_qsfp_temps; ++q) {
            auto lm75 = o.chip<tavik::sim::Lm75>("/" + slot + "/" + desc.qsfp_temps[q].name);
            ASSERT_NE(lm75, nullptr) << slot << " " << desc.qsfp_temps[q].name;
            EXPECT_EQ(lm75->get(tavik::sim::Lm75::kHyst), tavik::sim::Lm75::encode_mc(70000)) << slot;
            EXPECT_EQ(lm75->get(tavik::sim::Lm75::kOs), tavik::sim::Lm75::encode_mc(75000)) << slot;
            ++qsfp_sensors;
        }
        auto adc = o.chip<tavik::sim::Max1160x>("/" + slot + "/acdc-monitor1");
        ASSERT_NE(adc, nullptr) << slot;
        ASSERT_EQ(adc->setups.size(), 2u) << slot;
        EXPECT_EQ(adc->setups[1], adc->setups[0]) << slot;
        ASSERT_EQ(adc->configs.size(), 2u) << slot;
        EXPECT_EQ(adc->configs[1], adc->configs[0]) << slot;
        std::vector<i2c_dev*> asics;
        for (int32_t d = 0; d < s->num_of_i2c_devs; ++d) {
            i2c_dev* dev = s->i2c_devs_list[d];
            if (dev->dev_info.type == UCD9224) {
                EXPECT_TRUE(o.chassis.kernel->is_bound(dev->fs_bus, dev->dev_info.slave_addr)) << slot;
                ++regulators;
            }
            if (dev->dev_info.type == HD)
                asics.push_back(dev);
        }
        ASSERT_EQ(asics.size(), type == SUBSYS_ZM163 ? 2u : 1u) << slot;
        for (size_t j = 0; j < asics.size(); ++j) {
            EXPECT_EQ(s->cmdif_hndl[j], asics[j]) << slot;
            EXPECT_TRUE(o.chassis.kernel->is_bound(asics[j]->bus, kAsicAddr)) << slot;
        }
    }
    EXPECT_EQ(fans, 20);
    EXPECT_EQ(cards, 36);
    EXPECT_EQ(qsfp_sensors, 108);
    EXPECT_EQ(regulators, 108);
    // The ASIC clients were made in device-list order: L01's first ASIC before its second.
    subsystem* leaf = o.module("L01");
    ASSERT_NE(leaf, nullptr);
    std::vector<int> buses;
    for (const std::string& line : o.chassis.kernel->requests()) {
        const Request r = parse_request(line);
        if (r.add && r.driver == tavik::sim::k_asic_driver &&
            (r.bus == device(leaf, "HDB2-1")->bus || r.bus == device(leaf, "HDB2-2")->bus))
            buses.push_back(r.bus);
    }
    EXPECT_EQ(buses, (std::vector<int>{device(leaf, "HDB2-1")->bus, device(leaf, "HDB2-2")->bus}));
}

// HOSKETX's board monitor starts: CONFIG1's start bit is the last thing written to it.
TEST(DeviceInitChassis, BoardMonitorStartsAtOpen) {
    SimScope scope;
    Opened o(scope.sim, SYS_QD_HOSKETX, false);
    ASSERT_EQ(o.rc, TAVIK_OK) << o.log;
    int monitors = 0;
    for (const auto& [name, chip] : o.chassis.chips) {
        auto adm = std::dynamic_pointer_cast<tavik::sim::Adm1024>(chip);
        if (!adm)
            continue;
        ++monitors;
        EXPECT_TRUE(adm->started()) << name;
        ASSERT_FALSE(adm->writes().empty()) << name;
        EXPECT_EQ(adm->writes().back().cmd, tavik::sim::Adm1024::kConfig1) << name;
        EXPECT_EQ(adm->writes().back().value[0] & 1, 1) << name;
    }
    EXPECT_GT(monitors, 0);
}

// The TMP102s of the ZM178/ZM179 cards are set up only when their module is bound as master;
// a plain open leaves them at their power-on setting.
TEST(DeviceInitChassis, CardTemperatureSensorsSetUpAsMaster) {
    for (bool master : {false, true}) {
        SCOPED_TRACE(master ? "master" : "plain");
        SimScope scope;
        Opened o(scope.sim, SYS_ZM182, master);
        ASSERT_EQ(o.rc, TAVIK_OK) << o.log;
        int sensors = 0;
        for (const auto& [name, chip] : o.chassis.chips) {
            auto tmp = std::dynamic_pointer_cast<tavik::sim::Tmp102>(chip);
            if (!tmp || name.find("/AMBIENT_TEMP") == std::string::npos)
                continue;
            ++sensors;
            bool configured = false;
            for (const auto& w : tmp->writes())
                configured = configured || w.cmd == tavik::sim::Tmp102::kConfig;
            EXPECT_EQ(configured, master) << name;
        }
        EXPECT_EQ(sensors, 10);
    }
}

// ZM171 as master: the fan trays read through the VLM they are tied to at open, the supplies'
// fans through the supplies.
TEST(DeviceInitChassis, FansOfTheBoxAsMaster) {
    SimScope scope;
    Chassis chassis;
    ChassisOptions options;
    options.master_mode = true;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM171, chassis, options));
    auto r = tavik::test::run_cli({"--master-mode-force", "show", "fans"});
    ASSERT_EQ(r.status, 0) << r.out;
    tavik::test::expect_golden("ZM171/sim_master_show_fans.stdout", r.out);
}

// ---- The ASIC health wait of one card ----

// The root of a chassis opened without its modules, and one card opened under it as the tree
// opens a child.
struct CardBench {
    CardBench(int32_t system, const ChassisOptions& options) : system_type(system) {
        EXPECT_TRUE(tavik::sim::build_chassis(scope.sim, system, chassis, options));
        DebugLevel level(0);
        EXPECT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", MI_OPEN_WITHOUT_MODULES,
                          nullptr, 0, 0),
                  TAVIK_OK);
    }
    ~CardBench() {
        if (handle)
            mi_close(handle);
    }
    const subsystem_slot* slot(const char* name) const {
        system_extra_info sys{};
        EXPECT_EQ(get_system_extra_info(uint32_t(system_type), &sys), TAVIK_OK);
        for (uint32_t i = 0; i < sys.num_of_slots; ++i)
            if (std::strcmp(sys.slots[i].name, name) == 0)
                return &sys.slots[i];
        ADD_FAILURE() << "no slot " << name;
        return nullptr;
    }
    // One open of the card, with the reason the record carried when it failed.
    tavik_status open(const char* name, uint8_t asic_base, subsystem** card, uint8_t* reason) {
        subsystem* root = handle->root;
        subsystem_status status{};
        st_init_subsystem_status(&status, 1, 1, 0, 0, 0, 1, 0, SYS_UNKNOWN, 1, 1, 0, 0, 0, asic_base, 0, 0,
                                 root->status.open_flags);
        scope.sim.clear_sleeps();
        return st_open(card, slot(name), root->mfile, root->mfile2, root->hier_name, root, status, 0, 0,
                       reason);
    }

    SimScope scope;
    int32_t system_type;
    Chassis chassis;
    mi_handle* handle = nullptr;
};

// A card whose ASIC does not come to good health waits three times its pause and fails with
// the status of the last reading and the ASIC it came from, the record marked with the
// reason; the smaller cards (type 82) pause half a second, the others a second. The second
// ASIC of a type-82 card drives pins of its own. Good health binds the ASICs with no pause.
TEST(AsicHealthWait, StatusPausesAndReasonByReading) {
    constexpr uint32_t kBooting = 3, kFailed = 0, kReduced = 1;
    struct Case {
        const char* slot;
        std::vector<uint8_t> health;
        tavik_status rc;
        uint64_t pause_us;
    };
    // TOLVEK_108: spine cards (type 81) in S01..S03, leaf cards (type 82) in L01..L03.
    const Case cases[] = {
        {"L01", {kBooting, 2}, TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_BOOT, 500000},
        {"L01", {2, kBooting}, TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_BOOT, 500000},
        {"L01", {kFailed, 2}, TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_FAIL, 500000},
        {"L01", {2, kReduced}, TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_REDUCED_PRFM, 500000},
        {"S01", {kBooting}, TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_BOOT, 1000000},
        {"S01", {kFailed}, TAVIK_ASIC_HEALTH_CHECK_FAILED_STAT_FAIL, 1000000},
        {"L01", {2, 2}, TAVIK_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slot) + " " + status_name(c.rc));
        ChassisOptions options;
        options.asic_health[c.slot] = c.health;
        CardBench bench(SYS_ZM168, options);
        subsystem* card = nullptr;
        uint8_t reason = 0xEE;
        const uint8_t base = c.slot[0] == 'L' ? 73 : 1;
        ASSERT_EQ(bench.open(c.slot, base, &card, &reason), c.rc);
        if (c.rc == TAVIK_OK) {
            EXPECT_TRUE(bench.scope.sim.sleeps_us().empty());
            EXPECT_NE(card->cmdif_hndl[0], nullptr);
            st_close(card, 0);
            continue;
        }
        EXPECT_EQ(card, nullptr);
        EXPECT_EQ(reason, ASIC_BAD_HEALTH);
        EXPECT_EQ(bench.scope.sim.sleeps_us(), std::vector<uint64_t>(3, c.pause_us));
    }
}

// The two power-good registers and the health register speak for both ASICs of a card: a pass
// reads each of them once, however many ASICs it reads the health of.
TEST(AsicHealthWait, EachRegisterReadOncePerPass) {
    ChassisOptions options;
    options.asic_health["L01"] = {2, 3};  // the second ASIC keeps booting: three full passes
    CardBench bench(SYS_ZM168, options);
    std::shared_ptr<tavik::sim::CpldChip> cpld;
    for (const auto& [name, chip] : bench.chassis.chips)
        if (name.rfind("/L01/", 0) == 0 && std::dynamic_pointer_cast<tavik::sim::CpldChip>(chip))
            cpld = std::dynamic_pointer_cast<tavik::sim::CpldChip>(chip);
    ASSERT_NE(cpld, nullptr);
    cpld->clear_log();
    subsystem* card = nullptr;
    uint8_t reason = 0;
    ASSERT_EQ(bench.open("L01", 73, &card, &reason), TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_BOOT);
    std::map<uint8_t, int> reads;
    for (const auto& access : cpld->log())
        if (!access.write)
            ++reads[access.addr];
    EXPECT_EQ(reads[0x15], 3);  // power good of the first ASIC
    EXPECT_EQ(reads[0x16], 3);  // and of the second
    EXPECT_EQ(reads[0x30], 3);  // the health pins of both
}

// A health pin that cannot be read fails the wait as a failed check of the first ASIC.
TEST(AsicHealthWait, UnreadablePinFailsTheCheck) {
    CardBench bench(SYS_ZM168, {});
    const subsystem_slot* slot = bench.slot("L01");
    subsystem_devs_info desc{};
    board_settings settings{};
    ASSERT_EQ(st_lookup_subsystem_devs_info(slot->subsystem_type, bench.handle->root->slot.subsystem_type,
                                            &desc, &settings),
              TAVIK_OK);
    const i2c_dev_desc* row = nullptr;
    ASSERT_EQ(st_find_i2c_dev_info(desc.devs, desc.num_of_devs, "CPLD_MODULE", &row), TAVIK_OK);
    uint8_t health_reg = 0;
    for (const gpio_pin_info* p = desc.cpld_map1->cmp_pins; p->type != CPLD_PIN_END; ++p)
        if (std::strcmp(p->cmp_name, "SW_HEALTH0") == 0)
            health_reg = desc.cpld_map1->regs[p->pin_ind].addr;
    tavik::sim::I2cFault fault;
    fault.reg = health_reg;
    bench.scope.sim.add_fault(st_dev_bus(slot->bus_id, slot->bus_id, *row), row->slave_addr, fault);
    subsystem* card = nullptr;
    uint8_t reason = 0;
    EXPECT_EQ(bench.open("L01", 73, &card, &reason), TAVIK_ASIC_HEALTH_CHECK_FAILED);
    EXPECT_EQ(reason, ASIC_BAD_HEALTH);
    int pauses = 0;
    for (uint64_t us : bench.scope.sim.sleeps_us())
        pauses += us == 500000;
    EXPECT_EQ(pauses, 3);
}

// The whole open goes on past a card that never comes to good health: after its retries it
// stays in the tree, fatal, with the reason of the failed attempts.
TEST(AsicHealthWait, FatalReopenKeepsTheCard) {
    SimScope scope;
    ChassisOptions options;
    options.asic_health["L02"] = {2, 3};
    Opened o(scope.sim, SYS_ZM168, false, options);
    ASSERT_EQ(o.rc, TAVIK_OK) << o.log;
    subsystem* card = o.module("L02");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->status.is_fatal, 1);
    EXPECT_EQ(card->status.fatal_reason, ASIC_BAD_HEALTH);
    EXPECT_NE(
        o.log.find("Fatal of subsystem \"/L02\" is because of TAVIK_ASIC2_HEALTH_CHECK_FAILED_STAT_BOOT"),
        std::string::npos)
        << o.log;
    EXPECT_EQ(o.module("L01")->status.is_fatal, 0);
    EXPECT_EQ(o.module("L03")->status.is_fatal, 0);
}

// ---- A module whose post-open step fails ----

std::atomic<int> g_watched_lookups{0};
std::atomic<int> g_fail_at{-1};
constexpr uint32_t kWatched = SUBSYS_ZM179;

tavik_status watch_lookups(uint32_t type, uint32_t) {
    if (type != kWatched)
        return TAVIK_OK;
    const int n = g_watched_lookups++;
    return n == g_fail_at ? TAVIK_UNSUPPORTED_SUBSYS : TAVIK_OK;
}

struct LookupWatch {
    explicit LookupWatch(int fail_at) {
        g_watched_lookups = 0;
        g_fail_at = fail_at;
        st_set_board_lookup_hook(watch_lookups);
    }
    ~LookupWatch() {
        st_set_board_lookup_hook(nullptr);
        g_fail_at = -1;
    }
};

// The last look-up of a leaf card's board is the one of its post-open step (the module CPLD's
// default pins): when it fails, the card stays in the tree marked fatal with the reason it
// had, the line names it, and the chassis opens.
TEST(DeviceInitChassis, FailedPostOpenStepLeavesTheModuleFatal) {
    int lookups = 0;
    {
        SimScope scope;
        LookupWatch watch(-1);
        Opened o(scope.sim, SYS_ZM182, false);
        ASSERT_EQ(o.rc, TAVIK_OK);
        lookups = g_watched_lookups;
    }
    ASSERT_GT(lookups, 0);
    SimScope scope;
    LookupWatch watch(lookups - 1);
    Opened o(scope.sim, SYS_ZM182, false);
    ASSERT_EQ(o.rc, TAVIK_OK) << o.log;
    subsystem* last = nullptr;
    for (int32_t i = 0; i < o.handle->root->num_of_subsystems; ++i) {
        subsystem* s = o.handle->root->subsystems_list[i];
        if (s->slot.subsystem_type == kWatched)
            last = s;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->status.is_fatal, 1);
    EXPECT_EQ(last->status.fatal_reason, MODULE_OK);
    EXPECT_GT(last->num_of_i2c_devs, 0);
    const std::string line =
        std::string("Fatal of subsystem \"/") + last->slot.name + "\" is because of TAVIK_UNSUPPORTED_SUBSYS";
    EXPECT_NE(o.log.find(line), std::string::npos) << o.log;
    for (int32_t i = 0; i < o.handle->root->num_of_subsystems; ++i) {
        subsystem* s = o.handle->root->subsystems_list[i];
        if (s != last) {
            EXPECT_EQ(s->status.is_fatal, 0) << s->slot.name;
        }
    }
}

// A card's temperature sensor that stops answering only costs its set-up: the sensor driver
// logs the failed setting and the card stays usable.
TEST(DeviceInitChassis, SilentCardSensorOnlyLogs) {
    SimScope scope;
    ChassisOptions options;
    options.silent = {"/S01/AMBIENT_TEMP"};
    Opened o(scope.sim, SYS_ZM182, true, options);
    ASSERT_EQ(o.rc, TAVIK_OK) << o.log;
    EXPECT_EQ(o.module("S01")->status.is_fatal, 0);
    EXPECT_NE(o.log.find("Failed initial setting of tmp102 i2c_addr 0x49"), std::string::npos) << o.log;
}

// ---- A card powered off ----

// Its devices list absent; with -ignore_powered, taken as they are, present.
TEST(DeviceInitChassis, PoweredOffCardListsItsDevicesAbsent) {
    for (bool ignore_powered : {false, true}) {
        SCOPED_TRACE(ignore_powered ? "-ignore_powered" : "plain");
        SimScope scope;
        Chassis chassis;
        ChassisOptions options;
        options.powered_off = {"L02"};
        ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM168, chassis, options));
        std::vector<std::string> words = {"show", "devs", "-v"};
        if (ignore_powered)
            words.insert(words.begin(), "-ignore_powered");
        auto r = tavik::test::run_cli(words);
        ASSERT_EQ(r.status, 0) << r.out;
        int rows = 0;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("/L02/", 0) != 0)
                continue;
            ++rows;
            EXPECT_NE(line.find(ignore_powered ? " Yes " : " No  "), std::string::npos) << line;
        }
        EXPECT_GT(rows, 0);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
