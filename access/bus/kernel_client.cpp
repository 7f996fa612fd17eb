/*
 * Adds and removes kernel I2C clients by writing text lines to sysfs control files, and answers
 * questions about buses, clients and hwmon paths by probing the same tree. An add checks for the
 * client directory, writes the driver name and address, sleeps once and then looks for the driver
 * directory. A removal makes the same existence check before it writes the address. No state is
 * kept between calls, so what sysfs shows at that moment decides each answer.
 */
#include "access/bus/kernel_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "host/fd.h"
#include "host/host.h"

namespace {

// Driver bind time of the slowest kernel driver we instantiate; a driver that is slower
// still is found bound by the next attach, which does not instantiate again.
constexpr uint64_t DRIVER_BIND_WAIT_US = 75000;

bool path_exists(const char* path) {
    return tavik::host().access(path, F_OK) == 0;
}

// The same request a shell "echo <line> > <file>" makes: the line with its newline, in
// one write. 0 when the kernel took all of it.
int write_request(const char* file, const std::string& line) {
    tavik::HostFd fd = tavik::HostFd::open(file, O_WRONLY);
    if (!fd) {
        return 1;
    }
    // Sysfs treats each write as one complete request, so the text and its newline are joined
    // first; split over two writes, the kernel would parse two broken requests.
    std::string text = line + "\n";
    ssize_t n = fd.write(text.data(), text.size());
    int rc_close = fd.close();
    return (n == static_cast<ssize_t>(text.size()) && rc_close == 0) ? 0 : 1;
}

}  // namespace

tavik_status com_test_vbus_exist(uint16_t bus) {
    char path[128];
    snprintf(path, sizeof(path), "%s%d", SYSFS_I2C_BUS_PREFIX, bus);
    return path_exists(path) ? TAVIK_OK : TAVIK_UNSUPPORTED_SYS;
}

tavik_status com_test_device_exist(uint16_t bus, uint8_t addr) {
    char path[128];
    // The bus is decimal and the address four hex digits: bus 3, address 0x48 gives "3-0048".
    snprintf(path, sizeof(path), "%s%d-%04x", SYSFS_I2C_DEVICES, bus, addr);
    return path_exists(path) ? TAVIK_OK : TAVIK_UNSUPPORTED_SYS;
}

tavik_status com_wait_driver_bound(const char* driver_dir) {
    tavik::host().sleep_us(DRIVER_BIND_WAIT_US);
    std::vector<std::string> names;
    // Only the listing's return code counts; the names are dropped, and an empty directory still
    // passes.
    if (driver_dir == nullptr || tavik::host().list_dir(driver_dir, names) != 0) {
        return TAVIK_ADD_I2C_DEVICE_FAILED;
    }
    return TAVIK_OK;
}

tavik_status com_add_one_device_to_vbus(uint16_t bus, uint8_t addr, const char* driver) {
    // The kernel refuses a second client at an occupied address, so an existing one is reported
    // before anything is written.
    if (com_test_device_exist(bus, addr) == TAVIK_OK) {
        return TAVIK_UNSPECIFIED_ERR;
    }
    if (driver == nullptr) {
        return TAVIK_ADD_I2C_DEVICE_FAILED;
    }
    char file[128];
    char line[64];
    snprintf(file, sizeof(file), "%s%d/new_device", SYSFS_I2C_BUS_PREFIX, bus);
    snprintf(line, sizeof(line), "%s 0x%02x", driver, addr);
    TAVIK_LOG_D("%s: echo %s > %s\n", __func__, line, file);
    if (write_request(file, line) != 0) {
        return TAVIK_ADD_I2C_DEVICE_FAILED;
    }
    char driver_dir[160];
    // Sysfs shows the "driver" entry only while a driver is bound, which tells binding from mere
    // instantiation. When it is absent the new client stays, and the next call stops at the
    // existence check above.
    snprintf(driver_dir, sizeof(driver_dir), "%s%d/%d-%04x/driver", SYSFS_I2C_BUS_PREFIX, bus, bus, addr);
    return com_wait_driver_bound(driver_dir);
}

tavik_status com_add_devices_to_vbus(uint16_t bus, uint8_t addr, const char* driver) {
    return com_add_one_device_to_vbus(bus, addr, driver);
}

tavik_status add_device_to_kernel(uint8_t addr, uint16_t bus, const char* driver, uint8_t asic_index) {
    (void)asic_index;
    if (bus == 0 || addr == 0) {
        return TAVIK_OK;
    }
    char name[20] = {};
    if (driver != nullptr) {
        snprintf(name, sizeof(name), "%s", driver);
    }
    tavik_status rc = com_add_one_device_to_vbus(bus, addr, name);
    if (rc == TAVIK_OK || rc == TAVIK_UNSPECIFIED_ERR) {
        return rc;
    }
    LOG_CHECK_RC(rc);
    return TAVIK_ADD_I2C_DEVICE_FAILED;
}

int com_delete_one_device_from_vbus(uint16_t bus, uint8_t addr) {
    if (com_test_device_exist(bus, addr) != TAVIK_OK) {
        return 0;
    }
    char file[128];
    char line[16];
    snprintf(file, sizeof(file), "%s%d/delete_device", SYSFS_I2C_BUS_PREFIX, bus);
    snprintf(line, sizeof(line), "0x%02x", addr);
    TAVIK_LOG_D("%s: echo %s > %s\n", __func__, line, file);
    return write_request(file, line);
}

// Parent 5 with channel 3 gives 0x0503, which is 1283. Parent and channel must each fit in 8 bits
// there, or their bits overlap or are cut off.
tavik_status com_make_bus_num(uint16_t parent_bus, uint16_t channel, uint16_t* bus) {
    CHECK_PARAM(bus);
    if (channel <= 1) {
        *bus = parent_bus;
    } else if (parent_bus <= 1) {
        *bus = channel;
    } else {
        *bus = static_cast<uint16_t>((parent_bus << 8) | channel);
    }
    return TAVIK_OK;
}

int get_hwmon_name(char* out, const char* dir, int size, const char* attr) {
    if (out == nullptr || dir == nullptr || attr == nullptr || size <= 0) {
        return 1;
    }
    std::vector<std::string> names;
    if (tavik::host().list_dir(dir, names) != 0 || names.empty()) {
        return 1;
    }
    // The entry number, as in "hwmon3", can change between boots, so it is looked up on each call.
    snprintf(out, static_cast<size_t>(size), "%s/%s/%s", dir, names.front().c_str(), attr);
    return 0;
}
