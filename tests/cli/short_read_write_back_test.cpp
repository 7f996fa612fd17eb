// A chip that stops driving the bus in the middle of an answer reads 0xFF for the rest of it. A
// register byte that a command reads, changes in some bits and writes back must never go back
// as such a read, nor may such a read pass for the value a write would set and leave the write
// out. The write commands and the open, on systems that carry card CPLDs, GPIO expanders, fan
// controllers and a board monitor whose registers are written back or compared, with a short
// read struck at each reading transfer of the command in turn: a run that answers 0 writes
// nothing the run without the fault does not write (but a register's own byte, as that run read
// it), and leaves out none of its writes.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/sim_host.h"
#include "tests/cli/cli_run.h"

namespace {
namespace TAVIK_UNITY_ID {

namespace sim = tavik::sim;
using tavik::test::run_cli_on;

// A data write as it went on the wire: bus, address and the bytes (register first).
using Write = std::tuple<int, uint16_t, std::vector<uint8_t>>;

struct Outcome {
    int status = 0;
    std::set<Write> writes;
    // A register as a read found it, in the form of its write: the offset written, then the bytes
    // answered. Writing back what a register really held changes nothing.
    std::set<Write> held;
    std::vector<size_t> reads;  // the transfers that read, by number
};

Outcome run_once(int32_t system, const char* name, const std::vector<std::string>& words,
                 const sim::I2cFault* fault, size_t k) {
    sim::SimScope scope;
    sim::Chassis box;
    EXPECT_TRUE(sim::build_chassis(scope.sim, system, box));
    scope.sim.clear_transfers();
    if (fault)
        scope.sim.strike_transfer(k, *fault);
    Outcome o;
    o.status = run_cli_on(name, words).status;
    const std::vector<sim::Transfer>& log = scope.sim.transfers();
    EXPECT_EQ(log.size(), scope.sim.transfer_count());
    for (size_t i = 0; i < log.size(); ++i) {
        const sim::Transfer& t = log[i];
        if (t.result < 0)
            continue;
        bool reads = false;
        for (const sim::WireMsg& m : t.msgs)
            reads = reads || (m.flags & 1);
        if (reads) {
            o.reads.push_back(i);
            if (t.msgs.size() == 2 && !(t.msgs[0].flags & 1) && (t.msgs[1].flags & 1)) {
                std::vector<uint8_t> image = t.msgs[0].bytes;
                image.insert(image.end(), t.msgs[1].bytes.begin(), t.msgs[1].bytes.end());
                o.held.insert({t.bus, t.msgs[1].addr, image});
            }
            continue;
        }
        for (const sim::WireMsg& m : t.msgs)
            if (m.bytes.size() >= 2)
                o.writes.insert({t.bus, m.addr, m.bytes});
    }
    // The CPLDs on the LPC bus, as bus -1: the port and the byte.
    EXPECT_EQ(scope.sim.port_accesses().size(), scope.sim.port_access_count());
    for (const sim::PortAccess& a : scope.sim.port_accesses())
        if (a.write)
            for (int b = 0; b < a.bits / 8; ++b)
                o.writes.insert(
                    {-1, static_cast<uint16_t>(a.port + b), {static_cast<uint8_t>(a.value >> (8 * b))}});
    return o;
}

std::string describe(const Write& w) {
    char text[32];
    std::string out = "bus " + std::to_string(std::get<0>(w));
    std::snprintf(text, sizeof text, " chip 0x%02x:", std::get<1>(w));
    out += text;
    for (uint8_t b : std::get<2>(w)) {
        std::snprintf(text, sizeof text, " %02x", b);
        out += text;
    }
    return out;
}

// One command line on one system; each is a test of its own, so that they run side by side.
struct Command {
    int32_t system;
    const char* name;
    std::vector<std::string> words;
};

void PrintTo(const Command& c, std::ostream* os) {
    *os << c.name;
    for (const std::string& w : c.words)
        *os << " " << w;
}

const Command k_commands[] = {
    // The open alone (default pins of the card CPLDs), a card CPLD's LED nibble and power bit,
    // the resets on the management CPLD.
    {SYS_ZM182, "ZM182", {"show", "devs"}},
    {SYS_ZM182, "ZM182", {"set_led", "/S03/STATUS", "red"}},
    {SYS_ZM182, "ZM182", {"set_power", "/S03", "off"}},
    {SYS_ZM182, "ZM182", {"bus_reset"}},
    {SYS_ZM182, "ZM182", {"reset_i2cx"}},
    {SYS_ZM181, "ZM181", {"show", "devs"}},
    // The fan modules' MCP23017: levels and directions of an LED, one pin, a whole chip.
    {SYS_ZM167, "TOLVEK_216", {"show", "devs"}},
    {SYS_ZM167, "TOLVEK_216", {"set_led", "/FAN1/FAN", "green"}},
    {SYS_ZM167, "TOLVEK_216", {"set_gpio", "/FAN1/LEDS_GP", "0.1", "0"}},
    {SYS_ZM167, "TOLVEK_216", {"init_gpio", "/FAN2/LEDS_GP"}},
    {SYS_ZM167, "TOLVEK_216", {"set_power", "/S03", "off"}},
    // A fan module's ADT7470 at full speed: its duty, 0xFF, is what a short read answers.
    {SYS_ZM167, "TOLVEK_216", {"set_fan", "/FAN1/FAN", "1", "100"}},
    {SYS_ZM167, "TOLVEK_216", {"set_fan", "all", "1", "100"}},
    // The board monitor's (ADM1024) start-up profile.
    {SYS_ZM132, "ZM128", {"show", "devs"}},
};

class ShortReadWriteBack : public ::testing::TestWithParam<Command> {};

TEST_P(ShortReadWriteBack, NothingReadShortIsWrittenBack) {
    const Command& c = GetParam();
    const Outcome clean = run_once(c.system, c.name, c.words, nullptr, 0);
    ASSERT_EQ(clean.status, 0);
    size_t shown = 0;
    for (size_t k : clean.reads) {
        sim::I2cFault f;
        f.kind = sim::I2cFault::short_read;
        f.keep = 0;
        const Outcome o = run_once(c.system, c.name, c.words, &f, k);
        if (o.status != 0)
            continue;
        for (const Write& w : o.writes)
            if (!clean.writes.count(w) && !clean.held.count(w) && shown++ < 20)
                ADD_FAILURE() << "transfer " << k << ": " << describe(w);
        for (const Write& w : clean.writes)
            if (!o.writes.count(w) && shown++ < 20)
                ADD_FAILURE() << "transfer " << k << ": missing " << describe(w);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ShortReadWriteBack, ::testing::ValuesIn(k_commands),
                         [](const ::testing::TestParamInfo<Command>& info) {
                             // "ZM182_set_led_S03_STATUS_red"
                             std::string name = info.param.name;
                             for (const std::string& w : info.param.words)
                                 for (char ch : " " + w) {
                                     if (std::isalnum(static_cast<unsigned char>(ch)))
                                         name += ch;
                                     else if (name.back() != '_')
                                         name += '_';
                                 }
                             return name;
                         });

}  // namespace TAVIK_UNITY_ID
}  // namespace
