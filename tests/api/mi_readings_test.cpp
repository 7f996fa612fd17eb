// The handle's readers on dry-run trees: record outcomes, handle errors, room, relations, health.
#include "api/mi_readings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "common/report_names.h"
#include "sim/sim_host.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

// A dry-run handle of one system, opened as the front end's --dryrun -no_fru_detect does.
struct DryHandle {
    explicit DryHandle(int32_t system) {
        unsetenv("TAVIK_DEBUG");
        rc = mi_opend(&handle, system, &stream, nullptr, 0, 0x82, nullptr, 0, 0);
    }
    ~DryHandle() {
        if (handle)
            mi_close(handle);
    }
    i2c_dev* dev(uint32_t dhndl) const {
        i2c_dev* found = nullptr;
        EXPECT_EQ(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &found), TAVIK_OK) << dhndl;
        return found;
    }
    tavik::sim::SimScope scope;
    bus_stream stream{-1};
    mi_handle* handle = nullptr;
    tavik_status rc;
};

// On TOLVEK_648 the management board's LM75 "/SWB AMB temp" is there; the leaf cards, and so
// "/L01/QSFP-ASIC2-3" and the first power supply's "/PS1/PS", are not.
constexpr uint32_t kPresentSensor = 0xff12;
constexpr uint32_t kAbsentSensor = 0x150e;
constexpr uint32_t kAbsentPsDev = 0x3b01;
constexpr uint32_t kUnknownDev = 0xff77;
constexpr uint32_t kPs1 = 59;
constexpr uint32_t kL01 = 21;

// What a per-device reader did: its answer, the record's status and device.
struct Outcome {
    tavik_status rc;
    uint32_t status;
    i2c_dev* dev;
};
constexpr uint32_t kUntouched = 77;  // a status no reader writes

template <class Rec>
std::function<Outcome(mi_handle*, uint32_t)> reader(tavik_status (*fn)(mi_handle*, uint32_t, Rec*)) {
    return [fn](mi_handle* h, uint32_t dhndl) {
        Rec rec{};
        rec.query_status = kUntouched;
        tavik_status rc = fn(h, dhndl, &rec);
        return Outcome{rc, rec.query_status, rec.dev};
    };
}

struct ReaderRow {
    const char* name;
    std::function<Outcome(mi_handle*, uint32_t)> read;
    std::function<tavik_status(mi_handle*)> without_record;
    uint32_t present_status;
};

template <class Rec>
ReaderRow row(const char* name, tavik_status (*fn)(mi_handle*, uint32_t, Rec*),
              uint32_t present_status = QUERY_ERROR) {
    return {name, reader(fn), [fn](mi_handle* h) { return fn(h, kPresentSensor, nullptr); }, present_status};
}

// The LM75 reads in a dry run (the bus answers without hardware); every other reading below
// fails in the device layer for now, and a failure that the tree passes up must not leave the
// record looking like a good reading.
TEST(MiReadings, PerDeviceReadersPutTheOutcomeInTheRecord) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    const std::vector<ReaderRow> rows = {
        row("temp", mi_get_i2c_dev_temp, OK), row("voltage", mi_get_i2c_dev_voltage),
        row("power", mi_get_i2c_dev_power),   row("fan full speed", mi_get_fan_full_speed),
        row("fw ver", mi_get_i2c_dev_fw_ver), row("fit min ver", mi_get_i2c_dev_fit_min_ver),
        row("fan", mi_get_i2c_dev_fan),
    };
    for (const ReaderRow& r : rows) {
        SCOPED_TRACE(r.name);
        Outcome present = r.read(t.handle, kPresentSensor);
        EXPECT_EQ(present.rc, TAVIK_OK);
        EXPECT_EQ(present.status, r.present_status);

        Outcome absent = r.read(t.handle, kAbsentSensor);
        EXPECT_EQ(absent.rc, TAVIK_OK);
        EXPECT_EQ(absent.status, uint32_t(NOT_PRESENT));
        EXPECT_EQ(absent.dev, nullptr);

        Outcome unknown = r.read(t.handle, kUnknownDev);
        EXPECT_EQ(unknown.rc, TAVIK_HASH_NOT_EXIST_MEM);
        EXPECT_EQ(unknown.status, kUntouched);

        EXPECT_EQ(r.read(nullptr, kPresentSensor).rc, TAVIK_BAD_PARAMS);
        EXPECT_EQ(r.without_record(t.handle), TAVIK_BAD_PARAMS);
    }
    // The fan reader names the fan device in the record before it asks the controller.
    EXPECT_EQ(reader(mi_get_i2c_dev_fan)(t.handle, kPresentSensor).dev, t.dev(kPresentSensor));
    EXPECT_EQ(t.scope.sim.transfer_count(), 0u);
}

TEST(MiReadings, FirmwareReadersAnswerAbsenceThemselves) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    struct Row {
        const char* name;
        std::function<tavik_status(mi_handle*, uint32_t)> call;
    };
    const Row rows[] = {
        {"upgrade status",
         [](mi_handle* hh, uint32_t d) {
             uint8_t burning = 0;
             return mi_get_dev_fw_upgrade_status(hh, d, &burning);
         }},
        {"battery version",
         [](mi_handle* hh, uint32_t d) {
             dev_fw_ver_info v{};
             return mi_get_battery_fw_version(hh, d, &v);
         }},
        {"ps version",
         [](mi_handle* hh, uint32_t d) {
             dev_fw_ver_info v{};
             return mi_get_ps_fw_version(hh, d, &v);
         }},
        {"burn", [](mi_handle* hh, uint32_t d) { return mi_dev_fw_burn(hh, d, "/tmp/image.bin"); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(h, kAbsentPsDev), TAVIK_NOT_EXIST_DEV);
        // The device layer's answer goes up as it is (not built yet: TAVIK_UNSUPPORTED_DEV).
        EXPECT_EQ(r.call(h, kPresentSensor), TAVIK_UNSUPPORTED_DEV);
        EXPECT_EQ(r.call(h, kUnknownDev), TAVIK_HASH_NOT_EXIST_MEM);
        EXPECT_EQ(r.call(nullptr, kPresentSensor), TAVIK_BAD_PARAMS);
    }

    // The generic version reader records the absence instead.
    dev_fw_ver_info v{};
    v.query_status = kUntouched;
    EXPECT_EQ(mi_get_dev_fw_version(h, kAbsentPsDev, &v), TAVIK_OK);
    EXPECT_EQ(v.query_status, uint32_t(NOT_PRESENT));
    EXPECT_EQ(mi_get_dev_fw_version(h, kPresentSensor, &v), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(mi_get_dev_fw_version(h, kAbsentPsDev, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_dev_fw_version(nullptr, kAbsentPsDev, &v), TAVIK_BAD_PARAMS);
}

// The fan count is asked of the controller before anything else, so its failure ends the
// call, and the record stays as the caller left it. A fan tied to its controller at open
// (a spine card's fan to the card's ASIC, also in a dry run) is counted, and its absence is
// recorded.
TEST(MiReadings, FanDirectionAsksForTheFanCountFirst) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    std::vector<fan_speed_info> fans(56);
    int32_t count = 56;
    ASSERT_EQ(mi_get_all_fans(h, nullptr, fans.data(), &count, 0), TAVIK_OK);
    ASSERT_GT(count, 0);
    ASSERT_EQ(fans[0].query_status, uint32_t(NOT_PRESENT));
    uint32_t absent_fan = 0;
    ASSERT_EQ(id_get_dev_hndl(fans[0].dev, &absent_fan), TAVIK_OK);

    fan_direction_info dirs{};
    dirs.query_status = kUntouched;
    EXPECT_EQ(mi_get_fan_direction(h, kPresentSensor, &dirs), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(dirs.query_status, kUntouched);
    uint32_t fans_of_dev = 9;
    EXPECT_EQ(mi_get_i2c_dev_number_of_fans(h, kPresentSensor, &fans_of_dev), TAVIK_UNSUPPORTED_DEV);

    EXPECT_EQ(mi_get_i2c_dev_number_of_fans(h, absent_fan, &fans_of_dev), TAVIK_OK);
    EXPECT_EQ(fans_of_dev, 2u);
    EXPECT_EQ(mi_get_fan_direction(h, absent_fan, &dirs), TAVIK_OK);
    EXPECT_EQ(dirs.query_status, uint32_t(NOT_PRESENT));

    EXPECT_EQ(mi_get_fan_direction(h, kUnknownDev, &dirs), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_fan_direction(h, absent_fan, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_fan_direction(nullptr, absent_fan, &dirs), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_i2c_dev_number_of_fans(h, absent_fan, nullptr), TAVIK_BAD_PARAMS);
}

// The count carries the room in and the records written out.
TEST(MiReadings, GatheringStopsAtTheCallersRoom) {
    DryHandle t(SYS_ZM171);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    const char* const names[] = {
        "/VLM",           "/Ports AMB temp", "/Board AMB temp", "/CPU Brd/CPU Core Sensor",
        "/PS1/power-mon", "/PS2/power-mon"};
    // Without records the incoming count only counts, whatever its value.
    for (int32_t in : {-1, INT32_MIN, INT32_MAX}) {
        int32_t count = in;
        ASSERT_EQ(mi_get_all_temp(h, nullptr, nullptr, &count, 1), TAVIK_OK);
        ASSERT_EQ(count, 6);
    }
    int32_t count = 0;

    for (int read_now : {0, 1}) {
        SCOPED_TRACE(read_now);
        std::vector<temp_info> temps(7);
        temps[6].query_status = kUntouched;
        count = 7;
        ASSERT_EQ(mi_get_all_temp(h, nullptr, temps.data(), &count, read_now), TAVIK_OK);
        ASSERT_EQ(count, 6);
        for (int i = 0; i < 6; ++i) {
            // The host CPU's temperatures, once read, belong to no device record.
            if (read_now && i == 3) {
                EXPECT_EQ(temps[i].dev, nullptr);
                continue;
            }
            ASSERT_NE(temps[i].dev, nullptr);
            EXPECT_STREQ(temps[i].dev->hier_name, names[i]);
        }
        // Presence only: the box's own sensors are there, the modules' are not. Read now:
        // the LM75s and the switch ASIC read in a dry run, as simulated devices.
        if (!read_now) {
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(temps[i].query_status, i < 3 ? uint32_t(OK) : uint32_t(NOT_PRESENT)) << i;
        } else {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(temps[i].query_status, uint32_t(OK)) << i;
        }
        EXPECT_EQ(temps[6].query_status, kUntouched);
    }

    // One short: the five that fit, the sixth untouched, and TAVIK_ERROR.
    std::vector<temp_info> temps(6);
    temps[5].query_status = kUntouched;
    count = 5;
    EXPECT_EQ(mi_get_all_temp(h, nullptr, temps.data(), &count, 0), TAVIK_ERROR);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(temps[5].query_status, kUntouched);
    EXPECT_EQ(temps[5].dev, nullptr);
    count = 0;
    EXPECT_EQ(mi_get_all_temp(h, nullptr, temps.data(), &count, 0), TAVIK_ERROR);
    EXPECT_EQ(count, 0);

    // The root given by hand walks the same tree as none.
    count = 6;
    EXPECT_EQ(mi_get_all_temp(h, h->root, temps.data(), &count, 0), TAVIK_OK);
    EXPECT_EQ(count, 6);
}

TEST(MiReadings, EveryGathererNeedsAPresentSubsystem) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    subsystem* leaf = nullptr;
    ASSERT_EQ(st_get_global_subsystem_by_hndl(h->root, kL01, &leaf), TAVIK_OK);
    using Gather = std::function<tavik_status(mi_handle*, subsystem*, int32_t*)>;
    struct Row {
        const char* name;
        Gather call;
        int32_t on_chassis;
    };
    // clang-format off
    const Row rows[] = {
        {"voltage",   [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_voltage(hh, s, nullptr, n, 0); }, 268},
        {"temp",      [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_temp(hh, s, nullptr, n, 0); }, 177},
        {"fans",      [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_fans(hh, s, nullptr, n, 0); }, 56},
        {"power",     [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_power(hh, s, nullptr, n, 0); }, 10},
        {"consumers", [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_power_consumers(hh, s, nullptr, n, 0); }, -1},
        {"fw ver",    [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_fw_ver(hh, s, nullptr, n, 0); }, 0},
        {"fit min",   [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_fit_min_ver(hh, s, nullptr, n, 0); }, -1},
        {"alarms",    [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_alarms(hh, s, nullptr, n, 0); }, 10},
        {"capacity",  [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_battery_capacity(hh, s, nullptr, n, 0); }, -1},
        {"bbu fw",    [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_battery_fw_ver(hh, s, nullptr, n, 0); }, -1},
        {"ps fw",     [](mi_handle* hh, subsystem* s, int32_t* n) { return mi_get_all_ps_fw_ver(hh, s, nullptr, n, 0); }, 0},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int32_t count = 1234;
        EXPECT_EQ(r.call(h, leaf, &count), TAVIK_NOT_EXIST_SUBSYS);
        EXPECT_EQ(count, 1234);
        EXPECT_EQ(r.call(nullptr, nullptr, &count), TAVIK_BAD_PARAMS);
        EXPECT_EQ(r.call(h, nullptr, nullptr), TAVIK_BAD_PARAMS);
        // -1: codes the tree does not gather below the chassis (its own tests pin them).
        if (r.on_chassis >= 0) {
            EXPECT_EQ(r.call(h, nullptr, &count), TAVIK_OK);
            EXPECT_EQ(count, r.on_chassis);
        }
    }
}

TEST(MiReadings, SensorListsOfADeviceAndOfTheSystem) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    sensor_info sensors[4] = {};
    uint32_t count = 4;
    // The LM75 has no voltage sensor (the device layer's answer), and one temperature sensor
    // named after the device.
    EXPECT_EQ(mi_get_i2c_dev_volt_sensors(h, kPresentSensor, &count, sensors), TAVIK_UNSUPPORTED_DEV);
    count = 4;
    EXPECT_EQ(mi_get_i2c_dev_same_type_sensors(h, kPresentSensor, SENSOR_KIND_TEMP, &count, sensors),
              TAVIK_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(sensors[0].name, "SWB AMB temp");
    count = 4;
    EXPECT_EQ(mi_get_i2c_dev_volt_sensors(h, kUnknownDev, &count, sensors), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_i2c_dev_volt_sensors(h, kPresentSensor, nullptr, sensors), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_i2c_dev_volt_sensors(h, kPresentSensor, &count, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_i2c_dev_same_type_sensors(nullptr, kPresentSensor, 2, &count, sensors),
              TAVIK_BAD_PARAMS);

    alarm_info alarms{};
    EXPECT_EQ(mi_get_i2c_dev_alarms(h, kPresentSensor, &alarms), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(mi_get_i2c_dev_alarms(h, kPresentSensor, nullptr), TAVIK_BAD_PARAMS);

    module_sensors_info info{};
    EXPECT_EQ(mi_get_module_volt_sensors(h, ROOT_SHNDL, 0, &info), TAVIK_OK);
    // Every chip of the chassis with voltage rails lists them, in device order: the regulator,
    // the hot-swap controller, the brick and the voltage monitor.
    const struct {
        const char* dev;
        uint32_t sensors;
        const char* first;
    } volt_devs[] = {{"asic1-volt-mon1", 2, "Asic 1.2V"},
                     {"pwr-monitor", 2, "48V"},
                     {"current-monitor1", 2, "Brick Vin"},
                     {"acdc-monitor1", 8, "12V"}};
    ASSERT_EQ(info.num_of_devs, std::size(volt_devs));
    for (size_t i = 0; i < std::size(volt_devs); ++i) {
        EXPECT_STREQ(info.devs[i].name, volt_devs[i].dev);
        EXPECT_EQ(info.num_of_sensors[i], volt_devs[i].sensors) << volt_devs[i].dev;
        EXPECT_STREQ(info.sensors[i][0].name, volt_devs[i].first);
    }
    EXPECT_STREQ(info.module_alias, "Chassis");
    // An absent module asked for with only-present stays as the caller left it.
    info = module_sensors_info{};
    info.num_of_devs = kUntouched;
    EXPECT_EQ(mi_get_module_same_type_sensors(h, kL01, SENSOR_KIND_TEMP, 1, &info), TAVIK_OK);
    EXPECT_EQ(info.num_of_devs, kUntouched);
    EXPECT_EQ(mi_get_module_volt_sensors(h, 200, 0, &info), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_module_volt_sensors(h, ROOT_SHNDL, 0, nullptr), TAVIK_BAD_PARAMS);

    std::vector<module_sensors_info> infos(2);
    uint8_t modules = 2;
    EXPECT_EQ(mi_get_all_volt_sensors(h, 0, &modules, infos.data()), TAVIK_OK);
    EXPECT_EQ(modules, 2);
    EXPECT_STREQ(infos[0].module_name, "MGMT");
    modules = 2;
    EXPECT_EQ(mi_get_all_same_type_sensors(h, SENSOR_KIND_CURR, 0, &modules, infos.data()), TAVIK_OK);
    // Currents: the chassis' hot-swap controller and the spine card's power monitor.
    ASSERT_EQ(modules, 2);
    EXPECT_STREQ(infos[0].devs[0].name, "pwr-monitor");
    EXPECT_STREQ(infos[1].module_name, "S01");
    EXPECT_STREQ(infos[1].devs[0].name, "pvc-monitor");
    EXPECT_EQ(mi_get_all_volt_sensors(h, 0, nullptr, infos.data()), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_all_volt_sensors(h, 0, &modules, nullptr), TAVIK_BAD_PARAMS);
}

TEST(MiReadings, RelationsAndPowerSupplyHealth) {
    DryHandle t(SYS_ZM165);
    ASSERT_EQ(t.rc, TAVIK_OK);
    mi_handle* h = t.handle;
    uint32_t hndl = 0x1234;
    int32_t count = 7;
    EXPECT_EQ(mi_get_dependent_subsystems(h, kPs1, &hndl, &count), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mi_get_depending_subsystem(h, kPs1, &hndl), TAVIK_UNSUPPORTED_SUBSYS);
    EXPECT_EQ(mi_get_subsystem_alert_device(h, ROOT_SHNDL, &hndl), TAVIK_UNSUPPORTED_DEV);
    EXPECT_EQ(hndl, 0x1234u);
    EXPECT_EQ(mi_get_dependent_subsystems(h, 200, &hndl, &count), TAVIK_HASH_NOT_EXIST_MEM);
    EXPECT_EQ(mi_get_dependent_subsystems(h, kPs1, &hndl, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_depending_subsystem(nullptr, kPs1, &hndl), TAVIK_BAD_PARAMS);
    EXPECT_EQ(mi_get_subsystem_alert_device(h, kPs1, nullptr), TAVIK_BAD_PARAMS);

    // A supply that hosts no battery unit, asked as one: 20, the byte untouched.
    uint8_t health = 0x5a;
    EXPECT_EQ(mi_get_battery_ps_health(h, kPs1, &health), TAVIK_NOT_EXIST_SUBSYS);
    EXPECT_EQ(health, 0x5a);
    EXPECT_EQ(mi_get_battery_ps_health(h, 200, &health), TAVIK_HASH_NOT_EXIST_MEM);
    // Without hardware an input pin reads 0, after its carrier and direction were found.
    EXPECT_EQ(mi_get_ps_health(h, kPs1, &health), TAVIK_OK);
    EXPECT_EQ(health, 0);
    health = 0x5a;
    EXPECT_EQ(mi_get_ps_health(h, kPs1, nullptr), TAVIK_BAD_PARAMS);
    // A dry run sees no supply present, and no supply in bad health.
    EXPECT_EQ(mi_is_all_ps_good_health(h, &health), TAVIK_OK);
    EXPECT_EQ(health, 1);
    EXPECT_EQ(mi_is_all_ps_good_health(h, nullptr), TAVIK_BAD_PARAMS);

    // The presence check through the host fails on the chassis itself; the handle's lock is
    // free again afterwards.
    uint32_t word = 0;
    uint8_t present = 0;
    EXPECT_NE(mi_get_embedded_subsystem_presence(h, ROOT_SHNDL, &word, &present), TAVIK_OK);
    ASSERT_TRUE(h->mutex.try_lock());
    h->mutex.unlock();
    EXPECT_EQ(mi_get_embedded_subsystem_presence(h, 200, &word, &present), TAVIK_HASH_NOT_EXIST_MEM);
    ASSERT_TRUE(h->mutex.try_lock());
    h->mutex.unlock();
    EXPECT_EQ(mi_get_embedded_subsystem_presence(h, ROOT_SHNDL, nullptr, &present), TAVIK_BAD_PARAMS);
}

TEST(MiReadings, SystemFrusByKind) {
    struct Case {
        int32_t system;
        uint8_t count;
        system_frus_info frus;
    };
    const Case cases[] = {
        {SYS_ZM165, 68, {2, 18, 18, 20, 10, 0, 0}},
        {SYS_ZM171, 7, {1, 0, 0, 4, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        DryHandle t(c.system);
        ASSERT_EQ(t.rc, TAVIK_OK);
        uint8_t count = 0;
        system_frus_info frus{};
        ASSERT_EQ(mi_get_system_frus(t.handle, &count, &frus), TAVIK_OK);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(frus.boards, c.frus.boards);
        EXPECT_EQ(frus.spines, c.frus.spines);
        EXPECT_EQ(frus.leaves, c.frus.leaves);
        EXPECT_EQ(frus.fans, c.frus.fans);
        EXPECT_EQ(frus.power_supplies, c.frus.power_supplies);
        EXPECT_EQ(frus.batteries, c.frus.batteries);
        EXPECT_EQ(frus.other_boards, c.frus.other_boards);
        EXPECT_EQ(mi_get_system_frus(t.handle, nullptr, &frus), TAVIK_BAD_PARAMS);
        EXPECT_EQ(mi_get_system_frus(nullptr, &count, &frus), TAVIK_BAD_PARAMS);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
