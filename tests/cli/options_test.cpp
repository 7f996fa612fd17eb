// tavik's option words: what each sets, the words that take an argument, and the ones refused.

#include "cli/options.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "api/mi_handle.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

// Feeds command lines to cli_parse_options and checks its result, the option fields it fills, the
// index of the command word and the text it prints. parse() builds a fresh argv for each command
// line, scans it with the output captured and hands back a Parsed that outlives the words. Two
// tables cover the options that decide the open flags and the words that are refused. The other
// tests cover switches and values, the process-wide ignore_powered setting and the options that
// end the scan early. No bus or chassis is set up, as only the scan runs.
struct Parsed {
    int result;
    // Index in argv of the first word after the options; argv[0] is the program name, so the first
    // word of a test is index 1.
    int next;
    // Its numbers stay valid after parse(), but main_path, second_path and module are null there;
    // read the string copies below instead.
    cli_options opt;
    std::string out;
    int ignore_powered;  // the process setting right after the scan
    // The option's pointers point into the words, which are gone after parse().
    std::string main_path;
    std::string module;
};

// Takes the words by value because argv needs writable, null-terminated strings that stay put
// during the scan. The program name goes in first, before any pointer is taken, since an insertion
// afterwards would move the strings.
Parsed parse(std::vector<std::string> words) {
    tavik::test::DebugLevel level(0);
    words.insert(words.begin(), "tavik");
    std::vector<char*> argv;
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    // Ends argv with a null pointer as main() gets it; the count passed below leaves this entry
    // out.
    argv.push_back(nullptr);
    Parsed p{};
    tavik::sim::CapturedOutput capture;
    p.result = cli_parse_options(int(argv.size()) - 1, argv.data(), p.opt, p.next);
    p.out = capture.out();
    p.ignore_powered = g_tavik_dbg.ignore_powered;
    // Copies the paths while the words still exist; an option that was not given becomes an empty
    // string.
    p.main_path = p.opt.main_path ? p.opt.main_path : "";
    p.module = p.opt.module ? p.opt.module : "";
    // Cleared so that no test can follow a pointer into the words destroyed on return.
    p.opt.main_path = p.opt.second_path = p.opt.module = nullptr;
    return p;
}

// The flags are compared for equality, so a row also fails when an option sets a bit it should
// not. A row with 0 says that the option leaves the open flags alone, even if it sets another
// field.
struct FlagCase {
    std::vector<std::string> words;
    int32_t flags;
};

// Each row is scanned with "show" behind it, which also proves how many words the option takes.
// Thus -sys_type takes no argument, and a count of -1 after -ignore_modules takes no names.
TEST(CliOptions, EachOpenFlagOption) {
    // clang-format off
    const FlagCase cases[] = {
        {{"-without_modules"},     MI_OPEN_WITHOUT_MODULES},
        {{"--without_modules"},    MI_OPEN_WITHOUT_MODULES},
        {{"-no_fru_detect"},       MI_OPEN_NO_FRU_DETECT},
        {{"-st", "tolvek_leaf"},   MI_OPEN_SINGLE_BOARD},
        {{"-ha_run"},              MI_OPEN_WITHOUT_MODULES | MI_OPEN_HA},
        {{"-use_int"},             MI_OPEN_USE_INT},
        {{"--use-int"},            MI_OPEN_USE_INT},
        {{"--master-mode-force"},  MI_OPEN_MASTER_MODE},
        {{"--dryrun"},             MI_OPEN_DRY_RUN},
        {{"-sys_type"},            MI_OPEN_GIVEN_SYS_TYPE},
        {{"--sys_type"},           MI_OPEN_GIVEN_SYS_TYPE},
        {{"-prod_mode"},           0x200},
        {{"--prod_mode"},          0x200},
        {{"-refresh"},             0},
        {{"-reset_switches"},      0},
        {{"--debug-int"},          0},
        {{"--dontclose"},          0},
        {{"--initdpt"},            0},
        {{"--sleep-time", "5"},    0},
        {{"-pd", "/dev/i2c-3"},    0},
        {{"-d", "/dev/i2c-4"},     0},
        {{"-m", "/L01"},           0},
        {{"-s", "dravin"},         0},
        {{"-ignore_modules", "2", "L01", "S01"}, 0},
        {{"-ignore_modules", "-1"}, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> words = c.words;
        words.push_back("show");
        Parsed p = parse(words);
        EXPECT_EQ(p.result, CLI_GO_ON) << c.words[0] << "\n" << p.out;
        EXPECT_EQ(p.opt.flags, c.flags) << c.words[0];
        // The program name shifts the words by one, so the last of them sits at index
        // words.size(). For "-m /L01 show" that is 3, the place of "show".
        EXPECT_EQ(p.next, int(words.size()))
            << c.words[0] << ": the command word is the one after the options";
    }
}

// Covers what the flag table cannot see: the fields set beside the flags. System names are matched
// whatever their case, as the mixed spellings here show.
TEST(CliOptions, SwitchesAndValues) {
    Parsed p = parse({"-refresh", "-reset_switches", "--debug-int", "--dontclose", "-ha_run", "-d",
                      "/dev/i2c-4", "-m", "/L01", "-s", "DRAVIN", "show"});
    ASSERT_EQ(p.result, CLI_GO_ON);
    EXPECT_EQ(p.opt.refresh, 1);
    EXPECT_EQ(p.opt.reset_switches, 1);
    EXPECT_EQ(p.opt.debug_int, 1);
    EXPECT_EQ(p.opt.dont_close, 1);
    EXPECT_EQ(p.opt.ha_run, 1);
    EXPECT_EQ(p.opt.without_modules, 0) << "-ha_run opens without modules but is not -without_modules";
    EXPECT_EQ(p.main_path, "/dev/i2c-4");
    EXPECT_EQ(p.module, "/L01");
    EXPECT_EQ(p.opt.system_type, 8);
    EXPECT_EQ(p.opt.system_given, 1);

    // A board type given with -st lands in the same system_type field as -s, but is marked by
    // subsystem_given instead of system_given.
    Parsed st = parse({"-st", "Tolvek_Spine2", "show"});
    EXPECT_EQ(st.opt.system_type, 81);
    EXPECT_EQ(st.opt.subsystem_given, 1);
    EXPECT_EQ(parse({"-s", "talvorn", "x"}).opt.system_type, 54);
    EXPECT_EQ(parse({"-s", "VESPIN_100G", "x"}).opt.system_type, 64);
    EXPECT_EQ(parse({"show"}).opt.system_type, 65) << "without -s the system is detected";

    // The count may be written in hex. With 0x2 at index 2, the names are at 3 and 4, which leaves
    // "show" at 5; the message is printed, yet the scan goes on.
    Parsed ign = parse({"-ignore_modules", "0x2", "-a", "-b", "show"});
    EXPECT_EQ(ign.result, CLI_GO_ON);
    EXPECT_EQ(ign.next, 5) << "the names are taken even when they look like options";
    EXPECT_EQ(ign.out, "-E- The ignored modules feature is not supported on this version\n");
}

TEST(CliOptions, IgnorePoweredSetsTheProcessSetting) {
    Parsed p = parse({"-ignore_powered", "show"});
    EXPECT_EQ(p.result, CLI_GO_ON);
    EXPECT_EQ(p.ignore_powered, 1);
    // Scanned after a run that set it to 1, so this also shows that the setting does not leak into
    // the next parse().
    EXPECT_EQ(parse({"show"}).ignore_powered, 0);
    EXPECT_EQ(
        p.out,
        "-W- This mode is only for debugging purpose, it may stick the I2C bus, please avoid using it.\n");
}

// Each refusal gives result 1 and exactly one message. The -ignore_modules rows separate a bad
// number from a good one with too few names behind it: 2147483648 does not fit an int and is a bad
// number, while 2147483647 fits and fails only because one name follows.
TEST(CliOptions, RefusedWords) {
    struct Case {
        std::vector<std::string> words;
        const char* out;
    };
    // clang-format off
    const Case cases[] = {
        {{"-master_mode", "show"},  "-E- tavik: invalid option: -master_mode\n"},
        {{"-H", "show"},            "-E- tavik: invalid option: -H\n"},
        {{"-x"},                    "-E- tavik: invalid option: -x\n"},
        {{"-d"},                    "-E- tavik: option requires an argument  : -d\n"},
        {{"-no_fru_detect", "-s"},  "-E- tavik: option requires an argument  : -s\n"},
        {{"--sleep-time"},          "-E- tavik: option requires an argument  : --sleep-time\n"},
        {{"-ignore_modules"},       "-E- tavik: option requires an argument  : -ignore_modules\n"},
        {{"-s", "TOLVEK", "show"},  "-E- tavik: invalid switch system name : TOLVEK\n"},
        {{"-st", "ZM999", "show"},  "-E- tavik: invalid subsystem type : ZM999\n"},
        {{"-ignore_modules", "2x", "a", "b"},
         "-E- tavik: You need to specify the number of the ignored modules after -ignore_modules, \"2x\" is not a valid number\n"},
        {{"-ignore_modules", "3", "a", "b"},
         "-E- tavik: You need to specify 3 ignored modules as you already asked.\n"},
        {{"-ignore_modules", "99999999999", "a"},
         "-E- tavik: You need to specify the number of the ignored modules after -ignore_modules, \"99999999999\" is not a valid number\n"},
        {{"-ignore_modules", "2147483648", "a"},
         "-E- tavik: You need to specify the number of the ignored modules after -ignore_modules, \"2147483648\" is not a valid number\n"},
        {{"-ignore_modules", "2147483647", "a"},
         "-E- tavik: You need to specify 2147483647 ignored modules as you already asked.\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        Parsed p = parse(c.words);
        EXPECT_EQ(p.result, 1) << c.words[0];
        EXPECT_EQ(p.out, c.out);
    }
}

// The words behind -v and -h include unknown options, which would give result 1 if the scan
// reached them. Result 0 shows that it stopped first.
TEST(CliOptions, HelpAndVersionEndTheScanAtOnce) {
    Parsed v = parse({"-v", "-x", "show"});
    EXPECT_EQ(v.result, 0);
    // The whole output must match, so an extra error line fails too. The day may start with a
    // blank because the compiler's date pads days below 10.
    EXPECT_TRUE(std::regex_match(
        v.out,
        std::regex(
            "tavik 1\\.0\\.0, built on [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << v.out;
    // An option before -h is still taken without complaint; only the start of the help text is
    // compared.
    Parsed h = parse({"-no_fru_detect", "-h", "-bogus"});
    EXPECT_EQ(h.result, 0);
    EXPECT_EQ(h.out.rfind("\nUsage:\ntavik <command> [parameters...]\n\nSwitch summary:\n", 0), 0u) << h.out;
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
