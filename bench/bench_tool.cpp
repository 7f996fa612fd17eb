// The benchmark's helper: lists the systems the simulated chassis builds, and times commands
// against each other in paired runs (bench/run drives it).
//
//   bench_tool systems                       one line per system: its number and `-s` name
//   bench_tool paired N CMD... -- CMD...     N runs of each command, alternating; prints the
//                                            median wall times (ms), the median of the per-pair
//                                            ratios and each command's largest peak RSS (KB)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cli/front_end.h"
#include "sim/chassis.h"

extern char** environ;

namespace {

// Above every system number the catalogue knows.
constexpr int k_max_system = 128;

struct Run {
    double ms = 0;
    long max_rss_kb = 0;
};

// One run with its output thrown away; the child's own peak RSS comes from wait4.
bool run_once(char** argv, Run* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        fprintf(stderr, "bench_tool: cannot run %s: %s\n", argv[0], strerror(rc));
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    clock_gettime(CLOCK_MONOTONIC, &end);
    out->ms = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    out->max_rss_kb = usage.ru_maxrss;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int paired(int runs, char** a, char** b) {
    std::vector<double> ta, tb, ratio;
    long rss_a = 0, rss_b = 0;
    for (int i = 0; i < runs; ++i) {
        Run x, y;
        if (!run_once(a, &x) || !run_once(b, &y))
            return 1;
        ta.push_back(x.ms);
        tb.push_back(y.ms);
        ratio.push_back(x.ms / y.ms);
        rss_a = std::max(rss_a, x.max_rss_kb);
        rss_b = std::max(rss_b, y.max_rss_kb);
    }
    printf("%.2f %.2f %.2f %ld %ld\n", median(ta), median(tb), median(ratio), rss_a, rss_b);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "systems") == 0) {
        for (int system = 0; system < k_max_system; ++system)
            if (tavik::sim::chassis_type(std::to_string(system)) >= 0) {
                // A system without a `-s` name goes by its number.
                const char* name = cli_system_name(system);
                printf("%d %s\n", system, name ? name : std::to_string(system).c_str());
            }
        return 0;
    }
    if (argc >= 6 && strcmp(argv[1], "paired") == 0) {
        int split = 3;
        while (split < argc && strcmp(argv[split], "--") != 0)
            ++split;
        if (split > 3 && split + 1 < argc) {
            argv[split] = nullptr;
            return paired(atoi(argv[2]), argv + 3, argv + split + 1);
        }
    }
    fprintf(stderr, "usage: bench_tool systems | bench_tool paired N CMD... -- CMD...\n");
    return 2;
}
