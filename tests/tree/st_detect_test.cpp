// Board and chassis detection from FRU EEPROMs on the simulated host, the multiplexer route to a
// FRU, the kernel FRU client of line cards, and the look-ups the open makes after detection.
#include "tree/st_detect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/fru/fru.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/chassis.h"
#include "sim/fru_builder.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/access/fru/fru_test_images.h"
#include "tests/cli/cli_run.h"
#include "tests/common/debug_level.h"
#include "tree/catalogue.h"
#include "tree/st_open.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::FruBlock;
using tavik::sim::FruBytes;
using tavik::sim::SimScope;

// A record as the open hands it to detection, on a tree that is not a dry run.
struct Board {
    Board(uint32_t type, uint16_t bus_id, subsystem* parent = nullptr) {
        rec.tree = parent ? parent->tree : &ctx;
        rec.shndl = parent ? 1 : ROOT_SHNDL;
        rec.parent = parent;
        rec.mfile = &stream;
        rec.slot = {parent ? "L01" : "", "", type, 1, bus_id, 0};
        rec.bus_num = bus_id;
        rec.status.is_present = 1;
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;
    ~Board() {
        fru_free_fields(&rec.fru_fields);
        fru_free_fields(&rec.sys_fru_fields);
    }
    tavik_status detect(uint8_t read_fru = 1) { return st_detect_current_module(&rec, read_fru, 0, &desc); }

    TreeContext ctx;
    bus_stream stream{-1};
    subsystem rec;
    subsystem_devs_info desc{};
};

void put_eeprom(tavik::sim::SimHost& sim, int bus, uint8_t addr, const FruBytes& image) {
    auto chip = sim.add_register_file(bus, addr, 2, 4096);
    chip->set(0, image);
}

FruBytes board_fru(uint32_t hw_mgt_id) {
    return tavik::sim::fru_own_image({fru_images::board("MT0001", hw_mgt_id), fru_images::versions()});
}

// A board block of version 0.1: written before the management identifiers existed.
FruBytes older_fru() {
    FruBlock b(1, 1, 124);
    b.text(8, 24, "OLD0001").text(32, 20, "OLD-PN").text(52, 4, "A0");
    return tavik::sim::fru_own_image({b});
}

FruBytes fru_without_identity() {
    return tavik::sim::fru_own_image({fru_images::versions()});
}

TEST(Detect, ManagementBoardFromItsFru) {
    struct Case {
        const char* what;
        FruBytes image;  // empty: no EEPROM answers
        tavik_status rc;
        uint32_t type;
        uint8_t rev;
        bool keeps_fields;
    };
    const std::vector<Case> cases = {
        {"identifier of the TALVORN board", board_fru(0x5F), TAVIK_OK, SUBSYS_ZM185, 2, true},
        // Type 17 is found, but the catalogue builds no such board.
        {"board block 0.1", older_fru(), TAVIK_UNSUPPORTED_SUBSYS, SUBSYS_ZM114, 0, false},
        {"legacy layout", fru_images::legacy_image(), TAVIK_UNSUPPORTED_SUBSYS, SUBSYS_ZM114, 0, false},
        {"identifier no board carries", board_fru(0x56), TAVIK_AUTO_DETECT_FAILED, SUBSYS_UNKNOWN, 0, false},
        {"no board block", fru_without_identity(), TAVIK_AUTO_DETECT_FAILED, SUBSYS_UNKNOWN, 0, false},
    };
    for (const Case& c : cases) {
        SimScope scope;
        put_eeprom(scope.sim, 8, 0x51, c.image);
        Board b(SUBSYS_UNKNOWN, 0);
        std::string out;
        {
            tavik::test::DebugLevel dbg(1);
            CapturedOutput cap;
            EXPECT_EQ(b.detect(), c.rc) << c.what;
            out = cap.out();
        }
        EXPECT_EQ(b.rec.slot.subsystem_type, c.type) << c.what;
        EXPECT_EQ(b.rec.hw_rev, c.rev) << c.what;
        EXPECT_EQ(b.rec.fru_fields != nullptr, c.keeps_fields) << c.what;
        if (c.keeps_fields) {
            EXPECT_EQ(b.desc.num_of_devs, 14u) << "the descriptor of the board found";
        }
        if (c.image == fru_without_identity()) {
            EXPECT_NE(out.find("Failed to Get HW MGMT ID from FRU EEPROM \"TAVIK_NOT_EXIST_FRU_INFO_FIELD\""),
                      std::string::npos)
                << out;
        }
        // Every transfer reads the EEPROM at 0x51 of bus 8 with two offset bytes.
        ASSERT_FALSE(scope.sim.transfers().empty()) << c.what;
        for (const auto& t : scope.sim.transfers()) {
            EXPECT_EQ(t.bus, 8) << c.what;
            EXPECT_EQ(t.msgs.front().addr, 0x51) << c.what;
            EXPECT_EQ(t.msgs.front().bytes.size(), 2u) << c.what;
        }
    }
}

TEST(Detect, BoardWithoutEepromFailsTheRead) {
    SimScope scope;
    Board b(SUBSYS_UNKNOWN, 0);
    tavik_status rc = TAVIK_OK;
    {
        CapturedOutput quiet;
        rc = b.detect();
    }
    // No device record exists yet, so the bus recovery has no tree to recover and refuses.
    EXPECT_EQ(rc, TAVIK_BAD_PARAMS);
    EXPECT_EQ(b.rec.slot.subsystem_type, uint32_t(SUBSYS_UNKNOWN));
    EXPECT_EQ(b.rec.fru_fields, nullptr);
}

// The root's open maps every detection failure but a stuck bus to 21.
TEST(Detect, RootOpenFailsWhenTheBoardIsNotKnown) {
    for (const FruBytes& image : {older_fru(), board_fru(0x56)}) {
        SimScope scope;
        put_eeprom(scope.sim, 8, 0x51, image);
        subsystem_slot slot{"", "Chassis", SUBSYS_UNKNOWN, 0, 0, 0};
        subsystem_status status{};
        st_init_subsystem_status(&status, 1, 1, 0, 0, 0, 2, 0, SYS_UNDEFINED, 0, 1, 0, 0, 0, 1, 0, 0, 0);
        bus_stream stream{-1};
        subsystem* root = nullptr;
        EXPECT_EQ(st_open(&root, &slot, &stream, nullptr, "", nullptr, status, 0, 0, nullptr),
                  TAVIK_AUTO_DETECT_FAILED);
        EXPECT_EQ(root, nullptr);
    }
}

TEST(Detect, NoReadWhenTheTypeOrTheOpenSaysSo) {
    SimScope scope;
    Board parent(SUBSYS_ZM169, 0);
    // A power-supply slot keeps its catalogue type.
    Board ps(SUBSYS_PS_58, 0x22, &parent.rec);
    EXPECT_EQ(ps.detect(), TAVIK_OK);
    EXPECT_EQ(ps.rec.slot.subsystem_type, uint32_t(SUBSYS_PS_58));
    // A board whose FRU the open is told not to read.
    Board mgmt(SUBSYS_ZM185, 0);
    EXPECT_EQ(mgmt.detect(0), TAVIK_OK);
    EXPECT_EQ(mgmt.desc.num_of_devs, 14u);
    EXPECT_EQ(scope.sim.transfer_count(), 0u);
    EXPECT_EQ(ps.rec.fru_fields, nullptr);
}

// A line card's FRU is read through the kernel FRU client at 0x61 of its bus; a client
// that was there before belongs to someone else and stays after a failed read.
TEST(Detect, LineCardThroughItsKernelFruClient) {
    struct Case {
        const char* what;
        bool client_before;
        bool eeprom;
        std::vector<std::string> requests;
        bool client_after;
    };
    const std::vector<Case> cases = {
        {"client exists, FRU read", true, true, {}, true},
        {"client exists, read fails", true, false, {}, true},
        {"client made, FRU read", false, true, {"33 new_device orvreg_fru_fabric 0x61"}, true},
        {"client made, read fails",
         false,
         false,
         {"33 new_device orvreg_fru_fabric 0x61", "33 delete_device 0x61"},
         false},
    };
    for (const Case& c : cases) {
        SimScope scope;
        tavik::sim::SimKernel kernel(scope.sim);
        kernel.add_bus(0x21);
        kernel.add_driver("orvreg_fru_fabric", {});
        if (c.client_before)
            kernel.add_client(0x21, 0x61, "orvreg_fru_fabric");
        // The card's FRU_EEPROM row: 0x51 behind channel 8 of the card's bus.
        if (c.eeprom)
            put_eeprom(scope.sim, 0x2108, 0x51, board_fru(0x5C));
        Board parent(SUBSYS_ZM164, 0);
        Board card(SUBSYS_ZM160, 0x21, &parent.rec);
        tavik_status rc = TAVIK_OK;
        {
            CapturedOutput quiet;
            rc = card.detect();
        }
        if (c.eeprom) {
            EXPECT_EQ(rc, TAVIK_OK) << c.what;
            // The card in the slot is another line-card type than the slot's own.
            EXPECT_EQ(card.rec.slot.subsystem_type, uint32_t(SUBSYS_ZM162)) << c.what;
        } else {
            EXPECT_NE(rc, TAVIK_OK) << c.what;
            EXPECT_EQ(card.rec.slot.subsystem_type, uint32_t(SUBSYS_ZM160)) << c.what;
        }
        EXPECT_EQ(kernel.requests(), c.requests) << c.what;
        EXPECT_EQ(kernel.has_client(0x21, 0x61), c.client_after) << c.what;
    }
}

// A multiplexer that selects its channels from the value written after a zero offset byte,
// and an EEPROM that answers only while its channel is selected.
struct Mux : tavik::sim::I2cChip {
    bool on_write(const uint8_t* data, size_t len) override {
        if (len >= 2)
            channels = data[1];
        return true;
    }
    bool on_read(uint8_t* data, size_t len) override {
        for (size_t i = 0; i < len; ++i)
            data[i] = channels;
        return true;
    }
    uint8_t channels = 0;
};

struct GatedEeprom : tavik::sim::I2cChip {
    GatedEeprom(std::shared_ptr<Mux> m, uint8_t ch) : mux(std::move(m)), channel(ch), mem(2, 4096) {}
    bool on_write(const uint8_t* data, size_t len) override {
        return mux->channels == channel && mem.on_write(data, len);
    }
    bool on_read(uint8_t* data, size_t len) override {
        return mux->channels == channel && mem.on_read(data, len);
    }
    std::shared_ptr<Mux> mux;
    uint8_t channel;
    tavik::sim::RegisterFile mem;
};

std::string wire(const tavik::sim::Transfer& t) {
    std::string s;
    char buf[16];
    for (const auto& m : t.msgs) {
        std::snprintf(buf, sizeof(buf), "%s%02x", s.empty() ? "" : " | ", m.addr);
        s += buf;
        s += (m.flags & 1) ? " r" : " w";
        if (m.flags & 1) {
            std::snprintf(buf, sizeof(buf), "%u", m.len);
            s += buf;
        } else {
            for (uint8_t byte : m.bytes) {
                std::snprintf(buf, sizeof(buf), " %02x", byte);
                s += buf;
            }
        }
    }
    return s;
}

TEST(Detect, FruRouteThroughTheMultiplexer) {
    for (uint8_t channel : {uint8_t(0x40), uint8_t(0x20)}) {
        SimScope scope;
        auto mux = std::make_shared<Mux>();
        scope.sim.add_chip(5, 0x70, mux);
        scope.sim.add_chip(5, 0x51, std::make_shared<GatedEeprom>(mux, channel));
        const bool reachable = channel == 0x40;
        EXPECT_EQ(st_open_fru_mux_path(5, 0x70), reachable ? TAVIK_OK : TAVIK_AUTO_DETECT_FAILED);
        std::vector<std::string> round = {"70 w 00 00", "70 w 00 40", "51 w 00 00 | 51 r1"};
        std::vector<std::string> expected = round;
        if (!reachable) {
            // Each failed read closes the channels again; five rounds, then no more.
            expected.clear();
            for (int i = 0; i < 5; ++i) {
                expected.insert(expected.end(), round.begin(), round.end());
                expected.push_back("70 w 00 00");
            }
        }
        std::vector<std::string> seen;
        for (const auto& t : scope.sim.transfers()) {
            EXPECT_EQ(t.bus, 5);
            seen.push_back(wire(t));
        }
        EXPECT_EQ(seen, expected) << int(channel);
        EXPECT_EQ(mux->channels, reachable ? 0x40 : 0x00);
    }
}

// The x86 CPU board's FRU answers at 0x51 of bus 1 once the multiplexer at 0x77 opens its
// channel; a board behind a closed channel is not detected.
TEST(Detect, CpuBoardBehindTheMultiplexer) {
    for (bool eeprom : {true, false}) {
        SimScope scope;
        auto mux = std::make_shared<Mux>();
        scope.sim.add_chip(1, 0x77, mux);
        if (eeprom) {
            auto gated = std::make_shared<GatedEeprom>(mux, 0x40);
            gated->mem.set(0, board_fru(0x3C));
            scope.sim.add_chip(1, 0x51, gated);
        }
        Board parent(49, 0);
        Board cpu(SUBSYS_CPU_X86, 0x10, &parent.rec);
        EXPECT_EQ(cpu.detect(), eeprom ? TAVIK_OK : TAVIK_AUTO_DETECT_FAILED);
        EXPECT_EQ(cpu.rec.slot.subsystem_type, uint32_t(SUBSYS_CPU_X86));
        EXPECT_EQ(cpu.rec.hw_rev, eeprom ? 2 : 0);
        for (const auto& t : scope.sim.transfers())
            EXPECT_EQ(t.bus, 1);
        if (!eeprom) {
            EXPECT_EQ(scope.sim.transfer_count(), 20u) << "five rounds of four transfers, then no read";
        }
    }
}

// The chassis type: from the system image EEPROM when the root has one, else from the
// management board's pairing.
TEST(Detect, ChassisFromTheSystemImageOrTheBoard) {
    struct Case {
        const char* what;
        bool has_image_dev;
        FruBytes image;
        tavik_status rc;
        int32_t system;
        bool keeps_fields;
    };
    const std::vector<Case> cases = {
        {"no system image device", false, {}, TAVIK_OK, SYS_ZM185, false},
        {"image names another chassis", true, board_fru(0x5A), TAVIK_OK, SYS_ZM172, true},
        {"image of the older layout", true, older_fru(), TAVIK_OK, SYS_ZM185, true},
        {"image with an unknown identifier", true, board_fru(0x56), TAVIK_AUTO_DETECT_FAILED, SYS_UNDEFINED,
         false},
        {"image without identity", true, fru_without_identity(), TAVIK_AUTO_DETECT_FAILED, SYS_UNDEFINED,
         false},
    };
    for (const Case& c : cases) {
        SimScope scope;
        Board root(SUBSYS_ZM185, 0);
        root.rec.status.system_type = SYS_UNDEFINED;
        i2c_dev image;
        image.dev_info.name = "SYS_IMG_GUID";
        image.dev_info.slave_addr = 0x51;
        image.width = 2;
        id_set_bus_num(&image, 84);
        image.hndl = 0x10001;  // a failed read ends without the tree's bus recovery
        i2c_dev* list[] = {&image};
        if (c.has_image_dev) {
            root.rec.i2c_devs_list = list;
            root.rec.num_of_i2c_devs = 1;
            put_eeprom(scope.sim, 84, 0x51, c.image);
        }
        system_extra_info sys{};
        EXPECT_EQ(st_detect_current_system(&root.rec, &sys), c.rc) << c.what;
        EXPECT_EQ(root.rec.status.system_type, c.system) << c.what;
        EXPECT_EQ(root.rec.sys_fru_fields != nullptr, c.keeps_fields) << c.what;
        if (c.rc == TAVIK_OK) {
            EXPECT_GT(sys.num_of_slots, 0u) << c.what;
        }
        EXPECT_EQ(scope.sim.transfer_count() > 0, c.has_image_dev) << c.what;
        root.rec.i2c_devs_list = nullptr;
        root.rec.num_of_i2c_devs = 0;
    }
}

TEST(Detect, QsfpGpiosOfABoardWithPorts) {
    i2c_dev res, sel;
    res.dev_info.name = "QSFP_RES_GP";
    sel.dev_info.name = "QSFP_SEL_GP";
    i2c_dev* both[] = {&res, &sel};
    i2c_dev* reset_only[] = {&res};
    struct Case {
        uint32_t ports;
        i2c_dev** devs;
        int32_t count;
        bool fails;
        i2c_dev* want_res;
        i2c_dev* want_sel;
    };
    const Case cases[] = {
        {0, nullptr, 0, false, nullptr, nullptr},
        {4, both, 2, false, &res, &sel},
        {4, reset_only, 1, true, &res, nullptr},
    };
    for (const Case& c : cases) {
        subsystem board;
        board.slot.subsystem_type = SUBSYS_ZM185;
        board.num_of_ports = c.ports;
        board.i2c_devs_list = c.devs;
        board.num_of_i2c_devs = c.count;
        EXPECT_EQ(st_set_qsfp_gpios(&board) != TAVIK_OK, c.fails) << c.count;
        EXPECT_EQ(board.qsfp_res_gp, c.want_res) << c.count;
        EXPECT_EQ(board.qsfp_sel_gp, c.want_sel) << c.count;
    }
}

TEST(Detect, ModuleAccessCheck) {
    struct Case {
        uint8_t fatal, ignored, bad_fru;
        tavik_status rc;
    };
    const Case cases[] = {
        {0, 0, 0, TAVIK_OK},
        {1, 1, 1, TAVIK_FATAL_SUBSYSTEM},
        {0, 1, 1, TAVIK_IGNORED_SUBSYSTEM},
        {0, 0, 1, TAVIK_BAD_SUBSYSTEM},
    };
    for (const Case& c : cases) {
        subsystem root;
        subsystem module;
        module.parent = &root;
        module.slot.name = "PS2";
        module.status.is_fatal = c.fatal;
        module.status.is_ignored = c.ignored;
        module.status.is_bad_fru = c.bad_fru;
        EXPECT_EQ(st_pre_access_i2c(&module), c.rc);
        EXPECT_STREQ(root.last_pointed_module, c.rc == TAVIK_OK ? "PS2" : "");
    }
    EXPECT_EQ(st_pre_access_i2c(nullptr), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace

namespace {
namespace TAVIK_UNITY_ID {

// The TALVORN management board with its FRUs: found without being named, it opens as it
// does when named.
TEST(Detect, RootWithoutSystemNameOnTalvorn) {
    std::string named;
    {
        SimScope s;
        tavik::sim::Chassis chassis;
        ASSERT_TRUE(tavik::sim::build_chassis(s.sim, SYS_ZM185, chassis));
        auto r = tavik::test::run_cli({"-no_fru_detect", "-s", "TALVORN", "show", "devs", "-v"});
        ASSERT_EQ(r.status, 0);
        named = r.out;
    }
    SimScope s;
    tavik::sim::Chassis chassis;
    ASSERT_TRUE(tavik::sim::build_chassis(s.sim, SYS_ZM185, chassis));
    put_eeprom(s.sim, 8, 0x51, board_fru(0x5F));
    // The CPU board's FRU, which its slot and the management board's row both name.
    put_eeprom(s.sim, 16, 0x51, board_fru(0x5E));
    auto r = tavik::test::run_cli({"show", "devs", "-v"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, named);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
