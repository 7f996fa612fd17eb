/*
 * Runs diagnostic commands straight on the bus streams, without a management handle: an address
 * scan, a repeated read that looks for a changing byte, a reset of the main bus through the second
 * one, and the decoding of a FRU. The first three work on the stream their caller passes in;
 * parse_fru takes the front end's main stream for a device, or a file. Results go to standard
 * output, and a bus failure ends the command with its status. parse_fru alone holds resources of
 * its own, a FRU context and a field array, and releases them before it returns.
 */
#include "cli/preopen_cmds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/bus/com.h"
#include "access/fru/fru.h"
#include "access/fru/fru_formats.h"
#include "cli/front_end.h"
#include "common/log.h"
#include "common/names.h"

namespace {

constexpr uint8_t k_perf_switch_addr = 0x76;
constexpr int k_perf_passes = 40000;
constexpr uint8_t k_reset_expander_addr = 0x20;
constexpr int k_parse_fru_blocks = 10;

void print_error_status(const char* what, tavik_status rc) {
    printf("-E- tavik: ");
    printf("%s", what);
    printf(": %s (%d)\n", status_name(rc), rc);
}

// A whole word read with base detection into a value that must fit `max`.
bool parse_byte_word(const char* word, long max, uint8_t* out) {
    char* end = nullptr;
    // strtol does not clear errno on success, so an old error would make a good word look out of
    // range.
    errno = 0;
    long value = strtol(word, &end, 0);
    // `end == word` catches a word with no digits and `*end` catches trailing text such as
    // "0x50z". With a `max` of 0x7F, "0x50" gives 80 and "0x80" (128) is refused. `max` must not
    // exceed 255, or the value would be cut when stored.
    if (errno != 0 || end == word || *end != '\0' || value < 0 || value > max) {
        return false;
    }
    *out = uint8_t(value);
    return true;
}

}  // namespace

tavik_status cmd_scan(bus_stream* mfile) {
    uint8_t map[128] = {};
    CHECK_RC(com_scan_slv_addrs(mfile, map));
    // The map has one entry for each 7-bit address, 0 to 127. When nothing answered, nothing is
    // printed and the scan still succeeds.
    for (int addr = 0; addr < 128; ++addr) {
        if (map[addr]) {
            printf("0x%02x\n", addr);
        }
    }
    return TAVIK_OK;
}

// Each byte is compared with the one read just before it, so any value passes as long as it stays
// the same. The first failed read ends the test.
tavik_status test_i2c_perf(bus_stream* mfile) {
    uint8_t previous = 0;
    for (int i = 0; i < k_perf_passes; ++i) {
        uint8_t byte = 0;
        tavik_status rc = com_read_byte(mfile, k_perf_switch_addr, &byte);
        if (rc != TAVIK_OK) {
            return rc;
        }
        printf("-D- Read %d: data: %#x Passed\n", i, byte);
        // Pass 0 has no earlier byte: `previous` is still 0, and without this test a first read of
        // 0x10 would count as a change.
        if (i > 0 && byte != previous) {
            // Put the switch back on the channel the test expects before giving up.
            rc = com_write_byte(mfile, k_perf_switch_addr, 0x10);
            if (rc != TAVIK_OK) {
                return rc;
            }
            printf("-E- switch data was changed !! curr: %#x, old: %#x\n", byte, previous);
            return TAVIK_ERROR;
        }
        previous = byte;
    }
    return TAVIK_OK;
}

tavik_status cmd_reset_i2c(bus_stream* second) {
    if (second == nullptr) {
        printf("-E- tavik: ");
        printf("Failed to reset the I2c bus: No access to I2c bus 0\n");
        return TAVIK_ERROR;
    }
    // The expander on the second bus drives the main bus's reset line: output low, make
    // the pin an output, then release it.
    static const uint8_t k_steps[][2] = {{2, 0x00}, {6, 0xFC}, {2, 0x01}};
    // The order matters: the low level is stored before the pin becomes an output, otherwise the
    // pin would start by driving whatever level was stored earlier. A failed write ends the
    // sequence at that step.
    for (const auto& step : k_steps) {
        tavik_status rc = com_bus_write(nullptr, second, step[0], &step[1], 1, k_reset_expander_addr, 1);
        if (rc != TAVIK_OK) {
            print_error_status("Reset I2c failed\n", rc);
            return rc;
        }
    }
    return TAVIK_OK;
}

tavik_status parse_fru(int argc, char** argv) {
    // argc includes the command name, so "parse_fru file x" is the shortest accepted form; "dev"
    // needs one word more, for the address width.
    if (argc < 3) {
        printf("-E- tavik: ");
        printf("%s requires at least three arguments\n", "parse_fru");
        return TAVIK_ERROR;
    }
    // Decoding prints its findings on the debug lines, so the command turns them on.
    g_tavik_dbg.debug = 2;

    fru_ctx* ctx = nullptr;
    tavik_status rc = TAVIK_OK;
    if (strcmp(argv[1], "dev") == 0) {
        if (argc < 4) {
            printf("-E- tavik: ");
            printf("%s %s requires four arguments\n", "parse_fru", "dev");
            return TAVIK_ERROR;
        }
        uint8_t addr = 0;
        uint8_t width = 0;
        if (!parse_byte_word(argv[2], 0x7F, &addr)) {
            printf("-E- tavik: ");
            printf("%s command: Bad i2c address\n", "parse_fru");
            return TAVIK_ERROR;
        }
        // The limit of 4 and the extra test leave the widths 0, 1, 2 and 4.
        if (!parse_byte_word(argv[3], 4, &width) || width == 3) {
            printf("-E- tavik: ");
            printf("%s command: Bad address width\n", "parse_fru");
            return TAVIK_ERROR;
        }
        rc = fru_init(&ctx, nullptr, g_cli.mfile, addr, width);
    } else if (strcmp(argv[1], "file") == 0 || strcmp(argv[1], "num_file") == 0) {
        rc = fru_file_init(&ctx, argv[2], strcmp(argv[1], "file") == 0 ? 0 : 1);
    } else {
        printf("-E- tavik: ");
        printf("Unknown option of parse_fru command: %s\n", argv[1]);
        return TAVIK_ERROR;
    }
    if (rc != TAVIK_OK) {
        print_error_status("fru_init Failed", rc);
        return rc;
    }

    fru_block_fields* blocks = fru_alloc_fields(k_parse_fru_blocks);
    if (blocks == nullptr) {
        printf("-E- tavik: ");
        printf("Failed alloc fru_cshe'n");
        fru_close(ctx);
        return TAVIK_OK;
    }
    int32_t count = 0;
    rc = fru_get_all_fields(ctx, &count, blocks);
    // A failed decode or print is only logged, and control still reaches the two releases below.
    if (rc != TAVIK_OK) {
        LOG_CHECK_RC_GOTO(rc);
    } else {
        rc = fru_print_fields(blocks, count);
        if (rc != TAVIK_OK) {
            LOG_CHECK_RC_GOTO(rc);
        }
    }
    fru_free_fields(&blocks);
    fru_close(ctx);
    // A FRU that does not decode has already said why; the command itself ran.
    return TAVIK_OK;
}
