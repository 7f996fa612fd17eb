#pragma once

// The simulated host's state, shared by the files that implement it by job (file tree, I2C
// buses, port space, programs, clock and log, sockets). Only sim/ includes this header.

#include <fcntl.h>
#include <linux/i2c.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/bounded_log.h"
#include "sim/sim_host.h"

namespace tavik::sim {

namespace detail {

std::vector<std::string> split_path(const std::string& path);
std::string parent_of(const std::string& path);
std::string base_of(const std::string& path);
std::string join(const std::string& dir, const std::string& name);
bool is_under(const std::string& path, const std::string& dir);
// parent_of and base_of without a copy: views into `path`.
std::string_view parent_view(std::string_view path);
std::string_view base_view(std::string_view path);

// Hashes a path given as a string or a view alike, so a lookup builds no key.
struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

inline int fail(int err) {
    errno = err;
    return -1;
}

}  // namespace detail

struct SimHost::Impl {
    explicit Impl(SimHost& h);

    SimHost& self;

    struct Node {
        enum Kind { File, Dir, Link, I2cDev } kind = File;
        std::string content;
        mode_t mode = 0644;
        bool read_only = false;
        std::shared_ptr<FileHandler> handler;
        std::string target;
        int bus = -1;
        std::vector<std::string> children;  // names, in insertion order
        ino_t ino = 0;
        uint64_t mtime_ns = 0;
        bool foreign_lock = false;  // another process holds it exclusively
        int lock_errno = 0;
        int open_errno = 0;
        int read_errno = 0;
        int write_errno = 0;
        // A directory whose entries are made when something first looks under it: a bound
        // kernel client's attribute files, most of which no command ever touches.
        std::function<void()> fill;
    };
    using NodePtr = std::shared_ptr<Node>;

    struct Bus {
        std::map<uint8_t, std::shared_ptr<I2cChip>> chips;
        bool stuck = false;
        bool pulled = false;
        int fail_next = 0;
    };
    struct ChipFault {
        int next = 0;
        bool forever = false;
    };
    struct FaultRule {
        int bus;
        int addr;  // kAnyAddr for every chip of the bus
        I2cFault fault;
    };

    enum class Lock { none, shared, exclusive };
    struct OpenFile {
        // Path: a descriptor of O_PATH, which names its file for fstat, fstatfs and reopen
        // but reads, writes and locks nothing.
        enum Kind { Regular, Dir, I2c, Path } kind = Regular;
        std::string path;
        NodePtr node;
        int flags = 0;
        off_t pos = 0;
        bool snapshot_valid = false;
        std::string snapshot;  // what a handler node's on_read gave at open
        int bus = -1;
        uint16_t slave = 0;
        Lock lock = Lock::none;
    };

    struct Program {
        int status = 0;
        std::string output;
        ProgramFn fn;
    };

    struct PortWindow {
        uint16_t len;
        std::shared_ptr<PortHandler> handler;
    };

    // Recursive: handlers and program functions may call back into the SimHost.
    mutable std::recursive_mutex mu;

    // ---- file tree ----
    // Keyed by canonical path; a directory lists its entries in `children`.
    std::unordered_map<std::string, NodePtr, detail::PathHash, std::equal_to<>> nodes;
    ino_t next_ino = 2;
    std::map<int, OpenFile> fds;
    int next_fd = 1000;

    // The entry at a canonical path; a path not there yet may be one a lazy directory above it
    // makes, so that directory is filled first.
    NodePtr find(std::string_view path) const {
        auto it = nodes.find(path);
        if (it != nodes.end())
            return it->second;
        return fill_above(path) ? find(path) : nullptr;
    }
    bool fill_above(std::string_view path) const;
    // Makes a lazy directory's entries now (nothing when it has none pending).
    static void fill_dir(Node& dir) {
        if (!dir.fill)
            return;
        auto fill = std::move(dir.fill);
        dir.fill = nullptr;
        fill();
    }
    int resolve(const std::string& path, bool follow_last, std::string& out, bool& found) const;
    int lookup_path(const std::string& path, bool follow_last, std::string& full, NodePtr& node) const;
    std::string ensure_dir(const std::string& path);
    NodePtr make_dir();
    void add_node(const std::string& path, NodePtr node, NodePtr parent = nullptr);
    NodePtr plain_dir(std::string_view path);
    NodePtr dir_for(const std::string& path, std::string& full);
    void erase_subtree(const std::string& path);
    void remove_entry(const std::string& path);
    // An open descriptor that reads or writes (an O_PATH one is a bad descriptor here).
    OpenFile* lookup(int fd) {
        OpenFile* of = lookup_any(fd);
        return of && of->kind != OpenFile::Path ? of : nullptr;
    }
    OpenFile* lookup_any(int fd) {
        auto it = fds.find(fd);
        return it == fds.end() ? nullptr : &it->second;
    }
    // Any descriptor of a file in the tree, O_PATH ones too (fstat, fstatfs, reopen, fd_path).
    OpenFile* lookup_file(int fd) {
        OpenFile* of = lookup_any(fd);
        return of && of->node ? of : nullptr;
    }
    // Opens the file of a node that the walk (or a descriptor) reached, at its canonical path.
    int open_node(const std::string& full, const NodePtr& n, int flags, uint64_t now_ns);
    static bool readable(int flags) { return (flags & O_ACCMODE) != O_WRONLY; }
    static bool writable(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }
    int stat_path(const char* path, bool follow_last, struct stat* st) const;
    void fill_stat(const Node& n, struct stat* st) const;
    NodePtr node_at(const std::string& path) const;  // following links; null when missing

    // ---- I2C ----
    std::map<int, Bus> buses;
    std::map<std::pair<int, uint8_t>, ChipFault> faults;
    std::vector<FaultRule> rules;
    std::optional<RandomFaults> random;
    std::optional<SplitMix64> rng;
    size_t transfers_total = 0;
    Transfer scratch_transfer;                          // the record of a transfer when no log is kept
    std::optional<std::pair<size_t, I2cFault>> strike;  // by transfer number

    std::string bus_path(int bus) const { return "/dev/i2c-" + std::to_string(bus); }
    Bus& add_bus(int bus);
    // `delivered`, when given, receives how many bytes the first message carried (a short
    // read answers fewer than asked).
    int transfer(int bus_no, struct i2c_msg* msgs, size_t n, Transfer& rec, size_t* delivered);
    int logged_transfer(int bus_no, struct i2c_msg* msgs, size_t n, int done, size_t* delivered = nullptr);
    ssize_t plain_i2c(const OpenFile& of, uint16_t flags, void* buf, size_t len);
    int i2c_ioctl(OpenFile& of, unsigned long request, void* arg);

    // ---- ports ----
    std::vector<uint8_t> ports = std::vector<uint8_t>(65536, 0xFF);
    std::map<uint16_t, PortWindow> windows;  // by base port
    size_t port_total = 0;
    uint32_t port_in(uint16_t port, int bits);
    void port_out(uint32_t value, uint16_t port, int bits);

    // ---- programs ----
    std::map<std::string, Program> programs;
    std::map<std::string, Program> shells;
    size_t runs_total = 0;

    // ---- clock and log ----
    size_t sleeps_total = 0;
    size_t syslog_total = 0;
    std::function<void(uint64_t)> sleep_hook;
    void record_sleep(uint64_t us);

    // ---- bounds and counters ----
    size_t log_limit = kDefaultLogLimit;
    std::atomic<uint64_t> n_files{0}, n_ports{0}, n_programs{0}, n_sockets{0}, n_sleeps{0}, n_syslog{0},
        n_clock{0};

    template <class T>
    void log(std::vector<T>& entries, T&& entry) {
        detail::push_bounded(entries, std::forward<T>(entry), log_limit);
    }

    // ---- loopback sockets ----
    std::atomic<bool> loopback{false};
    std::map<int, int> sockets;  // our descriptor -> the machine's
    // The machine's descriptor of one of ours, -1 when it is none.
    int real_socket(int fd) const {
        std::lock_guard lock(mu);
        auto it = sockets.find(fd);
        return it == sockets.end() ? -1 : it->second;
    }
    int adopt_socket(int real) {
        std::lock_guard lock(mu);
        const int fd = next_fd++;
        sockets[fd] = real;
        return fd;
    }

    int not_a_socket(int fd) {
        std::lock_guard lock(mu);
        return detail::fail(fds.count(fd) ? ENOTSOCK : EBADF);
    }
};

}  // namespace tavik::sim
