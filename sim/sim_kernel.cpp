#include "sim/sim_kernel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// "/3-0058": the kernel's name of a client, as a path component. Built by hand: the chassis
// builder names tens of thousands of attribute files.
std::string client_name(int bus, uint8_t addr) {
    static const char hex[] = "0123456789abcdef";
    std::string name = "/" + std::to_string(bus) + "-00";
    name += hex[addr >> 4];
    name += hex[addr & 0xF];
    return name;
}

}  // namespace

struct SimKernel::State {
    explicit State(SimHost& h) : host(h) {}

    struct Client {
        std::string driver;
        bool bound = false;
    };

    SimHost& host;
    std::map<std::string, SimDriver> drivers;
    // hwmon files by "<client dir>/<attr>": what the test set, and the errno of a failing one.
    // Keyed "<bus>-<addr>/<attr>" ("3-0058/in1_input").
    std::unordered_map<std::string, std::string> hwmon_text;
    std::unordered_map<std::string, int> hwmon_err;
    // The attribute list each hwmon driver was registered with: placing the same chip again
    // keeps the files it has.
    std::map<std::string, std::vector<std::string>> hwmon_attrs;
    std::map<std::pair<int, uint8_t>, Client> clients;
    std::vector<std::string> requests;

    void create(int bus, uint8_t addr, const std::string& driver) {
        std::string dir = client_dir(bus, addr);
        host.add_dir(dir);
        host.add_file(dir + "/name", driver + "\n", 0444);
        host.add_symlink(client_link(bus, addr), dir);
        clients[{bus, addr}] = Client{driver, false};
        auto d = drivers.find(driver);
        if (d != drivers.end() && d->second.bind == SimBind::now)
            bind(bus, addr);
    }

    bool bind(int bus, uint8_t addr) {
        auto c = clients.find({bus, addr});
        if (c == clients.end() || c->second.bound)
            return false;
        auto d = drivers.find(c->second.driver);
        if (d == drivers.end())
            return false;
        std::string dir = client_dir(bus, addr);
        std::string driver_dir = std::string(kDrivers) + "/" + c->second.driver;
        host.add_dir(driver_dir);
        host.add_symlink(dir + "/driver", driver_dir);
        for (const SimDriverFile& f : d->second.files) {
            std::string path = dir + "/" + f.path;
            if (f.shared) {
                host.add_handler(path, f.shared);
            } else if (f.handler.on_read || f.handler.on_write) {
                host.add_handler(path, f.handler);
            } else {
                host.add_file(path, f.content);
            }
        }
        c->second.bound = true;
        return true;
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

std::string SimKernel::bus_dir(int bus) {
    return std::string(kDevices) + "/i2c-" + std::to_string(bus);
}

std::string SimKernel::client_dir(int bus, uint8_t addr) {
    return bus_dir(bus) + client_name(bus, addr);
}

std::string SimKernel::client_link(int bus, uint8_t addr) {
    return std::string(kDevices) + client_name(bus, addr);
}

void SimKernel::add_bus(int bus) {
    std::string dir = bus_dir(bus);
    state_->host.add_dir(dir);
    // The handlers hold the state, not the SimKernel, so they stay valid on their own.
    std::weak_ptr<State> weak = state_;
    FileHandler add;
    add.on_write = [weak, bus](const std::string&, off_t, const std::string& data) {
        if (auto s = weak.lock())
            s->new_device(bus, strip_newline(data));
    };
    FileHandler del;
    del.on_write = [weak, bus](const std::string&, off_t, const std::string& data) {
        if (auto s = weak.lock())
            s->delete_device(bus, strip_newline(data));
    };
    state_->host.add_handler(dir + "/new_device", add);
    state_->host.add_handler(dir + "/delete_device", del);
}

void SimKernel::add_driver(const std::string& name, SimDriver driver) {
    state_->drivers[name] = std::move(driver);
    state_->hwmon_attrs.erase(name);
}

namespace {

constexpr const char* kHwmonDir = "/hwmon/hwmon0/";

// "<bus>-<addr>/<attr>" of a hwmon file path, the key the texts are kept under.
std::string hwmon_key(const std::string& path) {
    const size_t at = path.rfind(kHwmonDir);
    if (at == std::string::npos)
        return path;
    const size_t client = path.rfind('/', at - 1);
    const size_t from = client == std::string::npos ? 0 : client + 1;
    return path.substr(from, at - from) + "/" + path.substr(at + strlen(kHwmonDir));
}

std::string hwmon_key(int bus, uint8_t addr, const std::string& attr) {
    return client_name(bus, addr).substr(1) + "/" + attr;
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
        auto it = s->hwmon_text.find(hwmon_key(path));
        return it == s->hwmon_text.end() ? "0\n" : it->second;
    };
    h->read_error = [weak](const std::string& path) -> int {
        auto s = weak.lock();
        if (!s)
            return 0;
        auto it = s->hwmon_err.find(hwmon_key(path));
        return it == s->hwmon_err.end() ? 0 : it->second;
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
    state_->hwmon_text[hwmon_key(bus, addr, attr)] = text;
}

void SimKernel::fail_hwmon(int bus, uint8_t addr, const std::string& attr, int err) {
    state_->hwmon_err[hwmon_key(bus, addr, attr)] = err;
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
