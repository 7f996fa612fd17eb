// LM90 and LM87 through their kernel drivers: raw and file readings, queries, sensor lists, binding, failing
// files.

#include "drivers/kernel_monitors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "access/device/dev_power.h"
#include "common/enums.h"
#include "tests/drivers/kernel_chip_fixture.h"

namespace tavik::test {
namespace {
namespace TAVIK_UNITY_ID {

// Drives the LM90 and LM87 drivers on the simulated host: a row table goes into create, and the
// getters, queries and sensor lists then read it back through `dev`. Raw rows take their value
// from a register on the bus, file rows from the text the test puts in the simulated kernel's
// hwmon files. The LM90 tests that read files bind the client before the open, while the LM87
// tests only register the driver, because its create makes the client. Counts are often preset to
// odd values, so that a record left alone can be told from one that was written.
class Lm90 : public KernelChip {
protected:
    // Wraps the body in the group and end rows that delimit a table. The rows stay in a member, so
    // the pointer given to create is valid for the whole test. A failing ASSERT here leaves only
    // this helper, not the test that called it.
    void open(const std::vector<sysfs_attr_row>& body) {
        rows = {group_row()};
        rows.insert(rows.end(), body.begin(), body.end());
        rows.push_back(end_row());
        ASSERT_EQ(lm90_create(&state, &dev, rows.data()), TAVIK_OK);
    }
    std::vector<sysfs_attr_row> rows;
};

// The register byte of a raw row: below 0x80 as it is, above it byte - 255 (0xFF is 0).
TEST_F(Lm90, RawByteReadsTheRegisterAtTheRowsOffset) {
    // SetUp has already put a PMBus model at this address, so it has to go before the register
    // file can take its place.
    s.sim.remove_chip(kChipBus, kChipAddr);
    auto regs = s.sim.add_register_file(kChipBus, kChipAddr, 1, 256, 0);
    platform_binds("lm90", kLm90AttrNames);
    open({{0, SYSFS_ACC_RAW | 0x1, 0x01, 1, kNA, kNA, kNA, 1, 0, "PCIe switch temp", 1, 0}});
    const struct {
        uint8_t byte;
        // 0xE7 is 231 - 255 = -24 and 0x80 is 128 - 255 = -127, so both 0x00 and 0xFF come out as
        // zero degrees.
        double degrees;
    } cases[] = {{0x19, 25.0}, {0x00, 0.0}, {0x7F, 127.0}, {0xE7, -24.0}, {0xFF, 0.0}, {0x80, -127.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        regs->set(0x01, {c.byte});
        temp_info t = {};
        ASSERT_EQ(lm90_get_temp(&dev, &t), TAVIK_OK);
        EXPECT_DOUBLE_EQ(t.sensors[0].temp, c.degrees);
        // A zero is +0: -0 prints as "-0.00".
        EXPECT_EQ(std::signbit(t.sensors[0].temp), c.degrees < 0);
        EXPECT_EQ(t.count, 1u);
        EXPECT_STREQ(t.sensors[0].name, "PCIe switch temp");
        // The query must decode the byte exactly as the getter did, including the sign of zero.
        sysfs_query_info q = {};
        ASSERT_EQ(lm90_query(&dev, &q), TAVIK_OK);
        ASSERT_EQ(q.count, 1u);
        EXPECT_DOUBLE_EQ(q.entries[0].value.dval, c.degrees);
        EXPECT_EQ(std::signbit(q.entries[0].value.dval), c.degrees < 0);
    }
}

// The whole millidegree text: 45.0 in the reading and in the query alike, and the one-digit
// alarm files do not stop the query.
TEST_F(Lm90, FileTextIsReadWholeInTheGetterAndTheQuery) {
    platform_binds("lm90", kLm90AttrNames);
    // The attribute ids are out of order on purpose of the check below: entries follow the rows,
    // so the alarm comes before the hysteresis.
    open({file_row(0, kNA, 1, "temp"), file_row(3, kNA, 1, "crit", 0, 4), file_row(5, kNA, 1, "crit alarm"),
          file_row(4, kNA, 1, "hyst")});
    set_file("temp1_input", "45000\n");
    set_file("temp1_crit", "105000\n");
    set_file("temp1_crit_alarm", "1\n");
    set_file("temp1_crit_hyst", "-2500\n");
    temp_info t = {};
    ASSERT_EQ(lm90_get_temp(&dev, &t), TAVIK_OK);
    EXPECT_DOUBLE_EQ(t.sensors[0].temp, 45.0);
    EXPECT_EQ(t.query_status, 0u);

    sysfs_query_info q = {};
    ASSERT_EQ(lm90_query(&dev, &q), TAVIK_OK);
    ASSERT_EQ(q.count, 4u);
    // Millidegree files are divided by 1000, so "-2500" gives -2.5, but the alarm's "1" stays 1.0
    // and does not become 0.001.
    const double want[] = {45.0, 105.0, 1.0, -2.5};
    for (uint32_t i = 0; i < q.count; ++i) {
        EXPECT_EQ(q.entries[i].kind, SYSFS_VAL_DOUBLE);
        EXPECT_DOUBLE_EQ(q.entries[i].value.dval, want[i]) << i;
        EXPECT_EQ(q.entries[i].show, 1u);
    }
    EXPECT_EQ(q.entries[1].unit, 4u);
    EXPECT_STREQ(q.entries[2].name, "crit alarm");
    // File rows are served by the kernel side alone, so nothing may appear on the bus.
    EXPECT_TRUE(s.sim.transfers().empty());
}

// The query walks the rows in order and gives up at the first failure: the entry for "temp" is
// kept and counted, "min" fails, and "max" gets no entry.
TEST_F(Lm90, FailingFileStopsWithTheEntriesMade) {
    platform_binds("lm90", kLm90AttrNames);
    open({file_row(0, kNA, 1, "temp"), file_row(1, kNA, 1, "min"), file_row(2, kNA, 1, "max")});
    set_file("temp1_input", "30000\n");
    fail_file("temp1_min");
    sysfs_query_info q = {};
    EXPECT_EQ(lm90_query(&dev, &q), TAVIK_CR_ERROR);
    ASSERT_EQ(q.count, 1u);
    EXPECT_DOUBLE_EQ(q.entries[0].value.dval, 30.0);

    // A file without a number fails as well; a device without attribute 0 reads nothing.
    set_file("temp1_input", "n/a\n");
    temp_info t = {};
    // The preset count shows that a failed reading, whether from bad text or from an I/O error,
    // does not touch the caller's count.
    t.count = 77;
    EXPECT_EQ(lm90_get_temp(&dev, &t), TAVIK_CR_ERROR);
    EXPECT_EQ(t.count, 77u);
    fail_file("temp1_input");
    EXPECT_EQ(lm90_get_temp(&dev, &t), TAVIK_CR_ERROR);
    EXPECT_EQ(t.count, 77u);
}

// A missing temperature attribute is not an error. The getter succeeds without touching the count,
// so a caller cannot take TAVIK_OK as proof of a reading, whereas the sensor list does overwrite
// its count, here 9 with 0.
TEST_F(Lm90, NoTemperatureAttributeLeavesTheRecord) {
    platform_binds("lm90", kLm90AttrNames);
    open({file_row(2, kNA, 1, "max")});
    temp_info t = {};
    t.count = 5;
    EXPECT_EQ(lm90_get_temp(&dev, &t), TAVIK_OK);
    EXPECT_EQ(t.count, 5u);
    uint32_t n = 9;
    sensor_info sensors[4] = {};
    EXPECT_EQ(lm90_get_temp_sensors(&dev, &n, sensors), TAVIK_OK);
    EXPECT_EQ(n, 0u);
}

// The device layer's attribute listing fills no more entries than the caller has room for,
// and says when the list did not fit.
TEST_F(Lm90, AttributeListingStopsAtTheCallersRoom) {
    platform_binds("lm90", kLm90AttrNames);
    open({file_row(0, 25.0, 1, "temp"), file_row(1, kNA, 1, "min"), file_row(2, kNA, 0.5, "max")});
    // The fixture leaves the type unset. It is needed here because the call goes through the
    // device layer instead of straight to an lm90 function.
    dev.dev_info.type = LM90;
    const fs_attr_values guard = {-7, -7, -7, -7, -7};
    const char* const guard_name = "guard";
    // Three rows against an exact fit, one spare place, one place too few and no room at all.
    for (uint32_t room : {3u, 4u, 2u, 0u}) {
        SCOPED_TRACE(room);
        // One element more than the room passed to the call, so a write past the limit lands on a
        // guard value and not outside the vector.
        std::vector<fs_attr_values> values(room + 1, guard);
        std::vector<const char*> names(room + 1, guard_name);
        uint32_t count = 99;
        // With room 2 the call fills two entries, reports count 2 and returns TAVIK_ERROR; with
        // room 4 it fills three and succeeds.
        const uint32_t fits = std::min(room, 3u);
        EXPECT_EQ(id_get_fs_attributes(&dev, &count, values.data(), names.data(), room),
                  fits == 3 ? TAVIK_OK : TAVIK_ERROR);
        EXPECT_EQ(count, fits);
        const char* const files[] = {"temp1_input", "temp1_min", "temp1_max"};
        for (uint32_t i = 0; i < fits; ++i)
            EXPECT_STREQ(names[i], files[i]) << i;
        if (fits > 0) {
            EXPECT_DOUBLE_EQ(values[0].expect, 25.0);
        }
        // Compares the pointers, not the text: the first entry after the filled ones must still be
        // the guard. The index is in range because `fits` never exceeds `room`.
        EXPECT_EQ(names[fits], guard_name);
        EXPECT_DOUBLE_EQ(values[fits].expect, -7);
    }
}

// The LM87 is bound at create; the LM90 only when the tree attaches it.
TEST_F(KernelChip, BindingOfLm87AtCreateAndLm90AtAttach) {
    // Only the drivers are registered, with no client yet, so any client found later was made by
    // the driver under test.
    kernel.add_hwmon_driver("lm87", kLm87AttrNames);
    kernel.add_hwmon_driver("lm90", kLm90AttrNames);
    const sysfs_attr_row rows[] = {group_row(), file_row(0, 3.3, 1, "3V3"), end_row()};
    ASSERT_EQ(lm87_create(&state, &dev, rows), TAVIK_OK);
    EXPECT_EQ(kernel.requests(), (std::vector<std::string>{"4 new_device lm87 0x40"}));
    // Destroy takes the state over and removes the client, which leaves the address free for the
    // LM90 half of the test.
    ASSERT_EQ(lm87_destroy(std::move(state), &dev), TAVIK_OK);
    EXPECT_FALSE(kernel.has_client(kChipBus, kChipAddr));

    ASSERT_EQ(lm90_create(&state, &dev, rows), TAVIK_OK);
    // Create alone must leave the address without a client; the attach below is what sends the
    // request.
    EXPECT_FALSE(kernel.has_client(kChipBus, kChipAddr));
    ASSERT_EQ(lm90_attach(sysfs_dev_of(state), &dev), TAVIK_OK);
    EXPECT_TRUE(kernel.is_bound(kChipBus, kChipAddr));
    EXPECT_EQ(kernel.requests().back(), "4 new_device lm90 0x40");
    EXPECT_EQ(lm90_attach(nullptr, &dev), TAVIK_BAD_PARAMS);
}

// Fixture with an LM87 already created from a fixed table: two voltages, one voltage limit and two
// temperatures. No client is added beforehand, since create binds the chip.
class Lm87 : public KernelChip {
protected:
    // The base SetUp has to run first: it adds the bus and fills in the address that create uses
    // to bind.
    void SetUp() override {
        KernelChip::SetUp();
        kernel.add_hwmon_driver("lm87", kLm87AttrNames);
        ASSERT_EQ(lm87_create(&state, &dev, kRows), TAVIK_OK);
    }
    const sysfs_attr_row kRows[7] = {
        group_row(),
        file_row(0, 2.5, 1, "2V5"),
        file_row(1, 3.3, 1, "3V3"),
        file_row(6, kNA, 1, "2V5 max"),
        file_row(12, kNA, 1, "board temp"),
        file_row(13, kNA, 1, "cpu temp"),
        end_row(),
    };
};

// The query is the LM87's voltage getter: one channel per attribute, limits and
// temperatures included, each in the unit of its file.
TEST_F(Lm87, QueryFillsAChannelForEveryAttribute) {
    set_file("in0_input", "2490\n");
    set_file("in1_input", "3312\n");
    set_file("in0_max", "2750\n");
    set_file("temp1_input", "38000\n");
    set_file("temp2_input", "-1000\n");
    volt_info v = {};
    // Millivolt and millidegree texts are both divided by 1000, so "2490" becomes 2.49 and "-1000"
    // becomes -1.0. A row's expected value is passed on as it is, kNA included.
    ASSERT_EQ(lm87_query(&dev, dev.mfile, kChipAddr, nullptr, &v, 1), TAVIK_OK);
    ASSERT_EQ(v.count, 5u);
    EXPECT_EQ(v.query_status, 0u);
    const struct {
        const char* name;
        double expected;
        double measured;
    } want[] = {{"2V5", 2.5, 2.49},
                {"3V3", 3.3, 3.312},
                {"2V5 max", kNA, 2.75},
                {"board temp", kNA, 38.0},
                {"cpu temp", kNA, -1.0}};
    for (uint32_t i = 0; i < v.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(v.sensors[i].name, want[i].name);
        EXPECT_DOUBLE_EQ(v.sensors[i].expected, want[i].expected);
        EXPECT_DOUBLE_EQ(v.sensors[i].measured, want[i].measured);
    }
}

// The third row fails after two channels were filled. Their measurements stay in the record, but
// count and status keep the caller's old values, so after an error the count says nothing about
// how many channels are good.
TEST_F(Lm87, FailingFileKeepsTheChannelsMade) {
    set_file("in0_input", "2490\n");
    fail_file("in0_max", ENXIO);
    volt_info v = {};
    v.count = 33;
    v.query_status = 7;
    EXPECT_EQ(lm87_query(&dev, dev.mfile, kChipAddr, nullptr, &v, 1), TAVIK_CR_ERROR);
    EXPECT_DOUBLE_EQ(v.sensors[0].measured, 2.49);
    EXPECT_DOUBLE_EQ(v.sensors[1].measured, 0.0);  // a file the test left at "0\n"
    EXPECT_EQ(v.count, 33u);
    EXPECT_EQ(v.query_status, 7u);
}

// The lists choose rows by attribute: 12 and 13 are temperatures, 0 and 1 are voltages, and the
// limit at 6 is in neither.
TEST_F(Lm87, SensorListsAndTheTemperatureGetter) {
    sensor_info sensors[8] = {};
    uint32_t n = 0;
    ASSERT_EQ(lm87_get_temp_sensors(&dev, &n, sensors), TAVIK_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(sensors[0].name, "board temp");
    EXPECT_STREQ(sensors[1].name, "cpu temp");
    ASSERT_EQ(lm87_get_volt_sensors(&dev, &n, sensors), TAVIK_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(sensors[1].name, "3V3");
    EXPECT_EQ(lm87_get_volt_sensors(&dev, nullptr, sensors), TAVIK_BAD_PARAMS);

    temp_info t = {};
    t.count = 3;
    // The temperature getter succeeds without changing the count, even though the table has
    // temperature rows; those values come through the query instead.
    EXPECT_EQ(lm87_get_temp(&dev, &t), TAVIK_OK);
    EXPECT_EQ(t.count, 3u);
    EXPECT_TRUE(s.sim.transfers().empty());
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
}  // namespace tavik::test
