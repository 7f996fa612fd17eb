/*
 * Finds, lists, counts and reads the I2C devices of a tree of subsystems. Two general walks do
 * much of the work: st_access_db serves look-ups and listings through a switch on the access code,
 * and st_gen_get_all collects readings through a table of getters; thin typed functions pick the
 * code for them. Walks that fill an array let a child continue where its parent stopped and add
 * the child's count before looking at its status, so the count stays right when a walk ends early.
 * The sensor lists go one level down only, and the relation queries just follow pointers kept in
 * the subsystem record.
 */
#include "tree/st_queries.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "access/device/dev_cap.h"
#include "access/device/dev_readings.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "common/names.h"
#include "power/sbs_bbu.h"
#include "tree/catalogue.h"
#include "tree/st_dev_access.h"
#include "tree/st_device_services.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

// Log calls pass their texts through here because a null pointer for %s is undefined behaviour in
// printf-style formatting.
const char* text_or_empty(const char* text) {
    return text ? text : "";
}

// Returns the status as well as logging, so both switches of st_access_db can refuse a code in one
// statement.
tavik_status unsupported_code(uint32_t code) {
    TAVIK_LOG_E("Unsupported database access: %d\n", code);
    return TAVIK_INT_ERROR;
}

// A null name matches nothing, not even another null, so a device or child without a name is
// passed over by the look-ups.
bool names_equal(const char* a, const char* b) {
    return a && b && strcmp(a, b) == 0;
}

// Element `i` of a caller's result array of T.
template <class T>
T& element(void* array, int32_t i) {
    // The cast is unchecked: T has to be the element type the caller really allocated, because it
    // also sets the step between elements.
    return static_cast<T*>(array)[i];
}

// The rest of a listing's array from element `i` on (null stays null); names are text
// pointers, handles 32-bit words.
void* rest(uint32_t code, void* array, int32_t i) {
    if (!array)
        return nullptr;
    // The element type decides how far the pointer moves. With 8-byte pointers, i = 3 moves a name
    // array by 24 bytes but a handle array by 12.
    if (code == DB_DEVS_NAMES_LIST || code == DB_SUBSYSTEMS_NAMES_LIST)
        return &element<const char*>(array, i);
    return &element<uint32_t>(array, i);
}

}  // namespace

// Handles the subsystem's own devices first, then the children. Listings recurse into this
// function with the same code, while DB_FIND_DEV goes down through st_db_find_dev, so the first
// match in walk order wins.
tavik_status st_access_db(subsystem* subsys, void* result, int32_t* count, const char* name, uint32_t code,
                          int32_t room) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    const char* code_name = text_or_empty(db_access_name(code));
    // Logs the count as the caller passed it in, before it is cleared below, so callers should
    // initialise it even though its value has no effect on the walk.
    TAVIK_LOG_D("st_access_db:  db_access = %s, hier_name = %s, subsystem = %s, num_of_devs = %d\n",
                code_name, text_or_empty(name), text_or_empty(subsys->hier_name), *count);
    const bool find = code == DB_FIND_DEV || code == DB_FIND_INT_DEV || code == DB_FIND_INT_SUBSYSTEM;
    // DB_FIND_INT_SUBSYSTEM is not refused here. With a null result it fails only once a child
    // matches; without a match it still answers TAVIK_NOT_EXIST_DEV.
    if (!result && (code == DB_FIND_DEV || code == DB_FIND_INT_DEV)) {
        TAVIK_LOG_D("st_access_db: result = NULL with db_access num %d\n", code);
        return TAVIK_INT_ERROR;
    }
    // Only the look-ups need a name; the listings pass null for it.
    if (find)
        CHECK_PARAM(name);
    *count = 0;
    // A positive number without its array is refused before either loop indexes it. A zero number
    // with a null array is fine, as that loop never runs.
    if ((subsys->num_of_i2c_devs > 0 && !subsys->i2c_devs_list) ||
        (subsys->num_of_subsystems > 0 && !subsys->subsystems_list)) {
        TAVIK_LOG_E("st_access_db: i2c_devs_list or subsystems_list -> NULL !!");
        return TAVIK_INT_ERROR;
    }
    // A listing stops at the first element that does not fit the caller's array.
    auto full = [&]() {
        // A null result is never full, so pure counting ignores room. With room 2, the entries at
        // positions 0 and 1 pass and the third, arriving with a count of 2, is refused.
        if (!result || *count < room)
            return false;
        TAVIK_LOG_D("st_access_db: %s, no room after %d entries\n", code_name, *count);
        return true;
    };

    for (int32_t i = 0; i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        // Empty positions in the list are skipped and do not count.
        if (!dev)
            continue;
        switch (code) {
        case DB_FIND_DEV:
            if (names_equal(dev->hier_name, name)) {
                *static_cast<i2c_dev**>(result) = dev;
                return TAVIK_OK;
            }
            break;
        case DB_FIND_INT_DEV:
            // Compares the plain name from the device information, whereas DB_FIND_DEV above
            // compares the hierarchical one.
            if (names_equal(dev->dev_info.name, name)) {
                *static_cast<i2c_dev**>(result) = dev;
                return TAVIK_OK;
            }
            break;
        case DB_DEVS_NAMES_LIST:
            if (full())
                return TAVIK_ERROR;
            if (result)
                element<const char*>(result, *count) = dev->hier_name;
            ++*count;
            break;
        case DB_DEVS_LIST:
            if (full())
                return TAVIK_ERROR;
            // The handle is fetched before the count moves, so a device whose handle cannot be
            // read is not counted as written.
            if (result)
                CHECK_RC(id_get_dev_hndl(dev, &element<uint32_t>(result, *count)));
            ++*count;
            break;
        case DB_GET_I2CDEVS_DETACH_NUM:
            if (id_is_detachable(dev))
                ++*count;
            break;
        // These codes concern children only. They are named here so that a subsystem with devices
        // does not send them to the default branch and have them refused.
        case DB_FIND_INT_SUBSYSTEM:
        case DB_SUBSYSTEMS_NAMES_LIST:
        case DB_SUBSYSTEMS_LIST:
        case DB_SUBSYSTEM_PORTS:
        case DB_GET_SUBSYS_DETACH_NUM:
            break;
        default:
            return unsupported_code(code);
        }
    }

    for (int32_t i = 0; i < subsys->num_of_subsystems; ++i) {
        subsystem* child = subsys->subsystems_list[i];
        if (!child)
            continue;
        // The callee clears the count it is given, so a child needs a counter of its own; passing
        // the parent's would lose the entries already listed.
        int32_t child_count = 0;
        switch (code) {
        case DB_FIND_DEV: {
            i2c_dev* dev = nullptr;
            // Any failing status from a child, not just a missing device, only moves the search on
            // to the next child.
            if (st_db_find_dev(child, name, &dev) == TAVIK_OK) {
                *static_cast<i2c_dev**>(result) = dev;
                return TAVIK_OK;
            }
            break;
        }
        case DB_FIND_INT_DEV:
            break;  // a plain name belongs to the subsystem itself, never to a child
        case DB_FIND_INT_SUBSYSTEM:
            if (names_equal(child->slot.name, name)) {
                // The null check that line-by-line callers might expect at the top happens here
                // for this code, before the match is stored.
                if (!result) {
                    TAVIK_LOG_E("%s: result = NULL with db_access num %d, subsystem %s\n", __func__, code,
                                name);
                    return TAVIK_INT_ERROR;
                }
                *static_cast<subsystem**>(result) = child;
                return TAVIK_OK;
            }
            break;
        case DB_DEVS_NAMES_LIST:
        case DB_DEVS_LIST: {
            // The child sees only the unused tail of the array. With room 10 and 4 entries written
            // it starts at element 4 with room 6; if it writes 3, the count becomes 7.
            tavik_status rc =
                st_access_db(child, rest(code, result, *count), &child_count, nullptr, code, room - *count);
            *count += child_count;
            // A name that cannot be listed is left out; a handle that cannot be read fails the
            // listing. A full array ends both.
            if (rc == TAVIK_ERROR || (code == DB_DEVS_LIST && rc != TAVIK_OK))
                return rc;
            break;
        }
        case DB_SUBSYSTEMS_NAMES_LIST:
        case DB_SUBSYSTEMS_LIST: {
            // The child takes its own place before its descendants, which gives the pre-order. If
            // A holds B and C and is followed by D, the result is A, B, C, D.
            if (full())
                return TAVIK_ERROR;
            if (result) {
                if (code == DB_SUBSYSTEMS_NAMES_LIST)
                    element<const char*>(result, *count) = child->hier_name;
                else
                    CHECK_RC(st_get_subsystem_hndl(child, &element<uint32_t>(result, *count)));
            }
            // Must move before the recursion, because the tail handed to the child starts at this
            // count and would otherwise overwrite the child's own entry.
            ++*count;
            tavik_status rc =
                st_access_db(child, rest(code, result, *count), &child_count, nullptr, code, room - *count);
            *count += child_count;
            // Checked after the addition, so a listing cut short inside the child still reports
            // the entries that were written.
            CHECK_RC(rc);
            break;
        }
        case DB_SUBSYSTEM_PORTS: {
            // The work is done by st_get_ports_subsystems, starting at the child; nothing is
            // stored for the subsystem the walk was started on.
            tavik_status rc = st_get_ports_subsystems(
                child, result ? &element<subsystem*>(result, *count) : nullptr, &child_count, room - *count);
            *count += child_count;
            // Only TAVIK_ERROR, the status for a full array, ends the walk. Another failing status
            // leaves the remaining children to be tried.
            if (rc == TAVIK_ERROR)
                return rc;
            break;
        }
        case DB_GET_SUBSYS_DETACH_NUM:
            // The child's own flag is counted here and its descendants are added by the call
            // below, so the subsystem the walk started on is not part of the total.
            if (uint8_t(child->slot.is_detachable))
                ++*count;
            CHECK_RC(st_get_num_of_detachable_subsystems(child, &child_count));
            *count += child_count;
            break;
        case DB_GET_I2CDEVS_DETACH_NUM:
            CHECK_RC(st_get_num_of_detachable_i2c_devs(child, &child_count));
            *count += child_count;
            break;
        default:
            return unsupported_code(code);
        }
    }

    // A look-up that succeeds returns from inside the loops, so arriving here means no match. Name
    // was checked for null above and can be printed directly. Listings and counts end with
    // success, even with a count of zero.
    if (find) {
        TAVIK_LOG_D("st_access_db:  db_access = %s Failed, subsystem: %s, hier_name = %s\n", code_name,
                    text_or_empty(subsys->hier_name), name);
        return TAVIK_NOT_EXIST_DEV;
    }
    return TAVIK_OK;
}

// Room is 0 because only the listing codes look at it, and the count is a throwaway that
// st_access_db insists on. On failure the caller's device pointer is left as it was.
tavik_status st_db_find_dev(subsystem* subsys, const char* hier_name, i2c_dev** dev) {
    int32_t count = 0;
    return st_access_db(subsys, dev, &count, hier_name, DB_FIND_DEV, 0);
}

tavik_status st_db_find_int_dev(subsystem* subsys, const char* name, i2c_dev** dev) {
    CHECK_PARAM(subsys);
    // The given name stays in use unless a translation is found, so devices without a GPIO group
    // are still looked up directly.
    const char* lookup = name;
    // The open finds the board's own devices before system detection sets the record's
    // byte, so a CPLD-managed board type counts as well.
    if (subsys->has_cpld_mgmt || st_is_cpld_managed_type(subsys->slot.subsystem_type)) {
        const char* carrier = nullptr;
        // A matching group may have no device text, so success alone is not enough to replace the
        // name.
        if (st_convert_device_name(subsys, name, &carrier) == TAVIK_OK && carrier)
            lookup = carrier;
    }
    int32_t count = 0;
    return st_access_db(subsys, dev, &count, lookup, DB_FIND_INT_DEV, 0);
}

tavik_status st_find_subsystem(subsystem* subsys, const char* slot_name, subsystem** child) {
    int32_t count = 0;
    return st_access_db(subsys, child, &count, slot_name, DB_FIND_INT_SUBSYSTEM, 0);
}

// Goes through st_db_find_int_dev, so on a CPLD-managed board these names are first tried as GPIO
// group names.
tavik_status st_find_fru_eeprom_devs(subsystem* subsys) {
    CHECK_PARAM(subsys);
    i2c_dev* dev = nullptr;
    tavik_status rc = st_db_find_int_dev(subsys, "FRU_EEPROM", &dev);
    // Any failure of the first look-up, not only a missing device, leads to the second name, and
    // from then on only the second status matters.
    if (rc != TAVIK_OK)
        rc = st_db_find_int_dev(subsys, "power-mon", &dev);
    // A board with neither device is valid and gets a null field. Any other failure leaves before
    // the field is written, so its former value survives.
    if (rc == TAVIK_NOT_EXIST_DEV)
        dev = nullptr;
    else
        CHECK_RC(rc);
    subsys->fru_eeprom = dev;
    // The variable is reused, but it is read only after success, so the device found above cannot
    // end up in the custom field.
    if (st_db_find_int_dev(subsys, "FRU_EEPROM_CUSTOM", &dev) == TAVIK_OK)
        subsys->custom_fru_eeprom = dev;
    return TAVIK_OK;
}

// Clears the output before checking the name, so a caller that passes a null name does not keep an
// old device text.
tavik_status st_convert_device_name(subsystem* subsys, const char* name, const char** dev_name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev_name);
    *dev_name = nullptr;
    CHECK_PARAM(name);
    const size_t len = strlen(name);
    for (uint32_t i = 0; subsys->gpio_grp_map && i < subsys->num_of_gpio_grp; ++i) {
        const gpio_group_map& row = subsys->gpio_grp_map[i];
        // The comparison covers only the length of the given name, so the row's group may be
        // longer and table order decides between candidates. For example, "FRU" would match a
        // group "FRU_EEPROM" and also "FRU_MAIN"; whichever row comes first is taken.
        if (row.group && strncmp(row.group, name, len) == 0) {
            *dev_name = row.dev;
            TAVIK_LOG_D("%s %s\n", name, text_or_empty(row.dev));
            return TAVIK_OK;
        }
    }
    return TAVIK_UNSUPPORTED_DEV;
}

// The typed pointer matters: st_access_db takes an untyped array and trusts the code to tell its
// element type, so the code and the parameter type here must change together. The same holds for
// the three listings below.
tavik_status st_db_devs_names_list(subsystem* subsys, const char** names, int32_t* count, int32_t room) {
    return st_access_db(subsys, names, count, nullptr, DB_DEVS_NAMES_LIST, room);
}

tavik_status st_db_devs_list(subsystem* subsys, uint32_t* hndls, int32_t* count, int32_t room) {
    return st_access_db(subsys, hndls, count, nullptr, DB_DEVS_LIST, room);
}

tavik_status st_db_subsystems_names_list(subsystem* subsys, const char** names, int32_t* count,
                                         int32_t room) {
    return st_access_db(subsys, names, count, nullptr, DB_SUBSYSTEMS_NAMES_LIST, room);
}

tavik_status st_db_subsystems_list(subsystem* subsys, uint32_t* hndls, int32_t* count, int32_t room) {
    return st_access_db(subsys, hndls, count, nullptr, DB_SUBSYSTEMS_LIST, room);
}

// Keeps its own walk instead of using st_access_db because it must filter by type. Null handles
// turn it into a pure count, for which room has no effect.
tavik_status st_list_devs_by_type(subsystem* subsys, uint32_t type, uint32_t* hndls, int32_t* count,
                                  int32_t room) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    *count = 0;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        uint32_t dev_type = 0;
        // A device whose type cannot be read ends the listing, rather than being left out.
        CHECK_RC(id_get_type(dev, &dev_type));
        if (dev_type != type)
            continue;
        if (hndls) {
            // Tested only for a device of the right type, so an exactly filled array succeeds if
            // no further match follows.
            if (*count >= room) {
                TAVIK_LOG_D("%s: no room after %d handles\n", __func__, *count);
                return TAVIK_ERROR;
            }
            CHECK_RC(id_get_dev_hndl(dev, &hndls[*count]));
        }
        ++*count;
    }
    for (int32_t i = 0; subsys->subsystems_list && i < subsys->num_of_subsystems; ++i) {
        int32_t child_count = 0;
        // A null array is passed on as null and not offset, since the child recognises counting by
        // it.
        tavik_status rc = st_list_devs_by_type(subsys->subsystems_list[i], type,
                                               hndls ? hndls + *count : nullptr, &child_count, room - *count);
        *count += child_count;
        CHECK_RC(rc);
    }
    return TAVIK_OK;
}

// Keeps two numbers apart: list_count is a position in the array shared by the whole walk, while
// found starts at zero on each level and is summed by the parent. With start 5 and 3 matches,
// list_count ends at 8 and found at 3. Without an array list_count stays at start.
tavik_status st_get_supported_devs(subsystem* subsys, uint32_t mask, int32_t max, int32_t start,
                                   uint32_t* hndls, int32_t* found, int32_t* list_count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(found);
    CHECK_PARAM(list_count);
    *found = 0;
    *list_count = start;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
        dev_cap caps = 0;
        CHECK_RC(id_get_dev_cap(dev, &caps));
        // One shared bit is enough: mask 0x6 accepts capabilities 0x4 but not 0x1.
        if (!(caps & mask))
            continue;
        if (hndls) {
            uint32_t hndl = 0;
            // Read before the limit is tested, so a failing handle reports its own status even
            // when the list is already full.
            CHECK_RC(id_get_dev_hndl(dev, &hndl));
            if (*list_count >= max) {
                TAVIK_LOG_E(
                    "-E- Under:[%s->%s] capability:[0x%x] more than max:[%d]devices are in the list:[%d]!",
                    text_or_empty(subsys->display_name), text_or_empty(dev->hier_name), mask, max,
                    *list_count);
                return TAVIK_ERROR;
            }
            hndls[(*list_count)++] = hndl;
        }
        // Reached only after the handle was stored, or when only counting, so the device refused
        // for lack of space is not included.
        ++*found;
    }
    for (int32_t i = 0; subsys->subsystems_list && i < subsys->num_of_subsystems; ++i) {
        int32_t child_found = 0;
        // The child starts at the current position and writes to the same counter. Its opening
        // assignment therefore stores the value already there, and the next child continues where
        // this one ends.
        tavik_status rc = st_get_supported_devs(subsys->subsystems_list[i], mask, max, *list_count, hndls,
                                                &child_found, list_count);
        *found += child_found;
        CHECK_RC(rc);
    }
    return TAVIK_OK;
}

// Takes no size from the caller: a non-null array needs space for ST_MAX_CAPABLE_DEVS handles, 384
// of them.
tavik_status st_get_devs_for_capability(subsystem* subsys, uint32_t mask, uint32_t* hndls, int32_t* found) {
    int32_t list_count = 0;
    return st_get_supported_devs(subsys, mask, ST_MAX_CAPABLE_DEVS, 0, hndls, found, &list_count);
}

tavik_status st_get_devs_for_capabilities(subsystem* subsys, uint32_t mask, int32_t max, uint32_t* hndls,
                                          int32_t* found, int32_t* list_count) {
    // Cleared here so that it reads 0 even when the walk refuses one of its other parameters
    // before setting it.
    CHECK_PARAM(list_count);
    *list_count = 0;
    return st_get_supported_devs(subsys, mask, max, 0, hndls, found, list_count);
}

// ---- Gathering ----

namespace {

// Fills the record of one capable device: the device, then a reading taken now or only
// the presence verdict.
template <class Record, tavik_status (*Getter)(i2c_dev*, Record*)>
void gather_one(i2c_dev* dev, void* slot, int read_now, const char* getter_name) {
    // The cast relies on the table row pairing this instantiation with the size of the same record
    // type.
    Record* rec = static_cast<Record*>(slot);
    // Stored first, so a record that carries only a failure or an absence still tells which device
    // it belongs to.
    rec->dev = dev;
    if (!dev->present) {
        rec->query_status = 2;
        return;
    }
    // Only the value 1 asks for a reading; other non-zero values take the presence path. After a
    // successful reading this function leaves the query status to the getter.
    if (read_now == 1) {
        tavik_status rc = Getter(dev, rec);
        if (rc != TAVIK_OK) {
            // The failure goes into the record and not to the walk, so one unreadable device does
            // not cost the readings of the others.
            TAVIK_LOG_E("%s Failed %s\n", getter_name, status_name(rc));
            rec->query_status = 1;
        }
        return;
    }
    // Starts at 0 and the status of the query is not looked at, so a call that fails without
    // setting it is recorded as not present.
    uint8_t present = 0;
    id_get_present(dev, &present);
    rec->query_status = present ? 0 : 2;
}

// One row describes how a gathering code is served. The record types differ, so the walk sees them
// only as a size and a function taking an untyped slot; gather_one is instantiated per type and
// getter to fit that signature.
struct gather_kind {
    uint32_t code;
    // Answers TAVIK_OK for a device that has the capability; any other status makes the walk pass
    // the device over.
    dev_cap_predicate capable;
    const char* getter_name;
    // The distance between records in the caller's array, which has to match the type that fill
    // writes.
    size_t record_size;
    void (*fill)(i2c_dev* dev, void* slot, int read_now, const char* getter_name);
    bool children;  // served in the children too
};

// clang-format off
const gather_kind k_gather_kinds[] = {
    {DB_GET_TEMP,                id_support_temp,            "id_get_temp",              sizeof(temp_info),             gather_one<temp_info, id_get_temp>,                          true},
    {DB_GET_VOLT,                id_support_volt,            "id_get_volt",              sizeof(volt_info),             gather_one<volt_info, id_get_volt>,                          true},
    {DB_GET_FAN_SPEED,           id_support_fan_speed,       "id_get_fan_speed",         sizeof(fan_speed_info),        gather_one<fan_speed_info, id_get_fan_speed>,                true},
    {DB_GET_POWER,               id_support_supplied_power,  "id_get_power",             sizeof(power_info),            gather_one<power_info, id_get_power>,                        true},
    {DB_GET_POWER_CONSUMRES,     id_support_consumed_power,  "id_get_power",             sizeof(power_info),            gather_one<power_info, id_get_power>,                        true},
    {DB_GET_POWER_CONSUMRES_FAE, id_support_power_fae,       "id_get_power_fae",         sizeof(power_info),            gather_one<power_info, id_get_power_fae>,                    false},
    {DB_GET_FW_VER,              id_support_fw_ver,          "id_get_fw_ver",            sizeof(fw_ver_info),           gather_one<fw_ver_info, id_get_fw_ver>,                      true},
    {DB_GET_MIN_FIT_VER,         id_support_fit_min_ver,     "id_get_fit_min_ver",       sizeof(fw_ver_info),           gather_one<fw_ver_info, id_get_fit_min_ver>,                 true},
    {DB_GET_ALARM,               id_support_alarm,           "id_get_alarms",            sizeof(alarm_info),            gather_one<alarm_info, id_get_alarms>,                       true},
    {DB_GET_BATTERY,             id_support_battery,         "id_get_battery_capacity",  sizeof(battery_capacity_info), gather_one<battery_capacity_info, id_get_battery_capacity>,  true},
    {DB_GET_BATTERY_FW_VER,      id_support_dev_fw,          "id_get_dev_fw_version",    sizeof(dev_fw_ver_info),       gather_one<dev_fw_ver_info, id_get_dev_fw_version>,          true},
    {DB_GET_PS_FW_VER,           id_support_dev_fw,          "id_get_dev_fw_version",    sizeof(dev_fw_ver_info),       gather_one<dev_fw_ver_info, id_get_dev_fw_version>,          true},
};
// clang-format on

const gather_kind* gather_kind_of(uint32_t code) {
    // Null is an ordinary answer: DB_GET_VOLT_SENSORS, for instance, has no row, and
    // st_gen_get_all handles that itself.
    for (const gather_kind& k : k_gather_kinds)
        if (k.code == code)
            return &k;
    return nullptr;
}

tavik_status unsupported_gather(uint32_t code) {
    TAVIK_LOG_E("st_gen_get_all: unsupported db_access access: %d\n", code);
    return TAVIK_INT_ERROR;
}

}  // namespace

tavik_status st_gen_get_all(subsystem* subsys, void* records, int32_t* count, int read_now, uint32_t code,
                            int32_t room) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    *count = 0;
    // A missing row is not refused yet. An unknown code on a subsystem without devices or children
    // therefore succeeds with a count of 0.
    const gather_kind* kind = gather_kind_of(code);
    auto slot = [&](int32_t i) {
        // Computes the byte offset by hand because the array is untyped: with 40-byte records,
        // index 3 lies 120 bytes in. The row is read only when there is an array, and the callers
        // below have checked it by then.
        return records ? static_cast<char*>(records) + size_t(i) * kind->record_size : nullptr;
    };
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        // This code gathers nothing from the devices, but a subsystem with children still has it
        // refused in the loop below, since it has no row.
        if (code == DB_GET_VOLT_SENSORS)
            break;
        if (!kind)
            return unsupported_gather(code);
        i2c_dev* dev = subsys->i2c_devs_list[i];
        if (kind->capable(dev) != TAVIK_OK)
            continue;
        if (records) {
            // Room counts only when records are written, and a device without the capability never
            // uses any of it.
            if (*count >= room) {
                TAVIK_LOG_D("st_gen_get_all: no room after %d records\n", *count);
                return TAVIK_ERROR;
            }
            kind->fill(dev, slot(*count), read_now, kind->getter_name);
        }
        ++*count;
    }
    for (int32_t i = 0; subsys->subsystems_list && i < subsys->num_of_subsystems; ++i) {
        // Also refuses a code whose row is not served in children, such as
        // DB_GET_POWER_CONSUMRES_FAE. The subsystem's own devices are gathered by then, and the
        // count still covers them.
        if (!kind || !kind->children)
            return unsupported_gather(code);
        int32_t child_count = 0;
        // The child gets the address of the next free record and the room that is left, so the
        // result has no gaps between subsystems.
        tavik_status rc = st_gen_get_all(subsys->subsystems_list[i], slot(*count), &child_count, read_now,
                                         code, room - *count);
        *count += child_count;
        CHECK_RC(rc);
    }
    return TAVIK_OK;
}

// This and the wrappers below tie a record type to its code. The pointer loses its type in
// st_gen_get_all, so it must be the type named in that code's table row.
tavik_status st_get_all_temp(subsystem* subsys, temp_info* records, int32_t* count, int read_now,
                             int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_TEMP, room);
}
tavik_status st_get_all_voltage(subsystem* subsys, volt_info* records, int32_t* count, int read_now,
                                int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_VOLT, room);
}
tavik_status st_get_all_fans(subsystem* subsys, fan_speed_info* records, int32_t* count, int read_now,
                             int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_FAN_SPEED, room);
}
tavik_status st_get_all_power(subsystem* subsys, power_info* records, int32_t* count, int read_now,
                              int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_POWER, room);
}
// Uses the same record and getter as st_get_all_power; only the capability that selects the
// devices differs.
tavik_status st_get_all_power_consumers(subsystem* subsys, power_info* records, int32_t* count, int read_now,
                                        int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_POWER_CONSUMRES, room);
}
tavik_status st_get_all_fw_ver(subsystem* subsys, fw_ver_info* records, int32_t* count, int read_now,
                               int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_FW_VER, room);
}
tavik_status st_get_all_fit_min_ver(subsystem* subsys, fw_ver_info* records, int32_t* count, int read_now,
                                    int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_MIN_FIT_VER, room);
}
tavik_status st_get_all_alarms(subsystem* subsys, alarm_info* records, int32_t* count, int read_now,
                               int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_ALARM, room);
}
tavik_status st_get_all_battery_capacity(subsystem* subsys, battery_capacity_info* records, int32_t* count,
                                         int read_now, int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_BATTERY, room);
}
tavik_status st_get_all_battery_fw_ver(subsystem* subsys, dev_fw_ver_info* records, int32_t* count,
                                       int read_now, int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_BATTERY_FW_VER, room);
}
// Its table row has the same capability test and getter as the battery firmware one, so both
// select devices in the same way and the caller has to tell them apart.
tavik_status st_get_all_ps_fw_ver(subsystem* subsys, dev_fw_ver_info* records, int32_t* count, int read_now,
                                  int32_t room) {
    return st_gen_get_all(subsys, records, count, read_now, DB_GET_PS_FW_VER, room);
}

// ---- Sensor lists ----

tavik_status st_get_i2c_dev_volt_sensors(subsystem* subsys, i2c_dev* dev, uint32_t* count,
                                         sensor_info* sensors, uint32_t room) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev);
    CHECK_PARAM(count);
    return id_get_volt_sensors(dev, count, sensors, room);
}

tavik_status st_get_i2c_dev_same_type_sensors(subsystem* subsys, i2c_dev* dev, int kind, uint32_t* count,
                                              sensor_info* sensors, uint32_t room) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev);
    CHECK_PARAM(count);
    // The third kind is served by the power sensor list. An unknown kind returns without touching
    // the count or the array.
    switch (kind) {
    case SENSOR_KIND_VOLT:
        return id_get_volt_sensors(dev, count, sensors, room);
    case SENSOR_KIND_TEMP:
        return id_get_temp_sensors(dev, count, sensors, room);
    case SENSOR_KIND_CURR:
        return id_get_power_sensors(dev, count, sensors, room);
    default:
        return TAVIK_UNSUPPORTED_DEV;
    }
}

namespace {

tavik_status module_sensors(subsystem* subsys, int kind, uint8_t only_present, module_sensors_info* info,
                            const char* unnamed) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(info);
    // Returns success with the record untouched, so a caller that reads it afterwards has to clear
    // it first, as all_sensors does.
    if (only_present && !subsys->status.is_present)
        return TAVIK_OK;
    uint32_t n = 0;
    for (int32_t i = 0; subsys->i2c_devs_list && i < subsys->num_of_i2c_devs; ++i) {
        // Display data: a module with more devices than the record holds shows its first ones.
        if (n >= MODULE_SENSORS_DEVS)
            break;
        i2c_dev* dev = subsys->i2c_devs_list[i];
        // An unknown kind is not an error here: no device is listed, but the module's name and
        // alias are still filled in.
        if (kind < SENSOR_KIND_VOLT || kind > SENSOR_KIND_CURR)
            continue;
        // Writes straight into entry n, which becomes part of the result only when n moves on. A
        // device that answers with success but no sensors still takes an entry.
        tavik_status rc = st_get_i2c_dev_same_type_sensors(subsys, dev, kind, &info->num_of_sensors[n],
                                                           info->sensors[n], MODULE_SENSORS_PER_DEV);
        if (rc != TAVIK_OK) {
            // The entry is wiped because the next device reuses it. If the second of three devices
            // fails, entry 0 holds the first device and entry 1 the third.
            info->num_of_sensors[n] = 0;
            std::fill(std::begin(info->sensors[n]), std::end(info->sensors[n]), sensor_info{});
            continue;
        }
        info->devs[n].name = dev->dev_info.name;
        id_get_dev_hndl(dev, &info->devs[n].hndl);
        ++n;
    }
    info->num_of_devs = n;
    const char* name = subsys->slot.name;
    // The replacement applies to a null or an empty slot name, and only when the caller supplied
    // one; otherwise the slot name is passed on as it is, null included.
    info->module_name = unnamed && (!name || !*name) ? unnamed : name;
    info->module_alias = subsys->slot.alias;
    return TAVIK_OK;
}

tavik_status all_sensors(subsystem* subsys, int kind, uint8_t only_present, uint8_t* modules,
                         module_sensors_info* infos, uint32_t room, const char* unnamed) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(modules);
    CHECK_PARAM(infos);
    *modules = 0;
    // Must come before the first element is cleared, since with no room there is no element to
    // write.
    if (room == 0)
        return TAVIK_OK;
    // An absent module leaves its record untouched, so without this the device count tested below
    // would be whatever the caller's memory held.
    infos[0] = module_sensors_info{};
    module_sensors(subsys, kind, only_present, &infos[0], unnamed);
    if (infos[0].num_of_devs > 0)
        ++*modules;
    // Visits direct children only; module_sensors does not go further down.
    for (int32_t i = 0; subsys->subsystems_list && i < subsys->num_of_subsystems; ++i) {
        if (*modules >= room)
            break;  // display data: the modules that fit are shown
        // The position moves only for a module that lists a device, so an empty one is overwritten
        // by the next. Elements from the final count on may hold leftovers and are not part of the
        // result.
        module_sensors_info& next = infos[*modules];
        next = module_sensors_info{};
        CHECK_RC(module_sensors(subsys->subsystems_list[i], kind, only_present, &next, unnamed));
        if (next.num_of_devs > 0)
            ++*modules;
    }
    return TAVIK_OK;
}

}  // namespace

// Passes a replacement name, unlike the per-kind variant below, which keeps an unnamed slot as it
// is even for the voltage kind.
tavik_status st_get_module_volt_sensors(subsystem* subsys, uint8_t only_present, module_sensors_info* info) {
    return module_sensors(subsys, SENSOR_KIND_VOLT, only_present, info, "MGMT");
}

tavik_status st_get_module_same_type_sensors(subsystem* subsys, int kind, uint8_t only_present,
                                             module_sensors_info* info) {
    return module_sensors(subsys, kind, only_present, info, nullptr);
}

tavik_status st_get_all_volt_sensors(subsystem* subsys, uint8_t only_present, uint8_t* modules,
                                     module_sensors_info* infos, uint32_t room) {
    return all_sensors(subsys, SENSOR_KIND_VOLT, only_present, modules, infos, room, "MGMT");
}

tavik_status st_get_all_same_type_sensors(subsystem* subsys, int kind, uint8_t only_present, uint8_t* modules,
                                          module_sensors_info* infos, uint32_t room) {
    return all_sensors(subsys, kind, only_present, modules, infos, room, nullptr);
}

// ---- Relations ----

tavik_status st_get_dependent_subsystems(subsystem* subsys, uint32_t* hndl, int32_t* count) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(hndl);
    CHECK_PARAM(count);
    *count = 0;
    // The count is already 0 when this returns. Past this point it is 1 even if reading the handle
    // then fails, so the status has to be checked too.
    if (!subsys->dependent)
        return TAVIK_UNSUPPORTED_SUBSYS;
    *count = 1;
    return st_get_subsystem_hndl(subsys->dependent, hndl);
}

// Follows the link opposite to st_get_dependent_subsystems. There is at most one such subsystem,
// so no count is returned.
tavik_status st_get_depending_subsystem(subsystem* subsys, uint32_t* hndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(hndl);
    if (!subsys->depended_on)
        return TAVIK_UNSUPPORTED_SUBSYS;
    return st_get_subsystem_hndl(subsys->depended_on, hndl);
}

tavik_status st_get_subsystem_alert_device(subsystem* subsys, uint32_t* dhndl) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dhndl);
    // A module without an alert device is reported as unsupported, and the caller's handle is left
    // unwritten.
    if (!subsys->alert_dev)
        return TAVIK_UNSUPPORTED_DEV;
    return id_get_dev_hndl(subsys->alert_dev, dhndl);
}

tavik_status st_get_ports_reset_gpio_name(subsystem* subsys, const char** name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(name);
    // The expander pointer is passed on without a test of its own, so the device layer's answer
    // for a missing device becomes this function's answer.
    return id_get_hier_name(subsys->qsfp_res_gp, name);
}
