#pragma once

// The kernel's side of /sys/bus/i2c/devices on the simulated host: buses with their
// "new_device" and "delete_device" files, clients instantiated and removed through them,
// and per-driver attribute files that appear when a driver binds to a client.
//
// Layout, as on Linux:
//   /sys/bus/i2c/devices/i2c-N/                     the bus (adapter) directory
//   /sys/bus/i2c/devices/i2c-N/N-00AA/              a client: "name", and once bound
//                                                   "driver" and the driver's files
//   /sys/bus/i2c/devices/N-00AA -> i2c-N/N-00AA     the client's link in the devices list
//   /sys/bus/i2c/drivers/<driver>/                  what a bound client's "driver" points at

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_host.h"

namespace tavik::sim {

// One file a driver shows under its client's directory, by path relative to it:
// "temp1_input" (device directory), "hwmon/hwmon2/temp1_input" (hwmon directory).
struct SimDriverFile {
    std::string path;
    std::string content;  // a plain file, unless the handler has a function
    FileHandler handler;  // a node backed by a chip model
    // Instead of `handler`: one handler that all the driver's files share on every client.
    std::shared_ptr<FileHandler> shared = nullptr;
};

// When a driver binds to a newly instantiated client.
enum class SimBind {
    now,         // during the new_device request
    on_request,  // only when the test calls SimKernel::bind(): a slow driver, or one that never binds
};

// The text of a hwmon file by its attribute name ("in1_input").
using HwmonTexts = std::function<std::string(const std::string& attr)>;

struct SimDriver {
    std::vector<SimDriverFile> files;
    SimBind bind = SimBind::now;
};

class SimKernel {
public:
    explicit SimKernel(SimHost& host);

    // "/sys/bus/i2c/devices/i2c-N" with its new_device and delete_device files.
    void add_bus(int bus);
    // Files of a driver; a name without a registered driver instantiates clients that never bind.
    void add_driver(const std::string& name, SimDriver driver);
    // A client that exists before the code under test runs (another process made it); it is
    // bound as its driver binds at instantiation.
    void add_client(int bus, uint8_t addr, const std::string& driver);
    // Completes a pending binding: "driver" link and the driver's files. False when there is
    // no such client or it is bound already.
    bool bind(int bus, uint8_t addr);
    // Files that the chip at (bus, addr) shows through its driver, beside the driver's own:
    // they appear whenever a client there binds (at once when one is bound already) and go
    // with the client.
    void add_client_files(int bus, uint8_t addr, std::vector<SimDriverFile> files);

    // A hwmon chip driver: binding a client of it makes "hwmon/hwmon0/<name>" for each of
    // `attrs` (or of the null-terminated `names`). Each client's files read what the test set
    // with set_hwmon ("0\n" until then) and fail as fail_hwmon says: a chip that stopped
    // answering.
    void add_hwmon_driver(const std::string& name, const std::vector<std::string>& attrs);
    void add_hwmon_driver(const std::string& name, const char* const* names);
    void set_hwmon(int bus, uint8_t addr, const std::string& attr, const std::string& text);
    // The texts of the client's hwmon files, by attribute, asked when a file is read: a chip
    // model's readings, which most files of a chassis never need. It replaces what set_hwmon
    // set for the client before; set_hwmon afterwards sets a file over it.
    void set_hwmon_texts(int bus, uint8_t addr, HwmonTexts texts);
    // Reads of the file fail with `err` (0: they work again).
    void fail_hwmon(int bus, uint8_t addr, const std::string& attr, int err);
    static std::string hwmon_file(int bus, uint8_t addr, const std::string& attr);

    bool has_client(int bus, uint8_t addr) const;
    bool is_bound(int bus, uint8_t addr) const;
    // Every line written to a bus's request files, as "<bus> new_device <line>" or
    // "<bus> delete_device <line>" (line without its newline).
    const std::vector<std::string>& requests() const;

    static std::string bus_dir(int bus);
    static std::string client_dir(int bus, uint8_t addr);   // under the bus directory
    static std::string client_link(int bus, uint8_t addr);  // in the devices list

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tavik::sim
