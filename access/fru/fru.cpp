/*
 * Reads FRU data from a bus device or an in-memory image through one context and turns it into
 * fields. fru_com_init detects the layout and fills the block table; get_block_fields then decodes
 * a block on demand into the cache slot beside its table entry, and fru_get_all_fields does so for
 * the whole table and copies the results out. Device bytes pass through read_cached, which shares
 * the pieces already held between the layout detection and the later block reads. The look-up,
 * print and listing functions work only on the copied block arrays, so they need no open context.
 */
#include "access/fru/fru.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "access/bus/com.h"
#include "access/helper.h"
#include "common/log.h"
#include "common/timestamp.h"
#include "host/host.h"

namespace {

// Compared with bytes 8 to 11 of the base block, directly behind the 8-byte header.
constexpr const char* FRU_SANITY = "ORVN";
constexpr uint8_t FRU_LEGACY_SIZE_MAJOR = 0;
constexpr uint8_t FRU_LEGACY_SIZE_MINOR = 1;
constexpr uint32_t FRU_LEGACY_HEADER_SIZE = 132;
constexpr uint32_t FRU_LEGACY_BOOT_OFFSET = 256;
// Eight signature bytes including the terminating zero, one version byte and a two-byte length
// make 11; the first TLV starts there.
constexpr uint32_t ONIE_HEADER_SIZE = 11;
constexpr uint32_t ONIE_TLV_PREFIX = 6;  // type, length and the 4-byte enterprise number

// Logs a start line when built and an end line when destroyed, so a function that returns early
// through CHECK_RC still gets its end line. It keeps only the pointer it is given, which suits
// __func__ because that array has static storage.
class ts_scope {
public:
    explicit ts_scope(const char* func) : func_(func) { trace("start"); }
    ~ts_scope() { trace("end"); }
    ts_scope(const ts_scope&) = delete;
    ts_scope& operator=(const ts_scope&) = delete;

private:
    void trace(const char* what) const {
        // Tested at both ends of the scope, so the time stamp is formatted only while tracing is
        // on.
        if (!tavik_ts_trace_on()) {
            return;
        }
        char stamp[64];
        format_time_stamp(stamp, sizeof(stamp));
        TAVIK_TRACE_TS("-> %s%s %s\n", stamp, func_, what);
    }
    const char* func_;
};

// Needs at least 6 readable bytes and checks none of the values; callers must validate the size
// before using it as a length.
void decode_header(const uint8_t* bytes, header_info* out) {
    // The stored big-endian length leaves out its own two bytes, hence the 2 added. Bytes 00 1E
    // give 30 + 2 = 32, and FF FF gives 65537, which check_block_size later refuses.
    out->size = ((static_cast<uint32_t>(bytes[0]) << 8) | bytes[1]) + 2;
    out->major = bytes[2];
    out->minor = bytes[3];
    out->block_type = bytes[4];
    out->byte5 = bytes[5];
    TAVIK_LOG_D(" - Block Header - type: %d, major: %d, minor: %d, size: %d\n", out->block_type, out->major,
                out->minor, static_cast<int>(out->size));
}

// Bytes of the image, or of the device through the pieces the context holds: each piece not
// held yet is one read of FRU_DEVICE_CHUNK bytes at a multiple of it, and a failing piece
// ends the read (and is read again next time). Bytes past the span a layout can reach are
// read as asked, without keeping them.
tavik_status read_cached(fru_ctx* ctx, uint32_t offset, uint32_t length, uint8_t* buf) {
    if (ctx->image || length == 0) {
        return fru_read_data(ctx, offset, length, buf);
    }
    // Summed in 64 bits so that an offset near the top of the 32-bit range cannot wrap to a small
    // end and pass the span test below.
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > FRU_DEVICE_SPAN) {
        memset(buf, 0, length);
        for (uint32_t done = 0; done < length;) {
            // A read of 70 bytes goes out as 32, 32 and 6, so no single request exceeds
            // FRU_DEVICE_CHUNK.
            const uint32_t piece = std::min(FRU_DEVICE_CHUNK, length - done);
            CHECK_RC(fru_read_data(ctx, offset + done, piece, buf + done));
            done += piece;
        }
        return TAVIK_OK;
    }
    // Starts at the piece holding the first byte and stops at the first piece that begins at or
    // past the end. Offset 28 with length 8 ends at 36 and so needs pieces 0 and 1.
    for (uint32_t piece = offset / FRU_DEVICE_CHUNK; piece * FRU_DEVICE_CHUNK < end; ++piece) {
        if (!ctx->pieces_read.test(piece)) {
            // A dry-run device answers without filling the buffer: it reads as zeros.
            const uint32_t at = piece * FRU_DEVICE_CHUNK;
            memset(ctx->device_bytes + at, 0, FRU_DEVICE_CHUNK);
            CHECK_RC(fru_read_data(ctx, at, FRU_DEVICE_CHUNK, ctx->device_bytes + at));
            ctx->pieces_read.set(piece);
        }
    }
    memcpy(buf, ctx->device_bytes + offset, length);
    return TAVIK_OK;
}

// Both bounds are inclusive. The upper one also keeps a block inside the FRU_MAX_BLOCK_SIZE stack
// buffers the callers read it into.
tavik_status check_block_size(uint32_t size, uint32_t minimum) {
    if (size > FRU_MAX_BLOCK_SIZE) {
        TAVIK_LOG_E("Not supported size of FRU info block: %d max block size is : %d\n",
                    static_cast<int>(size), static_cast<int>(FRU_MAX_BLOCK_SIZE));
        return TAVIK_UNSUPPORTED_FRU_FORMAT;
    }
    // The rest of a block is read as size - 8 bytes behind its header: a smaller size
    // would wrap that length.
    if (size < minimum) {
        TAVIK_LOG_E("Not supported size of FRU info block: %d min block size is : %d\n",
                    static_cast<int>(size), static_cast<int>(minimum));
        return TAVIK_UNSUPPORTED_FRU_FORMAT;
    }
    return TAVIK_OK;
}

// The minimum of 12 matters beyond the header: fru_read_base_block subtracts it from the size
// without a test of its own.
tavik_status fru_check_base_header(const header_info& h) {
    if (h.major != 1) {
        TAVIK_LOG_E("Unsupported fru info version of the base block fru_ver: %#x, exp_fru_ver: %#x\n",
                    h.major, 1);
        return TAVIK_UNSUPPORTED_FRU_INFO_VER;
    }
    return check_block_size(h.size, FRU_MIN_BASE_BLOCK_SIZE);
}

// The base block's table and the block itself both state a type, and they must agree. For
// versioned types the caller has to map both values first, or a good block would be refused here.
tavik_status fru_check_block_header(const fru_block_entry& entry, const header_info& h) {
    if (entry.block_type != h.block_type) {
        TAVIK_LOG_E("The block type on the base block %d differs from the type on the block itself %d\n",
                    entry.block_type, h.block_type);
        return TAVIK_BAD_FRU_FORMAT;
    }
    return check_block_size(h.size, FRU_BLOCK_HEADER_SIZE);
}

tavik_status check_sanity(const uint8_t* bytes) {
    if (memcmp(bytes, FRU_SANITY, 4) != 0) {
        // The four bytes need not end in a zero, so they are copied into a zeroed five-byte array
        // before being printed as a string.
        char shown[5] = {};
        memcpy(shown, bytes, 4);
        TAVIK_LOG_E("Bad sanity string \"%s\", expected: \"%s\"\n", shown, FRU_SANITY);
        return TAVIK_UNSUPPORTED_FRU_FORMAT;
    }
    return TAVIK_OK;
}

// The legacy layout has no table to read: its two blocks sit at the fixed offsets 0 and 256, and
// their types are assigned here. The last value of each entry marks the block as not decoded yet.
void fru_set_legacy_layout(fru_ctx* ctx) {
    ctx->blocks[0] = {0, FRU_BLOCK_LEGACY_BOARD, 0};
    ctx->blocks[1] = {FRU_LEGACY_BOOT_OFFSET, FRU_BLOCK_LEGACY_BOOT, 0};
    // The cache array has no default initializer, so the field count must be set before anyone
    // reads it.
    ctx->cache[0].num_of_fields = 0;
    ctx->cache[1].num_of_fields = 0;
    ctx->num_of_blocks = 2;
}

// Fills the block table from the pairs behind the sanity text: one byte for the start in units of
// 16 bytes, then one byte for the type. The size must already have passed fru_check_base_header.
tavik_status fru_read_base_block(fru_ctx* ctx, const uint8_t* base, uint32_t size, bool onie) {
    // The fixed part is 12 bytes and each table entry takes two, so a well-formed size is even.
    if (size % 2 != 0) {
        TAVIK_LOG_E("Bad Base Block size %d\n", static_cast<int>(size));
        return TAVIK_UNSUPPORTED_FRU_FORMAT;
    }
    // A 32-byte base block has room for (32 - 12) / 2 = 10 entries, which is also the most the
    // context can hold.
    int count = static_cast<int>((size - FRU_MIN_BASE_BLOCK_SIZE) / 2);
    if (count > FRU_MAX_BLOCKS) {
        TAVIK_LOG_E("Number of the blocks %d is greater than maximum allowed %d\n", count, FRU_MAX_BLOCKS);
        // A longer table is cut rather than refused: the first ten entries are still used.
        count = FRU_MAX_BLOCKS;
    }
    int taken = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t start = base[12 + 2 * i];
        // A zero start ends the table even if later entries are set, so the filled slots are
        // contiguous and the count equals the index of the first free one.
        if (start == 0) {
            break;
        }
        uint32_t offset = static_cast<uint32_t>(start) * 16;
        if (onie) {
            // Every block of the own layout sits behind one more vendor-extension TLV prefix.
            offset += ctx->onie_base + ONIE_TLV_PREFIX * static_cast<uint32_t>(i + 1);
            if (offset == 0) {
                TAVIK_LOG_E("ORVN OS ONIE EEPROM offset entries number exeeds supported format: %d\n", i + 1);
                return TAVIK_UNSUPPORTED_FRU_FORMAT;
            }
        }
        ctx->blocks[i] = {offset, base[13 + 2 * i], 0};
        ctx->cache[i].num_of_fields = 0;
        ++taken;
    }
    ctx->num_of_blocks = taken;
    TAVIK_LOG_D("num_of_blocks = %d\n", taken);
    return TAVIK_OK;
}

// Decodes a whole block, already in memory, into its cache slot. The rows must be those chosen for
// the block's type and major version. The entry is marked done only at the end, so a block that
// failed to parse is tried again on the next call.
tavik_status fru_update_block_cache(fru_block_fields* cache, fru_block_entry* entry, const header_info& h,
                                    const uint8_t* block, const fru_field_format* rows, uint32_t nrows) {
    ts_scope ts(__func__);
    uint8_t highest = 1;
    dp_get_max_minor(rows, nrows, &highest);
    uint8_t minor = h.minor;
    // Data with a newer minor version is read by the newest known rows: minor 5 with rows up to 3
    // is decoded as 3. The cached header still reports 5.
    if (minor > highest) {
        TAVIK_LOG_E(
            "Unsupported minor version: %d (block type %d).\n            The FRU info will be parsed "
            "according to minor version: %d, some fields may be missed\n",
            h.minor, entry->block_type, highest);
        minor = highest;
    }
    uint32_t count = 0;
    // Counting comes first so that the number can be capped before anything is written into the
    // fixed array of 64 fields.
    dp_status drc = dp_count_fields(block, h.size, minor, rows, nrows, &count);
    if (drc != DP_OK) {
        TAVIK_LOG_E("Failed on parsing the FRU EEPROM INFO: %s\n", dp_status_name(drc));
        return TAVIK_FRU_PARSING_ERROR;
    }
    if (count > FRU_MAX_FIELDS) {
        TAVIK_LOG_E(
            "Maximum allowed number of FRU fields per block is: %d, this block contains %d fileds which is "
            "more than allowed.\n",
            FRU_MAX_FIELDS, static_cast<int>(count));
        count = FRU_MAX_FIELDS;
    }
    // The decoder leaves the value of a text field and the text of an integer field as it
    // finds them: they read as zero.
    memset(cache->fields, 0, count * sizeof(fru_field));
    drc = dp_get_fields(block, h.size, minor, rows, nrows, cache->fields, count);
    if (drc != DP_OK) {
        TAVIK_LOG_E("Failed on parsing the FRU EEPROM INFO: %s\n", dp_status_name(drc));
        return TAVIK_FRU_PARSING_ERROR;
    }
    cache->num_of_fields = count;
    cache->header_info = h;
    entry->done = 1;
    return TAVIK_OK;
}

// The value of a display text as one single-quoted shell word.
std::string shell_single_quoted(const char* text) {
    std::string out = "'";
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\'') {
            out += "'\\''";
        } else {
            out += *p;
        }
    }
    out += "'";
    return out;
}

bool is_exported_id(const char* name) {
    return strcmp(name, "HW_MGT_ID") == 0 || strcmp(name, "HW_MGT_REV") == 0 ||
           strcmp(name, "SW_MGT_ID") == 0;
}

// Caps the stated count at the array size, so a block array handed in by a caller is never walked
// past its last field slot.
uint32_t field_count_of(const fru_block_fields& block) {
    return std::min<uint32_t>(block.num_of_fields, FRU_MAX_FIELDS);
}

}  // namespace

// Performs the uncached read. A context with an image is served from memory and never touches the
// bus; otherwise the request goes out with the slave address and offset width stored at opening.
tavik_status fru_read_data(fru_ctx* ctx, uint32_t offset, uint32_t length, uint8_t* buf) {
    CHECK_PARAM(ctx);
    CHECK_PARAM(buf != nullptr || length == 0);
    if (ctx->image) {
        // The 64-bit sum keeps offset 0xFFFFFFF8 plus 16 from wrapping to 8 and passing. A
        // negative image size counts as empty, and a range that runs past the end fails as a whole
        // instead of being shortened.
        if (static_cast<uint64_t>(offset) + length > static_cast<uint64_t>(std::max(ctx->image_size, 0))) {
            TAVIK_LOG_E("Bad size of data");
            return TAVIK_INT_ERROR;
        }
        memcpy(buf, ctx->image.get() + offset, length);
        return TAVIK_OK;
    }
    return com_bus_read(ctx->dev, ctx->mfile, offset, buf, length, ctx->slave, ctx->width);
}

tavik_status fru_get_header(fru_ctx* ctx, uint32_t offset, header_info* out) {
    CHECK_PARAM(out);
    CHECK_PARAM(ctx);
    uint8_t bytes[FRU_BLOCK_HEADER_SIZE];
    CHECK_RC(read_cached(ctx, offset, sizeof(bytes), bytes));
    decode_header(bytes, out);
    return TAVIK_OK;
}

// Writes only behind the first 8 bytes of the buffer, which must have room for block_size bytes. A
// caller that needs the header there has to put it in itself, as get_block_fields does.
tavik_status fru_read_block_data(fru_ctx* ctx, uint32_t block_offset, uint32_t block_size, uint8_t* buf) {
    CHECK_PARAM(ctx);
    CHECK_PARAM(buf);
    if (block_size < FRU_BLOCK_HEADER_SIZE || block_size > FRU_MAX_BLOCK_SIZE) {
        return TAVIK_UNSUPPORTED_FRU_FORMAT;
    }
    return read_cached(ctx, block_offset + FRU_BLOCK_HEADER_SIZE, block_size - FRU_BLOCK_HEADER_SIZE,
                       buf + FRU_BLOCK_HEADER_SIZE);
}

// Either of these two type values ends the walk in onie_find_tlv, so nothing behind such a byte is
// found.
bool onie_tlv_is_valid(uint8_t type) {
    return type != 0x00 && type != 0xFF;
}

tavik_status onie_check_header(const uint8_t* buf) {
    CHECK_PARAM(buf);
    // Comparing 8 bytes includes the terminating zero of the signature. The version byte behind it
    // may be at most 2.
    if (memcmp(buf, "TlvInfo", 8) != 0 || buf[8] > 2) {
        return TAVIK_BAD_ONIE_FORMAT;
    }
    const uint32_t total = (static_cast<uint32_t>(buf[9]) << 8) | buf[10];
    // The limit of 1013 is the 1024-byte buffer less the 11 header bytes, so the declared end
    // stays within the buffer.
    if (total > ONIE_MAX_TOTAL_LEN) {
        return TAVIK_BAD_ONIE_FORMAT;
    }
    return TAVIK_OK;
}

tavik_status onie_find_tlv(const uint8_t* buf, uint8_t type, uint32_t* offset) {
    CHECK_PARAM(buf);
    CHECK_PARAM(offset);
    if (onie_check_header(buf) != TAVIK_OK) {
        return TAVIK_BAD_ONIE_FORMAT;
    }
    // The stored length counts only the bytes behind the header: a length of 20 puts the end at
    // 31.
    const uint32_t end = ONIE_HEADER_SIZE + ((static_cast<uint32_t>(buf[9]) << 8) | buf[10]);
    uint32_t pos = ONIE_HEADER_SIZE;
    // The walk stays inside the 1024-byte buffer whatever the lengths say.
    while (pos < end && pos + 2 <= ONIE_EEPROM_SIZE) {
        const uint8_t tlv_type = buf[pos];
        const uint32_t len = buf[pos + 1];
        if (!onie_tlv_is_valid(tlv_type)) {
            break;
        }
        if (pos + 2 + len > ONIE_EEPROM_SIZE) {
            break;
        }
        if (tlv_type == type) {
            *offset = pos;
            return TAVIK_OK;
        }
        // The length byte does not count the type and length bytes, so a TLV at 11 with length 5
        // is followed by one at 18. Even a zero length advances by 2, so the walk always ends.
        pos += len + 2;
    }
    // Reaching the end, meeting an invalid type and finding a TLV cut off by the buffer all give
    // this same status, and *offset keeps its old value.
    return TAVIK_BAD_ONIE_FORMAT;
}

tavik_status fru_com_init(fru_ctx** out, i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width,
                          uint8_t* image, int32_t image_size, int32_t chunk) {
    // Taken over before the first parameter check, so the image is freed even when that check
    // returns.
    std::unique_ptr<uint8_t[]> owned_image(image);
    CHECK_PARAM(out);
    // A failed open hands nothing back, not even what the caller's pointer held before.
    *out = nullptr;
    // Until release() hands it over on success, this pointer frees the context and the image in it
    // on each early return.
    std::unique_ptr<fru_ctx> ctx(new (std::nothrow) fru_ctx);
    if (!ctx) {
        return TAVIK_MEM_ERROR;
    }
    ctx->mfile = mfile;
    ctx->slave = slave;
    ctx->width = width;
    ctx->image = std::move(owned_image);
    ctx->image_size = image_size;
    ctx->chunk = chunk;
    ctx->dev = dev;

    // The header bytes and the TlvInfo version behind them; on a device the first piece,
    // which usually holds the whole base block too.
    uint8_t first[FRU_BLOCK_HEADER_SIZE + 1];
    CHECK_RC(read_cached(ctx.get(), 0, sizeof(first), first));
    // Only a quick choice of layout; onie_find_tlv repeats the test in full, including the
    // signature's terminating zero.
    const bool onie = memcmp(first, "TlvInfo", 7) == 0 && first[8] <= 2;
    uint32_t header_offset = 0;
    if (onie) {
        TAVIK_LOG_D("ONIE eeprom mode used\n");
        uint8_t tlvs[ONIE_EEPROM_SIZE];
        // The whole 1024 bytes are requested, so an ONIE image shorter than that fails here. On a
        // device, the first piece is already held and is not read again.
        CHECK_RC(read_cached(ctx.get(), 0, ONIE_EEPROM_SIZE, tlvs));
        uint32_t tlv = 0;
        CHECK_RC(onie_find_tlv(tlvs, ONIE_TLV_VENDOR_EXT, &tlv));
        // The own layout starts behind the TLV's type, length and enterprise number: a vendor TLV
        // at 11 gives a base of 17.
        ctx->onie_base = tlv + ONIE_TLV_PREFIX;
        header_offset = ctx->onie_base;
    } else {
        TAVIK_LOG_D("ORVN OS eeprom mode used\n");
    }

    header_info h = {};
    CHECK_RC(fru_get_header(ctx.get(), header_offset, &h));
    // This must come before the base header check, which accepts only major version 1 and would
    // refuse the legacy major of 0. A legacy header begins with bytes 00 82 00 01, as 0x82 is 130
    // and 130 + 2 = 132.
    if (h.major == FRU_LEGACY_SIZE_MAJOR && h.minor == FRU_LEGACY_SIZE_MINOR &&
        h.size == FRU_LEGACY_HEADER_SIZE) {
        fru_set_legacy_layout(ctx.get());
        *out = ctx.release();
        return TAVIK_OK;
    }
    CHECK_RC(fru_check_base_header(h));

    // The sanity text is checked before the rest of the base block is read.
    uint8_t base[FRU_MAX_BLOCK_SIZE] = {};
    CHECK_RC(read_cached(ctx.get(), header_offset + FRU_BLOCK_HEADER_SIZE, 4, base + FRU_BLOCK_HEADER_SIZE));
    CHECK_RC(check_sanity(base + FRU_BLOCK_HEADER_SIZE));
    // The first 8 bytes of base stay zero. That is enough, because the table is read from byte 12
    // on and the header was decoded separately.
    CHECK_RC(fru_read_block_data(ctx.get(), header_offset, h.size, base));
    CHECK_RC(fru_read_base_block(ctx.get(), base, h.size, onie));
    *out = ctx.release();
    return TAVIK_OK;
}

// The null image selects the device path in fru_com_init, so every read goes through the bus
// stream.
tavik_status fru_init(fru_ctx** out, i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width) {
    CHECK_PARAM(out);
    CHECK_PARAM(mfile);
    return fru_com_init(out, dev, mfile, slave, width, nullptr, 0, FRU_DEVICE_CHUNK);
}

// Loads the whole file into memory, converts hexadecimal text if asked, and opens the result as an
// image. The file is closed again before the caller gets the context back.
tavik_status fru_file_init(fru_ctx** out, const char* path, int mode) {
    CHECK_PARAM(out);
    CHECK_PARAM(path);
    CHECK_PARAM(mode == 0 || mode == 1);
    tavik::Host& h = tavik::host();
    // An image is a regular file. The open must not wait either: opening a FIFO for reading
    // blocks until a writer comes, with the process lock held.
    const int fd = h.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        TAVIK_LOG_E("Failed to open the given FRU file %s\n", path);
        return TAVIK_ERROR;
    }
    // Declared once the descriptor is known to be valid, so every later return closes it, the
    // successful one included.
    struct fd_closer {
        tavik::Host& h;
        int fd;
        ~fd_closer() { h.close(fd); }
    } closer{h, fd};
    struct stat st = {};
    // Checking the open descriptor rather than the path means the file tested is the very file
    // that is read.
    if (h.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        TAVIK_LOG_E("Failed to open the given FRU file %s\n", path);
        return TAVIK_ERROR;
    }

    const off_t length = h.lseek(fd, 0, SEEK_END);
    // The image size is carried as a signed 32-bit number, so a larger file is refused. The seek
    // back to 0 is needed because the reads below start at the current position.
    if (length < 0 || length > INT32_MAX || h.lseek(fd, 0, SEEK_SET) != 0) {
        TAVIK_LOG_E("Failed to get offset of FRU file %s\n", path);
        return TAVIK_ERROR;
    }
    const size_t file_len = static_cast<size_t>(length);
    // An empty file still gets one zeroed byte, but its size stays 0, so the first header read in
    // fru_com_init reports the failure.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[std::max<size_t>(file_len, 1)]());
    if (!bytes) {
        return TAVIK_MEM_ERROR;
    }
    // A file read short is a failure, never a partly filled image.
    size_t got = 0;
    while (got < file_len) {
        const ssize_t n = h.read(fd, bytes.get() + got, file_len - got);
        // A return of 0 means the file ended before the length measured above, for instance
        // because it was truncated meanwhile.
        if (n <= 0) {
            TAVIK_LOG_E("Failed to read the file %s\n", path);
            return TAVIK_ERROR;
        }
        got += static_cast<size_t>(n);
    }

    int32_t image_size = static_cast<int32_t>(file_len);
    if (mode == 1) {
        // An odd last character, such as a trailing newline, is dropped: 9 characters give 4
        // bytes.
        image_size = static_cast<int32_t>(file_len / 2);
        std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[std::max<size_t>(image_size, 1)]());
        if (!image) {
            return TAVIK_MEM_ERROR;
        }
        for (int32_t i = 0; i < image_size; ++i) {
            const char pair[3] = {static_cast<char>(bytes[2 * i]), static_cast<char>(bytes[2 * i + 1]), '\0'};
            // The pair 4F becomes 0x4F. strtol stops at the first character that is not a hex
            // digit, so G1 becomes 0 without an error; separators are not skipped and would shift
            // the pairs behind them.
            image[i] = static_cast<uint8_t>(strtol(pair, nullptr, 16));
        }
        bytes = std::move(image);
    }
    // release() passes the buffer on, and fru_com_init frees it if opening fails.
    return fru_com_init(out, nullptr, nullptr, 0, 0, bytes.release(), image_size, image_size);
}

tavik_status fru_close(fru_ctx* ctx) {
    CHECK_PARAM(ctx);
    delete ctx;
    return TAVIK_OK;
}

// Decodes one block at most once: the entry's done mark makes later calls return at once with the
// cache as it is. The cache slot and the entry must belong to the same index.
tavik_status get_block_fields(fru_ctx* ctx, fru_block_fields* cache, fru_block_entry* entry) {
    CHECK_PARAM(ctx);
    CHECK_PARAM(cache);
    CHECK_PARAM(entry);
    if (entry->done) {
        return TAVIK_OK;
    }
    uint8_t block[FRU_MAX_BLOCK_SIZE] = {};
    CHECK_RC(read_cached(ctx, entry->offset, FRU_BLOCK_HEADER_SIZE, block));
    header_info h = {};
    decode_header(block, &h);

    if (entry->block_type == FRU_BLOCK_LEGACY_BOARD || entry->block_type == FRU_BLOCK_LEGACY_BOOT) {
        // Legacy blocks carry only their two size bytes.
        h.major = FRU_LEGACY_SIZE_MAJOR;
        h.minor = FRU_LEGACY_SIZE_MINOR;
        h.block_type = entry->block_type;
    } else if (fru_has_versioned_format(entry->block_type)) {
        // The entry's type and the header's type are mapped with the same minor version, so the
        // comparison that follows still holds. The mapped type is also the one
        // fru_get_header_of_block finds afterwards.
        entry->block_type = static_cast<uint8_t>(fru_versioned_block_type(entry->block_type, h.minor));
        h.block_type = static_cast<uint8_t>(fru_versioned_block_type(h.block_type, h.minor));
    }
    CHECK_RC(fru_check_block_header(*entry, h));

    const fru_field_format* rows = nullptr;
    uint32_t nrows = 0;
    const dp_status drc = dp_get_block_format(g_fru_block_formats, g_fru_block_formats_count, h.block_type,
                                              h.major, &rows, &nrows);
    // A block with no known format is skipped with zero fields and success, so one unfamiliar
    // block does not keep the others from being read.
    if (drc != DP_OK) {
        TAVIK_LOG_E("Failed to get the FRU info of some block (type: %d, version: %d), status: %s\n",
                    h.block_type, h.major, dp_status_name(drc));
        cache->num_of_fields = 0;
        // The skipped block keeps its own header: a zero header would pass for a base block
        // (type 0) in the look-up by block type.
        cache->header_info = h;
        entry->done = 1;
        return TAVIK_OK;
    }
    // The header is already in place from the first read; this adds the rest, so the decoder sees
    // the block from its first byte.
    CHECK_RC(fru_read_block_data(ctx, entry->offset, h.size, block));
    return fru_update_block_cache(cache, entry, h, block, rows, nrows);
}

tavik_status fru_get_all_fields(fru_ctx* ctx, int32_t* count, fru_block_fields* out) {
    ts_scope ts(__func__);
    CHECK_PARAM(ctx);
    CHECK_PARAM(count);
    CHECK_PARAM(out);
    // The first failing block ends the call before count or out is written. Blocks decoded before
    // it remain cached and are not parsed again on a retry.
    for (int32_t i = 0; i < ctx->num_of_blocks; ++i) {
        CHECK_RC(get_block_fields(ctx, &ctx->cache[i], &ctx->blocks[i]));
    }
    *count = ctx->num_of_blocks;
    return fru_copy_blocks(out, ctx->cache, ctx->num_of_blocks);
}

fru_block_fields* fru_alloc_fields(int32_t count) {
    const size_t n = static_cast<size_t>(std::max(count, 1));
    // fru_free_fields releases with free(), so arrays meant for it must come from the C allocator,
    // not from new.
    return static_cast<fru_block_fields*>(calloc(n, sizeof(fru_block_fields)));
}

tavik_status fru_free_fields(fru_block_fields** p) {
    CHECK_PARAM(p);
    free(*p);
    *p = nullptr;
    return TAVIK_OK;
}

tavik_status com_get_fru_info_int(i2c_dev* dev, bus_stream* mfile, uint8_t slave, uint8_t width,
                                  fru_block_fields** out, int32_t* count) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(out);
    CHECK_PARAM(count);
    *out = nullptr;
    fru_ctx* raw = nullptr;
    CHECK_RC(fru_init(&raw, dev, mfile, slave, width));
    std::unique_ptr<fru_ctx> ctx(raw);
    // Every block's count, header and decoded fields are copied in; the unused field slots of
    // a block (most of its 64) are left as they are rather than zeroed.
    const size_t n = static_cast<size_t>(std::max(ctx->num_of_blocks, 1));
    fru_block_fields* blocks = static_cast<fru_block_fields*>(malloc(n * sizeof(fru_block_fields)));
    if (blocks == nullptr) {
        return TAVIK_MEM_ERROR;
    }
    // With an empty block table nothing is copied in, and this loop is what leaves the single
    // element with a defined header and a count of 0.
    for (size_t b = 0; b < n; ++b) {
        blocks[b].header_info = {};
        blocks[b].num_of_fields = 0;
    }
    const tavik_status rc = fru_get_all_fields(ctx.get(), count, blocks);
    if (rc != TAVIK_OK) {
        fru_free_fields(&blocks);
        return rc;
    }
    *out = blocks;
    return TAVIK_OK;
}

// The same record is both key and result, so its name must be set before the call. Blocks are
// searched in order and the first match wins; without a match the record is left unchanged.
tavik_status com_get_fru_field(fru_field* field, const fru_block_fields* blocks, uint32_t count) {
    ts_scope ts(__func__);
    CHECK_PARAM(field);
    CHECK_PARAM(blocks != nullptr || count == 0);
    for (uint32_t b = 0; b < count; ++b) {
        for (uint32_t f = 0; f < field_count_of(blocks[b]); ++f) {
            if (strncmp(blocks[b].fields[f].name, field->name, FRU_FIELD_NAME_SIZE) == 0) {
                return fru_copy_field(field, &blocks[b].fields[f]);
            }
        }
    }
    return TAVIK_NOT_EXIST_FRU_INFO_FIELD;
}

// Blocks skipped for an unknown format are found too, since they keep their header. When several
// blocks share a type, the first is returned.
tavik_status fru_get_header_of_block(const fru_block_fields* blocks, uint32_t count, uint8_t block_type,
                                     header_info* out) {
    ts_scope ts(__func__);
    CHECK_PARAM(blocks);
    CHECK_PARAM(out);
    for (uint32_t b = 0; b < count; ++b) {
        if (blocks[b].header_info.block_type == block_type) {
            *out = blocks[b].header_info;
            return TAVIK_OK;
        }
    }
    return TAVIK_NOT_EXIST_FRU_INFO_BLOCK;
}

namespace {

// Up to `limit` characters of `src` (a full source array is cut there, never read past), then
// zeros to the end of `dst`, as strncpy with a terminator would leave it.
template <size_t N, size_t M>
void copy_field_text(char (&dst)[N], const char (&src)[M], size_t limit) {
    // N - 1 below would wrap for an empty destination.
    static_assert(N > 0);
    const size_t len = strnlen(src, std::min({limit, N - 1, M}));
    memcpy(dst, src, len);
    // The copied length is at most N - 1, so at least one zero is written and the text is always
    // terminated. Copying abc into 8 bytes writes 3 characters and 5 zeros.
    memset(dst + len, 0, N - len);
}

}  // namespace

tavik_status fru_copy_field(fru_field* dst, const fru_field* src) {
    CHECK_PARAM(dst);
    CHECK_PARAM(src);
    dst->kind = src->kind;
    dst->value = src->value;
    copy_field_text(dst->name, src->name, FRU_NAME_COPY_LEN);
    copy_field_text(dst->text, src->text, FRU_MAX_STR_LEN);
    return TAVIK_OK;
}

// Copies only the fields in use and leaves the remaining slots of dst untouched. A count of zero
// or less does nothing and allows null pointers.
tavik_status fru_copy_blocks(fru_block_fields* dst, const fru_block_fields* src, int32_t count) {
    ts_scope ts(__func__);
    CHECK_PARAM(count <= 0 || (dst != nullptr && src != nullptr));
    for (int32_t b = 0; b < count; ++b) {
        const uint32_t n = field_count_of(src[b]);
        dst[b].num_of_fields = n;
        dst[b].header_info = src[b].header_info;
        for (uint32_t f = 0; f < n; ++f) {
            fru_copy_field(&dst[b].fields[f], &src[b].fields[f]);
        }
    }
    return TAVIK_OK;
}

tavik_status fru_print_fields(const fru_block_fields* blocks, int32_t count) {
    if (count <= 0) {
        printf("-E- No FRU fields were found !\n");
        return TAVIK_ERROR;
    }
    CHECK_PARAM(blocks);
    for (int32_t b = 0; b < count; ++b) {
        printf("\n------ Block %d ------\n", b);
        for (uint32_t f = 0; f < field_count_of(blocks[b]); ++f) {
            // Printed with fputs because the line carries text from the EEPROM, where a percent
            // sign must not act as a format.
            fputs(fru_format_field_line(&blocks[b].fields[f], fru_line_style::print).c_str(), stdout);
        }
    }
    printf("\n");
    return TAVIK_OK;
}

// Builds the listing and the export lines in one pass over the fields, then writes each to its own
// file. Only a failure to write the listing makes the call fail; trouble with the export file is
// just logged.
tavik_status fru_store_chassis_fru(const fru_block_fields* blocks, int32_t count) {
    tavik::Host& h = tavik::host();
    struct stat st = {};
    // A listing once written stays; a link planted at the path is no listing and is
    // replaced, never followed.
    if (h.lstat(FRU_CHASSIS_LISTING_PATH, &st) == 0 && !S_ISLNK(st.st_mode)) {
        return TAVIK_OK;
    }
    if (count <= 0) {
        TAVIK_LOG_E("No FRU fields were found !\n");
        return TAVIK_ERROR;
    }
    CHECK_PARAM(blocks);

    std::string listing;
    std::string exports;
    for (int32_t b = 0; b < count; ++b) {
        char title[48];
        snprintf(title, sizeof(title), "\n------ Block %d ------\n", b);
        listing += title;
        for (uint32_t f = 0; f < field_count_of(blocks[b]); ++f) {
            const fru_field& field = blocks[b].fields[f];
            listing += fru_format_field_line(&field, fru_line_style::listing);
            if (is_exported_id(field.name)) {
                // Beside the name, the line needs 7 characters for the keyword and space, the
                // equals sign, up to 16 hex digits, a newline and the terminator: 26 in all,
                // within the 40 reserved.
                char line[FRU_FIELD_NAME_SIZE + 40];
                // The value is written in hexadecimal without a prefix, so 26 appears as 1a.
                snprintf(line, sizeof(line), "export %s=%lx\n", field.name,
                         static_cast<unsigned long>(field.value));
                exports += line;
            } else if (strcmp(field.name, "SYS_DISPLAY") == 0) {
                exports += "export SYS_DISPLAY=" + shell_single_quoted(field.text) + "\n";
            }
        }
    }
    listing += "\n";

    if (!replace_file(FRU_CHASSIS_LISTING_PATH, listing, 0644)) {
        TAVIK_LOG_E("Failed to create %s: %s\n", FRU_CHASSIS_LISTING_PATH, strerror(errno));
        return TAVIK_ERROR;
    }
    // The export lines are read by other software; they are written here as plain data and
    // never run: a shell could not change this process's environment anyway.
    if (!replace_file(FRU_ENV_SOURCE_PATH, exports, 0644)) {
        TAVIK_LOG_E("Failed set environment variables rc=%d\n", errno);
    } else {
        fwrite(exports.data(), 1, exports.size(), stdout);
    }
    // These are the variables the process already had; the export lines written above are not
    // added to them.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        printf("%s\n", *e);
    }
    fflush(stdout);
    return TAVIK_OK;
}
