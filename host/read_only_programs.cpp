// The management CPU's programs that only read the machine, and the test that a command is one.

#include "host/read_only_programs.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tavik {

namespace {

constexpr size_t k_max_disk_name = 8;

}  // namespace

// Letters and digits only, so a name carries no slash, dot, space or dash: "sda" passes, "../sda"
// does not.
bool disk_name_ok(const std::string& name) {
    return !name.empty() && name.size() <= k_max_disk_name &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool reads_only(const char* shell_text) {
    if (!shell_text)
        return false;
    // Whole strings are compared: a listed text with one more space, or with a command appended,
    // does not match.
    for (const char* text :
         {k_dmi_core_count, k_dmi_bios_version, k_dmi_board_version, k_dmi_oem_string, k_dmi_bios_date}) {
        if (std::strcmp(shell_text, text) == 0)
            return true;
    }
    return false;
}

bool reads_only(const std::vector<std::string>& argv) {
    if (argv.empty())
        return false;
    // Each script is matched together with its exact argument count, so the disk-number script
    // with an extra argument is refused.
    if (argv[0] == k_bios_version_script)
        return argv.size() == 2 && argv[1] == k_bios_version_me_only;
    if (argv[0] == k_disk_number_script)
        return argv.size() == 1;
    if (argv[0] == k_disk_health_script)
        return argv.size() == 3 && disk_name_ok(argv[1]) && argv[2] == k_disk_health_no_verify;
    return false;
}

}  // namespace tavik
