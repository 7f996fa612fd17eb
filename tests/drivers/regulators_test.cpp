// UCD9224 and TPS53679: paged raw rails on the model, VID, expected core voltage, query, revision, binding by
// board.

#include "drivers/regulators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/drivers/kernel_chip_fixture.h"
#include "tree/catalogue/filled.h"

namespace tavik::test {
namespace {
namespace TAVIK_UNITY_ID {

using sim::PmbusRail;

class Regulator : public KernelChip {
protected:
    void open_ucd(const std::vector<sysfs_attr_row>& body, uint32_t board = 56) {
        module.slot.subsystem_type = board;
        platform_binds("ucd9224", kRegulatorAttrNames);
        set_rows(body);
        ASSERT_EQ(ucd_create(&state, &dev, rows.data()), TAVIK_OK);
    }
    void open_tps(const std::vector<sysfs_attr_row>& body) {
        platform_binds("tps53679", kRegulatorAttrNames);
        set_rows(body);
        ASSERT_EQ(tps53679_create(&state, &dev, rows.data()), TAVIK_OK);
    }
    void set_rows(const std::vector<sysfs_attr_row>& body) {
        rows = {group_row()};
        rows.insert(rows.end(), body.begin(), body.end());
        rows.push_back(end_row());
    }
    std::vector<sysfs_attr_row> rows;
};

// The catalogue's PAGE row of a UCD9224 group: a raw one-byte write of command 0x00, so the
// raw rails read their own page.
sysfs_attr_row page_row() {
    for (const attr_table_ref& t : g_attr_tables)
        if (strcmp(t.kind, "UCD9224") == 0)
            for (const sysfs_attr_row* r = t.rows; r->attr_id != SYSFS_ATTR_END; ++r)
                if (r->attr_id == 0)
                    return *r;
    return end_row();  // none: the rails after it are never listed
}

// Each raw rail selects its page right before its read, in list order; the LINEAR16 word is
// volts whatever the catalogue scale.
TEST_F(Regulator, UcdRawRailsSelectTheirPageInListOrder) {
    open_ucd({page_row(), raw_row(12, PmbusRail::kReadVout, 2, 1.2, 5, "in2"),
              raw_row(22, PmbusRail::kReadVout, 2, 0.9, 0.001, "in3"),
              raw_row(2, PmbusRail::kReadVout, 2, 3.3, 1, "in1"), file_row(51, kNA, 1, "curr")});
    chip->set_word(PmbusRail::kReadVout, 0x1333, 0);
    chip->set_word(PmbusRail::kReadVout, 0x0E66, 1);
    chip->set_word(PmbusRail::kReadVout, 0x3500, 2);
    volt_info v = {};
    ASSERT_EQ(ucd_get_volt(&dev, dev.mfile, kChipAddr, &v, 1), TAVIK_OK);
    EXPECT_EQ(wire(), (std::vector<std::string>{"P=0", "R8B", "P=1", "R8B", "P=2", "R8B"}));
    ASSERT_EQ(v.count, 3u);
    EXPECT_EQ(v.query_status, 0u);
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, 1.199951171875);
    EXPECT_DOUBLE_EQ(v.sensors[1].measured, 0x0E66 / 4096.0);
    EXPECT_DOUBLE_EQ(v.sensors[2].measured, 0x3500 / 4096.0);
    EXPECT_STREQ(v.sensors[2].name, "in1");
    EXPECT_DOUBLE_EQ(v.sensors[2].expected, 3.3);
}

// A page write that fails midway leaves the reading made, sets no count and answers the
// bus status.
TEST_F(Regulator, PageWriteThatFailsMidwayKeepsTheEarlierReading) {
    open_ucd({page_row(), raw_row(12, PmbusRail::kReadVout, 2, 1.2, 1, "in2"),
              raw_row(22, PmbusRail::kReadVout, 2, 0.9, 1, "in3")});
    chip->set_word(PmbusRail::kReadVout, 0x1333, 0);
    s.sim.add_fault(kChipBus, kChipAddr, {.err = ENXIO, .reg = 0x00, .after = 1});
    volt_info v = {};
    v.count = 42;
    v.query_status = 9;
    EXPECT_EQ(ucd_get_volt(&dev, dev.mfile, kChipAddr, &v, 1), TAVIK_CR_ERROR);
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, 1.199951171875);
    EXPECT_EQ(v.sensors[1].name, nullptr);
    EXPECT_EQ(v.count, 42u);
    EXPECT_EQ(v.query_status, 9u);
    EXPECT_EQ(reads_of(PmbusRail::kReadVout), 1u);
}

// A rail of expected-value mode 5 shows the module's expected core voltage once it is known.
TEST_F(Regulator, ModeFiveRailShowsTheExpectedCoreVoltage) {
    open_ucd({file_row(12, 0.9, 0.001, "Vcore", 5), file_row(22, 1.2, 1, "1V2")});
    set_file("in2_input", "871\n");
    set_file("in3_input", "1195\n");
    for (double core : {0.85, 0.0, -1.0}) {
        SCOPED_TRACE(core);
        module.exp_core_volt = core;
        volt_info v = {};
        ASSERT_EQ(ucd_get_volt(&dev, dev.mfile, kChipAddr, &v, 1), TAVIK_OK);
        EXPECT_DOUBLE_EQ(v.sensors[0].expected, core > 0 ? core : 0.9);
        EXPECT_DOUBLE_EQ(v.sensors[0].measured, 0.871);
        EXPECT_DOUBLE_EQ(v.sensors[1].expected, 1.2);
        EXPECT_DOUBLE_EQ(v.sensors[1].measured, 1.195);
    }
    EXPECT_TRUE(s.sim.transfers().empty());
}

// VOUT_MODE bit 0 picks the VID table; the row's scale stands for a divider.
TEST_F(Regulator, TpsVidByVoutMode) {
    open_tps({page_row(), raw_row(12, PmbusRail::kReadVout, 2, 0.8, 1, "0V8"),
              raw_row(22, PmbusRail::kReadVout, 2, 1.2, 1.5, "1V2"),
              raw_row(2, PmbusRail::kReadVout, 2, 3.3, 1, "in1")});
    const struct {
        uint8_t mode;
        double plain;
        double divided;
    } cases[] = {{0x21, 0.65, 0.975}, {0x22, 1.3, 1.95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        for (int page : {0, 1}) {
            chip->set(PmbusRail::kVoutMode, c.mode, page);
            chip->set_word(PmbusRail::kReadVout, 0x51, page);
        }
        s.sim.clear_transfers();
        volt_info v = {};
        ASSERT_EQ(tps53679_get_volt(&dev, dev.mfile, kChipAddr, &v, 1), TAVIK_OK);
        ASSERT_EQ(v.count, 2u);  // in1 is listed but not read
        EXPECT_DOUBLE_EQ(v.sensors[0].measured, c.plain);
        EXPECT_DOUBLE_EQ(v.sensors[1].measured, c.divided);
        EXPECT_EQ(wire(), (std::vector<std::string>{"P=0", "R20", "R8B", "P=1", "R20", "R8B"}));
    }
    sensor_info sensors[4] = {};
    uint32_t n = 0;
    ASSERT_EQ(tps53679_get_volt_sensors(&dev, &n, sensors), TAVIK_OK);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(sensors[2].name, "in1");
}

TEST_F(Regulator, TpsRevisionAndModelFromTheirBlocks) {
    open_tps({raw_row(118, PmbusRail::kMfrRevision, 3, kNA, 1, "TPS-FW-Version"),
              raw_row(119, PmbusRail::kMfrModel, 3, kNA, 1, "TPS-FW-Model")});
    chip->set_revision({0x02, 0x10});
    chip->set_model({0x79, 0x36});
    dev_fw_ver_info ver = {};
    ASSERT_EQ(tps53679_get_revision(&dev, &ver), TAVIK_OK);
    EXPECT_EQ(ver.fw_version, 0x1002);
    EXPECT_EQ(ver.part_number, 0x3679);
    s.sim.fail_forever(kChipBus, kChipAddr);
    EXPECT_EQ(tps53679_get_revision(&dev, &ver), TAVIK_CR_ERROR);
    EXPECT_EQ(tps53679_get_revision(nullptr, &ver), TAVIK_BAD_PARAMS);
}

// The query reads the four classes, each file in its hwmon unit unless the catalogue scales
// it, and selects the page for a raw rail as the getter does.
TEST_F(Regulator, UcdQueryByClass) {
    open_ucd({page_row(), raw_row(22, PmbusRail::kReadVout, 2, 0.9, 1, "raw in3"),
              file_row(12, 1.2, 1, "in2"), file_row(51, kNA, 1, "curr1"), file_row(80, kNA, 1, "power1"),
              file_row(82, kNA, 1e-6, "power2"), file_row(90, kNA, 1, "temp1"),
              file_row(3, kNA, 1, "in1 min"), file_row(118, kNA, 1, "rev")});
    chip->set_word(PmbusRail::kReadVout, 0x0E66, 1);
    set_file("in2_input", "1203\n");
    set_file("curr1_input", "-1500\n");
    set_file("power1_input", "12500000\n");
    set_file("power2_input", "2000000\n");
    set_file("temp1_input", "45000\n");
    sysfs_query_info q = {};
    ASSERT_EQ(ucd_query(&dev, &q), TAVIK_OK);
    ASSERT_EQ(q.count, 6u);
    const double want[] = {0x0E66 / 4096.0, 1.203, -1.5, 12.5, 2.0, 45.0};
    for (uint32_t i = 0; i < q.count; ++i)
        EXPECT_DOUBLE_EQ(q.entries[i].value.dval, want[i]) << i;
    EXPECT_EQ(wire(), (std::vector<std::string>{"P=1", "R8B"}));

    fail_file("power1_input");
    q = {};
    EXPECT_EQ(ucd_query(&dev, &q), TAVIK_CR_ERROR);
    EXPECT_EQ(q.count, 3u);
}

TEST_F(Regulator, NoRailsReadsNothing) {
    open_ucd({file_row(51, kNA, 1, "curr1")});
    volt_info v = {};
    v.count = 3;
    v.query_status = 1;
    ASSERT_EQ(ucd_get_volt(&dev, dev.mfile, kChipAddr, &v, 1), TAVIK_OK);
    EXPECT_EQ(v.count, 0u);
    EXPECT_EQ(v.query_status, 0u);
    uint32_t n = 0;
    fs_attr_values values[4] = {};
    const char* names[4] = {};
    ASSERT_EQ(ucd_get_fs_attributes(&dev, &n, values, names), TAVIK_OK);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(names[0], "curr1_input");
    EXPECT_DOUBLE_EQ(values[0].scale, 1.0);
}

// The UCD9224 binds at create and at attach unless the platform instantiates it on that
// board; the TPS53679 never.
TEST_F(KernelChip, RegulatorBindingByBoard) {
    kernel.add_hwmon_driver("ucd9224", kRegulatorAttrNames);
    kernel.add_hwmon_driver("tps53679", kRegulatorAttrNames);
    const sysfs_attr_row rows[] = {group_row(), file_row(12, 1.2, 1, "in2"), end_row()};
    const struct {
        uint32_t board;
        bool binds;
    } cases[] = {{55, true},  {58, true},  {91, true},  {0, true},
                 {56, false}, {71, false}, {90, false}, {87, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        module.slot.subsystem_type = c.board;
        ASSERT_EQ(ucd_create(&state, &dev, rows), TAVIK_OK);
        EXPECT_EQ(kernel.has_client(kChipBus, kChipAddr), c.binds);
        EXPECT_EQ(ucd_platform_binds(c.board), !c.binds);
        ASSERT_EQ(ucd_destroy(std::move(state), &dev), TAVIK_OK);
        EXPECT_FALSE(kernel.has_client(kChipBus, kChipAddr));
        // The tree's attach on a handle made without binding.
        ASSERT_EQ(sysfs_dev_create(&state, &dev, rows, "ucd9224", kRegulatorAttrNames, 0), TAVIK_OK);
        ASSERT_EQ(ucd_attach(sysfs_dev_of(state), &dev), TAVIK_OK);
        EXPECT_EQ(kernel.has_client(kChipBus, kChipAddr), c.binds);
        ASSERT_EQ(ucd_destroy(std::move(state), &dev), TAVIK_OK);
    }
    for (const std::string& r : kernel.requests())
        EXPECT_EQ(r.find("new_device ucd9224 0x40") != std::string::npos ||
                      r.find("delete_device 0x40") != std::string::npos,
                  true)
            << r;
    module.slot.subsystem_type = 55;
    ASSERT_EQ(tps53679_create(&state, &dev, rows), TAVIK_OK);
    EXPECT_FALSE(kernel.has_client(kChipBus, kChipAddr));
    ASSERT_EQ(tps53679_destroy(std::move(state), &dev), TAVIK_OK);
    EXPECT_EQ(ucd_attach(nullptr, &dev), TAVIK_BAD_PARAMS);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::test
