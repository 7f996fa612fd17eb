// Old system detection on a simulated main bus: which addresses answer decides the main switch
// and the type, and the channel bytes the main switch is routed with on the way.
#include "api/mi_old_detect.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "access/bus/orvn_i2c.h"
#include "access/record/i2c_dev.h"
#include "sim/sim_host.h"

namespace {
namespace TAVIK_UNITY_ID {

using tavik::sim::SimScope;

// Bus 1 with the given addresses answering, and the EEPROM the stuck-bus probe reads.
struct MainBus {
    explicit MainBus(const std::set<uint8_t>& present) {
        s.sim.add_register_file(8, 0x51, 2, 4096);
        s.sim.add_bus(1);
        for (uint8_t addr : present)
            s.sim.add_register_file(1, addr, 1, 256);
        mfile = bus_stream_open("/dev/i2c-1");
    }
    ~MainBus() { bus_stream_close(mfile); }
    MainBus(const MainBus&) = delete;
    MainBus& operator=(const MainBus&) = delete;

    // The channel bytes written to the main switch, in order.
    std::vector<uint8_t> routes(uint8_t main_switch) const {
        std::vector<uint8_t> out;
        for (const auto& t : s.sim.transfers()) {
            for (const auto& m : t.msgs) {
                if (m.addr == main_switch && !(m.flags & 1) && m.bytes.size() == 2) {
                    EXPECT_EQ(m.bytes[0], 0) << "offset";
                    out.push_back(m.bytes[1]);
                }
            }
        }
        return out;
    }

    SimScope s;
    bus_stream* mfile = nullptr;
};

TEST(OldDetect, TypeFromTheAddressesBehindTheMainSwitch) {
    struct Case {
        uint8_t main_switch;
        std::set<uint8_t> present;  // besides the main switch
        tavik_status rc;
        int32_t type;
        std::vector<uint8_t> routes;
    } cases[] = {
        {0x76, {0x77}, TAVIK_OK, 2, {}},
        {0x76, {}, TAVIK_OK, 0, {}},
        {0x77, {0x72, 0x73, 0x74, 0x75}, TAVIK_OK, 0, {0x01}},
        // Three of the four expanders are not enough.
        {0x77, {0x72, 0x73, 0x74, 0x23}, TAVIK_OK, 4, {0x01, 0x40}},
        {0x77, {0x6C}, TAVIK_OK, 2, {0x01, 0x40, 0x10}},
        {0x77, {0x51, 0x48}, TAVIK_OK, 3, {0x01, 0x40, 0x10, 0x00, 0x08}},
        {0x77, {0x51}, TAVIK_OK, 7, {0x01, 0x40, 0x10, 0x00, 0x08}},
        {0x77, {0x48}, TAVIK_AUTO_DETECT_FAILED, -1, {0x01, 0x40, 0x10, 0x00}},
        {0x70, {0x7E, 0x57}, TAVIK_OK, 5, {}},
        {0x70, {0x57}, TAVIK_OK, 6, {0x01}},
        {0x70, {}, TAVIK_OK, 1, {0x01}},
        {0x71, {0x7E}, TAVIK_AUTO_DETECT_FAILED, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.main_switch) << " type " << c.type);
        std::set<uint8_t> present = c.present;
        present.insert(c.main_switch);
        MainBus bus(present);
        int32_t type = -1;
        EXPECT_EQ(auto_detect_old_sys_type(bus.mfile, c.main_switch, &type), c.rc);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bus.routes(c.main_switch), c.routes);
    }
}

TEST(OldDetect, ASwitchThatRefusesItsChannelEndsTheDetection) {
    MainBus bus({0x72});  // no main switch at 0x77
    int32_t type = -1;
    EXPECT_EQ(auto_detect_old_sys_type(bus.mfile, 0x77, &type), TAVIK_CR_ERROR);
    EXPECT_EQ(type, -1);
    EXPECT_EQ(auto_detect_old_sys_type(nullptr, 0x77, &type), TAVIK_BAD_PARAMS);
    EXPECT_EQ(auto_detect_old_sys_type(bus.mfile, 0x77, nullptr), TAVIK_BAD_PARAMS);
}

TEST(OldDetect, MainSwitchIsTheFirstThatAnswersAfterTheReset) {
    struct Case {
        std::set<uint8_t> present;
        tavik_status rc, rc_new;
        uint8_t address, address_new;
    } cases[] = {
        {{0x70, 0x76, 0x77}, TAVIK_OK, TAVIK_OK, 0x76, 0x70},
        {{0x70, 0x77}, TAVIK_OK, TAVIK_OK, 0x77, 0x70},
        {{0x70}, TAVIK_OK, TAVIK_OK, 0x70, 0x70},
        {{0x76}, TAVIK_OK, TAVIK_OK, 0x76, 0xDA},
        {{}, TAVIK_AUTO_DETECT_FAILED, TAVIK_OK, 0x00, 0xDA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.present.size());
        MainBus bus(c.present);
        uint8_t address = 0, address_new = 0;
        EXPECT_EQ(get_main_switch(bus.mfile, &address), c.rc);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(get_main_switch_new(bus.mfile, &address_new), c.rc_new);
        EXPECT_EQ(address_new, c.address_new);
    }

    // A stuck bus fails the reset, and nothing is probed.
    MainBus stuck({0x76, 0x70});
    stuck.s.sim.stick_bus(8);
    uint8_t address = 0;
    EXPECT_EQ(get_main_switch(stuck.mfile, &address), TAVIK_I2C_BUS_IS_STUCK);
    EXPECT_EQ(get_main_switch_new(stuck.mfile, &address), TAVIK_I2C_BUS_IS_STUCK);
    EXPECT_EQ(address, 0);
    for (const auto& t : stuck.s.sim.transfers())
        EXPECT_EQ(t.bus, 8);
}

}  // namespace TAVIK_UNITY_ID
}  // namespace
