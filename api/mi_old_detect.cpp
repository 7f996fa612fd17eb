// Old system detection by the I2C addresses that answer behind the main switch.
#include "api/mi_old_detect.h"

#include <initializer_list>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"

namespace {

// Any non-zero result of the probe counts as an answer.
bool answers(bus_stream* mfile, uint8_t slave) {
    return com_is_i2c_addr_present(mfile, slave) != 0;
}

// Stops at the first silent address, so the later ones are then not probed.
bool all_answer(bus_stream* mfile, std::initializer_list<uint8_t> slaves) {
    for (uint8_t slave : slaves) {
        if (!answers(mfile, slave))
            return false;
    }
    return true;
}

// Routes the main switch: its channel byte goes at offset 0 with a one-byte offset, as the
// older boards' switches were driven.
tavik_status route(bus_stream* mfile, uint8_t main_switch, uint8_t channels) {
    return com_bus_write(nullptr, mfile, 0, &channels, 1, main_switch, 1);
}

}  // namespace

tavik_status get_main_switch(bus_stream* mfile, uint8_t* address) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(address);
    // Probing starts from reset switches, because a channel left routed could put further devices
    // on the bus and change which address answers.
    CHECK_RC(com_reset_i2c_switches());
    // The order decides when several answer: with both 0x76 and 0x77 on the bus the result is
    // 0x76, a case that auto_detect_old_sys_type then splits into types 2 and 0 by probing 0x77
    // itself.
    for (uint8_t candidate : {0x76, 0x77, 0x70}) {
        if (answers(mfile, candidate)) {
            *address = candidate;
            return TAVIK_OK;
        }
    }
    return TAVIK_AUTO_DETECT_FAILED;
}

tavik_status get_main_switch_new(bus_stream* mfile, uint8_t* address) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(address);
    CHECK_RC(com_reset_i2c_switches());
    *address = answers(mfile, 0x70) ? 0x70 : 0xDA;
    return TAVIK_OK;
}

// Each probe depends on the channels routed just before it, so route and probe steps must stay
// paired and in order. The first match ends the search, and *type is written only when TAVIK_OK is
// returned.
tavik_status auto_detect_old_sys_type(bus_stream* mfile, uint8_t main_switch, int32_t* type) {
    CHECK_PARAM(mfile);
    CHECK_PARAM(type);
    switch (main_switch) {
    case 0x76:
        *type = answers(mfile, 0x77) ? 2 : 0;
        return TAVIK_OK;
    case 0x77:
        CHECK_RC(route(mfile, main_switch, 0x01));
        if (all_answer(mfile, {0x72, 0x73, 0x74, 0x75})) {
            *type = 0;
            return TAVIK_OK;
        }
        CHECK_RC(route(mfile, main_switch, 0x40));
        if (answers(mfile, 0x23)) {
            *type = 4;
            return TAVIK_OK;
        }
        CHECK_RC(route(mfile, main_switch, 0x10));
        if (answers(mfile, 0x6C)) {
            *type = 2;
            return TAVIK_OK;
        }
        // No channel bit is set here, unlike in the other steps. Silence at 0x51 means an unknown
        // board; an answer leaves only types 3 and 7, which 0x48 tells apart.
        CHECK_RC(route(mfile, main_switch, 0x00));
        if (!answers(mfile, 0x51))
            return TAVIK_AUTO_DETECT_FAILED;
        CHECK_RC(route(mfile, main_switch, 0x08));
        *type = answers(mfile, 0x48) ? 3 : 7;
        return TAVIK_OK;
    // Type 5 is settled before anything is routed. Otherwise 0x57 separates 6 from 1, so this
    // branch fails only when the switch cannot be written.
    case 0x70:
        if (answers(mfile, 0x7E)) {
            *type = 5;
            return TAVIK_OK;
        }
        CHECK_RC(route(mfile, main_switch, 0x01));
        *type = answers(mfile, 0x57) ? 6 : 1;
        return TAVIK_OK;
    default:
        return TAVIK_AUTO_DETECT_FAILED;
    }
}
