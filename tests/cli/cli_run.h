#pragma once

// Runs tavik's front end in-process on the host in force and compares outputs with the
// golden files under fixtures/cli.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/front_end.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace tavik::test {

struct CliResult {
    int status;
    std::string out;
    tavik_debug_switches switches;  // as the run left them
    std::string err;
};

// The debug switches go back to what they were afterwards: parse_fru raises them for the
// rest of a real process.
inline CliResult run_cli(std::vector<std::string> words) {
    DebugLevel level(0);
    words.insert(words.begin(), "tavik");
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    sim::CapturedOutput capture;
    int status = tavik_main(int(argv.size()) - 1, argv.data());
    return {status, capture.out(), g_tavik_dbg, capture.err()};
}

// The run of a system named on the command line, as a dry run or on the host in force.
inline CliResult run_cli_on(const char* system, std::vector<std::string> words, bool dry_run = false) {
    words.insert(words.begin(), {"-no_fru_detect", "-s", system});
    if (dry_run)
        words.insert(words.begin(), "--dryrun");
    return run_cli(words);
}

inline std::string golden_path(const std::string& name) {
    return std::string(TAVIK_FIXTURES_DIR) + "/cli/" + name;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares the whole output with fixtures/cli/<name>; TAVIK_UPDATE_GOLDEN=1 rewrites the file.
inline void expect_golden(const std::string& name, const std::string& actual) {
    const std::string path = golden_path(name);
    const char* update = getenv("TAVIK_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream probe(path);
    ASSERT_TRUE(probe.good()) << "missing golden file " << path << " (TAVIK_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(read_text(path), actual) << "differs from " << path;
}

}  // namespace tavik::test
