#include "sim/host_platform.h"

namespace tavik::sim {

void add_host_platform(SimHost& host, const HostPlatformReadings& r) {
    host.add_dir("/tmp");
    host.set_shell("dmidecode -t 4 | grep 'Core Count'", 0,
                   "\tCore Count: " + std::to_string(r.cores) + "\n");
    host.add_dir(k_coretemp_hwmon);
    const std::string dir = k_coretemp_hwmon;
    host.add_file(dir + "/temp1_crit", std::to_string(r.crit_mc) + "\n");
    host.add_file(dir + "/temp1_max", std::to_string(r.max_mc) + "\n");
    host.add_file(dir + "/temp1_input", std::to_string(r.package_mc) + "\n");
    for (int core = 0; core < r.cores; ++core)
        host.add_file(dir + "/temp" + std::to_string(core + 2) + "_input",
                      std::to_string(r.first_core_mc + 1000 * core) + "\n");

    host.set_shell("/opt/tms/bin/dmidecode -t0 | grep -m1 Version | awk '{print $2}'", 0, "5.11\n");
    host.set_shell("/opt/tms/bin/dmidecode -t2 | grep -m1 Version | awk '{$1=\"\"; print $0}' | cut -b 2-", 0,
                   "A6 0ABZS017\n");
    host.set_shell(
        "/opt/tms/bin/dmidecode -t11 | grep -m1 'String 1:' | awk '{$1=\"\"; $2=\"\";print $0}' | cut -b 3-",
        0, "O.E.M build\n");
    host.set_shell("/opt/tms/bin/dmidecode -t0 | grep -m1 'Release Date' | awk '{print $3}'", 0,
                   "07/18/2022\n");
    host.set_program("/etc/init.d/bios_version.sh", 0, "ME version: 11.8.50.3425\n");
    host.set_program("/opt/tms/bin/bios_update.sh", 0);

    host.set_program("/opt/tms/bin/check_disk_number.sh", 0, "Disk count: 1 Disk list: sda\n");
    host.set_program(
        "/opt/tms/bin/check_disk_health.sh", 0,
        "Average Erase Count=112\nMaximu Erase Count=140\nTotal Bad Block=12\nLater Bad Block=0\n"
        "Power On Hours=12021\n");

    // Either end of the HA link may take its address on the management port.
    for (const char* own : {"169.254.3.1", "169.254.3.2"})
        host.set_shell(std::string("ifconfig mgmt1 ") + own + "/30 up", 0);

    host.set_shell("lsmod | grep -q cpld_jtag", 0);
    for (const char* programmer : {"/opt/tms/bin/jam", "/opt/tms/bin/jamdpt", "/usr/bin/cpldupdate"})
        host.set_program(programmer, 0);
}

}  // namespace tavik::sim
