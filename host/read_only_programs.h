#pragma once

// The management CPU's programs that only read the machine: the DMI pipelines, the BIOS-version
// script's ME reading and the disk scripts. The platform driver runs them by these texts, and a
// dry run lets exactly these through.

#include <string>
#include <vector>

namespace tavik {

// Fixed shell texts of the DMI readings.
inline constexpr const char* k_dmi_core_count = "dmidecode -t 4 | grep 'Core Count'";
inline constexpr const char* k_dmi_bios_version =
    "/opt/tms/bin/dmidecode -t0 | grep -m1 Version | awk '{print $2}'";
inline constexpr const char* k_dmi_board_version =
    "/opt/tms/bin/dmidecode -t2 | grep -m1 Version | awk '{$1=\"\"; print $0}' | cut -b 2-";
inline constexpr const char* k_dmi_oem_string =
    "/opt/tms/bin/dmidecode -t11 | grep -m1 'String 1:' | awk '{$1=\"\"; $2=\"\";print $0}' | cut -b 3-";
inline constexpr const char* k_dmi_bios_date =
    "/opt/tms/bin/dmidecode -t0 | grep -m1 'Release Date' | awk '{print $3}'";

// Programs run from an argument vector.
inline constexpr const char* k_bios_version_script = "/etc/init.d/bios_version.sh";
inline constexpr const char* k_bios_version_me_only = "show_me_only";
inline constexpr const char* k_disk_number_script = "/opt/tms/bin/check_disk_number.sh";
inline constexpr const char* k_disk_health_script = "/opt/tms/bin/check_disk_health.sh";
inline constexpr const char* k_disk_health_no_verify = "no_verify";

// A disk name as the disk scripts may be given it: 1 to 8 letters and digits.
bool disk_name_ok(const std::string& name);

// Whether the shell text, or the argument vector, is one of the reading commands above, word
// for word (the health script with a disk name that disk_name_ok takes).
bool reads_only(const char* shell_text);
bool reads_only(const std::vector<std::string>& argv);

}  // namespace tavik
