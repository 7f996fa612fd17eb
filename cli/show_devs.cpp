// The "show devs" command: the device list of the whole system or of one module.

#include <cstdio>
#include <cstring>
#include <vector>

#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "common/names.h"
#include "tree/st_queries.h"
#include "tree/st_records.h"

namespace {

constexpr int32_t k_max_devs = 2048;

void print_error_status(const char* what, tavik_status rc) {
    printf("-E- tavik: ");
    printf("%s", what);
    printf(": %s (%d)\n", status_name(rc), rc);
}

// Address and width columns by the way the device is reached.
void format_address(const i2c_dev* dev, mi_handle* handle, uint32_t dhndl, char* addr, size_t addr_size,
                    char* width, size_t width_size) {
    switch (dev->bus_type) {
    case BUS_TYPE_I2C: {
        uint8_t slave = 0;
        uint8_t bytes = 0;
        mi_get_i2c_dev_slv_addr(handle, dhndl, &slave);
        mi_get_i2c_dev_addr_width(handle, dhndl, &bytes);
        snprintf(addr, addr_size, "I2C    0x%02x", slave);
        snprintf(width, width_size, "%d", bytes);
        return;
    }
    case BUS_TYPE_LPC:
        snprintf(addr, addr_size, "LPC  0x%04x", dev->bus);
        snprintf(width, width_size, "NA");
        return;
    case BUS_TYPE_FS:
        snprintf(addr, addr_size, "FS     0x%02x", dev->dev_info.slave_addr);
        snprintf(width, width_size, "1");
        return;
    case BUS_TYPE_FW:
        snprintf(addr, addr_size, "FW     0x%02x", dev->dev_info.slave_addr);
        snprintf(width, width_size, "NA");
        return;
    default:
        snprintf(addr, addr_size, "NOBUS  NA  ");
        snprintf(width, width_size, "NA");
        return;
    }
}

}  // namespace

tavik_status cli::show_devs(int argc, char** argv) {
    bool verbose = false;
    if (argc == 2) {
        if (strcmp(argv[1], "-v") != 0) {
            printf("-E- tavik: ");
            printf("Bad option \"%s\", after show devs command\n", argv[1]);
            return TAVIK_ERROR;
        }
        verbose = true;
    }
    mi_handle* handle = g_cli.handle;
    int32_t count = 0;
    tavik_status rc = mi_list_devs(handle, g_cli.selected_shndl, nullptr, &count);
    if (rc != TAVIK_OK) {
        print_error_status("Failed to get devices number", rc);
        return rc;
    }
    if (count >= k_max_devs) {
        printf("-E- tavik: ");
        printf("Found %d devices in the system, which is more than maximum allowed device number (%d)\n",
               count, k_max_devs);
        return TAVIK_ERROR;
    }
    if (count == 0) {
        printf("-E- tavik: ");
        printf("No devices on the system/subsystem\n");
        return TAVIK_ERROR;
    }
    std::vector<uint32_t> hndls(size_t(count), 0);
    rc = mi_list_devs(handle, g_cli.selected_shndl, hndls.data(), &count);
    if (rc != TAVIK_OK) {
        print_error_status("Failed To get Devices name", rc);
        return rc;
    }

    int width = 4;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = "";
        if (mi_get_i2c_dev_hier_name(handle, hndls[size_t(i)], &name) == TAVIK_OK && name) {
            width = std::max(width, int(strlen(name)));
        }
    }
    char column[128];
    snprintf(column, sizeof(column), "%%-%ds  ", width);

    printf(column, "Name");
    if (verbose) {
        printf("Bus Num   Handle  Slv  Addr     Width   PRES  Type                Desc");
    }
    printf("\n");
    for (int32_t i = 0; i < count; ++i) {
        uint32_t dhndl = hndls[size_t(i)];
        const char* name = "";
        mi_get_i2c_dev_hier_name(handle, dhndl, &name);
        printf(column, name ? name : "");
        if (verbose) {
            uint16_t bus = 0;
            uint8_t present = 0;
            uint32_t type = 0;
            const char* desc = "";
            mi_get_parent_bus_num(handle, dhndl, &bus);
            mi_get_i2c_dev_present(handle, dhndl, &present);
            mi_get_i2c_dev_type(handle, dhndl, &type);
            mi_get_i2c_dev_desc(handle, dhndl, &desc);
            char addr[32] = "NOBUS  NA  ";
            char addr_width[8] = "NA";
            i2c_dev* dev = nullptr;
            if (st_get_global_i2c_dev_by_hndl(handle->root, dhndl, &dev) == TAVIK_OK && dev) {
                format_address(dev, handle, dhndl, addr, sizeof(addr), addr_width, sizeof(addr_width));
            }
            printf("%-6d    0x%04x  %s   %-3s     %-3s   %-18s  \"%s\"", bus, dhndl, addr, addr_width,
                   present ? "Yes" : "No", dev_type_name(int(type)), desc ? desc : "");
        }
        printf("\n");
    }
    return TAVIK_OK;
}
