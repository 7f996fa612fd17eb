// libFuzzer target over the PRELLIX answer decoders: the first input byte is the length
// asked, the rest the bytes the chip answered. They go to the three decoders directly, and as
// a scripted chip's answer through prellix_read, with the caller's buffer exactly as long as
// asked so that a copy past it shows. Everything runs on the simulated host.

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "power/prellix.h"
#include "power/prellix_frames.h"
#include "sim/chips/scripted_chip.h"
#include "sim/sim_host.h"
#include "tests/common/small_tree.h"

namespace {

constexpr int kBus = 9;
constexpr uint8_t kAddr = 0x7f;

struct Prellix : tavik::test::SmallTree {
    Prellix() : guard(sim) {
        sim.add_chip(kBus, kAddr, chip);
        place_i2c(dev, kBus, kAddr);
        dev.dev_info.type = PRELLIX;
        dev.width = 1;
        dev.mfile = &stream;
    }
    tavik::sim::SimHost sim;
    tavik::ScopedHost guard;
    bus_stream stream{-1};
    std::shared_ptr<tavik::sim::ScriptedChip> chip = std::make_shared<tavik::sim::ScriptedChip>();
    i2c_dev dev;
};

Prellix& prellix() {
    static Prellix p;
    return p;
}

// A count is never more than was asked, a block holds or the caller has room for.
void check_count(int32_t count, uint32_t asked) {
    if (count < 0 || static_cast<uint32_t>(count) > std::min(asked, PRELLIX_MAX_DATA))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint32_t asked = data[0];
    const std::vector<uint8_t> answer(data + 1, data + size);
    prellix_crc_check crc{};

    // The read answer into a buffer of exactly the bytes asked.
    {
        auto out = std::make_unique<uint8_t[]>(asked);
        int32_t count = 0;
        if (prellix_decode_read_answer(answer.data(), answer.size(), asked, out.get(), asked, &count, &crc) ==
            TAVIK_OK)
            check_count(count, asked);
    }
    {
        uint8_t out[4] = {};
        prellix_decode_status_answer(answer.data(), answer.size(), 1 + asked % 4, out, sizeof out, &crc);
    }
    {
        uint32_t count = 0;
        uint8_t bitmap[PRELLIX_BITMAP_BYTES] = {};
        if (prellix_decode_dirty_answer(answer.data(), answer.size(), &count, bitmap, &crc) == TAVIK_OK) {
            uint32_t bits = 0;
            for (uint8_t b : bitmap)
                bits += static_cast<uint32_t>(std::bitset<8>(b).count());
            if (bits != count)
                std::abort();
        }
    }

    // The same answer read from the chip after a block read request.
    Prellix& p = prellix();
    p.chip->answers = {answer};
    p.chip->commands.clear();
    p.chip->read_lengths.clear();
    p.chip->reads = 0;
    auto out = std::make_unique<uint8_t[]>(asked);
    int32_t count = 0;
    if (prellix_read(&p.dev, 3, asked, &count, out.get()) == TAVIK_OK)
        check_count(count, asked);
    p.sim.clear_transfers();
    return 0;
}
