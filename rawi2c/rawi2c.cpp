// The raw I2C tool's commands: strict argument parsing, raw and PEC transfers, EEPROM images
// copied in 32-byte chunks, and the image file helpers.

#include "rawi2c/rawi2c.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "access/bus/orvn_i2c.h"
#include "common/pec.h"
#include "host/fd.h"
#include "host/host.h"

namespace {

constexpr int kToolError = -1;
constexpr size_t kMaxData = ORVN_I2C_MAX_DATA;
constexpr size_t kMaxImage = 8192;
constexpr size_t kChunk = 32;
// An EEPROM ignores the bus while it programs a page; the next chunk waits it out.
constexpr uint64_t kPageWriteUs = 10000;
constexpr int kDefaultFruWidth = 2;

// Argument counts, the program name and the command word included.
constexpr int kRawArgc = 7;
constexpr int kFruMinArgc = 5;
constexpr int kFruMaxArgc = 7;

void print_usage(const char* prog) {
    std::printf("%s _read_fru [bus][addr][size][fname][opt:width]\n", prog);
    std::printf("%s _write_fru [bus][addr][size][fname][opt:width]\n", prog);
    std::printf("%s _read [bus][addr][offset][width][len]\n", prog);
    std::printf("%s _write [bus][addr][offset][width][len][data]\n", prog);
    std::printf("%s _write_crc8 [bus][addr][offset][width][len][data]\n", prog);
}

// The usage as the answer to a command line that cannot be carried out.
int usage_error(const char* prog) {
    print_usage(prog);
    return kToolError;
}

int too_large(size_t value, size_t max) {
    std::fprintf(stderr, "param %zu > %u (max)\n", value, static_cast<unsigned>(max));
    return kToolError;
}

int digit_value(char c, unsigned base) {
    int d = -1;
    if (c >= '0' && c <= '9') {
        d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
    }
    return d < static_cast<int>(base) ? d : -1;
}

// A whole word as a number no larger than `max`: hexadecimal with or without "0x", or
// decimal digits. A word with anything else, or too large for its field, is refused rather
// than cut down, so a typing error never sends to another bus, address or offset.
bool parse_word(const char* word, unsigned base, uint64_t max, uint64_t& value) {
    if (!word) {
        return false;
    }
    if (base == 16 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word += 2;
    }
    if (*word == '\0') {
        return false;
    }
    uint64_t v = 0;
    for (; *word; ++word) {
        int d = digit_value(*word, base);
        if (d < 0 || static_cast<uint64_t>(d) > max || v > (max - static_cast<uint64_t>(d)) / base) {
            return false;
        }
        v = v * base + static_cast<uint64_t>(d);
    }
    value = v;
    return true;
}

bool parse_bus(const char* word, int& bus) {
    uint64_t v = 0;
    if (!parse_word(word, 10, INT_MAX, v)) {
        return false;
    }
    bus = static_cast<int>(v);
    return true;
}

bool parse_addr(const char* word, uint16_t& addr) {
    uint64_t v = 0;
    if (!parse_word(word, 16, UINT16_MAX, v)) {
        return false;
    }
    addr = static_cast<uint16_t>(v);
    return true;
}

// Offset widths the transfer encodes: none, or 1, 2 or 4 bytes most significant first.
bool parse_width(const char* word, int& width) {
    uint64_t v = 0;
    if (!parse_word(word, 10, 4, v) || v == 3) {
        return false;
    }
    width = static_cast<int>(v);
    return true;
}

bool parse_size(const char* word, unsigned base, size_t& size) {
    uint64_t v = 0;
    if (!parse_word(word, base, SIZE_MAX, v)) {
        return false;
    }
    size = static_cast<size_t>(v);
    return true;
}

struct RawArgs {
    int bus = 0;
    uint16_t addr = 0;
    uint32_t offset = 0;
    int width = 0;
    size_t length = 0;
};

// argv[2] to argv[6]: bus, address, offset, width, length.
bool parse_raw_args(char** argv, RawArgs& a) {
    uint64_t offset = 0;
    if (!parse_bus(argv[2], a.bus) || !parse_addr(argv[3], a.addr) ||
        !parse_word(argv[4], 16, UINT32_MAX, offset) || !parse_width(argv[5], a.width) ||
        !parse_size(argv[6], 10, a.length)) {
        return false;
    }
    a.offset = static_cast<uint32_t>(offset);
    return true;
}

// One data word is one byte in hexadecimal (00 to FF, "0x" allowed). Answers how many words
// parsed before the first that is not a byte, and that word's parse result as the C
// library's scan would give it: 0 for no match, -1 for an empty word.
size_t parse_data(char** words, size_t count, uint8_t* data, int& last_result) {
    size_t parsed = 0;
    last_result = 1;
    for (; parsed < count; ++parsed) {
        uint64_t v = 0;
        if (!parse_word(words[parsed], 16, 0xFF, v)) {
            last_result = words[parsed][0] == '\0' ? -1 : 0;
            break;
        }
        data[parsed] = static_cast<uint8_t>(v);
    }
    return parsed;
}

int cmd_read(int argc, char** argv) {
    RawArgs a;
    if (argc != kRawArgc || !parse_raw_args(argv, a)) {
        return usage_error(argv[0]);
    }
    if (a.length > kMaxData) {
        return too_large(a.length, kMaxData);
    }
    uint8_t data[kMaxData] = {};
    int rc = orvn_i2c_read(a.bus, a.addr, a.offset, a.width, data, static_cast<int>(a.length));
    if (rc < 0) {
        return rc;
    }
    for (size_t i = 0; i < a.length; ++i) {
        std::printf("%hhx ", data[i]);
    }
    std::printf("\n");
    return rc;
}

// `_write` and `_write_crc8`: the same arguments; the second appends the packet error code.
int write_command(int argc, char** argv, bool with_pec) {
    const char* name = with_pec ? "_write_crc8" : "_write";
    RawArgs a;
    if (argc < kRawArgc || (with_pec && argc == kRawArgc) || !parse_raw_args(argv, a)) {
        return usage_error(argv[0]);
    }
    if (a.length > kMaxData) {
        return too_large(a.length, kMaxData);
    }
    // Room for the PEC after the data, and a zero after that, so the data prints as text.
    uint8_t data[kMaxData + 2] = {};
    if (argc == kRawArgc) {
        // Only the offset goes out: it sets the device's register pointer.
        if (a.length != 0) {
            return usage_error(argv[0]);
        }
        return orvn_i2c_write(a.bus, a.addr, a.offset, a.width, data, 0);
    }
    const size_t words = static_cast<size_t>(argc - kRawArgc);
    if (words != a.length) {
        std::printf("%s: bad input argc=%u datalen=%zu\n", name, static_cast<unsigned>(argc), a.length);
        return kToolError;
    }
    int last_result = 0;
    size_t parsed = parse_data(argv + kRawArgc, words, data, last_result);
    if (parsed < a.length) {
        std::printf("%s: bad data len %s i=%zd len=%zd (%d)\n", name, reinterpret_cast<const char*>(data),
                    static_cast<ssize_t>(parsed), static_cast<ssize_t>(a.length), last_result);
        return kToolError;
    }
    size_t length = a.length;
    if (with_pec) {
        // The code covers every byte of the message as the device sees it: its address
        // (write), the offset bytes actually sent, then the data.
        uint8_t head[1 + 4] = {static_cast<uint8_t>(a.addr << 1)};
        orvn_i2c_encode_offset(a.offset, a.width, head + 1);
        uint8_t pec = pec_crc8_buf(0, head, 1 + a.width);
        data[length++] = pec_crc8_buf(pec, data, static_cast<int>(a.length));
    }
    return orvn_i2c_write(a.bus, a.addr, a.offset, a.width, data, static_cast<int>(length));
}

// The file's size by stat and a zeroed buffer that large; -1 when the file cannot be looked
// at or holds nothing.
ssize_t rawi2c_read_whole_file(const char* file, std::vector<uint8_t>& buf) {
    struct stat st {};
    if (tavik::host().stat(file, &st) != 0) {
        std::fprintf(stderr, "stat of file %s error: %s\n", file, std::strerror(errno));
        return kToolError;
    }
    if (st.st_size <= 0) {
        std::fprintf(stderr, "no data in file %s\n", file);
        return kToolError;
    }
    try {
        buf.assign(static_cast<size_t>(st.st_size), 0);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Failed to allocate buffer: %s(%d)\n", std::strerror(ENOMEM), ENOMEM);
        return kToolError;
    }
    return static_cast<ssize_t>(st.st_size);
}

// Up to `length` bytes from the file's start; 0 or -1.
int rawi2c_read_file(const char* file, uint8_t* buf, size_t length) {
    tavik::HostFd fd = tavik::HostFd::open(file, O_RDONLY);
    if (!fd) {
        std::fprintf(stderr, "Failed to open file %s, %s\n", file, std::strerror(errno));
        return kToolError;
    }
    if (fd.read_all(buf, length) < 0) {
        std::fprintf(stderr, "Failed to read file %s, %s\n", file, std::strerror(errno));
        return kToolError;
    }
    return 0;
}

// Writes `length` bytes at the file's start, creating it when missing. A longer file keeps
// its tail: an image read into an existing file replaces only its own bytes.
int rawi2c_write_file(const char* file, const uint8_t* buf, size_t length) {
    tavik::HostFd fd = tavik::HostFd::open(file, O_WRONLY | O_CREAT | O_SYNC, 0666);
    if (!fd) {
        std::fprintf(stderr, "Failed to open file %s\n", file);
        return kToolError;
    }
    ssize_t n = fd.write_all(buf, length);
    if (n < 0 || static_cast<size_t>(n) != length) {
        std::fprintf(stderr, "Failed to write file %s, %s\n", file, std::strerror(n < 0 ? errno : ENOSPC));
        return kToolError;
    }
    return 0;
}

struct FruArgs {
    int bus = 0;
    uint16_t addr = 0;
    size_t size = 0;
    int width = kDefaultFruWidth;
    const char* file = nullptr;
};

// argv[2] to argv[4] (bus, address, size in hexadecimal), the file name when given, and the
// optional offset width. More words than these are refused: a stray word would otherwise
// leave the width at its default and write the image at the wrong offsets.
bool parse_fru_args(int argc, char** argv, FruArgs& f) {
    if (argc < kFruMinArgc || argc > kFruMaxArgc) {
        return false;
    }
    if (argc == kFruMaxArgc && !parse_width(argv[6], f.width)) {
        return false;
    }
    f.file = argc > kFruMinArgc ? argv[5] : nullptr;
    return parse_bus(argv[2], f.bus) && parse_addr(argv[3], f.addr) && parse_size(argv[4], 16, f.size);
}

bool file_named(const FruArgs& f) {
    if (f.file && f.file[0] != '\0') {
        return true;
    }
    std::fprintf(stderr, "Filename should be provided\n");
    return false;
}

int cmd_read_fru(int argc, char** argv) {
    if (argc == kFruMinArgc) {
        std::fprintf(stderr, "Not all parameters are provided, %d should be 4\n", argc - 2);
        return kToolError;
    }
    FruArgs f;
    if (!parse_fru_args(argc, argv, f)) {
        return usage_error(argv[0]);
    }
    if (!file_named(f)) {
        return kToolError;
    }
    const size_t size = std::min(f.size, kMaxImage);
    std::vector<uint8_t> image(kMaxImage, 0);
    std::printf("Read fru %d - 0x%x, sz - %d to file %s\n", f.bus, f.addr, static_cast<int>(size), f.file);

    // The first chunk is read whole even for a smaller image; only the last may be shorter.
    int status = 0;
    size_t offset = 0;
    size_t chunk = kChunk;
    while (true) {
        if (orvn_i2c_read(f.bus, f.addr, static_cast<uint32_t>(offset), f.width, image.data() + offset,
                          static_cast<int>(chunk)) < 0) {
            if (offset == 0) {
                std::fprintf(stderr, "EEPROM %d - 0x%x was not read.\n", f.bus, f.addr);
                return kToolError;
            }
            // What was read still goes to the file; the exit status says it is incomplete.
            std::fprintf(stderr, "EEPROM %d - 0x%x was not read at offset 0x%zx.\n", f.bus, f.addr, offset);
            status = kToolError;
            break;
        }
        offset += chunk;
        if (offset >= size) {
            break;
        }
        chunk = std::min(kChunk, size - offset);
    }
    int rc = rawi2c_write_file(f.file, image.data(), size);
    return status != 0 ? status : rc;
}

int cmd_write_fru(int argc, char** argv) {
    FruArgs f;
    if (!parse_fru_args(argc, argv, f)) {
        return usage_error(argv[0]);
    }
    if (f.size > kMaxImage) {
        return too_large(f.size, kMaxImage);
    }
    if (!file_named(f)) {
        return kToolError;
    }
    std::vector<uint8_t> image;
    ssize_t file_size = rawi2c_read_whole_file(f.file, image);
    if (file_size < 0) {
        return kToolError;
    }
    // Every byte sent must come from the file.
    if (f.size > static_cast<size_t>(file_size)) {
        return too_large(f.size, static_cast<size_t>(file_size));
    }
    if (rawi2c_read_file(f.file, image.data(), f.size) != 0) {
        return kToolError;
    }

    size_t offset = 0;
    do {
        const size_t chunk = std::min(kChunk, f.size - offset);
        if (orvn_i2c_write(f.bus, f.addr, static_cast<uint32_t>(offset), f.width, image.data() + offset,
                           static_cast<int>(chunk)) < 0) {
            if (offset == 0) {
                std::fprintf(stderr, "EEPROM %d-0x%x was not written.", f.bus, f.addr);
            } else {
                std::fprintf(stderr, "EEPROM %d-0x%x was not written at offset 0x%zx.\n", f.bus, f.addr,
                             offset);
            }
            return kToolError;
        }
        tavik::host().sleep_us(kPageWriteUs);
        offset += chunk;
    } while (offset < f.size);
    return 0;
}

struct Command {
    const char* word;
    int (*run)(int argc, char** argv);
};

int cmd_write(int argc, char** argv) {
    return write_command(argc, argv, false);
}

int cmd_write_crc8(int argc, char** argv) {
    return write_command(argc, argv, true);
}

constexpr Command kCommands[] = {
    {"_read", cmd_read},           {"_write", cmd_write},       {"_write_crc8", cmd_write_crc8},
    {"_write_fru", cmd_write_fru}, {"_read_fru", cmd_read_fru},
};

}  // namespace

int rawi2c_main(int argc, char** argv) {
    const char* prog = argc > 0 && argv[0] ? argv[0] : "rawi2c";
    if (argc >= 2 && argv[1]) {
        for (const Command& c : kCommands) {
            if (std::strcmp(argv[1], c.word) == 0) {
                return c.run(argc, argv);
            }
        }
    }
    print_usage(prog);
    return 0;
}
