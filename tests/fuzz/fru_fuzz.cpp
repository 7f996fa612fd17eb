// libFuzzer target over the FRU image reader and the block decoder. An input is an image
// file: it is opened as raw bytes and as hexadecimal text, every block is decoded and
// printed, its fields looked up; the same bytes also go straight to the decoder as a block
// of every format. Everything runs on the simulated host, so nothing reaches the machine.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "access/bus/orvn_i2c.h"
#include "access/fru/fru.h"
#include "access/fru/fru_formats.h"
#include "sim/sim_host.h"

namespace {

tavik::sim::SimHost& sim() {
    static tavik::sim::SimHost host;
    static tavik::ScopedHost guard(host);
    return host;
}

constexpr int kBus = 2;
constexpr uint8_t kAddr = 0x51;
constexpr size_t kEepromSize = 4096;

std::shared_ptr<tavik::sim::RegisterFile>& eeprom() {
    static std::shared_ptr<tavik::sim::RegisterFile> chip =
        sim().add_register_file(kBus, kAddr, 2, kEepromSize);
    return chip;
}

void read_fields(fru_ctx* ctx, bool listing) {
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
        if (listing) {
            sim().remove_path(FRU_CHASSIS_LISTING_PATH);
            fru_store_chassis_fru(blocks.data(), count);
        }
    }
    fru_close(ctx);
}

void read_image(const char* path, int mode) {
    fru_ctx* ctx = nullptr;
    if (fru_file_init(&ctx, path, mode) != TAVIK_OK)
        return;
    read_fields(ctx, mode == 0);
}

// The same bytes as an EEPROM on the bus, read in 32-byte pieces through a bus stream.
void read_eeprom(const uint8_t* data, size_t size, bus_stream* stream) {
    std::vector<uint8_t> mem(kEepromSize, 0xFF);
    std::copy(data, data + std::min(size, kEepromSize), mem.begin());
    eeprom()->set(0, mem);
    fru_ctx* ctx = nullptr;
    if (fru_init(&ctx, nullptr, stream, kAddr, 2) != TAVIK_OK)
        return;
    read_fields(ctx, false);
}

void decode_as_every_format(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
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
        if (dp_count_fields(block.data(), block_size, minor, fmt.fields, fmt.field_count, &count) != DP_OK)
            continue;
        if (count > fields.size())
            __builtin_trap();
        dp_get_fields(block.data(), block_size, minor, fmt.fields, fmt.field_count, fields.data(), count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The printer writes to standard output; the fuzzer's own report goes to standard error.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    sim().add_dir("/fuzz");
    sim().add_dir("/config");
    sim().add_dir("/tmp");
    eeprom();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    sim().add_file("/fuzz/image", content);
    read_image("/fuzz/image", 0);
    read_image("/fuzz/image", 1);
    static bus_stream* stream = bus_stream_open("/dev/i2c-2");
    read_eeprom(data, size, stream);
    // The simulated host records every transfer; a long run must not grow on them.
    sim().clear_transfers();
    decode_as_every_format(data, size);
    return 0;
}
