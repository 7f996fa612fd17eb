// The device record: handles and names, type descriptions and offset widths with the LPC
// rebinding, the driver-state dispatch at open and close for every device type, failing
// opens, raw writes, pins through typed driver states and the switch-ASIC kernel client.

#include "access/record/i2c_dev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "access/record/dev_types.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "drivers/adm1024.h"
#include "drivers/adm1191.h"
#include "drivers/cpld.h"
#include "drivers/gpio_expander.h"
#include "drivers/max_adc.h"
#include "sim/chips/adm1191.h"
#include "sim/chips/max1160x.h"
#include "sim/sim_host.h"
#include "sim/sim_kernel.h"
#include "tests/common/debug_level.h"
#include "tests/common/small_tree.h"
#include "tree/catalogue.h"
#include "tree/subsystem.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::CapturedOutput;
using tavik::sim::SimKernel;
using tavik::sim::SimScope;
using Bytes = std::vector<uint8_t>;

using tavik::test::DebugLevel;

// Stands in for the catalogue rows the tree hands to a driver: zeroes, which a driver that
// reads them takes for an empty table (the CPLD driver: a map without registers or pins).
alignas(8) const char kDriverData[64] = {};
// A kernel-driven chip's attribute table with no rows: its driver walks to the end row.
const sysfs_attr_row kNoAttrRows[] = {{SYSFS_ATTR_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0}};

// The rows a board's LPC CPLDs are bound through; their bus id is the LPC window base.
const i2c_dev_desc kBoardRows[] = {
    {"CPLD_TOR", 0x30, CPLD_TOR_42, 0, 0, 0, 0x2500, 0xFF, BUS_TYPE_LPC},
    {"CPLD1_MGMT", 0x31, CPLD_MGMT_40, 0, 0, 0, 0x2500, 0xFF, BUS_TYPE_LPC},
    {"CPLD_MEZZ", 0x32, CPLD_MEZZ, 0, 0, 0, 0x2500, 0xFF, BUS_TYPE_LPC},
    {"CPLD_SWITCH_BRD", 0x33, CPLD_SWITCH_BRD, 0, 0, 0, 0x2500, 0xFF, BUS_TYPE_LPC},
    {"CPLD_SWITCH_BRD2", 0x34, CPLD_SW_BRD2, 0, 0, 0, 0x2500, 0xFF, BUS_TYPE_LPC},
    {"CPLD_SWB_UNIFIED", 0x35, CPLD_SWB_UNIFIED, 0, 0, 0, 0x2500, 0xFF, BUS_TYPE_LPC},
    {"CPLD_SWB_BUFFER", 0x36, CPLD_SWB_BUFF, 0, 0, 0, 0x2500, 0xFF, BUS_TYPE_LPC},
};

// A root with one module (handle 2, slot "S01") whose catalogue rows are kBoardRows.
struct Board : tavik::test::SmallTree {
    Board() : SmallTree(2) {
        module.bus_num = 3;  // as the open leaves it: the slot's bus id
        module.slot.bus_id = 3;
        module.slot.subsystem_type = SUBSYS_QD_LEAF;
        set_rows(kBoardRows);
    }
};

i2c_dev_desc row_of(uint32_t type, const char* name = "DEV", uint8_t bus_type = BUS_TYPE_I2C,
                    uint16_t bus_id = 7, uint8_t slave = 0x48) {
    return i2c_dev_desc{name, 0x10, type, 0, slave, 0, bus_id, 0xFF, bus_type};
}

// Stands in for a type's driver: records what the dispatch hands it. The create makes a
// state of its own and answers `create_rc`.
struct RecordingDriver {
    struct State : driver_state {};
    struct Call {
        std::string what;  // "create" or "destroy"
        uint32_t type;
        const void* data;
        const driver_state* state;
    };
    static std::vector<Call>& calls() {
        static std::vector<Call> log;
        return log;
    }
    static tavik_status& create_rc() {
        static tavik_status rc = TAVIK_OK;
        return rc;
    }
    static tavik_status create(i2c_dev* dev, const void* data, std::unique_ptr<driver_state>* state) {
        *state = std::make_unique<State>();
        calls().push_back({"create", dev->dev_info.type, data, state->get()});
        return create_rc();
    }
    static void destroy(i2c_dev* dev, std::unique_ptr<driver_state> state) {
        calls().push_back({"destroy", dev->dev_info.type, nullptr, state.get()});
    }
};

// Puts the recording driver in place of the row's entries for one type (an entry the row
// lacks stays absent), and clears the record of calls.
dev_type_driver recording_driver_for(uint32_t type) {
    const dev_type_row* row = dev_type_row_of(type);
    return {row && row->create ? RecordingDriver::create : nullptr,
            row && row->destroy ? RecordingDriver::destroy : nullptr};
}

struct RecordDriverOf {
    explicit RecordDriverOf(uint32_t type) : scope(type, recording_driver_for(type)) {
        RecordingDriver::calls().clear();
        RecordingDriver::create_rc() = TAVIK_OK;
    }
    ~RecordDriverOf() { RecordingDriver::create_rc() = TAVIK_OK; }
    dev_type_driver_override scope;
};

class DeviceRecordTest : public ::testing::Test {
protected:
    // Opens a device of `row` at `index` of the module, or of the root with `on_root`.
    tavik_status open(const i2c_dev_desc& row, i2c_dev** out, uint8_t index = 0,
                      const void* data = kDriverData, bool on_root = false) {
        return id_open(out, index, &row, &stream, on_root ? "" : "/S01", 0, data, 0, 0,
                       on_root ? &board.root : &board.module, 0);
    }

    SimScope s;
    Board board;
    bus_stream stream{-1};
};

TEST_F(DeviceRecordTest, HandleIsSubsystemHandleAndIndexAndNameIsHierarchical) {
    i2c_dev_desc row = row_of(LM75, "TEMP");
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row, &dev, 3));
    uint32_t hndl = 0;
    ASSERT_EQ(TAVIK_OK, id_get_dev_hndl(dev, &hndl));
    EXPECT_EQ(0x203u, hndl);
    EXPECT_STREQ("/S01/TEMP", dev->hier_name);
    uint32_t shndl = 0;
    uint8_t index = 0;
    EXPECT_EQ(TAVIK_OK, id_get_parent_hndl_by_dev_hndl(hndl, &shndl));
    EXPECT_EQ(TAVIK_OK, id_get_int_id_by_dev_hndl(hndl, &index));
    EXPECT_EQ(2u, shndl);
    EXPECT_EQ(3u, index);
    EXPECT_EQ(TAVIK_OK, id_close(dev, 0));

    ASSERT_EQ(TAVIK_OK, open(row, &dev, 3, kDriverData, true));
    EXPECT_EQ(0xFF03u, dev->hndl);
    EXPECT_STREQ("/TEMP", dev->hier_name);
    EXPECT_EQ(TAVIK_OK, id_close(dev, 0));
}

TEST_F(DeviceRecordTest, OpenCopiesTheRowAndKeepsTheCatalogueUntouched) {
    i2c_dev_desc row = row_of(DEV_24LC04, "FRU_EEPROM", BUS_TYPE_I2C, 0x0A, 0x51);
    row.detachable = 2;
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, id_open(&dev, 1, &row, &stream, "/S01", 1, kDriverData, 0x5, 9, &board.module, 0));
    row.name = "CHANGED";
    EXPECT_STREQ("FRU_EEPROM", dev->dev_info.name);
    EXPECT_EQ(1, dev->present);
    EXPECT_EQ(1, dev->main_switch);
    EXPECT_EQ(0x5, dev->sem_mask);
    EXPECT_EQ(9, dev->qd_index);
    EXPECT_EQ(0xFF, dev->switch_cache);
    EXPECT_EQ(0x0A, dev->bus);
    EXPECT_EQ(&stream, dev->mfile);
    EXPECT_EQ(&board.module, dev->parent_subsystem);
    EXPECT_EQ(TAVIK_OK, id_close(dev, 0));
}

// Description, offset width and access kind after the open, by type and catalogue row.
struct TypeInfoCase {
    uint32_t type;
    uint8_t row_bus_type;
    const char* desc;
    uint8_t width;
    uint8_t bus_type;  // after the open
    uint16_t bus;      // I2C bus, or LPC base
};

TEST_F(DeviceRecordTest, TypeDescriptionsWidthsAndLpcRebinding) {
    const TypeInfoCase cases[] = {
        {ZR4, BUS_TYPE_I2C, "ZirconIV IB Switch", 4, BUS_TYPE_I2C, 7},
        {LM75, BUS_TYPE_I2C, "Thermal Monitor", 1, BUS_TYPE_I2C, 7},
        {PCA9548, BUS_TYPE_I2C, "I2C Switch 8 legs", 0, BUS_TYPE_I2C, 7},
        {DEV_24LC04, BUS_TYPE_I2C, "Serial EEPROM 512 bytes", 2, BUS_TYPE_I2C, 7},
        {CPLD_30, BUS_TYPE_I2C, "Altera CPLD TOR, I2C access, addr_width 2", 2, BUS_TYPE_I2C, 7},
        {CPLD_MGMT, BUS_TYPE_I2C, "Altera CPLD MGMT, I2C access, addr_width 1", 1, BUS_TYPE_I2C, 7},
        // Type 35 is not an LPC type: its row decides the text, nothing is rebound.
        {CPLD_MGMT, BUS_TYPE_LPC, "Altera CPLD MGMT, LPC access", 1, BUS_TYPE_LPC, 0},
        // Rebound to the window of their catalogue row: width reads 0 from then on.
        {CPLD_TOR, BUS_TYPE_I2C, "Altera CPLD TOR, LPC access", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_TOR_42, BUS_TYPE_I2C, "Lattice CPLD TOR, LPC access", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_MGMT_40, BUS_TYPE_LPC, "Lattice CPLD MGMT, LPC access", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_MEZZ, BUS_TYPE_LPC, "Altera CPLD MEZZ, LPC access", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_PORT, BUS_TYPE_LPC, "Lattice CPLD PORT board, LPC access", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_SWB_BUFF, BUS_TYPE_LPC, "Lattice CPLD Switch board, LPC access", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_GearBox, BUS_TYPE_LPC, "Lattice CPLD Gear Box board", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_LED, BUS_TYPE_LPC, "Lattice CPLD LED board, LPC access", 0, BUS_TYPE_LPC, 0x2500},
        {CPLD_PORT_41, BUS_TYPE_FW, "Lattice CPLD PORT, FW access", 0, BUS_TYPE_FW, 0},
        {QUENTA, BUS_TYPE_I2C, "QUENTA", 1, BUS_TYPE_I2C, 7},
        {PRELLIX, BUS_TYPE_I2C, "PRELLIX", 1, BUS_TYPE_I2C, 7},
        {PMBUS_PS, BUS_TYPE_I2C, "PMbus PS controller", 0, BUS_TYPE_I2C, 7},
        {REMOTE_CHASSIS_FAN, BUS_TYPE_I2C, "Chassis fan (remote)", 1, BUS_TYPE_I2C, 7},
        {GearBox_Temp, BUS_TYPE_I2C, "Gear Boxes temperature sensors", 0, BUS_TYPE_I2C, 7},
        // A kernel-driven chip takes its row's bus id as its bus; an LPC row's bus id is no bus.
        {LM90, BUS_TYPE_FS, "LM90 Temperature Sensor", 0, BUS_TYPE_FS, 7},
        {CPLD_MUX4, BUS_TYPE_LPC, "CPLD spine and leaf mux", 0, BUS_TYPE_LPC, 0},
    };
    // The fan controller's driver moves it to its board's LPC window, and the supply's driver
    // asks its module's health pin and makes it kernel-driven; here only what the row and
    // the type give counts.
    const dev_type_driver_override row_only(REMOTE_CHASSIS_FAN, {});
    const dev_type_driver_override supply_row_only(PMBUS_PS, {});
    for (const TypeInfoCase& c : cases) {
        SCOPED_TRACE(dev_type_name(static_cast<int>(c.type)) + std::string(" row kind ") +
                     std::to_string(c.row_bus_type));
        i2c_dev_desc row = row_of(c.type, "DEV", c.row_bus_type, 7);
        i2c_dev* dev = nullptr;
        const void* data = c.type == LM90 ? static_cast<const void*>(kNoAttrRows) : kDriverData;
        ASSERT_EQ(TAVIK_OK, open(row, &dev, 0, data));
        const char* desc = nullptr;
        uint8_t width = 0xEE;
        uint16_t bus = 0xEEEE;
        EXPECT_EQ(TAVIK_OK, id_get_desc(dev, &desc));
        EXPECT_EQ(TAVIK_OK, id_get_addr_width(dev, &width));
        EXPECT_STREQ(c.desc, desc);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.bus_type, dev->bus_type);
        if (c.bus_type == BUS_TYPE_LPC) {
            EXPECT_EQ(c.bus, dev->bus);
            EXPECT_EQ(c.bus ? LPC_WINDOW_SIZE : 0, dev->lpc_size);
        } else {
            EXPECT_EQ(TAVIK_OK, id_get_parent_bus_num(dev, &bus));
            EXPECT_EQ(c.bus, bus);
        }
        EXPECT_EQ(TAVIK_OK, id_close(dev, 0));
    }
}

TEST_F(DeviceRecordTest, TypesWithoutEntryFailTheOpenWithoutRecord) {
    DebugLevel debug(1);
    for (uint32_t type : {83u, 84u, 85u, 91u, 1000u}) {
        SCOPED_TRACE(type);
        i2c_dev_desc row = row_of(type);
        i2c_dev* dev = reinterpret_cast<i2c_dev*>(0x1);
        CapturedOutput cap;
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, open(row, &dev));
        EXPECT_EQ(nullptr, dev);
        EXPECT_EQ("-E- tavik: The i2c device type " + std::to_string(type) +
                      " is not supported on id_init_type_info\n",
                  cap.out());
    }
}

// Every type the device layer opens runs its row's create at open and its row's destroy at
// close, handing over the catalogue data and, at close, the very state the create made. A
// row without create keeps the catalogue data on the record instead. With the keep flag the
// power-supply and battery VPD kinds release only the state and leave their row's destroy
// (and so their kernel client) alone.
TEST_F(DeviceRecordTest, OpenAndCloseRunTheDriverOfTheTypesRow) {
    int opened = 0;
    for (uint32_t type = 0; type < static_cast<uint32_t>(DEV_TYPE_COUNT); ++type) {
        const dev_type_row* row = dev_type_row_of(type);
        ASSERT_NE(nullptr, row);
        if (!row->desc)
            continue;
        ++opened;
        for (uint8_t keep : {0, 1}) {
            SCOPED_TRACE(std::to_string(type) + " " + dev_type_name(static_cast<int>(type)) + " keep " +
                         std::to_string(keep));
            RecordDriverOf recording(type);
            const bool has_create = row->create != nullptr;
            const bool has_destroy = row->destroy != nullptr;
            i2c_dev* dev = nullptr;
            ASSERT_EQ(TAVIK_OK, open(row_of(type), &dev));
            std::vector<RecordingDriver::Call> expect;
            if (has_create) {
                expect.push_back({"create", type, kDriverData, dev->extra_info.state()});
                EXPECT_EQ(nullptr, dev->extra_info.catalogue());
            } else {
                EXPECT_EQ(static_cast<const void*>(kDriverData), dev->extra_info.catalogue());
            }
            const driver_state* made = dev->extra_info.state();
            id_close(dev, keep);
            if (has_destroy && !(keep && dev_type_keeps_kernel_client(type)))
                expect.push_back({"destroy", type, nullptr, made});
            const auto& calls = RecordingDriver::calls();
            ASSERT_EQ(expect.size(), calls.size());
            for (size_t i = 0; i < calls.size(); ++i) {
                EXPECT_EQ(expect[i].what, calls[i].what);
                EXPECT_EQ(expect[i].type, calls[i].type);
                EXPECT_EQ(expect[i].data, calls[i].data);
                EXPECT_EQ(expect[i].state, calls[i].state);
            }
        }
    }
    EXPECT_EQ(88, opened);
}

// The TMP102 of the remote fan boards is served by their fan CPLD: its own driver does not
// run there, and the record keeps nothing.
TEST_F(DeviceRecordTest, Tmp102DriverRunsExceptOnTheRemoteFanBoards) {
    const struct {
        uint32_t board;
        bool runs;
    } cases[] = {{SUBSYS_ZM178, false}, {SUBSYS_ZM179, false}, {SUBSYS_QD_LEAF, true}, {SUBSYS_ZM177, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(subsys_type_name(static_cast<int>(c.board)));
        board.module.slot.subsystem_type = c.board;
        RecordDriverOf recording(TMP102);
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(TMP102), &dev));
        EXPECT_EQ(c.runs ? 1u : 0u, RecordingDriver::calls().size());
        EXPECT_EQ(c.runs, dev->extra_info.has_state());
        EXPECT_TRUE(c.runs || dev->extra_info.empty());
        id_close(dev, 0);
    }
}

TEST_F(DeviceRecordTest, DriverInformationKeptForStatelessDriversIsTyped) {
    const int32_t quenta_blocks[31] = {3, 11};
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(QUENTA), &dev, 0, quenta_blocks));
    EXPECT_EQ(quenta_blocks, dev->extra_info.catalogue_as<int32_t>());
    EXPECT_EQ(nullptr, dev->extra_info.catalogue_as<uint32_t>());
    EXPECT_EQ(nullptr, dev->extra_info.state_as<gpio_state>());
    id_close(dev, 0);

    ASSERT_EQ(TAVIK_OK, open(row_of(CPLD_PORT_41, "CPLD_PORT1", BUS_TYPE_FW), &dev));
    EXPECT_EQ(static_cast<const void*>(kDriverData), dev->extra_info.catalogue_as<cpld_reg_map>());
    EXPECT_EQ(nullptr, dev->extra_info.catalogue_as<int32_t>());
    id_close(dev, 0);
}

// The board monitors open with their rows of the board's tables: the ADM1024 takes its
// requirement record by bus and address, the ADM1191 its row by address and is configured on
// its resolved bus, the MAX1160x keeps its table entry and is set up there too.
TEST_F(DeviceRecordTest, BoardMonitorsOpenWithTheirTableRows) {
    board.root.status.master_mode = 1;
    // Rows as the tree's open hands them over: channel 7 behind the module's bus 3.
    const uint16_t resolved = (3 << 8) | 7;

    adm_regs_info records[2] = {};
    records[0].rows[0] = {"VCC", 3.3, 5, 0, "3.3V", 1};
    records[0].rows[8] = {"AR_SZ", 2.0, 0, 0, nullptr, 0};
    records[0].rows[9] = {"BUSDEV", 1838.0, 0, 0, nullptr, 0};
    records[1].rows[9] = {"BUSDEV", 1839.0, 0, 0, nullptr, 0};
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(ADM1024, "BOARD_MONITOR", BUS_TYPE_I2C, 7, 0x2E), &dev, 0, records));
    auto* adm = dev->extra_info.state_as<adm_state>();
    ASSERT_NE(nullptr, adm);
    EXPECT_STREQ("3.3V", adm->rows[0].sensor_name);
    EXPECT_EQ(5u, records[0].rows[0].mode);
    id_close(dev, 0);
    EXPECT_EQ(TAVIK_BAD_ADDR,
              open(row_of(ADM1024, "BOARD_MONITOR", BUS_TYPE_I2C, 7, 0x2D), &dev, 0, records));
    EXPECT_EQ(nullptr, dev);

    auto chip = std::make_shared<tavik::sim::Adm1191>();
    s.sim.add_chip(resolved, 0x3F, chip);
    const adm1191_info rows[] = {{0x3F, 0x05, 0x06, 0x3E, 0x00, 12.0, 0.001, 1}};
    ASSERT_EQ(TAVIK_OK, open(row_of(ADM1191, "CURR_MONITOR", BUS_TYPE_I2C, resolved, 0x3F), &dev, 0, rows));
    ASSERT_NE(nullptr, dev->extra_info.state_as<adm1191_state>());
    EXPECT_EQ(resolved, dev->bus);
    EXPECT_EQ(4u, chip->writes.size());
    id_close(dev, 0);
    EXPECT_EQ(TAVIK_BAD_ADDR,
              open(row_of(ADM1191, "CURR_MONITOR", BUS_TYPE_I2C, resolved, 0x3E), &dev, 0, rows));

    auto adc = std::make_shared<tavik::sim::Max1160x>();
    s.sim.add_chip(resolved, 0x64, adc);
    const adc_volt_chan chans[1] = {{"P12V", 1, {12.0}, {0.0625}, ADC_CHAN_PLAIN, {{"12V", 1}}}};
    const max_adc_info table[] = {{7, 0xDA, 0x0F, 1, chans, 1, 0, 0, 0, 1, {0}, 0}};
    ASSERT_EQ(TAVIK_OK,
              open(row_of(MAX11603, "acdc-monitor1", BUS_TYPE_I2C, resolved, 0x64), &dev, 0, table));
    EXPECT_EQ(&table[0], dev->extra_info.catalogue_as<max_adc_info>());
    EXPECT_EQ((std::vector<uint8_t>{0xDA}), adc->setups);
    id_close(dev, 0);
    EXPECT_EQ(TAVIK_NOT_EXIST_DEV,
              open(row_of(MAX11603, "acdc-monitor1", BUS_TYPE_I2C, resolved + 1, 0x64), &dev, 0, table));
}

TEST_F(DeviceRecordTest, PowerSupplyAndBatteryVpdBecomeTheAlertDeviceUntilClosed) {
    // An absent supply's create reads nothing of the unit.
    board.module.status.is_present = 0;
    for (uint32_t type : {PMBUS_PS_VPD, SBS_BBU_VPD}) {
        SCOPED_TRACE(type);
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(type), &dev, 0, kNoAttrRows));
        EXPECT_EQ(dev, board.module.alert_dev);
        id_close(dev, 1);
        EXPECT_EQ(nullptr, board.module.alert_dev);
    }
}

// Each failure ends the open with its status and no record; the sanitizer build shows
// that nothing built before the failure stays allocated.
TEST_F(DeviceRecordTest, FailingOpenReturnsNoRecordAndLeaksNothing) {
    struct Case {
        const char* what;
        i2c_dev_desc row;
        const void* data;
        bool no_subsystem;
        tavik_status expect;
    };
    const Case cases[] = {
        {"expander without pin table", row_of(PCA9505), nullptr, false, TAVIK_BAD_PARAMS},
        {"fan controller without fan description", row_of(ADT7470), nullptr, false, TAVIK_BAD_PARAMS},
        {"power supply without attribute rows", row_of(PMBUS_PS_VPD), nullptr, false, TAVIK_BAD_PARAMS},
        {"CPLD created, then no window row", row_of(CPLD_TOR), kDriverData, false, TAVIK_NOT_EXIST_DEV},
        {"window row missing", row_of(CPLD_SWB_BUFF), kDriverData, false, TAVIK_NOT_EXIST_DEV},
        {"no subsystem to take the handle from", row_of(LM75), kDriverData, true, TAVIK_BAD_PARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.module.num_of_dev_rows = 0;  // no row to bind a CPLD through
        i2c_dev* dev = reinterpret_cast<i2c_dev*>(0x1);
        tavik_status rc = id_open(&dev, 0, &c.row, &stream, "/S01", 0, c.data, 0, 0,
                                  c.no_subsystem ? nullptr : &board.module, 0);
        EXPECT_EQ(c.expect, rc);
        EXPECT_EQ(nullptr, dev);
        EXPECT_EQ(nullptr, board.module.alert_dev);
    }
}

// A state the driver made before a later step failed goes back through that driver.
TEST_F(DeviceRecordTest, FailingOpenReleasesTheDriverStateThroughItsDriver) {
    RecordDriverOf recording(CPLD_TOR);
    RecordingDriver::create_rc() = TAVIK_NOT_EXIST_DEV;
    DebugLevel debug(2);
    i2c_dev* dev = reinterpret_cast<i2c_dev*>(0x1);
    CapturedOutput cap;
    EXPECT_EQ(TAVIK_NOT_EXIST_DEV, open(row_of(CPLD_TOR), &dev));
    EXPECT_EQ(nullptr, dev);
    const auto& calls = RecordingDriver::calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("create", calls[0].what);
    EXPECT_EQ("destroy", calls[1].what);
    EXPECT_EQ(calls[0].state, calls[1].state);
    const std::string out = cap.out();
    const size_t inner = out.find("-D- tavik: CHECK_RC: id_init_extra_info(");
    const size_t outer = out.find("-D- tavik: CHECK_RC: id_open(");
    EXPECT_NE(std::string::npos, inner) << out;
    EXPECT_NE(std::string::npos, outer) << out;
    EXPECT_LT(inner, outer);
    EXPECT_EQ(std::string::npos, out.find("-D- dev="));
}

TEST_F(DeviceRecordTest, OpenChecksItsArguments) {
    const i2c_dev_desc row = row_of(LM75);
    i2c_dev* dev = nullptr;
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_open(nullptr, 0, &row, &stream, "", 0, nullptr, 0, 0, &board.module, 0));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_open(&dev, 0, nullptr, &stream, "", 0, nullptr, 0, 0, &board.module, 0));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_open(&dev, 0, &row, nullptr, "", 0, nullptr, 0, 0, &board.module, 0));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_open(&dev, 0, &row, &stream, nullptr, 0, nullptr, 0, 0, &board.module, 0));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_close(nullptr, 0));
}

TEST_F(DeviceRecordTest, OpenTracesTheNewRecord) {
    DebugLevel debug(2);
    i2c_dev* dev = nullptr;
    CapturedOutput cap;
    const i2c_dev_desc row = row_of(DEV_24LC32, "FRU", BUS_TYPE_I2C, 6, 0x51);
    ASSERT_EQ(TAVIK_OK, id_open(&dev, 1, &row, &stream, "/S01", 0, kDriverData, 0, 2, &board.module, 0));
    char expect[256];
    snprintf(expect, sizeof(expect),
             "-D- tavik: -D- dev=/S01/FRU, addr=0x51, bus=6, sec bus=6, qd_index=0x2 dev=%p width=2  "
             "extra_info=%p name=FRU\n",
             static_cast<void*>(dev), static_cast<const void*>(kDriverData));
    EXPECT_EQ(expect, cap.out());
    id_close(dev, 0);
}

// Every accessor refuses a missing record or output with a CHECK_PARAM line and 5, and
// leaves the output alone.
TEST_F(DeviceRecordTest, AccessorsAnswerTheRecordsFieldsAndRefuseMissingArguments) {
    i2c_dev_desc row = row_of(DEV_24LC04, "FRU_EEPROM", BUS_TYPE_I2C, 0x0A, 0x51);
    row.detachable = 1;
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, id_open(&dev, 6, &row, &stream, "/S01", 0, kDriverData, 0x3, 4, &board.module, 0));

    struct Case {
        const char* what;
        tavik_status (*get)(const i2c_dev*, uint64_t*);  // null output when the pointer is null
        uint64_t expect;
    };
#define ACCESSOR(fn, T)                                   \
    [](const i2c_dev* d, uint64_t* out) -> tavik_status { \
        T v{};                                            \
        tavik_status rc = fn(d, out ? &v : nullptr);      \
        if (out)                                          \
            *out = static_cast<uint64_t>(v);              \
        return rc;                                        \
    }
#define TEXT_ACCESSOR(fn)                                 \
    [](const i2c_dev* d, uint64_t* out) -> tavik_status { \
        const char* v = nullptr;                          \
        tavik_status rc = fn(d, out ? &v : nullptr);      \
        if (out)                                          \
            *out = reinterpret_cast<uintptr_t>(v);        \
        return rc;                                        \
    }
    const Case cases[] = {
        {"id_get_dev_hndl", ACCESSOR(id_get_dev_hndl, uint32_t), 0x206},
        {"id_get_int_id", ACCESSOR(id_get_int_id, uint8_t), 6},
        {"id_get_type", ACCESSOR(id_get_type, uint32_t), DEV_24LC04},
        {"id_get_slv_addr", ACCESSOR(id_get_slv_addr, uint8_t), 0x51},
        {"id_get_slave_addr", ACCESSOR(id_get_slave_addr, uint8_t), 0x51},
        {"id_get_detachable", ACCESSOR(id_get_detachable, uint8_t), 1},
        {"id_get_addr_width", ACCESSOR(id_get_addr_width, uint8_t), 2},
        {"id_get_bus_id", ACCESSOR(id_get_bus_id, uint16_t), 0x0A},
        {"id_get_qd_id", ACCESSOR(id_get_qd_id, uint8_t), 4},
        {"id_get_sem_mask", ACCESSOR(id_get_sem_mask, uint8_t), 3},
        {"id_get_present", ACCESSOR(id_get_present, uint8_t), 1},
        {"id_get_fan_controller", ACCESSOR(id_get_fan_controller, uint32_t), 0x206},
        {"id_get_parent_bus_num", ACCESSOR(id_get_parent_bus_num, uint16_t), 0x0A},
        {"id_get_name", TEXT_ACCESSOR(id_get_name), reinterpret_cast<uintptr_t>(row.name)},
        {"id_get_hier_name", TEXT_ACCESSOR(id_get_hier_name), reinterpret_cast<uintptr_t>(dev->hier_name)},
        {"id_get_desc", TEXT_ACCESSOR(id_get_desc), reinterpret_cast<uintptr_t>(dev->desc)},
    };
#undef ACCESSOR
#undef TEXT_ACCESSOR
    DebugLevel debug(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t value = 0;
        EXPECT_EQ(TAVIK_OK, c.get(dev, &value));
        EXPECT_EQ(c.expect, value);
        for (const i2c_dev* d : {static_cast<const i2c_dev*>(nullptr), static_cast<const i2c_dev*>(dev)}) {
            CapturedOutput cap;
            EXPECT_EQ(TAVIK_BAD_PARAMS, c.get(d, d ? nullptr : &value));
            EXPECT_EQ(0u, cap.out().rfind(std::string("-D- tavik: CHECK_PARAM: ") + c.what + "(", 0))
                << cap.out();
        }
    }
    EXPECT_EQ(1, id_is_detachable(dev));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_get_parent_hndl_by_dev_hndl(0x206, nullptr));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_get_int_id_by_dev_hndl(0x206, nullptr));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_set_present(nullptr, 1));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_set_fan_controller(nullptr, 1));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_set_bus_num(nullptr, 1));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_read_addr(nullptr, 0, nullptr, 0));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_write_addr(nullptr, 0, nullptr, 0));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_add_kernel_device(nullptr, 0, 1, 0));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_cleanup_kernel_device(nullptr));
    EXPECT_EQ(0, id_is_gpio_dev(nullptr));
    EXPECT_EQ(0, id_is_cpld_dev(nullptr));
    EXPECT_EQ(0, id_has_pins_dev(nullptr));
    EXPECT_EQ(0, id_is_pseudo_fw_dev(nullptr));
    g_tavik_dbg.debug = 0;
    id_close(dev, 0);
}

// A device is present when its own flag says so and its module (if it has one) is in its
// slot.
TEST_F(DeviceRecordTest, PresenceIsTheDevicesFlagWhileItsModuleIsPresent) {
    const struct {
        const char* what;
        bool has_module;
        uint8_t module_present;
        uint8_t own;
        uint8_t present;
    } cases[] = {
        {"no module, own flag set", false, 0, 1, 1}, {"no module, own flag clear", false, 0, 0, 0},
        {"module present, flag set", true, 1, 1, 1}, {"module present, flag clear", true, 1, 0, 0},
        {"module removed, flag set", true, 0, 1, 0}, {"module removed, flag clear", true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(ADT7470), &dev));
        board.module.status.is_present = c.module_present;
        if (!c.has_module)
            dev->parent_subsystem = nullptr;
        EXPECT_EQ(TAVIK_OK, id_set_present(dev, c.own));
        uint8_t present = 0xEE;
        EXPECT_EQ(TAVIK_OK, id_get_present(dev, &present));
        EXPECT_EQ(c.present, present);
        dev->parent_subsystem = &board.module;
        id_close(dev, 0);
    }
}

TEST_F(DeviceRecordTest, TypePredicatesFollowTheRecordsType) {
    struct Case {
        uint32_t type;
        int gpio, cpld, pins, fw;
    };
    const Case cases[] = {
        {PCA9555, 1, 0, 1, 0},   {CPLD_MGMT, 0, 1, 1, 0}, {CPLD_SWB_BUFF, 0, 1, 0, 0},
        {PSEUDO_FW, 0, 0, 0, 1}, {LM75, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dev_type_name(static_cast<int>(c.type)));
        i2c_dev dev;
        dev.dev_info.type = c.type;
        EXPECT_EQ(c.gpio, id_is_gpio_dev(&dev) != 0);
        EXPECT_EQ(c.cpld, id_is_cpld_dev(&dev) != 0);
        EXPECT_EQ(c.pins, id_has_pins_dev(&dev) != 0);
        EXPECT_EQ(c.fw, id_is_pseudo_fw_dev(&dev) != 0);
    }
}

// Binding to the LPC window by catalogue row name, outside the open.
TEST_F(DeviceRecordTest, LpcBindingByRowName) {
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(CPLD_MUX2, "MUX", BUS_TYPE_I2C, 7), &dev));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_init_dev_lpc_base(dev, nullptr));
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_init_dev_lpc_base(nullptr, "CPLD_TOR"));
    {
        DebugLevel debug(1);
        CapturedOutput cap;
        EXPECT_EQ(TAVIK_NOT_EXIST_DEV, id_init_dev_lpc_base(dev, "CPLD_NONE"));
        EXPECT_EQ("-E- tavik: The hw device CPLD_NONE wasn't found\n", cap.out());
        EXPECT_EQ(BUS_TYPE_I2C, dev->bus_type);
    }
    {
        DebugLevel debug(2);
        CapturedOutput cap;
        EXPECT_EQ(TAVIK_OK, id_init_dev_lpc_base(dev, "CPLD1_MGMT"));
        EXPECT_EQ("-D- tavik: LPC device /S01/MUX, base addr 0x2500\n", cap.out());
    }
    // A multiplexer reached over LPC keeps its own description.
    EXPECT_EQ(BUS_TYPE_LPC, dev->bus_type);
    EXPECT_EQ(0x2500, dev->bus);
    EXPECT_EQ(LPC_WINDOW_SIZE, dev->lpc_size);
    EXPECT_STREQ("CPLD mgmt mux", dev->desc);
    uint16_t bus = 0xEEEE;
    EXPECT_EQ(TAVIK_OK, id_get_parent_bus_num(dev, &bus));
    EXPECT_EQ(0, bus);
    id_close(dev, 0);

    // A chip that is not served over LPC stays as it is, even when the row exists.
    ASSERT_EQ(TAVIK_OK, open(row_of(CPLD_30, "CPLD", BUS_TYPE_I2C, 7), &dev));
    EXPECT_EQ(TAVIK_OK, id_init_dev_lpc_base(dev, "CPLD_TOR"));
    EXPECT_EQ(BUS_TYPE_I2C, dev->bus_type);
    EXPECT_EQ(7, dev->bus);
    EXPECT_EQ(2, dev->width);
    EXPECT_STREQ("Altera CPLD TOR, I2C access, addr_width 2", dev->desc);
    id_close(dev, 0);
}

// The TOR CPLDs bind only after their driver state was created; the other LPC CPLDs stay
// usable over LPC whatever their create answered.
TEST_F(DeviceRecordTest, CpldCreateResultDecidesTheOpenOnlyForTheTorCplds) {
    struct Case {
        uint32_t type;
        tavik_status expect;
    };
    const Case cases[] = {
        {CPLD_TOR, TAVIK_BAD_PARAMS},  {CPLD_TOR_42, TAVIK_BAD_PARAMS}, {CPLD_30, TAVIK_BAD_PARAMS},
        {CPLD_MGMT, TAVIK_BAD_PARAMS}, {CPLD_MODULE, TAVIK_BAD_PARAMS}, {CPLD_MEZZ, TAVIK_OK},
        {CPLD_MGMT_40, TAVIK_OK},      {CPLD_SWITCH_BRD, TAVIK_OK},     {CPLD_SW_BRD2, TAVIK_OK},
        {CPLD_PORT, TAVIK_OK},         {CPLD_SWB_UNIFIED, TAVIK_OK},    {CPLD_LED, TAVIK_OK},
        {CPLD_GearBox, TAVIK_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dev_type_name(static_cast<int>(c.type)));
        i2c_dev* dev = reinterpret_cast<i2c_dev*>(0x1);
        // No register map: the CPLD driver refuses to create a state.
        EXPECT_EQ(c.expect, open(row_of(c.type), &dev, 0, nullptr));
        if (c.expect != TAVIK_OK) {
            EXPECT_EQ(nullptr, dev);
            continue;
        }
        ASSERT_NE(nullptr, dev);
        EXPECT_EQ(BUS_TYPE_LPC, dev->bus_type);
        EXPECT_EQ(0x2500, dev->bus);
        EXPECT_FALSE(dev->extra_info.has_state());
        id_close(dev, 0);
    }
}

// With a register map every kind the CPLD driver serves opens with its state; a switch-board
// buffer CPLD, which the driver does not take, is still bound to the window without one.
TEST_F(DeviceRecordTest, CpldsWithAMapOpenWithTheCpldState) {
    static const gpio_pin_info kEnd[1] = {{"END", "END", "END", CPLD_PIN_END, 0, 0, 0, 0, CPLD_FIXUP_NONE}};
    cpld_reg_map map = {"CPLD", 0, 0, kEnd, nullptr, nullptr, nullptr};
    const struct {
        uint32_t type;
        bool state;
    } cases[] = {
        {CPLD_30, true},         {CPLD_MGMT, true},      {CPLD_MODULE, true},      {CPLD_TOR, true},
        {CPLD_TOR_42, true},     {CPLD_MEZZ, true},      {CPLD_MGMT_40, true},     {CPLD_PORT, true},
        {CPLD_SWITCH_BRD, true}, {CPLD_SW_BRD2, true},   {CPLD_SWB_UNIFIED, true}, {CPLD_LED, true},
        {CPLD_GearBox, true},    {CPLD_SWB_BUFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dev_type_name(static_cast<int>(c.type)));
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(c.type), &dev, 0, &map));
        EXPECT_EQ(c.state, dev->extra_info.state_as<cpld_state>() != nullptr);
        id_close(dev, 0);
    }
}

TEST_F(DeviceRecordTest, RawWritesOnlyForSwitchesBridgesAndCpldMultiplexers) {
    constexpr int kBusNum = 7;
    s.sim.add_register_file(kBusNum, 0x48, 0, 16, 0x00);
    struct Case {
        uint32_t type;
        bool allowed;
    };
    const Case cases[] = {
        {ZR4, true},       {PCA9548, true},   {TESSELAR, true},  {CPLD_MUX1, true}, {CPLD_MUX2, true},
        {CPLD_MUX3, true}, {CPLD_MUX4, true}, {LM75, false},     {PCA9505, false},  {DEV_24LC02, false},
        {CPLD_30, false},  {QD, false},       {PMBUS_PS, false}, {QUENTA, false},
    };
    DebugLevel debug(1);
    // The supply's own open asks its module's health pin; here only the rule for raw writes counts.
    const dev_type_driver_override supply_row_only(PMBUS_PS, {});
    const uint8_t data[] = {0xA5};
    for (const Case& c : cases) {
        SCOPED_TRACE(dev_type_name(static_cast<int>(c.type)));
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(c.type, "SW"), &dev));
        dev->width = 0;  // a chip without register offset, so every allowed type lands alike
        s.sim.clear_transfers();
        CapturedOutput cap;
        tavik_status rc = id_write_addr(dev, 0, data, 1);
        const std::string out = cap.out();
        if (c.allowed) {
            EXPECT_EQ(TAVIK_OK, rc);
            ASSERT_EQ(1u, s.sim.transfer_count());
            EXPECT_EQ(Bytes{0xA5}, s.sim.transfers()[0].msgs[0].bytes);
            EXPECT_EQ("", out);
        } else {
            EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, rc);
            EXPECT_EQ(0u, s.sim.transfer_count());
            EXPECT_EQ("-E- tavik: i2c_dev->dev_info.type = " + std::to_string(c.type) +
                          ", desc = " + dev->desc + ", name = /S01/SW\n",
                      out);
        }
        id_close(dev, 0);
    }
}

TEST_F(DeviceRecordTest, RawReadUsesTheRecordsBusSlaveAndWidth) {
    auto chip = s.sim.add_register_file(7, 0x48, 1, 256, 0x00);
    chip->set(0x20, {0x11, 0x22});
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(LM75), &dev));
    uint8_t buf[2] = {};
    EXPECT_EQ(TAVIK_OK, id_read_addr(dev, 0x20, buf, 2));
    EXPECT_EQ(0x11, buf[0]);
    EXPECT_EQ(0x22, buf[1]);
    ASSERT_EQ(1u, s.sim.transfer_count());
    EXPECT_EQ(Bytes{0x20}, s.sim.transfers()[0].msgs[0].bytes);
    id_close(dev, 0);
}

TEST_F(DeviceRecordTest, SlotNumberIsTheLowThreeBitsOfTheFirstByte) {
    auto chip = s.sim.add_register_file(7, 0x20, 1, 16, 0x00);
    chip->set(0, {0x2D});
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(PCA9555, "SLOT_GP", BUS_TYPE_I2C, 7, 0x20), &dev));
    uint8_t slot = 0xEE;
    EXPECT_EQ(TAVIK_OK, id_gpio_get_slot_num(dev, &slot));
    EXPECT_EQ(5, slot);
    id_close(dev, 0);
}

// Pins and the expander pass-throughs reach the GPIO driver only for an expander. Any
// other device answers TAVIK_UNSUPPORTED_DEV and touches nothing, even when its record
// holds a state that looks like an expander's.
TEST_F(DeviceRecordTest, PinsAndExpanderPassThroughsNeedAnExpander) {
    auto gpio_like = [](i2c_dev*, const void*, std::unique_ptr<driver_state>* state) -> tavik_status {
        *state = std::make_unique<gpio_state>();
        return TAVIK_OK;
    };
    for (uint32_t type : {LM75, ADM1024, ADT7470, QD, PMBUS_PS, QUENTA, CPLD_30}) {
        SCOPED_TRACE(dev_type_name(static_cast<int>(type)));
        dev_type_driver_override fake(type, {gpio_like, nullptr});
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(type), &dev));
        ASSERT_NE(nullptr, dev->extra_info.state_as<gpio_state>());
        s.sim.clear_transfers();
        uint8_t value = 0xEE;
        DebugLevel debug(2);
        CapturedOutput cap;
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_reg_get_pin_value(dev, "PRESENT", &value));
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_gpio_clean_input_cashe(dev));
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_cleanup_gpio_cache(dev));
        EXPECT_EQ(TAVIK_UNSUPPORTED_DEV, id_gpio_check_qsfp_rule(dev, 1));
        EXPECT_EQ("", cap.out());
        EXPECT_EQ(0u, s.sim.transfer_count());
        EXPECT_EQ(0xEE, value);
        g_tavik_dbg.debug = 0;
        id_close(dev, 0);
    }
}

TEST_F(DeviceRecordTest, PinValueOfCpldsWithoutPinsAndOfAnUnknownAccessKind) {
    i2c_dev* dev = nullptr;
    for (uint32_t type :
         {CPLD_PORT, CPLD_SWITCH_BRD, CPLD_SW_BRD2, CPLD_SWB_UNIFIED, PSEUDO_FW, CPLD_LED, CPLD_GearBox}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(TAVIK_OK, open(row_of(type, "DEV", BUS_TYPE_LPC), &dev));
        uint8_t value = 0xEE;
        EXPECT_EQ(TAVIK_OK, id_reg_get_pin_value(dev, "GEO_ADDR", &value));
        EXPECT_EQ(0xEE, value);
        id_close(dev, 0);
    }
    ASSERT_EQ(TAVIK_OK, open(row_of(PCA9505), &dev));
    dev->bus_type = 4;
    uint8_t value = 0xEE;
    EXPECT_EQ(TAVIK_ERROR, id_reg_get_pin_value(dev, "PRESENT", &value));
    id_close(dev, 0);
}

TEST_F(DeviceRecordTest, FanControllerDefaultsToTheDevice) {
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(ADT7470), &dev, 4));
    uint32_t ctrl = 0;
    EXPECT_EQ(TAVIK_OK, id_get_fan_controller(dev, &ctrl));
    EXPECT_EQ(0x204u, ctrl);
    EXPECT_EQ(TAVIK_OK, id_set_fan_controller(dev, 0xFF01));
    EXPECT_EQ(TAVIK_OK, id_get_fan_controller(dev, &ctrl));
    EXPECT_EQ(0xFF01u, ctrl);
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_get_fan_controller(dev, nullptr));
    id_close(dev, 0);
}

TEST_F(DeviceRecordTest, BusNumberFromTheTreeAndRebinding) {
    i2c_dev* dev = nullptr;
    // The row as the tree's open hands it over: channel 5 behind the module's bus 3.
    i2c_dev_desc row = row_of(LM75, "TEMP", BUS_TYPE_I2C, 0x305);
    ASSERT_EQ(TAVIK_OK, open(row, &dev));
    uint16_t bus = 0;
    dev->bus = 0;
    EXPECT_EQ(TAVIK_OK, id_init_parent_bus_num(dev));
    EXPECT_EQ(TAVIK_OK, id_get_parent_bus_num(dev, &bus));
    EXPECT_EQ(0x305, bus);
    dev->dev_info.detachable = 2;  // second bus stream: bus 0
    EXPECT_EQ(TAVIK_OK, id_init_parent_bus_num(dev));
    EXPECT_EQ(0, dev->bus);

    dev->bus_type = BUS_TYPE_LPC;
    EXPECT_EQ(TAVIK_OK, id_set_bus_num(dev, 9));
    EXPECT_EQ(BUS_TYPE_I2C, dev->bus_type);
    EXPECT_EQ(TAVIK_OK, id_get_parent_bus_num(dev, &bus));
    EXPECT_EQ(9, bus);

    bus_stream other{-1};
    EXPECT_EQ(TAVIK_OK, id_set_mfile(dev, &other));
    EXPECT_EQ(&other, dev->mfile);
    EXPECT_EQ(TAVIK_OK, id_switch_clean_cashe(dev));
    EXPECT_EQ(0xFF, dev->switch_cache);
    id_close(dev, 0);
}

// ---- The switch ASIC's kernel client ----

struct AsicClientCase {
    const char* what;
    uint32_t type;
    uint8_t present;
    uint8_t force;
    uint32_t open_flags;
    uint8_t master_mode;
    uint8_t post_switch_mode;
    bool client_exists;  // made by another process before
    bool instantiated;   // this record asks for a client
    uint8_t kernel_client;
};

class AsicKernelClientTest : public DeviceRecordTest {
protected:
    static constexpr int kAsicBus = 7;
    static constexpr uint8_t kAsicAddr = 0x48;
    void SetUp() override {
        kernel.add_bus(kAsicBus);
        kernel.add_driver("orvsw_minimal", {});
    }
    SimKernel kernel{s.sim};
};

TEST_F(AsicKernelClientTest, InstantiatedByModeAndRemovedAtCloseWhenThisRecordMadeIt) {
    const AsicClientCase cases[] = {
        {"master mode", QD, 1, 0, 0, 1, 0, false, true, 1},
        {"post-switch mode", HD, 1, 0, 0, 0, 1, false, true, 1},
        {"neither mode", VLM, 1, 0, 0, 0, 0, false, false, 0},
        {"forced without modes", FTN, 1, 1, 0, 0, 0, false, true, 1},
        {"absent device", QD_THERM, 0, 0, 0, 1, 1, false, false, 0},
        {"absent device forced", QD_INTER, 0, 1, 0, 0, 0, false, true, 1},
        {"open flag 0x200 keeps the client as it is", QD, 1, 1, 0x200, 1, 1, false, false, 0},
        {"client of another process", QD, 1, 0, 0, 1, 0, true, true, 0},
        {"network adapter is no switch", KW, 1, 1, 0, 1, 1, false, false, 0},
        {"not an ASIC", LM75, 1, 1, 0, 1, 1, false, false, 0},
    };
    for (const AsicClientCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope scope;
        SimKernel k(scope.sim);
        k.add_bus(kAsicBus);
        k.add_driver("orvsw_minimal", {});
        if (c.client_exists)
            k.add_client(kAsicBus, kAsicAddr, "orvsw_minimal");
        board.module.status.master_mode = c.master_mode;
        board.module.status.post_switch_mode = c.post_switch_mode;
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(c.type, "QD", BUS_TYPE_I2C, kAsicBus, kAsicAddr), &dev));
        id_set_present(dev, c.present);

        EXPECT_EQ(TAVIK_OK, id_add_kernel_device(dev, 0, c.force, c.open_flags));
        std::vector<std::string> expect;
        if (c.instantiated && !c.client_exists)
            expect.push_back("7 new_device orvsw_minimal 0x48");
        EXPECT_EQ(expect, k.requests());
        EXPECT_EQ(c.kernel_client, dev->kernel_client);
        EXPECT_EQ(c.instantiated || c.client_exists, k.has_client(kAsicBus, kAsicAddr));

        id_close(dev, 0);
        // Only a client that this record made goes away with it.
        EXPECT_EQ(c.client_exists || (c.instantiated && !c.kernel_client), k.has_client(kAsicBus, kAsicAddr));
    }
}

TEST_F(AsicKernelClientTest, ForcedReinstantiationRemovesTheOwnClientFirst) {
    board.module.status.master_mode = 1;
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(QD, "QD", BUS_TYPE_I2C, kAsicBus, kAsicAddr), &dev));
    ASSERT_EQ(TAVIK_OK, id_add_kernel_device(dev, 0, 0, 0));
    ASSERT_EQ(TAVIK_OK, id_add_kernel_device(dev, 0, 1, 0));
    EXPECT_EQ((std::vector<std::string>{"7 new_device orvsw_minimal 0x48", "7 delete_device 0x48",
                                        "7 new_device orvsw_minimal 0x48"}),
              kernel.requests());
    EXPECT_EQ(1, dev->kernel_client);
    id_close(dev, 0);
    EXPECT_FALSE(kernel.has_client(kAsicBus, kAsicAddr));
}

TEST_F(AsicKernelClientTest, ModesThatCannotBeReadFailTheInstantiationUnlessForced) {
    board.module.status.master_mode = 1;
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(QD, "QD", BUS_TYPE_I2C, kAsicBus, kAsicAddr), &dev));
    dev->parent_subsystem = nullptr;  // no tree to ask
    EXPECT_EQ(TAVIK_BAD_PARAMS, id_add_kernel_device(dev, 0, 0, 0));
    EXPECT_TRUE(kernel.requests().empty());
    EXPECT_EQ(TAVIK_OK, id_add_kernel_device(dev, 0, 1, 0));
    EXPECT_EQ(std::vector<std::string>{"7 new_device orvsw_minimal 0x48"}, kernel.requests());
    dev->parent_subsystem = &board.module;
    id_close(dev, 0);
}

TEST_F(AsicKernelClientTest, FailedInstantiationAnswersAddDeviceFailed) {
    board.module.status.master_mode = 1;
    i2c_dev* dev = nullptr;
    ASSERT_EQ(TAVIK_OK, open(row_of(QD, "QD", BUS_TYPE_I2C, 8, kAsicAddr), &dev));  // bus 8 does not exist
    EXPECT_EQ(TAVIK_ADD_I2C_DEVICE_FAILED, id_add_kernel_device(dev, 0, 0, 0));
    EXPECT_EQ(0, dev->kernel_client);
    id_close(dev, 0);
}

// A client made elsewhere sits where this record would ask for one; the record must
// neither claim it nor remove it at close.
TEST_F(AsicKernelClientTest, NoClientFlagWhereTheKernelLayerMadeNone) {
    struct Case {
        const char* what;
        uint16_t bus;
        uint8_t addr;
    };
    const Case cases[] = {
        {"bus 0", 0, kAsicAddr},
        {"address 0", kAsicBus, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope scope;
        SimKernel k(scope.sim);
        k.add_bus(c.bus);
        k.add_driver("orvsw_minimal", {});
        k.add_client(c.bus, c.addr, "foreign");
        board.module.status.master_mode = 1;
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(QD, "QD", BUS_TYPE_I2C, c.bus, c.addr), &dev));
        for (uint8_t force : {0, 1}) {
            EXPECT_EQ(TAVIK_OK, id_add_kernel_device(dev, 0, force, 0));
            EXPECT_EQ(0, dev->kernel_client);
        }
        id_close(dev, 0);
        EXPECT_TRUE(k.requests().empty());
        EXPECT_TRUE(k.has_client(c.bus, c.addr));
    }
}

// A dry-run tree asks the kernel for nothing, whatever the modes, and its close removes
// nothing either.
TEST_F(AsicKernelClientTest, DryRunTreeMakesAndRemovesNoClient) {
    board.root.status.no_hw = 1;
    board.module.status.master_mode = 1;
    board.module.status.post_switch_mode = 1;
    kernel.add_client(kAsicBus + 1, kAsicAddr, "orvsw_minimal");
    const struct {
        uint16_t bus;
        uint8_t force;
    } cases[] = {{kAsicBus, 0}, {kAsicBus, 1}, {kAsicBus + 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bus) + " force " + std::to_string(c.force));
        i2c_dev* dev = nullptr;
        ASSERT_EQ(TAVIK_OK, open(row_of(QD, "QD", BUS_TYPE_I2C, c.bus, kAsicAddr), &dev));
        EXPECT_EQ(TAVIK_OK, id_add_kernel_device(dev, 0, c.force, 0));
        EXPECT_EQ(0, dev->kernel_client);
        id_close(dev, 0);
    }
    EXPECT_TRUE(kernel.requests().empty());
    EXPECT_FALSE(kernel.has_client(kAsicBus, kAsicAddr));
    EXPECT_TRUE(kernel.has_client(kAsicBus + 1, kAsicAddr));
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
