// The firmware burn of a supply or battery unit on the simulated unit's in-system programming
// (the messages on the wire, chunks, pauses and status retries, refusals), and the switch
// ASICs' version registers with their decoders.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "access/device/dev_firmware.h"
#include "access/device/dev_readings.h"
#include "common/enums.h"
#include "sim/chips/asic_space.h"
#include "sim/chips/pmbus_supply.h"
#include "sim/chips/smbus_chip.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::PmbusSupply;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;
using Bytes = std::vector<uint8_t>;

// Checks firmware burning and version reading by comparing what reached the simulated bus with
// expected bytes, counts and pauses. A successful burn sends a start message, the image in chunks
// of up to 16 bytes and an exit message, and reads a status after each of them. BurnBench sets up
// an image file and a supply model for that, and AsicBench sets up version registers and a device
// to read them through. A bench owns its simulation, so the transfer log starts empty for each
// case and exact counts can be compared.
constexpr int kBus = 4;
constexpr uint8_t kUnit = 0x58;
constexpr const char* kImagePath = "/images/psu.bin";

// Builds the expected bytes for a message that starts with its register. The checksum covers
// address, register and data, but the result leaves out the first two, because the builders return
// what follows the register. For {0xFA, 0x00} at 0x58 it runs over B0 FA 00, and the result is 00
// and the checksum. The message must not be empty, since begin() + 1 would then lie past its end.
Bytes with_pec(uint8_t addr, const Bytes& message) {
    Bytes wire(message.size() + 1);
    // The 7-bit address moves up one place and leaves the write bit clear: 0x58 becomes 0xB0.
    wire[0] = static_cast<uint8_t>(addr << 1);
    std::copy(message.begin(), message.end(), wire.begin() + 1);
    Bytes out(message.begin() + 1, message.end());
    out.push_back(tavik::sim::smbus_pec(wire));
    return out;
}

TEST(IspMessages, BytesAfterTheRegister) {
    // The checksum is written out here and not taken from with_pec, so this check does not depend
    // on the helper.
    EXPECT_EQ(isp_mode_msg(kUnit, true), (Bytes{0x01, 0x7B})) << "PEC over B0 FA 01";
    EXPECT_EQ(isp_mode_msg(kUnit, false), with_pec(kUnit, {0xFA, 0x00}));
    EXPECT_EQ(isp_mode_msg(0x59, true), with_pec(0x59, {0xFA, 0x01}));
    const uint8_t data[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    EXPECT_EQ(isp_download_msg(kUnit, 0x00010210, data, 5),
              with_pec(kUnit, {0xFB, 0x00, 0x01, 0x02, 0x10, 0xDE, 0xAD, 0xBE, 0xEF, 0x01}))
        << "offset most significant byte first";
    uint8_t big[20] = {};
    // Four offset bytes, 16 data bytes and the checksum make 21. The other 4 of the 20 bytes are
    // cut off without an error, so the caller has to split the image and advance the offset
    // itself.
    EXPECT_EQ(isp_download_msg(kUnit, 0, big, 20).size(), 4u + 16u + 1u) << "a chunk is at most 16 bytes";
}

struct BurnBench {
    explicit BurnBench(size_t image_size) {
        // The bytes run 3, 10, 17 and so on, cut to 8 bits. As 7 is odd, the first 256 are all
        // different, so a chunk stored at the wrong offset shows up when the images are compared.
        // A size of 0 gives an empty file.
        for (size_t i = 0; i < image_size; ++i)
            image.push_back(static_cast<char>(i * 7 + 3));
        s.sim.add_dir("/images");
        s.sim.add_file(kImagePath, image);
        unit = std::make_shared<PmbusSupply>();
        s.sim.add_chip(kBus, kUnit, unit);
    }
    // Calls the burn function directly, without the device gate. The 64 is the number of image
    // bytes between two 50 ms pauses, as the 64 and 70 byte cases below show.
    tavik_status burn() {
        DebugLevel quiet(0);
        return burn_bbu_psu_acbel(kBus, kUnit, 64, kImagePath);
    }
    // The chunks the unit took, as (offset, length).
    std::vector<std::pair<uint32_t, size_t>> chunks() const {
        std::vector<std::pair<uint32_t, size_t>> out;
        for (const auto& t : s.sim.transfers()) {
            const Bytes& b = t.msgs[0].bytes;
            // Register, four offset bytes and checksum take 6 bytes, so a chunk with data is
            // longer than that and the rest is its length: 10 bytes on the wire carry 4. Failed
            // transfers are left out, but a chunk that was sent and then refused through the
            // status still counts.
            if (t.result > 0 && t.msgs.size() == 1 && b.size() > 6 && b[0] == 0xFB)
                out.push_back(
                    {uint32_t(b[1]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 8 | b[4], b.size() - 6});
        }
        return out;
    }
    SimScope s;
    std::string image;
    std::shared_ptr<PmbusSupply> unit;
};

TEST(FwBurn, ChunksTransfersAndPauses) {
    // A step takes two transfers, the message and the status read. For 20 bytes that is start, two
    // chunks and exit, 4 x 2 = 8; for 70 bytes it is 7 x 2 = 14. The pauses are in microseconds: 1
    // s first, 10 s last, and 50 ms once 64 bytes are out. The 64 byte image has that pause
    // although no chunk follows, and the 6 byte tail of the 70 byte image adds none.
    const struct {
        size_t size;
        std::vector<std::pair<uint32_t, size_t>> chunks;
        size_t transfers;
        std::vector<uint64_t> sleeps;
    } cases[] = {
        {20, {{0, 16}, {16, 4}}, 8, {1000000, 10000000}},
        {64, {{0, 16}, {16, 16}, {32, 16}, {48, 16}}, 12, {1000000, 50000, 10000000}},
        {70, {{0, 16}, {16, 16}, {32, 16}, {48, 16}, {64, 6}}, 14, {1000000, 50000, 10000000}},
        {5, {{0, 5}}, 6, {1000000, 10000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        BurnBench b(c.size);
        ASSERT_EQ(b.burn(), TAVIK_OK);
        EXPECT_EQ(b.chunks(), c.chunks);
        EXPECT_EQ(b.s.sim.transfer_count(), c.transfers);
        EXPECT_EQ(b.s.sim.sleeps_us(), c.sleeps);
        EXPECT_EQ(b.unit->isp_image(), Bytes(b.image.begin(), b.image.end()));
        EXPECT_EQ(b.unit->isp_starts(), 1);
        EXPECT_EQ(b.unit->isp_exits(), 1);
        EXPECT_EQ(b.unit->pec_errors(), 0);
        // The log keeps the register byte, so 0xFA stands before the two bytes that isp_mode_msg
        // returns.
        const auto& first = b.s.sim.transfers().front();
        EXPECT_EQ(first.msgs[0].bytes, (Bytes{0xFA, 0x01, 0x7B}));
    }
}

TEST(FwBurn, UnitStatusAnswers) {
    const uint8_t busy = 0x36, ok = 0x30;
    // The image of 20 bytes has two chunks, so a full script holds the start answers, two chunk
    // answers and one exit answer. In the first case five busy answers and one ok use up six
    // starts: a retry sends the start message again and does not just repeat the status read.
    const struct {
        const char* what;
        Bytes script;  // status reads in order: start attempts, chunks, exit
        tavik_status rc;
        int starts;
        size_t chunks;
    } cases[] = {
        {"busy five times, then ready", {busy, busy, busy, busy, busy, ok, ok, ok, 0x51}, TAVIK_OK, 6, 2},
        {"busy six times", {busy, busy, busy, busy, busy, busy}, TAVIK_CR_ERROR, 6, 0},
        {"a chunk refused", {ok, busy}, TAVIK_CR_ERROR, 1, 1},
        {"ready on exit counts as done", {ok, ok, ok, ok}, TAVIK_OK, 1, 2},
        {"any other status on exit", {ok, ok, ok, 0x45}, TAVIK_CR_ERROR, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BurnBench b(20);
        b.unit->set_isp_status_script(c.script);
        // The retries belong to the start alone: a busy answer to the first chunk ends the burn
        // with one chunk sent. The exit passes with 0x51 or 0x30 and fails with 0x45.
        EXPECT_EQ(b.burn(), c.rc);
        EXPECT_EQ(b.unit->isp_starts(), c.starts);
        EXPECT_EQ(b.chunks().size(), c.chunks);
    }
}

TEST(FwBurn, FailedTransfersAndRefusedImages) {
    {
        SCOPED_TRACE("the unit does not answer");
        BurnBench b(20);
        b.s.sim.fail_forever(kBus, kUnit);
        EXPECT_EQ(b.burn(), TAVIK_CR_ERROR);
        // A start that fails on the bus is not followed by a status read, so six attempts are six
        // transfers and not twelve.
        EXPECT_EQ(b.s.sim.transfer_count(), 6u) << "six attempts of the start";
        // The 1 s pause belongs after an accepted start, and failed attempts follow one another
        // without a pause.
        EXPECT_TRUE(b.s.sim.sleeps_us().empty());
    }
    {
        SCOPED_TRACE("a chunk that is not taken ends the burn before the exit");
        BurnBench b(40);
        // The fault is tied to register 0xFB, so the start message gets through and a chunk is
        // hit. The 40 bytes would make chunks of 16, 16 and 8; one is taken before the failure,
        // and the failed one is not sent again.
        b.s.sim.add_fault(kBus, kUnit, {tavik::sim::I2cFault::fail, EIO, 0xFB, 1, 1});
        EXPECT_EQ(b.burn(), TAVIK_CR_ERROR);
        EXPECT_EQ(b.unit->isp_exits(), 0);
        EXPECT_EQ(b.chunks().size(), 1u);
    }
    // The image is read and checked before the start message goes out, so an unusable file costs
    // no transfer and leaves the unit out of programming mode. The bench already makes the file
    // empty; the other cases remove it or pass its directory.
    for (const char* what : {"empty", "missing", "directory"}) {
        SCOPED_TRACE(what);
        BurnBench b(0);
        if (std::string(what) == "missing")
            b.s.sim.remove_path(kImagePath);
        DebugLevel quiet(0);
        const char* path = std::string(what) == "directory" ? "/images" : kImagePath;
        EXPECT_EQ(burn_bbu_psu_acbel(kBus, kUnit, 64, path), TAVIK_BAD_PARAMS);
        EXPECT_EQ(b.s.sim.transfer_count(), 0u);
    }
}

TEST(FwBurn, DeviceGate) {
    BurnBench b(20);
    tavik::test::SmallTree tree;
    // The burn goes to the companion: vpd carries the bus and address of the simulated unit, while
    // supply is given neither.
    i2c_dev vpd, supply;
    tree.place_i2c(vpd, kBus, kUnit);
    vpd.dev_info.type = PMBUS_PS_VPD;
    vpd.dev_info.bus_id = kBus;
    vpd.dev_info.slave_addr = kUnit;
    supply.dev_info.type = PMBUS_PS_BBU;
    supply.parent_subsystem = &tree.module;
    DebugLevel quiet(0);
    EXPECT_EQ(id_dev_fw_burn(&supply, kImagePath), TAVIK_UNSUPPORTED_DEV) << "no firmware companion";
    supply.companion = &vpd;
    ASSERT_EQ(id_dev_fw_burn(&supply, kImagePath), TAVIK_OK);
    EXPECT_EQ(b.unit->isp_image().size(), 20u);
    // The companion is still attached and the unit still answers, so the type alone causes this
    // refusal.
    supply.dev_info.type = PMBUS_PS_FAN;
    EXPECT_EQ(id_dev_fw_burn(&supply, kImagePath), TAVIK_UNSUPPORTED_DEV) << "only 57 and 58 are burnt";
    EXPECT_EQ(id_dev_fw_burn(nullptr, kImagePath), TAVIK_BAD_PARAMS);
}

// A dry run reads the image as the burn does and refuses what the burn refuses; with an image
// it can read it says what it would burn and sends the unit nothing.
TEST(FwBurn, DryRunReadsTheImageAndSendsNothing) {
    for (const char* what : {"an image", "empty", "missing", "directory"}) {
        SCOPED_TRACE(what);
        BurnBench b(std::string(what) == "empty" ? 0 : 20);
        if (std::string(what) == "missing")
            b.s.sim.remove_path(kImagePath);
        const char* path = std::string(what) == "directory" ? "/images" : kImagePath;
        tavik::test::SmallTree tree;
        // Turns a burn through id_dev_fw_burn into a dry run. The flag sits on the tree's root and
        // not on the device, so the supply has to be linked to the tree before the call.
        tree.root.status.no_hw = 1;
        i2c_dev vpd, supply;
        tree.place_i2c(vpd, kBus, kUnit);
        vpd.dev_info.type = PMBUS_PS_VPD;
        vpd.dev_info.bus_id = kBus;
        vpd.dev_info.slave_addr = kUnit;
        // The path that the dry run prints as its target. The array has to live until the call has
        // returned.
        char name[] = "/PS1/power-mon";
        supply.hier_name = name;
        supply.dev_info.type = PMBUS_PS_BBU;
        supply.parent_subsystem = &tree.module;
        supply.companion = &vpd;
        DebugLevel quiet(0);
        tavik::sim::CapturedOutput capture;
        const tavik_status dry = id_dev_fw_burn(&supply, path);
        // Copied before the direct burn further down, so that nothing it prints can end up in the
        // text compared here.
        const std::string out = capture.out();
        EXPECT_EQ(b.s.sim.transfer_count(), 0u);
        EXPECT_EQ(b.unit->isp_starts(), 0);
        if (std::string(what) == "an image") {
            EXPECT_EQ(dry, TAVIK_OK);
            EXPECT_EQ(out, "-I- dry run: would burn /images/psu.bin into /PS1/power-mon\n");
        } else {
            EXPECT_EQ(dry, TAVIK_BAD_PARAMS);
            EXPECT_EQ(out, "");
            // This function takes no device and so knows nothing of no_hw. It is called for the
            // refused images alone, because with a readable one it would really burn.
            EXPECT_EQ(burn_bbu_psu_acbel(kBus, kUnit, 64, path), dry) << "as the burn refuses it";
        }
    }
}

TEST(AsicVersions, DecodersOfTheRegisterImages) {
    // Big-endian 16-bit values: 00 0D is 13, 00 14 is 20 and 07 D0 is 2000. The second pair is not
    // part of the version.
    const uint8_t fw[8] = {0x00, 0x0D, 0x00, 0x00, 0x00, 0x14, 0x07, 0xD0};
    const asic_fw_words v = decode_fw_ver(fw);
    EXPECT_EQ(v.word[0], 13);
    EXPECT_EQ(v.word[1], 20);
    EXPECT_EQ(v.word[2], 2000);
    // The leading 0xAA must not appear in the result; the version is the three bytes after it.
    const uint8_t zr3[4] = {0xAA, 0x04, 0x11, 0x2F};
    const asic_fw_words z = decode_zr3_fw_ver(zr3);
    EXPECT_EQ(z.word[0], 0x04);
    EXPECT_EQ(z.word[1], 0x11);
    EXPECT_EQ(z.word[2], 0x2F);
    // The upper halves are filled with FF, so a decoder that took the wrong half of a word would
    // return 65535.
    const uint8_t fit[16] = {0xFF, 0xFF, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x04,
                             0xFF, 0xFF, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x03};
    const asic_fw_words f = decode_fit_min_ver(fit);
    EXPECT_EQ((std::vector<uint16_t>{f.word[0], f.word[1], f.word[2], f.word[3]}),
              (std::vector<uint16_t>{1, 2, 3, 4}))
        << "low halves of words 0, 2, 3, 1";
}

struct AsicBench {
    explicit AsicBench(uint32_t type) {
        space = std::make_shared<tavik::sim::AsicSpace>();
        // Two readers share these words. From 0x60040 the upper half of the first word and both
        // halves of the second give 13, 20 and 2000. From 0x60044 the same layout gives 20, 2 and
        // 3.
        space->set_words(0x60040, {0x000D0000, 0x001407D0, 0x00020003});
        // Taken as the low halves of words 0, 2, 3 and 1, these give the minimum FIT version 13,
        // 20, 1000, 1.
        space->set_words(0x600A0, {0x0000000D, 0x00000001, 0x00000014, 0x000003E8});
        s.sim.add_chip(kBus, 0x48, space);
        tree.place_i2c(dev, kBus, 0x48);
        dev.dev_info.type = type;
        dev.width = 4;
    }
    SimScope s;
    tavik::test::SmallTree tree;
    std::shared_ptr<tavik::sim::AsicSpace> space;
    i2c_dev dev;
};

TEST(AsicVersions, ReadersByType) {
    const struct {
        uint32_t type;
        uint16_t major, minor, sub;
    } cases[] = {{VLM, 13, 20, 2000}, {QD, 13, 20, 2000}, {ZR4, 13, 20, 2000}, {TESSELAR, 20, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        AsicBench b(c.type);
        fw_ver_info v{};
        ASSERT_EQ(id_get_fw_ver(&b.dev, &v), TAVIK_OK);
        EXPECT_EQ(v.dev, &b.dev);
        EXPECT_EQ(v.query_status, 0u);
        EXPECT_EQ(v.valid, 1u);
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.sub_minor, c.sub);
        ASSERT_EQ(b.s.sim.transfers().size(), 1u);
        // The offset goes out most significant byte first, so 0x60040 is 00 06 00 40. TESSELAR
        // starts one word later, at 0x60044.
        EXPECT_EQ(b.s.sim.transfers()[0].msgs[0].bytes,
                  (Bytes{0x00, 0x06, 0x00, uint8_t(c.type == TESSELAR ? 0x44 : 0x40)}))
            << "a 4-byte register offset";
    }
    {
        SCOPED_TRACE("a failed read is the record's status");
        AsicBench b(VLM);
        b.s.sim.fail_forever(kBus, 0x48);
        fw_ver_info v{};
        DebugLevel quiet(0);
        // The call itself succeeds although the read failed. A caller has to look at query_status
        // or valid before it uses the numbers, which stay 0 here.
        EXPECT_EQ(id_get_fw_ver(&b.dev, &v), TAVIK_OK);
        EXPECT_EQ(v.query_status, 1u);
        EXPECT_EQ(v.valid, 0u);
        EXPECT_EQ(v.major, 0);
    }
    {
        SCOPED_TRACE("no switch ASIC");
        AsicBench b(PEX8724);
        fw_ver_info v{};
        EXPECT_EQ(id_get_fw_ver(&b.dev, &v), TAVIK_UNSUPPORTED_DEV);
        EXPECT_EQ(b.s.sim.transfer_count(), 0u);
    }
    {
        SCOPED_TRACE("the minimum FIT version of the oldest ASIC only");
        AsicBench b(ZR4);
        fw_ver_info v{};
        ASSERT_EQ(id_get_fit_min_ver(&b.dev, &v), TAVIK_OK);
        EXPECT_EQ((std::vector<uint16_t>{v.major, v.minor, v.sub_minor, v.fourth}),
                  (std::vector<uint16_t>{13, 20, 1000, 1}));
        EXPECT_EQ(v.valid, 1u);
        AsicBench other(VLM);
        // The refusal code is not the one id_get_fw_ver gives for a type it does not serve, which
        // is TAVIK_UNSUPPORTED_DEV. A caller that handles both functions has to expect both codes.
        EXPECT_EQ(id_get_fit_min_ver(&other.dev, &v), TAVIK_UNSUPPORTED_SUBSYS);
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
