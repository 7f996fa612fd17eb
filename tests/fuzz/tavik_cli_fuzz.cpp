// libFuzzer target over tavik's command line: argument vectors made of the words of the
// command and show tables, the options, the system and board names and typical arguments (or
// literal words), run as a dry run through tavik_main on a fresh simulated host. The service
// loops run one turn in the foreground.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cmd_tables.h"
#include "cli/front_end.h"
#include "cli/loops.h"
#include "sim/sim_host.h"
#include "tests/fuzz/argv_words.h"

namespace {

std::vector<std::string> vocabulary() {
    std::vector<std::string> v;
    for (const cmd_row& row : g_cmd_table)
        v.push_back(row.name);
    for (const cmd_row& row : g_show_table)
        v.push_back(row.name);
    for (int32_t type = 0; type < 128; ++type) {
        if (const char* name = cli_system_name(type))
            v.push_back(name);
    }
    const char* const others[] = {
        // Words the front end takes before the tables.
        "scan", "test_i2c", "parse_fru", "reset_i2c", "file", "num_file", "dev",
        // Options.
        "-d", "-pd", "-m", "-st", "-s", "--sleep-time", "-h", "-v", "-refresh", "-reset_switches",
        "--debug-int", "--initdpt", "-without_modules", "-sys_type", "-no_fru_detect", "-ha_run", "-use_int",
        "-prod_mode", "--master-mode-force", "-ignore_powered", "-ignore_modules", "-set_max_power",
        // Boards, modules and devices of the fixed and modular systems.
        "TOLVEK_LEAF", "TOLVEK_SPINE", "QUISSEL_SPINE", "DRAVIN_LEAF", "chassis", "all", "MGMT", "/S01",
        "S01", "/L01", "L01", "/L36", "/PS1", "PS1", "/FAN1", "FAN1", "/FAN", "/CPLD1_MGMT",
        "/S01/CPLD_MODULE", "/FRU_EEPROM", "FRU_EEPROM", "/KW", "/pwr-monitor", "/S01/asic1-volt-mon1",
        "/CPU Brd/CPU Core Sensor", "CPLD1", "PSU1", "FAN1_1", "QSFP1", "/CPLD_TOR", "/BBU1/controller",
        "/PS1/power-mon",
        // Values.
        "0", "1", "2", "3", "7", "8", "16", "100", "101", "255", "256", "-1", "0x0", "0x10", "0x51", "0xff",
        "0xffffffff", "4294967296", "99999999999999999999", "", "on", "off", "red", "green", "yellow",
        "amber", "blink", "charge", "discharge", "encharge", "low", "high", "master", "slave", "me", "params",
        "/tmp/img", "/dev/null"};
    for (const char* w : others)
        v.push_back(w);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> vocab = vocabulary();
    loop_set_turn_limit(1);
    tavik::sim::SimHost sim;
    tavik::ScopedHost guard(sim);
    std::vector<std::string> words = tavik::fuzz::words_of(data, size, vocab);
    // --dontclose leaves the tree to the process's end, which in process never comes.
    std::erase(words, "--dontclose");
    tavik::fuzz::Argv args({"tavik", "--dryrun"}, words);
    tavik_main(args.argc(), args.argv());
    return 0;
}
