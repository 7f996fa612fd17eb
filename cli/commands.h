#pragma once

// The handlers of the command and show tables. Each takes the word count and the words
// (argv[0] is its own word) and returns 0, 1 for a command-line error, or the status of the
// failing operation.

#include "common/status.h"

#define TAVIK_CMD(name) tavik_status name(int argc, char** argv)

// The reports of the management interface carry some of the same names with other
// arguments; the front end's handlers live apart from them.
namespace cli {

// ---- Commands ----
// `show <what> [args]`: the show table's handler sees <what> as its argv[0].
TAVIK_CMD(cmd_show);
TAVIK_CMD(cmd_q);
TAVIK_CMD(cmd_p);
TAVIK_CMD(cmd_init_gpio);
TAVIK_CMD(cmd_set_gpio);
TAVIK_CMD(cmd_set_fan);
TAVIK_CMD(cmd_set_power);
TAVIK_CMD(cmd_set_led);
TAVIK_CMD(mgmt_boot);
TAVIK_CMD(cmd_reset_i2cx);
TAVIK_CMD(cmd_ha);
TAVIK_CMD(cmd_reset_spine);
TAVIK_CMD(cmd_hw_reset);
TAVIK_CMD(cmd_set_quenta);
TAVIK_CMD(cmd_get_quenta);
TAVIK_CMD(cmd_get_quenta_int);
TAVIK_CMD(cmd_write_quenta);
TAVIK_CMD(cmd_read_quenta);
TAVIK_CMD(cmd_set_cpld);
TAVIK_CMD(cmd_get_cpld);
TAVIK_CMD(cmd_set_cpld_upgrade);
TAVIK_CMD(prepare_hw_test_functional);
TAVIK_CMD(cmd_is_bus_stuck);
TAVIK_CMD(cmd_bus_reset);
TAVIK_CMD(cmd_irq_handler_debug);
TAVIK_CMD(cmd_refresh_handler_debug);
TAVIK_CMD(cmd_wd_handler_debug);
TAVIK_CMD(cmd_ha_loop_debug);
TAVIK_CMD(cmd_qv);
TAVIK_CMD(cmd_qt);
TAVIK_CMD(cmd_qa);
TAVIK_CMD(cmd_query_alarm_all);
TAVIK_CMD(cmd_mockup_gen);
TAVIK_CMD(cmd_all_batteries_test);
TAVIK_CMD(cmd_battery_test);
TAVIK_CMD(get_reset_cause);
TAVIK_CMD(cmd_assert_reset_signal);
TAVIK_CMD(cmd_cpld_update);
TAVIK_CMD(bios_update);
TAVIK_CMD(cmd_check_disks);
TAVIK_CMD(set_battery_charge);
TAVIK_CMD(set_battery_charge_mask);
TAVIK_CMD(set_battery_charge_rate);
TAVIK_CMD(cmd_set_battery);
TAVIK_CMD(cmd_get_battery_design);
TAVIK_CMD(cmd_ps_health);
TAVIK_CMD(cmd_burn_device);
TAVIK_CMD(cmd_sys_pwr_cycle);
TAVIK_CMD(store_show_chassis_fru);

// ---- show sub-commands ----
TAVIK_CMD(show_devs);
TAVIK_CMD(show_temp);
TAVIK_CMD(show_volt);
TAVIK_CMD(show_volt_sensors);
TAVIK_CMD(show_sensors);
TAVIK_CMD(show_modules);
TAVIK_CMD(show_fans);
TAVIK_CMD(show_power);
TAVIK_CMD(show_fw_ver);
TAVIK_CMD(show_leds);
TAVIK_CMD(show_inventory);
TAVIK_CMD(show_fru);
TAVIK_CMD(show_mac_grp);
TAVIK_CMD(show_health);
TAVIK_CMD(show_cpld_ver);
TAVIK_CMD(show_cpld_pn);
TAVIK_CMD(cmd_show_tps_status);
TAVIK_CMD(show_tps_ver);
TAVIK_CMD(show_cpu_temp);
TAVIK_CMD(show_bios_ver);
TAVIK_CMD(show_me_ver);
TAVIK_CMD(show_battery);
TAVIK_CMD(show_refresh);
TAVIK_CMD(show_battery_ver);
TAVIK_CMD(show_ps_ver);
TAVIK_CMD(show_all);

}  // namespace cli

#undef TAVIK_CMD
