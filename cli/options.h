#pragma once

// The option words of tavik's command line and what they set.

#include <cstdint>

// Options and switches of one command line.
struct cli_options {
    const char* main_path = "/dev/i2c-1";
    const char* second_path = "/dev/i2c-0";
    const char* module = nullptr;
    int32_t flags = 0;         // the open flags (MI_OPEN_*)
    int32_t system_type = 65;  // detect from the system EEPROM
    uint8_t refresh = 0;
    uint8_t reset_switches = 0;
    uint8_t ha_run = 0;
    uint8_t system_given = 0;
    uint8_t subsystem_given = 0;
    uint8_t no_bus_device = 0;
    uint8_t without_modules = 0;
    uint8_t debug_int = 0;
    uint8_t dont_close = 0;
};

// The scan goes on to the command word.
constexpr int CLI_GO_ON = -1;

// Scans the option words from argv[1] while they begin with '-'. Returns CLI_GO_ON with
// `next` at the command word (argc when there is none), or the exit status when an option
// ends the run (-h and -v: 0, after their text; a bad option: 1, after its message).
int cli_parse_options(int argc, char** argv, cli_options& opt, int& next);
