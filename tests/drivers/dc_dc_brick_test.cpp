// 48 V to 12 V brick: raw input and output voltages, the power report, the query by class, sensor lists.

#include "drivers/dc_dc_brick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/device/dev_readings.h"
#include "common/enums.h"
#include "tests/drivers/kernel_chip_fixture.h"
#include "tree/catalogue/filled.h"

namespace tavik::test {
namespace {
namespace TAVIK_UNITY_ID {

using sim::PmbusRail;

// Brick adds to the kernel chip fixture a way to build the device from a chosen set of attribute
// rows, which each test then reads through the driver's getters.
class Brick : public KernelChip {
protected:
    // The body rows are placed between a group row and the end row, which closes the table for the
    // driver. The driver must be bound before the create. A failed assertion returns from this
    // function only, not from the calling test.
    void open(const std::vector<sysfs_attr_row>& body) {
        platform_binds("pmbus", kBrickAttrNames);
        rows = {group_row()};
        rows.insert(rows.end(), body.begin(), body.end());
        rows.push_back(end_row());
        ASSERT_EQ(dc_dc_brick_create(&state, &dev, rows.data()), TAVIK_OK);
    }
    std::vector<sysfs_attr_row> rows;
};

// The catalogue's rows: READ_VIN, READ_VOUT and READ_IOUT raw, the input power a file.
const std::vector<sysfs_attr_row> kRows = {
    raw_row(2, PmbusRail::kReadVin, 2, 48.0, 1, "Brick Vin"),
    raw_row(37, PmbusRail::kReadVout, 2, 12.0, 1, "Brick 12V"),
    raw_row(30, PmbusRail::kReadIout, 2, kNA, 1, "Brick Iout"),
    file_row(9, kNA, 1, "Brick Pin"),
};

TEST_F(Brick, RawVoltagesInLinear11AndLinear16) {
    open(kRows);
    // LINEAR11 keeps a signed exponent in the top 5 bits and a signed mantissa in the low 11.
    // 0xE300 is 768 x 2^-4 = 48, 0xD300 is 768 x 2^-6 = 12, and 0xFFFF is -1 x 2^-1 = -0.5, which
    // checks both signs.
    const struct {
        uint16_t vin;
        double volts;
    } cases[] = {{0xE300, 48.0}, {0xD300, 12.0}, {0xFFFF, -0.5}};
    // The output voltage is LINEAR16, an unsigned mantissa with its exponent held elsewhere:
    // 0xC000 is 49152, and 49152 x 2^-12 = 12.
    chip->set_word(PmbusRail::kReadVout, 0xC000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vin);
        chip->set_word(PmbusRail::kReadVin, c.vin);
        volt_info v = {};
        ASSERT_EQ(dc_dc_brick_get_volt(&dev, &v), TAVIK_OK);
        // Only the two voltage rows count. The current and power rows of the same table are left
        // out.
        ASSERT_EQ(v.count, 2u);
        EXPECT_DOUBLE_EQ(v.sensors[0].measured, c.volts);
        EXPECT_DOUBLE_EQ(v.sensors[0].expected, 48.0);
        EXPECT_DOUBLE_EQ(v.sensors[1].measured, 12.0);
        EXPECT_STREQ(v.sensors[1].name, "Brick 12V");
    }
}

// The catalogue's raw rows and file rows of the same readings agree on the model.
TEST_F(Brick, FileAndRawRowsReadTheSameValue) {
    chip->set_word(PmbusRail::kReadVin, 0xE300);
    chip->set_word(PmbusRail::kReadVout, 0xC000);
    set_file("in1_input", "48000\n");
    set_file("in3_input", "12000\n");
    open(kRows);
    volt_info raw = {};
    ASSERT_EQ(dc_dc_brick_get_volt(&dev, &raw), TAVIK_OK);
    // Just the two voltage commands go over the bus, although files with the same readings exist.
    EXPECT_EQ(wire(), (std::vector<std::string>{"R88", "R8B"}));
    // The first device is destroyed before rows is replaced, and moving state out leaves it free
    // for the second create.
    ASSERT_EQ(dc_dc_brick_destroy(std::move(state), &dev), TAVIK_OK);

    rows = {group_row(), file_row(2, 48.0, 1, "Vin"), file_row(37, 12.0, 1, "Vout"), end_row()};
    ASSERT_EQ(dc_dc_brick_create(&state, &dev, rows.data()), TAVIK_OK);
    // The log still holds the raw reads from above. Once it is cleared, an empty log proves that
    // the second reading came from the files alone.
    s.sim.clear_transfers();
    volt_info text = {};
    ASSERT_EQ(dc_dc_brick_get_volt(&dev, &text), TAVIK_OK);
    EXPECT_TRUE(wire().empty());
    ASSERT_EQ(text.count, 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_DOUBLE_EQ(text.sensors[i].measured, raw.sensors[i].measured) << i;
}

TEST_F(Brick, PowerReportFromOutputCurrentAndVoltage) {
    open(kRows);
    chip->set_word(PmbusRail::kReadIout, 0xF815);  // 21 x 2^-1 = 10.5 A
    chip->set_word(PmbusRail::kReadVout, 0xC000);
    power_info p = {};
    ASSERT_EQ(dc_dc_brick_get_power(&dev, &p), TAVIK_OK);
    EXPECT_DOUBLE_EQ(p.reading.amperes, 10.5);
    EXPECT_DOUBLE_EQ(p.reading.volts, 12.0);
    // The power is the product 10.5 A x 12 V = 126 W. This test sets no power file, and the input
    // voltage is not read either.
    EXPECT_DOUBLE_EQ(p.reading.power, 126.0);
    EXPECT_STREQ(p.reading.label, "P-V-C");
    EXPECT_EQ(p.reading.flags, 2u);
    EXPECT_EQ(p.reading.input_type, 0u);
    EXPECT_EQ(p.valid, 1u);
    EXPECT_EQ(p.query_status, 0u);
    EXPECT_EQ(reads_of(PmbusRail::kReadVin), 0u);

    s.sim.fail_forever(kChipBus, kChipAddr);
    // The struct is cleared so that the valid flag of the first report cannot linger into the
    // failing one.
    p = {};
    EXPECT_EQ(dc_dc_brick_get_power(&dev, &p), TAVIK_CR_ERROR);
    EXPECT_EQ(p.valid, 0u);
}

// Each class of file in its own unit (microwatts, milliamperes, millivolts and
// millidegrees); raw rows decoded as the getters do; ids above 51 left out.
TEST_F(Brick, QueryByClass) {
    std::vector<sysfs_attr_row> body = kRows;
    body.push_back(file_row(27, kNA, 1, "Pout"));
    body.push_back(file_row(33, kNA, 1, "Iout max"));
    body.push_back(file_row(17, kNA, 1, "Temp"));
    body.push_back(file_row(5, kNA, 1, "Vin max"));
    // Nine body rows go in, but id 52 is over the limit, which leaves the eight entries checked
    // below.
    body.push_back(file_row(52, kNA, 1, "beyond"));
    open(body);
    chip->set_word(PmbusRail::kReadVin, 0xE300);
    chip->set_word(PmbusRail::kReadVout, 0xC000);
    chip->set_word(PmbusRail::kReadIout, 0xF815);
    set_file("power1_input", "504000000\n");
    set_file("power2_input", "126000000\n");
    set_file("curr2_max", "40000\n");
    set_file("temp1_input", "51500\n");
    set_file("in1_max", "60000\n");
    sysfs_query_info q = {};
    ASSERT_EQ(dc_dc_brick_query(&dev, &q), TAVIK_OK);
    ASSERT_EQ(q.count, 8u);
    // The values follow the row order: three raw readings, then the files scaled to whole units,
    // such as 504000000 microwatts to 504 and 51500 millidegrees to 51.5.
    const double want[] = {48.0, 12.0, 10.5, 504.0, 126.0, 40.0, 51.5, 60.0};
    for (uint32_t i = 0; i < q.count; ++i)
        EXPECT_DOUBLE_EQ(q.entries[i].value.dval, want[i]) << i;
    EXPECT_STREQ(q.entries[7].name, "Vin max");

    fail_file("curr2_max");
    q = {};
    EXPECT_EQ(dc_dc_brick_query(&dev, &q), TAVIK_CR_ERROR);
    // The failing file belongs to the sixth entry. The query stops there, keeps the five entries
    // already read and does not go on to the temperature.
    EXPECT_EQ(q.count, 5u);
}

TEST_F(Brick, SensorListsAndListing) {
    open(kRows);
    sensor_info sensors[4] = {};
    uint32_t n = 0;
    ASSERT_EQ(dc_dc_brick_get_volt_sensors(&dev, &n, sensors), TAVIK_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(sensors[0].name, "Brick Vin");
    EXPECT_STREQ(sensors[1].name, "Brick 12V");
    ASSERT_EQ(dc_dc_brick_get_power_sensors(&dev, &n, sensors), TAVIK_OK);
    ASSERT_EQ(n, 1u);
    // The power sensor list names the input power row, even though the power report is worked out
    // from the output side.
    EXPECT_STREQ(sensors[0].name, "Brick Pin");
    fs_attr_values values[4] = {};
    const char* names[4] = {};
    ASSERT_EQ(dc_dc_brick_get_fs_attributes(&dev, &n, values, names), TAVIK_OK);
    // Raw rows are listed as well, under the file name that belongs to their id. The group and end
    // rows are not counted.
    ASSERT_EQ(n, 4u);
    EXPECT_STREQ(names[0], "in1_input");
    EXPECT_STREQ(names[1], "in3_input");
    EXPECT_STREQ(names[2], "curr2_input");
    EXPECT_STREQ(names[3], "power1_input");
    EXPECT_DOUBLE_EQ(values[0].expect, 48.0);
    EXPECT_EQ(dc_dc_brick_get_fs_attributes(&dev, &n, nullptr, names), TAVIK_BAD_PARAMS);
    // The platform binds the brick; the create asks the kernel for nothing.
    EXPECT_TRUE(kernel.requests().empty());
}

// Through the device layer: the open builds the list from the catalogue's brick rows and
// the voltage read of the record reaches the model.
TEST_F(KernelChip, DeviceLayerReadsTheCataloguesBrickRows) {
    // The module is put on the chip's bus before the open, so that the device layer finds the
    // simulated brick there.
    module.slot.bus_id = kChipBus;
    module.bus_num = kChipBus;
    platform_binds("pmbus", kBrickAttrNames);
    chip->set_word(PmbusRail::kReadVin, 0xE300);
    chip->set_word(PmbusRail::kReadVout, 0xC000);
    const i2c_dev_desc row = {"BRICK", 18, DC_DC_48_12_BRICK, 0, kChipAddr, 0, kChipBus, 0xFF, BUS_TYPE_FS};
    bus_stream stream{-1};
    i2c_dev* brick = nullptr;
    // The catalogue's own table is passed here instead of kRows, so the test also covers the real
    // rows.
    ASSERT_EQ(id_open(&brick, 0, &row, &stream, "/S01", 0, g_brick_attrs_1, 0, 0, &module, 0), TAVIK_OK);
    volt_info v = {};
    ASSERT_EQ(id_get_volt(brick, &v), TAVIK_OK);
    EXPECT_EQ(v.query_status, 0u);
    ASSERT_EQ(v.count, 2u);
    EXPECT_STREQ(v.sensors[0].name, "Brick Vin");
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, 48.0);
    EXPECT_DOUBLE_EQ(v.sensors[1].measured, 12.0);
    // The record came from id_open, so it is given back through id_close and not destroyed
    // directly.
    EXPECT_EQ(id_close(brick, 0), TAVIK_OK);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::test
