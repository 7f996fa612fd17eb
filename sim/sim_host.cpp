#include "sim/sim_host.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

namespace tavik::sim {

namespace {

// Linux refuses longer messages in I2C_RDWR.
constexpr size_t kMaxI2cMsgLen = 8192;
constexpr int kMaxLinkDepth = 40;
constexpr pid_t kFakePid = 4242;

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        if (j > i)
            parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool is_under(const std::string& path, const std::string& dir) {
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           (dir == "/" || path[dir.size()] == '/');
}

int fail(int err) {
    errno = err;
    return -1;
}

}  // namespace

struct SimHost::Impl {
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

    struct OpenFile {
        enum Kind { Regular, Dir, I2c } kind = Regular;
        std::string path;
        NodePtr node;
        int flags = 0;
        off_t pos = 0;
        bool snapshot_valid = false;
        std::string snapshot;  // what a handler node's on_read gave at open
        int bus = -1;
        uint16_t slave = 0;
    };

    struct Program {
        int status = 0;
        std::string output;
        ProgramFn fn;
    };

    // Recursive: handlers and program functions may call back into the SimHost.
    mutable std::recursive_mutex mu;
    std::map<std::string, NodePtr> nodes;
    ino_t next_ino = 2;
    std::map<int, Bus> buses;
    std::map<std::pair<int, uint8_t>, ChipFault> faults;
    std::map<int, OpenFile> fds;
    int next_fd = 1000;
    std::vector<uint8_t> ports = std::vector<uint8_t>(65536, 0xFF);
    std::map<std::string, Program> programs;
    std::map<std::string, Program> shells;

    Impl() {
        auto root = std::make_shared<Node>();
        root->kind = Node::Dir;
        root->mode = 0755;
        root->ino = 1;
        nodes["/"] = root;
    }

    NodePtr find(const std::string& path) const {
        auto it = nodes.find(path);
        return it == nodes.end() ? nullptr : it->second;
    }

    // Puts a link's target in front of the components still to walk; an absolute target
    // starts again from the root.
    static void enter_link(const Node& link, std::deque<std::string>& todo, std::string& cur) {
        auto parts = split_path(link.target);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            todo.push_front(*it);
        if (!link.target.empty() && link.target[0] == '/')
            cur = "/";
    }

    // Walks a path through the tree, following links in every component and, when asked,
    // in the last one. Answers 0 and the canonical path (the last component may be
    // missing: `found` tells), or an errno value.
    int resolve(const std::string& path, bool follow_last, std::string& out, bool& found) const {
        if (path.empty())
            return ENOENT;
        // "name/" names a directory: a link there is followed and a file is refused.
        bool want_dir = path.size() > 1 && path.back() == '/';
        if (want_dir)
            follow_last = true;
        std::deque<std::string> todo;
        for (auto& p : split_path(path))
            todo.push_back(p);
        std::string cur = "/";
        int links = 0;
        while (!todo.empty()) {
            std::string c = todo.front();
            todo.pop_front();
            if (c == ".")
                continue;
            if (c == "..") {
                cur = parent_of(cur);
                continue;
            }
            std::string cand = join(cur, c);
            NodePtr n = find(cand);
            bool last = todo.empty();
            if (!n) {
                if (!last)
                    return ENOENT;
                out = cand;
                found = false;
                return 0;
            }
            if (n->kind == Node::Link && (!last || follow_last)) {
                if (++links > kMaxLinkDepth)
                    return ELOOP;
                enter_link(*n, todo, cur);
                continue;
            }
            if ((!last || want_dir) && n->kind != Node::Dir)
                return ENOTDIR;
            cur = cand;
        }
        out = cur;
        found = true;
        return 0;
    }

    // The entry a path names, which must exist: 0 with its canonical path and node, or an
    // errno value.
    int lookup_path(const std::string& path, bool follow_last, std::string& full, NodePtr& node) const {
        bool found = false;
        if (int e = resolve(path, follow_last, full, found))
            return e;
        if (!found)
            return ENOENT;
        node = find(full);
        return 0;
    }

    // For the test-side helpers: the directory at `path`, created (with its parents) when
    // missing, following links on the way. Answers "" when a file blocks the way.
    std::string ensure_dir(const std::string& path) {
        std::string cur = "/";
        int links = 0;
        std::deque<std::string> todo;
        for (auto& p : split_path(path))
            todo.push_back(p);
        while (!todo.empty()) {
            std::string c = todo.front();
            todo.pop_front();
            if (c == ".")
                continue;
            if (c == "..") {
                cur = parent_of(cur);
                continue;
            }
            std::string cand = join(cur, c);
            NodePtr n = find(cand);
            if (!n) {
                add_node(cand, make_dir());
            } else if (n->kind == Node::Link) {
                if (++links > kMaxLinkDepth)
                    return "";
                enter_link(*n, todo, cur);
                continue;
            } else if (n->kind != Node::Dir) {
                return "";
            }
            cur = cand;
        }
        return cur;
    }

    NodePtr make_dir() {
        auto n = std::make_shared<Node>();
        n->kind = Node::Dir;
        n->mode = 0755;
        return n;
    }

    // Puts a node at a canonical path whose parent directory exists; an existing entry of
    // that name is replaced in place (its position in the listing stays).
    void add_node(const std::string& path, NodePtr node) {
        node->ino = next_ino++;
        auto existing = nodes.find(path);
        if (existing != nodes.end()) {
            erase_subtree(path);
        } else {
            NodePtr parent = find(parent_of(path));
            if (parent)
                parent->children.push_back(base_of(path));
        }
        nodes[path] = node;
    }

    // Removes the descendants of a path (not the entry itself nor its name in the parent).
    void erase_subtree(const std::string& path) {
        for (auto it = nodes.upper_bound(path); it != nodes.end();) {
            if (is_under(it->first, path))
                it = nodes.erase(it);
            else if (it->first.compare(0, path.size(), path) == 0)
                ++it;  // a sibling like "/a.b" sorts between "/a" and "/a/"
            else
                break;
        }
    }

    void remove_entry(const std::string& path) {
        if (path == "/")
            return;
        erase_subtree(path);
        nodes.erase(path);
        NodePtr parent = find(parent_of(path));
        if (parent) {
            auto& ch = parent->children;
            ch.erase(std::remove(ch.begin(), ch.end(), base_of(path)), ch.end());
        }
    }

    std::string bus_path(int bus) const { return "/dev/i2c-" + std::to_string(bus); }

    Bus& add_bus(int bus) {
        auto it = buses.find(bus);
        if (it != buses.end())
            return it->second;
        std::string dir = ensure_dir("/dev");
        if (!dir.empty()) {
            auto n = std::make_shared<Node>();
            n->kind = Node::I2cDev;
            n->mode = 0600;
            n->bus = bus;
            add_node(join(dir, "i2c-" + std::to_string(bus)), n);
        }
        return buses[bus];
    }

    int transfer(int bus_no, struct i2c_msg* msgs, size_t n, Transfer& rec);

    // Port accesses of 8, 16 or 32 bits, little-endian over consecutive ports (the port
    // number wraps at 16 bits), each put in `log`.
    uint32_t port_in(uint16_t port, int bits, std::vector<PortAccess>& log) {
        std::lock_guard lock(mu);
        uint32_t v = 0;
        for (int i = bits / 8 - 1; i >= 0; --i)
            v = (v << 8) | ports[static_cast<uint16_t>(port + i)];
        log.push_back({port, bits, false, v});
        return v;
    }
    void port_out(uint32_t value, uint16_t port, int bits, std::vector<PortAccess>& log) {
        std::lock_guard lock(mu);
        for (int i = 0; i < bits / 8; ++i)
            ports[static_cast<uint16_t>(port + i)] = static_cast<uint8_t>(value >> (8 * i));
        log.push_back({port, bits, true, value});
    }

    // A transfer, put in `log` with its outcome: `done` on success (what the call answers),
    // else -1 and the errno value. Answers 0 or that errno value.
    int logged_transfer(int bus_no, struct i2c_msg* msgs, size_t n, int done, std::vector<Transfer>& log) {
        Transfer rec{};
        int e = transfer(bus_no, msgs, n, rec);
        rec.result = e ? -1 : done;
        rec.err = e;
        log.push_back(std::move(rec));
        return e;
    }

    // read() or write() on an i2c-dev descriptor: one message to the slave set with I2C_SLAVE.
    ssize_t plain_i2c(const OpenFile& of, uint16_t flags, void* buf, size_t len, std::vector<Transfer>& log) {
        if (len > kMaxI2cMsgLen)
            return fail(EINVAL);
        struct i2c_msg m {};
        m.addr = of.slave;
        m.flags = flags;
        m.len = static_cast<uint16_t>(len);
        m.buf = static_cast<uint8_t*>(buf);
        int e = logged_transfer(of.bus, &m, 1, static_cast<int>(len), log);
        return e ? fail(e) : static_cast<ssize_t>(len);
    }

    int not_a_socket(int fd) {
        std::lock_guard lock(mu);
        return fail(fds.count(fd) ? ENOTSOCK : EBADF);
    }

    OpenFile* lookup(int fd) {
        auto it = fds.find(fd);
        return it == fds.end() ? nullptr : &it->second;
    }

    static bool readable(int flags) { return (flags & O_ACCMODE) != O_WRONLY; }
    static bool writable(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

    // stat (following a link in the last component) and lstat.
    int stat_path(const char* path, bool follow_last, struct stat* st) const {
        std::lock_guard lock(mu);
        if (!path || !st)
            return fail(EFAULT);
        std::string full;
        NodePtr n;
        if (int e = lookup_path(path, follow_last, full, n))
            return fail(e);
        fill_stat(*n, st);
        return 0;
    }

    void fill_stat(const Node& n, struct stat* st) const {
        std::memset(st, 0, sizeof *st);
        switch (n.kind) {
        case Node::File:
            st->st_mode = S_IFREG;
            break;
        case Node::Dir:
            st->st_mode = S_IFDIR;
            break;
        case Node::Link:
            st->st_mode = S_IFLNK;
            break;
        case Node::I2cDev:
            st->st_mode = S_IFCHR;
            break;
        }
        st->st_mode |= n.mode & 07777;
        st->st_nlink = n.kind == Node::Dir ? 2 : 1;
        st->st_ino = n.ino;
        st->st_size =
            n.kind == Node::Link ? static_cast<off_t>(n.target.size()) : static_cast<off_t>(n.content.size());
        if (n.kind == Node::I2cDev)
            st->st_rdev = makedev(89, n.bus);
        st->st_blksize = 4096;
        st->st_mtim.tv_sec = static_cast<time_t>(n.mtime_ns / 1'000'000'000ULL);
        st->st_mtim.tv_nsec = static_cast<long>(n.mtime_ns % 1'000'000'000ULL);
    }
};

SimHost::SimHost() : impl_(std::make_unique<Impl>()) {}
SimHost::~SimHost() = default;

// ---------------------------------------------------------------------------------------
// I2C

void SimHost::add_bus(int bus) {
    std::lock_guard lock(impl_->mu);
    impl_->add_bus(bus);
}

void SimHost::remove_bus(int bus) {
    std::lock_guard lock(impl_->mu);
    if (impl_->buses.erase(bus) == 0)
        return;
    std::string path;
    Impl::NodePtr n;
    if (impl_->lookup_path(impl_->bus_path(bus), false, path, n) == 0 && n->kind == Impl::Node::I2cDev)
        impl_->remove_entry(path);
}

bool SimHost::has_bus(int bus) const {
    std::lock_guard lock(impl_->mu);
    return impl_->buses.count(bus) != 0;
}

std::shared_ptr<I2cChip> SimHost::add_chip(int bus, uint8_t addr, std::shared_ptr<I2cChip> chip) {
    std::lock_guard lock(impl_->mu);
    impl_->add_bus(bus).chips[addr] = chip;
    return chip;
}

std::shared_ptr<RegisterFile> SimHost::add_register_file(int bus, uint8_t addr, int width, size_t size,
                                                         uint8_t fill) {
    auto rf = std::make_shared<RegisterFile>(width, size, fill);
    add_chip(bus, addr, rf);
    return rf;
}

void SimHost::remove_chip(int bus, uint8_t addr) {
    std::lock_guard lock(impl_->mu);
    auto it = impl_->buses.find(bus);
    if (it != impl_->buses.end())
        it->second.chips.erase(addr);
}

std::shared_ptr<I2cChip> SimHost::chip(int bus, uint8_t addr) const {
    std::lock_guard lock(impl_->mu);
    auto it = impl_->buses.find(bus);
    if (it == impl_->buses.end())
        return nullptr;
    auto c = it->second.chips.find(addr);
    return c == it->second.chips.end() ? nullptr : c->second;
}

void SimHost::fail_next(int bus, uint8_t addr, int count) {
    std::lock_guard lock(impl_->mu);
    impl_->faults[{bus, addr}].next = count;
}

void SimHost::fail_forever(int bus, uint8_t addr, bool on) {
    std::lock_guard lock(impl_->mu);
    impl_->faults[{bus, addr}].forever = on;
}

void SimHost::fail_bus_next(int bus, int count) {
    std::lock_guard lock(impl_->mu);
    impl_->add_bus(bus).fail_next = count;
}

void SimHost::stick_bus(int bus, bool stuck) {
    std::lock_guard lock(impl_->mu);
    impl_->add_bus(bus).stuck = stuck;
}

void SimHost::pull_bus(int bus, bool pulled) {
    std::lock_guard lock(impl_->mu);
    impl_->add_bus(bus).pulled = pulled;
}

size_t SimHost::transfer_count() const {
    std::lock_guard lock(impl_->mu);
    return transfers_.size();
}

void SimHost::clear_transfers() {
    std::lock_guard lock(impl_->mu);
    transfers_.clear();
}

// The combined transfer as the bus sees it; answers 0 or an errno value. Everything that
// can refuse the transfer without a chip's say (missing bus, stuck bus, injected faults,
// absent addresses) is decided before the first message, so a refused transfer changes
// no chip. Read data is staged and reaches the caller only when every message went through.
int SimHost::Impl::transfer(int bus_no, struct i2c_msg* msgs, size_t n, Transfer& rec) {
    rec.bus = bus_no;
    for (size_t i = 0; i < n; ++i) {
        WireMsg w;
        w.addr = msgs[i].addr;
        w.flags = msgs[i].flags;
        w.len = msgs[i].len;
        if (!(msgs[i].flags & I2C_M_RD) && msgs[i].len > 0)
            w.bytes.assign(msgs[i].buf, msgs[i].buf + msgs[i].len);
        rec.msgs.push_back(std::move(w));
    }
    auto bus_it = buses.find(bus_no);
    if (bus_it == buses.end())
        return ENODEV;
    auto& bus = bus_it->second;
    if (bus.stuck)
        return EIO;
    if (bus.fail_next > 0) {
        --bus.fail_next;
        return EIO;
    }
    if (bus.pulled)
        return ENXIO;
    std::vector<std::shared_ptr<I2cChip>> chip_of(n);
    std::vector<uint16_t> involved;
    for (size_t i = 0; i < n; ++i) {
        auto c = bus.chips.end();
        if (!(msgs[i].flags & I2C_M_TEN) && msgs[i].addr < 0x80)
            c = bus.chips.find(static_cast<uint8_t>(msgs[i].addr));
        if (c == bus.chips.end() || !c->second)
            return ENXIO;
        chip_of[i] = c->second;
        if (std::find(involved.begin(), involved.end(), msgs[i].addr) == involved.end())
            involved.push_back(msgs[i].addr);
    }
    bool faulted = false;
    for (uint16_t a : involved) {
        auto f = faults.find({bus_no, static_cast<uint8_t>(a)});
        if (f == faults.end())
            continue;
        if (f->second.next > 0) {
            --f->second.next;
            faulted = true;
        }
        if (f->second.forever)
            faulted = true;
    }
    if (faulted)
        return EIO;

    std::vector<std::vector<uint8_t>> answers(n);
    std::vector<std::shared_ptr<I2cChip>> touched;
    auto stop_all = [&] {
        for (auto& c : touched)
            c->on_stop();
    };
    for (size_t i = 0; i < n; ++i) {
        auto& c = chip_of[i];
        if (std::find(touched.begin(), touched.end(), c) == touched.end())
            touched.push_back(c);
        if (msgs[i].len == 0)
            continue;  // address-only probe: the ACK is all there is
        bool ok;
        if (msgs[i].flags & I2C_M_RD) {
            answers[i].resize(msgs[i].len);
            ok = c->on_read(answers[i].data(), msgs[i].len);
            if (ok)
                rec.msgs[i].bytes = answers[i];
        } else {
            ok = c->on_write(msgs[i].buf, msgs[i].len);
        }
        if (!ok) {
            stop_all();
            return ENXIO;
        }
    }
    stop_all();
    for (size_t i = 0; i < n; ++i)
        if ((msgs[i].flags & I2C_M_RD) && msgs[i].len > 0)
            std::memcpy(msgs[i].buf, answers[i].data(), msgs[i].len);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Files (test side)

void SimHost::add_file(const std::string& path, const std::string& content, mode_t mode) {
    std::lock_guard lock(impl_->mu);
    std::string dir = impl_->ensure_dir(parent_of(path));
    if (dir.empty())
        return;
    auto n = std::make_shared<Impl::Node>();
    n->content = content;
    n->mode = mode;
    n->mtime_ns = now_ns_;
    impl_->add_node(join(dir, base_of(path)), n);
}

void SimHost::add_dir(const std::string& path) {
    std::lock_guard lock(impl_->mu);
    impl_->ensure_dir(path);
}

void SimHost::add_symlink(const std::string& path, const std::string& target) {
    std::lock_guard lock(impl_->mu);
    std::string dir = impl_->ensure_dir(parent_of(path));
    if (dir.empty())
        return;
    auto n = std::make_shared<Impl::Node>();
    n->kind = Impl::Node::Link;
    n->mode = 0777;
    n->target = target;
    impl_->add_node(join(dir, base_of(path)), n);
}

void SimHost::add_handler(const std::string& path, FileHandler handler) {
    std::lock_guard lock(impl_->mu);
    std::string dir = impl_->ensure_dir(parent_of(path));
    if (dir.empty())
        return;
    std::string full = join(dir, base_of(path));
    auto existing = impl_->find(full);
    if (existing && existing->kind == Impl::Node::File) {
        existing->handler = std::make_shared<FileHandler>(std::move(handler));
        return;
    }
    auto n = std::make_shared<Impl::Node>();
    n->handler = std::make_shared<FileHandler>(std::move(handler));
    impl_->add_node(full, n);
}

void SimHost::remove_path(const std::string& path) {
    std::lock_guard lock(impl_->mu);
    std::string full;
    Impl::NodePtr n;
    if (impl_->lookup_path(path, false, full, n) != 0)
        return;
    if (n->kind == Impl::Node::I2cDev)
        impl_->buses.erase(n->bus);
    for (auto it = impl_->nodes.begin(); it != impl_->nodes.end(); ++it)
        if (it->second->kind == Impl::Node::I2cDev && is_under(it->first, full))
            impl_->buses.erase(it->second->bus);
    impl_->remove_entry(full);
}

bool SimHost::exists(const std::string& path) const {
    std::lock_guard lock(impl_->mu);
    std::string full;
    Impl::NodePtr n;
    return impl_->lookup_path(path, false, full, n) == 0;
}

bool SimHost::is_symlink(const std::string& path) const {
    std::lock_guard lock(impl_->mu);
    std::string full;
    Impl::NodePtr n;
    if (impl_->lookup_path(path, false, full, n) != 0)
        return false;
    return n->kind == Impl::Node::Link;
}

std::string SimHost::file(const std::string& path) const {
    std::unique_lock lock(impl_->mu);
    std::string full;
    Impl::NodePtr n;
    if (impl_->lookup_path(path, true, full, n) != 0)
        return "";
    if (n->kind != Impl::Node::File)
        return "";
    if (n->handler && n->handler->on_read) {
        auto h = n->handler;
        return h->on_read(full);
    }
    return n->content;
}

void SimHost::set_read_only(const std::string& path, bool ro) {
    std::lock_guard lock(impl_->mu);
    std::string full;
    Impl::NodePtr n;
    if (impl_->lookup_path(path, true, full, n) != 0)
        return;
    n->read_only = ro;
}

// ---------------------------------------------------------------------------------------
// Ports, programs, clock (test side)

uint8_t SimHost::port(uint16_t p) const {
    std::lock_guard lock(impl_->mu);
    return impl_->ports[p];
}

void SimHost::set_port(uint16_t p, uint8_t value) {
    std::lock_guard lock(impl_->mu);
    impl_->ports[p] = value;
}

void SimHost::clear_port_accesses() {
    std::lock_guard lock(impl_->mu);
    port_accesses_.clear();
}

void SimHost::set_program(const std::string& name, int exit_status, const std::string& output) {
    std::lock_guard lock(impl_->mu);
    impl_->programs[name] = Impl::Program{exit_status, output, nullptr};
}

void SimHost::set_program_fn(const std::string& name, ProgramFn fn) {
    std::lock_guard lock(impl_->mu);
    impl_->programs[name] = Impl::Program{0, "", std::move(fn)};
}

void SimHost::set_shell(const std::string& text, int exit_status, const std::string& output) {
    std::lock_guard lock(impl_->mu);
    impl_->shells[text] = Impl::Program{exit_status, output, nullptr};
}

void SimHost::clear_sleeps() {
    std::lock_guard lock(impl_->mu);
    sleeps_.clear();
}

// ---------------------------------------------------------------------------------------
// Host: files and device nodes

int SimHost::open(const char* path, int flags, mode_t mode) {
    std::unique_lock lock(impl_->mu);
    if (!path)
        return fail(EFAULT);
    using Node = Impl::Node;
    bool follow = !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL));
    std::string full;
    bool found = false;
    if (int e = impl_->resolve(path, follow, full, found))
        return fail(e);
    Impl::NodePtr n = found ? impl_->find(full) : nullptr;
    if (n && n->kind == Node::Link) {
        // Reached only without following: O_NOFOLLOW, or O_CREAT|O_EXCL on a link.
        return fail((flags & O_CREAT) && (flags & O_EXCL) ? EEXIST : ELOOP);
    }
    if (!n) {
        if (!(flags & O_CREAT))
            return fail(ENOENT);
        if (flags & O_DIRECTORY)
            return fail(EINVAL);
        if (path[std::strlen(path) - 1] == '/')
            return fail(EISDIR);
        std::string parent = parent_of(full);
        auto p = impl_->find(parent);
        if (!p)
            return fail(ENOENT);
        if (p->kind != Node::Dir)
            return fail(ENOTDIR);
        if (p->read_only)
            return fail(EACCES);
        n = std::make_shared<Node>();
        n->mode = mode & 07777;
        n->mtime_ns = now_ns_;
        impl_->add_node(full, n);
    } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
        return fail(EEXIST);
    }
    if ((flags & O_DIRECTORY) && n->kind != Node::Dir)
        return fail(ENOTDIR);
    bool wr = Impl::writable(flags);
    bool rd = Impl::readable(flags);
    if (n->kind == Node::Dir && (wr || (flags & O_CREAT)))
        return fail(EISDIR);
    if (wr && (n->read_only || (n->kind == Node::File && !(n->mode & 0222))))
        return fail(EACCES);
    if (rd && n->kind == Node::File && !(n->mode & 0444) && !(n->handler && n->handler->on_read))
        return fail(EACCES);

    Impl::OpenFile of;
    of.path = full;
    of.node = n;
    of.flags = flags;
    if (n->kind == Node::I2cDev) {
        if (!impl_->buses.count(n->bus))
            return fail(ENODEV);
        of.kind = Impl::OpenFile::I2c;
        of.bus = n->bus;
    } else if (n->kind == Node::Dir) {
        of.kind = Impl::OpenFile::Dir;
    } else {
        if (wr && (flags & O_TRUNC) && !(n->handler && n->handler->on_write)) {
            n->content.clear();
            n->mtime_ns = now_ns_;
        }
        if (rd && n->handler && n->handler->on_read) {
            auto h = n->handler;
            of.snapshot = h->on_read(full);
            of.snapshot_valid = true;
        }
    }
    int fd = impl_->next_fd++;
    impl_->fds[fd] = std::move(of);
    return fd;
}

int SimHost::close(int fd) {
    std::lock_guard lock(impl_->mu);
    return impl_->fds.erase(fd) ? 0 : fail(EBADF);
}

ssize_t SimHost::read(int fd, void* buf, size_t len) {
    std::lock_guard lock(impl_->mu);
    auto* of = impl_->lookup(fd);
    if (!of)
        return fail(EBADF);
    if (!Impl::readable(of->flags))
        return fail(EBADF);
    if (of->kind == Impl::OpenFile::Dir)
        return fail(EISDIR);
    if (of->kind == Impl::OpenFile::I2c)
        return impl_->plain_i2c(*of, I2C_M_RD, buf, len, transfers_);
    const std::string& data = of->snapshot_valid ? of->snapshot : of->node->content;
    if (of->pos >= static_cast<off_t>(data.size()))
        return 0;
    size_t n = std::min(len, data.size() - static_cast<size_t>(of->pos));
    std::memcpy(buf, data.data() + of->pos, n);
    of->pos += static_cast<off_t>(n);
    return static_cast<ssize_t>(n);
}

ssize_t SimHost::write(int fd, const void* buf, size_t len) {
    std::unique_lock lock(impl_->mu);
    auto* of = impl_->lookup(fd);
    if (!of)
        return fail(EBADF);
    if (!Impl::writable(of->flags))
        return fail(EBADF);
    if (of->kind == Impl::OpenFile::Dir)
        return fail(EISDIR);
    if (of->kind == Impl::OpenFile::I2c)  // the transfer only reads the buffer
        return impl_->plain_i2c(*of, 0, const_cast<void*>(buf), len, transfers_);
    auto node = of->node;
    std::string data(static_cast<const char*>(buf), len);
    if (node->handler && node->handler->on_write) {
        off_t pos = of->pos;
        of->pos += static_cast<off_t>(len);
        std::string path = of->path;
        auto h = node->handler;  // the handler may replace the node or close descriptors
        h->on_write(path, pos, data);
        return static_cast<ssize_t>(len);
    }
    std::string& content = node->content;
    if (of->flags & O_APPEND)
        of->pos = static_cast<off_t>(content.size());
    size_t pos = static_cast<size_t>(of->pos);
    if (content.size() < pos + len)
        content.resize(pos + len, '\0');
    content.replace(pos, len, data);
    of->pos += static_cast<off_t>(len);
    node->mtime_ns = now_ns_;
    return static_cast<ssize_t>(len);
}

off_t SimHost::lseek(int fd, off_t offset, int whence) {
    std::lock_guard lock(impl_->mu);
    auto* of = impl_->lookup(fd);
    if (!of)
        return fail(EBADF);
    if (of->kind == Impl::OpenFile::I2c)
        return fail(ESPIPE);
    off_t base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = of->pos;
        break;
    case SEEK_END:
        base = static_cast<off_t>(of->snapshot_valid ? of->snapshot.size() : of->node->content.size());
        break;
    default:
        return fail(EINVAL);
    }
    if (base + offset < 0)
        return fail(EINVAL);
    of->pos = base + offset;
    return of->pos;
}

int SimHost::ioctl(int fd, unsigned long request, void* arg) {
    std::unique_lock lock(impl_->mu);
    auto* of = impl_->lookup(fd);
    if (!of)
        return fail(EBADF);
    if (of->kind != Impl::OpenFile::I2c) {
        if (of->node && of->node->handler && of->node->handler->on_ioctl) {
            auto h = of->node->handler;
            std::string path = of->path;
            return h->on_ioctl(path, request, arg);
        }
        return fail(ENOTTY);
    }
    switch (request) {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE: {
        unsigned long a = reinterpret_cast<unsigned long>(arg);
        if (a > 0x7F)
            return fail(EINVAL);
        of->slave = static_cast<uint16_t>(a);
        return 0;
    }
    case I2C_RETRIES:
    case I2C_TIMEOUT:
    case I2C_PEC:
    case I2C_TENBIT:
        return 0;
    case I2C_FUNCS:
        if (!arg)
            return fail(EFAULT);
        *static_cast<unsigned long*>(arg) = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
        return 0;
    case I2C_RDWR:
        break;
    default:
        return fail(ENOTTY);
    }
    auto* data = static_cast<struct i2c_rdwr_ioctl_data*>(arg);
    if (!data)
        return fail(EFAULT);
    if (!data->msgs || data->nmsgs == 0 || data->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS)
        return fail(EINVAL);
    for (uint32_t i = 0; i < data->nmsgs; ++i) {
        if (data->msgs[i].len > kMaxI2cMsgLen)
            return fail(EINVAL);
        if (data->msgs[i].len > 0 && !data->msgs[i].buf)
            return fail(EFAULT);
    }
    const int done = static_cast<int>(data->nmsgs);
    int e = impl_->logged_transfer(of->bus, data->msgs, data->nmsgs, done, transfers_);
    return e ? fail(e) : done;
}

int SimHost::flock(int fd, int operation) {
    std::lock_guard lock(impl_->mu);
    if (!impl_->lookup(fd))
        return fail(EBADF);
    int kind = operation & ~LOCK_NB;
    if (kind != LOCK_SH && kind != LOCK_EX && kind != LOCK_UN)
        return fail(EINVAL);
    return 0;
}

int SimHost::access(const char* path, int mode) {
    std::lock_guard lock(impl_->mu);
    if (!path)
        return fail(EFAULT);
    std::string full;
    Impl::NodePtr n;
    if (int e = impl_->lookup_path(path, true, full, n))
        return fail(e);
    if (n->kind == Impl::Node::Link)
        return fail(ENOENT);
    if ((mode & W_OK) && (n->read_only || !(n->mode & 0222)))
        return fail(EACCES);
    if ((mode & R_OK) && !(n->mode & 0444))
        return fail(EACCES);
    if ((mode & X_OK) && !(n->mode & 0111))
        return fail(EACCES);
    return 0;
}

int SimHost::stat(const char* path, struct stat* st) {
    return impl_->stat_path(path, true, st);
}

int SimHost::lstat(const char* path, struct stat* st) {
    return impl_->stat_path(path, false, st);
}

int SimHost::list_dir(const char* path, std::vector<std::string>& names) {
    std::lock_guard lock(impl_->mu);
    if (!path)
        return fail(EFAULT);
    std::string full;
    Impl::NodePtr n;
    if (int e = impl_->lookup_path(path, true, full, n))
        return fail(e);
    if (n->kind != Impl::Node::Dir)
        return fail(ENOTDIR);
    names = n->children;
    return 0;
}

int SimHost::mkdir(const char* path, mode_t mode) {
    std::lock_guard lock(impl_->mu);
    if (!path)
        return fail(EFAULT);
    std::string full;
    bool found = false;
    if (int e = impl_->resolve(path, false, full, found))
        return fail(e);
    if (found)
        return fail(EEXIST);
    auto parent = impl_->find(parent_of(full));
    if (!parent)
        return fail(ENOENT);
    if (parent->kind != Impl::Node::Dir)
        return fail(ENOTDIR);
    if (parent->read_only)
        return fail(EACCES);
    auto n = impl_->make_dir();
    n->mode = mode & 07777;
    n->mtime_ns = now_ns_;
    impl_->add_node(full, n);
    return 0;
}

int SimHost::unlink(const char* path) {
    std::lock_guard lock(impl_->mu);
    if (!path)
        return fail(EFAULT);
    std::string full;
    Impl::NodePtr n;
    if (int e = impl_->lookup_path(path, false, full, n))
        return fail(e);
    if (n->kind == Impl::Node::Dir)
        return fail(EISDIR);
    auto parent = impl_->find(parent_of(full));
    if (parent && parent->read_only)
        return fail(EACCES);
    if (n->kind == Impl::Node::I2cDev)
        impl_->buses.erase(n->bus);
    impl_->remove_entry(full);
    return 0;
}

int SimHost::rename(const char* from, const char* to) {
    std::lock_guard lock(impl_->mu);
    if (!from || !to)
        return fail(EFAULT);
    using Node = Impl::Node;
    std::string src, dst;
    Impl::NodePtr s;
    if (int e = impl_->lookup_path(from, false, src, s))
        return fail(e);
    bool dst_found = false;
    // The destination's last component is never followed: a link there is replaced.
    if (int e = impl_->resolve(to, false, dst, dst_found))
        return fail(e);
    if (src == dst)
        return 0;
    if (src == "/" || dst == "/")
        return fail(EBUSY);
    auto dparent = impl_->find(parent_of(dst));
    if (!dparent)
        return fail(ENOENT);
    if (dparent->kind != Node::Dir)
        return fail(ENOTDIR);
    if (s->kind == Node::Dir && is_under(dst, src))
        return fail(EINVAL);
    if (dst_found) {
        auto d = impl_->find(dst);
        if (d->kind == Node::Dir) {
            if (s->kind != Node::Dir)
                return fail(EISDIR);
            if (!d->children.empty())
                return fail(ENOTEMPTY);
        } else if (s->kind == Node::Dir) {
            return fail(ENOTDIR);
        }
    }
    // Collect the subtree first, then detach the source and put everything at the
    // destination; the destination entry keeps its place in its directory's listing.
    std::vector<std::pair<std::string, Impl::NodePtr>> moved;
    for (auto& [p, node] : impl_->nodes)
        if (is_under(p, src))
            moved.emplace_back(dst + p.substr(src.size()), node);
    impl_->remove_entry(src);
    if (dst_found)
        impl_->erase_subtree(dst);
    else
        dparent->children.push_back(base_of(dst));
    impl_->nodes[dst] = s;
    for (auto& [p, node] : moved)
        impl_->nodes[p] = node;
    return 0;
}

ssize_t SimHost::readlink(const char* path, char* buf, size_t len) {
    std::lock_guard lock(impl_->mu);
    if (!path || !buf)
        return fail(EFAULT);
    std::string full;
    Impl::NodePtr n;
    if (int e = impl_->lookup_path(path, false, full, n))
        return fail(e);
    if (n->kind != Impl::Node::Link)
        return fail(EINVAL);
    size_t k = std::min(len, n->target.size());
    std::memcpy(buf, n->target.data(), k);
    return static_cast<ssize_t>(k);
}

// ---------------------------------------------------------------------------------------
// Host: ports

int SimHost::iopl(int level) {
    ++iopl_calls_;
    if (level < 0 || level > 3)
        return fail(EINVAL);
    return iopl_allowed_ ? 0 : fail(EPERM);
}

uint8_t SimHost::inb(uint16_t port) {
    return static_cast<uint8_t>(impl_->port_in(port, 8, port_accesses_));
}

uint16_t SimHost::inw(uint16_t port) {
    return static_cast<uint16_t>(impl_->port_in(port, 16, port_accesses_));
}

uint32_t SimHost::inl(uint16_t port) {
    return impl_->port_in(port, 32, port_accesses_);
}

void SimHost::outb(uint8_t value, uint16_t port) {
    impl_->port_out(value, port, 8, port_accesses_);
}

void SimHost::outw(uint16_t value, uint16_t port) {
    impl_->port_out(value, port, 16, port_accesses_);
}

void SimHost::outl(uint32_t value, uint16_t port) {
    impl_->port_out(value, port, 32, port_accesses_);
}

// ---------------------------------------------------------------------------------------
// Host: sockets. No socket model yet: socket() refuses, every call on another descriptor
// tells it is not a socket.

int SimHost::socket(int, int, int) {
    return fail(ENOSYS);
}
int SimHost::bind(int fd, const struct sockaddr*, socklen_t) {
    return impl_->not_a_socket(fd);
}
int SimHost::connect(int fd, const struct sockaddr*, socklen_t) {
    return impl_->not_a_socket(fd);
}
int SimHost::listen(int fd, int) {
    return impl_->not_a_socket(fd);
}
int SimHost::accept(int fd, struct sockaddr*, socklen_t*) {
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::sendto(int fd, const void*, size_t, int, const struct sockaddr*, socklen_t) {
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::recvfrom(int fd, void*, size_t, int, struct sockaddr*, socklen_t*) {
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::sendmsg(int fd, const struct msghdr*, int) {
    return impl_->not_a_socket(fd);
}
ssize_t SimHost::recvmsg(int fd, struct msghdr*, int) {
    return impl_->not_a_socket(fd);
}
int SimHost::setsockopt(int fd, int, int, const void*, socklen_t) {
    return impl_->not_a_socket(fd);
}

int SimHost::poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
    if (nfds > 0 && !fds)
        return fail(EFAULT);
    int ready = 0;
    {
        std::lock_guard lock(impl_->mu);
        for (nfds_t i = 0; i < nfds; ++i) {
            fds[i].revents = 0;
            if (fds[i].fd < 0)
                continue;
            if (!impl_->fds.count(fds[i].fd))
                fds[i].revents = POLLNVAL;
            else
                fds[i].revents =
                    static_cast<short>(fds[i].events & (POLLIN | POLLOUT | POLLRDNORM | POLLWRNORM));
            if (fds[i].revents)
                ++ready;
        }
    }
    // Nothing will ever become ready on its own: the wait passes on the virtual clock.
    if (ready == 0 && timeout_ms > 0)
        sleep_us(static_cast<uint64_t>(timeout_ms) * 1000);
    return ready;
}

// ---------------------------------------------------------------------------------------
// Host: programs

int SimHost::run(const std::vector<std::string>& argv, std::string* output, int* exit_status) {
    std::unique_lock lock(impl_->mu);
    runs_.push_back(argv);
    if (argv.empty() || argv[0].empty())
        return fail(EINVAL);
    auto it = impl_->programs.find(argv[0]);
    if (it == impl_->programs.end())
        it = impl_->programs.find(base_of(argv[0]));
    if (it == impl_->programs.end())
        return fail(ENOENT);
    Impl::Program prog = it->second;
    std::string out = prog.output;
    int status = prog.status;
    if (prog.fn) {
        out.clear();
        status = prog.fn(argv, out);
    }
    if (output)
        *output = out;
    if (exit_status)
        *exit_status = status;
    return 0;
}

int SimHost::run_shell(const char* text, std::string* output, int* exit_status) {
    std::lock_guard lock(impl_->mu);
    if (!text)
        return fail(EFAULT);
    shell_runs_.push_back(text);
    auto it = impl_->shells.find(text);
    // An unknown command is what a shell answers for a missing program.
    int status = it == impl_->shells.end() ? 127 : it->second.status;
    if (output)
        *output = it == impl_->shells.end() ? "" : it->second.output;
    if (exit_status)
        *exit_status = status;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Host: time and log

void SimHost::sleep_us(uint64_t microseconds) {
    std::lock_guard lock(impl_->mu);
    sleeps_.push_back(microseconds);
    now_ns_ += microseconds * 1000;
}

uint64_t SimHost::monotonic_ns() {
    return now_ns_;
}

int SimHost::gettimeofday(struct timeval* tv) {
    if (!tv)
        return fail(EFAULT);
    uint64_t ns = now_ns_;
    tv->tv_sec = static_cast<time_t>(ns / 1'000'000'000ULL);
    tv->tv_usec = static_cast<suseconds_t>((ns % 1'000'000'000ULL) / 1000);
    return 0;
}

pid_t SimHost::getpid() {
    return kFakePid;
}

void SimHost::syslog(int, const char* message) {
    std::lock_guard lock(impl_->mu);
    syslog_.push_back(message ? message : "");
}

}  // namespace tavik::sim
