#include "sim/host_platform.h"

#include <initializer_list>
#include <vector>

namespace tavik::sim {

namespace {

using Argv = std::vector<std::string>;

// An image is a file with something in it.
bool image_at(const SimHost& host, const std::string& path) {
    return host.exists(path) && !host.is_symlink(path) && !host.file(path).empty();
}

bool is_one_of(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// The BIOS script takes the image, an optional part word, "no_reboot" and, but for the
// management-engine-only update, an optional "compare".
bool bios_line(const SimHost& host, const Argv& argv) {
    size_t i = 1;
    if (argv.size() < 3 || !image_at(host, argv[i++]))
        return false;
    const bool me_only = argv[i] == "me_only";
    if (is_one_of(argv[i], {"params", "me", "me_only"}))
        ++i;
    if (i >= argv.size() || argv[i++] != "no_reboot")
        return false;
    if (i < argv.size() && argv[i] == "compare" && !me_only)
        ++i;
    return i == argv.size();
}

// The JTAG player: "-e -aPROGRAM image", after a chain position "-nN -t1" where the chain has
// several CPLDs.
bool jam_line(const SimHost& host, const Argv& argv) {
    size_t i = 1;
    if (argv.size() == 6) {
        if (argv[1].size() != 3 || argv[1].rfind("-n", 0) != 0 || argv[1][2] < '1' || argv[1][2] > '3' ||
            argv[2] != "-t1")
            return false;
        i = 3;
    }
    return argv.size() == i + 3 && argv[i] == "-e" && argv[i + 1] == "-aPROGRAM" &&
           image_at(host, argv[i + 2]);
}

bool jamdpt_line(const SimHost& host, const Argv& argv) {
    return argv.size() == 3 && argv[1] == "-aPROGRAM" && image_at(host, argv[2]);
}

// The programmer through a switch ASIC: "--dev orvnsw-N image", "--fw" for the firmware path.
bool cpldupdate_line(const SimHost& host, const Argv& argv) {
    if (argv.size() != 4 && !(argv.size() == 5 && argv[4] == "--fw"))
        return false;
    const std::string dev = argv.size() > 2 ? argv[2] : "";
    return argv[1] == "--dev" && dev.rfind("orvnsw-", 0) == 0 && dev.size() > 7 &&
           dev.find_first_not_of("0123456789", 7) == std::string::npos && image_at(host, argv[3]);
}

// A program that does its work for a command line it takes and refuses any other, as the
// real tool refuses a bad usage.
void add_checked(SimHost& host, const char* name, bool (*takes)(const SimHost&, const Argv&)) {
    const SimHost* h = &host;
    host.set_program_fn(name, [h, takes](const Argv& argv, std::string& output) {
        if (takes(*h, argv))
            return 0;
        output = "usage error\n";
        return 1;
    });
}

}  // namespace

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
    add_checked(host, "/opt/tms/bin/bios_update.sh", bios_line);

    host.set_program("/opt/tms/bin/check_disk_number.sh", 0, "Disk count: 1 Disk list: sda\n");
    host.set_program(
        "/opt/tms/bin/check_disk_health.sh", 0,
        "Average Erase Count=112\nMaximu Erase Count=140\nTotal Bad Block=12\nLater Bad Block=0\n"
        "Power On Hours=12021\n");

    // Either end of the HA link may take its address on the management port.
    for (const char* own : {"169.254.3.1", "169.254.3.2"})
        host.set_shell(std::string("ifconfig mgmt1 ") + own + "/30 up", 0);

    host.set_shell("lsmod | grep -q cpld_jtag", 0);
    add_checked(host, "/opt/tms/bin/jam", jam_line);
    add_checked(host, "/opt/tms/bin/jamdpt", jamdpt_line);
    add_checked(host, "/usr/bin/cpldupdate", cpldupdate_line);
}

}  // namespace tavik::sim
