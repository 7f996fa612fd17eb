// The I2C buses: chips by address, injected faults, and the i2c-dev calls that reach them.

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "sim/sim_host_impl.h"

namespace tavik::sim {

using detail::fail;

namespace {

// Linux refuses longer messages in I2C_RDWR, and more of them than this.
constexpr size_t kMaxI2cMsgLen = 8192;
constexpr size_t kMaxMsgs = I2C_RDWR_IOCTL_MAX_MSGS;

}  // namespace

SimHost::Impl::Bus& SimHost::Impl::add_bus(int bus) {
    auto it = buses.find(bus);
    if (it != buses.end())
        return it->second;
    std::string full;
    if (NodePtr dir = dir_for("/dev/i2c-" + std::to_string(bus), full)) {
        auto n = std::make_shared<Node>();
        n->kind = Node::I2cDev;
        n->mode = 0600;
        n->bus = bus;
        add_node(full, std::move(n), std::move(dir));
    }
    return buses[bus];
}

// A transfer, put in the log with its outcome: `done` on success (what the call answers),
// else -1 and the errno value. Answers 0 or that errno value.
int SimHost::Impl::logged_transfer(int bus_no, struct i2c_msg* msgs, size_t n, int done, size_t* delivered) {
    // The count is the transfer's number while it runs (a fault can be struck on it), so it
    // moves on only after.
    if (log_limit == 0) {  // no log kept: one reused record, so a transfer allocates nothing
        self.transfers_.clear();
        int e = transfer(bus_no, msgs, n, scratch_transfer, delivered);
        ++transfers_total;
        return e;
    }
    Transfer rec{};
    int e = transfer(bus_no, msgs, n, rec, delivered);
    ++transfers_total;
    rec.result = e ? -1 : done;
    rec.err = e;
    log(self.transfers_, std::move(rec));
    return e;
}

// read() or write() on an i2c-dev descriptor: one message to the slave set with I2C_SLAVE.
ssize_t SimHost::Impl::plain_i2c(const OpenFile& of, uint16_t flags, void* buf, size_t len) {
    if (len > kMaxI2cMsgLen)
        return fail(EINVAL);
    struct i2c_msg m {};
    m.addr = of.slave;
    m.flags = flags;
    m.len = static_cast<uint16_t>(len);
    m.buf = static_cast<uint8_t*>(buf);
    size_t delivered = len;
    int e = logged_transfer(of.bus, &m, 1, static_cast<int>(len), &delivered);
    return e ? fail(e) : static_cast<ssize_t>(delivered);
}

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
    if (chip)
        chip->on_attach(bus, addr);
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

void SimHost::add_fault(int bus, int addr, const I2cFault& fault) {
    std::lock_guard lock(impl_->mu);
    impl_->rules.push_back({bus, addr, fault});
}

void SimHost::clear_faults(int bus, int addr) {
    std::lock_guard lock(impl_->mu);
    auto& r = impl_->rules;
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](const Impl::FaultRule& f) { return f.bus == bus && f.addr == addr; }),
            r.end());
}

void SimHost::set_random_faults(const RandomFaults& faults) {
    std::lock_guard lock(impl_->mu);
    impl_->random = faults;
    impl_->rng.emplace(faults.seed);
}

void SimHost::strike_transfer(size_t index, const I2cFault& fault) {
    std::lock_guard lock(impl_->mu);
    impl_->strike.emplace(index, fault);
}

void SimHost::clear_random_faults() {
    std::lock_guard lock(impl_->mu);
    impl_->random.reset();
    impl_->rng.reset();
}

size_t SimHost::transfer_count() const {
    std::lock_guard lock(impl_->mu);
    return impl_->transfers_total;
}

void SimHost::clear_transfers() {
    std::lock_guard lock(impl_->mu);
    transfers_.clear();
    impl_->transfers_total = 0;
}

namespace {

// The register or command of a transfer for one chip: the first byte written to it.
int register_of(const struct i2c_msg* msgs, size_t n, int addr) {
    for (size_t i = 0; i < n; ++i)
        if (!(msgs[i].flags & I2C_M_RD) && msgs[i].len > 0 && (addr < 0 || msgs[i].addr == addr))
            return msgs[i].buf[0];
    return -1;
}

// The last read message to a chip, or n when there is none.
size_t last_read_of(const struct i2c_msg* msgs, size_t n, int addr) {
    for (size_t i = n; i-- > 0;)
        if ((msgs[i].flags & I2C_M_RD) && (addr < 0 || msgs[i].addr == addr))
            return i;
    return n;
}

}  // namespace

// The combined transfer as the bus sees it; answers 0 or an errno value. Everything that
// can refuse the transfer without a chip's say (missing bus, stuck bus, injected faults,
// absent addresses) is decided before the first message, so a refused transfer changes
// no chip; only a nak_message fault lets the messages in front of it through. Read data is
// staged and reaches the caller only when every message went through.
int SimHost::Impl::transfer(int bus_no, struct i2c_msg* msgs, size_t n, Transfer& rec, size_t* delivered) {
    rec.bus = bus_no;
    if (n > kMaxMsgs)
        return EINVAL;
    // Resized, not rebuilt: a reused record keeps its buffers.
    rec.msgs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        WireMsg& w = rec.msgs[i];
        w.addr = msgs[i].addr;
        w.flags = msgs[i].flags;
        w.len = msgs[i].len;
        if (!(msgs[i].flags & I2C_M_RD) && msgs[i].len > 0)
            w.bytes.assign(msgs[i].buf, msgs[i].buf + msgs[i].len);
        else
            w.bytes.clear();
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
    // Per message, on the stack: a transfer holds at most kMaxMsgs messages. Each chip is
    // held once, whatever the number of its messages, so a callback that takes a chip off the
    // bus during the transfer leaves the plain pointers valid.
    std::array<I2cChip*, kMaxMsgs> chip_of;
    std::array<uint16_t, kMaxMsgs> involved_at{};
    size_t n_involved = 0;
    std::array<std::shared_ptr<I2cChip>, 2> held;
    std::vector<std::shared_ptr<I2cChip>> held_more;  // a transfer to more than two chips
    const auto involved_begin = involved_at.begin();
    auto involved_end = [&] { return involved_at.begin() + static_cast<std::ptrdiff_t>(n_involved); };
    for (size_t i = 0; i < n; ++i) {
        auto c = bus.chips.end();
        if (!(msgs[i].flags & I2C_M_TEN) && msgs[i].addr < 0x80)
            c = bus.chips.find(static_cast<uint8_t>(msgs[i].addr));
        if (c == bus.chips.end() || !c->second)
            return ENXIO;
        chip_of[i] = c->second.get();
        if (std::find(involved_begin, involved_end(), msgs[i].addr) == involved_end()) {
            if (n_involved < held.size())
                held[n_involved] = c->second;
            else
                held_more.push_back(c->second);
            involved_at[n_involved++] = msgs[i].addr;
        }
    }
    bool faulted = false;
    for (auto it = involved_begin; it != involved_end(); ++it) {
        const uint16_t a = *it;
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

    // What the striking faults do to the messages: a refused message, short and corrupted
    // answers, by message index.
    size_t nak_at = n;
    int nak_err = 0;
    std::array<size_t, kMaxMsgs> keep;
    keep.fill(SIZE_MAX);
    std::array<std::pair<int, uint8_t>, kMaxMsgs> flip{};
    std::array<bool, kMaxMsgs> flipped{};
    // A fault that lets the transfer run marks the message it acts on.
    auto mark = [&](const I2cFault& f, size_t target) {
        switch (f.kind) {
        case I2cFault::fail:
            break;
        case I2cFault::nak_message:
            if (target < nak_at) {
                nak_at = target;
                nak_err = f.err;
            }
            break;
        case I2cFault::short_read:
            keep[target] = std::min(keep[target], f.keep);
            break;
        case I2cFault::corrupt:
            flip[target] = {f.byte, f.mask};
            flipped[target] = true;
            break;
        }
    };
    for (auto& rule : rules) {
        if (rule.bus != bus_no)
            continue;
        if (rule.addr != kAnyAddr &&
            std::find(involved_begin, involved_end(), static_cast<uint16_t>(rule.addr)) == involved_end())
            continue;
        I2cFault& f = rule.fault;
        if (f.reg >= 0 && register_of(msgs, n, rule.addr) != f.reg)
            continue;
        size_t target = n;
        if (f.kind == I2cFault::nak_message)
            target = f.msg;
        else if (f.kind == I2cFault::short_read || f.kind == I2cFault::corrupt)
            target = last_read_of(msgs, n, rule.addr);
        if (f.kind != I2cFault::fail && target >= n)
            continue;  // nothing in this transfer for the fault to act on
        if (f.after > 0) {
            --f.after;
            continue;
        }
        if (f.times == 0)
            continue;
        if (f.times > 0)
            --f.times;
        if (f.kind == I2cFault::fail)
            return f.err;
        mark(f, target);
    }
    if (strike && strike->first == transfers_total) {
        const I2cFault f = strike->second;
        strike.reset();
        const size_t target = f.kind == I2cFault::nak_message ? f.msg
                              : f.kind == I2cFault::fail      ? 0
                                                              : last_read_of(msgs, n, -1);
        if (target < n) {
            if (f.kind == I2cFault::fail)
                return f.err;
            mark(f, target);
        }
    }
    if (random && (random->bus < 0 || random->bus == bus_no) && !random->errnos.empty()) {
        uint64_t draw = rng->next();
        if (draw % 1'000'000 < random->per_million)
            return random->errnos[(draw / 1'000'000) % random->errnos.size()];
    }

    // A read's answer is staged in its record and copied out once the whole transfer went through.
    std::array<I2cChip*, kMaxMsgs> touched{};
    size_t n_touched = 0;
    auto stop_all = [&] {
        for (size_t t = 0; t < n_touched; ++t)
            touched[t]->on_stop();
    };
    for (size_t i = 0; i < n; ++i) {
        if (i == nak_at) {
            stop_all();
            return nak_err;
        }
        I2cChip* c = chip_of[i];
        if (std::find(touched.begin(), touched.begin() + static_cast<std::ptrdiff_t>(n_touched), c) ==
            touched.begin() + static_cast<std::ptrdiff_t>(n_touched))
            touched[n_touched++] = c;
        if (msgs[i].len == 0)
            continue;  // address-only probe: the ACK is all there is
        bool ok = true;
        if (msgs[i].flags & I2C_M_RD) {
            // A chip that stops driving the line leaves it pulled up: 0xFF.
            std::vector<uint8_t>& answer = rec.msgs[i].bytes;
            answer.assign(msgs[i].len, 0xFF);
            size_t driven = std::min<size_t>(msgs[i].len, keep[i]);
            if (driven > 0)
                ok = c->on_read(answer.data(), driven);
            if (ok && flipped[i]) {
                int at = flip[i].first < 0 ? static_cast<int>(msgs[i].len) - 1 : flip[i].first;
                if (at < static_cast<int>(msgs[i].len))
                    answer[static_cast<size_t>(at)] ^= flip[i].second;
            }
            // read() hands out only what the chip drove; I2C_RDWR always fills the message.
            if (ok)
                answer.resize(delivered ? driven : msgs[i].len);
            else
                answer.clear();
            if (ok && delivered)
                *delivered = driven;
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
            std::memcpy(msgs[i].buf, rec.msgs[i].bytes.data(), delivered ? *delivered : msgs[i].len);
    return 0;
}

// The i2c-dev requests on an open bus node.
int SimHost::Impl::i2c_ioctl(OpenFile& of, unsigned long request, void* arg) {
    switch (request) {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE: {
        unsigned long a = reinterpret_cast<unsigned long>(arg);
        if (a > 0x7F)
            return fail(EINVAL);
        of.slave = static_cast<uint16_t>(a);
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
    int e = logged_transfer(of.bus, data->msgs, data->nmsgs, done);
    return e ? fail(e) : done;
}

}  // namespace tavik::sim
