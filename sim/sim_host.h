#pragma once

// The simulated chassis host: I2C buses with chip models, a virtual file tree, the LPC port
// space, programs, sockets, a virtual clock and the system log, all in memory. Tests install
// it with ScopedHost (or SimFixture below); nothing it does reaches the machine.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/netlink.h"

namespace tavik::sim {

// One message of a combined transfer as it went on the wire.
struct WireMsg {
    uint16_t addr;
    uint16_t flags;              // 1 = read
    std::vector<uint8_t> bytes;  // written bytes, or the bytes the chip answered
    uint16_t len = 0;            // the length asked for (a failed read answers no bytes)
};

// One I2C_RDWR request on a bus.
struct Transfer {
    int bus;
    std::vector<WireMsg> msgs;
    int result;   // what the ioctl returned: the message count, or -1
    int err = 0;  // errno of a failed transfer
};

// A chip model on a simulated bus. The bus hands it the messages addressed to it, in order;
// answering false is a NAK, which fails the whole transfer.
class I2cChip {
public:
    virtual ~I2cChip() = default;
    virtual bool on_write(const uint8_t* data, size_t len) = 0;
    virtual bool on_read(uint8_t* data, size_t len) = 0;
    // The transfer ended (stop condition).
    virtual void on_stop() {}
    // The chip was put at an address: a chip that computes PEC needs its own address.
    virtual void on_attach(int /*bus*/, uint8_t /*addr*/) {}
};

// A fault injected into the transfers to one chip (or to any chip of a bus). It matches a
// transfer that has a message to the chip and, when `reg` is set, whose first byte written
// to the chip (the register or command) is `reg`; it lets `after` matching transfers pass and
// then strikes `times` of them (-1: every one from then on).
struct I2cFault {
    enum Kind {
        fail,         // the whole transfer fails with `err` before any chip sees a message
        nak_message,  // messages before `msg` go out and reach the chips; message `msg` fails
                      // with `err` and the transfer answers -1 (a NAK in the middle)
        short_read,   // the chip answers `keep` bytes of its last read message and then stops
                      // driving the line: read() answers `keep`, I2C_RDWR reads 0xFF for the rest
        corrupt,      // byte `byte` of the chip's last read message arrives with `mask` flipped
                      // (-1: the last byte, where a PEC sits)
    };
    Kind kind = fail;
    int err = EIO;
    int reg = -1;
    int after = 0;
    int times = -1;
    size_t msg = 1;
    size_t keep = 0;
    int byte = -1;
    uint8_t mask = 0x01;
};

// Transfers that fail at random, the same way on every machine: the draw comes from the
// seeded generator below, one draw per transfer on `bus` (-1: every bus), so the same seed
// and the same sequence of transfers fail the same ones.
struct RandomFaults {
    uint64_t seed = 0;
    uint32_t per_million = 0;      // chance of a failure, in parts per million
    std::vector<int> errnos{EIO};  // the errno of a failure, drawn from these
    int bus = -1;
};

// The splitmix64 generator: small, and its sequence is fixed by its definition, unlike the
// standard library's distributions.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

// A register file: the first `width` bytes (0 to 4) of a write message set the register pointer
// (most significant byte first), further bytes are written from it with auto-increment;
// reads continue from the pointer. The pointer wraps at the size. Width 0 is a chip
// without register offset: writes store from 0, reads read from 0. A write shorter than
// the width sets the pointer from the bytes it has (as a number, most significant first).
class RegisterFile : public I2cChip {
public:
    RegisterFile(int width, size_t size, uint8_t fill = 0xFF);
    bool on_write(const uint8_t* data, size_t len) override;
    bool on_read(uint8_t* data, size_t len) override;

    std::vector<uint8_t>& mem() { return bytes(); }
    void set(uint32_t offset, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> get(uint32_t offset, size_t len) const;
    uint32_t pointer() const { return pointer_; }
    int width() const { return width_; }

private:
    // The memory is filled on first use: most register files of a chassis are never touched.
    std::vector<uint8_t>& bytes() const;
    int width_;
    size_t size_;
    uint8_t fill_;
    mutable std::vector<uint8_t> mem_;
    uint32_t pointer_ = 0;
};

// EEPROM of a catalogue device type name: "24LC02" and "AT24C02" 256 B with 1-byte offsets;
// "24LC04" 512 B, "24LC32" 4 KiB, "24LC256" 32 KiB, "24LC512" 64 KiB, with 2-byte offsets.
// Any 24LCnn/24Cnn/AT24Cnn/24AAnn of nn kbit follows the same rule; other names give null.
std::shared_ptr<RegisterFile> make_eeprom(const std::string& type);

// A file node with behaviour: on_write receives every write at its position, on_read
// gives the content an open for reading sees (called at each open). Without on_write,
// writes go to the node's content; without on_read, reads see that content. on_ioctl
// answers ioctl requests on the node (watchdog, hardware-test devices); it returns the
// ioctl result and sets errno itself. Handlers may call back into the SimHost.
struct FileHandler {
    std::function<void(const std::string& path, off_t pos, const std::string& data)> on_write;
    std::function<std::string(const std::string& path)> on_read;
    std::function<int(const std::string& path, unsigned long request, void* arg)> on_ioctl;
    // A node whose chip stopped answering: a nonzero answer is the errno read() fails with
    // (EIO, ENXIO, ENODATA), asked at each read. The open still succeeds, as on sysfs.
    std::function<int(const std::string& path)> read_error;
    // A store the driver refuses: a nonzero answer is the errno write() fails with, and
    // on_write does not see the data.
    std::function<int(const std::string& path, const std::string& data)> write_error;
    // A character device: every read asks on_read afresh, from its first byte.
    bool char_device = false;
};

// The calls a file fault applies to.
enum class FileOp { open, read, write };

// A register window in the port space: `in` answers a read of the port at `offset` from the
// window's base, `out` takes a write. Without `in`, reads see the port's stored value;
// without `out`, writes store it. Wider accesses reach the window one byte at a time, lowest
// port first. Handlers may call back into the SimHost.
struct PortHandler {
    std::function<uint8_t(uint16_t offset)> in;
    std::function<void(uint16_t offset, uint8_t value)> out;
};

// Host calls made by the code under test, by kind. Calls made by the test through the
// SimHost's own methods are not counted.
struct HostCallCounts {
    uint64_t files = 0;        // open, close, read, write, lseek, ioctl, flock, stat, directories ...
    uint64_t ports = 0;        // iopl, in*, out*
    uint64_t programs = 0;     // run, run_shell
    uint64_t sockets = 0;      // the socket calls and poll
    uint64_t sleeps = 0;       // sleep_us
    uint64_t syslog = 0;       // syslog
    uint64_t clock_reads = 0;  // monotonic_ns, gettimeofday, and getpid, which asks no more of the machine
};

// One access in the port space.
struct PortAccess {
    uint16_t port;
    int bits;  // 8, 16 or 32
    bool write;
    uint32_t value;
};

class SimHost : public Host {
public:
    SimHost();
    ~SimHost() override;

    // ---- I2C ----
    // Makes "/dev/i2c-N" exist.
    void add_bus(int bus);
    void remove_bus(int bus);
    bool has_bus(int bus) const;
    // Puts a chip at a 7-bit address (creating the bus if needed); returns it.
    std::shared_ptr<I2cChip> add_chip(int bus, uint8_t addr, std::shared_ptr<I2cChip> chip);
    std::shared_ptr<RegisterFile> add_register_file(int bus, uint8_t addr, int width, size_t size,
                                                    uint8_t fill = 0xFF);
    void remove_chip(int bus, uint8_t addr);
    std::shared_ptr<I2cChip> chip(int bus, uint8_t addr) const;

    // Faults. A failed transfer returns -1 with errno EIO (ENXIO for an absent address or a
    // chip's NAK) and leaves the caller's buffers untouched. Injected faults and absent
    // addresses are found before any chip sees a message, so they never change chip state.
    void fail_next(int bus, uint8_t addr, int count);  // the next `count` transfers to it
    void fail_forever(int bus, uint8_t addr, bool on = true);
    void fail_bus_next(int bus, int count);      // the next `count` transfers on the bus
    void stick_bus(int bus, bool stuck = true);  // every transfer on the bus fails
    // A pulled module: every address on the bus NAKs (ENXIO); the chips stay for re-insertion.
    void pull_bus(int bus, bool pulled = true);
    // Faults with a chosen errno, register, delay and kind (I2cFault). They are checked after
    // the ones above and the absent addresses, in the order added; a `fail` fault that
    // strikes ends the check. Random faults come last.
    static constexpr int kAnyAddr = -1;
    void add_fault(int bus, int addr, const I2cFault& fault);
    void clear_faults(int bus, int addr);  // the I2cFaults of one chip (kAnyAddr: the bus-wide ones)
    void set_random_faults(const RandomFaults& faults);
    void clear_random_faults();
    // The transfer numbered `index` (as transfer_count() counts, from 0) meets `fault` once,
    // whatever its bus and chips: `reg`, `after` and `times` do not apply, and a short read or
    // corruption acts on the transfer's last read message. A transfer refused before it (an
    // absent address) leaves it unstruck.
    void strike_transfer(size_t index, const I2cFault& fault);

    // The I2C requests (I2C_RDWR, and read()/write() on a bus node), in order; the most
    // recent ones when there were more than the log bound (set_log_limit).
    // The references are for reading once the threads of the code under test have stopped.
    const std::vector<Transfer>& transfers() const { return transfers_; }
    size_t transfer_count() const;  // every transfer since the last clear_transfers()
    void clear_transfers();

    // ---- Files ----
    void add_file(const std::string& path, const std::string& content, mode_t mode = 0644);
    void add_dir(const std::string& path);
    void add_symlink(const std::string& path, const std::string& target);
    void add_handler(const std::string& path, FileHandler handler);
    // One handler behind many nodes (a driver's attribute files on every client it binds).
    void add_handler(const std::string& path, std::shared_ptr<FileHandler> handler);
    // A directory (made like add_dir) whose entries `fill` makes, through the calls above, the
    // first time anything looks under it: a lookup of a path inside, a listing, a new entry.
    // Until then the tree holds only the directory.
    void add_lazy_dir(const std::string& path, std::function<void()> fill);
    void remove_path(const std::string& path);   // a file, link or a whole directory
    bool exists(const std::string& path) const;  // without following a final link
    // Whether the tree holds the entry at a canonical path now: a lazy directory above it is
    // not filled to look.
    bool holds(const std::string& path) const;
    bool is_symlink(const std::string& path) const;
    std::string file(const std::string& path) const;  // content (on_read's), "" when missing
    // Make a path read-only: opens for writing fail with EACCES.
    void set_read_only(const std::string& path, bool ro = true);
    // Every `op` on the file fails with `err` from now on (0: the file works again). The
    // path is resolved now, so a link names its target.
    void fail_file(const std::string& path, FileOp op, int err);
    // Another process holds an exclusive lock on the file: flock with LOCK_NB fails with
    // EWOULDBLOCK; a blocking flock fails with EINTR, as when the caller's alarm interrupts
    // the wait that would never end.
    void hold_lock(const std::string& path, bool held = true);
    // Every flock on the file fails with `err` (0: flock works again).
    void fail_lock(const std::string& path, int err);
    // Whether a descriptor of the code under test holds a lock on the file.
    bool is_locked(const std::string& path) const;

    // ---- LPC port space ----
    void set_iopl_allowed(bool allowed) { iopl_allowed_ = allowed; }
    int iopl_calls() const { return iopl_calls_; }
    uint8_t port(uint16_t p) const;
    void set_port(uint16_t p, uint8_t value);
    const std::vector<PortAccess>& port_accesses() const { return port_accesses_; }
    size_t port_access_count() const;  // every access, also those the bounded log dropped
    void clear_port_accesses();
    // A register window over ports [base, base + len); it replaces any window it overlaps.
    void add_port_handler(uint16_t base, uint16_t len, PortHandler handler);
    void remove_port_handler(uint16_t base);

    // ---- Programs ----
    // The answer of a program (by argv[0], or by its base name) or of a constant shell text.
    // `run` refuses a program name without a slash with EINVAL, as the real host does.
    void set_program(const std::string& name, int exit_status, const std::string& output = "");
    void set_shell(const std::string& text, int exit_status, const std::string& output = "");
    // A program with behaviour (insmod creating a driver's files): answers the exit status
    // and fills the output.
    using ProgramFn = std::function<int(const std::vector<std::string>& argv, std::string& output)>;
    void set_program_fn(const std::string& name, ProgramFn fn);
    const std::vector<std::vector<std::string>>& runs() const { return runs_; }
    const std::vector<std::string>& shell_runs() const { return shell_runs_; }
    // The runs that started out of the terminal's reach (run_shielded); runs() has them too.
    const std::vector<std::vector<std::string>>& shielded_runs() const { return shielded_runs_; }
    size_t run_count() const;  // every run and shell run, also those the bounded logs dropped

    // ---- Sockets ----
    // With loopback sockets on, the code under test gets real TCP and UDP sockets of the
    // machine (AF_INET only), whose binds and connects must name an address of 127.0.0.0/8
    // (any other address fails with EACCES); poll waits on them in real time. Everything
    // else stays simulated, the clock too. Off (the default), socket() fails with ENOSYS.
    void use_loopback_sockets(bool on);

    // ---- Clock ----
    // One clock for monotonic and wall time: nanoseconds since the epoch, starting at
    // 1,700,000,000 s (2023-11-14 22:13:20 UTC).
    static constexpr uint64_t kStartNs = 1'700'000'000ULL * 1'000'000'000ULL;
    uint64_t now_ns() const { return now_ns_; }
    const std::vector<uint64_t>& sleeps_us() const { return sleeps_; }
    size_t sleep_count() const;  // every sleep, also those the bounded log dropped
    void clear_sleeps();
    void advance_us(uint64_t us) { now_ns_ += us * 1000; }
    // Called with each sleep's length once the clock has moved past it, on the sleeping
    // thread and outside the host's lock, so that it may use the host: a test's way into a
    // long wait of the code under test. An empty function removes it.
    void set_sleep_hook(std::function<void(uint64_t us)> hook);
    void set_now_ns(uint64_t ns) { now_ns_ = ns; }

    // ---- Netlink: the kernel interrupt service ----
    SimNetlink& netlink() { return *netlink_; }

    // ---- System log ----
    const std::vector<std::string>& syslog_lines() const { return syslog_; }
    size_t syslog_count() const;

    // ---- Bounds and counters ----
    // Each log above (transfers, runs, shell runs, port accesses, sleeps, system log) keeps
    // at most this many recent entries, so a long polling or fuzzing run stays small: a full
    // log drops its oldest eighth at once. The *_count() totals keep counting.
    static constexpr size_t kDefaultLogLimit = 100'000;
    void set_log_limit(size_t entries);
    size_t log_limit() const;
    HostCallCounts calls() const;
    // Calls that reach the machine or wait on it: files, ports, programs, sockets, sleeps.
    uint64_t total_hardware_calls() const;
    void reset_calls();

    // ---- Host ----
    int open(const char* path, int flags, mode_t mode = 0) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buf, size_t len) override;
    ssize_t write(int fd, const void* buf, size_t len) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int flock(int fd, int operation) override;
    int access(const char* path, int mode) override;
    int stat(const char* path, struct stat* st) override;
    int lstat(const char* path, struct stat* st) override;
    int fstat(int fd, struct stat* st) override;
    int fstatfs(int fd, struct statfs* st) override;
    int reopen(int fd, int flags) override;
    int fd_path(int fd, std::string& path) override;
    int list_dir(const char* path, std::vector<std::string>& names) override;
    int mkdir(const char* path, mode_t mode) override;
    int unlink(const char* path) override;
    int rename(const char* from, const char* to) override;
    ssize_t readlink(const char* path, char* buf, size_t len) override;
    int iopl(int level) override;
    uint8_t inb(uint16_t port) override;
    uint16_t inw(uint16_t port) override;
    uint32_t inl(uint16_t port) override;
    void outb(uint8_t value, uint16_t port) override;
    void outw(uint16_t value, uint16_t port) override;
    void outl(uint32_t value, uint16_t port) override;
    int socket(int domain, int type, int protocol) override;
    int bind(int fd, const struct sockaddr* addr, socklen_t len) override;
    int connect(int fd, const struct sockaddr* addr, socklen_t len) override;
    int listen(int fd, int backlog) override;
    int accept(int fd, struct sockaddr* addr, socklen_t* len) override;
    ssize_t sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to,
                   socklen_t tolen) override;
    ssize_t recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from,
                     socklen_t* fromlen) override;
    ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) override;
    ssize_t recvmsg(int fd, struct msghdr* msg, int flags) override;
    int setsockopt(int fd, int level, int name, const void* value, socklen_t len) override;
    int poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) override;
    int run(const std::vector<std::string>& argv, std::string* output, int* exit_status) override;
    int run_shell(const char* text, std::string* output, int* exit_status) override;
    int run_shielded(const std::vector<std::string>& argv, std::string* output, int* exit_status) override;
    void sleep_us(uint64_t microseconds) override;
    uint64_t monotonic_ns() override;
    int gettimeofday(struct timeval* tv) override;
    pid_t getpid() override;
    void syslog(int priority, const char* message) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<Transfer> transfers_;
    std::atomic<bool> iopl_allowed_{true};
    std::atomic<int> iopl_calls_{0};
    std::vector<PortAccess> port_accesses_;
    std::vector<std::vector<std::string>> runs_;
    std::vector<std::string> shell_runs_;
    std::vector<std::vector<std::string>> shielded_runs_;
    std::atomic<uint64_t> now_ns_{kStartNs};
    std::vector<uint64_t> sleeps_;
    std::vector<std::string> syslog_;
    std::unique_ptr<SimNetlink> netlink_ = std::make_unique<SimNetlink>();
};

// A fresh simulated host installed for one test's lifetime.
class SimScope {
public:
    SimScope() : guard_(sim) {}
    SimHost sim;

private:
    ScopedHost guard_;
};

// Captures what the code under test prints to standard output and standard error. GoogleTest
// prints a failed expectation at once, so a failure inside the capture lands in it: check the
// text after out()/err().
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    // Stops capturing (once) and returns what was printed.
    std::string out();
    std::string err();

private:
    bool stopped_ = false;
    std::string out_, err_;
    // The real descriptors 1 and 2 while they point at the temporary files.
    int saved_out_ = -1, saved_err_ = -1;
    std::FILE* sink_out_ = nullptr;
    std::FILE* sink_err_ = nullptr;
    void stop();
};

}  // namespace tavik::sim
