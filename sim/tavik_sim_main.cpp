// tavik on a simulated chassis: the front end as the tests run it, with the system chosen by
// TAVIK_SIM_SYSTEM and, with TAVIK_SIM_STATS=1, what the command asked of the hardware. With
// --master-mode-force the chassis is one whose platform leaves the switch ASICs' kernel
// clients to tavik.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/front_end.h"
#include "sim/chassis.h"
#include "sim/hwtest_module.h"
#include "sim/sim_host.h"

int main(int argc, char** argv) {
    using namespace tavik::sim;
    const char* value = getenv("TAVIK_SIM_SYSTEM");
    std::string system = value ? value : "";
    int32_t type = chassis_type(system);
    // Run as the chassis' I2C master, tavik makes the switch ASICs' kernel clients itself.
    ChassisOptions options;
    for (int i = 1; i < argc; ++i)
        options.master_mode = options.master_mode || strcmp(argv[i], "--master-mode-force") == 0;
    // The simulated chassis lives as long as the process: taking its thousands of files and
    // chip models apart one by one would cost more than many a command.
    static SimHost& sim = *new SimHost;
    static Chassis& chassis = *new Chassis;
    // Only the totals are reported: the logs of transfers, port accesses and sleeps need not be
    // kept.
    sim.set_log_limit(0);
    if (type < 0 || !build_chassis(sim, type, chassis, options)) {
        fprintf(stderr,
                "tavik-sim: no simulated chassis for %s (every system the catalogue builds has one)\n",
                system.c_str());
        return 1;
    }
    // The hardware-test kernel module is installed but not loaded, as on a switch.
    HwtestModule hwtest(sim);
    int status = 0;
    {
        tavik::ScopedHost guard(sim);
        status = tavik_main(argc, argv);
    }
    fflush(stdout);
    const char* stats = getenv("TAVIK_SIM_STATS");
    if (stats && strcmp(stats, "1") == 0) {
        fprintf(stderr, "tavik-sim: i2c transfers %zu, port accesses %zu, sleeps %zu\n", sim.transfer_count(),
                sim.port_access_count(), sim.sleep_count());
    }
    return status;
}
