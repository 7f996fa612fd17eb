// The chassis FRU listing "/config/chassis_fru" and the export lines of "/tmp/env_source":
// both written whole or not at all, never through a link planted at their paths, nothing
// run through a shell, and the boot password in no output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "access/fru/fru.h"
#include "common/log.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "tests/access/fru/fru_test_images.h"
#include "tests/common/debug_level.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::FruBlock;
using tavik::sim::FruBytes;
using tavik::sim::SimScope;

constexpr const char* kListing = "/config/chassis_fru";
constexpr const char* kEnv = "/tmp/env_source";

using tavik::test::DebugLevel;

// An environment variable for one test.
struct EnvVar {
    // Replaces a value that is already set. The destructor removes the variable and does not bring
    // an earlier value back, so use a name that nothing else needs.
    EnvVar(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~EnvVar() { unsetenv(name); }
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* name;
};

// Turns an image into the block array that the listing functions take. Count receives the number
// of blocks found; the vector itself always has FRU_MAX_BLOCKS entries, so callers must pass count
// along and not use its size.
std::vector<fru_block_fields> decode(const FruBytes& image, int32_t& count) {
    // The image goes to fru_com_init as a buffer from new[], and this helper does not delete it
    // after handing it over.
    auto* copy = new uint8_t[image.size()];
    std::copy(image.begin(), image.end(), copy);
    fru_ctx* ctx = nullptr;
    std::vector<fru_block_fields> blocks(FRU_MAX_BLOCKS);
    EXPECT_EQ(fru_com_init(&ctx, nullptr, nullptr, 0, 0, copy, static_cast<int32_t>(image.size()),
                           static_cast<int32_t>(image.size())),
              TAVIK_OK);
    // Must run before fru_close, while the context is still valid; the vector returned belongs to
    // the caller.
    EXPECT_EQ(fru_get_all_fields(ctx, &count, blocks.data()), TAVIK_OK);
    fru_close(ctx);
    return blocks;
}

// A board block (with the identifiers and a display text) and a boot block with a password.
FruBytes chassis_image(const std::string& display) {
    return tavik::sim::fru_own_image({fru_images::board("MT0001", 0x1A2, display), fru_images::boot()}, 2048);
}

// Creates the parent directories of both output files, so each test calls it before storing
// anything.
void add_dirs(SimScope& s) {
    s.sim.add_dir("/config");
    s.sim.add_dir("/tmp");
}

// Gives the whole content of a directory, so a comparison also reveals a leftover file under a
// name the test does not know.
std::vector<std::string> dir_names(const char* dir) {
    std::vector<std::string> names;
    tavik::host().list_dir(dir, names);
    return names;
}

TEST(FruChassisListing, WritesListingAndExportsAndPrintsThem) {
    SimScope s;
    add_dirs(s);
    int32_t count = 0;
    auto blocks = decode(chassis_image("Spine 7"), count);
    // Set before the call so that one known line can be looked for in the printed environment.
    EnvVar marker("TAVIK_LISTING_TEST", "present");

    CapturedOutput out;
    ASSERT_EQ(fru_store_chassis_fru(blocks.data(), count), TAVIK_OK);
    const std::string printed = out.out();

    // Four board fields are exported out of all that were decoded. The numbers are hexadecimal
    // without a prefix, as in the listing (0x1A2 becomes 1a2), and only the display text is
    // quoted.
    const std::string exports =
        "export HW_MGT_ID=1a2\n"
        "export HW_MGT_REV=2\n"
        "export SW_MGT_ID=51\n"
        "export SYS_DISPLAY='Spine 7'\n";
    EXPECT_EQ(s.sim.file(kEnv), exports);
    // Both blocks in full, numbered from 0, with an empty line before each heading and one after
    // the last block. The password line shows the mask.
    EXPECT_EQ(s.sim.file(kListing),
              "\n------ Block 0 ------\n"
              "-I- SN        : \"MT0001\"\n"
              "-I- PN        : \"ZM-1250-A1\"\n"
              "-I- REV       : \"A2\"\n"
              "-I- MFG_DATE  : 13051c\n"
              "-I- PROD_NAME : \"Leaf switch board\"\n"
              "-I- HW_MGT_ID : 1a2\n"
              "-I- HW_MGT_REV: 2\n"
              "-I- SW_MGT_ID : 51\n"
              "-I- SYS_DISPLAY: \"Spine 7\"\n"
              "\n------ Block 1 ------\n"
              "-I- MFG       : 0\n"
              "-I- DHCP      : 1\n"
              "-I- S1STATE   : 1\n"
              "-I- S2STATE   : 0\n"
              "-I- S1OSNAME  : \"onyx-1\"\n"
              "-I- S2OSNAME  : \"onyx-2\"\n"
              "-I- S1OSARGS  : \"console=ttyS0\"\n"
              "-I- S2OSARGS  : \"quiet\"\n"
              "-I- UBPASSWD  : \"********\"\n"
              "\n");
    // The export file as cat prints it, then the environment as env prints it.
    ASSERT_EQ(printed.rfind(exports, 0), 0u) << printed;
    // The line breaks on both sides make sure that a whole line matches, not a part of another
    // variable.
    EXPECT_NE(printed.find("\nTAVIK_LISTING_TEST=present\n"), std::string::npos);
    // Nothing ran through a shell or as a program, and no temporary file is left behind.
    EXPECT_TRUE(s.sim.shell_runs().empty());
    EXPECT_TRUE(s.sim.runs().empty());
    EXPECT_EQ(dir_names("/config"), std::vector<std::string>{"chassis_fru"});
    EXPECT_EQ(dir_names("/tmp"), std::vector<std::string>{"env_source"});

    // The listing once written stays: a second call changes nothing and prints nothing.
    s.sim.add_file(kEnv, "stale\n");
    CapturedOutput again;
    EXPECT_EQ(fru_store_chassis_fru(blocks.data(), count), TAVIK_OK);
    EXPECT_EQ(again.out(), "");
    EXPECT_EQ(s.sim.file(kEnv), "stale\n");
}

TEST(FruChassisListing, ShortIntegersCarryABlankInTheListing) {
    SimScope s;
    add_dirs(s);
    // Built by hand and not decoded from an image, with num_of_fields telling how many entries are
    // read.
    fru_block_fields block = {};
    block.num_of_fields = 1;
    snprintf(block.fields[0].name, sizeof(block.fields[0].name), "CAPICITY");
    block.fields[0].kind = FRU_VALUE_BE_SHORT;
    block.fields[0].value = 1600;
    CapturedOutput out;
    ASSERT_EQ(fru_store_chassis_fru(&block, 1), TAVIK_OK);
    // 1600 is printed in decimal, followed by the blank and then the line end.
    EXPECT_EQ(s.sim.file(kListing), "\n------ Block 0 ------\n-I- CAPICITY  : 1600 \n\n");
    // No identifier: the export file is started afresh and stays empty.
    EXPECT_TRUE(s.sim.exists(kEnv));
    EXPECT_EQ(s.sim.file(kEnv), "");
}

TEST(FruChassisListing, DisplayTextIsQuotedData) {
    struct Case {
        const char* display;
        const char* line;
    };
    // Within single quotes a shell expands nothing, so the second text stays literal. A quote
    // inside the text has to close the string, add an escaped quote and open it again: it's
    // becomes 'it'\''s'. An empty text still gets its pair of quotes.
    const Case cases[] = {
        {"Spine 7", "export SYS_DISPLAY='Spine 7'\n"},
        {"$(reboot) `id`", "export SYS_DISPLAY='$(reboot) `id`'\n"},
        {"it's; rm -rf", "export SYS_DISPLAY='it'\\''s; rm -rf'\n"},
        {"", "export SYS_DISPLAY=''\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        SimScope s;
        add_dirs(s);
        int32_t count = 0;
        auto blocks = decode(chassis_image(c.display), count);
        CapturedOutput out;
        ASSERT_EQ(fru_store_chassis_fru(blocks.data(), count), TAVIK_OK);
        const std::string env = s.sim.file(kEnv);
        // Guards the subtraction below, which would wrap around if the file were shorter than the
        // expected line.
        ASSERT_GE(env.size(), strlen(c.line));
        // SYS_DISPLAY is the last export, so comparing the end of the file is enough.
        EXPECT_EQ(env.substr(env.size() - strlen(c.line)), c.line);
        EXPECT_TRUE(s.sim.shell_runs().empty());
    }
}

TEST(FruChassisListing, NoFieldsCreatesNothing) {
    SimScope s;
    add_dirs(s);
    // Level 1 lets the error line through, which is then compared as a whole.
    DebugLevel errors(1);
    CapturedOutput out;
    // The empty input is refused before either file is created. An empty listing left behind would
    // count as already written and block later runs.
    EXPECT_EQ(fru_store_chassis_fru(nullptr, 0), TAVIK_ERROR);
    EXPECT_EQ(out.out(), "-E- tavik: No FRU fields were found !\n");
    EXPECT_FALSE(s.sim.exists(kListing));
    EXPECT_FALSE(s.sim.exists(kEnv));
    // So a later run with fields still writes the listing.
    int32_t count = 0;
    auto blocks = decode(chassis_image("x"), count);
    CapturedOutput again;
    EXPECT_EQ(fru_store_chassis_fru(blocks.data(), count), TAVIK_OK);
    EXPECT_TRUE(s.sim.exists(kListing));
}

TEST(FruChassisListing, PlantedLinksAreReplacedNotFollowed) {
    SimScope s;
    add_dirs(s);
    s.sim.add_file("/etc/shadow", "root:secret\n");
    s.sim.add_file("/etc/passwd", "root:x:0:0\n");
    s.sim.add_symlink(kEnv, "/etc/shadow");
    // A link at the listing path must not pass for a listing written earlier, or the call would
    // end early as a second call does and leave both links in place.
    s.sim.add_symlink(kListing, "/etc/passwd");
    int32_t count = 0;
    auto blocks = decode(chassis_image("Spine 7"), count);
    CapturedOutput out;
    ASSERT_EQ(fru_store_chassis_fru(blocks.data(), count), TAVIK_OK);
    // The link targets keep their content, so the new files took the place of the links instead of
    // being written through them.
    EXPECT_EQ(s.sim.file("/etc/shadow"), "root:secret\n");
    EXPECT_EQ(s.sim.file("/etc/passwd"), "root:x:0:0\n");
    EXPECT_FALSE(s.sim.is_symlink(kEnv));
    EXPECT_FALSE(s.sim.is_symlink(kListing));
    EXPECT_EQ(s.sim.file(kEnv).rfind("export HW_MGT_ID=1a2\n", 0), 0u);
    EXPECT_NE(s.sim.file(kListing).find("-I- SN        : \"MT0001\"\n"), std::string::npos);
}

TEST(FruChassisListing, UnwritableConfigLeavesNoPartialListing) {
    SimScope s;
    add_dirs(s);
    // Only /config refuses writes; /tmp stays writable, which matters for the last check.
    s.sim.set_read_only("/config");
    int32_t count = 0;
    auto blocks = decode(chassis_image("x"), count);
    DebugLevel errors(1);
    CapturedOutput out;
    EXPECT_EQ(fru_store_chassis_fru(blocks.data(), count), TAVIK_ERROR);
    EXPECT_NE(out.out().find("-E- tavik: Failed to create /config/chassis_fru"), std::string::npos);
    EXPECT_FALSE(s.sim.exists(kListing));
    // Covers temporary files too, not just the listing under its final name.
    EXPECT_TRUE(dir_names("/config").empty());
    // The export file could have been written, so its absence shows that a failed listing also
    // stops the exports.
    EXPECT_FALSE(s.sim.exists(kEnv));
}

// The password of the boot block reaches no output: not the printer, not the listing, not
// the export file, not the debug lines of the reader.
TEST(FruChassisListing, PasswordInNoOutput) {
    SimScope s;
    add_dirs(s);
    // The highest level used in these tests, set before decoding together with the capture, so
    // that the lines printed while reading the image are searched as well.
    DebugLevel all(3);
    CapturedOutput out;
    int32_t count = 0;
    auto blocks = decode(chassis_image("Spine 7"), count);
    fru_print_fields(blocks.data(), count);
    ASSERT_EQ(fru_store_chassis_fru(blocks.data(), count), TAVIK_OK);
    // Both streams are joined so that one search covers normal output and error output.
    const std::string printed = out.out() + out.err();
    EXPECT_EQ(printed.find(fru_images::kPassword), std::string::npos);
    // Shows that the password field was really printed; without this, the search above would also
    // succeed if the boot block had been skipped.
    EXPECT_NE(printed.find("UBPASSWD  : \"********\""), std::string::npos);
    EXPECT_EQ(s.sim.file(kListing).find(fru_images::kPassword), std::string::npos);
    EXPECT_EQ(s.sim.file(kEnv).find(fru_images::kPassword), std::string::npos);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
