// The "show devs" command: the device list of the whole system or of one module.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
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

// The row text is put together by hand: printf's format parsing would cost more than the
// whole look-up of a row.
void append_left(std::string& out, const char* text, size_t width) {
    const size_t len = strlen(text);
    out.append(text, len);
    // Longer text is kept whole and pushes the later columns right. The test also keeps width -
    // len, which is unsigned, from wrapping.
    if (len < width)
        out.append(width - len, ' ');
}

// Digits come out lowest first and are then copied in reverse. For 0x2a with 4 digits, `text`
// holds "a2", two zeros are added and the result is "002a". `digits` is a minimum: 0x12345 still
// prints all five.
void append_hex(std::string& out, unsigned value, int digits) {
    static constexpr char k_digits[] = "0123456789abcdef";
    // Eight digits cover a 32-bit value.
    char text[8];
    int n = 0;
    // The body runs once even for zero, which gives "0" before padding.
    do {
        text[n++] = k_digits[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < int(sizeof(text)));
    for (int pad = n; pad < digits; ++pad)
        out += '0';
    while (n > 0)
        out += text[--n];
}

void append_int_left(std::string& out, int value, size_t width) {
    // The longest 32-bit value, -2147483648, takes 11 characters, which leaves room for the
    // terminator that to_chars does not write and append_left needs.
    char text[16];
    const std::to_chars_result r = std::to_chars(text, text + sizeof(text), value);
    *r.ptr = '\0';
    append_left(out, text, width);
}

// Address and width columns by the way the device is reached.
void append_address(std::string& out, const i2c_dev* dev) {
    const char* width = "NA";
    // A device that was not found is passed as null and takes the default branch through -1. Each
    // branch fills 11 characters before the gap while its address fits its digits, for example 9 +
    // 2 for I2C and 7 + 4 for LPC, so the width column lines up.
    switch (dev ? int(dev->bus_type) : -1) {
    case BUS_TYPE_I2C: {
        uint8_t bytes = 0;
        id_get_addr_width(dev, &bytes);
        out += "I2C    0x";
        append_hex(out, dev->dev_info.slave_addr, 2);
        out += "   ";
        append_int_left(out, bytes, 3);
        // Leaves early because its width is a number read from the device; the other branches
        // share the text column below the switch.
        return;
    }
    case BUS_TYPE_LPC:
        out += "LPC  0x";
        // The bus number stands in the address column here, with four digits where the others show
        // two of the slave address.
        append_hex(out, dev->bus, 4);
        break;
    case BUS_TYPE_FS:
        out += "FS     0x";
        append_hex(out, dev->dev_info.slave_addr, 2);
        width = "1";
        break;
    case BUS_TYPE_FW:
        out += "FW     0x";
        append_hex(out, dev->dev_info.slave_addr, 2);
        break;
    default:
        out += "NOBUS  NA  ";
        break;
    }
    out += "   ";
    append_left(out, width, 3);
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
    // A null list asks for the count alone. The second call, once the vector has that size,
    // fetches the handles.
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

    // Each device is looked up once; its row is formatted into one buffer, written out whenever
    // it holds a few pages (a large chassis lists over a hundred kilobytes).
    std::vector<const i2c_dev*> devs(size_t(count), nullptr);
    // Starts at the length of the "Name" heading, so short device names cannot make the column
    // narrower than its title.
    size_t width = 4;
    for (int32_t i = 0; i < count; ++i) {
        i2c_dev* dev = nullptr;
        // A handle that cannot be resolved leaves a null in `devs`, which keeps both vectors on
        // the same index. Its row is still printed, with an empty name.
        if (st_get_global_i2c_dev_by_hndl(handle->root, hndls[size_t(i)], &dev) != TAVIK_OK || !dev)
            continue;
        devs[size_t(i)] = dev;
        if (dev->hier_name)
            width = std::max(width, strlen(dev->hier_name));
    }

    constexpr size_t k_flush_at = 16 * 1024;
    std::string out;
    // Room for a nearly full buffer plus one more row, to avoid regrowth. A short row adds 3
    // characters to the name: two spaces and the newline.
    out.reserve(k_flush_at + width + (verbose ? 256 : 3));
    append_left(out, "Name", width);
    out += "  ";
    if (verbose) {
        out += "Bus Num   Handle  Slv  Addr     Width   PRES  Type                Desc";
    }
    out += '\n';
    for (int32_t i = 0; i < count; ++i) {
        const i2c_dev* dev = devs[size_t(i)];
        const char* name = nullptr;
        if (dev)
            id_get_hier_name(dev, &name);
        append_left(out, name ? name : "", width);
        out += "  ";
        if (verbose) {
            // These defaults are what an unresolved device shows: bus 0, not present, type 0 and
            // an empty description.
            uint16_t bus = 0;
            uint8_t present = 0;
            uint32_t type = 0;
            const char* desc = nullptr;
            if (dev) {
                id_get_parent_bus_num(dev, &bus);
                id_get_present(dev, &present);
                id_get_type(dev, &type);
                id_get_desc(dev, &desc);
            }
            append_int_left(out, bus, 6);
            out += "    0x";
            // Taken from the handle list and not from the device, so it is right even when the
            // look-up failed.
            append_hex(out, hndls[size_t(i)], 4);
            out += "  ";
            append_address(out, dev);
            out += "     ";
            append_left(out, present ? "Yes" : "No", 3);
            out += "   ";
            append_left(out, dev_type_name(int(type)), 18);
            out += "  \"";
            out += desc ? desc : "";
            out += '"';
        }
        out += '\n';
        // Tested after a complete row, so a write never splits one. The call after the loop sends
        // whatever is left.
        if (out.size() >= k_flush_at) {
            fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    fwrite(out.data(), 1, out.size(), stdout);
    return TAVIK_OK;
}
