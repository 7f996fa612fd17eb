#pragma once

// Commands that work on the raw buses before the management interface is opened, so they
// still serve when the tree cannot be built.

#include "common/status.h"

struct bus_stream;

tavik_status cmd_scan(bus_stream* mfile);
tavik_status test_i2c_perf(bus_stream* mfile);
// `second` is null when tavik runs on a bus other than the default one.
tavik_status cmd_reset_i2c(bus_stream* second);
// parse_fru file <path> | num_file <path> | dev <address> <width>
tavik_status parse_fru(int argc, char** argv);
