// Tables shared by several boards, as the boards document them: the management-slot rows,
// the first PMBus power-supply attribute table, the battery-test stages, the watchdog maps
// and the ADM1191 power-monitor row.

#include "power/sbs_bbu.h"
#include "tree/catalogue/data.h"

// Main switch address, display name, main spine, side, geographical address.
const mgmt_slot_row g_mgmt_slots_by_addr[2] = {
    {0x77, "MGMT1", "S01", 2, 0x25},
    {0x76, "MGMT2", "S02", 3, 0x26},
};

const mgmt_slot_row g_mgmt_slots_by_geo[2] = {
    {0xFF, "MGMT1", "S01", 2, 0x25},
    {0xFF, "MGMT2", "S02", 3, 0x26},
};

// The low bits of an access word (0x1, 0x2, 0x40) belong to the supply's chip driver.
const sysfs_attr_row g_pmbus_ps_attrs_1[22] = {
    attr_group(119),
    attr_raw_rail(0x2f, SYSFS_ACC_RAW | 0x1, 139, 2, 12, 1, "vout 12V"),
    attr_raw(0x22, SYSFS_ACC_RAW | 0x1, 140, 2, "READ_IOUT", ATTR_SHOWN),
    attr_raw(0x12, SYSFS_ACC_RAW | 0x1, 151, 2, "READ_PIN", ATTR_SHOWN),
    attr_raw(0x1, SYSFS_ACC_RAW | 0x1, 136, 2, "READ_VIN", ATTR_SHOWN),
    attr_raw(0xb, SYSFS_ACC_RAW | 0x1, 137, 2, "READ_IIN", ATTR_SHOWN),
    attr_raw(0x29, SYSFS_ACC_RAW | 0x1, 150, 2, "READ_POUT", ATTR_SHOWN),
    attr_raw(0x45, SYSFS_ACC_RAW | 0x1, 141, 2, "PS-Temp", ATTR_SHOWN),
    attr_value(0x47, 1, "PS-Temp-max", ATTR_SHOWN),
    attr_value(0x49, 1, "PS-Temp-crit", ATTR_SHOWN),
    attr_value(0x4b, 1, "PS-High-Alarm", ATTR_SHOWN),
    attr_value(0x4d, 1, "PS-Crit-Alarm", ATTR_SHOWN),
    attr_value(0x4e, 1, "PS-FAN-RPM", ATTR_SHOWN),
    attr_raw(0x4f, SYSFS_ACC_RAW_PEC | 0x3, 59, 2, "PS-FAN-RPM", ATTR_SHOWN),
    attr_value(0x50, 1, "PS-FAN-alarm", ATTR_SHOWN),
    attr_value(0x51, 1, "PS-FAN-fault", ATTR_SHOWN),
    attr_raw(0x52, 0x41, 0, 0, "PS-Manufacturer", ATTR_NO_READING),
    attr_raw(0x53, 0x41, 0, 0, "PS-PN", ATTR_NO_READING),
    attr_raw(0x54, 0x41, 0, 0, "PS-SN", ATTR_NO_READING),
    attr_raw(0x55, 0x41, 0, 0, "PS-Rev", ATTR_NO_READING),
    attr_raw(0x56, 0x41, 0, 0, "PS-Date", ATTR_NO_READING),
    attr_end(),
};

namespace {
constexpr bbu_stage_action NO_ACTION = {0, 0, 0, 0, 0xFF};
constexpr bbu_stage_cond stage(bbu_stage_action write, bbu_stage_action readback, bbu_stage_action fault,
                               uint32_t period_us, uint32_t polls) {
    return bbu_stage_cond{130, 1, 0x20, 0, 0x20, write, readback, fault, period_us, polls};
}
}  // namespace

// Attribute files of the smart-battery driver: 0x49 battery_config, 0x4a battery_status,
// 0x4c self_test_time, 0x4f gauge_access. The charge stage waits for Testing_Mode and
// Charging (0x0081), as the discharge stage waits for Testing_Mode and Discharging; the
// read-backs of the two "test done" stages can never match, so those stages end by their
// handler, their fault pattern or their poll budget.
const bbu_test_stage g_bbu_test_stages[BBU_TEST_STAGES] = {
    {3, nullptr, stage({0xD2, 0x7FFF, 2, 0x8000, 0x49}, NO_ACTION, NO_ACTION, 50000, 5),
     "BBU set Enhanced Mode to 1"},
    {3, nullptr, stage({0xD2, 0x0000, 1, 0x0000, 0x4C}, NO_ACTION, NO_ACTION, 50000, 5),
     "BBU set self-test time to 0"},
    {3, nullptr,
     stage({0xD2, 0xFFF8, 2, 0x0003, 0x49}, {0xD3, 0x0082, 2, 0x0082, 0x4A}, NO_ACTION, 100000, 20),
     "BBU config enable discharge"},
    {3, sbs_bbu_discharge_handler,
     stage(NO_ACTION, {0xD2, 0xFFEF, 2, 0x0010, 0x4A}, {0xD2, 0x0008, 2, 0x0008, 0x4A}, 60000000, 180),
     "BBU config discharge test done"},
    {3, nullptr, stage({0xD8, 0xFFFC, 2, 0x0001, 0x4F}, NO_ACTION, NO_ACTION, 0, 0),
     "BBU mask enable charge"},
    {3, nullptr,
     stage({0xD2, 0xFFF8, 2, 0x0001, 0x49}, {0xD3, 0x0081, 2, 0x0081, 0x4A}, NO_ACTION, 100000, 20),
     "BBU config enable charge"},
    {3, sbs_bbu_charge_handler,
     stage(NO_ACTION, {0xD2, 0xFFEF, 2, 0x0010, 0x4A}, {0xD2, 0x0008, 2, 0x0008, 0x4A}, 60000000, 180),
     "BBU config charge test done"},
};

// Every watchdog sits in the board CPLD whose device id is 0x2B.
const wd_map g_wd_map_single = {1, 3, 1, 0x00008311, {0x2B, 0x2B, 0x2B, 0x2B}};
const wd_map g_wd_map_quad = {1, 3, 4, 0x000083FF, {0x2B, 0x2B, 0x2B, 0x2B}};

// Address 0x3F, voltage and current converted continuously in the 26.52 V range, alert on
// the threshold, a 12 V rail through 1 mOhm.
const adm1191_info g_adm1191_info[1] = {
    {0x3F, 0x05, 0x06, 0x3E, 0x00, 12.0, 0.001, 1},
};
