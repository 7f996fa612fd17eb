#include "sim/sim_kernel.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavik::sim {

namespace {

constexpr const char* kDevices = "/sys/bus/i2c/devices";
constexpr const char* kDrivers = "/sys/bus/i2c/drivers";

std::string strip_newline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The words of a request line, as the kernel's parser splits them at white space.
std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
            ++at;
        size_t end = at;
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
            ++end;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// "0x4c" and "76" both name an address, as the kernel's parser takes them.
bool parse_addr(const std::string& text, uint8_t& addr) {
    if (text.empty())
        return false;
    char* end = nullptr;
    unsigned long v = strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || v > 0x7F)
        return false;
    addr = static_cast<uint8_t>(v);
    return true;
}

void append_number(std::string& to, int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    to.append(digits, end);
}

// "/3-0058": the kernel's name of a client, as a path component. Built by hand: the chassis
// builder names hundreds of clients.
void append_client(std::string& to, int bus, uint8_t addr) {
    static const char hex[] = "0123456789abcdef";
    to += '/';
    append_number(to, bus);
    to += "-00";
    to += hex[addr >> 4];
    to += hex[addr & 0xF];
}

std::string client_name(int bus, uint8_t addr) {
    std::string name;
    append_client(name, bus, addr);
    return name;
}

// The bus of a request file, "/sys/bus/i2c/devices/i2c-12/new_device": 12.
int bus_of_request(const std::string& path) {
    const size_t end = path.rfind('/');
    const size_t at = path.rfind("/i2c-", end);
    return at == std::string::npos ? -1 : atoi(path.c_str() + at + 5);
}

void put_files(SimHost& host, const std::string& dir, const std::vector<SimDriverFile>& files) {
    for (const SimDriverFile& f : files) {
        std::string path = dir + "/" + f.path;
        if (f.shared) {
            host.add_handler(path, f.shared);
        } else if (f.handler.on_read || f.handler.on_write) {
            host.add_handler(path, f.handler);
        } else {
            host.add_file(path, f.content);
        }
    }
}

}  // namespace

struct SimKernel::State {
    explicit State(SimHost& h) : host(h) {}

    struct Client {
        std::string driver;
        bool bound = false;
    };

    SimHost& host;
    // Held shared: a bound client's files are made from the driver and chip files it bound
    // with, when first looked at.
    std::map<std::string, std::shared_ptr<const SimDriver>> drivers;
    // A client's hwmon files: what the test set, the errno of a failing one, and what the
    // others read when a chip model gives their texts.
    struct HwmonClient {
        std::unordered_map<std::string, std::string> text;
        std::unordered_map<std::string, int> err;
        HwmonTexts source;
    };
    // Keyed by the client's name, "3-0058".
    std::unordered_map<std::string, HwmonClient> hwmon;
    std::set<int> buses;
    // The attribute list each hwmon driver was registered with: placing the same chip again
    // keeps the files it has.
    std::map<std::string, std::vector<std::string>> hwmon_attrs;
    std::map<std::pair<int, uint8_t>, Client> clients;
    std::map<std::pair<int, uint8_t>, std::shared_ptr<const std::vector<SimDriverFile>>> chip_files;
    std::vector<std::string> requests;
    std::shared_ptr<FileHandler> new_device_file, delete_device_file;
    std::set<std::string> driver_dirs;  // the drivers whose directory is made

    // What a binding puts in the client's directory: the files of the driver and of the chip
    // as they are at the binding.
    struct Binding {
        std::string driver_dir;  // empty: not bound
        std::shared_ptr<const SimDriver> driver;
        std::shared_ptr<const std::vector<SimDriverFile>> chip;
        void put(SimHost& on, const std::string& dir) const {
            if (driver_dir.empty())
                return;
            on.add_symlink(dir + "/driver", driver_dir);
            put_files(on, dir, driver->files);
            if (chip)
                put_files(on, dir, *chip);
        }
    };

    // A chassis has hundreds of buses and clients and a command looks at a few: the devices
    // list and each bus's directory hold their entries back until something first looks
    // there. The entries are kept as the steps that make them, in the order they were asked
    // for, and made in that order, so the listings, the entries and their errors are those of
    // entries made at once. A pending list is held only by its directory's fill: once the fill
    // has run, or a test removed the directory with it, a new list starts.
    struct PendingBus {
        struct Step {
            uint8_t addr = 0;
            bool request_files = false;  // else the client at `addr`
            std::string name;            // the client's "name" text
            Binding binding;
        };
        int bus = 0;
        bool has_request_files = false;
        std::shared_ptr<FileHandler> new_device_file, delete_device_file;
        std::vector<Step> steps;
    };
    struct PendingDevices {
        struct Step {
            int bus = 0;
            int addr = -1;                    // -1: the bus's directory, else the client's link
            std::shared_ptr<PendingBus> dir;  // the entries the bus's directory holds back
        };
        std::vector<Step> steps;
    };
    std::weak_ptr<PendingDevices> pending_devices;
    std::unordered_map<int, std::weak_ptr<PendingBus>> pending_buses;

    // The fills hold the host and the pending lists only: the files outlive the SimKernel.
    static void arm_bus_dir(SimHost& on, std::shared_ptr<PendingBus> pending) {
        const std::string dir = bus_dir(pending->bus);
        SimHost* host = &on;
        on.add_lazy_dir(dir, [host, pending = std::move(pending)] { make_bus(*host, *pending); });
    }

    static void make_devices(SimHost& on, const PendingDevices& p) {
        for (const PendingDevices::Step& step : p.steps) {
            if (step.addr < 0) {
                arm_bus_dir(on, step.dir);
            } else {
                const auto addr = static_cast<uint8_t>(step.addr);
                on.add_symlink(client_link(step.bus, addr), client_dir(step.bus, addr));
            }
        }
    }

    static void make_bus(SimHost& on, const PendingBus& p) {
        const std::string dir = bus_dir(p.bus);
        for (const PendingBus::Step& step : p.steps) {
            if (step.request_files) {
                on.add_handler(dir + "/new_device", p.new_device_file);
                on.add_handler(dir + "/delete_device", p.delete_device_file);
                continue;
            }
            std::string at = client_dir(p.bus, step.addr);
            SimHost* host = &on;
            on.add_lazy_dir(at, [host, at, name = step.name, binding = step.binding] {
                host->add_file(at + "/name", name, 0444);
                binding.put(*host, at);
            });
        }
    }

    PendingDevices& devices_list() {
        if (auto p = pending_devices.lock())
            return *p;
        auto p = std::make_shared<PendingDevices>();
        pending_devices = p;
        SimHost* on = &host;
        host.add_lazy_dir(kDevices, [on, p] { make_devices(*on, *p); });
        return *p;
    }

    // The entries of a bus's directory still to make. A new list goes in the devices list
    // when the bus's directory is not made yet, else straight on the directory.
    PendingBus& bus_entries(int bus) {
        std::weak_ptr<PendingBus>& weak = pending_buses[bus];
        if (auto p = weak.lock())
            return *p;
        auto p = std::make_shared<PendingBus>();
        p->bus = bus;
        p->new_device_file = new_device_file;
        p->delete_device_file = delete_device_file;
        weak = p;
        if (host.holds(bus_dir(bus)))
            arm_bus_dir(host, p);
        else
            devices_list().steps.push_back({bus, -1, p});
        return *p;
    }

    // Whether the bus's request files are there or on their way: a bus's pending list starts
    // with what its directory held then.
    bool has_request_files(int bus) {
        std::shared_ptr<PendingBus> p;
        if (auto it = pending_buses.find(bus); it != pending_buses.end())
            p = it->second.lock();
        if (p && p->has_request_files)
            return true;
        const std::string file = bus_dir(bus) + "/delete_device";
        return p ? host.holds(file) : host.exists(file);
    }

    void add_bus(int bus) {
        // Every chip on a bus asks for it; its request files are made once, unless a test took
        // them away.
        if (!buses.insert(bus).second && has_request_files(bus))
            return;
        PendingBus& p = bus_entries(bus);
        PendingBus::Step step;
        step.request_files = true;
        p.steps.push_back(std::move(step));
        p.has_request_files = true;
    }

    // A client's directory holds its "name" and, once bound, its "driver" link and the files of
    // the driver and of the chip. A chassis makes hundreds of clients with thousands of files
    // and a command looks at a few of them: they are made when first looked at, in that order.
    void create(int bus, uint8_t addr, const std::string& driver) {
        Client& c = clients[{bus, addr}] = Client{driver, false};
        auto d = drivers.find(driver);
        PendingBus::Step step;
        step.addr = addr;
        if (d != drivers.end() && d->second->bind == SimBind::now)
            step.binding = bind_now(bus, addr, c, d->second);
        step.name = driver + "\n";
        bus_entries(bus).steps.push_back(std::move(step));
        devices_list().steps.push_back({bus, addr, nullptr});
    }

    bool bind(int bus, uint8_t addr) {
        auto c = clients.find({bus, addr});
        if (c == clients.end() || c->second.bound)
            return false;
        auto d = drivers.find(c->second.driver);
        if (d == drivers.end())
            return false;
        Binding binding = bind_now(bus, addr, c->second, d->second);
        SimHost* on = &host;
        const std::string dir = client_dir(bus, addr);
        host.add_lazy_dir(dir, [on, dir, binding] { binding.put(*on, dir); });
        return true;
    }

    Binding bind_now(int bus, uint8_t addr, Client& c, const std::shared_ptr<const SimDriver>& driver) {
        Binding b;
        // Appended, not added: GCC 12 takes `std::string(kDrivers) + "/" + ...` for a write past
        // the string's end (a false -Warray-bounds) once the standard headers are precompiled.
        b.driver_dir = std::string(kDrivers).append("/").append(c.driver);
        // Hundreds of clients bind to a handful of drivers: each driver's directory is made once.
        if (driver_dirs.insert(c.driver).second)
            host.add_dir(b.driver_dir);
        b.driver = driver;
        if (auto it = chip_files.find({bus, addr}); it != chip_files.end())
            b.chip = it->second;
        c.bound = true;
        return b;
    }

    void remove(int bus, uint8_t addr) {
        if (clients.erase({bus, addr}) == 0)
            return;
        host.remove_path(client_link(bus, addr));
        host.remove_path(client_dir(bus, addr));
    }

    void new_device(int bus, const std::string& line) {
        requests.push_back(std::to_string(bus) + " new_device " + line);
        // "<name> <address>", nothing more.
        const std::vector<std::string> words = split_words(line);
        uint8_t addr = 0;
        if (words.size() != 2 || !parse_addr(words[1], addr))
            return;
        const std::string& name = words[0];
        // The kernel refuses an address in use; the existing client stays as it is.
        if (clients.count({bus, addr}))
            return;
        create(bus, addr, name);
    }

    void delete_device(int bus, const std::string& line) {
        requests.push_back(std::to_string(bus) + " delete_device " + line);
        uint8_t addr = 0;
        if (parse_addr(line, addr))
            remove(bus, addr);
    }
};

SimKernel::SimKernel(SimHost& host) : state_(std::make_shared<State>(host)) {}

// Room for the longest of these paths, "/sys/bus/i2c/devices/i2c-65535/65535-007f" and what
// callers append to it, so the text is not grown piece by piece.
constexpr size_t kPathRoom = 64;

std::string SimKernel::bus_dir(int bus) {
    std::string path;
    path.reserve(kPathRoom);
    path += kDevices;
    path += "/i2c-";
    append_number(path, bus);
    return path;
}

std::string SimKernel::client_dir(int bus, uint8_t addr) {
    std::string path = bus_dir(bus);
    append_client(path, bus, addr);
    return path;
}

std::string SimKernel::client_link(int bus, uint8_t addr) {
    std::string path;
    path.reserve(kPathRoom);
    path += kDevices;
    append_client(path, bus, addr);
    return path;
}

void SimKernel::add_bus(int bus) {
    // One pair of handlers serves every bus: the bus is the number in the file's path. They
    // hold the state, not the SimKernel, so they stay valid on their own.
    if (!state_->new_device_file) {
        std::weak_ptr<State> weak = state_;
        state_->new_device_file = std::make_shared<FileHandler>();
        state_->new_device_file->on_write = [weak](const std::string& path, off_t, const std::string& data) {
            if (auto s = weak.lock())
                s->new_device(bus_of_request(path), strip_newline(data));
        };
        state_->delete_device_file = std::make_shared<FileHandler>();
        state_->delete_device_file->on_write = [weak](const std::string& path, off_t,
                                                      const std::string& data) {
            if (auto s = weak.lock())
                s->delete_device(bus_of_request(path), strip_newline(data));
        };
    }
    state_->add_bus(bus);
}

void SimKernel::add_driver(const std::string& name, SimDriver driver) {
    state_->drivers[name] = std::make_shared<const SimDriver>(std::move(driver));
    state_->hwmon_attrs.erase(name);
}

namespace {

constexpr const char* kHwmonDir = "/hwmon/hwmon0/";

// The client ("3-0058") and the attribute ("in1_input") of a hwmon file path.
void split_hwmon_path(const std::string& path, std::string& client, std::string& attr) {
    const size_t at = path.rfind(kHwmonDir);
    if (at == std::string::npos) {
        client.clear();
        attr = path;
        return;
    }
    const size_t slash = path.rfind('/', at - 1);
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    client = path.substr(from, at - from);
    attr = path.substr(at + strlen(kHwmonDir));
}

std::string client_key(int bus, uint8_t addr) {
    return client_name(bus, addr).substr(1);
}

}  // namespace

void SimKernel::add_hwmon_driver(const std::string& name, const std::vector<std::string>& attrs) {
    auto known = state_->hwmon_attrs.find(name);
    if (known != state_->hwmon_attrs.end() && known->second == attrs && state_->drivers.count(name))
        return;
    std::weak_ptr<State> weak = state_;
    auto h = std::make_shared<FileHandler>();
    h->on_read = [weak](const std::string& path) -> std::string {
        auto s = weak.lock();
        if (!s)
            return "";
        std::string client, attr;
        split_hwmon_path(path, client, attr);
        auto c = s->hwmon.find(client);
        if (c == s->hwmon.end())
            return "0\n";
        auto it = c->second.text.find(attr);
        if (it != c->second.text.end())
            return it->second;
        return c->second.source ? c->second.source(attr) : "0\n";
    };
    h->read_error = [weak](const std::string& path) -> int {
        auto s = weak.lock();
        if (!s)
            return 0;
        std::string client, attr;
        split_hwmon_path(path, client, attr);
        auto c = s->hwmon.find(client);
        if (c == s->hwmon.end())
            return 0;
        auto it = c->second.err.find(attr);
        return it == c->second.err.end() ? 0 : it->second;
    };
    SimDriver driver;
    driver.files.reserve(attrs.size());
    for (const std::string& attr : attrs)
        driver.files.push_back({std::string(kHwmonDir + 1) + attr, "", {}, h});
    add_driver(name, std::move(driver));
    state_->hwmon_attrs[name] = attrs;
}

void SimKernel::add_hwmon_driver(const std::string& name, const char* const* names) {
    std::vector<std::string> attrs;
    for (; names && *names; ++names)
        attrs.emplace_back(*names);
    add_hwmon_driver(name, attrs);
}

void SimKernel::set_hwmon(int bus, uint8_t addr, const std::string& attr, const std::string& text) {
    state_->hwmon[client_key(bus, addr)].text[attr] = text;
}

void SimKernel::set_hwmon_texts(int bus, uint8_t addr, HwmonTexts texts) {
    State::HwmonClient& c = state_->hwmon[client_key(bus, addr)];
    c.text.clear();
    c.source = std::move(texts);
}

void SimKernel::fail_hwmon(int bus, uint8_t addr, const std::string& attr, int err) {
    state_->hwmon[client_key(bus, addr)].err[attr] = err;
}

std::string SimKernel::hwmon_file(int bus, uint8_t addr, const std::string& attr) {
    return client_dir(bus, addr) + kHwmonDir + attr;
}

void SimKernel::add_client(int bus, uint8_t addr, const std::string& driver) {
    if (!state_->clients.count({bus, addr}))
        state_->create(bus, addr, driver);
}

bool SimKernel::bind(int bus, uint8_t addr) {
    return state_->bind(bus, addr);
}

void SimKernel::add_client_files(int bus, uint8_t addr, std::vector<SimDriverFile> files) {
    if (is_bound(bus, addr))
        put_files(state_->host, client_dir(bus, addr), files);
    state_->chip_files[{bus, addr}] = std::make_shared<const std::vector<SimDriverFile>>(std::move(files));
}

bool SimKernel::has_client(int bus, uint8_t addr) const {
    return state_->clients.count({bus, addr}) != 0;
}

bool SimKernel::is_bound(int bus, uint8_t addr) const {
    auto c = state_->clients.find({bus, addr});
    return c != state_->clients.end() && c->second.bound;
}

const std::vector<std::string>& SimKernel::requests() const {
    return state_->requests;
}

}  // namespace tavik::sim
