// The PRELLIX frame protocol: CRC, request builders, answer decoders and their bus functions.

#include "power/prellix_frames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"

namespace {

// Builds PRELLIX request frames, sends them and decodes the answers, with a table-driven 16-bit
// CRC on both directions. A send function has a builder fill a prellix_frame and writes it in one
// transfer; the matching receive function then reads a fixed number of bytes into a stack buffer
// and gives them to a decoder, which clamps sizes, records the CRC comparison and maps the wire
// status to a tavik_status. Builders and decoders never touch the bus. Each receive must follow
// its own send, because an answer does not say which request it belongs to.
constexpr std::array<uint16_t, 256> make_crc_table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        // Each pass handles one bit, lowest first, which is why the polynomial appears in its
        // reflected form 0x8408. For entry 1 the first pass gives 0x8408 and the eighth ends at
        // 0x1189.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

// Being constexpr, the table is computed during compilation and is constant, so it needs no setup
// call or locking.
constexpr std::array<uint16_t, 256> k_crc_table = make_crc_table();

// The two CRC bytes behind the `covered` bytes of a frame, least significant first.
void put_crc(uint8_t* frame, uint32_t covered, uint16_t crc) {
    // The frame must have two bytes of room behind `covered`. A CRC of 0x1189 is stored as 0x89,
    // 0x11.
    frame[covered] = static_cast<uint8_t>(crc & 0xFF);
    frame[covered + 1] = static_cast<uint8_t>(crc >> 8);
}

prellix_crc_check check_crc(const uint8_t* bytes, uint32_t covered) {
    // Reads two bytes past `covered`, so callers have to make sure the buffer holds covered + 2
    // bytes.
    const uint16_t received = static_cast<uint16_t>(bytes[covered] | (bytes[covered + 1] << 8));
    return {prellix_crc16(0, bytes, covered), received};
}

// A CRC mismatch is only a notice: the chip's answer is used as received.
void notice_crc(const char* func, const prellix_crc_check& crc) {
    if (!crc.matches())
        TAVIK_LOG_N("%s no match cs 0x%02x cs_in 0x%02x\n", func, crc.computed, crc.received);
}

// The register byte leads the frame; the rest follows it in one write.
tavik_status write_frame(i2c_dev* dev, const prellix_frame& frame, uint8_t width) {
    // The first byte goes out as the register argument and is therefore left out of both the data
    // pointer and the count: a 5-byte read request passes 4 data bytes. `width` comes from the
    // caller because the read requests use the device's own width and the messages use 1.
    tavik_status rc = com_bus_write(dev, dev->mfile, frame.bytes[0], frame.bytes + 1, frame.length - 1,
                                    dev->dev_info.slave_addr, width);
    CHECK_RC(rc);
    return TAVIK_OK;
}

// One plain read of `length` bytes, without a register phase.
tavik_status read_answer(i2c_dev* dev, uint8_t* buf, uint32_t length) {
    // The receive functions pass uninitialised stack arrays, so the part about to be read gets a
    // defined value first.
    memset(buf, 0, length);
    CHECK_RC(com_bus_read(dev, dev->mfile, 0, buf, length, dev->dev_info.slave_addr, 0));
    return TAVIK_OK;
}

}  // namespace

// ---- CRC ----

uint16_t prellix_crc16_byte(uint16_t crc, uint8_t byte) {
    // The low CRC byte combined with the input picks the table entry, which replaces eight
    // single-bit steps. Starting from 0, byte 0x01 gives 0x1189.
    return static_cast<uint16_t>(k_crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}

// The first argument is the running value, so a CRC can be continued over several pieces; 0 starts
// a new one. A length of 0 returns it unchanged.
uint16_t prellix_crc16(uint16_t crc, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        crc = prellix_crc16_byte(crc, bytes[i]);
    return crc;
}

// ---- Builders ----

tavik_status prellix_build_read_request(uint8_t block_id, uint8_t oper, uint32_t length,
                                        prellix_frame* frame) {
    CHECK_PARAM(frame);
    CHECK_PARAM(length <= PRELLIX_MAX_LENGTH);
    // Clearing the whole frame gives the debug lines, which print eight bytes, zeros behind a
    // frame of five.
    memset(frame, 0, sizeof *frame);
    frame->bytes[0] = oper;
    frame->bytes[1] = block_id;
    frame->bytes[2] = static_cast<uint8_t>(length);
    // The CRC covers the operation, the block id and the length, and fills bytes 3 and 4, hence
    // the total of 5.
    put_crc(frame->bytes, 3, prellix_crc16(0, frame->bytes, 3));
    frame->length = 5;
    return TAVIK_OK;
}

tavik_status prellix_build_fru_request(uint32_t offset, uint8_t oper, uint32_t length, prellix_frame* frame) {
    CHECK_PARAM(frame);
    CHECK_PARAM(length <= PRELLIX_MAX_LENGTH);
    memset(frame, 0, sizeof *frame);
    // The register byte is never assigned; it is 0 from the memset. Offsets in `body` are thus one
    // less than in the frame.
    uint8_t* body = frame->bytes + 1;  // behind the register byte 0x00
    body[0] = oper;
    // The offset travels as 24 bits, lowest byte first: 0x012345 becomes 0x45, 0x23, 0x01. Bits
    // above 23 are dropped without an error.
    body[1] = static_cast<uint8_t>(offset);
    body[2] = static_cast<uint8_t>(offset >> 8);
    body[3] = static_cast<uint8_t>(offset >> 16);
    body[4] = static_cast<uint8_t>(length);
    // The chip checks the CRC of the code and the two low offset bytes only.
    put_crc(body, 5, prellix_crc16(0, body, 3));
    // One register byte, five body bytes and two CRC bytes.
    frame->length = 8;
    return TAVIK_OK;
}

tavik_status prellix_build_message(uint8_t block_id, uint8_t command, uint32_t n, const uint8_t* payload,
                                   prellix_frame* frame) {
    CHECK_PARAM(frame);
    // The payload limit depends on the block id because the id, when sent, takes up a byte of the
    // same frame.
    CHECK_PARAM(n <= (block_id ? PRELLIX_MAX_PAYLOAD_WITH_BLOCK : PRELLIX_MAX_PAYLOAD));
    memset(frame, 0, sizeof *frame);
    uint32_t at = 0;
    frame->bytes[at++] = command;
    // Id 0 means a message without a block: the byte is omitted, not sent as zero, and the
    // following fields move up by one.
    if (block_id)
        frame->bytes[at++] = block_id;
    frame->bytes[at++] = static_cast<uint8_t>(n);
    // A null payload with n above 0 is accepted: `at` still advances by n, so that many zero bytes
    // are sent from the cleared frame.
    if (payload && n) {
        memcpy(frame->bytes + at, payload, n);
    }
    at += n;
    // Everything written so far is covered. With a block id and n = 2, `at` is 5 here and the
    // frame ends up 7 bytes long.
    put_crc(frame->bytes, at, prellix_crc16(0, frame->bytes, at));
    frame->length = at + 2;
    return TAVIK_OK;
}

tavik_status prellix_build_exchange(uint8_t command, uint32_t n, const uint8_t* payload,
                                    prellix_frame* frame) {
    CHECK_PARAM(frame);
    // Here n counts the command byte as well, so it cannot be 0 and the payload is n - 1 bytes.
    // Unlike a message, this frame has no length byte.
    CHECK_PARAM(n >= 1 && n <= PRELLIX_MAX_EXCHANGE);
    memset(frame, 0, sizeof *frame);
    frame->bytes[0] = command;
    if (payload && n > 1)
        memcpy(frame->bytes + 1, payload, n - 1);
    put_crc(frame->bytes, n, prellix_crc16(0, frame->bytes, n));
    // For n = 2 that is the command, one payload byte and the CRC, 4 bytes.
    frame->length = n + 2;
    return TAVIK_OK;
}

// ---- Status mappings ----

tavik_status prellix_read_status(uint8_t wire) {
    // A read accepts only these wire codes; 3, 4, 10 and anything above fall to the default,
    // although a message answer maps 3, 4 and 10 to codes of their own.
    switch (wire) {
    case 0:
        return TAVIK_OK;
    case 1:
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        // The status codes run in wire order from TAVIK_PRELLIX_TIMEOUT for wire 1, so wire 5 is
        // that value plus 4. The enumerators must stay consecutive for this to hold.
        return static_cast<tavik_status>(TAVIK_PRELLIX_TIMEOUT - 1 + wire);
    default:
        return TAVIK_BAD_PARAMS;
    }
}

tavik_status prellix_message_status(uint8_t wire) {
    if (wire == 0)
        return TAVIK_OK;
    if (wire <= 10)
        return static_cast<tavik_status>(TAVIK_PRELLIX_TIMEOUT - 1 + wire);
    return TAVIK_BAD_PARAMS;
}

tavik_status prellix_dirty_status(uint8_t wire) {
    if (wire == 0)
        return TAVIK_OK;
    // The dirty list knows only 6 to 9 as specific failures; 1 to 5 and 10 become TAVIK_BAD_PARAMS
    // here.
    if (wire >= 6 && wire <= 9)
        return static_cast<tavik_status>(TAVIK_PRELLIX_TIMEOUT - 1 + wire);
    return TAVIK_BAD_PARAMS;
}

// ---- Decoders ----

tavik_status prellix_decode_read_answer(const uint8_t* bytes, size_t got, uint32_t asked, uint8_t* data,
                                        uint32_t room, int32_t* count, prellix_crc_check* crc) {
    CHECK_PARAM(bytes && crc);
    // Four bytes are the smallest answer: status, size and CRC with no data. This also keeps got -
    // 4 below from wrapping around.
    CHECK_PARAM(got >= 4);
    size_t n = bytes[1];
    // The size byte comes from the chip, so it is cut to what was asked for, to the block maximum,
    // to the caller's room and to what arrived ahead of a CRC. A size of 200 with 16 asked for and
    // 20 bytes received gives 16.
    n = std::min<size_t>({n, asked, PRELLIX_MAX_DATA, room, got - 4});
    if (n)
        CHECK_PARAM(data);
    *crc = check_crc(bytes, static_cast<uint32_t>(n + 2));
    // The copy comes before the status is examined, so `data` can change even when an error is
    // returned.
    if (n)
        memcpy(data, bytes + 2, n);
    const tavik_status rc = prellix_read_status(bytes[0]);
    // `count` is written only on success and otherwise keeps the caller's value.
    if (rc == TAVIK_OK && count)
        *count = static_cast<int32_t>(n);
    return rc;
}

tavik_status prellix_decode_status_answer(const uint8_t* bytes, size_t got, uint32_t m, uint8_t* out,
                                          uint32_t room, prellix_crc_check* crc) {
    CHECK_PARAM(bytes && crc);
    CHECK_PARAM(m >= 1 && got >= 3);
    // Leaves two received bytes for the CRC: with got = 3, m is at most 1.
    m = static_cast<uint32_t>(std::min<size_t>(m, got - 2));
    *crc = check_crc(bytes, m);
    // The copy starts at the status byte, so out[0] is the wire status, and it stops at `room`.
    if (out)
        memcpy(out, bytes, std::min(m, room));
    return prellix_message_status(bytes[0]);
}

tavik_status prellix_decode_dirty_answer(const uint8_t* bytes, size_t got, uint32_t* count,
                                         uint8_t bitmap[PRELLIX_BITMAP_BYTES], prellix_crc_check* crc) {
    CHECK_PARAM(bytes && crc && count && bitmap);
    CHECK_PARAM(got >= PRELLIX_DIRTY_ANSWER);
    *crc = check_crc(bytes, PRELLIX_BITMAP_BYTES + 1);
    const tavik_status rc = prellix_dirty_status(bytes[0]);
    // On an error neither `count` nor `bitmap` is touched, but the CRC result is already filled in
    // for the caller's notice.
    if (rc != TAVIK_OK)
        return rc;
    const uint8_t* map = bytes + 1;
    uint32_t dirty = 0;
    for (uint32_t i = 0; i < PRELLIX_BITMAP_BYTES; ++i) {
        if (map[i])
            TAVIK_LOG_D("Index %d mask 0x%02x\n", i + 1, map[i]);
        for (uint32_t j = 0; j < 8; ++j) {
            // Bit j of byte i stands for block 8 * i + j, lowest bit first: 0x05 in byte 1 marks
            // blocks 8 and 10 and adds 2 to the count.
            if (map[i] & (1u << j)) {
                ++dirty;
                TAVIK_LOG_D("Block %d is dirty (0x%02x 0x%02x)\n", 8 * i + j, map[i], 1u << j);
            }
        }
    }
    TAVIK_LOG_D("Number of dirty blocks %d\n", dirty);
    *count = dirty;
    memcpy(bitmap, map, PRELLIX_BITMAP_BYTES);
    return TAVIK_OK;
}

// ---- On the bus ----

tavik_status id_prellix_send_read_message(i2c_dev* dev, uint8_t block_id, uint8_t oper, uint32_t length) {
    CHECK_PARAM(dev);
    prellix_frame frame;
    // A refused length returns here, before anything reaches the bus.
    CHECK_RC(prellix_build_read_request(block_id, oper, length, &frame));
    const uint8_t* b = frame.bytes;
    TAVIK_LOG_D(
        "%s block_id %d oper %d len %d cs 0x%04x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n",
        __func__, block_id, oper, length, b[3] | (b[4] << 8), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return write_frame(dev, frame, dev->width);
}

tavik_status id_prellix_send_read_fru_message(i2c_dev* dev, uint32_t offset, uint8_t oper, uint32_t length) {
    CHECK_PARAM(dev);
    prellix_frame frame;
    CHECK_RC(prellix_build_fru_request(offset, oper, length, &frame));
    const uint8_t* b = frame.bytes;
    TAVIK_LOG_D("%s len %d 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", __func__, frame.length,
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return write_frame(dev, frame, dev->width);
}

tavik_status id_prellix_recieve_read_message(i2c_dev* dev, uint32_t length, int32_t* count, uint8_t* data) {
    CHECK_PARAM(dev);
    CHECK_PARAM(length <= PRELLIX_MAX_LENGTH);
    std::array<uint8_t, PRELLIX_MAX_LENGTH + 4> buf;
    // The 4 extra bytes are the status, the size and the CRC, so 64 data bytes need a read of 68.
    // When the chip returns less data, its CRC sits right behind that data and not at the end of
    // the buffer.
    CHECK_RC(read_answer(dev, buf.data(), length + 4));
    const uint8_t* b = buf.data();
    TAVIK_LOG_D(
        "%s size back %d size %d 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x data "
        "0x%02x\n",
        __func__, b[1], length, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[2]);
    prellix_crc_check crc{};
    // `length` is passed twice, as the amount asked for and as the room in `data`, so the caller's
    // buffer must be at least that long.
    const tavik_status rc = prellix_decode_read_answer(b, length + 4, length, data, length, count, &crc);
    notice_crc(__func__, crc);
    return rc;
}

tavik_status id_prellix_send_message(i2c_dev* dev, uint8_t block_id, uint8_t command, uint32_t n,
                                     const uint8_t* payload) {
    CHECK_PARAM(dev);
    prellix_frame frame;
    CHECK_RC(prellix_build_message(block_id, command, n, payload, &frame));
    const uint8_t* b = frame.bytes;
    TAVIK_LOG_D("%s len %d 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", __func__, frame.length,
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return write_frame(dev, frame, 1);
}

tavik_status id_prellix_recieve_message(i2c_dev* dev, uint32_t m, uint8_t* out) {
    CHECK_PARAM(dev);
    CHECK_PARAM(m >= 1 && m <= PRELLIX_MAX_LENGTH);
    std::array<uint8_t, PRELLIX_MAX_LENGTH + 2> buf;
    // The m answer bytes, the status first, and two CRC bytes.
    CHECK_RC(read_answer(dev, buf.data(), m + 2));
    prellix_crc_check crc{};
    const tavik_status rc = prellix_decode_status_answer(buf.data(), m + 2, m, out, m, &crc);
    const uint8_t* b = buf.data();
    TAVIK_LOG_D("%s len_out %d cs 0x%04x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", __func__,
                m, crc.computed, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    notice_crc(__func__, crc);
    return rc;
}

tavik_status id_prellix_send_recieve_message(i2c_dev* dev, uint8_t command, uint32_t n, uint32_t m,
                                             const uint8_t* payload) {
    CHECK_PARAM(dev);
    // The receive function tests m again, but by then the command would have been sent; checking
    // here keeps a bad m from starting an exchange whose answer is never read.
    CHECK_PARAM(m >= 1 && m <= PRELLIX_MAX_LENGTH);
    prellix_frame frame;
    CHECK_RC(prellix_build_exchange(command, n, payload, &frame));
    const uint8_t* b = frame.bytes;
    TAVIK_LOG_D("%s len %d 0x%02x 0x%02x 0x%02x 0x%02x\n", __func__, frame.length, b[0], b[1], b[2], b[3]);
    CHECK_RC(write_frame(dev, frame, 1));
    // No output buffer is passed, so answer bytes after the status are dropped even when m is
    // above 1.
    return id_prellix_recieve_message(dev, m, nullptr);
}

tavik_status id_prellix_recieve_dirty_message(i2c_dev* dev, uint32_t* count,
                                              uint8_t bitmap[PRELLIX_BITMAP_BYTES]) {
    CHECK_PARAM(dev && count && bitmap);
    std::array<uint8_t, PRELLIX_DIRTY_ANSWER> buf;
    CHECK_RC(read_answer(dev, buf.data(), PRELLIX_DIRTY_ANSWER));
    const uint8_t* b = buf.data();
    // The rows below go straight to printf, so the debug level has to be tested here.
    if (tavik_dbg_on(2)) {
        TAVIK_LOG_D("%s code 0x%02x mask:\n", __func__, b[0]);
        for (uint32_t row = 0; row < 4; ++row) {
            // Skips the status byte: row 0 shows bytes 1 to 8 and row 3 bytes 25 to 32, which
            // leaves 33 and 34 for the CRC.
            const uint8_t* r = b + 1 + 8 * row;
            printf("0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", r[0], r[1], r[2], r[3], r[4],
                   r[5], r[6], r[7]);
        }
        printf(" crc 0x%02x 0x%02x\n", b[33], b[34]);
    }
    prellix_crc_check crc{};
    const tavik_status rc = prellix_decode_dirty_answer(b, PRELLIX_DIRTY_ANSWER, count, bitmap, &crc);
    notice_crc(__func__, crc);
    return rc;
}
