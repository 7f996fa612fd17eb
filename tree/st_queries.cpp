#include "tree/st_queries.h"

#include <cstring>

#include "access/i2c_dev.h"
#include "common/log.h"
#include "tree/catalogue.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"
#include "tree/subsystem.h"

namespace {

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

tavik_status unsupported_code(uint32_t code) {
    TAVIK_LOG_E("Unsupported database access: %d\n", code);
    return TAVIK_INT_ERROR;
}

bool names_equal(const char* a, const char* b) {
    return a && b && strcmp(a, b) == 0;
}

}  // namespace

tavik_status st_access_db(subsystem* subsys, void* result, int32_t* count, const char* name, uint32_t code) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(count);
    const char* code_name = text_or_empty(db_access_name(code));
    TAVIK_LOG_D("st_access_db:  db_access = %s, hier_name = %s, subsystem = %s, num_of_devs = %d\n",
                code_name, text_or_empty(name), text_or_empty(subsys->hier_name), *count);
    const bool find = code == DB_FIND_DEV || code == DB_FIND_INT_DEV || code == DB_FIND_INT_SUBSYSTEM;
    if (!result && (code == DB_FIND_DEV || code == DB_FIND_INT_DEV)) {
        TAVIK_LOG_D("st_access_db: result = NULL with db_access num %d\n", code);
        return TAVIK_INT_ERROR;
    }
    if (find)
        CHECK_PARAM(name);
    *count = 0;
    if ((subsys->num_of_i2c_devs > 0 && !subsys->i2c_devs_list) ||
        (subsys->num_of_subsystems > 0 && !subsys->subsystems_list)) {
        TAVIK_LOG_E("st_access_db: i2c_devs_list or subsystems_list -> NULL !!");
        return TAVIK_INT_ERROR;
    }

    for (int32_t i = 0; i < subsys->num_of_i2c_devs; ++i) {
        i2c_dev* dev = subsys->i2c_devs_list[i];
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
            if (names_equal(dev->dev_info.name, name)) {
                *static_cast<i2c_dev**>(result) = dev;
                return TAVIK_OK;
            }
            break;
        case DB_FIND_INT_SUBSYSTEM:
            break;
        default:
            return unsupported_code(code);
        }
    }

    for (int32_t i = 0; i < subsys->num_of_subsystems; ++i) {
        subsystem* child = subsys->subsystems_list[i];
        if (!child)
            continue;
        switch (code) {
        case DB_FIND_DEV: {
            i2c_dev* dev = nullptr;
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
                if (!result) {
                    TAVIK_LOG_E("%s: result = NULL with db_access num %d, subsystem %s\n", __func__, code,
                                name);
                    return TAVIK_INT_ERROR;
                }
                *static_cast<subsystem**>(result) = child;
                return TAVIK_OK;
            }
            break;
        default:
            return unsupported_code(code);
        }
    }

    if (find) {
        TAVIK_LOG_D("st_access_db:  db_access = %s Failed, subsystem: %s, hier_name = %s\n", code_name,
                    text_or_empty(subsys->hier_name), name);
        return TAVIK_NOT_EXIST_DEV;
    }
    return TAVIK_OK;
}

tavik_status st_db_find_dev(subsystem* subsys, const char* hier_name, i2c_dev** dev) {
    int32_t count = 0;
    return st_access_db(subsys, dev, &count, hier_name, DB_FIND_DEV);
}

tavik_status st_db_find_int_dev(subsystem* subsys, const char* name, i2c_dev** dev) {
    CHECK_PARAM(subsys);
    const char* lookup = name;
    // The open finds the board's own devices before system detection sets the record's
    // byte, so a CPLD-managed board type counts as well.
    if (subsys->has_cpld_mgmt || st_is_cpld_managed_type(subsys->slot.subsystem_type)) {
        const char* carrier = nullptr;
        if (st_convert_device_name(subsys, name, &carrier) == TAVIK_OK && carrier)
            lookup = carrier;
    }
    int32_t count = 0;
    return st_access_db(subsys, dev, &count, lookup, DB_FIND_INT_DEV);
}

tavik_status st_find_subsystem(subsystem* subsys, const char* slot_name, subsystem** child) {
    int32_t count = 0;
    return st_access_db(subsys, child, &count, slot_name, DB_FIND_INT_SUBSYSTEM);
}

tavik_status st_find_fru_eeprom_devs(subsystem* subsys) {
    CHECK_PARAM(subsys);
    i2c_dev* dev = nullptr;
    tavik_status rc = st_db_find_int_dev(subsys, "FRU_EEPROM", &dev);
    if (rc != TAVIK_OK)
        rc = st_db_find_int_dev(subsys, "power-mon", &dev);
    if (rc == TAVIK_NOT_EXIST_DEV)
        dev = nullptr;
    else
        CHECK_RC(rc);
    subsys->fru_eeprom = dev;
    if (st_db_find_int_dev(subsys, "FRU_EEPROM_CUSTOM", &dev) == TAVIK_OK)
        subsys->custom_fru_eeprom = dev;
    return TAVIK_OK;
}

tavik_status st_convert_device_name(subsystem* subsys, const char* name, const char** dev_name) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(dev_name);
    *dev_name = nullptr;
    CHECK_PARAM(name);
    const size_t len = strlen(name);
    for (uint32_t i = 0; subsys->gpio_grp_map && i < subsys->num_of_gpio_grp; ++i) {
        const gpio_group_map& row = subsys->gpio_grp_map[i];
        if (row.group && strncmp(row.group, name, len) == 0) {
            *dev_name = row.dev;
            TAVIK_LOG_D("%s %s\n", name, text_or_empty(row.dev));
            return TAVIK_OK;
        }
    }
    return TAVIK_UNSUPPORTED_DEV;
}
