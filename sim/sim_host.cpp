/*
 * Takes slash-separated paths apart by their text alone, gives each new host a file tree with just
 * a root, and trims and totals what the host records. The path helpers never consult the tree, so
 * links and dot entries mean nothing to them. Log bounds change under the host's lock, while the
 * call counters are read and reset without it.
 */
#include "sim/sim_host.h"

#include "sim/sim_host_impl.h"

// What the simulated host's jobs share: paths, the log bound and the call counters. The jobs
// themselves live in files.cpp, i2c_bus.cpp, ports.cpp, programs.cpp, clock.cpp and sockets.cpp.

namespace tavik::sim {

namespace detail {

// Empty pieces are dropped: "//sys//bus/" gives "sys" and "bus", and "/" gives no parts.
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

// A slash at position 0 needs its own case: cutting "/sys" there would leave an empty string
// instead of the root.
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

// The result points into the caller's text, which must outlive it.
std::string_view parent_view(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string_view base_view(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The character after the prefix must be a slash, so "/system" is not under "/sys"; a path is not
// under itself either. The size test comes first and keeps that index in range.
bool is_under(const std::string& path, const std::string& dir) {
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           (dir == "/" || path[dir.size()] == '/');
}

}  // namespace detail

SimHost::Impl::Impl(SimHost& h) : self(h) {
    auto root = std::make_shared<Node>();
    root->kind = Node::Dir;
    root->mode = 0755;
    root->ino = 1;
    nodes["/"] = root;
}

// impl_ is the first member, so the logs do not exist yet while Impl is built: its constructor may
// keep the reference but not use them.
SimHost::SimHost() : impl_(std::make_unique<Impl>(*this)) {}
SimHost::~SimHost() {
    // The machine's sockets the code under test left open go with the host.
    for (const auto& socket : impl_->sockets)
        linux_host().close(socket.second);
}

void SimHost::set_log_limit(size_t entries) {
    std::lock_guard lock(impl_->mu);
    impl_->log_limit = entries;
    auto trim = [entries](auto& log) {
        // Drops from the front, so the newest stay: 10 entries with a limit of 4 lose the first 6.
        // The test also keeps the unsigned subtraction from wrapping.
        if (log.size() > entries)
            log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - entries));
    };
    trim(transfers_);
    trim(runs_);
    trim(shell_runs_);
    trim(shielded_runs_);
    trim(port_accesses_);
    trim(sleeps_);
    trim(syslog_);
}

size_t SimHost::log_limit() const {
    std::lock_guard lock(impl_->mu);
    return impl_->log_limit;
}

HostCallCounts SimHost::calls() const {
    HostCallCounts c;
    c.files = impl_->n_files;
    c.ports = impl_->n_ports;
    c.programs = impl_->n_programs;
    c.sockets = impl_->n_sockets;
    c.sleeps = impl_->n_sleeps;
    c.syslog = impl_->n_syslog;
    c.clock_reads = impl_->n_clock;
    return c;
}

uint64_t SimHost::total_hardware_calls() const {
    HostCallCounts c = calls();
    return c.files + c.ports + c.programs + c.sockets + c.sleeps;
}

// Clears the per-kind call counters only; the logs and totals such as run_count() stay.
void SimHost::reset_calls() {
    for (auto* n : {&impl_->n_files, &impl_->n_ports, &impl_->n_programs, &impl_->n_sockets, &impl_->n_sleeps,
                    &impl_->n_syslog, &impl_->n_clock})
        *n = 0;
}

}  // namespace tavik::sim
