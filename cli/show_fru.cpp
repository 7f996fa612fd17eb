/*
 * Prints the FRU data of a module or the chassis and the MAC and GUID groups of a module, through
 * the handle in g_cli and with no state of its own. The module commands take one word, turn it
 * into a subsystem handle, fetch the records and pass them to a printer. The stored chassis
 * listing goes through a file instead: it is written when absent, then read back. A step that
 * fails ends its command with an error status; nothing is retried.
 */
#include "cli/show_fru.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "access/fru/fru.h"
#include "api/mi_control.h"
#include "api/mi_inventory.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/log.h"
#include "common/names.h"
#include "host/fd.h"
#include "host/host.h"

namespace {

// Stands for the top of the tree. show_fru turns it into an empty name, while show_mac_grp skips
// the name look-up and uses the whole-system handle.
constexpr const char* k_root_word = "MGMT";
constexpr const char* k_chassis_word = "chassis";

void print_status_line(tavik_status rc) {
    printf(": %s (%d)\n", status_name(rc), rc);
}

// argv[0] is the command word itself, so one argument means argc is 2.
bool one_argument(int argc, char** argv) {
    if (argc == 2)
        return true;
    printf("-E- tavik: ");
    printf("One argument should be given to \"%s\" command\n", argv[0]);
    return false;
}

void print_locate_failure(const char* name, tavik_status rc) {
    printf("-E- tavik: ");
    printf("Failed to locate subsystem %s ", name);
    print_status_line(rc);
}

void print_chassis_fru_failure(tavik_status rc) {
    printf("-E- tavik: ");
    printf("Failed to get FRU info of the chassis");
    print_status_line(rc);
}

// The colon goes before every byte but the first: bytes 0x00 and 0x02 print as "0x00:0x02".
void print_bytes(const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i)
        printf(i ? ":0x%02x" : "0x%02x", bytes[i]);
    printf("\n");
}

}  // namespace

tavik_status cli::dump_fru_for_module(const char* name) {
    uint32_t shndl = 0;
    tavik_status rc = mi_get_subsystem_by_name(g_cli.handle, name, &shndl);
    if (rc != TAVIK_OK) {
        print_locate_failure(name, rc);
        return rc;
    }
    fru_block_fields* blocks = nullptr;
    int32_t count = 0;
    rc = mi_get_susbsystem_fru(g_cli.handle, shndl, &blocks, &count);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Failed to get FRU info of %s ", name);
        print_status_line(rc);
        return rc;
    }
    // The printer's status is the answer, so a failure while printing reaches the caller too.
    return fru_print_fields(blocks, count);
}

tavik_status cli::dump_fru_for_chassis() {
    fru_block_fields* blocks = nullptr;
    int32_t count = 0;
    tavik_status rc = mi_get_system_fru(g_cli.handle, &blocks, &count);
    if (rc != TAVIK_OK) {
        print_chassis_fru_failure(rc);
        return rc;
    }
    return fru_print_fields(blocks, count);
}

tavik_status cli::show_fru(int argc, char** argv) {
    if (!one_argument(argc, argv))
        return TAVIK_ERROR;
    const char* word = argv[1];
    // Compared before any look-up, so "chassis" always means the enclosure, even if a module had
    // that name.
    if (strcmp(word, k_chassis_word) == 0)
        return dump_fru_for_chassis();
    return dump_fru_for_module(strcmp(word, k_root_word) == 0 ? "" : word);
}

// Succeeds only if the whole file can be read. The bytes stay in a local buffer and just the
// status goes back.
tavik_status cli::read_chassis_fru_file(const char* path) {
    tavik::HostFd fd = tavik::HostFd::open(path, O_RDONLY | O_CLOEXEC);
    if (!fd) {
        TAVIK_LOG_E("Failed to open the given FRU file %s\n", path);
        return TAVIK_ERROR;
    }
    // The end offset gives the length, and the second seek returns to the start, without which the
    // read below would find nothing. A file that cannot be seeked gives a negative length and is
    // refused before it is used as a size.
    const off_t length = fd.seek(0, SEEK_END);
    fd.seek(0, SEEK_SET);
    if (length < 0) {
        TAVIK_LOG_E("Size mismatch while reading file %s\n", path);
        return TAVIK_INT_ERROR;
    }
    // The non-throwing form turns a lack of memory into TAVIK_MEM_ERROR instead of an exception.
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size_t(length) + 1]);
    if (!buf) {
        TAVIK_LOG_E("Failed to allocate buffer for reading file %s\n", path);
        return TAVIK_MEM_ERROR;
    }
    // One read must deliver everything, so a short read counts as failure. An empty file passes, 0
    // being equal to 0.
    if (fd.read(buf.get(), size_t(length)) != ssize_t(length)) {
        TAVIK_LOG_E("Size mismatch while reading file %s\n", path);
        return TAVIK_INT_ERROR;
    }
    return TAVIK_OK;
}

tavik_status cli::store_show_chassis_fru(int /*argc*/, char** /*argv*/) {
    // An existing listing is used as it is, so the hardware is asked only when the file is absent.
    // F_OK tests existence alone; a file that cannot be opened fails in the read step.
    if (tavik::host().access(FRU_CHASSIS_LISTING_PATH, F_OK) != 0) {
        fru_block_fields* blocks = nullptr;
        int32_t count = 0;
        tavik_status rc = mi_get_system_fru(g_cli.handle, &blocks, &count);
        if (rc != TAVIK_OK) {
            print_chassis_fru_failure(rc);
            return rc;
        }
        rc = fru_store_chassis_fru(blocks, count);
        if (rc != TAVIK_OK)
            return rc;
    }
    return read_chassis_fru_file(FRU_CHASSIS_LISTING_PATH);
}

void cli::print_mac_grp(int32_t count, const mac_grp_info* records) {
    // A negative count selects another layout: one record with labelled base addresses. records[0]
    // must be valid in that case, although the count is below zero.
    if (count < 0) {
        const mac_grp_info& r = records[0];
        const struct {
            const char* label;
            const uint8_t* bytes;
            int n;
        } lines[] = {
            {"guid node    : ", r.guid_node, 8},     {"guid base sys: ", r.guid_base_sys, 8},
            {"base port mac: ", r.base_port_mac, 6}, {"base fw mac  : ", r.base_fw_mac, 6},
            {"base swid mac: ", r.base_swid_mac, 6}, {"base ipox mac: ", r.base_ipox_mac, 6},
            {"base fcf mac : ", r.base_fcf_mac, 6},  {"base roce mac: ", r.base_roce_mac, 6},
        };
        // The lengths come from the table: 8 bytes for a GUID, 6 for a MAC address.
        for (const auto& line : lines) {
            printf("%s", line.label);
            print_bytes(line.bytes, line.n);
        }
        printf("asic id      : %d\n", r.asic_idx);
        return;
    }
    // The second bound keeps a larger count from running past the caller's array. A count of 0
    // prints nothing, and rows are numbered from 1.
    for (int32_t i = 0; i < count && i < MAC_GRP_MAX_RECORDS; ++i) {
        const mac_grp_info& r = records[i];
        const uint8_t* m = r.base_mac;
        const uint8_t* g = r.base_guid;
        printf(
            "base mac  %d: 0x%02x:0x%02x:0x%02x:0x%02x:0x%02x:0x%02x, range %d, \n"
            "base guid %d: 0x%02x:0x%02x:0x%02x:0x%02x:0x%02x:0x%02x:0x%02x:0x%02x asic_idx %d\n",
            i + 1, m[0], m[1], m[2], m[3], m[4], m[5], r.mac_range, i + 1, g[0], g[1], g[2], g[3], g[4], g[5],
            g[6], g[7], r.asic_idx);
    }
}

tavik_status cli::show_mac_grp(int argc, char** argv) {
    if (!one_argument(argc, argv))
        return TAVIK_ERROR;
    const char* name = argv[1];
    // Already the right value for the root word, which therefore needs no look-up. The name is
    // emptied there only for the failure message further down.
    uint32_t shndl = CLI_WHOLE_SYSTEM;
    if (strcmp(name, k_root_word) == 0) {
        name = "";
    } else {
        tavik_status rc = mi_get_subsystem_by_name(g_cli.handle, name, &shndl);
        if (rc != TAVIK_OK) {
            print_locate_failure(name, rc);
            return rc;
        }
    }
    int32_t count = 0;
    // Holds exactly the number of records at which print_mac_grp stops.
    mac_grp_info records[MAC_GRP_MAX_RECORDS] = {};
    tavik_status rc = mi_get_subsystem_macs(g_cli.handle, shndl, &count, records);
    if (rc != TAVIK_OK) {
        print_locate_failure(name, rc);
        return rc;
    }
    print_mac_grp(count, records);
    return rc;
}
