// The virtual file tree: plain files, directories, links, handler nodes and the i2c-dev
// nodes, with the file calls of the host.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "sim/sim_host_impl.h"

namespace tavik::sim {

using detail::base_of;
using detail::fail;
using detail::is_under;
using detail::join;
using detail::parent_of;
using detail::split_path;

namespace {

constexpr int kMaxLinkDepth = 40;

// Puts a link's target in front of the components still to walk; an absolute target
// starts again from the root.
void enter_link(const std::string& target, std::deque<std::string>& todo, std::string& cur) {
    auto parts = split_path(target);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        todo.push_front(*it);
    if (!target.empty() && target[0] == '/')
        cur = "/";
}

// A path that is already canonical: absolute, without empty, "." or ".." components and
// without a trailing slash. The tree keys each entry by its canonical path and every key's
// ancestors are directories, so when the tree holds such a path as a key, the walk component
// by component would end at that very entry.
bool plain_path(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/')
        return false;
    // Only what follows a slash can make a path other than canonical: jump from slash to slash.
    const char* end = path.c_str() + path.size();
    for (const char* at = path.c_str(); at;
         at = static_cast<const char*>(std::memchr(at + 1, '/', end - at - 1))) {
        const char* c = at + 1;
        if (c[0] == '/' || (c[0] == '.' && (c[1] == '/' || c[1] == '\0')) ||
            (c[0] == '.' && c[1] == '.' && (c[2] == '/' || c[2] == '\0')))
            return false;
    }
    return true;
}

}  // namespace

// Walks a path through the tree, following links in every component and, when asked,
// in the last one. Answers 0 and the canonical path (the last component may be
// missing: `found` tells), or an errno value.
int SimHost::Impl::resolve(const std::string& path, bool follow_last, std::string& out, bool& found) const {
    if (path.empty())
        return ENOENT;
    if (plain_path(path)) {
        NodePtr n = find(path);
        if (n && !(n->kind == Node::Link && follow_last)) {
            out = path;
            found = true;
            return 0;
        }
        // A link to a canonical path the tree holds (a kernel client's entry under the bus's
        // device list) ends at that entry, as the walk would.
        NodePtr link = n;
        for (int hops = 0; link && link->kind == Node::Link && hops < kMaxLinkDepth; ++hops) {
            NodePtr next = plain_path(link->target) ? find(link->target) : nullptr;
            if (!next)
                break;
            if (next->kind != Node::Link) {
                out = link->target;
                found = true;
                return 0;
            }
            link = std::move(next);
        }
        // A missing entry of a directory the tree holds.
        if (!n) {
            NodePtr parent = find(detail::parent_view(path));
            if (parent && parent->kind == Node::Dir) {
                out = path;
                found = false;
                return 0;
            }
        }
    }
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
            enter_link(n->target, todo, cur);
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
int SimHost::Impl::lookup_path(const std::string& path, bool follow_last, std::string& full,
                               NodePtr& node) const {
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
std::string SimHost::Impl::ensure_dir(const std::string& path) {
    if (plain_path(path) && plain_dir(path))
        return path;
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
            enter_link(n->target, todo, cur);
            continue;
        } else if (n->kind != Node::Dir) {
            return "";
        }
        cur = cand;
    }
    return cur;
}

// The directory at a canonical path, made with its missing parents; null when something other
// than a directory is in the way (a link is for the walk to follow).
SimHost::Impl::NodePtr SimHost::Impl::plain_dir(std::string_view path) {
    // Looked up without walking up for a lazy directory: the parent, found next, is the one.
    auto it = nodes.find(path);
    if (it != nodes.end())
        return it->second->kind == Node::Dir ? it->second : nullptr;
    if (path.size() <= 1)
        return nullptr;
    const std::string_view parent = detail::parent_view(path);
    NodePtr p = plain_dir(parent);
    if (!p)
        return nullptr;
    if (p->fill) {
        fill_dir(*p);
        if (NodePtr made = find(path))
            return made->kind == Node::Dir ? made : nullptr;
    }
    NodePtr n = make_dir();
    add_node(std::string(path), n, p);
    return n;
}

// The directory a new entry at `path` goes in, made if missing, and the entry's canonical path
// in `full`; null when a file is in the way. A canonical path under directories only is the
// quick case of the test-side helpers; any other is walked.
SimHost::Impl::NodePtr SimHost::Impl::dir_for(const std::string& path, std::string& full) {
    if (plain_path(path)) {
        if (NodePtr dir = plain_dir(detail::parent_view(path))) {
            full = path;
            return dir;
        }
    }
    std::string dir = ensure_dir(parent_of(path));
    if (dir.empty())
        return nullptr;
    full = join(dir, base_of(path));
    return find(dir);
}

// A missing path's nearest ancestor in the tree, when that is a directory with entries still to
// make: fills it and answers true, so the caller looks again.
bool SimHost::Impl::fill_above(std::string_view path) const {
    size_t end = path.rfind('/');
    while (end != std::string_view::npos && end > 0) {
        auto it = nodes.find(path.substr(0, end));
        if (it != nodes.end()) {
            if (!it->second->fill)
                return false;
            fill_dir(*it->second);
            return true;
        }
        end = path.rfind('/', end - 1);
    }
    return false;
}

SimHost::Impl::NodePtr SimHost::Impl::make_dir() {
    auto n = std::make_shared<Node>();
    n->kind = Node::Dir;
    n->mode = 0755;
    return n;
}

// Puts a node at a canonical path whose parent directory exists (`parent`, when the caller
// has it at hand); an existing entry of that name is replaced in place (its position in the
// listing stays).
void SimHost::Impl::add_node(const std::string& path, NodePtr node, NodePtr parent) {
    node->ino = next_ino++;
    if (!parent)
        parent = find(detail::parent_view(path));
    // The lazy entries come first, where they would be had they been made at once; one of them
    // may be this very entry, which is then replaced like any other.
    if (parent)
        fill_dir(*parent);
    auto [at, made] = nodes.try_emplace(path, node);
    if (!made) {
        erase_subtree(path);
        at = nodes.find(path);
        at->second = std::move(node);
        return;
    }
    if (parent)
        parent->children.emplace_back(detail::base_view(path));
}

// Removes the descendants of a path (not the entry itself nor its name in the parent).
void SimHost::Impl::erase_subtree(const std::string& path) {
    NodePtr n = find(path);
    if (!n)
        return;
    n->fill = nullptr;  // what it would make goes with it
    for (const std::string& name : n->children) {
        const std::string child = join(path, name);
        erase_subtree(child);
        nodes.erase(child);
    }
}

void SimHost::Impl::remove_entry(const std::string& path) {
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

// stat (following a link in the last component) and lstat.
int SimHost::Impl::stat_path(const char* path, bool follow_last, struct stat* st) const {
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

void SimHost::Impl::fill_stat(const Node& n, struct stat* st) const {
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
// ---------------------------------------------------------------------------------------
// Files (test side)

void SimHost::add_file(const std::string& path, const std::string& content, mode_t mode) {
    std::lock_guard lock(impl_->mu);
    std::string full;
    Impl::NodePtr dir = impl_->dir_for(path, full);
    if (!dir)
        return;
    auto n = std::make_shared<Impl::Node>();
    n->content = content;
    n->mode = mode;
    n->mtime_ns = now_ns_;
    impl_->add_node(full, std::move(n), std::move(dir));
}

void SimHost::add_dir(const std::string& path) {
    std::lock_guard lock(impl_->mu);
    impl_->ensure_dir(path);
}

void SimHost::add_symlink(const std::string& path, const std::string& target) {
    std::lock_guard lock(impl_->mu);
    std::string full;
    Impl::NodePtr dir = impl_->dir_for(path, full);
    if (!dir)
        return;
    auto n = std::make_shared<Impl::Node>();
    n->kind = Impl::Node::Link;
    n->mode = 0777;
    n->target = target;
    impl_->add_node(full, std::move(n), std::move(dir));
}

void SimHost::add_handler(const std::string& path, FileHandler handler) {
    add_handler(path, std::make_shared<FileHandler>(std::move(handler)));
}

void SimHost::add_handler(const std::string& path, std::shared_ptr<FileHandler> handler) {
    std::lock_guard lock(impl_->mu);
    std::string full;
    Impl::NodePtr dir = impl_->dir_for(path, full);
    if (!dir)
        return;
    // Looked up as find() would, without walking up to the parent already at hand: a missing
    // entry may be one the parent's pending entries make.
    auto it = impl_->nodes.find(full);
    Impl::NodePtr existing = it != impl_->nodes.end() ? it->second : dir->fill ? impl_->find(full) : nullptr;
    if (existing && existing->kind == Impl::Node::File) {
        existing->handler = std::move(handler);
        return;
    }
    auto n = std::make_shared<Impl::Node>();
    n->handler = std::move(handler);
    impl_->add_node(full, std::move(n), std::move(dir));
}

void SimHost::add_lazy_dir(const std::string& path, std::function<void()> fill) {
    std::lock_guard lock(impl_->mu);
    Impl::NodePtr n = plain_path(path) ? impl_->plain_dir(path) : nullptr;
    if (!n) {
        std::string dir = impl_->ensure_dir(path);
        if (dir.empty())
            return;
        n = impl_->find(dir);
    }
    Impl::fill_dir(*n);
    n->fill = std::move(fill);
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

bool SimHost::holds(const std::string& path) const {
    std::lock_guard lock(impl_->mu);
    return impl_->nodes.find(std::string_view(path)) != impl_->nodes.end();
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

SimHost::Impl::NodePtr SimHost::Impl::node_at(const std::string& path) const {
    std::string full;
    NodePtr n;
    return lookup_path(path, true, full, n) == 0 ? n : nullptr;
}

void SimHost::fail_file(const std::string& path, FileOp op, int err) {
    std::lock_guard lock(impl_->mu);
    auto n = impl_->node_at(path);
    if (!n)
        return;
    switch (op) {
    case FileOp::open:
        n->open_errno = err;
        break;
    case FileOp::read:
        n->read_errno = err;
        break;
    case FileOp::write:
        n->write_errno = err;
        break;
    }
}

void SimHost::hold_lock(const std::string& path, bool held) {
    std::lock_guard lock(impl_->mu);
    if (auto n = impl_->node_at(path))
        n->foreign_lock = held;
}

void SimHost::fail_lock(const std::string& path, int err) {
    std::lock_guard lock(impl_->mu);
    if (auto n = impl_->node_at(path))
        n->lock_errno = err;
}

bool SimHost::is_locked(const std::string& path) const {
    std::lock_guard lock(impl_->mu);
    auto n = impl_->node_at(path);
    if (!n)
        return false;
    for (auto& [fd, of] : impl_->fds)
        if (of.node == n && of.lock != Impl::Lock::none)
            return true;
    return false;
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
// Host: files and device nodes

int SimHost::open(const char* path, int flags, mode_t mode) {
    ++impl_->n_files;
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
    if (flags & O_PATH) {
        // The path alone, as the kernel gives it: no permission, no driver, a link itself
        // under O_NOFOLLOW.
        if (!n)
            return fail(ENOENT);
        if ((flags & O_DIRECTORY) && n->kind != Node::Dir)
            return fail(ENOTDIR);
        Impl::OpenFile of;
        of.kind = Impl::OpenFile::Path;
        of.path = full;
        of.node = n;
        of.flags = flags;
        int fd = impl_->next_fd++;
        impl_->fds[fd] = std::move(of);
        return fd;
    }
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
    return impl_->open_node(full, n, flags, now_ns_);
}

int SimHost::Impl::open_node(const std::string& full, const NodePtr& n, int flags, uint64_t now_ns) {
    if (n->kind == Node::Link)
        return fail(ELOOP);
    if ((flags & O_DIRECTORY) && n->kind != Node::Dir)
        return fail(ENOTDIR);
    if (n->open_errno)
        return fail(n->open_errno);
    bool wr = writable(flags);
    bool rd = readable(flags);
    if (n->kind == Node::Dir && (wr || (flags & O_CREAT)))
        return fail(EISDIR);
    if (wr && (n->read_only || (n->kind == Node::File && !(n->mode & 0222))))
        return fail(EACCES);
    if (rd && n->kind == Node::File && !(n->mode & 0444) && !(n->handler && n->handler->on_read))
        return fail(EACCES);

    OpenFile of;
    of.path = full;
    of.node = n;
    of.flags = flags;
    if (n->kind == Node::I2cDev) {
        if (!buses.count(n->bus))
            return fail(ENODEV);
        of.kind = OpenFile::I2c;
        of.bus = n->bus;
    } else if (n->kind == Node::Dir) {
        of.kind = OpenFile::Dir;
    } else {
        if (wr && (flags & O_TRUNC) && !(n->handler && n->handler->on_write)) {
            n->content.clear();
            n->mtime_ns = now_ns;
        }
        if (rd && n->handler && n->handler->on_read) {
            auto h = n->handler;
            of.snapshot = h->on_read(full);
            of.snapshot_valid = true;
        }
    }
    int fd = next_fd++;
    fds[fd] = std::move(of);
    return fd;
}

int SimHost::close(int fd) {
    ++impl_->n_files;
    if (netlink_->owns(fd))
        return netlink_->close(fd);
    std::unique_lock lock(impl_->mu);
    auto sock = impl_->sockets.find(fd);
    if (sock != impl_->sockets.end()) {
        const int real = sock->second;
        impl_->sockets.erase(sock);
        lock.unlock();
        return linux_host().close(real);
    }
    return impl_->fds.erase(fd) ? 0 : fail(EBADF);
}

ssize_t SimHost::read(int fd, void* buf, size_t len) {
    ++impl_->n_files;
    std::lock_guard lock(impl_->mu);
    auto* of = impl_->lookup(fd);
    if (!of)
        return fail(EBADF);
    if (!Impl::readable(of->flags))
        return fail(EBADF);
    if (of->kind == Impl::OpenFile::Dir)
        return fail(EISDIR);
    if (of->kind == Impl::OpenFile::I2c)
        return impl_->plain_i2c(*of, I2C_M_RD, buf, len);
    if (of->node->read_errno)
        return fail(of->node->read_errno);
    if (of->node->handler && of->node->handler->read_error) {
        auto h = of->node->handler;
        std::string path = of->path;
        if (int e = h->read_error(path))
            return fail(e);
        of = impl_->lookup(fd);  // the handler may have closed it
        if (!of)
            return fail(EBADF);
    }
    if (of->node->handler && of->node->handler->char_device && of->node->handler->on_read) {
        auto h = of->node->handler;
        std::string path = of->path;
        std::string fresh = h->on_read(path);
        size_t n = std::min(len, fresh.size());
        std::memcpy(buf, fresh.data(), n);
        return static_cast<ssize_t>(n);
    }
    const std::string& data = of->snapshot_valid ? of->snapshot : of->node->content;
    if (of->pos >= static_cast<off_t>(data.size()))
        return 0;
    size_t n = std::min(len, data.size() - static_cast<size_t>(of->pos));
    std::memcpy(buf, data.data() + of->pos, n);
    of->pos += static_cast<off_t>(n);
    return static_cast<ssize_t>(n);
}

ssize_t SimHost::write(int fd, const void* buf, size_t len) {
    ++impl_->n_files;
    std::unique_lock lock(impl_->mu);
    auto* of = impl_->lookup(fd);
    if (!of)
        return fail(EBADF);
    if (!Impl::writable(of->flags))
        return fail(EBADF);
    if (of->kind == Impl::OpenFile::Dir)
        return fail(EISDIR);
    if (of->kind == Impl::OpenFile::I2c)  // the transfer only reads the buffer
        return impl_->plain_i2c(*of, 0, const_cast<void*>(buf), len);
    auto node = of->node;
    std::string data(static_cast<const char*>(buf), len);
    if (node->write_errno)
        return fail(node->write_errno);
    if (node->handler && node->handler->write_error) {
        auto h = node->handler;
        std::string path = of->path;
        if (int e = h->write_error(path, data))
            return fail(e);
        of = impl_->lookup(fd);
        if (!of)
            return fail(EBADF);
    }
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
    ++impl_->n_files;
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
    ++impl_->n_files;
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
    return impl_->i2c_ioctl(*of, request, arg);
}

// Locks belong to the open file, as flock's do: two descriptors of the same process
// conflict like two processes would.
int SimHost::flock(int fd, int operation) {
    ++impl_->n_files;
    std::lock_guard lock(impl_->mu);
    auto* of = impl_->lookup(fd);
    if (!of)
        return fail(EBADF);
    int kind = operation & ~LOCK_NB;
    if (kind != LOCK_SH && kind != LOCK_EX && kind != LOCK_UN)
        return fail(EINVAL);
    if (!of->node)
        return 0;
    if (of->node->lock_errno)
        return fail(of->node->lock_errno);
    if (kind == LOCK_UN) {
        of->lock = Impl::Lock::none;
        return 0;
    }
    bool busy = of->node->foreign_lock;
    for (auto& [other_fd, other] : impl_->fds) {
        if (other_fd == fd || other.node != of->node || other.lock == Impl::Lock::none)
            continue;
        if (kind == LOCK_EX || other.lock == Impl::Lock::exclusive)
            busy = true;
    }
    if (busy)
        return fail(operation & LOCK_NB ? EWOULDBLOCK : EINTR);
    of->lock = kind == LOCK_EX ? Impl::Lock::exclusive : Impl::Lock::shared;
    return 0;
}

int SimHost::access(const char* path, int mode) {
    ++impl_->n_files;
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
    ++impl_->n_files;
    return impl_->stat_path(path, true, st);
}

int SimHost::lstat(const char* path, struct stat* st) {
    ++impl_->n_files;
    return impl_->stat_path(path, false, st);
}

int SimHost::fstat(int fd, struct stat* st) {
    ++impl_->n_files;
    std::lock_guard lock(impl_->mu);
    if (!st)
        return fail(EFAULT);
    auto* of = impl_->lookup_file(fd);
    if (!of)
        return fail(EBADF);
    impl_->fill_stat(*of->node, st);
    return 0;
}

// The file systems of a switch's tree: sysfs and proc at their places, tmpfs elsewhere.
int SimHost::fstatfs(int fd, struct statfs* st) {
    ++impl_->n_files;
    std::lock_guard lock(impl_->mu);
    if (!st)
        return fail(EFAULT);
    auto* of = impl_->lookup_file(fd);
    if (!of)
        return fail(EBADF);
    std::memset(st, 0, sizeof *st);
    st->f_type = is_under(of->path, "/sys")    ? SYSFS_MAGIC
                 : is_under(of->path, "/proc") ? PROC_SUPER_MAGIC
                                               : TMPFS_MAGIC;
    st->f_bsize = 4096;
    return 0;
}

int SimHost::reopen(int fd, int flags) {
    ++impl_->n_files;
    std::lock_guard lock(impl_->mu);
    auto* of = impl_->lookup_file(fd);
    if (!of)
        return fail(EBADF);
    const std::string full = of->path;
    const Impl::NodePtr n = of->node;
    return impl_->open_node(full, n, flags & ~(O_CREAT | O_EXCL | O_PATH), now_ns_);
}

int SimHost::fd_path(int fd, std::string& path) {
    ++impl_->n_files;
    std::lock_guard lock(impl_->mu);
    auto* of = impl_->lookup_file(fd);
    if (!of)
        return fail(EBADF);
    path = of->path;
    return 0;
}

int SimHost::list_dir(const char* path, std::vector<std::string>& names) {
    ++impl_->n_files;
    std::lock_guard lock(impl_->mu);
    if (!path)
        return fail(EFAULT);
    std::string full;
    Impl::NodePtr n;
    if (int e = impl_->lookup_path(path, true, full, n))
        return fail(e);
    if (n->kind != Impl::Node::Dir)
        return fail(ENOTDIR);
    Impl::fill_dir(*n);
    names = n->children;
    return 0;
}

int SimHost::mkdir(const char* path, mode_t mode) {
    ++impl_->n_files;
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
    ++impl_->n_files;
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
    ++impl_->n_files;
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
    // A lazy directory fills the path it was made at: fill those that move, or the one
    // replaced, first.
    std::vector<Impl::NodePtr> lazy;
    for (auto& [p, node] : impl_->nodes)
        if (node->fill && (p == src || is_under(p, src) || p == dst))
            lazy.push_back(node);
    for (auto& node : lazy)
        Impl::fill_dir(*node);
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
    ++impl_->n_files;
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

}  // namespace tavik::sim
