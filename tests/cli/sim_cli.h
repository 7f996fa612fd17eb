#pragma once

// A simulated chassis for whole command lines: the front end runs in-process as tavik-sim runs
// it for that system (-no_fru_detect -s SYSTEM), on a chassis that keeps its state between
// runs, and a golden file name for each command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace tavik::test {

struct SimCli {
    explicit SimCli(std::string name, const sim::ChassisOptions& options = {}) : system(std::move(name)) {
        EXPECT_TRUE(sim::build_chassis(s.sim, sim::chassis_type(system), chassis, options)) << system;
    }
    CliResult run(std::vector<std::string> words) {
        words.insert(words.begin(), {"-no_fru_detect", "-s", system});
        return run_cli(words);
    }
    // As tavik-sim runs without -s: the system found from the chassis' EEPROMs.
    CliResult run_detected(const std::vector<std::string>& words) { return run_cli(words); }
    // "<system>/sim_<words joined by _>.stdout": a device name without its leading slash, the
    // other slashes and blanks as "_".
    std::string golden(const std::vector<std::string>& words) const {
        std::string name = system + "/sim";
        for (const std::string& w : words) {
            name += '_';
            for (size_t i = 0; i < w.size(); ++i) {
                if (i == 0 && w[i] == '/')
                    continue;
                name += (w[i] == ' ' || w[i] == '/') ? '_' : w[i];
            }
        }
        return name + ".stdout";
    }
    // Runs the words and compares the whole output with their golden file.
    void expect(const std::vector<std::string>& words, int status = 0) {
        const CliResult r = run(words);
        EXPECT_EQ(r.status, status) << golden(words) << "\n" << r.out;
        expect_golden(golden(words), r.out);
    }
    template <class Chip>
    std::shared_ptr<Chip> chip(const std::string& hier_name) {
        return std::dynamic_pointer_cast<Chip>(chassis.chips.at(hier_name));
    }

    sim::SimScope s;
    sim::Chassis chassis;
    std::string system;
};

}  // namespace tavik::test
