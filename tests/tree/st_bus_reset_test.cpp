// Bus resets of a board and the stuck-bus recovery after a failed transfer, on hand-built records.
#include "tree/st_bus_reset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "drivers/cpld.h"
#include "drivers/gpio_expander.h"
#include "sim/chips/cpld.h"
#include "sim/chips/pca95xx.h"
#include "sim/sim_host.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"
#include "tree/tree_context.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;
using tavik::test::SmallTree;

// The stuck-bus probe reads this EEPROM; without it every probe read fails.
constexpr int kProbeBus = 8;
constexpr uint8_t kProbeSlave = 0x51;
// The bus and chip of the transfer that failed.
constexpr uint16_t kDevBus = 5;
constexpr uint8_t kChip = 0x48;

void make_dev(i2c_dev& dev, subsystem* owner, uint32_t type, uint8_t present = 1) {
    dev.dev_info.type = type;
    dev.parent_subsystem = owner;
    dev.present = present;
}

// A tree of a root and one module that share a context, as every built tree does; the
// failing device sits on the module with a real handle. The root is the board that a
// recovery for the module resets; its bus-reset expander answers on its own bus.
constexpr uint16_t kGpBus = 3;
constexpr uint8_t kGpAddr = 0x21;
constexpr uint8_t kGpOutputPort0 = 2;  // PCA9555 output register of port 0

const gpio_pin_row kRecoveryGpRows[16] = {
    {"0.0", RESET, 1, "I2C_RESET", "I2C_RST_N"},
    {"0.1", NC, 0, "", "NC"},
    {"0.2", NC, 0, "", "NC"},
    {"0.3", NC, 0, "", "NC"},
    {"0.4", NC, 0, "", "NC"},
    {"0.5", NC, 0, "", "NC"},
    {"0.6", NC, 0, "", "NC"},
    {"0.7", NC, 0, "", "NC"},
    {"1.0", NC, 0, "", "NC"},
    {"1.1", NC, 0, "", "NC"},
    {"1.2", NC, 0, "", "NC"},
    {"1.3", NC, 0, "", "NC"},
    {"1.4", NC, 0, "", "NC"},
    {"1.5", NC, 0, "", "NC"},
    {"1.6", NC, 0, "", "NC"},
    {"1.7", NC, 0, "", "NC"},
};
const gpio_topology kRecoveryGpTable = {"RESET_SYS_GP", 16, kRecoveryGpRows};

struct RecoveryTree {
    explicit RecoveryTree(tavik::sim::SimHost& sim) {
        tree.root.tree = &ctx;
        tree.module.tree = &ctx;
        tree.place_i2c(dev, kDevBus, kChip);
        dev.hndl = 0x0101;
        tree.place_i2c(reset_gp, kGpBus, kGpAddr, &tree.root);
        reset_gp.dev_info.type = PCA9555;
        reset_gp.present = 1;
        sim.add_chip(kGpBus, kGpAddr, gp_chip);
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(gp9505_create(&st, &reset_gp, nullptr, kGpAddr, &kRecoveryGpTable, PCA9555), TAVIK_OK);
        reset_gp.extra_info.set_state(std::move(st));
        make_dev(mux, &tree.root, CPLD_MUX2);
    }
    // The levels the reset expander drove on its reset line, in order.
    std::string pulses() const {
        std::string out;
        for (const auto& w : gp_chip->writes())
            if (w.reg == kGpOutputPort0)
                for (uint8_t v : w.data)
                    out += char('0' + (v & 1));
        return out;
    }
    TreeContext ctx;
    SmallTree tree;
    i2c_dev dev;
    std::shared_ptr<tavik::sim::Pca9555> gp_chip = std::make_shared<tavik::sim::Pca9555>();
    i2c_dev reset_gp;
    i2c_dev mux;
};

struct RecoverCase {
    const char* name;
    uint32_t dhndl;
    bool bus_stuck;
    enum { kNoPath, kGpio, kGpioAbsent, kMuxOnly, kGpioOnModuleOnly } path;
    tavik_status rc;
    size_t probes;       // reads of the probed EEPROM
    const char* pulses;  // the levels the reset expander drove
    uint64_t fail_count;
};

TEST(BusRecovery, ProbesResetsTheBoardAndCountsTheFailure) {
    const RecoverCase cases[] = {
        {"handle above 0xffff", 0x10000, true, RecoverCase::kGpio, TAVIK_OK, 0, "", 0},
        {"healthy bus", 0x0101, false, RecoverCase::kGpio, TAVIK_OK, 1, "", 0},
        {"stuck bus, no reset path", 0x0101, true, RecoverCase::kNoPath, TAVIK_UNSUPPORTED_SYS, 5, "", 1},
        // The module's own GPIO does not count: the recovery resets the module's parent.
        {"reset path on the module only", 0x0101, true, RecoverCase::kGpioOnModuleOnly, TAVIK_UNSUPPORTED_SYS,
         5, "", 1},
        // A recovery pulses only the GPIO; CPLD multiplexers are no reset path of their own.
        {"stuck bus, multiplexer list only", 0x0101, true, RecoverCase::kMuxOnly, TAVIK_NOT_EXIST_DEV, 5, "",
         1},
        {"stuck bus, reset GPIO absent", 0x0101, true, RecoverCase::kGpioAbsent, TAVIK_NOT_EXIST_DEV, 5, "",
         1},
        // The reset line is pulsed on the chip; a bus that stays stuck is probed again.
        {"stuck bus, reset GPIO present", 0x0101, true, RecoverCase::kGpio, TAVIK_I2C_BUS_IS_STUCK, 10, "01",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        if (c.bus_stuck)
            s.sim.add_bus(kProbeBus);
        else
            s.sim.add_register_file(kProbeBus, kProbeSlave, 2, 4096);
        RecoveryTree t(s.sim);
        switch (c.path) {
        case RecoverCase::kNoPath:
            break;
        case RecoverCase::kGpio:
            t.tree.root.bus_reset_gp = &t.reset_gp;
            break;
        case RecoverCase::kGpioAbsent:
            t.reset_gp.present = 0;
            t.tree.root.bus_reset_gp = &t.reset_gp;
            break;
        case RecoverCase::kMuxOnly:
            t.tree.root.bus_reset_devs[0] = &t.mux;
            break;
        case RecoverCase::kGpioOnModuleOnly:
            t.reset_gp.parent_subsystem = &t.tree.module;
            t.tree.module.bus_reset_gp = &t.reset_gp;
            break;
        }
        EXPECT_EQ(st_i2c_test_and_recover(&t.tree.module, &t.dev, c.dhndl), c.rc);
        size_t probes = 0;
        for (const auto& x : s.sim.transfers()) {
            EXPECT_TRUE(x.bus == kProbeBus || x.bus == kGpBus) << x.bus;
            probes += x.bus == kProbeBus;
        }
        EXPECT_EQ(probes, c.probes);
        EXPECT_EQ(t.pulses(), c.pulses);
        EXPECT_EQ(t.tree.module.bus_fail_count, c.fail_count);
        EXPECT_EQ(t.dev.bus_fail_count, c.fail_count);
        EXPECT_EQ(t.tree.root.bus_fail_count, 0u);
        EXPECT_FALSE(t.ctx.bus_recovery_running);
    }
}

TEST(BusRecovery, RecordWithoutParentResetsItself) {
    SimScope s;
    s.sim.add_bus(kProbeBus);
    RecoveryTree t(s.sim);
    t.dev.parent_subsystem = &t.tree.root;
    t.dev.hndl = 0xFF01;
    EXPECT_EQ(st_i2c_test_and_recover(&t.tree.root, &t.dev, t.dev.hndl), TAVIK_UNSUPPORTED_SYS);
    t.tree.root.bus_reset_gp = &t.reset_gp;
    EXPECT_EQ(st_i2c_test_and_recover(&t.tree.root, &t.dev, t.dev.hndl), TAVIK_I2C_BUS_IS_STUCK);
    EXPECT_EQ(t.pulses(), "01");
    EXPECT_EQ(t.tree.root.bus_fail_count, 2u);
    EXPECT_EQ(t.dev.bus_fail_count, 2u);
}

// A pin write of the reset can itself fail on the stuck bus; its recovery must not start
// another one.
TEST(BusRecovery, NoRecoveryStartsWhileOneRunsOnTheTree) {
    SimScope s;
    s.sim.add_bus(kProbeBus);  // stuck: nothing answers the probe
    RecoveryTree t(s.sim);
    t.tree.root.bus_reset_gp = &t.reset_gp;
    t.ctx.bus_recovery_running = true;

    EXPECT_EQ(st_i2c_test_and_recover(&t.tree.module, &t.dev, t.dev.hndl), TAVIK_OK);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(t.tree.module.bus_fail_count, 0u);
    EXPECT_EQ(t.dev.bus_fail_count, 0u);
    EXPECT_TRUE(t.ctx.bus_recovery_running);

    // A transfer that fails meanwhile answers its own failure after its five attempts.
    s.sim.add_bus(kDevBus);
    uint8_t byte = 0;
    EXPECT_EQ(com_bus_read(&t.dev, nullptr, 0, &byte, 1, kChip, 1), TAVIK_CR_ERROR);
    EXPECT_EQ(s.sim.transfer_count(), 5u);
    for (const auto& x : s.sim.transfers())
        EXPECT_EQ(x.bus, kDevBus);
}

TEST(BusRecovery, FailedTransferHandsTheRecoveryAnswerUp) {
    SimScope s;
    s.sim.add_bus(kProbeBus);
    s.sim.add_bus(kDevBus);
    RecoveryTree t(s.sim);
    uint8_t byte = 0;
    EXPECT_EQ(com_bus_read(&t.dev, nullptr, 0, &byte, 1, kChip, 1), TAVIK_UNSUPPORTED_SYS);
    EXPECT_EQ(s.sim.transfer_count(), 10u);  // five attempts, then five probe reads
    EXPECT_EQ(t.tree.module.bus_fail_count, 1u);
    EXPECT_EQ(t.dev.bus_fail_count, 1u);
}

// A record that belongs to no tree has no flag to keep a recovery from nesting: it is not
// recovered, and nothing probes the bus for it.
TEST(BusRecovery, RecordOutsideAnyTreeIsNotRecovered) {
    SimScope s;
    s.sim.add_bus(kProbeBus);
    SmallTree tree;
    i2c_dev gp, dev;
    make_dev(gp, &tree.root, PCA9555);
    tree.root.bus_reset_gp = &gp;
    tree.place_i2c(dev, kDevBus, kChip);
    EXPECT_EQ(st_i2c_test_and_recover(&tree.module, &dev, 0x0101), TAVIK_OK);
    EXPECT_EQ(st_i2c_test_and_recover(nullptr, &dev, 0x0101), TAVIK_BAD_PARAMS);
    EXPECT_EQ(s.sim.transfer_count(), 0u);
    EXPECT_EQ(dev.bus_fail_count, 0u);
}

// ---- Resets of a board ----

struct ResetBoard {
    ResetBoard() {
        board.shndl = ROOT_SHNDL;
        board.status.is_present = 1;
        make_dev(gp, &board, PCA9555);
        // The expander's driver state, as the device layer's open leaves it.
        std::unique_ptr<driver_state> state;
        EXPECT_EQ(gp9505_create(&state, &gp, nullptr, 0x20, &kGpTable, PCA9555), TAVIK_OK);
        gp.extra_info.set_state(std::move(state));
    }
    static constexpr gpio_pin_row kGpRows[16] = {
        {"0.0", OUTPUT, 0, "", "BUS_RESET"},
        {"0.1", NC, 0, "", "NC"},
        {"0.2", NC, 0, "", "NC"},
        {"0.3", NC, 0, "", "NC"},
        {"0.4", NC, 0, "", "NC"},
        {"0.5", NC, 0, "", "NC"},
        {"0.6", NC, 0, "", "NC"},
        {"0.7", NC, 0, "", "NC"},
        {"1.0", NC, 0, "", "NC"},
        {"1.1", NC, 0, "", "NC"},
        {"1.2", NC, 0, "", "NC"},
        {"1.3", NC, 0, "", "NC"},
        {"1.4", NC, 0, "", "NC"},
        {"1.5", NC, 0, "", "NC"},
        {"1.6", NC, 0, "", "NC"},
        {"1.7", NC, 0, "", "NC"},
    };
    static constexpr gpio_topology kGpTable = {"GP_RESET", 16, kGpRows};
    // Fills the bus-reset device list with records of these types, in order (0: empty entry).
    void list(const std::vector<uint32_t>& types) {
        size_t i = 0;
        for (uint32_t type : types) {
            if (type) {
                make_dev(cplds[i], &board, type);
                board.bus_reset_devs[i] = &cplds[i];
            }
            ++i;
        }
    }
    subsystem board;
    i2c_dev gp;
    i2c_dev cplds[ST_MAX_BUS_RESET_DEVS];
};

// ---- Which device a board reset drives, seen on the chips ----

constexpr uint16_t kResetBus = 6;
constexpr uint8_t kGpSlave = 0x20;
constexpr uint8_t kResetReg = 0x14;
constexpr uint8_t kGpOutput0 = 2;  // PCA9555 output register of port 0

// A CPLD of the bus-reset list, behind its model: its "I2C_RESET" line is bit 2 of its reset
// register. A multiplexer or a stray type is listed without a driver or a model: the reset
// must not reach it.
struct ListedDev {
    ListedDev(subsystem* board, uint32_t type, uint8_t slave, tavik::sim::SimHost& sim) {
        make_dev(dev, board, type);
        dev.bus_type = BUS_TYPE_I2C;
        dev.bus = kResetBus;
        dev.dev_info.slave_addr = slave;
        dev.hndl = tavik::test::kNoRecoveryProbe;
        if (type != CPLD_TOR && type != CPLD_TOR_42 && type != CPLD_SWITCH_BRD)
            return;
        map = {"CPLD", 1, 0, pins, nullptr, nullptr, regs};
        chip = std::make_shared<tavik::sim::CpldChip>(map);
        sim.add_chip(kResetBus, slave, chip);
        std::unique_ptr<driver_state> st;
        EXPECT_EQ(cpld_create(&dev, &map, type, 3, slave, &st), TAVIK_OK);
        dev.extra_info.set_state(std::move(st));
    }
    // The levels written to the reset line, in order ("" for a listed device with no model).
    std::string levels() const {
        std::string out;
        if (chip)
            for (const auto& w : chip->writes())
                if (w.addr == kResetReg)
                    out += char('0' + ((w.value >> 2) & 1));
        return out;
    }
    cpld_reg_info regs[1] = {{"Reset_REG_1", 0, 0, 0, kResetReg, RESET, 1, 0xFF, {}, "RESET_SYS_GP"}};
    gpio_pin_info pins[2] = {
        {"RESET_SYS_GP", "N/E", "I2C_RESET", RESET, 0, 2, CPLD_PIN_BIT, 1, CPLD_FIXUP_NONE},
        {"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE},
    };
    cpld_reg_map map{};
    std::shared_ptr<tavik::sim::CpldChip> chip;
    i2c_dev dev;
};

// A board with its bus-reset list and its bus-reset expander, each on its model.
struct ChipBoard {
    explicit ChipBoard(const std::vector<uint32_t>& types) {
        board.shndl = ROOT_SHNDL;
        board.status.is_present = 1;
        s.sim.add_chip(kResetBus, kGpSlave, gp_chip);
        make_dev(gp, &board, PCA9555);
        gp.bus_type = BUS_TYPE_I2C;
        gp.bus = kResetBus;
        gp.dev_info.slave_addr = kGpSlave;
        gp.hndl = tavik::test::kNoRecoveryProbe;
        std::unique_ptr<driver_state> state;
        EXPECT_EQ(gp9505_create(&state, &gp, nullptr, kGpSlave, &kGpTable, PCA9555), TAVIK_OK);
        gp.extra_info.set_state(std::move(state));
        for (size_t i = 0; i < types.size(); ++i) {
            if (!types[i])
                continue;
            listed.push_back(std::make_unique<ListedDev>(&board, types[i], uint8_t(0x30 + i), s.sim));
            board.bus_reset_devs[i] = &listed.back()->dev;
        }
    }
    // What the reset drove: each listed device's reset levels, then the expander's.
    std::string pulses() const {
        std::string out;
        for (const auto& d : listed)
            out += d->levels() + "|";
        for (const auto& w : gp_chip->writes())
            if (w.reg == kGpOutput0)
                for (uint8_t v : w.data)
                    out += char('0' + (v & 1));
        return out;
    }
    static constexpr gpio_pin_row kGpRows[16] = {
        {"0.0", RESET, 1, "I2C_RESET", "I2C_RST_N"},
        {"0.1", NC, 0, "", "NC"},
        {"0.2", NC, 0, "", "NC"},
        {"0.3", NC, 0, "", "NC"},
        {"0.4", NC, 0, "", "NC"},
        {"0.5", NC, 0, "", "NC"},
        {"0.6", NC, 0, "", "NC"},
        {"0.7", NC, 0, "", "NC"},
        {"1.0", NC, 0, "", "NC"},
        {"1.1", NC, 0, "", "NC"},
        {"1.2", NC, 0, "", "NC"},
        {"1.3", NC, 0, "", "NC"},
        {"1.4", NC, 0, "", "NC"},
        {"1.5", NC, 0, "", "NC"},
        {"1.6", NC, 0, "", "NC"},
        {"1.7", NC, 0, "", "NC"},
    };
    static constexpr gpio_topology kGpTable = {"RESET_SYS_GP", 16, kGpRows};
    SimScope s;
    std::shared_ptr<tavik::sim::Pca9555> gp_chip = std::make_shared<tavik::sim::Pca9555>();
    subsystem board;
    i2c_dev gp;
    std::vector<std::unique_ptr<ListedDev>> listed;
};

struct ResetCase {
    const char* name;
    std::vector<uint32_t> list;
    enum { kNone, kPresent, kAbsent } gpio;
    // Per reset: its answer and what it drove (ChipBoard::pulses: the listed devices' reset
    // levels, each list entry closed by '|', then the expander's reset levels).
    tavik_status reset_bus_rc;  // st_reset_bus
    const char* reset_bus;
    tavik_status reset_i2c_rc;  // st_reset_i2c
    const char* reset_i2c;
    tavik_status nopower_rc;  // st_reset_i2c_nopower_change
    const char* nopower;
};

// A listed CPLD is pulsed low and high; multiplexer CPLDs take no pulse; when no listed device
// reset the bus, the expander pulses twice (its cleanup between); without a reset CPLD first
// in the list or an expander the board cannot reset its bus.
TEST(BoardReset, ChoosesTheListedCpldsOrTheGpio) {
    // clang-format off
    const ResetCase cases[] = {
        {"no reset path", {}, ResetCase::kNone,
         TAVIK_OK, "", TAVIK_UNSUPPORTED_SYS, "", TAVIK_UNSUPPORTED_SYS, ""},
        {"gpio only", {}, ResetCase::kPresent,
         TAVIK_OK, "", TAVIK_OK, "0101", TAVIK_OK, "01"},
        {"gpio of the board absent", {}, ResetCase::kAbsent,
         TAVIK_OK, "", TAVIK_NOT_EXIST_DEV, "", TAVIK_NOT_EXIST_DEV, ""},
        {"multiplexers only, no gpio", {CPLD_MUX1, CPLD_MUX2, CPLD_MUX3}, ResetCase::kNone,
         TAVIK_OK, "|||", TAVIK_UNSUPPORTED_SYS, "|||", TAVIK_NOT_EXIST_DEV, "|||"},
        {"multiplexers only, gpio absent", {CPLD_MUX2}, ResetCase::kAbsent,
         TAVIK_OK, "|", TAVIK_NOT_EXIST_DEV, "|", TAVIK_NOT_EXIST_DEV, "|"},
        {"multiplexers only, gpio present", {CPLD_MUX2}, ResetCase::kPresent,
         TAVIK_OK, "|", TAVIK_OK, "|0101", TAVIK_OK, "|01"},
        {"tor cpld, gpio present", {CPLD_TOR}, ResetCase::kPresent,
         TAVIK_OK, "01|", TAVIK_OK, "01|", TAVIK_OK, "|01"},
        {"tor cpld, gpio absent", {CPLD_TOR}, ResetCase::kAbsent,
         TAVIK_OK, "01|", TAVIK_OK, "01|", TAVIK_NOT_EXIST_DEV, "|"},
        {"tor cpld 42 after a multiplexer", {CPLD_MUX1, CPLD_TOR_42}, ResetCase::kAbsent,
         TAVIK_OK, "|01|", TAVIK_OK, "|01|", TAVIK_NOT_EXIST_DEV, "||"},
        {"two cplds", {CPLD_SWITCH_BRD, CPLD_TOR}, ResetCase::kNone,
         TAVIK_OK, "01|01|", TAVIK_OK, "01|01|", TAVIK_NOT_EXIST_DEV, "||"},
        // Any other type stops the reset where it sits in the list.
        {"unexpected type", {PCA9555}, ResetCase::kPresent,
         TAVIK_NOT_EXIST_DEV, "|", TAVIK_NOT_EXIST_DEV, "|", TAVIK_OK, "|01"},
        {"unexpected type after a cpld", {CPLD_TOR, CPLD_PORT}, ResetCase::kPresent,
         TAVIK_NOT_EXIST_DEV, "01||", TAVIK_NOT_EXIST_DEV, "01||", TAVIK_OK, "||01"},
        // The list counts as a reset path only when its first entry is set.
        {"second entry only", {0, CPLD_TOR}, ResetCase::kNone,
         TAVIK_OK, "01|", TAVIK_UNSUPPORTED_SYS, "|", TAVIK_UNSUPPORTED_SYS, "|"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const struct {
            const char* what;
            tavik_status (*reset)(subsystem*);
            tavik_status rc;
            const char* pulses;
        } resets[] = {{"st_reset_bus", st_reset_bus, c.reset_bus_rc, c.reset_bus},
                      {"st_reset_i2c", st_reset_i2c, c.reset_i2c_rc, c.reset_i2c},
                      {"st_reset_i2c_nopower_change", st_reset_i2c_nopower_change, c.nopower_rc, c.nopower}};
        for (const auto& r : resets) {
            SCOPED_TRACE(r.what);
            ChipBoard b(c.list);
            if (c.gpio != ResetCase::kNone)
                b.board.bus_reset_gp = &b.gp;
            b.gp.present = c.gpio == ResetCase::kPresent ? 1 : 0;
            EXPECT_EQ(r.reset(&b.board), r.rc);
            EXPECT_EQ(b.pulses(), r.pulses);
        }
    }
}

TEST(BoardReset, SupportNeedsTheGpioOrTheFirstListedDevice) {
    ResetBoard b;
    EXPECT_EQ(st_is_supporting_reset_i2c(&b.board), TAVIK_UNSUPPORTED_SYS);
    b.list({0, CPLD_TOR});
    EXPECT_EQ(st_is_supporting_reset_i2c(&b.board), TAVIK_UNSUPPORTED_SYS);
    b.list({CPLD_MUX1});
    EXPECT_EQ(st_is_supporting_reset_i2c(&b.board), TAVIK_OK);
    ResetBoard g;
    g.board.bus_reset_gp = &g.gp;
    EXPECT_EQ(st_is_supporting_reset_i2c(&g.board), TAVIK_OK);
}

TEST(BoardReset, GpioOfAPulledModuleCountsAsAbsent) {
    SmallTree tree;
    i2c_dev gp;
    make_dev(gp, &tree.module, PCA9555);
    tree.module.bus_reset_gp = &gp;
    tree.module.status.is_present = 0;
    EXPECT_EQ(st_reset_i2c_nopower_change(&tree.module), TAVIK_NOT_EXIST_DEV);
    EXPECT_EQ(st_reset_i2c(&tree.module), TAVIK_NOT_EXIST_DEV);
}

TEST(BoardReset, MissingRecordIsABadParameter) {
    EXPECT_EQ(st_is_supporting_reset_i2c(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_reset_bus(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_reset_i2c(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_reset_i2c_nopower_change(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_cleanup_power_gpios_and_init(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_reset_after_stuck_i2c(nullptr, 0), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_clean_switches_cache(nullptr), TAVIK_BAD_PARAMS);
    EXPECT_EQ(st_cleanup_i2c_gpios(nullptr), TAVIK_BAD_PARAMS);
}

TEST(BoardReset, PowerGpiosStopAtTheFirstEmptyEntry) {
    ResetBoard b;
    EXPECT_EQ(st_cleanup_power_gpios_and_init(&b.board), TAVIK_OK);
    b.board.st_pwr_gpios[1] = &b.gp;  // behind an empty first entry: never reached
    EXPECT_EQ(st_cleanup_power_gpios_and_init(&b.board), TAVIK_OK);
    // The expander's set-up reaches its chip, which this board record has no bus stream for.
    b.board.st_pwr_gpios[0] = &b.gp;
    EXPECT_EQ(st_cleanup_power_gpios_and_init(&b.board), TAVIK_CR_ERROR);
}

// After a reset the multiplexers sit on no channel, so every device must select its
// channel again; only GPIO expanders have register caches to drop.
TEST(BoardReset, CacheCleanUpsCoverTheBoardsDevices) {
    ResetBoard b;
    i2c_dev sensor, eeprom;
    make_dev(sensor, &b.board, LM75);
    make_dev(eeprom, &b.board, DEV_24LC32);
    i2c_dev* devs[] = {&sensor, nullptr, &eeprom};
    b.board.i2c_devs_list = devs;
    b.board.num_of_i2c_devs = 3;
    sensor.switch_cache = 2;
    eeprom.switch_cache = 7;
    EXPECT_EQ(st_clean_switches_cache(&b.board), TAVIK_OK);
    EXPECT_EQ(sensor.switch_cache, 0xFF);
    EXPECT_EQ(eeprom.switch_cache, 0xFF);

    EXPECT_EQ(st_cleanup_i2c_gpios(&b.board), TAVIK_OK);
    // A GPIO expander's register images are marked stale, so the next access reads the chip.
    devs[1] = &b.gp;
    gpio_state* gs = b.gp.extra_info.state_as<gpio_state>();
    ASSERT_NE(gs, nullptr);
    gs->cache[GPIO_REG_OUTPUT][1].is_updated = 1;
    gs->cache[GPIO_REG_IO_CONF][0].is_updated = 1;
    EXPECT_EQ(st_cleanup_i2c_gpios(&b.board), TAVIK_OK);
    EXPECT_EQ(gs->cache[GPIO_REG_OUTPUT][1].is_updated, 0);
    EXPECT_EQ(gs->cache[GPIO_REG_IO_CONF][0].is_updated, 0);

    subsystem empty;
    EXPECT_EQ(st_clean_switches_cache(&empty), TAVIK_OK);
    EXPECT_EQ(st_cleanup_i2c_gpios(&empty), TAVIK_OK);
}

struct StuckCase {
    const char* name;
    uint32_t type;
    bool has_parent;
    enum { kOwnGpio, kParentGpio, kNoGpio } gpio;
    tavik_status rc;
};

TEST(BoardReset, AfterStuckBusResetsTheManagementBoard) {
    const StuckCase cases[] = {
        // Management boards reset their own bus, whatever their parent.
        {"zm164 alone", SUBSYS_ZM164, false, StuckCase::kOwnGpio, TAVIK_BAD_PARAMS},
        {"zm180 alone", SUBSYS_ZM180, false, StuckCase::kOwnGpio, TAVIK_BAD_PARAMS},
        {"zm114 under a root", SUBSYS_ZM114, true, StuckCase::kParentGpio, TAVIK_UNSUPPORTED_SYS},
        {"qd x86 mgmt alone", SUBSYS_QD_X86_MGMT, false, StuckCase::kNoGpio, TAVIK_UNSUPPORTED_SYS},
        // Any other board asks its parent, and without one the bus stays stuck.
        {"line card under a root", SUBSYS_ZM160, true, StuckCase::kParentGpio, TAVIK_BAD_PARAMS},
        {"line card with its own gpio", SUBSYS_ZM160, true, StuckCase::kOwnGpio, TAVIK_UNSUPPORTED_SYS},
        {"line card alone", SUBSYS_ZM160, false, StuckCase::kOwnGpio, TAVIK_I2C_BUS_IS_STUCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        SmallTree tree;
        tree.module.slot.subsystem_type = c.type;
        if (!c.has_parent)
            tree.module.parent = nullptr;
        i2c_dev gp;
        subsystem* owner = c.gpio == StuckCase::kParentGpio ? &tree.root : &tree.module;
        make_dev(gp, owner, PCA9555);
        if (c.gpio != StuckCase::kNoGpio)
            owner->bus_reset_gp = &gp;
        EXPECT_EQ(st_reset_after_stuck_i2c(&tree.module, 1), c.rc);
        EXPECT_EQ(s.sim.total_hardware_calls(), 0u);
    }
}

// The ASIC firmware test cannot read firmware status yet and finds nothing stuck, so the
// children checked before the reset keep their state.
TEST(BoardReset, AfterStuckBusChecksOnlyPresentHealthyChildren) {
    SmallTree tree;
    tree.root.slot.subsystem_type = SUBSYS_ZM164;
    subsystem cards[3];
    subsystem* list[] = {&cards[0], &cards[1], &cards[2]};
    const char* names[] = {"L01", "L02", "L03"};
    for (int i = 0; i < 3; ++i) {
        cards[i].parent = &tree.root;
        cards[i].slot.name = names[i];
        cards[i].slot.subsystem_type = SUBSYS_ZM160;
        cards[i].status.is_present = 1;
    }
    cards[1].status.is_present = 0;
    cards[2].status.is_fatal = 1;
    tree.root.subsystems_list = list;
    tree.root.num_of_subsystems = 3;
    std::string text;
    {
        tavik::test::DebugLevel dbg(2);
        tavik::sim::CapturedOutput cap;
        EXPECT_EQ(st_reset_after_stuck_i2c(&tree.root, 1), TAVIK_UNSUPPORTED_SYS);
        text = cap.out();
    }
    EXPECT_NE(text.find("-D- tavik: st_reset_after_stuck_i2c L01 bus 0 kernel rc=0\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("L02"), std::string::npos) << text;
    EXPECT_EQ(text.find("L03"), std::string::npos) << text;
    EXPECT_EQ(cards[0].status.is_fatal, 0);
    EXPECT_EQ(cards[2].status.is_fatal, 1);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
