#pragma once

// The front end: tavik_main runs one command line, and the state it owns while it runs,
// which the command handlers read (the handle, the main stream, the selected module).

#include <cstddef>
#include <cstdint>

#include "common/status.h"

struct bus_stream;
struct mi_handle;

constexpr uint32_t CLI_WHOLE_SYSTEM = 255;

struct cli_state {
    bus_stream* mfile = nullptr;
    bus_stream* mfile2 = nullptr;
    mi_handle* handle = nullptr;
    uint32_t selected_shndl = CLI_WHOLE_SYSTEM;
    uint8_t selected = 0;
    int32_t no_lock = 1;
    int lock_fd = -1;
    // --dryrun: the commands that would change the machine, and the loops that would watch it,
    // say so instead; the loops have no handle to ask.
    uint8_t dry_run = 0;
};

// The one instance; tavik_main sets it anew at each call.
extern cli_state g_cli;

// Runs one command line and returns its exit status. Restores the signal dispositions and
// the signal mask it changed before it returns.
int tavik_main(int argc, char** argv);

// Exclusion between tavik processes: 0 locked (or locking is off), 1 still busy after all
// attempts, -1 when flock fails otherwise.
int lock_process(int fd);
int unlock_process(int fd);

int print_usage(const char* prog);
int print_short_usage(const char* prog);
void format_version_line(char* buf, size_t size, const char* prog, const char* version);
void print_version(const char* prog, const char* version);

// The system type of a `-s` name (case ignored); -1 when there is none.
int32_t cli_system_type_by_name(const char* name);
// The first `-s` name of a system type; null when it has none.
const char* cli_system_name(int32_t type);
// The same for a `-st` board name.
int32_t cli_subsystem_type_by_name(const char* name);

// SIGINT, SIGTERM and SIGHUP outside a firmware command: the line, then the end of the
// process with status 0.
void ctrl_c_handler(int sig);
