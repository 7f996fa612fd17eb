#pragma once

// The command vocabulary of the front end: the command table, the show table, the one
// lookup that runs a row's handler, and the small name tables the handlers print with.

#include <cstdint>

#include "common/status.h"

using cmd_handler = tavik_status (*)(int argc, char** argv);

struct cmd_row {
    int32_t id;
    const char* name;
    cmd_handler handler;  // null for a row that has no action
    const char* help;
};

constexpr int CMD_TABLE_ROWS = 50;
constexpr int SHOW_TABLE_ROWS = 26;
extern const cmd_row g_cmd_table[CMD_TABLE_ROWS];
extern const cmd_row g_show_table[SHOW_TABLE_ROWS];

// Runs the handler of the first row named `word` with argc/argv unchanged. A word that is
// not in the table, or whose row has no handler, prints the unknown-word line and gives 1.
tavik_status dispatch_by_name(const char* kind, const cmd_row* table, int rows, const char* word, int argc,
                              char** argv);

int tps_status_index(int status);
const char* tps_status_name(int index);
const char* unit_suffix_name(int code);
