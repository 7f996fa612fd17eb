/*
 * Reads sensors, fans, power, supplies and firmware by turning handles into tree records and
 * calling the matching tree or device function. Outcomes are reported in two ways: the readers
 * built on read_device, and the two fan readers like them, put an absent device or a failed read
 * into the record's query_status and still return TAVIK_OK, while most other calls report through
 * the status. The list calls share gather, which starts at a given module or the root. The
 * handle's mutex is taken here only around the host presence query.
 */
#include "api/mi_readings.h"

#include <mutex>

#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/report_names.h"
#include "tree/st_dev_access.h"
#include "tree/st_device_services.h"
#include "tree/st_inventory.h"
#include "tree/st_module_power.h"
#include "tree/st_pins.h"
#include "tree/st_power_budget.h"
#include "tree/st_ps_readings.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

// Like resolve_subsys, reads handle->root without a check, so callers must have passed
// CHECK_PARAM(handle) first.
tavik_status resolve_dev(mi_handle* handle, uint32_t dhndl, i2c_dev** dev) {
    CHECK_RC(st_get_global_i2c_dev_by_hndl(handle->root, dhndl, dev));
    return TAVIK_OK;
}

tavik_status resolve_subsys(mi_handle* handle, uint32_t shndl, subsystem** subsys) {
    CHECK_RC(st_get_global_subsystem_by_hndl(handle->root, shndl, subsys));
    return TAVIK_OK;
}

// Common shape of the tree's list functions: the start module, the records, the count to fill,
// read_now and, last, the room in records.
template <class Rec>
using gatherer = tavik_status (*)(subsystem*, Rec*, int32_t*, int, int32_t);

// Rec is deduced from both the array and the tree function, so a wrapper that pairs a function
// with the wrong record type does not compile.
template <class Rec>
tavik_status gather(mi_handle* handle, subsystem* subsys, Rec* records, int32_t* count, int read_now,
                    gatherer<Rec> fn) {
    CHECK_PARAM(handle);
    subsystem* where = nullptr;
    // A null subsys becomes the root here, and a module that is not present is refused, so nothing
    // is gathered from an absent one.
    CHECK_RC(mi_common_get(handle, subsys, &where));
    CHECK_PARAM(count);
    // Without records the call only counts: the count it brings is no room.
    int32_t room = records ? *count : 0;
    // The count pointer brings the room and takes the result, which is why the room was copied out
    // first: a *count of 8 with an array passes room 8, the same 8 without an array passes 0.
    return fn(where, records, count, read_now, room);
}

// The tree call's own status never reaches the caller: a getter that fails before it writes
// anything would otherwise leave the record looking like a good reading.
template <class Rec>
void read_into(subsystem* subsys, i2c_dev* dev, Rec* rec, tavik_status (*fn)(subsystem*, i2c_dev*, Rec*)) {
    tavik_status rc = fn(subsys, dev, rec);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        // Replaces whatever status fn may have stored before it failed. After a success
        // query_status is left as fn set it.
        rec->query_status = QUERY_ERROR;
    }
}

// The return value covers only the arguments and the handle look-up, so callers must read
// query_status before using the values. An unknown handle gives a failed status and an untouched
// record; an absent device gives TAVIK_OK with NOT_PRESENT; a failed read gives TAVIK_OK with
// QUERY_ERROR.
template <class Rec>
tavik_status read_device(mi_handle* handle, uint32_t dhndl, Rec* rec,
                         tavik_status (*fn)(subsystem*, i2c_dev*, Rec*)) {
    CHECK_PARAM(handle);
    CHECK_PARAM(rec);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    // Starting at 0 makes the device count as absent should the getter write nothing.
    uint8_t present = 0;
    id_get_present(dev, &present);
    if (!present) {
        // Only the status is set and fn is not called, so the record's other fields still hold
        // what the caller had in them.
        rec->query_status = NOT_PRESENT;
        return TAVIK_OK;
    }
    subsystem* own = nullptr;
    id_get_parent_subsystem(dev, &own);
    read_into(own, dev, rec, fn);
    return TAVIK_OK;
}

// Firmware readers ask presence through the interface, and an absent device is an error
// rather than a record status.
template <class Out>
tavik_status firmware_call(mi_handle* handle, uint32_t dhndl, Out out, tavik_status (*fn)(i2c_dev*, Out)) {
    CHECK_PARAM(handle);
    uint8_t present = 0;
    // A failure to find out about presence is returned as it is, so TAVIK_NOT_EXIST_DEV below is
    // the answer for a device that was found but is absent.
    CHECK_RC(mi_get_i2c_dev_present(handle, dhndl, &present));
    if (!present)
        return TAVIK_NOT_EXIST_DEV;
    // The presence call takes a handle and keeps its look-up to itself, so the record is resolved
    // again for fn.
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    // Out is whatever fn takes besides the device: a flag pointer, a version record or, for burn,
    // the name of the input file.
    return fn(dev, out);
}

// A fan names its controller by device handle. The look-up runs from the root, so the controller
// may belong to another module than the fan.
tavik_status fan_controller_of(mi_handle* handle, i2c_dev* fan, i2c_dev** ctrl) {
    uint32_t ctrl_hndl = 0;
    CHECK_RC(id_get_fan_controller(fan, &ctrl_hndl));
    CHECK_RC(resolve_dev(handle, ctrl_hndl, ctrl));
    return TAVIK_OK;
}

// For the calls that report through their status: a parent that cannot be found ends them with
// that failure.
tavik_status own_subsystem(i2c_dev* dev, subsystem** subsys) {
    CHECK_RC(id_get_parent_subsystem(dev, subsys));
    return TAVIK_OK;
}

// Gives the burn the two-argument shape that firmware_call expects, with Out as const char*.
tavik_status burn(i2c_dev* dev, const char* file_name) {
    return id_dev_fw_burn(dev, file_name);
}

// Both pointers are required, and the tree function's status goes back unchanged. Presence is not
// looked at here, and there is no query_status to carry a failed read.
tavik_status ps_reading(mi_handle* handle, uint32_t shndl, int32_t* type, int32_t* out,
                        tavik_status (*fn)(subsystem*, int32_t*, int32_t*)) {
    CHECK_PARAM(handle);
    CHECK_PARAM(type);
    CHECK_PARAM(out);
    subsystem* ps = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &ps));
    return fn(ps, type, out);
}

}  // namespace

// ---- Gathering ----

tavik_status mi_get_all_voltage(mi_handle* handle, subsystem* subsys, volt_info* records, int32_t* count,
                                int read_now) {
    // This wrapper and the ten after it differ only in record type and tree function; the module
    // check and the room rule are those of gather.
    return gather(handle, subsys, records, count, read_now, st_get_all_voltage);
}
tavik_status mi_get_all_temp(mi_handle* handle, subsystem* subsys, temp_info* records, int32_t* count,
                             int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_temp);
}
tavik_status mi_get_all_fans(mi_handle* handle, subsystem* subsys, fan_speed_info* records, int32_t* count,
                             int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_fans);
}
tavik_status mi_get_all_power(mi_handle* handle, subsystem* subsys, power_info* records, int32_t* count,
                              int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_power);
}
tavik_status mi_get_all_power_consumers(mi_handle* handle, subsystem* subsys, power_info* records,
                                        int32_t* count, int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_power_consumers);
}
tavik_status mi_get_all_fw_ver(mi_handle* handle, subsystem* subsys, fw_ver_info* records, int32_t* count,
                               int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_fw_ver);
}
tavik_status mi_get_all_fit_min_ver(mi_handle* handle, subsystem* subsys, fw_ver_info* records,
                                    int32_t* count, int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_fit_min_ver);
}
tavik_status mi_get_all_alarms(mi_handle* handle, subsystem* subsys, alarm_info* records, int32_t* count,
                               int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_alarms);
}
tavik_status mi_get_all_battery_capacity(mi_handle* handle, subsystem* subsys, battery_capacity_info* records,
                                         int32_t* count, int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_battery_capacity);
}
tavik_status mi_get_all_battery_fw_ver(mi_handle* handle, subsystem* subsys, dev_fw_ver_info* records,
                                       int32_t* count, int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_battery_fw_ver);
}
tavik_status mi_get_all_ps_fw_ver(mi_handle* handle, subsystem* subsys, dev_fw_ver_info* records,
                                  int32_t* count, int read_now) {
    return gather(handle, subsys, records, count, read_now, st_get_all_ps_fw_ver);
}

// ---- One device, outcome in the record ----

tavik_status mi_get_i2c_dev_temp(mi_handle* handle, uint32_t dhndl, temp_info* temps) {
    return read_device(handle, dhndl, temps, st_get_i2c_dev_temp);
}
tavik_status mi_get_i2c_dev_voltage(mi_handle* handle, uint32_t dhndl, volt_info* volts) {
    return read_device(handle, dhndl, volts, st_get_i2c_dev_voltage);
}
tavik_status mi_get_i2c_dev_power(mi_handle* handle, uint32_t dhndl, power_info* power) {
    return read_device(handle, dhndl, power, st_get_i2c_dev_power);
}
tavik_status mi_get_fan_full_speed(mi_handle* handle, uint32_t dhndl, fan_full_speed_info* full) {
    return read_device(handle, dhndl, full, st_get_fan_full_speed);
}
tavik_status mi_get_i2c_dev_fw_ver(mi_handle* handle, uint32_t dhndl, fw_ver_info* version) {
    return read_device(handle, dhndl, version, st_get_i2c_dev_fw_ver);
}
tavik_status mi_get_i2c_dev_fit_min_ver(mi_handle* handle, uint32_t dhndl, fw_ver_info* version) {
    return read_device(handle, dhndl, version, st_get_i2c_dev_fit_min_ver);
}

// Does the work of read_device by hand, because the speed is read through the fan's controller.
// Both devices must be present, and the absence of either gives NOT_PRESENT with TAVIK_OK.
tavik_status mi_get_i2c_dev_fan(mi_handle* handle, uint32_t dhndl, fan_speed_info* speeds) {
    CHECK_PARAM(handle);
    CHECK_PARAM(speeds);
    i2c_dev* fan = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &fan));
    uint8_t present = 0;
    id_get_present(fan, &present);
    if (!present) {
        speeds->query_status = NOT_PRESENT;
        return TAVIK_OK;
    }
    // st_get_i2c_dev_fan is given the controller as its device, so this field is the only thing
    // that tells it which fan is meant. It must be set before the read.
    speeds->dev = fan;
    i2c_dev* ctrl = nullptr;
    // A controller that cannot be found is a failed status, not a record status, although dev is
    // already filled in by then.
    CHECK_RC(fan_controller_of(handle, fan, &ctrl));
    id_get_present(ctrl, &present);
    if (!present) {
        speeds->query_status = NOT_PRESENT;
        return TAVIK_OK;
    }
    subsystem* ctrl_subsys = nullptr;
    id_get_parent_subsystem(ctrl, &ctrl_subsys);
    // The module passed along is the controller's, not the fan's.
    read_into(ctrl_subsys, ctrl, speeds, st_get_i2c_dev_fan);
    return TAVIK_OK;
}

// Follows the outcome rules of read_device but cannot use it, since the tree call takes the number
// of fans as a further argument.
tavik_status mi_get_fan_direction(mi_handle* handle, uint32_t dhndl, fan_direction_info* dirs) {
    CHECK_PARAM(handle);
    CHECK_PARAM(dirs);
    uint32_t fans = 0;
    // Counting comes before the presence check, so a failure here, such as a controller that
    // cannot be resolved, is returned even for an absent device and leaves dirs untouched.
    CHECK_RC(mi_get_i2c_dev_number_of_fans(handle, dhndl, &fans));
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    uint8_t present = 0;
    id_get_present(dev, &present);
    if (!present) {
        dirs->query_status = NOT_PRESENT;
        return TAVIK_OK;
    }
    subsystem* own = nullptr;
    id_get_parent_subsystem(dev, &own);
    // Here the device itself is passed, not its controller as in mi_get_i2c_dev_fan; the
    // controller was needed only for the count.
    tavik_status rc = st_get_fan_direction(own, dev, fans, dirs);
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC(rc);
        dirs->query_status = QUERY_ERROR;
    }
    return TAVIK_OK;
}

// ---- Firmware ----

tavik_status mi_get_dev_fw_upgrade_status(mi_handle* handle, uint32_t dhndl, uint8_t* burning) {
    // For an absent device the caller gets TAVIK_NOT_EXIST_DEV and *burning keeps its old value.
    return firmware_call(handle, dhndl, burning, id_get_dev_fw_upgrade_status);
}

// Mixes the two ways of reporting: absence goes into the record with TAVIK_OK, but a failed read
// comes back as the status and is not turned into QUERY_ERROR here.
tavik_status mi_get_dev_fw_version(mi_handle* handle, uint32_t dhndl, dev_fw_ver_info* version) {
    CHECK_PARAM(handle);
    uint8_t present = 0;
    CHECK_RC(mi_get_i2c_dev_present(handle, dhndl, &present));
    if (!present) {
        // This path writes the record itself, so the pointer is checked here.
        CHECK_PARAM(version);
        version->query_status = NOT_PRESENT;
        return TAVIK_OK;
    }
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    return id_get_dev_fw_version(dev, version);
}

tavik_status mi_get_battery_fw_version(mi_handle* handle, uint32_t dhndl, dev_fw_ver_info* version) {
    // Runs the same reader as mi_get_dev_fw_version, but absence is an error and leaves the record
    // untouched. mi_get_ps_fw_version takes the identical path; neither looks at what kind of
    // device the handle names.
    return firmware_call(handle, dhndl, version, id_get_dev_fw_version);
}
tavik_status mi_get_ps_fw_version(mi_handle* handle, uint32_t dhndl, dev_fw_ver_info* version) {
    return firmware_call(handle, dhndl, version, id_get_dev_fw_version);
}
tavik_status mi_dev_fw_burn(mi_handle* handle, uint32_t dhndl, const char* file_name) {
    // Presence is settled before the burn starts, so an absent device ends the call without the
    // file name being used.
    return firmware_call(handle, dhndl, file_name, burn);
}

// ---- One device, no presence check ----

tavik_status mi_get_i2c_dev_volt_sensors(mi_handle* handle, uint32_t dhndl, uint32_t* count,
                                         sensor_info* sensors) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    // There is no counting mode as in gather: a null array is refused.
    CHECK_PARAM(sensors);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    subsystem* own = nullptr;
    CHECK_RC(own_subsystem(dev, &own));
    // count is input and output, so the room is saved before the tree call can overwrite it; a
    // *count of 4 passes room 4.
    uint32_t room = *count;
    return st_get_i2c_dev_volt_sensors(own, dev, count, sensors, room);
}

tavik_status mi_get_i2c_dev_same_type_sensors(mi_handle* handle, uint32_t dhndl, int kind, uint32_t* count,
                                              sensor_info* sensors) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    CHECK_PARAM(sensors);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    subsystem* own = nullptr;
    CHECK_RC(own_subsystem(dev, &own));
    // Saved for the same reason as in mi_get_i2c_dev_volt_sensors; kind only selects what the tree
    // looks for.
    uint32_t room = *count;
    return st_get_i2c_dev_same_type_sensors(own, dev, kind, count, sensors, room);
}

// Unlike the temperature and voltage readers, this one does not ask whether the device is present,
// and a failed read is the returned status. Callers that need to tell absence apart must ask
// first.
tavik_status mi_get_i2c_dev_alarms(mi_handle* handle, uint32_t dhndl, alarm_info* alarms) {
    CHECK_PARAM(handle);
    CHECK_PARAM(alarms);
    i2c_dev* dev = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &dev));
    subsystem* own = nullptr;
    CHECK_RC(own_subsystem(dev, &own));
    return st_get_i2c_dev_alarms(own, dev, alarms);
}

// Needs the fan and its controller, and fails when either handle cannot be resolved.
// mi_get_fan_direction relies on it for its count.
tavik_status mi_get_i2c_dev_number_of_fans(mi_handle* handle, uint32_t dhndl, uint32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    i2c_dev* fan = nullptr;
    CHECK_RC(resolve_dev(handle, dhndl, &fan));
    i2c_dev* ctrl = nullptr;
    CHECK_RC(fan_controller_of(handle, fan, &ctrl));
    subsystem* own = nullptr;
    // The fan's own module is passed, whereas mi_get_i2c_dev_fan passes the controller's.
    CHECK_RC(own_subsystem(fan, &own));
    return st_get_i2c_dev_fan_count(own, ctrl, fan, count);
}

// ---- One module by handle ----

tavik_status mi_get_dependent_subsystems(mi_handle* handle, uint32_t shndl, uint32_t* hndl, int32_t* count) {
    CHECK_PARAM(handle);
    CHECK_PARAM(hndl);
    CHECK_PARAM(count);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // No separate room goes down: the count pointer is all that the tree call is told about the
    // size of the array.
    return st_get_dependent_subsystems(subsys, hndl, count);
}

tavik_status mi_get_depending_subsystem(mi_handle* handle, uint32_t shndl, uint32_t* hndl) {
    CHECK_PARAM(handle);
    CHECK_PARAM(hndl);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // Gives a single module handle that can go straight into the other calls by shndl;
    // mi_get_battery_ps_health follows the same link from a battery to its supply.
    return st_get_depending_subsystem(subsys, hndl);
}

tavik_status mi_get_subsystem_alert_device(mi_handle* handle, uint32_t shndl, uint32_t* dhndl) {
    CHECK_PARAM(handle);
    CHECK_PARAM(dhndl);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // The result is a device handle, for use with the calls that take a dhndl.
    return st_get_subsystem_alert_device(subsys, dhndl);
}

tavik_status mi_get_module_volt_sensors(mi_handle* handle, uint32_t shndl, uint8_t only_present,
                                        module_sensors_info* info) {
    CHECK_PARAM(handle);
    CHECK_PARAM(info);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return st_get_module_volt_sensors(subsys, only_present, info);
}

tavik_status mi_get_module_same_type_sensors(mi_handle* handle, uint32_t shndl, int kind,
                                             uint8_t only_present, module_sensors_info* info) {
    CHECK_PARAM(handle);
    CHECK_PARAM(info);
    subsystem* subsys = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    return st_get_module_same_type_sensors(subsys, kind, only_present, info);
}

tavik_status mi_get_ps_health(mi_handle* handle, uint32_t shndl, uint8_t* health) {
    CHECK_PARAM(handle);
    CHECK_PARAM(health);
    subsystem* ps = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &ps));
    // The chassis carries the supplies' health pins, named after their slots.
    return st_get_ps_health(handle->root, ps->slot.name, health);
}

// Takes three steps: the battery's record, the handle of the module linked to it, and that
// module's record, on which the health is read. An error from the last look-up or the read is
// returned as it is.
tavik_status mi_get_battery_ps_health(mi_handle* handle, uint32_t shndl, uint8_t* health) {
    CHECK_PARAM(handle);
    CHECK_PARAM(health);
    subsystem* battery = nullptr;
    CHECK_RC(resolve_subsys(handle, shndl, &battery));
    uint32_t ps_hndl = 0;
    // Whatever the link query failed with, the caller sees TAVIK_NOT_EXIST_SUBSYS; the original
    // status is dropped.
    if (st_get_depending_subsystem(battery, &ps_hndl) != TAVIK_OK) {
        LOG_CHECK_RC(TAVIK_NOT_EXIST_SUBSYS);
        return TAVIK_NOT_EXIST_SUBSYS;
    }
    subsystem* ps = nullptr;
    CHECK_RC(resolve_subsys(handle, ps_hndl, &ps));
    return st_get_parent_ps_health(ps, health);
}

tavik_status mi_get_ps_supplied_power(mi_handle* handle, uint32_t shndl, int32_t* type, int32_t* watts) {
    return ps_reading(handle, shndl, type, watts, st_get_ps_supplied_power);
}
tavik_status mi_get_ps_grid(mi_handle* handle, uint32_t shndl, int32_t* type, int32_t* grid) {
    return ps_reading(handle, shndl, type, grid, st_get_ps_grid);
}
tavik_status mi_get_ps_voltage(mi_handle* handle, uint32_t shndl, int32_t* type, int32_t* voltage) {
    return ps_reading(handle, shndl, type, voltage, st_get_ps_voltage);
}

// Takes the handle's mutex itself, so a thread that already holds it must not call this:
// std::mutex is not recursive.
tavik_status mi_get_embedded_subsystem_presence(mi_handle* handle, uint32_t shndl, uint32_t* word,
                                                uint8_t* present) {
    CHECK_PARAM(handle);
    CHECK_PARAM(word);
    CHECK_PARAM(present);
    subsystem* subsys = nullptr;
    // Resolved before locking, so an unknown handle returns without waiting for the mutex.
    CHECK_RC(resolve_subsys(handle, shndl, &subsys));
    // A refresh on another thread asks the host about the same supplies.
    std::lock_guard<std::mutex> lock(handle->mutex);
    // The guard lives until this call has returned, so *word and *present are written under the
    // lock.
    return st_check_presence_through_host(subsys, 0, word, present);
}

// ---- The whole system ----

tavik_status mi_get_all_volt_sensors(mi_handle* handle, uint8_t only_present, uint8_t* modules,
                                     module_sensors_info* infos) {
    CHECK_PARAM(handle);
    CHECK_PARAM(modules);
    CHECK_PARAM(infos);
    subsystem* root = nullptr;
    // ROOT_SHNDL goes through the ordinary look-up, so a root that cannot be resolved is reported
    // like any other module handle.
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    // The room comes from a byte, so at most 255 modules can be offered. It is saved first because
    // *modules is also the result: 16 on entry passes room 16.
    uint32_t room = *modules;
    return st_get_all_volt_sensors(root, only_present, modules, infos, room);
}

tavik_status mi_get_all_same_type_sensors(mi_handle* handle, int kind, uint8_t only_present, uint8_t* modules,
                                          module_sensors_info* infos) {
    CHECK_PARAM(handle);
    CHECK_PARAM(modules);
    CHECK_PARAM(infos);
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    uint32_t room = *modules;
    return st_get_all_same_type_sensors(root, kind, only_present, modules, infos, room);
}

tavik_status mi_is_all_ps_good_health(mi_handle* handle, uint8_t* all_good) {
    CHECK_PARAM(handle);
    CHECK_PARAM(all_good);
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    return st_is_all_ps_good_health(root, all_good);
}

tavik_status mi_get_system_supplied_power(mi_handle* handle, uint32_t* watts) {
    CHECK_PARAM(handle);
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    // Supplied and consumed power are separate calls with no lock around them, so a margin worked
    // out from the two mixes values from different moments.
    return st_get_system_supplied_power(root, watts);
}

tavik_status mi_get_system_consumed_power(mi_handle* handle, uint32_t* watts) {
    CHECK_PARAM(handle);
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    return st_get_system_consumed_power(root, watts);
}

tavik_status mi_get_system_frus(mi_handle* handle, uint8_t* count, system_frus_info* frus) {
    CHECK_PARAM(handle);
    CHECK_PARAM(count);
    CHECK_PARAM(frus);
    subsystem* root = nullptr;
    CHECK_RC(resolve_subsys(handle, ROOT_SHNDL, &root));
    // In contrast to mi_get_all_volt_sensors, no saved room is passed; count itself goes down with
    // the array.
    return st_get_system_frus(root, count, frus);
}
