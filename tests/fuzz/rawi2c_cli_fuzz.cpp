// libFuzzer target over rawi2c's command line: argument vectors made of the tool's command
// words and typical buses, addresses, offsets, widths, lengths, data and file names (or
// literal words), run through rawi2c_main on a fresh simulated host with two EEPROMs (one- and
// two-byte offsets) on bus 1 and an image file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rawi2c/rawi2c.h"
#include "sim/sim_host.h"
#include "tests/fuzz/argv_words.h"

namespace {

const std::vector<std::string> k_vocabulary = {
    "_read", "_write", "_write_crc8", "_read_fru", "_write_fru",
    // Buses and addresses.
    "0", "1", "2", "7", "-1", "99999999999", "0x50", "0x51", "80", "81", "0x7f", "0x80", "0x1ff",
    // Offsets, widths and lengths.
    "0x10", "0xff", "0xffff", "0x100000000", "3", "4", "5", "16", "32", "33", "64", "255", "256", "257",
    "4096", "8192", "8193", "-4", "",
    // Data and files.
    "0x12", "0x1234", "0x12345678", "0x123456789", "ff", "0xzz", "/tmp/fru.bin", "/tmp/out.bin",
    "/tmp/empty.bin", "/nonexistent/img", "/tmp"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tavik::sim::SimHost sim;
    tavik::ScopedHost guard(sim);
    sim.add_register_file(1, 0x50, 1, 256);
    sim.add_register_file(1, 0x51, 2, 4096);
    sim.add_file("/tmp/fru.bin", std::string(300, '\x5a'));
    sim.add_file("/tmp/empty.bin", "");
    tavik::fuzz::Argv args({"rawi2c"}, tavik::fuzz::words_of(data, size, k_vocabulary));
    rawi2c_main(args.argc(), args.argv());
    return 0;
}
