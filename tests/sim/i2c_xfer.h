#pragma once

// A combined I2C transfer built in a test and sent through host(), as the raw i2c-dev code
// sends one.

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace tavik::sim {

// One combined transfer through the host seam, as the raw i2c-dev code issues it.
struct Xfer {
    using Bytes = std::vector<uint8_t>;

    std::vector<struct i2c_msg> msgs;
    std::vector<Bytes> bufs;

    Xfer& write(uint16_t addr, Bytes data) {
        bufs.push_back(std::move(data));
        msgs.push_back({addr, 0, 0, nullptr});
        return *this;
    }
    Xfer& read(uint16_t addr, size_t len, uint8_t preset = 0xAA) {
        bufs.push_back(Bytes(len, preset));
        msgs.push_back({addr, I2C_M_RD, 0, nullptr});
        return *this;
    }
    int run(int bus, int* err = nullptr) {
        for (size_t i = 0; i < msgs.size(); ++i) {
            msgs[i].buf = bufs[i].data();
            msgs[i].len = static_cast<uint16_t>(bufs[i].size());
        }
        int fd = host().open(("/dev/i2c-" + std::to_string(bus)).c_str(), O_RDWR);
        if (fd < 0)
            return -100;
        struct i2c_rdwr_ioctl_data data {
            msgs.data(), static_cast<uint32_t>(msgs.size())
        };
        errno = 0;
        int rc = host().ioctl(fd, I2C_RDWR, &data);
        if (err)
            *err = errno;
        host().close(fd);
        return rc;
    }
};

}  // namespace tavik::sim
