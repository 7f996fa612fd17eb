#include "access/bus/orvn_i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/fd.h"
#include "host/host.h"

namespace {

constexpr int RESULT_FAULT = -14;     // missing argument, device or file not reachable
constexpr int RESULT_TOO_LONG = -28;  // transfer does not fit one message
constexpr int RESULT_BAD_FD = -9;     // stream without a descriptor
constexpr int MAX_OFFSET_WIDTH = 4;

// A width above 4 would overrun the offset bytes; a negative one has no meaning on the wire.
bool width_ok(int width) {
    return width >= 0 && width <= MAX_OFFSET_WIDTH;
}

int check_stream(const bus_stream* stream) {
    if (!stream) {
        return RESULT_FAULT;
    }
    if (stream->fd < 0) {
        return RESULT_BAD_FD;
    }
    return 0;
}

int check_read_args(const uint8_t* buf, int width, int length) {
    if (!buf) {
        return RESULT_FAULT;
    }
    if (!width_ok(width) || length < 0 || length > ORVN_I2C_MAX_DATA) {
        return RESULT_TOO_LONG;
    }
    return 0;
}

int check_write_args(const uint8_t* data, int width, int length) {
    if (!data) {
        return RESULT_FAULT;
    }
    if (!width_ok(width) || length < 0 || width + length > ORVN_I2C_MAX_DATA) {
        return RESULT_TOO_LONG;
    }
    return 0;
}

// The kernel answers the number of messages it completed. Anything else is a refusal and
// goes back unchanged; a zero count never counts as a completed transfer.
int transfer_result(int rc) {
    return rc > 0 ? 0 : (rc < 0 ? rc : -1);
}

// Arguments already checked. The caller's buffer is written only after the whole transfer
// went through, so a refused transfer leaves it as it was.
int read_on_fd(int fd, uint16_t slave, uint32_t offset, int width, uint8_t* buf, int length) {
    uint8_t data[ORVN_I2C_MAX_DATA] = {};
    uint8_t offset_bytes[MAX_OFFSET_WIDTH] = {};
    struct i2c_msg msgs[2] = {};
    struct i2c_rdwr_ioctl_data request = {};
    request.msgs = msgs;

    // Without an offset the read alone goes out; else the offset write comes first.
    if (width != 0) {
        orvn_i2c_encode_offset(offset, width, offset_bytes);
        msgs[request.nmsgs++] = {slave, 0, static_cast<uint16_t>(width), offset_bytes};
    }
    msgs[request.nmsgs++] = {slave, I2C_M_RD, static_cast<uint16_t>(length), data};

    int rc = tavik::host().ioctl(fd, I2C_RDWR, &request);
    if (rc > 0) {
        std::memcpy(buf, data, static_cast<size_t>(length));
    }
    return transfer_result(rc);
}

int write_on_fd(int fd, uint16_t slave, uint32_t offset, int width, const uint8_t* data, int length) {
    uint8_t wire[ORVN_I2C_MAX_DATA] = {};
    orvn_i2c_encode_offset(offset, width, wire);
    std::memcpy(wire + width, data, static_cast<size_t>(length));

    struct i2c_msg msg = {slave, 0, static_cast<uint16_t>(width + length), wire};
    struct i2c_rdwr_ioctl_data request = {&msg, 1};
    return transfer_result(tavik::host().ioctl(fd, I2C_RDWR, &request));
}

// "/sys/bus/i2c/devices/<bus>-<addr>/<name>"; false when it does not fit, so a long name
// never opens a truncated, different path.
bool attr_path(char (&path)[256], int bus, int slave, const char* name) {
    int n = std::snprintf(path, sizeof(path), "/sys/bus/i2c/devices/%d-%04x/%s", bus, slave, name);
    return n > 0 && static_cast<size_t>(n) < sizeof(path);
}

// Reads until `length` bytes are in or the file ends, as one buffered read of the C library
// would. Negative only when nothing could be read because of an error.
ssize_t read_fully(tavik::HostFd& fd, uint8_t* buf, size_t length) {
    size_t done = 0;
    ssize_t n = fd.read_all(buf, length, &done);
    if (n < 0)
        return done > 0 ? static_cast<ssize_t>(done) : -1;
    return n;
}

// Negative when a non-empty write put nothing.
ssize_t write_fully(tavik::HostFd& fd, const uint8_t* buf, size_t length) {
    if (length == 0)
        return 0;
    size_t done = 0;
    ssize_t n = fd.write_all(buf, length, &done);
    if (n < 0)
        n = static_cast<ssize_t>(done);
    return n > 0 ? n : -1;
}

// Seeks and reads on an open attribute file, then closes it.
int read_at(tavik::HostFd fd, int offset, int length, uint8_t* buf) {
    if (fd.seek(offset, SEEK_SET) < 0)
        return RESULT_FAULT;
    ssize_t n = read_fully(fd, buf, static_cast<size_t>(length));
    return n < 0 ? RESULT_FAULT : static_cast<int>(n);
}

}  // namespace

int orvn_i2c_open(int bus) {
    // Room for any int, so a large bus number is never cut down to another bus's path. Put
    // together by hand: a transfer opens its bus, and a format pass would cost more than the
    // rest of the open.
    static constexpr char k_prefix[] = "/dev/i2c-";
    char path[32];
    std::memcpy(path, k_prefix, sizeof(k_prefix) - 1);
    *std::to_chars(path + sizeof(k_prefix) - 1, path + sizeof(path) - 1, bus).ptr = '\0';
    int fd = tavik::host().open(path, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "Error: Could not open file %s: %s\n", path, std::strerror(errno));
    }
    return fd;
}

void orvn_i2c_encode_offset(uint32_t offset, int width, uint8_t* out) {
    switch (width) {
    case 1:
        out[0] = static_cast<uint8_t>(offset);
        break;
    case 2:
        out[0] = static_cast<uint8_t>(offset >> 8);
        out[1] = static_cast<uint8_t>(offset);
        break;
    case 4:
        out[0] = static_cast<uint8_t>(offset >> 24);
        out[1] = static_cast<uint8_t>(offset >> 16);
        out[2] = static_cast<uint8_t>(offset >> 8);
        out[3] = static_cast<uint8_t>(offset);
        break;
    default:
        break;
    }
}

int orvn_i2c_read(int bus, uint16_t slave, uint32_t offset, int width, uint8_t* buf, int length) {
    if (int rc = check_read_args(buf, width, length); rc != 0) {
        return rc;
    }
    tavik::HostFd fd(orvn_i2c_open(bus));
    if (!fd) {
        return RESULT_FAULT;
    }
    return read_on_fd(fd.get(), slave, offset, width, buf, length);
}

int orvn_i2c_write(int bus, uint16_t slave, uint32_t offset, int width, const uint8_t* data, int length) {
    if (int rc = check_write_args(data, width, length); rc != 0) {
        return rc;
    }
    tavik::HostFd fd(orvn_i2c_open(bus));
    if (!fd) {
        return RESULT_FAULT;
    }
    return write_on_fd(fd.get(), slave, offset, width, data, length);
}

int orvn_i2c_read_stream(bus_stream* stream, uint16_t slave, uint32_t offset, int width, uint8_t* buf,
                         int length) {
    if (!buf) {
        return RESULT_FAULT;
    }
    if (int rc = check_stream(stream); rc != 0) {
        return rc;
    }
    if (int rc = check_read_args(buf, width, length); rc != 0) {
        return rc;
    }
    return read_on_fd(stream->fd, slave, offset, width, buf, length);
}

int orvn_i2c_write_stream(bus_stream* stream, uint16_t slave, uint32_t offset, int width, const uint8_t* data,
                          int length) {
    if (!data) {
        return RESULT_FAULT;
    }
    if (int rc = check_stream(stream); rc != 0) {
        return rc;
    }
    if (int rc = check_write_args(data, width, length); rc != 0) {
        return rc;
    }
    return write_on_fd(stream->fd, slave, offset, width, data, length);
}

int orvn_i2c_read_attr(const char* name, int bus, int slave, int offset, int length, uint8_t* buf) {
    char path[256];
    if (!name || !buf || length < 0 || !attr_path(path, bus, slave, name)) {
        return RESULT_FAULT;
    }
    // Some drivers publish read-only attributes; those are still readable.
    tavik::HostFd fd = tavik::HostFd::open(path, O_RDWR);
    if (!fd) {
        fd = tavik::HostFd::open(path, O_RDONLY);
    }
    if (!fd) {
        return RESULT_FAULT;
    }
    return read_at(std::move(fd), offset, length, buf);
}

int orvn_i2c_read_attr_cached(const char* name, int bus, int slave, int offset, int length, uint8_t* buf) {
    char request_path[256];
    char path[256];
    if (!name || !buf || length < 0 || !attr_path(request_path, bus, slave, "cache") ||
        !attr_path(path, bus, slave, name)) {
        return RESULT_FAULT;
    }
    // The driver answers the register named by the request written to "cache"; a request
    // that did not reach it would make the read below return a stale answer. The file is the
    // driver's: without it there is no driver to ask, and nothing is created in its place.
    tavik::HostFd request = tavik::HostFd::open(request_path, O_WRONLY);
    if (!request) {
        return RESULT_FAULT;
    }
    ssize_t put = write_fully(request, buf, static_cast<size_t>(length));
    if (request.close() != 0 || put != length) {
        return RESULT_FAULT;
    }

    tavik::HostFd fd = tavik::HostFd::open(path, O_RDWR);
    if (!fd) {
        return RESULT_FAULT;
    }
    return read_at(std::move(fd), offset, length, buf);
}

int orvn_i2c_write_attr(const char* name, int bus, int slave, int offset, int length, const uint8_t* buf) {
    char path[256];
    if (!name || !buf || length < 0 || !attr_path(path, bus, slave, name)) {
        return RESULT_FAULT;
    }
    tavik::HostFd fd = tavik::HostFd::open(path, O_RDWR);
    if (!fd || fd.seek(offset, SEEK_SET) < 0) {
        return RESULT_FAULT;
    }
    ssize_t put = write_fully(fd, buf, static_cast<size_t>(length));
    // A driver that refuses the write must not look like one that took it.
    return put < 0 ? RESULT_FAULT : static_cast<int>(put);
}

bus_stream* bus_stream_open(const char* path) {
    if (!path) {
        return nullptr;
    }
    int fd = tavik::host().open(path, O_RDWR);
    if (fd < 0) {
        return nullptr;
    }
    return new bus_stream{fd};
}

void bus_stream_close(bus_stream* stream) {
    if (!stream) {
        return;
    }
    if (stream->fd >= 0) {
        tavik::host().close(stream->fd);
    }
    delete stream;
}
