#pragma once

// The management CPU's platform as a switch's operating system shows it: the coretemp hwmon
// files of a four-core CPU, the dmidecode texts (core count, BIOS version, board version, OEM
// string, release date), and the scripts and programmers as programs that answer as on a
// healthy host (ME version, BIOS update, one solid-state disk and its health, the CPLD
// programmers and the JTAG module already loaded), the management port `mgmt1` toward the
// other management CPU, and its /tmp. The BIOS script and the CPLD programmers take only the
// command lines the updates build, for an image that is there.

#include <string>

#include "sim/sim_host.h"

namespace tavik::sim {

struct HostPlatformReadings {
    int cores = 4;
    int package_mc = 44000;
    int first_core_mc = 40000;  // the next cores one degree warmer each
    int crit_mc = 105000;
    int max_mc = 87000;
};

constexpr const char* k_coretemp_hwmon = "/sys/devices/platform/coretemp.0/hwmon/hwmon1";

void add_host_platform(SimHost& host, const HostPlatformReadings& readings = {});

}  // namespace tavik::sim
