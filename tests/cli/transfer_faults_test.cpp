// One I2C fault at the k-th transfer of a whole `show all` run (open, report, close) on the
// chassis that carry most of the hardware: every failure must surface as an error, never as a
// different number, and the close must leave the bus as the run found it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/pec.h"
#include "sim/chassis.h"
#include "sim/chips/cpld.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/cli/cli_run.h"
#include "tests/tree/cpld_chassis.h"
#include "tree/catalogue.h"

namespace tavik::test {
namespace {
namespace TAVIK_UNITY_ID {

constexpr const char* kDump = "/tmp/tavik_dump";

enum class Kind { nak, errno_eio, short_read, bad_pec };

const char* kind_name(Kind k) {
    switch (k) {
    case Kind::nak:
        return "Nak";
    case Kind::errno_eio:
        return "Errno";
    case Kind::short_read:
        return "ShortRead";
    case Kind::bad_pec:
        return "BadPec";
    }
    return "?";
}

// The fault a kind puts on one transfer.
sim::I2cFault fault_of(Kind k, const sim::Transfer& t) {
    sim::I2cFault f;
    switch (k) {
    case Kind::nak:
        // The address byte of the last message finds no acknowledge.
        f.kind = sim::I2cFault::fail;
        f.err = ENXIO;
        break;
    case Kind::errno_eio:
        f.kind = sim::I2cFault::fail;
        f.err = EIO;
        break;
    case Kind::short_read:
        f.kind = sim::I2cFault::short_read;
        f.keep = 0;
        break;
    case Kind::bad_pec:
        // The last data byte in front of the code: the answer and its code disagree.
        f.kind = sim::I2cFault::corrupt;
        f.byte = static_cast<int>(t.msgs.back().len) - 2;
        break;
    }
    return f;
}

// A read whose last byte is the packet error code of what came before it: a command written,
// then the answer read in the same transfer.
bool carries_pec(const sim::Transfer& t) {
    if (t.result < 0 || t.msgs.size() != 2)
        return false;
    const sim::WireMsg& w = t.msgs[0];
    const sim::WireMsg& r = t.msgs[1];
    if ((w.flags & 1) || !(r.flags & 1) || w.addr != r.addr || w.bytes.empty() || r.bytes.size() < 2)
        return false;
    const uint8_t addr = static_cast<uint8_t>(w.addr);
    uint8_t crc = pec_calc(0, addr, 0, w.bytes.data(), static_cast<int>(w.bytes.size()));
    return pec_check(crc, addr, 1, r.bytes.data(), static_cast<int>(r.bytes.size())) == 0;
}

// A plain read() of the bus node: one read message whose call answered its byte count.
bool plain_read(const sim::Transfer& t) {
    return t.result >= 2 && t.msgs.size() == 1 && (t.msgs[0].flags & 1) && t.msgs[0].len == t.result;
}

// Whether the kind can be seen at all on this transfer: a short answer shows only through a
// read() count or a packet error code, a corrupted byte only through its packet error code.
bool fault_shows(Kind k, const sim::Transfer& t) {
    if (t.result < 0)
        return false;  // it fails without help
    switch (k) {
    case Kind::nak:
    case Kind::errno_eio:
        return true;
    case Kind::short_read:
        return plain_read(t) || carries_pec(t);
    case Kind::bad_pec:
        return carries_pec(t);
    }
    return false;
}

// The same question to the same chip.
bool same_request(const sim::Transfer& a, const sim::Transfer& b) {
    if (a.bus != b.bus || a.msgs.size() != b.msgs.size())
        return false;
    for (size_t i = 0; i < a.msgs.size(); ++i) {
        const sim::WireMsg& x = a.msgs[i];
        const sim::WireMsg& y = b.msgs[i];
        if (x.addr != y.addr || x.flags != y.flags || x.len != y.len)
            return false;
        if (!(x.flags & 1) && x.bytes != y.bytes)
            return false;
    }
    return true;
}

// The transfer as a line: each message's address, direction and bytes.
std::string describe(const sim::Transfer& t) {
    std::string out = "bus " + std::to_string(t.bus) + ":";
    char hex[8];
    for (const sim::WireMsg& m : t.msgs) {
        std::snprintf(hex, sizeof hex, " 0x%02x", m.addr);
        out += hex;
        out += (m.flags & 1) ? " r" + std::to_string(m.len) + "[" : " w[";
        for (uint8_t b : m.bytes) {
            std::snprintf(hex, sizeof hex, " %02x", b);
            out += hex;
        }
        out += " ]";
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A line that says a reading or a module failed rather than showing a value.
bool error_marker(const std::string& line) {
    for (const char* mark : {"-E-", "QUERY_ERROR", "N/A", "Error", "ERROR", "error", "Fail", "fail", "FAIL"})
        if (line.find(mark) != std::string::npos)
            return true;
    return false;
}

// A line of the power report's summary: sums over the supplies that answered, which change
// with any supply's reading.
bool derived_line(const std::string& line) {
    for (const char* head :
         {" Max Consumed Power Sum:", " Current Sum:", " Power Sum:", " Power AC Sum:", " Volt Average:"})
        if (line.rfind(head, 0) == 0)
            return true;
    return false;
}

// Kernel clients made and not removed: the "new_device" requests without a later
// "delete_device" of the same bus and address, from request `from` on.
std::multiset<std::string> clients_left(const sim::SimKernel& kernel, size_t from) {
    std::multiset<std::string> left;
    const std::vector<std::string>& req = kernel.requests();
    for (size_t i = from; i < req.size(); ++i) {
        std::istringstream in(req[i]);
        std::string bus, what, name, addr;
        in >> bus >> what;
        if (what == "new_device") {
            in >> name >> addr;
            left.insert(bus + " " + std::to_string(std::stoul(addr, nullptr, 0)));
        } else if (what == "delete_device") {
            in >> addr;
            auto it = left.find(bus + " " + std::to_string(std::stoul(addr, nullptr, 0)));
            if (it != left.end())
                left.erase(it);
        }
    }
    return left;
}

struct Outcome {
    int status = 0;
    std::string out;
    std::string dump;
    std::vector<sim::Transfer> transfers;
    std::multiset<std::string> clients;
    int master = -1;  // the management CPLD's master pin after the close (-1: no such pin)
    int master_before = -1;
};

// One fresh chassis, one `show all`, with the fault (if any) at transfer `k`, or random ones.
Outcome run_once(const std::string& system, const sim::I2cFault* fault, size_t k,
                 const sim::RandomFaults* random = nullptr) {
    sim::SimScope s;
    sim::Chassis chassis;
    EXPECT_TRUE(sim::build_chassis(s.sim, sim::chassis_type(system), chassis)) << system;
    uint32_t mgmt = 0;
    subsystem_devs_info board{};
    board_settings settings{};
    CpldPinAt master_pin;
    bool has_master = false;
    if (com_get_mgmt_by_sys_type(uint32_t(chassis.system_type), &mgmt) == TAVIK_OK &&
        st_lookup_subsystem_devs_info(mgmt, SUBSYS_UNKNOWN, &board, &settings) == TAVIK_OK &&
        board.cpld_map1 && !chassis.cplds.empty()) {
        for (const gpio_pin_info* p = board.cpld_map1->cmp_pins; p && p->type <= 40; ++p)
            if (std::string(p->cmp_name) == "I_AM_MASTER" && p->type == OUTPUT)
                has_master = true;
        if (has_master)
            master_pin = cpld_pin_at(*board.cpld_map1, "I_AM_MASTER", OUTPUT);
    }
    auto master_level = [&] {
        return has_master ? (chassis.cplds.front()->reg(master_pin.addr) >> master_pin.bit) & 1 : -1;
    };
    Outcome r;
    r.master_before = master_level();
    const size_t requests = chassis.kernel ? chassis.kernel->requests().size() : 0;
    s.sim.clear_transfers();
    if (fault)
        s.sim.strike_transfer(k, *fault);
    if (random)
        s.sim.set_random_faults(*random);
    const CliResult res = run_cli({"-no_fru_detect", "-s", system, "show", "all"});
    r.status = res.status;
    r.out = res.out;
    r.dump = s.sim.file(kDump);
    r.transfers = s.sim.transfers();
    if (chassis.kernel)
        r.clients = clients_left(*chassis.kernel, requests);
    r.master = master_level();
    return r;
}

// The fault-free run of a system, with its lines (the output and the dump) to compare with.
struct Baseline {
    Outcome run;
    std::multiset<std::string> lines;
};

std::vector<std::string> report_lines(const Outcome& r) {
    std::vector<std::string> lines = lines_of(r.out);
    for (std::string& d : lines_of(r.dump))
        lines.push_back(d);
    return lines;
}

Baseline baseline(const std::string& system) {
    Baseline b;
    b.run = run_once(system, nullptr, 0);
    EXPECT_EQ(b.run.status, 0) << b.run.out;
    EXPECT_FALSE(b.run.dump.empty());
    EXPECT_LT(b.run.transfers.size(), sim::SimHost::kDefaultLogLimit);
    EXPECT_TRUE(b.run.clients.empty()) << system << ": the fault-free close leaves kernel clients";
    EXPECT_EQ(b.run.master, b.run.master_before);
    const std::vector<std::string> lines = report_lines(b.run);
    b.lines.insert(lines.begin(), lines.end());
    return b;
}

// What every faulted run must hold: a line that differs from the fault-free report is an error
// (or a sum over readings beside one), lines only vanish with an error said, and the close
// removed the kernel clients the run made and gave master mode back. Answers whether the run
// reported a failure.
bool check_faulted(const Baseline& base, const Outcome& r) {
    std::multiset<std::string> unmatched(base.lines);
    std::vector<std::string> new_lines;
    for (const std::string& l : report_lines(r)) {
        auto it = unmatched.find(l);
        if (it != unmatched.end())
            unmatched.erase(it);
        else
            new_lines.push_back(l);
    }
    bool marked = r.status != 0;
    for (const std::string& l : new_lines)
        marked = marked || error_marker(l);
    for (const std::string& l : new_lines)
        if (!error_marker(l) && !(marked && derived_line(l)))
            ADD_FAILURE() << "a line differs without an error: \"" << l << "\"\n" << r.out << r.dump;
    if (!unmatched.empty()) {
        EXPECT_TRUE(marked) << "lines vanished without an error, first \"" << *unmatched.begin() << "\"\n"
                            << r.out;
    }
    EXPECT_TRUE(r.clients.empty()) << "kernel clients left after the close: " << *r.clients.begin();
    EXPECT_EQ(r.master, r.master_before) << "master mode kept after the close";
    return marked || !unmatched.empty();
}

// Failures that a run says only at debug level 1, because nothing read through them is lost:
// a battery gauge that misses its probe keeps its attribute list (its readings report their
// own failures) and its design is read by the first query that wants it. By system and by
// what the struck transfer asks; the run at level 1 must carry the line.
struct SaidAtDebug {
    const char* system;
    int bus;
    uint16_t addr;
    std::vector<uint8_t> request;  // the bytes written in front of the read
    const char* line;              // a piece of the error line
};
const SaidAtDebug kSaidAtDebug[] = {
    {"ZM154", 10, 0x38, {0x00}, "sbs_bbu_create BBU1 FRU_EEPROM bus 10 addr 0x38 probe failed"},
    {"ZM154", 10, 0x39, {0x00}, "sbs_bbu_create BBU2 FRU_EEPROM bus 10 addr 0x39 probe failed"},
};

const SaidAtDebug* said_at_debug(const std::string& system, const sim::Transfer& t) {
    for (const SaidAtDebug& f : kSaidAtDebug)
        if (system == f.system && t.bus == f.bus && !t.msgs.empty() && t.msgs[0].addr == f.addr &&
            t.msgs[0].bytes == f.request)
            return &f;
    return nullptr;
}

struct EnvVar {
    EnvVar(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~EnvVar() { unsetenv(name); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;
    const char* name;
};

// The sweep of one system and kind is cut into parts that run as tests of their own (the
// largest chassis' sweep is a minute under the sanitizers): part p takes every kParts-th run.
constexpr int kParts = 3;
using Param = std::tuple<std::string, Kind, int>;

class TransferFaults : public ::testing::TestWithParam<Param> {};

TEST_P(TransferFaults, EveryFailureSurfacesAndTheCloseCleansUp) {
    const std::string system = std::get<0>(GetParam());
    const Kind kind = std::get<1>(GetParam());
    const size_t part = static_cast<size_t>(std::get<2>(GetParam()));
    const auto started = std::chrono::steady_clock::now();
    const Baseline base = baseline(system);
    ASSERT_FALSE(HasFailure());
    const std::vector<sim::Transfer>& log = base.run.transfers;

    std::vector<size_t> targets;
    for (size_t k = 0; k < log.size(); ++k)
        if (fault_shows(kind, log[k]))
            targets.push_back(k);
    // At most this many runs, spread evenly over the transfers, so every phase of the open is hit.
    constexpr size_t kMaxRuns = 120;
    const size_t stride = targets.size() <= kMaxRuns ? 1 : (targets.size() + kMaxRuns - 1) / kMaxRuns;

    size_t runs = 0;
    for (size_t i = part * stride; i < targets.size(); i += stride * kParts) {
        const size_t k = targets[i];
        const sim::I2cFault fault = fault_of(kind, log[k]);
        const Outcome r = run_once(system, &fault, k);
        ++runs;
        SCOPED_TRACE(system + " " + kind_name(kind) + " at transfer " + std::to_string(k) + " of " +
                     std::to_string(log.size()) + " (" + describe(log[k]) + ")");
        ASSERT_GT(r.transfers.size(), k);
        const bool struck = r.transfers[k].result < 0 || kind == Kind::short_read || kind == Kind::bad_pec;
        const bool reported = check_faulted(base, r);
        if (struck && !reported) {
            // A fault nothing said must have been taken back: the same question asked again
            // and answered.
            bool retried = false;
            for (size_t j = k + 1; j < r.transfers.size() && !retried; ++j)
                retried = r.transfers[j].result >= 0 && same_request(r.transfers[j], log[k]);
            if (const SaidAtDebug* f = retried ? nullptr : said_at_debug(system, log[k])) {
                const EnvVar errors("TAVIK_DEBUG", "1");
                const Outcome said = run_once(system, &fault, k);
                EXPECT_NE(said.out.find(std::string("-E- tavik: ") + f->line), std::string::npos)
                    << "the failure is not said at debug level 1\n"
                    << said.out;
            } else {
                EXPECT_TRUE(retried) << "the failed transfer was neither retried nor reported";
            }
        }
        if (HasFailure())
            break;  // the first failing transfer tells the story
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%s %s part %zu: %zu transfers, %zu where the fault can show, %zu runs (stride %zu), %.2f s\n",
        system.c_str(), kind_name(kind), part, log.size(), targets.size(), runs, stride, secs);
}

INSTANTIATE_TEST_SUITE_P(Chassis, TransferFaults,
                         ::testing::Combine(::testing::Values("TOLVEK_648", "ZM171", "ZM182", "ZM154"),
                                            ::testing::Values(Kind::nak, Kind::errno_eio, Kind::short_read,
                                                              Kind::bad_pec),
                                            ::testing::Range(0, kParts)),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return std::get<0>(info.param) + "_" + kind_name(std::get<1>(info.param)) + "_" +
                                    std::to_string(std::get<2>(info.param) + 1) + "of" +
                                    std::to_string(kParts);
                         });

// The seeded random mode: about one failing transfer a run, with the errnos a bus answers, on
// seeds that replay the same way everywhere; several faults in one run must hold up too.
class RandomTransferFaults : public ::testing::TestWithParam<std::string> {};

TEST_P(RandomTransferFaults, EveryFailureSurfacesAndTheCloseCleansUp) {
    const std::string system = GetParam();
    const Baseline base = baseline(system);
    ASSERT_FALSE(HasFailure());
    sim::RandomFaults random;
    random.per_million = static_cast<uint32_t>(1'000'000 / std::max<size_t>(base.run.transfers.size(), 1));
    random.errnos = {EIO, ENXIO, ETIMEDOUT, EAGAIN};
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(system + " seed " + std::to_string(seed));
        random.seed = seed;
        const Outcome r = run_once(system, nullptr, 0, &random);
        check_faulted(base, r);
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Chassis, RandomTransferFaults,
                         ::testing::Values("TOLVEK_648", "ZM171", "ZM182", "ZM154"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::test
