// libFuzzer target over the FRU image reader and the block decoder. An input is an image
// file: it is opened as raw bytes and as hexadecimal text, every block is decoded and
// printed, its fields looked up; the same bytes also go straight to the decoder as a block
// of every format. Everything runs on the simulated host, so nothing reaches the machine.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "access/fru.h"
#include "access/fru_formats.h"
#include "sim/sim_host.h"

namespace {

tavik::sim::SimHost& sim() {
    static tavik::sim::SimHost host;
    static tavik::ScopedHost guard(host);
    return host;
}

void read_image(const char* path, int mode) {
    fru_ctx* ctx = nullptr;
    if (fru_file_init(&ctx, path, mode) != TAVIK_OK) return;
    std::vector<fru_block_fields> blocks(FRU_MAX_BLOCKS);
    int32_t count = 0;
    if (fru_get_all_fields(ctx, &count, blocks.data()) == TAVIK_OK) {
        fru_print_fields(blocks.data(), count);
        fru_field f = {};
        snprintf(f.name, sizeof(f.name), "HW_MGT_ID");
        com_get_fru_field(&f, blocks.data(), static_cast<uint32_t>(count));
        header_info h = {};
        fru_get_header_of_block(blocks.data(), static_cast<uint32_t>(count), 1, &h);
        // A second call is served from the caches.
        fru_get_all_fields(ctx, &count, blocks.data());
    }
    fru_close(ctx);
}

void decode_as_every_format(const uint8_t* data, size_t size) {
    if (size < 2) return;
    // The decoder is handed whole blocks of at most 1024 bytes by the reader.
    std::vector<uint8_t> block(FRU_MAX_BLOCK_SIZE, 0);
    const size_t n = size - 2 < block.size() ? size - 2 : block.size();
    std::copy(data + 2, data + 2 + n, block.begin());
    const uint32_t block_size = ((static_cast<uint32_t>(data[0]) << 8) | data[1]) % (FRU_MAX_BLOCK_SIZE + 1);
    const uint8_t minor = block[3];
    std::vector<fru_field> fields(FRU_MAX_BLOCK_SIZE);
    for (uint32_t t = 0; t < g_fru_block_formats_count; ++t) {
        const fru_block_format& fmt = g_fru_block_formats[t];
        uint32_t count = 0;
        if (dp_count_fields(block.data(), block_size, minor, fmt.fields, fmt.field_count, &count) != DP_OK) continue;
        if (count > fields.size()) __builtin_trap();
        dp_get_fields(block.data(), block_size, minor, fmt.fields, fmt.field_count, fields.data(), count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The printer writes to standard output; the fuzzer's own report goes to standard error.
    if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
    sim().add_dir("/fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    sim().add_file("/fuzz/image", content);
    read_image("/fuzz/image", 0);
    read_image("/fuzz/image", 1);
    decode_as_every_format(data, size);
    return 0;
}
