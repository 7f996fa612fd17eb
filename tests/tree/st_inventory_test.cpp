// The chassis FRU that the tree hands the management handle at open: from the system-image
// EEPROM (kept from detection or read now) or from the board's own FRU, with the verdicts
// of a bad or missing FRU; and a module's own FRU as the reports ask for it.
#include "tree/st_inventory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "sim/sim_host.h"
#include "tests/access/fru/fru_test_images.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;
using tavik::test::DebugLevel;

constexpr int kBus = 7;
constexpr uint8_t kAddr = 0x51;

// A powered board whose one device is its system-image EEPROM or its plain FRU EEPROM.
struct Board : tavik::test::SmallTree {
    explicit Board(const char* dev_name) {
        place_i2c(dev, kBus, kAddr);
        dev.width = 2;
        dev.dev_info.name = dev_name;
        dev.mfile = &stream;
        list[0] = &dev;
        module.i2c_devs_list = list;
        module.num_of_i2c_devs = 1;
        module.status.is_powered_on = 1;
    }
    SimScope s;
    bus_stream stream{-1};
    i2c_dev dev;
    i2c_dev* list[1] = {};
    fru_block_fields* blocks = nullptr;
    int32_t count = -1;
    int32_t fru_status = -1;
    ~Board() { fru_free_fields(&blocks); }
};

std::string field(const fru_block_fields* blocks, int32_t count, const char* name) {
    fru_field f = {};
    snprintf(f.name, sizeof(f.name), "%s", name);
    if (com_get_fru_field(&f, blocks, static_cast<uint32_t>(count)) != TAVIK_OK)
        return "<none>";
    return f.text;
}

TEST(SystemEeprom, KeptFieldsAreCopiedWithoutBusAccess) {
    Board b("SYS_IMG_GUID");
    fru_block_fields* kept = fru_alloc_fields(2);
    snprintf(kept[1].fields[0].name, sizeof(kept[1].fields[0].name), "SN");
    snprintf(kept[1].fields[0].text, sizeof(kept[1].fields[0].text), "CHASSIS-7");
    kept[1].num_of_fields = 1;
    b.module.sys_fru_fields = kept;
    b.module.num_of_sys_fru_fields = 2;

    ASSERT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, &b.fru_status), TAVIK_OK);
    EXPECT_EQ(b.fru_status, 0);
    EXPECT_EQ(b.count, 2);
    ASSERT_NE(b.blocks, nullptr);
    EXPECT_NE(b.blocks, kept);  // the caller frees its own copy
    EXPECT_EQ(field(b.blocks, b.count, "SN"), "CHASSIS-7");
    EXPECT_EQ(b.s.sim.transfer_count(), 0u);
    fru_free_fields(&b.module.sys_fru_fields);
}

TEST(SystemEeprom, SystemImageIsReadWhenNothingWasKept) {
    Board b("SYS_IMG_GUID");
    auto eeprom = b.s.sim.add_register_file(kBus, kAddr, 2, 4096);
    eeprom->set(0, fru_images::own_image());
    ASSERT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, &b.fru_status), TAVIK_OK);
    EXPECT_EQ(b.fru_status, 0);
    EXPECT_EQ(b.count, 6);
    EXPECT_EQ(field(b.blocks, b.count, "SN"), "MT1911X01234");

    // A content that does not decode is a verdict, not a failure.
    fru_free_fields(&b.blocks);
    eeprom->set(8, {'O', 'R', 'V', 'X'});
    ASSERT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, &b.fru_status), TAVIK_OK);
    EXPECT_EQ(b.fru_status, TAVIK_UNSUPPORTED_FRU_FORMAT);
    EXPECT_EQ(b.blocks, nullptr);

    // An EEPROM that does not answer fails the read.
    b.s.sim.fail_forever(kBus, kAddr);
    EXPECT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, &b.fru_status), TAVIK_CR_ERROR);
}

TEST(SystemEeprom, WithoutSystemImageTheBoardsFruStatusDecides) {
    {
        Board b("FRU_EEPROM");
        b.module.fru_status = TAVIK_BAD_FRU_FORMAT;
        std::string text;
        {
            DebugLevel dbg(1);
            CapturedOutput cap;
            ASSERT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, &b.fru_status), TAVIK_OK);
            text = cap.out();
        }
        EXPECT_EQ(b.fru_status, TAVIK_BAD_FRU_FORMAT);
        EXPECT_EQ(b.blocks, nullptr);
        EXPECT_EQ(text, "-E- tavik: Bad chassis FRU info status: TAVIK_BAD_FRU_FORMAT\n");
    }
    {
        // A board FRU without blocks gives no chassis fields.
        Board b("FRU_EEPROM");
        ASSERT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, &b.fru_status), TAVIK_OK);
        EXPECT_EQ(b.count, 0);
        EXPECT_EQ(b.fru_status, TAVIK_UNSUPPORTED_FRU_FORMAT);
        EXPECT_EQ(b.s.sim.transfer_count(), 0u);
    }
}

TEST(SystemEeprom, DryRunWritesNothingAndArgumentsAreRequired) {
    Board b("SYS_IMG_GUID");
    b.s.sim.add_register_file(kBus, kAddr, 2, 4096)->set(0, fru_images::own_image());
    b.root.status.no_hw = 1;  // a module of a dry-run root
    ASSERT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, &b.fru_status), TAVIK_OK);
    EXPECT_EQ(b.blocks, nullptr);
    EXPECT_EQ(b.count, -1);
    EXPECT_EQ(b.fru_status, -1);
    EXPECT_EQ(b.s.sim.transfer_count(), 0u);

    EXPECT_EQ(st_get_system_eeprom(nullptr, &b.blocks, &b.count, &b.fru_status), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_system_eeprom(&b.module, nullptr, &b.count, &b.fru_status), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_system_eeprom(&b.module, &b.blocks, &b.count, nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(copy_fru_info(&b.blocks, &b.count, nullptr, 1), TAVIK_BAD_PARAMS);
}

// A module's FRU as the reports ask it: the record's own blocks, refused for a fatal module
// before an unpowered one, and for either before the status of the read at detection.
TEST(ModuleFru, StateDecidesBeforeTheReadStatus) {
    struct Case {
        uint8_t fatal;
        uint8_t powered;  // 0 off, 1 on, 2 no power control
        int32_t fru_status;
        tavik_status rc;
    };
    const Case cases[] = {
        {0, 1, 0, TAVIK_OK},
        {0, 2, 0, TAVIK_OK},
        {1, 1, 0, TAVIK_FATAL_SUBSYSTEM},
        {1, 0, TAVIK_BAD_FRU_FORMAT, TAVIK_FATAL_SUBSYSTEM},
        {0, 0, TAVIK_BAD_FRU_FORMAT, TAVIK_POWERED_OFF_SUBSYS},
        {0, 1, TAVIK_UNSUPPORTED_SUBSYS, TAVIK_UNSUPPORTED_SUBSYS},
    };
    for (const Case& c : cases) {
        const std::string where = "fatal " + std::to_string(c.fatal) + " powered " +
                                  std::to_string(c.powered) + " status " + std::to_string(c.fru_status);
        tavik::test::SmallTree t;
        fru_block_fields own[2] = {};
        t.module.fru_fields = own;
        t.module.num_of_fru_fields = 2;
        t.module.status.is_fatal = c.fatal;
        t.module.status.is_powered_on = c.powered;
        t.module.fru_status = c.fru_status;
        fru_block_fields* blocks = nullptr;
        int32_t count = -1;
        EXPECT_EQ(st_get_fru(&t.module, &blocks, &count), c.rc) << where;
        EXPECT_EQ(blocks, c.rc == TAVIK_OK ? own : nullptr) << where;
        EXPECT_EQ(count, c.rc == TAVIK_OK ? 2 : -1) << where;

        // The identifiers read the blocks whatever the module's state.
        const fru_block_fields* kept = nullptr;
        int32_t kept_count = 0;
        int32_t status = -1;
        ASSERT_EQ(st_get_fru_fields(&t.module, &kept, &kept_count, &status), TAVIK_OK);
        EXPECT_EQ(kept, own);
        EXPECT_EQ(kept_count, 2);
        EXPECT_EQ(status, c.fru_status);
        t.module.fru_fields = nullptr;
    }
    tavik::test::SmallTree t;
    fru_block_fields* blocks = nullptr;
    int32_t count = 0;
    EXPECT_EQ(st_get_fru(nullptr, &blocks, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_fru(&t.module, nullptr, &count), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_get_fru(&t.module, &blocks, nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
