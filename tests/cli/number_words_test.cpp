// Number words of the commands taken only in full, on simulated chassis: a word with a leading
// blank or sign, or a CPLD number, mode, register or value past one byte, gets the command's
// bad-number line and status 1, and the run asks no more of the bus than the open does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/cli/sim_cli.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::test::CliResult;
using tavik::test::SimCli;

// One number word of a command: `words` with "#" where the number goes, and the refusal with "#"
// where the word is shown.
struct Slot {
    const char* system;
    std::vector<std::string> words;
    std::string refusal;
    bool byte;  // read as one byte, 0 to 0xFF
};

std::vector<std::string> with_word(std::vector<std::string> words, const std::string& word) {
    for (std::string& w : words)
        if (w == "#")
            w = word;
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words)
        line += (line.empty() ? "\"" : " \"") + w + "\"";
    return line;
}

TEST(CliNumberWords, OnlyWholeNumbersAreTaken) {
    const Slot slots[] = {
        {"TOLVEK_648",
         {"set_gpio", "/FAN1/LEDS_GP", "0.1", "#"},
         "-E- tavik: Illegal Gpio pin value \"#\", it must be 0 or 1\n",
         false},
        {"ZM182",
         {"set_fan", "/FAN1", "#", "50"},
         "-E- tavik: Illegal Teach number \"#\", it must be between 1 and 6.\n",
         false},
        {"ZM182",
         {"set_fan", "all", "1", "#"},
         "-E- tavik: Illegal power percent \"#\", it must be between 1 and 100.\n",
         false},
        {"ZM171", {"show", "cpld_pn", "#"}, "-E- tavik: Illegal cpld number\n", true},
        {"ZM171", {"get_cpld", "/CPLD_TOR", "#"}, "-E- tavik: Illegal register address\n", true},
        {"ZM171", {"set_cpld", "/CPLD_TOR", "#", "1"}, "-E- tavik: Illegal register address\n", true},
        {"ZM171", {"set_cpld", "/CPLD_TOR", "0x34", "#"}, "-E- tavik: Illegal cpld register value\n", true},
        {"ZM171", {"set_cpld_upgrade", "#", "1"}, "-E- tavik: Illegal cpld number\n", true},
        {"ZM171", {"set_cpld_upgrade", "1", "#"}, "-E- tavik: Illegal mode type\n", true},
    };
    // Each would pass as 1 or 0 if blanks and signs were skipped; the last is 1 past 2^64 as
    // strtoull wraps a negative number.
    const std::vector<std::string> signed_words = {" 1", "\t1",  "1 ",   "+1",   "-1",
                                                   "-0", "+0x1", " 0x1", "0x+1", "-18446744073709551615"};
    // A byte's word above 0xFF, which would be cut to its low bits: CPLD 1, mode 0 or 1.
    const std::vector<std::string> past_a_byte = {"256",   "257",        "0x100",
                                                  "0x1FF", "4294967297", "0x100000001"};

    // The slots of one system follow each other: one chassis at a time holds the host.
    std::unique_ptr<SimCli> box;
    for (const Slot& slot : slots) {
        if (!box || box->system != slot.system) {
            box.reset();
            box = std::make_unique<SimCli>(slot.system);
        }
        // What the open asks of the bus: a word refused today, checked before any device.
        box->s.sim.clear_transfers();
        const CliResult plain = box->run(with_word(slot.words, "x"));
        ASSERT_EQ(plain.status, 1) << joined(slot.words) << "\n" << plain.out;
        const size_t open_transfers = box->s.sim.transfer_count();

        std::vector<std::string> words = signed_words;
        if (slot.byte)
            words.insert(words.end(), past_a_byte.begin(), past_a_byte.end());
        for (const std::string& word : words) {
            const std::vector<std::string> line = with_word(slot.words, word);
            SCOPED_TRACE(joined(line));
            std::string refusal = slot.refusal;
            if (const size_t at = refusal.find('#'); at != std::string::npos)
                refusal.replace(at, 1, word);
            box->s.sim.clear_transfers();
            const CliResult r = box->run(line);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, refusal);
            EXPECT_EQ(box->s.sim.transfer_count(), open_transfers);
        }
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
