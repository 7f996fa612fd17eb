/*
 * Moves blocks of register bytes between a buffer and x86 I/O ports. A device read or write takes
 * the port base from the device record and makes up to two attempts through one checked access,
 * which validates length, window and base, raises the I/O privilege level and then runs the port
 * instructions. Failures arise only in those checks or in raising the level, before a port is
 * touched. The block routines check nothing themselves and rely on that order.
 */
#include "access/bus/lpc.h"

#include <cerrno>
#include <cstring>

#include "access/bus/com.h"
#include "common/log.h"
#include "host/host.h"

int lpc_set_io_level() {
    return tavik::host().iopl(3);
}

void lpc_read_block(uint16_t port, uint32_t length, uint8_t* buf) {
    auto& h = tavik::host();
    // Two or three bytes go as a word (and a byte); other lengths as double words, then bytes.
    if (length == 2 || length == 3) {
        // The low byte belongs to the lower port: a word of 0x1234 read here gives 0x34, then
        // 0x12.
        uint16_t w = h.inw(port);
        buf[0] = static_cast<uint8_t>(w);
        buf[1] = static_cast<uint8_t>(w >> 8);
        if (length == 3)
            buf[2] = h.inb(static_cast<uint16_t>(port + 2));
        return;
    }
    uint32_t i = 0;
    // A length of 7 takes one double word at port + 0 and then single bytes at port + 4, + 5 and +
    // 6; a length of 1 skips this loop.
    for (; i + 4 <= length; i += 4) {
        uint32_t l = h.inl(static_cast<uint16_t>(port + i));
        for (int b = 0; b < 4; ++b)
            buf[i + b] = static_cast<uint8_t>(l >> (8 * b));
    }
    for (; i < length; ++i)
        buf[i] = h.inb(static_cast<uint16_t>(port + i));
}

void lpc_write_block(uint16_t port, uint32_t length, const uint8_t* buf) {
    auto& h = tavik::host();
    // The same pieces as lpc_read_block.
    if (length == 2 || length == 3) {
        // The host's output calls take the value first and the port second, the reverse of what
        // the read side might suggest.
        h.outw(static_cast<uint16_t>(buf[0] | (buf[1] << 8)), port);
        if (length == 3)
            h.outb(buf[2], static_cast<uint16_t>(port + 2));
        return;
    }
    uint32_t i = 0;
    for (; i + 4 <= length; i += 4) {
        // Built up from zero so that byte b lands in bits 8b to 8b + 7, the mirror of the split in
        // lpc_read_block.
        uint32_t l = 0;
        for (int b = 0; b < 4; ++b)
            l |= static_cast<uint32_t>(buf[i + b]) << (8 * b);
        h.outl(l, static_cast<uint16_t>(port + i));
    }
    for (; i < length; ++i)
        h.outb(buf[i], static_cast<uint16_t>(port + i));
}

tavik_status lpc_access(uint16_t base, uint32_t offset, int read, uint8_t* buf, uint32_t length) {
    if (length == 0 || length > LPC_WINDOW_SIZE) {
        TAVIK_LOG_E("LPC access incorrect datalen %d\n", static_cast<int>(length));
        return TAVIK_BAD_PARAMS;
    }
    // Wide enough that an offset near the top of 32 bits cannot wrap back into the window.
    if (static_cast<uint64_t>(offset) + length > LPC_WINDOW_SIZE) {
        TAVIK_LOG_E("LPC access incorrect offset %d datalen %d\n", static_cast<int>(offset),
                    static_cast<int>(length));
        return TAVIK_BAD_PARAMS;
    }
    if (base != LPC_CPLD_BASE) {
        TAVIK_LOG_E("LPC access incorrect base addr 0x%x\n", base);
        return TAVIK_BAD_ADDR;
    }
    CHECK_PARAM(buf);
    // Linux keeps this level per thread, so raising it on each access makes the call work from
    // whichever thread runs it. Without it the port instructions would fault.
    if (lpc_set_io_level() != 0) {
        // Taken before the message: the prefix's output may set errno on its own.
        const int err = errno;
        TAVIK_LOG_E("Failed to change I/O level, %s\n", strerror(err));
        return TAVIK_ERROR;
    }
    // The checks above keep offset below 256, so the sum stays within the window after the base.
    auto port = static_cast<uint16_t>(base + offset);
    if (read)
        lpc_read_block(port, length, buf);
    else
        lpc_write_block(port, length, buf);
    return TAVIK_OK;
}

tavik_status lpc_read(i2c_dev* dev, uint32_t offset, uint8_t* buf, uint32_t length) {
    CHECK_PARAM(dev);
    CHECK_PARAM(buf);
    const uint16_t base = dev->bus;
    tavik_status rc = TAVIK_OK;
    // Two attempts, with left at 1 and then 0. A refused parameter is retried like any other
    // failure, and the error line appears only after the first one.
    for (int left = 1; left >= 0; --left) {
        rc = lpc_access(base, offset, 1, buf, length);
        TAVIK_TRACE_RW("lpc_read: base=%#x off=%#x len=%d *data: %s\n", base, offset,
                       static_cast<int>(length), com_data_to_str(buf, static_cast<int>(length)));
        if (rc == TAVIK_OK || left == 0)
            break;
        TAVIK_LOG_E("lpc_read: rc=%d count=%d base=%#x off=%#x len=%d *data: %s\n", rc, left, base, offset,
                    static_cast<int>(length), com_data_to_str(buf, static_cast<int>(length)));
    }
    return rc;
}

tavik_status lpc_write(i2c_dev* dev, uint32_t offset, const uint8_t* data, uint32_t length) {
    CHECK_PARAM(dev);
    CHECK_PARAM(data);
    const uint16_t base = dev->bus;
    // A write access only reads the buffer.
    auto* buf = const_cast<uint8_t*>(data);
    tavik_status rc = TAVIK_OK;
    // The retry cannot write the registers twice: lpc_access reports failure only before its first
    // port write.
    for (int left = 1; left >= 0; --left) {
        TAVIK_TRACE_RW("lpc_write: base=%#x off=%#x len=%d *data: %s\n", base, offset,
                       static_cast<int>(length), com_data_to_str(data, static_cast<int>(length)));
        rc = lpc_access(base, offset, 0, buf, length);
        if (rc == TAVIK_OK || left == 0)
            break;
        TAVIK_LOG_E("lpc_write: rc=%d count=%d base=%#x off=%#x len=%d *data: %s\n", rc, left, base, offset,
                    static_cast<int>(length), com_data_to_str(data, static_cast<int>(length)));
    }
    return rc;
}
