#pragma once

// The catalogue's tables as the look-ups in tree/catalogue.cpp see them. The given rows of
// the boards live in tree/catalogue/<family>.cpp and tree/catalogue/common.cpp; the tables
// that fill in what the boards' documents leave open (pins, registers, monitors, attribute
// tables, interrupt maps) live in tree/catalogue/filled_<family>.cpp.

#include <cstddef>

#include "common/enums.h"
#include "tree/catalogue.h"

// Marks a value of our own making in an otherwise documented row.
#define OWN(x) (x)

// ---- Attribute rows of kernel-driven chips ----

// Show flags of an attribute row: a reading the reports list, a reading they leave out, and
// a row that is no reading at all (identity texts, control registers, group and end rows).
constexpr uint32_t ATTR_SHOWN = 0x1;
constexpr uint32_t ATTR_UNLISTED = 0x2;
constexpr uint32_t ATTR_NO_READING = 0x8000;

// Stands in the value fields of a row that has no such value.
constexpr double ATTR_NO_VALUE = 1048575.0;

// Opens the group of the devices whose id has `key` as its low byte.
constexpr sysfs_attr_row attr_group(uint8_t key) {
    return {SYSFS_ATTR_GROUP, 0, 0, 0, 0, double(key), 10, 1, 0, "", ATTR_NO_READING, 0};
}
constexpr sysfs_attr_row attr_end() {
    return {SYSFS_ATTR_END, 0, 0, 0, 0, ATTR_NO_VALUE, ATTR_NO_VALUE, 1, 0, "", ATTR_NO_READING, 0};
}

// A rail watched within 5 % of its nominal voltage. The limits are worked out in units of
// 0.1 mV, so that they are the same doubles as the decimal values written out.
constexpr double rail_limit(double nominal, int percent) {
    long units = static_cast<long>(nominal * 10000 + 0.5);
    return static_cast<double>(units * percent / 100) / 10000;
}
constexpr sysfs_attr_row attr_raw_rail(uint32_t id, uint32_t acc, uint8_t offset, uint8_t length,
                                       double nominal, double scale, const char* alias) {
    return {id,    acc, offset, length,     nominal, rail_limit(nominal, 95), rail_limit(nominal, 105),
            scale, 0,   alias,  ATTR_SHOWN, 0};
}
// A rail read from the chip's hwmon file.
constexpr sysfs_attr_row attr_rail(uint32_t id, double nominal, double scale, const char* alias) {
    return attr_raw_rail(id, 0x1, 0, 0, nominal, scale, alias);
}
// A rail with limits of its own.
constexpr sysfs_attr_row attr_bounds(uint32_t id, uint32_t acc, uint8_t offset, uint8_t length, double expect,
                                     double min, double max, const char* alias) {
    return {id, acc, offset, length, expect, min, max, 1, 0, alias, ATTR_SHOWN, 0};
}
// A value without limits: from the chip's hwmon file, or by the access flags given.
constexpr sysfs_attr_row attr_value(uint32_t id, double scale, const char* alias, uint32_t show) {
    return {id, 0x1, 0, 0, ATTR_NO_VALUE, ATTR_NO_VALUE, ATTR_NO_VALUE, scale, 0, alias, show, 0};
}
constexpr sysfs_attr_row attr_raw(uint32_t id, uint32_t acc, uint8_t offset, uint8_t length,
                                  const char* alias, uint32_t show, double scale = 1) {
    return {id, acc, offset, length, ATTR_NO_VALUE, ATTR_NO_VALUE, ATTR_NO_VALUE, scale, 0, alias, show, 0};
}

// ---- Given rows ----

extern const subsystem_slot g_slots_19[73];
extern const subsystem_slot g_slots_20[38];
extern const subsystem_slot g_slots_21[27];
extern const subsystem_slot g_slots_22[17];
extern const subsystem_slot g_slots_29[9];
extern const subsystem_slot g_slots_32[5];
extern const subsystem_slot g_slots_33[5];
extern const i2c_dev_desc g_devs_32[3];
extern const i2c_dev_desc g_devs_36[21];
extern const i2c_dev_desc g_devs_45[2];
extern const i2c_dev_desc g_devs_49[15];
extern const i2c_dev_desc g_devs_50[16];
extern const i2c_dev_desc g_devs_52[3];
extern const subsystem_slot g_slots_36[7];
extern const subsystem_slot g_slots_37[9];
extern const subsystem_slot g_slots_51[7];
extern const subsystem_slot g_slots_52[1];
extern const subsystem_slot g_slots_54[1];
extern const subsystem_slot g_slots_55[1];
extern const subsystem_slot g_slots_59[9];
extern const subsystem_slot g_slots_61[1];
extern const i2c_dev_desc g_devs_56[13];
extern const i2c_dev_desc g_devs_58[3];
extern const i2c_dev_desc g_devs_59[1];
extern const i2c_dev_desc g_devs_60[3];
extern const i2c_dev_desc g_devs_62[14];
extern const i2c_dev_desc g_devs_69[4];
extern const i2c_dev_desc g_devs_70[2];
extern const i2c_dev_desc g_devs_71[14];
extern const i2c_dev_desc g_devs_77[13];
extern const i2c_dev_desc g_devs_78[13];
extern const i2c_dev_desc g_devs_79[19];
extern const i2c_dev_desc g_devs_83[2];
extern const i2c_dev_desc g_devs_84[14];
extern const i2c_dev_desc g_devs_85[2];
extern const i2c_dev_desc g_devs_86[9];
extern const i2c_dev_desc g_devs_94[14];
extern const i2c_dev_desc g_devs_96[19];
extern const subsystem_slot g_slots_40[68];
extern const subsystem_slot g_slots_41[38];
extern const subsystem_slot g_slots_42[26];
extern const subsystem_slot g_slots_43[18];
extern const i2c_dev_desc g_devs_63[22];
extern const i2c_dev_desc g_devs_65[14];
extern const i2c_dev_desc g_devs_66[21];
extern const i2c_dev_desc g_devs_67[2];
extern const i2c_dev_desc g_devs_68[4];
extern const i2c_dev_desc g_devs_81[14];
extern const i2c_dev_desc g_devs_82[21];
extern const subsystem_slot g_slots_56[58];
extern const subsystem_slot g_slots_57[16];
extern const i2c_dev_desc g_devs_87[29];
extern const i2c_dev_desc g_devs_89[10];
extern const i2c_dev_desc g_devs_90[13];
extern const i2c_dev_desc g_devs_91[2];
extern const subsystem_slot g_slots_60[9];
extern const subsystem_slot g_slots_63[6];
extern const subsystem_slot g_slots_64[7];
extern const i2c_dev_desc g_devs_95[13];
extern const i2c_dev_desc g_devs_97[1];
extern const i2c_dev_desc g_devs_98[6];
extern const i2c_dev_desc g_devs_99[3];
extern const i2c_dev_desc g_devs_100[13];
extern const i2c_dev_desc g_devs_101[17];

extern const mgmt_slot_row g_mgmt_slots_by_addr[2];  // identified by the main switch address
extern const mgmt_slot_row g_mgmt_slots_by_geo[2];   // identified by the geographical address
extern const sysfs_attr_row g_pmbus_ps_attrs_1[22];
extern const bbu_test_stage g_bbu_test_stages[BBU_TEST_STAGES];
extern const wd_map g_wd_map_single;  // one watchdog
extern const wd_map g_wd_map_quad;    // four watchdogs
extern const adm1191_info g_adm1191_info[1];

// ---- Families ----

// Each fills the descriptor of a board type it knows (on a board of `parent_type`) and
// answers true; false for a type of another family.
bool fill_board_qd(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s);
bool fill_board_x86(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s);
bool fill_board_tolvek(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s);
bool fill_board_zm180(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s);
bool fill_board_comex(uint32_t type, uint32_t parent_type, subsystem_devs_info& d, board_settings& s);

bool fill_system_qd(uint32_t type, system_extra_info& d);
bool fill_system_x86(uint32_t type, system_extra_info& d);
bool fill_system_tolvek(uint32_t type, system_extra_info& d);
bool fill_system_zm180(uint32_t type, system_extra_info& d);
bool fill_system_comex(uint32_t type, system_extra_info& d);

// Table and count in one step.
template <class T, size_t N>
inline void set_table(const T*& table, uint32_t& count, const T (&rows)[N]) {
    table = rows;
    count = static_cast<uint32_t>(N);
}

// A table and its row count, for the board and chassis rows of the families.
template <class T>
struct table_ref {
    const T* rows = nullptr;
    uint32_t count = 0;
    constexpr table_ref() = default;
    template <size_t N>
    constexpr table_ref(const T (&r)[N]) : rows(r), count(static_cast<uint32_t>(N)) {}
};
template <class T>
inline void set_table(const T*& table, uint32_t& count, table_ref<T> ref) {
    table = ref.rows;
    count = ref.count;
}

// The row of `type` in a family's rows, or null.
template <class Row, size_t N>
constexpr const Row* row_of_type(const Row (&rows)[N], uint32_t type) {
    for (const Row& r : rows) {
        if (r.type == type)
            return &r;
    }
    return nullptr;
}
