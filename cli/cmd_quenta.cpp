// The QUENTA commands: one field by name (set_quenta, get_quenta), the fields flagged as
// changed (get_quenta_int) and one raw block by number (write_quenta, read_quenta).

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "api/mi_chip.h"
#include "cli/cmd_device.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/number_word.h"
#include "common/log.h"
#include "power/quenta.h"

namespace cli {

namespace {

void print_usage(const char* text) {
    printf("-E- tavik: %s\n", text);
}

// The field id of a name of the field table; a name that is not there prints its line.
bool field_id_of(const char* name, uint32_t* id) {
    // The whole name must be known to the field table. On a miss, *id is left untouched, so a
    // caller may use it only after true.
    const quenta_field* field = quenta_field_by_name(name);
    if (!field) {
        printf("-E- tavik: \"%s\" invalid field name.\n", name);
        return false;
    }
    *id = quenta_field_id(field->block);
    return true;
}

// The block id and size of the raw block commands, each a number in full; a bad one prints its
// line. Block ids are a byte wide: a larger id is refused, not cut down to another block.
bool parse_block_args(const char* command, const char* id_text, const char* size_text, uint8_t* id,
                      uint32_t* size) {
    uint32_t number = 0;
    if (!parse_number_word(id_text, &number) || number > UINT8_MAX) {
        printf("-E- tavik: %s command: Bad QUENTA block Id\n", command);
        return false;
    }
    *id = static_cast<uint8_t>(number);
    // The lower bound matters as much as the upper one: cmd_write_quenta computes size - 1 on an
    // unsigned value, and a size of 0 would wrap to a huge copy limit there. The upper bound keeps
    // a block within the fixed buffers of the two raw commands.
    if (!parse_number_word(size_text, size) || *size < 1 || *size > QUENTA_MAX_BLOCK) {
        printf("-E- tavik: %s command: Bad QUENTA block size\n", command);
        return false;
    }
    return true;
}

}  // namespace

tavik_status cmd_set_quenta(int argc, char** argv) {
    // argc counts the command word itself, so three arguments arrive as four words and argv[1] is
    // the device name.
    if (argc != 4) {
        print_usage(
            "\"set_quenta\" command must get exactly three argument.\n"
            "             set_quenta  <quenta_name> <field_name> <value>");
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0, id = 0;
    // The device is located before the field name is looked up, so when both are wrong it is the
    // device that gets reported.
    CHECK_RC(locate_device(g_cli.handle, argv[1], &dhndl));
    if (!field_id_of(argv[2], &id))
        return TAVIK_ERROR;
    // The value goes on as the text that was typed; nothing here checks it against the type or
    // length of the field.
    const tavik_status rc = mi_set_quenta(g_cli.handle, dhndl, id, argv[3]);
    if (rc != TAVIK_OK)
        print_failure("Set Quenta for device \"%s\" failed ", argv[1], rc);
    return rc;
}

tavik_status cmd_get_quenta(int argc, char** argv) {
    if (argc != 3) {
        print_usage(
            "\"get_quenta\" command must get exactly two arguments.\n"
            "             get_quenta  <quenta_name> <field_name>");
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0, id = 0;
    CHECK_RC(locate_device(g_cli.handle, argv[1], &dhndl));
    // Zeroed because the content line below is printed whether or not the read succeeds. If the
    // call fails without writing anything, %s still finds a terminator and prints an empty text.
    uint8_t buf[QUENTA_BUFFER] = {};
    if (!field_id_of(argv[2], &id))
        return TAVIK_ERROR;
    const tavik_status rc = mi_get_quenta(g_cli.handle, dhndl, id, buf);
    // The buffer keeps its last byte 0 whatever the block's length.
    printf("field_name: %s field id: %x content: %s\n", argv[2], id, reinterpret_cast<const char*>(buf));
    // The failure line comes after the content line, so a failed read prints both and the content
    // shown then means nothing.
    if (rc != TAVIK_OK)
        print_failure("Get QUENTA for device \"%s\" failed ", argv[1], rc);
    return rc;
}

tavik_status cmd_get_quenta_int(int argc, char** argv) {
    if (argc != 2) {
        printf("-E- tavik: \"%s\" command must get only the QUENTA name.\n", argv[0]);
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0;
    CHECK_RC(locate_device(g_cli.handle, argv[1], &dhndl));
    // The array is sized by MAX_QUENTA_INT_NUM, and the call reports through count how many
    // entries it filled.
    uint32_t list[MAX_QUENTA_INT_NUM] = {};
    uint32_t count = 0;
    const tavik_status rc = mi_get_quenta_int(g_cli.handle, dhndl, list, &count);
    if (rc != TAVIK_OK) {
        print_failure("Get QUENTA's interrupt for device \"%s\" failed ", argv[1], rc);
        return rc;
    }
    // The second bound stops the loop at the end of list even if the reported count is larger than
    // the array.
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(MAX_QUENTA_INT_NUM); ++i)
        printf("%d\n", list[i]);
    return TAVIK_OK;
}

tavik_status cmd_write_quenta(int argc, char** argv) {
    if (argc != 5) {
        print_usage(
            "\"write_quenta\" command must get exactly four argument.\n"
            "             write_quenta  <quenta_name> <block_id> <size> <data buffer>");
        return TAVIK_ERROR;
    }
    uint8_t id = 0;
    uint32_t size = 0;
    // The numbers are parsed before the device is located, so a bad id or size ends the command
    // without any access through the handle.
    if (!parse_block_args(argv[0], argv[2], argv[3], &id, &size))
        return TAVIK_ERROR;
    uint32_t dhndl = 0;
    CHECK_RC(locate_device(g_cli.handle, argv[1], &dhndl));
    uint8_t buf[QUENTA_BUFFER] = {};
    // At most size - 1 characters are copied, so the last byte of the block stays 0. With size 8,
    // "ABCDEFGHIJ" gives 7 characters and one zero, while "AB" gives 2 characters and six zeros. A
    // size of 1 copies nothing and writes a single zero byte.
    memcpy(buf, argv[4], strnlen(argv[4], size - 1));
    // The full size is passed, not the length of the text, so the zero padding is part of what is
    // handed over for writing.
    const tavik_status rc = mi_quenta_write(g_cli.handle, dhndl, id, size, buf);
    if (rc != TAVIK_OK)
        print_failure("Write QUENTA device \"%s\" failed ", argv[1], rc);
    return rc;
}

tavik_status cmd_read_quenta(int argc, char** argv) {
    if (argc != 4) {
        print_usage(
            "\"read_quenta\" command must get exactly three arguments.\n"
            "             read_quenta  <quenta_name> <block id> <size>");
        return TAVIK_ERROR;
    }
    uint8_t block = 0;
    uint32_t size = 0;
    if (!parse_block_args(argv[0], argv[2], argv[3], &block, &size))
        return TAVIK_ERROR;
    uint32_t dhndl = 0;
    CHECK_RC(locate_device(g_cli.handle, argv[1], &dhndl));
    // As in cmd_get_quenta, the buffer starts zeroed because it is printed before the status is
    // looked at.
    uint8_t buf[QUENTA_BUFFER] = {};
    int32_t count = 0;
    const tavik_status rc = mi_quenta_read(g_cli.handle, dhndl, block, size, &count, buf);
    // The id is shown in hex without a prefix, so decimal block 16 appears as 10. The content is
    // printed as text and ends at the first zero byte, even when more bytes of the block follow
    // it.
    printf("block_id: %x content: %s\n", block, reinterpret_cast<const char*>(buf));
    if (rc != TAVIK_OK)
        print_failure("Read QUENTA device \"%s\" failed ", argv[1], rc);
    return rc;
}

}  // namespace cli
