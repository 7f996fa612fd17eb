// The FRU reader on the simulated host: the three layouts from a simulated EEPROM and from
// image files (binary and hexadecimal text), the printer's exact output, the look-ups, and
// every error result with its message.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "access/bus/orvn_i2c.h"
#include "access/fru/fru.h"
#include "common/log.h"
#include "host/host.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "tests/access/fru/fru_test_images.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::FruBlock;
using tavik::sim::FruBytes;
using tavik::sim::SimScope;

constexpr int kBus = 3;
constexpr uint8_t kAddr = 0x51;

using tavik::test::DebugLevel;

struct CtxCloser {
    void operator()(fru_ctx* c) const { fru_close(c); }
};
using CtxPtr = std::unique_ptr<fru_ctx, CtxCloser>;

struct StreamCloser {
    void operator()(bus_stream* s) const { bus_stream_close(s); }
};

// A FRU EEPROM with 2-byte offsets on the simulated bus, read through a bus stream without
// a device record, as the front end's FRU command does.
struct EepromFixture {
    explicit EepromFixture(const FruBytes& image) {
        eeprom = s.sim.add_register_file(kBus, kAddr, 2, std::max<size_t>(image.size(), 4096));
        eeprom->set(0, image);
        stream.reset(bus_stream_open("/dev/i2c-3"));
    }
    tavik_status open(CtxPtr& ctx) {
        fru_ctx* raw = nullptr;
        tavik_status rc = fru_init(&raw, nullptr, stream.get(), kAddr, 2);
        ctx.reset(raw);
        return rc;
    }
    SimScope s;
    std::shared_ptr<tavik::sim::RegisterFile> eeprom;
    std::unique_ptr<bus_stream, StreamCloser> stream;
};

tavik_status open_image(const FruBytes& image, CtxPtr& ctx) {
    auto* copy = new uint8_t[std::max<size_t>(image.size(), 1)];
    std::copy(image.begin(), image.end(), copy);
    fru_ctx* raw = nullptr;
    const auto size = static_cast<int32_t>(image.size());
    tavik_status rc = fru_com_init(&raw, nullptr, nullptr, 0, 0, copy, size, size);
    ctx.reset(raw);
    return rc;
}

struct Parsed {
    tavik_status rc = -1;
    int32_t count = 0;
    std::vector<fru_block_fields> blocks = std::vector<fru_block_fields>(FRU_MAX_BLOCKS);
};

Parsed parse(fru_ctx* ctx) {
    Parsed p;
    p.rc = fru_get_all_fields(ctx, &p.count, p.blocks.data());
    return p;
}

const fru_field* field(const Parsed& p, const char* name) {
    for (int32_t b = 0; b < p.count; ++b)
        for (uint32_t f = 0; f < p.blocks[b].num_of_fields; ++f)
            if (strcmp(p.blocks[b].fields[f].name, name) == 0)
                return &p.blocks[b].fields[f];
    return nullptr;
}

std::vector<std::string> names_of(const fru_block_fields& b) {
    std::vector<std::string> out;
    for (uint32_t f = 0; f < b.num_of_fields; ++f)
        out.emplace_back(b.fields[f].name);
    return out;
}

// The own-layout chassis image: board, MAC, power, an unknown type-3 block, versions, boot.
void expect_own_image_fields(const Parsed& p) {
    ASSERT_EQ(p.rc, TAVIK_OK);
    ASSERT_EQ(p.count, 6);
    const uint8_t types[] = {1, 0x80, 5, 3, 8, 4};
    const uint32_t counts[] = {9, 5, 9, 0, 4, 9};
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(p.blocks[b].header_info.block_type, types[b]) << b;
        EXPECT_EQ(p.blocks[b].num_of_fields, counts[b]) << b;
    }
    EXPECT_EQ(p.blocks[0].header_info.minor, 3);
    EXPECT_EQ(p.blocks[0].header_info.size, 148u);
    EXPECT_EQ(p.blocks[1].header_info.minor, 16);
    EXPECT_STREQ(field(p, "SN")->text, "MT1911X01234");
    EXPECT_STREQ(field(p, "PROD_NAME")->text, "Leaf switch board");
    EXPECT_EQ(field(p, "HW_MGT_ID")->value, 0x1A2u);
    EXPECT_EQ(field(p, "SW_MGT_ID")->value, 0x51u);
    EXPECT_STREQ(field(p, "SYS_DISPLAY")->text, "Spine 7");
    EXPECT_EQ(field(p, "BASE_MAC_1")->value, 0x7CFE90112233u);
    EXPECT_EQ(field(p, "MAC_RANGE_1")->value, 64u);
    EXPECT_EQ(field(p, "MAX_POWER")->value, 1100u);
    EXPECT_EQ(field(p, "SUB_SUB_MINOR")->value, 7u);
    EXPECT_STREQ(field(p, "S1OSARGS")->text, "console=ttyS0");
    // The API hands the password on; only its printing is masked.
    EXPECT_STREQ(field(p, "UBPASSWD")->text, fru_images::kPassword);
}

TEST(FruReader, OwnLayoutFromEepromReadsEachByteOnce) {
    EepromFixture e(fru_images::own_image());
    CtxPtr ctx;
    {
        DebugLevel quiet(0);
        ASSERT_EQ(e.open(ctx), TAVIK_OK);
    }
    // Header, sanity text and the 24-byte base block come in one 32-byte read.
    EXPECT_EQ(e.s.sim.transfer_count(), 1u);
    ASSERT_EQ(ctx->num_of_blocks, 6);
    EXPECT_EQ(ctx->blocks[0].offset, 32u);
    EXPECT_EQ(ctx->blocks[0].block_type, 1);

    Parsed p;
    {
        CapturedOutput out;
        DebugLevel errors(1);
        p = parse(ctx.get());
        EXPECT_EQ(out.out(),
                  "-E- tavik: Failed to get the FRU info of some block (type: 3, version: 0), status: "
                  "DP_UNKNOWN_BLOCK_TYPE\n");
    }
    expect_own_image_fields(p);
    // No read is larger than 32 bytes, and a second call is served from the caches.
    for (const auto& t : e.s.sim.transfers())
        for (const auto& m : t.msgs)
            EXPECT_LE(m.bytes.size(), 32u);
    const size_t after = e.s.sim.transfer_count();
    Parsed again = parse(ctx.get());
    EXPECT_EQ(e.s.sim.transfer_count(), after);
    EXPECT_EQ(again.count, 6);
    EXPECT_EQ(memcmp(again.blocks.data(), p.blocks.data(), sizeof(fru_block_fields) * 6), 0);
}

// The offset and length of every read the EEPROM served (2-byte offsets).
std::vector<std::pair<uint32_t, size_t>> device_reads(const tavik::sim::SimHost& sim) {
    std::vector<std::pair<uint32_t, size_t>> reads;
    for (const auto& t : sim.transfers()) {
        if (t.msgs.size() == 2 && t.msgs[0].bytes.size() == 2 && t.msgs[1].flags == 1)
            reads.emplace_back(uint32_t(t.msgs[0].bytes[0]) << 8 | t.msgs[0].bytes[1],
                               t.msgs[1].bytes.size());
    }
    return reads;
}

// Read whole from a device, every layout costs one 32-byte read for each 32-byte piece that
// holds a byte it needs, and no piece is read twice: the open's first piece serves the base
// block, a block's header and data come from one range. The fields are those of the same
// image read from a file.
TEST(FruReader, DeviceReadsEachPieceOnce) {
    struct Case {
        const char* name;
        FruBytes image;
        size_t reads;
    };
    const Case cases[] = {
        // A module's board EEPROM: base block at 0, board block at 16 to 163, versions at 176 to
        // 191; nine reads when each header and the bytes behind the first piece were read apart.
        {"board", tavik::sim::fru_own_image({fru_images::board(), fru_images::versions()}, 192), 6},
        // Board to power block in pieces 0 to 7; the type-3 block has no format, so only its header
        // is read, in the piece that also holds the versions block; the boot block 288 to 1195.
        {"own", fru_images::own_image(), 38},
        // Board block 0 to 131, boot block 256 to 1159.
        {"legacy", fru_images::legacy_image(), 34},
        // The open's scan of the first 1024 bytes holds every block.
        {"onie", fru_images::onie_image(), 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EepromFixture e(c.image);
        CtxPtr ctx;
        DebugLevel quiet(0);
        ASSERT_EQ(e.open(ctx), TAVIK_OK);
        Parsed from_device = parse(ctx.get());
        ASSERT_EQ(from_device.rc, TAVIK_OK);
        const auto reads = device_reads(e.s.sim);
        EXPECT_EQ(reads.size(), c.reads);
        EXPECT_EQ(e.s.sim.transfer_count(), reads.size());
        std::set<uint32_t> offsets;
        for (const auto& [offset, length] : reads) {
            EXPECT_EQ(offset % 32, 0u) << offset;
            EXPECT_EQ(length, 32u) << offset;
            EXPECT_TRUE(offsets.insert(offset).second) << "read twice: " << offset;
        }

        CtxPtr file_ctx;
        ASSERT_EQ(open_image(c.image, file_ctx), TAVIK_OK);
        Parsed from_file = parse(file_ctx.get());
        ASSERT_EQ(from_file.count, from_device.count);
        EXPECT_EQ(memcmp(from_file.blocks.data(), from_device.blocks.data(),
                         sizeof(fru_block_fields) * size_t(from_device.count)),
                  0);
    }
}

TEST(FruReader, LegacyLayout) {
    CtxPtr ctx;
    ASSERT_EQ(open_image(fru_images::legacy_image(), ctx), TAVIK_OK);
    ASSERT_EQ(ctx->num_of_blocks, 2);
    EXPECT_EQ(ctx->blocks[0].offset, 0u);
    EXPECT_EQ(ctx->blocks[1].offset, 256u);
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);
    ASSERT_EQ(p.count, 2);
    EXPECT_EQ(p.blocks[0].header_info.block_type, 0xFD);
    EXPECT_EQ(p.blocks[0].header_info.major, 0);
    EXPECT_EQ(p.blocks[0].header_info.minor, 1);
    EXPECT_EQ(p.blocks[0].header_info.size, 132u);
    EXPECT_EQ(names_of(p.blocks[0]),
              (std::vector<std::string>{"SN", "PN", "REV", "BID", "CPUT", "OUI", "MAC0", "MAC1", "HWNAME"}));
    EXPECT_STREQ(field(p, "SN")->text, "LEG0001");
    EXPECT_EQ(field(p, "BID")->value, 0x0102u);
    EXPECT_EQ(field(p, "MAC1")->value, 0x0002C9000002u);
    EXPECT_STREQ(field(p, "HWNAME")->text, "old-mgmt");
    EXPECT_EQ(p.blocks[1].header_info.block_type, 0xFE);
    EXPECT_EQ(p.blocks[1].header_info.size, 904u);
    EXPECT_EQ(field(p, "MFG")->value, 1u);
    EXPECT_EQ(field(p, "S2STATE")->value, 3u);
    EXPECT_STREQ(field(p, "S1OSARGS")->text, "root=/dev/sda1");
    EXPECT_STREQ(field(p, "UBPASSWD")->text, fru_images::kPassword);
}

TEST(FruReader, OnieTlvInfoWithVendorExtension) {
    const FruBytes image = fru_images::onie_image();
    ASSERT_EQ(image.size(), 1024u);
    EepromFixture e(image);
    CtxPtr ctx;
    ASSERT_EQ(e.open(ctx), TAVIK_OK);
    // The ONIE scan reads the first 1024 bytes in 32-byte pieces.
    EXPECT_EQ(e.s.sim.transfer_count(), 32u);
    // Product (9 bytes) and serial (12 bytes) TLVs come first: the vendor extension is at
    // 32 and the base block behind its 6-byte prefix; each block sits behind one more.
    EXPECT_EQ(ctx->onie_base, 38u);
    ASSERT_EQ(ctx->num_of_blocks, 3);
    EXPECT_EQ(ctx->blocks[0].offset, 2u * 16 + 38 + 6);
    EXPECT_EQ(ctx->blocks[1].offset, 12u * 16 + 38 + 12);
    EXPECT_EQ(ctx->blocks[2].offset, 14u * 16 + 38 + 18);
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);
    ASSERT_EQ(p.count, 3);
    EXPECT_STREQ(field(p, "SN")->text, "MT2020X00077");
    EXPECT_EQ(field(p, "HW_MGT_ID")->value, 0x2B0u);
    EXPECT_STREQ(field(p, "SYS_DISPLAY")->text, "Leaf 3");
    EXPECT_EQ(field(p, "BASE_MAC_2")->value, 0x7CFE90114455u);
    EXPECT_EQ(field(p, "MINOR")->value, 14u);
}

TEST(FruReader, OnieOffsetsOfTheLayoutDescription) {
    // The vendor extension right after the header: base block at 17, sanity text at 25,
    // blocks of start bytes 2 and 4 at 32 + 17 + 6 and 64 + 17 + 12.
    FruBytes area = {0xFD, 0xF0, 0, 0, 0x8D, 0x3B};
    const FruBytes base = tavik::sim::fru_base_block({{2, 8}, {4, 8}});
    area.insert(area.end(), base.begin(), base.end());
    area.resize(6 + 32, 0);
    auto append_block = [&](uint16_t major_val) {
        const FruBytes prefix = {0xFD, 0x14, 0, 0, 0x8D, 0x3B};
        area.insert(area.end(), prefix.begin(), prefix.end());
        FruBlock v(8, 1, 16);
        v.be(8, 2, major_val);
        area.insert(area.end(), v.bytes().begin(), v.bytes().end());
        area.resize(area.size() + 16, 0);
    };
    append_block(11);
    append_block(22);
    FruBytes image = tavik::sim::onie_envelope(area);
    CtxPtr ctx;
    ASSERT_EQ(open_image(image, ctx), TAVIK_OK);
    EXPECT_EQ(ctx->onie_base, 17u);
    ASSERT_EQ(ctx->num_of_blocks, 2);
    EXPECT_EQ(ctx->blocks[0].offset, 55u);
    EXPECT_EQ(ctx->blocks[1].offset, 93u);
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);
    EXPECT_EQ(p.blocks[0].fields[0].value, 11u);
    EXPECT_EQ(p.blocks[1].fields[0].value, 22u);
}

// ---- Image files ----

FruBytes read_fixture(const char* name) {
    std::ifstream in(std::string(TAVIK_FIXTURES_DIR) + "/fru/" + name, std::ios::binary);
    return FruBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FruImageFile, FixturesAreTheBuilderImages) {
    for (const auto& f : fru_images::fixtures())
        EXPECT_EQ(read_fixture(f.file), f.bytes) << f.file;
}

tavik_status open_file(SimScope& s, const std::string& content, int mode, CtxPtr& ctx) {
    s.sim.add_file("/var/fru/image", content);
    fru_ctx* raw = nullptr;
    tavik_status rc = fru_file_init(&raw, "/var/fru/image", mode);
    ctx.reset(raw);
    return rc;
}

std::string as_text(const FruBytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(FruImageFile, BinaryAndHexadecimalTextDecodeAlike) {
    SimScope s;
    CtxPtr bin, hex, upper;
    ASSERT_EQ(open_file(s, as_text(read_fixture("own.bin")), 0, bin), TAVIK_OK);
    expect_own_image_fields(parse(bin.get()));
    ASSERT_EQ(open_file(s, tavik::sim::fru_hex_text(fru_images::own_image()), 1, hex), TAVIK_OK);
    expect_own_image_fields(parse(hex.get()));
    // Upper-case digits and a trailing line end (an odd character, dropped) read the same.
    ASSERT_EQ(open_file(s, tavik::sim::fru_hex_text(fru_images::own_image(), true) + "\n", 1, upper),
              TAVIK_OK);
    EXPECT_EQ(upper->image_size, bin->image_size);
    EXPECT_EQ(memcmp(upper->image.get(), bin->image.get(), bin->image_size), 0);
}

TEST(FruImageFile, HexadecimalPairsAreParsedLikeStrtol) {
    // The pairs replace the 3 bytes of MFG_DATE (block 0 at 16, field at 57) of the small
    // image, so each conversion shows in a decoded value.
    struct Case {
        std::string pairs;
        uint64_t value;
    };
    const Case cases[] = {
        {"0A0b0C", 0x0A0B0C},
        {" A7x-1", 0x0A07FF},   // a leading blank is skipped, parsing stops at x, a sign is taken
        {"0xzz+F", 0x00000F},   // nothing parsable gives 0
        {"\n10010", 0x010010},  // a line end is a character like any other
    };
    const std::string hex = tavik::sim::fru_hex_text(fru_images::small_image());
    const size_t at = 2 * (16 + 57);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        SimScope s;
        std::string text = hex;
        text.replace(at, 6, c.pairs);
        CtxPtr ctx;
        ASSERT_EQ(open_file(s, text, 1, ctx), TAVIK_OK);
        Parsed p = parse(ctx.get());
        ASSERT_EQ(p.rc, TAVIK_OK);
        EXPECT_EQ(field(p, "MFG_DATE")->value, c.value);
    }
    // An odd character at the end is dropped; two characters make one byte.
    SimScope s;
    CtxPtr ctx;
    ASSERT_EQ(open_file(s, hex + "F", 1, ctx), TAVIK_OK);
    EXPECT_EQ(ctx->image_size, 256);
}

TEST(FruImageFile, OpenFailures) {
    SimScope s;
    DebugLevel errors(1);
    fru_ctx* ctx = reinterpret_cast<fru_ctx*>(0x1);
    {
        CapturedOutput out;
        EXPECT_EQ(fru_file_init(&ctx, "/var/fru/missing", 0), TAVIK_ERROR);
        EXPECT_EQ(out.out(), "-E- tavik: Failed to open the given FRU file /var/fru/missing\n");
    }
    s.sim.add_file("/var/fru/empty", "");
    {
        CapturedOutput out;
        EXPECT_EQ(fru_file_init(&ctx, "/var/fru/empty", 0), TAVIK_INT_ERROR);
        EXPECT_EQ(out.out(), "-E- tavik: Bad size of data");
    }
    // Only a regular file holds an image.
    s.sim.add_dir("/var/fru/dir");
    {
        CapturedOutput out;
        EXPECT_EQ(fru_file_init(&ctx, "/var/fru/dir", 0), TAVIK_ERROR);
        EXPECT_EQ(out.out(), "-E- tavik: Failed to open the given FRU file /var/fru/dir\n");
    }
    EXPECT_EQ(fru_file_init(&ctx, "/var/fru/empty", 1), TAVIK_INT_ERROR);
    EXPECT_EQ(fru_file_init(&ctx, "/var/fru/empty", 2), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fru_file_init(nullptr, "/var/fru/empty", 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fru_file_init(&ctx, nullptr, 0), TAVIK_BAD_PARAMS);
    // A file that ends before the image it announces: the read fails, nothing is decoded.
    const FruBytes own = fru_images::own_image();
    s.sim.add_file("/var/fru/cut", as_text(FruBytes(own.begin(), own.begin() + 200)));
    {
        CapturedOutput out;
        EXPECT_EQ(fru_file_init(&ctx, "/var/fru/cut", 0), TAVIK_OK);
        Parsed p = parse(ctx);
        EXPECT_EQ(p.rc, TAVIK_INT_ERROR);
        fru_close(ctx);
        EXPECT_NE(out.out().find("Bad size of data"), std::string::npos);
    }
}

// A host whose files end early: reads stop after `limit` bytes, as when a file shrinks
// between the size query and the read.
class ShortFileHost : public tavik::sim::SimHost {
public:
    ssize_t read(int fd, void* buf, size_t len) override {
        if (served_ >= limit)
            return 0;
        const ssize_t n = SimHost::read(fd, buf, std::min(len, limit - served_));
        if (n > 0)
            served_ += static_cast<size_t>(n);
        return n;
    }
    size_t limit = 100;

private:
    size_t served_ = 0;
};

TEST(FruImageFile, ShortReadIsAFailure) {
    ShortFileHost host;
    tavik::ScopedHost guard(host);
    host.add_file("/var/fru/small", as_text(fru_images::small_image()));
    DebugLevel errors(1);
    fru_ctx* ctx = reinterpret_cast<fru_ctx*>(0x1);
    CapturedOutput out;
    EXPECT_EQ(fru_file_init(&ctx, "/var/fru/small", 0), TAVIK_ERROR);
    EXPECT_EQ(out.out(), "-E- tavik: Failed to read the file /var/fru/small\n");
}

// ---- The printer ----

TEST(FruPrinter, ExactOutput) {
    SimScope s;
    CtxPtr ctx;
    ASSERT_EQ(open_file(s, as_text(read_fixture("small.hex")), 1, ctx), TAVIK_OK);
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);
    CapturedOutput out;
    EXPECT_EQ(fru_print_fields(p.blocks.data(), p.count), TAVIK_OK);
    EXPECT_EQ(out.out(),
              "\n------ Block 0 ------\n"
              "-I- SN        : \"SN1\"\n"
              "-I- PN        : \"PN1\"\n"
              "-I- REV       : \"R1\"\n"
              "-I- MFG_DATE  : 10203\n"
              "-I- PROD_NAME : \"Board\"\n"
              "-I- HW_MGT_ID : 10\n"
              "-I- HW_MGT_REV: 1\n"
              "\n------ Block 1 ------\n"
              "-I- MAJOR     : 3\n"
              "-I- MINOR     : e\n"
              "-I- SUB_MINOR : 0\n"
              "-I- SUB_SUB_MINOR: 7\n"
              "\n");
}

TEST(FruPrinter, NoFieldsAndMaskedPassword) {
    {
        CapturedOutput out;
        EXPECT_EQ(fru_print_fields(nullptr, 0), TAVIK_ERROR);
        EXPECT_EQ(out.out(), "-E- No FRU fields were found !\n");
    }
    CtxPtr ctx;
    ASSERT_EQ(open_image(fru_images::own_image(), ctx), TAVIK_OK);
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);
    CapturedOutput out;
    DebugLevel all(3);
    fru_print_fields(p.blocks.data(), p.count);
    const std::string text = out.out();
    EXPECT_NE(text.find("-I- UBPASSWD  : \"********\"\n"), std::string::npos);
    EXPECT_EQ(text.find(fru_images::kPassword), std::string::npos);
}

// ---- Look-ups ----

TEST(FruLookUp, FieldByNameAndHeaderByType) {
    CtxPtr ctx;
    ASSERT_EQ(open_image(fru_images::own_image(), ctx), TAVIK_OK);
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);

    fru_field f = {};
    snprintf(f.name, sizeof(f.name), "HW_MGT_ID");
    ASSERT_EQ(com_get_fru_field(&f, p.blocks.data(), p.count), TAVIK_OK);
    EXPECT_EQ(f.value, 0x1A2u);
    EXPECT_EQ(f.kind, FRU_VALUE_BE);

    // Case counts; a miss leaves the record as it was.
    fru_field miss = {};
    snprintf(miss.name, sizeof(miss.name), "hw_mgt_id");
    miss.value = 0xDEAD;
    EXPECT_EQ(com_get_fru_field(&miss, p.blocks.data(), p.count), TAVIK_NOT_EXIST_FRU_INFO_FIELD);
    EXPECT_EQ(miss.value, 0xDEADu);
    EXPECT_STREQ(miss.name, "hw_mgt_id");

    // GUID_TYPE of the MAC block and MFG of the boot block are found in order; a name in two
    // blocks yields the first block's field.
    std::vector<fru_block_fields> two(2);
    fru_copy_blocks(two.data(), p.blocks.data(), 1);
    fru_copy_blocks(two.data() + 1, p.blocks.data(), 1);
    snprintf(two[1].fields[0].text, sizeof(two[1].fields[0].text), "second");
    fru_field sn = {};
    snprintf(sn.name, sizeof(sn.name), "SN");
    ASSERT_EQ(com_get_fru_field(&sn, two.data(), 2), TAVIK_OK);
    EXPECT_STREQ(sn.text, "MT1911X01234");

    header_info h = {};
    ASSERT_EQ(fru_get_header_of_block(p.blocks.data(), p.count, 0x80, &h), TAVIK_OK);
    EXPECT_EQ(h.minor, 16);
    EXPECT_EQ(h.size, 32u);
    EXPECT_EQ(fru_get_header_of_block(p.blocks.data(), p.count, 2, &h), TAVIK_NOT_EXIST_FRU_INFO_BLOCK);
    EXPECT_EQ(fru_get_header_of_block(nullptr, 1, 2, &h), TAVIK_BAD_PARAMS);
}

// A field whose arrays are full to the last byte, with no terminator, is cut before that
// byte; a short one leaves zeros behind its text, not what the record held before.
TEST(FruLookUp, CopiedFieldIsCutAndCleared) {
    fru_field full = {};
    std::memset(full.name, 'N', sizeof(full.name));
    std::memset(full.text, 'T', sizeof(full.text));
    full.value = 7;
    full.kind = FRU_VALUE_BE;
    fru_field dst = {};
    std::memset(&dst, 'x', sizeof(dst));
    ASSERT_EQ(fru_copy_field(&dst, &full), TAVIK_OK);
    EXPECT_EQ(std::string(dst.name), std::string(sizeof(dst.name) - 1, 'N'));
    EXPECT_EQ(std::string(dst.text), std::string(sizeof(dst.text) - 1, 'T'));
    EXPECT_EQ(dst.value, 7u);
    EXPECT_EQ(dst.kind, FRU_VALUE_BE);

    fru_field short_one = {};
    snprintf(short_one.name, sizeof(short_one.name), "SN");
    snprintf(short_one.text, sizeof(short_one.text), "MT1");
    ASSERT_EQ(fru_copy_field(&dst, &short_one), TAVIK_OK);
    EXPECT_EQ(std::memcmp(dst.name, short_one.name, sizeof(dst.name)), 0);
    EXPECT_EQ(std::memcmp(dst.text, short_one.text, sizeof(dst.text)), 0);
}

TEST(FruLookUp, DeviceReadThroughComGetFruInfoInt) {
    EepromFixture e(fru_images::own_image());
    fru_block_fields* blocks = nullptr;
    int32_t count = 0;
    ASSERT_EQ(com_get_fru_info_int(nullptr, e.stream.get(), kAddr, 2, &blocks, &count), TAVIK_OK);
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(count, 6);
    fru_field f = {};
    snprintf(f.name, sizeof(f.name), "SYS_DISPLAY");
    EXPECT_EQ(com_get_fru_field(&f, blocks, count), TAVIK_OK);
    EXPECT_STREQ(f.text, "Spine 7");
    EXPECT_EQ(fru_free_fields(&blocks), TAVIK_OK);
    EXPECT_EQ(blocks, nullptr);

    EXPECT_EQ(com_get_fru_info_int(nullptr, nullptr, kAddr, 2, &blocks, &count), TAVIK_BAD_PARAMS);
    // A parse failure hands nothing out.
    e.eeprom->set(32 + 4, {9});  // the board block's type differs from its entry
    blocks = reinterpret_cast<fru_block_fields*>(0x1);
    {
        DebugLevel quiet(0);
        EXPECT_EQ(com_get_fru_info_int(nullptr, e.stream.get(), kAddr, 2, &blocks, &count),
                  TAVIK_BAD_FRU_FORMAT);
    }
    EXPECT_EQ(blocks, nullptr);
}

// ---- Errors ----

FruBytes with(FruBytes image, size_t offset, const FruBytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    return image;
}

struct ErrorCase {
    const char* what;
    FruBytes image;
    bool at_open;  // fails at open, else while parsing
    tavik_status rc;
    std::string message;  // the whole output at log level 1
};

TEST(FruReaderErrors, EveryResultWithItsMessage) {
    const FruBytes own = fru_images::own_image();
    // Board block at 32, MAC block at 192, power block at 224.
    FruBlock wide_board = fru_images::board();
    wide_board.header_size(130);  // SW_MGT_ID reaches byte 132
    FruBytes onie_total = fru_images::onie_image();
    onie_total[9] = 0x03;
    onie_total[10] = 0xF6;  // 1014
    FruBytes onie_end = tavik::sim::onie_envelope({0x21, 0x01, 'x', 0xFF, 0x00, 0xFD, 0x06});
    // TLVs filling the area up to 1023, where only a type byte fits: the walk must not read
    // its length at 1024. Then one whose value would pass the end of the 1024 bytes.
    FruBytes filler;
    for (int i = 0; i < 4; ++i) {
        filler.push_back(0x22);
        filler.push_back(250);
        filler.insert(filler.end(), 250, 'a');
    }
    FruBytes last_byte = filler;
    last_byte.insert(last_byte.end(), {0x22, 2, 'b', 'b', 0xFD});
    FruBytes value_past = filler;
    value_past.insert(value_past.end(), {0xFD, 5, 0, 0, 0});
    const FruBytes onie_last_byte = tavik::sim::onie_envelope(last_byte, 1, 1013);
    const FruBytes onie_value_past = tavik::sim::onie_envelope(value_past, 1, 1013);
    // A block whose type has no format for its major version is skipped; one whose data
    // the decoder cannot take fails the parse.
    const std::vector<ErrorCase> cases = {
        {"bad sanity text", with(own, 8, {'A', 'B', 'C', 'D'}), true, TAVIK_UNSUPPORTED_FRU_FORMAT,
         "-E- tavik: Bad sanity string \"ABCD\", expected: \"ORVN\"\n"},
        {"base block above 1024 bytes", with(own, 0, {0x04, 0x00}), true, TAVIK_UNSUPPORTED_FRU_FORMAT,
         "-E- tavik: Not supported size of FRU info block: 1026 max block size is : 1024\n"},
        {"base block below 12 bytes", with(own, 0, {0x00, 0x08}), true, TAVIK_UNSUPPORTED_FRU_FORMAT,
         "-E- tavik: Not supported size of FRU info block: 10 min block size is : 12\n"},
        {"base block of odd size", with(own, 0, {0x00, 0x0B}), true, TAVIK_UNSUPPORTED_FRU_FORMAT,
         "-E- tavik: Bad Base Block size 13\n"},
        {"base block of major 2", with(own, 2, {2}), true, TAVIK_UNSUPPORTED_FRU_INFO_VER,
         "-E- tavik: Unsupported fru info version of the base block fru_ver: 0x2, exp_fru_ver: 0x1\n"},
        {"image shorter than 9 bytes", FruBytes(own.begin(), own.begin() + 8), true, TAVIK_INT_ERROR,
         "-E- tavik: Bad size of data"},
        {"image ends inside the base block", FruBytes(own.begin(), own.begin() + 20), true, TAVIK_INT_ERROR,
         "-E- tavik: Bad size of data"},
        {"ONIE total length 1014", onie_total, true, TAVIK_BAD_ONIE_FORMAT, ""},
        {"ONIE walk ends at 0xFF", onie_end, true, TAVIK_BAD_ONIE_FORMAT, ""},
        {"ONIE TLV at the last byte", onie_last_byte, true, TAVIK_BAD_ONIE_FORMAT, ""},
        {"ONIE TLV value passes the end", onie_value_past, true, TAVIK_BAD_ONIE_FORMAT, ""},
        {"ONIE image shorter than 1024", FruBytes(onie_total.begin(), onie_total.begin() + 1000), true,
         TAVIK_INT_ERROR, "-E- tavik: Bad size of data"},
        {"block type differs from its entry", with(own, 32 + 4, {5}), false, TAVIK_BAD_FRU_FORMAT,
         "-E- tavik: The block type on the base block 1 differs from the type on the block itself 5\n"},
        {"block above 1024 bytes", with(own, 224, {0x05, 0x00}), false, TAVIK_UNSUPPORTED_FRU_FORMAT,
         "-E- tavik: Not supported size of FRU info block: 1282 max block size is : 1024\n"},
        {"block below 8 bytes", with(own, 224, {0x00, 0x00}), false, TAVIK_UNSUPPORTED_FRU_FORMAT,
         "-E- tavik: Not supported size of FRU info block: 2 min block size is : 8\n"},
        {"block past the end of the image", FruBytes(own.begin(), own.begin() + 300), false, TAVIK_INT_ERROR,
         "-E- tavik: Failed to get the FRU info of some block (type: 3, version: 0), status: "
         "DP_UNKNOWN_BLOCK_TYPE\n-E- tavik: Bad size of data"},
        {"field past the end of its block", tavik::sim::fru_own_image({wide_board}), false,
         TAVIK_FRU_PARSING_ERROR, "-E- tavik: Failed on parsing the FRU EEPROM INFO: DP_BAD_RANGE_INFO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DebugLevel errors(1);
        CapturedOutput out;
        CtxPtr ctx;
        tavik_status rc = open_image(c.image, ctx);
        if (c.at_open) {
            EXPECT_EQ(rc, c.rc);
            EXPECT_EQ(ctx, nullptr);
        } else {
            ASSERT_EQ(rc, TAVIK_OK);
            EXPECT_EQ(parse(ctx.get()).rc, c.rc);
        }
        EXPECT_EQ(out.out(), c.message);
    }
}

TEST(FruReaderErrors, EntryListLimits) {
    // 14 possible entries are reported and cut to 10.
    {
        FruBytes image(1024, 0);
        const auto base =
            tavik::sim::fru_base_block(std::vector<std::pair<uint8_t, uint8_t>>(14, {4, 8}), 40);
        std::copy(base.begin(), base.end(), image.begin());
        FruBlock v(8, 1, 16);
        std::copy(v.bytes().begin(), v.bytes().end(), image.begin() + 64);
        DebugLevel errors(1);
        CapturedOutput out;
        CtxPtr ctx;
        ASSERT_EQ(open_image(image, ctx), TAVIK_OK);
        EXPECT_EQ(ctx->num_of_blocks, 10);
        EXPECT_EQ(out.out(), "-E- tavik: Number of the blocks 14 is greater than maximum allowed 10\n");
        Parsed p = parse(ctx.get());
        EXPECT_EQ(p.rc, TAVIK_OK);
        EXPECT_EQ(p.count, 10);
    }
    // A zero start byte ends the list: one block, type 1 at 32.
    {
        FruBytes image = fru_images::own_image();
        const auto base = tavik::sim::fru_base_block({{2, 1}, {0, 5}});
        std::copy(base.begin(), base.end(), image.begin());
        CtxPtr ctx;
        ASSERT_EQ(open_image(image, ctx), TAVIK_OK);
        ASSERT_EQ(ctx->num_of_blocks, 1);
        EXPECT_EQ(ctx->blocks[0].offset, 32u);
        EXPECT_EQ(ctx->blocks[0].block_type, 1);
    }
    // The base block listed as a block of its own decodes its sanity text and first entry.
    {
        FruBytes image(256, 0xFF);
        const auto base = tavik::sim::fru_base_block({{0x00 + 2, 0}, {0, 0}});
        std::copy(base.begin(), base.end(), image.begin());
        const auto copy = tavik::sim::fru_base_block({{2, 0}});
        std::copy(copy.begin(), copy.end(), image.begin() + 32);
        CtxPtr ctx;
        ASSERT_EQ(open_image(image, ctx), TAVIK_OK);
        Parsed p = parse(ctx.get());
        ASSERT_EQ(p.rc, TAVIK_OK);
        EXPECT_EQ(names_of(p.blocks[0]), (std::vector<std::string>{"SANITIFIER", "B1START", "B1TYPE"}));
        EXPECT_STREQ(p.blocks[0].fields[0].text, "ORVN");
    }
}

// A block of a newer minor version than its format knows is decoded by the newest layout,
// a block with more fields than a cache holds is cut to 64, and a block whose type has no
// format for its major version is skipped; each is reported and the parse goes on.
TEST(FruReaderErrors, BlocksBeyondTheFormatsAreReportedAndDecoded) {
    FruBlock newer(1, 9, 148);
    newer.text(8, 24, "NEWER-SN").be(124, 3, 0x1A2).text(132, 16, "Disp");
    FruBlock guids(2, 1, 1024);  // GUID_TYPE and 126 UID elements
    guids.be(16, 8, 0x1111).be(16 + 62 * 8, 8, 0x6262).be(16 + 63 * 8, 8, 0x6363);
    FruBlock major1(1, 1, 16, 1);
    const FruBytes image = tavik::sim::fru_own_image({newer, guids, major1});
    CtxPtr ctx;
    ASSERT_EQ(open_image(image, ctx), TAVIK_OK);
    DebugLevel errors(1);
    CapturedOutput out;
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);
    EXPECT_EQ(out.out(),
              "-E- tavik: Unsupported minor version: 9 (block type 1).\n"
              "            The FRU info will be parsed according to minor version: 3, some fields may be "
              "missed\n"
              "-E- tavik: Maximum allowed number of FRU fields per block is: 64, this block contains 127 "
              "fileds which is more than allowed.\n"
              "-E- tavik: Failed to get the FRU info of some block (type: 1, version: 1), status: "
              "DP_UNKNOWN_EXTRA_ID\n");
    ASSERT_EQ(p.count, 3);
    EXPECT_EQ(p.blocks[0].num_of_fields, 9u);
    EXPECT_EQ(p.blocks[0].header_info.minor, 9);
    EXPECT_STREQ(field(p, "SYS_DISPLAY")->text, "Disp");
    ASSERT_EQ(p.blocks[1].num_of_fields, 64u);
    EXPECT_STREQ(p.blocks[1].fields[0].name, "GUID_TYPE");
    EXPECT_STREQ(p.blocks[1].fields[63].name, "UID62");
    EXPECT_EQ(p.blocks[1].fields[63].value, 0x6262u);
    EXPECT_EQ(field(p, "UID63"), nullptr);
    EXPECT_EQ(p.blocks[2].num_of_fields, 0u);
    EXPECT_EQ(p.blocks[2].header_info.major, 1);
    EXPECT_EQ(p.blocks[2].header_info.block_type, 1);
}

// The open reads a first piece of up to 32 bytes instead of the 8 header bytes and the
// byte behind them: an image shorter than that piece still opens as it would with those
// two reads, and one shorter than 9 bytes still fails.
TEST(FruReaderErrors, ShortImagesOpenAsWithTheHeaderReads) {
    struct Case {
        size_t size;
        tavik_status rc;
        int32_t blocks;
    };
    const Case cases[] = {{8, TAVIK_INT_ERROR, 0}, {9, TAVIK_OK, 2}, {31, TAVIK_OK, 2}};
    const FruBytes legacy = fru_images::legacy_image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        DebugLevel quiet(0);
        CtxPtr ctx;
        EXPECT_EQ(open_image(FruBytes(legacy.begin(), legacy.begin() + c.size), ctx), c.rc);
        if (c.rc == TAVIK_OK) {
            EXPECT_EQ(ctx->num_of_blocks, c.blocks);
        }
    }
    // A failed open hands nothing back, whatever the caller's pointer held.
    fru_ctx* raw = reinterpret_cast<fru_ctx*>(0x1);
    auto* byte = new uint8_t[1]{0};
    DebugLevel quiet(0);
    EXPECT_EQ(fru_com_init(&raw, nullptr, nullptr, 0, 0, byte, 1, 1), TAVIK_INT_ERROR);
    EXPECT_EQ(raw, nullptr);
}

TEST(FruReader, DebugLinesOfTheOpenAndTimeStampTraces) {
    {
        DebugLevel debug(2);
        CapturedOutput out;
        CtxPtr ctx;
        ASSERT_EQ(open_image(fru_images::small_image(), ctx), TAVIK_OK);
        EXPECT_EQ(out.out(),
                  "-D- tavik: ORVN OS eeprom mode used\n"
                  "-D- tavik:  - Block Header - type: 0, major: 1, minor: 1, size: 16\n"
                  "-D- tavik: num_of_blocks = 2\n");
    }
    {
        DebugLevel debug(2);
        CapturedOutput out;
        CtxPtr ctx;
        ASSERT_EQ(open_image(fru_images::onie_image(), ctx), TAVIK_OK);
        EXPECT_EQ(out.out().rfind("-D- tavik: ONIE eeprom mode used\n"
                                  "-D- tavik:  - Block Header - type: 0, major: 1, minor: 1, size: 18\n",
                                  0),
                  0u)
            << out.out();
    }
    // Entry and exit of the look-ups are time-stamped when TAVIK_TS is set.
    CtxPtr ctx;
    ASSERT_EQ(open_image(fru_images::small_image(), ctx), TAVIK_OK);
    DebugLevel quiet(0);
    g_tavik_dbg.ts = 1;
    CapturedOutput out;
    Parsed p = parse(ctx.get());
    ASSERT_EQ(p.rc, TAVIK_OK);
    const std::string text = out.out();
    for (const char* func : {"fru_get_all_fields", "fru_update_block_cache", "fru_copy_blocks"}) {
        EXPECT_NE(text.find(std::string(func) + " start\n"), std::string::npos) << func;
        EXPECT_NE(text.find(std::string(func) + " end\n"), std::string::npos) << func;
    }
    EXPECT_EQ(text.rfind("-TS- tavik: -> ", 0), 0u);
}

TEST(FruReaderErrors, BusFailures) {
    EepromFixture e(fru_images::own_image());
    e.s.sim.fail_next(kBus, kAddr, 1);
    CtxPtr ctx;
    EXPECT_EQ(e.open(ctx), TAVIK_CR_ERROR);
    EXPECT_EQ(ctx, nullptr);
    // A failure while reading a block ends the parse with the bus status; the block is read
    // again on the next call.
    ASSERT_EQ(e.open(ctx), TAVIK_OK);
    e.s.sim.fail_next(kBus, kAddr, 1);
    EXPECT_EQ(parse(ctx.get()).rc, TAVIK_CR_ERROR);
    DebugLevel quiet(0);
    expect_own_image_fields(parse(ctx.get()));
    // A bad sanity text on the EEPROM stops the open before the rest of the base block.
    e.eeprom->set(8, {'X', 'R', 'V', 'N'});
    e.eeprom->set(0, {0x03, 0xFE});  // a base block of 1024 bytes
    e.s.sim.clear_transfers();
    EXPECT_EQ(e.open(ctx), TAVIK_UNSUPPORTED_FRU_FORMAT);
    EXPECT_EQ(e.s.sim.transfer_count(), 1u);
}

TEST(FruReaderErrors, MissingArguments) {
    int32_t count = 0;
    fru_block_fields blocks[1];
    fru_ctx* ctx = nullptr;
    bus_stream stream{-1};
    EXPECT_EQ(fru_init(nullptr, nullptr, &stream, kAddr, 1), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fru_init(&ctx, nullptr, nullptr, kAddr, 1), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fru_close(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fru_get_all_fields(nullptr, &count, blocks), TAVIK_BAD_PARAMS);
    EXPECT_EQ(fru_free_fields(nullptr), TAVIK_BAD_PARAMS);
}

// A FIFO given as the image file is refused at once on the real host: opening it for reading
// would wait for a writer for ever (with the process lock held). Run in a child that an alarm
// ends, so a hang fails the test instead of stopping the suite.
TEST(FruImageFile, FifoIsRefusedWithoutWaiting) {
    char dir_pattern[] = "/tmp/tavik-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);
    const std::string fifo = std::string(dir_pattern) + "/image";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(5);
        tavik::ScopedHost real(tavik::linux_host());
        DebugLevel errors(1);
        fru_ctx* ctx = nullptr;
        const tavik_status rc = fru_file_init(&ctx, fifo.c_str(), 0);
        _exit(rc == TAVIK_ERROR && ctx == nullptr ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    unlink(fifo.c_str());
    rmdir(dir_pattern);
    ASSERT_TRUE(WIFEXITED(status)) << "the open waited for a writer";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
