// The FRU fields a module keeps from its open: the map chosen for power supplies and battery
// units, the older external supplies' kind and scales, the own block layout of boards, and the
// pieces a supply's plain EEPROM is read in, shared by the probe and the map read.
#include "tree/st_fru_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "access/fru/fru.h"
#include "access/fru/fru_device.h"
#include "access/record/i2c_dev.h"
#include "api/mi_handle.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/chips/smbus_chip.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "tests/access/fru/fru_test_images.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimScope;

constexpr int kBus = 9;
constexpr uint8_t kEeprom = 0x50;

// A module of `type` in a chassis of `parent_type` whose FRU EEPROM sits at kEeprom of kBus.
struct Module {
    Module(uint32_t type, uint32_t parent_type, uint8_t width = 1) {
        tree.root.slot.subsystem_type = parent_type;
        tree.module.slot = {"PS1", "", type, 1, kBus, 0};
        tree.module.hier_name = name;
        tree.place_i2c(eeprom, kBus, kEeprom);
        eeprom.width = width;
        eeprom.dev_info.name = "FRU_EEPROM";
        eeprom.mfile = &stream;
        tree.module.fru_eeprom = &eeprom;
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() { fru_free_fields(&tree.module.fru_fields); }

    tavik_status init(const subsystem_devs_info* desc = nullptr) {
        return st_init_fru_info(&tree.module, desc);
    }
    subsystem& rec() { return tree.module; }
    std::string text(const char* field) {
        fru_field f{};
        std::snprintf(f.name, sizeof(f.name), "%s", field);
        if (com_get_fru_field(&f, tree.module.fru_fields, uint32_t(tree.module.num_of_fru_fields)) !=
            TAVIK_OK)
            return "<none>";
        return f.text;
    }
    uint32_t fields() const { return tree.module.fru_fields ? tree.module.fru_fields->num_of_fields : 0; }

    char name[8] = "/PS1";
    bus_stream stream{-1};
    tavik::test::SmallTree tree;
    i2c_dev eeprom;
};

// A 256-byte supply EEPROM: the vendor maps' fields at 12 and 18, the own map's after 137.
struct SupplyImage {
    SupplyImage& at(uint32_t offset, const std::string& s) {
        std::memcpy(bytes.data() + offset, s.data(), s.size());
        return *this;
    }
    SupplyImage& own(const std::string& pn) { return at(137, "ORVN").at(165, pn); }
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, ' ');
};

std::shared_ptr<tavik::sim::RegisterFile> put(SimScope& s, const SupplyImage& image, int width = 1,
                                              size_t size = 256) {
    auto chip = s.sim.add_register_file(kBus, kEeprom, width, size);
    chip->set(0, image.bytes);
    return chip;
}

TEST(FruInfo, PowerSupplyMapFollowsTheChassisAndTheOwnText) {
    struct Case {
        const char* what;
        uint32_t chassis;
        bool own_text;
        tavik_status rc;
        std::string pn;
        uint32_t fields;
    };
    const std::vector<Case> cases = {
        {"chassis 74, own text", SUBSYS_ZM155, true, TAVIK_OK, "OWN-PN-1", 6},
        {"chassis 74, vendor B", SUBSYS_ZM155, false, TAVIK_OK, "0123456789ABC", 4},
        {"chassis 71, vendor A", SUBSYS_ZM169, false, TAVIK_OK, "0123456789A", 4},
        {"chassis 71, own text", SUBSYS_ZM169, true, TAVIK_OK, "OWN-PN-1", 6},
        {"chassis without supplies of this type", SUBSYS_ZM164, false, TAVIK_INT_ERROR, "<none>", 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        SupplyImage image;
        image.at(12, "DELTA").at(18, "0123456789ABCDEFGHIJ");
        if (c.own_text)
            image.own("OWN-PN-1");
        put(s, image);
        Module m(SUBSYS_PS_58, c.chassis);
        std::string out;
        {
            tavik::test::DebugLevel dbg(1);
            CapturedOutput cap;
            EXPECT_EQ(m.init(), c.rc) << c.what;
            out = cap.out();
        }
        EXPECT_EQ(m.text("PN"), c.pn) << c.what;
        EXPECT_EQ(m.fields(), c.fields) << c.what;
        EXPECT_EQ(m.rec().fru_status, 0) << c.what;
        if (c.rc != TAVIK_OK) {
            EXPECT_NE(out.find("PS type 58 cannot be used with system type 63"), std::string::npos) << out;
        }
    }
}

// Only supplies of the two known makers open; their capacity comes from the FRU.
TEST(FruInfo, SupplyMakerAndCapacity) {
    struct Case {
        const char* what;
        uint32_t type;
        SupplyImage image;
        tavik_status rc;
        uint16_t capacity;
    };
    SupplyImage g200;
    g200.at(160, "ORVN").at(217, "ORVPS-3000W").at(228, "AC   ");
    g200.bytes[233] = 0x00;
    g200.bytes[234] = 0x01;
    g200.bytes[235] = 0x0B;
    g200.bytes[236] = 0xB8;
    const std::vector<Case> cases = {
        {"DELTA", SUBSYS_PS_58, SupplyImage().at(12, "DELTA"), TAVIK_OK, 0},
        {"ORVPS", SUBSYS_PS_58, SupplyImage().at(12, "ORVPS"), TAVIK_OK, 0},
        {"another maker", SUBSYS_PS_58, SupplyImage().at(12, "ACBEL"), TAVIK_UNSUPPORTED_SUBSYS, 0},
        {"200G supply, own map", SUBSYS_SYS_200G_PS, g200, TAVIK_OK, 0x0BB8},
        {"200G supply, vendor A map", SUBSYS_SYS_200G_PS, SupplyImage().at(12, "DELTA"), TAVIK_OK, 0},
        {"ZM186, own map", SUBSYS_ZM186, SupplyImage().at(12, "ORVPS").own("PN186"), TAVIK_OK, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        put(s, c.image);
        Module m(c.type, SUBSYS_ZM169);
        EXPECT_EQ(m.init(), c.rc) << c.what;
        EXPECT_EQ(m.rec().fru_capacity, c.capacity) << c.what;
        EXPECT_EQ(m.rec().num_of_fru_fields, 1) << c.what;
    }
}

// A descriptor map in the older supplies' layout: maker at 1, SN, REV and PN after it.
const fru_map_row k_desc_map[] = {
    {"SN", 38, 5, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
    {"REV", 43, 2, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
    {"MANUFACTER", 1, 29, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
    {"PN", 45, 11, FRU_VALUE_STRING, -1, -1, -1, -1, -1},
};

TEST(FruInfo, OlderExternalSupplyKindAndScales) {
    struct Case {
        const char* maker;
        bool own_text;
        uint32_t kind;
        double gain, offset, volt;
        uint16_t power;
        std::string pn;
        uint32_t fields;
    };
    const std::vector<Case> cases = {
        {"KOOR_PO SUPPLIES", false, SUBSYS_ZM151, 0.1733, -1.617, 0.4252, 1670, "OLD-PN-0001", 4},
        {"KOOR_PO SUPPLIES", true, SUBSYS_ZM151, 0.1733, -1.617, 0.4252, 1670, "OWN-OLD-PN", 6},
        {"TROL_INC", false, SUBSYS_ZM152, 0.235, 0.0, 1.0, 1670, "OLD-PN-0001", 4},
        {"ACME", false, SUBSYS_ZM110, 0.0977, 0.0, 0.4252, 1008, "OLD-PN-0001", 4},
        {"ACME", true, SUBSYS_ZM110, 0.0977, 0.0, 0.4252, 1008, "OWN-OLD-PN", 6},
    };
    for (const Case& c : cases) {
        SimScope s;
        SupplyImage image;
        image.at(1, c.maker).at(38, "S0001").at(43, "A1").at(45, "OLD-PN-0001");
        image.bytes[0] = 0x82;
        if (c.own_text)
            image.at(130, "ORVN").at(158, "OWN-OLD-PN");
        put(s, image);
        // Any board type whose FRU starts with 0x82 is such a supply.
        Module m(SUBSYS_ZM185, SUBSYS_UNKNOWN);
        subsystem_devs_info desc{};
        desc.fru_map = k_desc_map;
        desc.num_of_fru_map = 4;
        ASSERT_EQ(m.init(&desc), TAVIK_OK) << c.maker;
        EXPECT_EQ(m.rec().ps_exact_type, c.kind) << c.maker;
        EXPECT_DOUBLE_EQ(m.rec().ps_curr_gain, c.gain) << c.maker;
        EXPECT_DOUBLE_EQ(m.rec().ps_curr_offset, c.offset) << c.maker;
        EXPECT_DOUBLE_EQ(m.rec().ps_temp_gain, c.volt) << c.maker;
        EXPECT_EQ(m.rec().ps_rated_power, c.power) << c.maker;
        EXPECT_EQ(m.text("PN"), c.pn) << c.maker;
        EXPECT_EQ(m.fields(), c.fields) << c.maker;
        // The catalogue keeps selecting by the slot's own type.
        EXPECT_EQ(m.rec().slot.subsystem_type, uint32_t(SUBSYS_ZM185)) << c.maker;
    }
}

// The reads of a test's EEPROM as (offset, length), in order.
using Wire = std::vector<std::pair<int, int>>;
Wire eeprom_reads(const SimScope& s) {
    Wire wire;
    for (const auto& t : s.sim.transfers())
        if (t.msgs.size() == 2 && (t.msgs[1].flags & 1) && !t.msgs[0].bytes.empty())
            wire.emplace_back(t.msgs[0].bytes[0], t.msgs[1].len);
    return wire;
}

// A plain map is read in pieces of at most 32 bytes, each starting at the first byte a row
// still needs; the probe reads the piece that holds the own text, and no byte is read twice,
// whichever map the probe's answer chooses. The older supply's maps share their bytes too.
TEST(FruInfo, SupplyMapsAreReadInPiecesThatTheProbeShares) {
    SupplyImage vendor;
    vendor.at(12, "DELTA").at(18, "0123456789ABCDEFGHIJ");
    SupplyImage own = vendor;
    own.own("OWN-PN-1");
    SupplyImage g200;
    g200.at(160, "ORVN").at(190, "PN-200G").at(217, "DELTA");
    SupplyImage older;
    older.at(1, "KOOR_PO SUPPLIES").at(38, "S0001").at(43, "A1").at(45, "OLD-PN-0001");
    older.bytes[0] = 0x82;
    SupplyImage older_own = older;
    older_own.at(130, "ORVN").at(158, "OWN-OLD-PN");
    struct Case {
        const char* what;
        uint32_t type;
        SupplyImage image;
        Wire wire;
        std::string pn;
    };
    const std::vector<Case> cases = {
        // 137-168 (the text and the serial), the maker's 12-16, then 169-193.
        {"own map", SUBSYS_PS_58, own, {{137, 32}, {12, 5}, {169, 25}}, "OWN-PN-1"},
        {"vendor A after the probe", SUBSYS_PS_58, vendor, {{137, 32}, {12, 32}, {45, 14}}, "0123456789A"},
        {"ZM186", SUBSYS_ZM186, own, {{137, 32}, {12, 5}, {169, 25}}, "OWN-PN-1"},
        // Bytes 160-237 of the ten rows in three pieces, the first the probe's.
        {"200G map", SUBSYS_SYS_200G_PS, g200, {{160, 32}, {192, 32}, {224, 14}}, "PN-200G"},
        {"200G supply, vendor A", SUBSYS_SYS_200G_PS, vendor, {{160, 32}, {12, 32}, {45, 14}}, "0123456789A"},
        // Byte 0, the descriptor's map (its serial's piece first), the probe of the own map
        // and the rest of that map; the older four rows come from the bytes already read.
        {"older supply, own map",
         SUBSYS_ZM185,
         older_own,
         {{0, 1}, {38, 18}, {1, 29}, {130, 32}, {162, 25}},
         "OWN-OLD-PN"},
        {"older supply, older map",
         SUBSYS_ZM185,
         older,
         {{0, 1}, {38, 18}, {1, 29}, {130, 32}},
         "OLD-PN-0001"},
    };
    for (const Case& c : cases) {
        SimScope s;
        put(s, c.image);
        Module m(c.type, SUBSYS_ZM169);
        subsystem_devs_info desc{};
        desc.fru_map = k_desc_map;
        desc.num_of_fru_map = 4;
        EXPECT_EQ(m.init(&desc), TAVIK_OK) << c.what;
        EXPECT_EQ(m.text("PN"), c.pn) << c.what;
        EXPECT_EQ(eeprom_reads(s), c.wire) << c.what;
    }
}

// A piece that fails fails the rows whose bytes lie in it, as a failed field read fails its
// field: the read ends at the first such row with the piece's status, the rows before it read.
TEST(FruInfo, AFailedPieceFailsTheFieldsInIt) {
    SupplyImage g200;
    g200.at(160, "ORVN").at(164, "SN-200G").at(189, "B").at(190, "PN-200G").at(210, "R1");
    g200.bytes[214] = 0x13;
    g200.bytes[215] = 0x0A;
    g200.bytes[216] = 0x05;
    const st_fru_map map = st_get_fru_map(st_fru_map_id::ps_200g);
    struct Case {
        size_t piece;     // the transfer that fails
        uint32_t filled;  // rows read before the first row in the failed piece
    };
    // Pieces 160-191, 192-223 and 224-237: PN (190-209) reaches into the second, MANUFACTER
    // (217-227) into the third.
    for (const Case c : {Case{0, 0}, Case{1, 3}, Case{2, 6}}) {
        SimScope s;
        put(s, g200);
        Module m(SUBSYS_SYS_200G_PS, SUBSYS_ZM169);
        const int piece_at[] = {160, 192, 224};
        s.sim.add_fault(kBus, kEeprom, {.after = int(c.piece)});
        fru_block_fields block{};
        tavik_status rc = TAVIK_OK;
        {
            tavik::test::DebugLevel quiet(0);
            rc = id_read_fru_fields(&m.eeprom, block.fields, &block.num_of_fields, map.rows, map.count);
        }
        EXPECT_EQ(rc, TAVIK_CR_ERROR) << c.piece;
        EXPECT_EQ(block.num_of_fields, 0u) << c.piece;
        // The failed piece is tried as every read is, and nothing is read after it.
        const Wire wire = eeprom_reads(s);
        ASSERT_GT(wire.size(), c.piece) << c.piece;
        for (size_t i = 0; i < wire.size(); ++i)
            EXPECT_EQ(wire[i].first, piece_at[std::min(i, c.piece)]) << c.piece;
        const char* texts[] = {"ORVN", "SN-200G", "B"};
        for (uint32_t i = 0; i < c.filled && i < 3; ++i)
            EXPECT_STREQ(block.fields[i].text, texts[i]) << c.piece;
        if (c.filled == 6) {
            EXPECT_STREQ(block.fields[3].text, "PN-200G");
            EXPECT_STREQ(block.fields[4].text, "R1");
            EXPECT_EQ(block.fields[5].value, 0x050A13u);
        }
        EXPECT_STREQ(block.fields[c.filled].text, "") << c.piece;
        EXPECT_EQ(block.fields[c.filled].value, 0u) << c.piece;
    }
    // The probe's piece failing is the probe's failure, and the open's.
    SimScope s;
    put(s, g200);
    Module m(SUBSYS_SYS_200G_PS, SUBSYS_ZM169);
    s.sim.fail_forever(kBus, kEeprom);
    tavik_status rc = TAVIK_OK;
    {
        tavik::test::DebugLevel quiet(0);
        rc = m.init();
    }
    EXPECT_EQ(rc, TAVIK_CR_ERROR);
    for (const auto& read : eeprom_reads(s))
        EXPECT_EQ(read, std::make_pair(160, 32));
}

// The 200G supply of a whole chassis: its ten fields, as one read a field gave them, from three
// transfers where the probe and a read per field took eleven.
TEST(FruInfo, TheSimulated200GSupplyInThreePieces) {
    SimScope scope;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(scope.sim, SYS_ZM177, chassis));
    mi_handle* handle = nullptr;
    {
        CapturedOutput quiet;
        ASSERT_EQ(mi_open(&handle, SYS_UNDEFINED, "/dev/i2c-1", "/dev/i2c-0", 0, nullptr, 0, 0), TAVIK_OK);
    }
    subsystem* ps1 = nullptr;
    for (int32_t i = 0; i < handle->root->num_of_subsystems; ++i) {
        subsystem* child = handle->root->subsystems_list[i];
        if (child && child->slot.name && std::string(child->slot.name) == "PS1")
            ps1 = child;
    }
    ASSERT_NE(ps1, nullptr);
    EXPECT_EQ(ps1->slot.subsystem_type, uint32_t(SUBSYS_SYS_200G_PS));
    const auto& fru = chassis.frus.at("PS1");
    size_t reads = 0;
    for (const auto& t : scope.sim.transfers())
        reads += t.bus == fru.bus && t.msgs.front().addr == fru.addr;
    EXPECT_EQ(reads, 3u);

    struct Field {
        const char* name;
        const char* text;
        uint64_t value;
    };
    const Field want[] = {
        {"ORVN", "ORVN", 0},        {"SN", "SIMPS1", 0},
        {"EFT_REV", "A", 0},        {"PN", "ZM-SIM-PS200", 0},
        {"REV", "A1", 0},           {"MFG_DATE", "", 0x050A13},
        {"MANUFACTER", "DELTA", 0}, {"FEEED_TYPE", "AC", 0},
        {"CAPICITY", "", 2000},     {"CS", "", 0},
    };
    ASSERT_EQ(ps1->num_of_fru_fields, 1);
    ASSERT_EQ(ps1->fru_fields->num_of_fields, std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const fru_field& f = ps1->fru_fields->fields[i];
        EXPECT_STREQ(f.name, want[i].name);
        EXPECT_STREQ(f.text, want[i].text) << want[i].name;
        EXPECT_EQ(f.value, want[i].value) << want[i].name;
    }
    EXPECT_EQ(ps1->fru_capacity, 2000);
    mi_close(handle);
}

TEST(FruInfo, OlderSupplyWithoutAUsableMap) {
    fru_map_row eleven[11];
    for (auto& row : eleven)
        row = k_desc_map[0];
    struct Case {
        const char* what;
        const fru_map_row* map;
        uint32_t rows;
        tavik_status rc;
        int32_t fru_status;
        const char* message;
    };
    const Case cases[] = {
        {"no map", nullptr, 0, TAVIK_OK, TAVIK_UNSUPPORTED_SUBSYS, "No VPD array for subsystem /PS1!!"},
        {"eleven rows", eleven, 11, TAVIK_INT_ERROR, 0,
         "The FRU array have 11 , it's more than MAX_VPD_FIELDS_NUM = 10"},
    };
    for (const Case& c : cases) {
        SimScope s;
        SupplyImage image;
        image.bytes[0] = 0x82;
        put(s, image);
        Module m(SUBSYS_ZM110, SUBSYS_UNKNOWN);
        subsystem_devs_info desc{};
        desc.fru_map = c.map;
        desc.num_of_fru_map = c.rows;
        std::string out;
        {
            tavik::test::DebugLevel dbg(1);
            CapturedOutput cap;
            EXPECT_EQ(m.init(&desc), c.rc) << c.what;
            out = cap.out();
        }
        EXPECT_EQ(m.rec().fru_status, c.fru_status) << c.what;
        EXPECT_EQ(m.fields(), 0u) << c.what;
        if (c.rc != TAVIK_OK) {
            EXPECT_EQ(m.rec().fru_fields, nullptr) << c.what;
        }
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(m.rec().ps_exact_type, 0u) << c.what;
    }
}

TEST(FruInfo, BoardsReadTheOwnBlockLayout) {
    SimScope s;
    {
        Module none(SUBSYS_ZM185, SUBSYS_UNKNOWN);
        none.rec().fru_eeprom = nullptr;
        EXPECT_EQ(none.init(), TAVIK_OK);
        EXPECT_EQ(none.rec().fru_status, TAVIK_UNSUPPORTED_SUBSYS);
        EXPECT_EQ(none.rec().fru_fields, nullptr);
        EXPECT_EQ(s.sim.transfer_count(), 0u);
    }
    auto chip = s.sim.add_register_file(kBus, kEeprom, 2, 4096);
    chip->set(0, fru_images::own_image());
    {
        Module board(SUBSYS_ZM185, SUBSYS_UNKNOWN, 2);
        EXPECT_EQ(board.init(), TAVIK_OK);
        EXPECT_EQ(board.rec().fru_status, 0);
        EXPECT_GT(board.rec().num_of_fru_fields, 1);
        EXPECT_EQ(board.text("SN"), "MT1911X01234");
    }
    // A base block without its sanity text: the module opens, the FRU status says why.
    chip->set(0, tavik::sim::fru_own_image({fru_images::board()}));
    chip->set(8, {'J', 'U', 'N', 'K'});
    {
        Module corrupt(SUBSYS_ZM185, SUBSYS_UNKNOWN, 2);
        tavik_status rc = TAVIK_OK;
        {
            CapturedOutput quiet;
            rc = corrupt.init();
        }
        EXPECT_EQ(rc, TAVIK_OK);
        EXPECT_NE(corrupt.rec().fru_status, 0);
        EXPECT_EQ(corrupt.rec().fru_fields, nullptr);
    }
}

// PMBus supplies and battery units hand out their fields as block reads behind kernel
// attributes; the battery unit's blocks carry two header bytes before each field.
TEST(FruInfo, PmbusFieldsOfTheOwnMaps) {
    struct Block {
        uint8_t cmd;
        std::vector<uint8_t> bytes;  // as the unit answers them, after the SMBus count byte
    };
    auto textb = [](std::vector<uint8_t> head, const std::string& s) {
        head.insert(head.end(), s.begin(), s.end());
        return head;
    };
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t first_attr;
        uint32_t attrs;
        std::vector<Block> blocks;
        std::string sn;
    };
    const std::string sn24 = "SN-BBU-0123456789-ABCDEF";
    const std::vector<Case> cases = {
        {"battery unit",
         SUBSYS_BBU_SBS,
         96,
         8,
         {{0xA0, textb({4}, "ORVN")},
          {0xA1, textb({24}, sn24)},
          {0xA3, textb({20}, "PN-BBU-0000000000001")},
          {0xA5, textb({4}, "A1B2")},
          {0xA6, textb({6}, "MAKER1")},
          {0xA7, {1, 0x5A}}},
         sn24},
        {"TOLVEK supply",
         SUBSYS_TOLVEK_PS,
         107,
         6,
         {{0xB0, textb({}, "ORVN")},
          {0xB1, textb({}, "SN-TOLVEK-0000000000001")},
          {0xB2, textb({}, "PN-TOLVEK-0000000001")},
          {0xB3, textb({}, "REV1")},
          {0xB4, textb({}, "LAMBDA")},
          {0xB5, {0x11}}},
         "SN-TOLVEK-0000000000001"},
    };
    for (const Case& c : cases) {
        SimScope s;
        auto unit = std::make_shared<tavik::sim::SmbusChip>();
        for (const Block& b : c.blocks) {
            unit->add_register(b.cmd, tavik::sim::SmbusChip::Kind::block);
            unit->set_block(b.cmd, b.bytes);
        }
        s.sim.add_chip(kBus, 0x0B, unit);
        Module m(c.type, SUBSYS_ZM169);
        i2c_dev& vpd = m.eeprom;
        vpd.bus_type = BUS_TYPE_FS;
        vpd.fs_bus = kBus;
        vpd.dev_info.slave_addr = 0x0B;
        // Attributes without access flags read the caller's command and length raw.
        std::vector<sysfs_attr> attrs(c.attrs);
        for (uint32_t i = 0; i < c.attrs; ++i) {
            attrs[i].attr_id = c.first_attr + i;
            attrs[i].next = i + 1 < c.attrs ? &attrs[i + 1] : nullptr;
        }
        vpd.attr_head = &attrs.front();
        vpd.attr_tail = &attrs.back();
        EXPECT_EQ(m.init(), TAVIK_OK) << c.what;
        EXPECT_EQ(m.text("ORVN"), "ORVN") << c.what;
        EXPECT_EQ(m.text("SN"), c.sn) << c.what;
        EXPECT_EQ(m.fields(), 6u) << c.what;
        EXPECT_EQ(m.rec().num_of_fru_fields, 1) << c.what;
        // The probe's block read of the sanity text is the map's first field.
        size_t sanity_reads = 0;
        for (const auto& t : s.sim.transfers())
            sanity_reads += !t.msgs.front().bytes.empty() && t.msgs.front().bytes[0] == c.blocks[0].cmd;
        EXPECT_EQ(sanity_reads, 1u) << c.what;
        vpd.attr_head = vpd.attr_tail = nullptr;
    }
    // The battery map as read asks for each field behind its two header bytes.
    const st_fru_map bbu = st_get_fru_map(st_fru_map_id::bbu_pmbus);
    ASSERT_EQ(bbu.count, 6u);
    EXPECT_EQ(bbu.rows[0].length, 6u);
    EXPECT_EQ(bbu.rows[1].length, 26u);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace

namespace {
namespace TAVIK_UNITY_ID {

// The battery-backed supply keeps its own fields in a second, custom EEPROM; without the own
// text there the kernel driver's attributes are read instead.
TEST(FruInfo, BatteryBackedSupplyCustomEeprom) {
    for (bool own_text : {true, false}) {
        SimScope s;
        SupplyImage custom;
        custom.at(4, "SN-CUSTOM-000000000000001").at(28, "PN-CUSTOM").at(48, "R02");
        if (own_text)
            custom.at(0, "ORVN");
        auto chip = s.sim.add_register_file(kBus, 0x51, 1, 256);
        chip->set(0, custom.bytes);
        Module m(SUBSYS_WARDEL_BBU_PS, SUBSYS_ZM169);
        i2c_dev second;
        m.tree.place_i2c(second, kBus, 0x51);
        second.width = 1;
        second.mfile = &m.stream;
        m.rec().custom_fru_eeprom = &second;
        tavik_status rc = TAVIK_OK;
        {
            CapturedOutput quiet;
            rc = m.init();
        }
        if (own_text) {
            EXPECT_EQ(rc, TAVIK_OK);
            EXPECT_EQ(m.fields(), 5u);
            EXPECT_EQ(m.text("PN"), "PN-CUSTOM");
            EXPECT_EQ(m.rec().num_of_fru_fields, 1);
        } else {
            // No kernel driver answers for this supply here, so its fields cannot be read.
            EXPECT_NE(rc, TAVIK_OK);
            EXPECT_EQ(m.rec().num_of_fru_fields, 0);
        }
    }
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
