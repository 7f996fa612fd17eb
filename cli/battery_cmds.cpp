// The battery units' commands: charge mode, charge rate and gauge-access mask, the design
// data, the power supplies' health, and the battery test of one or all units.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "access/device/dev_cap.h"
#include "api/mi_battery.h"
#include "api/mi_handle.h"
#include "api/mi_inventory.h"
#include "api/mi_readings.h"
#include "cli/commands.h"
#include "cli/front_end.h"
#include "cli/number_word.h"
#include "cli/show_temp_fans.h"
#include "common/log.h"
#include "common/names.h"
#include "power/sbs_bbu.h"
#include "tree/st_battery.h"
#include "tree/st_records.h"
#include "tree/subsystem.h"

namespace {

// Turns the words of each battery command into device handles and numbers, calls the management
// interface on g_cli.handle and prints the outcome. The charge commands map their word through
// small tables and write it module by module, to one device or in one system-wide call. Both test
// commands read the state, refuse units that are not ready, save the configuration words, run the
// test and then restore the units even if it failed. The stop request behind st_battery_test_stop
// is shared: StopOnSignal clears it at both ends, the test steps look at it, and it overrides the
// final answer.
constexpr int32_t kMaxBatteries = 2;
// The discharge threshold in percent when cmd_battery_test gets no threshold word.
constexpr int32_t kDefaultThreshold = 10;

// One row of a word table. The words are compared exactly, so upper case or a shortened word does
// not match.
struct word_value {
    const char* word;
    uint32_t value;
};

constexpr word_value kChargeWords[] = {{"charge", 1}, {"discharge", 2}, {"both", 3}};
constexpr word_value kRateWords[] = {{"high", 4}, {"low", 5}};
// The union of the two tables above with the same numbers: 1 to 3 choose the direction, 4 and 5
// the rate. A change in one table has to be made here as well.
constexpr word_value kModeWords[] = {{"charge", 1}, {"discharge", 2}, {"both", 3}, {"high", 4}, {"low", 5}};
// These go unchanged to mi_set_i2c_dev_battery_gauge_access_mask, the call the tests use too:
// "bothen" is the same 3 that restore_unit writes.
constexpr word_value kMaskWords[] = {{"encharge", 5},     {"discharge", 4}, {"endischarge", 10},
                                     {"disdischarge", 8}, {"bothen", 3},    {"bothdis", 0}};

// The table is taken by reference so that its length N comes from its type. The value is written
// on a match only: "low" in kRateWords gives 5, while an unlisted word leaves the caller's value
// as it was.
template <size_t N>
bool map_word(const word_value (&table)[N], const char* word, uint32_t* value) {
    for (const word_value& w : table) {
        if (std::strcmp(w.word, word) == 0) {
            *value = w.value;
            return true;
        }
    }
    return false;
}

// The text is an argument and not the format, so a percent sign in it prints as it stands. No
// newline is added.
void usage(const char* text) {
    printf("-E- tavik: ");
    printf("%s", text);
}

// Ends a line that the caller has begun: the caller prints the prefix and the message without a
// newline, and this adds the status name and number.
void print_status_line(tavik_status rc) {
    printf(": %s (%d)\n", status_name(rc), rc);
}

// Reports its own failure, so callers need only pass the status on. The handle may be used only
// after TAVIK_OK.
tavik_status find_device(const char* name, uint32_t* dhndl) {
    tavik_status rc = mi_get_dev_by_name(g_cli.handle, name, dhndl);
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Failed to locate device %s ", name);
        print_status_line(rc);
    }
    return rc;
}

// The battery devices of every module of the system get `mode`; the first failure ends it.
tavik_status charge_all_by_module(uint32_t mode_or_zero, const char* word, bool map_charge_word) {
    mi_handle* handle = g_cli.handle;
    int32_t count = 0;
    // Asked without a list, the call gives the number of subsystems, which sizes the vector for
    // the second call.
    tavik_status rc = mi_list_subsystems(handle, ROOT_SHNDL, nullptr, &count);
    // Holds at least one element, so data() points to real storage even when the count is zero.
    std::vector<uint32_t> shndls(count > 0 ? size_t(count) : 1, 0);
    if (rc == TAVIK_OK) {
        // The count goes in as the room available and comes back as the number listed.
        count = int32_t(shndls.size());
        rc = mi_list_subsystems(handle, ROOT_SHNDL, shndls.data(), &count);
    }
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Failed to get number of systems");
        print_status_line(rc);
        return rc;
    }
    uint32_t mode = mode_or_zero;
    // The word is looked up only after the listing succeeded, so a listing failure is reported
    // ahead of a bad word. Without map_charge_word the caller's number is used and the word is not
    // looked at.
    if (map_charge_word && !map_word(kChargeWords, word, &mode)) {
        printf("Invalid charge parameter %s\n", word);
        return TAVIK_ERROR;
    }
    // The list starts with the root, so the modules begin at index 1. The second bound keeps the
    // loop inside the vector even if the count came back larger than the room given.
    for (int32_t i = 1; i < count && i < int32_t(shndls.size()); ++i) {
        std::vector<uint32_t> dhndls(cli::CLI_MAX_CAPABLE_DEVS, 0);
        // Set again for each module, because the call below replaces the capacity with the number
        // of devices found.
        int32_t found = cli::CLI_MAX_CAPABLE_DEVS;
        rc = mi_get_devs_for_capability(handle, shndls[i], DEV_CAP_BATTERY, dhndls.data(), &found);
        if (rc != TAVIK_OK) {
            printf("-E- tavik: ");
            printf("Get battery devices of system with handle %d failed", shndls[i]);
            print_status_line(rc);
            return rc;
        }
        for (int32_t d = 0; d < found && d < cli::CLI_MAX_CAPABLE_DEVS; ++d) {
            // Nothing is undone on a failure: the units written before it keep the new mode.
            rc = mi_charge_set_battery(handle, dhndls[d], mode);
            if (rc != TAVIK_OK) {
                LOG_CHECK_RC(rc);
                return rc;
            }
        }
    }
    return TAVIK_OK;
}

// Counts n from the lowest bit and gives 0 or 1: for 0x84, bit 7 is 1 and bit 1 is 0.
uint8_t bit(uint32_t value, int n) {
    return static_cast<uint8_t>((value >> n) & 1);
}

// Only 1 counts as good; any other value prints as "Not good".
const char* health_text(uint8_t health) {
    return health == 1 ? "good" : "Not good";
}

// The unit's state before the test, with the resistance-updates line, or after it.
void print_state(const char* name, uint8_t health, const battery_capacity_info& c) {
    // Bit 0 is charging, bit 1 discharging and bit 2 fully charged, so 0x0006 prints as
    // discharging, not charging and fully charged.
    const uint16_t s = c.battery_status;
    // Byte 1 gives the rest reading (bit 0), resistance updates (bit 2), VOK (bit 3) and the
    // negative scale factor (bit 7); byte 2 gives the QMax update (bit 1) and RX (bit 2).
    // Resistance updates read the other way round: a set bit prints "Disabled".
    const uint8_t g1 = c.gauging_status[1], g2 = c.gauging_status[2];
    printf(
        "%s:                                                \n Health of PS is                       %s\n "
        "Discharging                            0x%02x %s\n Charging                              0x%02x "
        "%s\n "
        "Capacity (percents)                   %3d\n Fully_Charged                         0x%02x %s\n "
        "Gauging_Status.Rest                   0x%02x %s\n Resistance_Update (RX) [toggle]       0x%02x\n "
        "Resistance_Updates                    0x%02x %s\n Negative_Scale_Factor_Mode (NFSM)     0x%02x %s\n "
        "QMax_Update                           0x%02x\n Voltages_are_OK_for_QMax_update (VOK) 0x%02x %s\n",
        name, health_text(health), bit(s, 1), bit(s, 1) ? "In discharging" : "Not in discharging", bit(s, 0),
        bit(s, 0) ? "In charging" : "Not in charging", c.capacity, bit(s, 2),
        bit(s, 2) ? "Fully Charged" : "Not Fully Charged", bit(g1, 0),
        bit(g1, 0) ? "OCV_Reading_Taken" : "OCV_Reading_Not_Taken_or_Not_in_RELAX", bit(g2, 2), bit(g1, 2),
        bit(g1, 2) ? "Disabled" : "Enabled", bit(g1, 7),
        bit(g1, 7) ? "Ra_Scaling_Factor_Detected" : "Ra_Scaling_Factor_NotDetected", bit(g2, 1), bit(g1, 3),
        bit(g1, 3) ? "DOD_is_saved_for_next_QMax_update" : "No_DOD_saved_and_QMax_update_is_not_possible");
}

// RX is a toggle, so an update shows as a change and not as a value: with rx_before 1, a bit that
// is now 0 prints "Yes" and one that is still 1 prints "No". Two toggles between the readings
// would look like none.
void print_state_after(const char* name, uint8_t health, const battery_capacity_info& c, uint8_t rx_before) {
    const uint16_t s = c.battery_status;
    const uint8_t g1 = c.gauging_status[1], g2 = c.gauging_status[2];
    printf(
        "%s:                                                \n Health of PS is                       %s\n "
        "Discharging                            0x%02x %s\n Charging                              0x%02x "
        "%s\n "
        "Capacity (percents)                   %3d\n Fully_Charged                         0x%02x %s\n "
        "Gauging_Status.Rest                   0x%02x %s\n Resistance_Update (RX) [toggle]       0x%02x\n "
        "Negative_Scale_Factor_Mode (NFSM)     0x%02x %s\n QMax_Update                           0x%02x\n "
        "Voltages_are_OK_for_QMax_update (VOK) 0x%02x %s\n RX toggle update detected             %s\n",
        name, health_text(health), bit(s, 1), bit(s, 1) ? "In discharging" : "Not in discharging", bit(s, 0),
        bit(s, 0) ? "In charging" : "Not in charging", c.capacity, bit(s, 2),
        bit(s, 2) ? "Fully Charged" : "Not Fully Charged", bit(g1, 0),
        bit(g1, 0) ? "OCV_Reading_Taken" : "OCV_Reading_Not_Taken_or_Not_in_RELAX", bit(g2, 2), bit(g1, 7),
        bit(g1, 7) ? "Ra_Scaling_Factor_Detected" : "Ra_Scaling_Factor_NotDetected", bit(g2, 1), bit(g1, 3),
        bit(g1, 3) ? "DOD_is_saved_for_next_QMax_update" : "No_DOD_saved_and_QMax_update_is_not_possible",
        bit(g2, 2) != rx_before ? "Yes" : "No");
}

void print_config(uint16_t config) {
    static const char* const kSettings[] = {"Enable charge", "Enable discharge",
                                            "Disable charge and discharge", "Unexpected value"};
    // Bits 1 and 2 choose the text, and the mask keeps the index within the four entries: 0x0004
    // gives 2, "Disable charge and discharge", and 0x0006 gives 3, "Unexpected value".
    const uint8_t setting = static_cast<uint8_t>((config >> 1) & 0x3);
    printf(
        "Battery config word before test:\n Enhanced_Mode                         0x%02x %s\n Iset select "
        "(rate)                    0x%02x %s\n Charge discharge setting              0x%02x %s\n BBU test "
        "enable                       0x%02x %s\n",
        bit(config, 15), bit(config, 15) ? "Set" : "Not set", bit(config, 3),
        bit(config, 3) ? "Slow rate" : "High rate", setting, kSettings[setting], bit(config, 0),
        bit(config, 0) ? "Enable" : "Disable");
}

// A unit is tested only fully charged and with its open-circuit reading taken. A reading
// that failed counts as the zeroed record the caller started from.
bool fully_charged(const battery_capacity_info& c) {
    // The query status comes first, since the bits of a failed reading say nothing about the unit.
    // 0x4 is the bit that print_state shows as Fully_Charged.
    return c.query_status == 0 && (c.battery_status & 0x4);
}
bool rest_reading_taken(const battery_capacity_info& c) {
    // The bit that print_state shows as Gauging_Status.Rest.
    return c.query_status == 0 && (c.gauging_status[1] & 0x1);
}

// Both checks on every unit, the charge first; prints the refusal.
bool ready_for_test(std::initializer_list<const battery_capacity_info*> units) {
    for (const battery_capacity_info* c : units) {
        if (!fully_charged(*c)) {
            printf("Test can not be performed since not all batteries fully charged\n");
            return false;
        }
    }
    // A separate pass, so that missing charge on any unit is reported first: if the first unit
    // lacks its reading and the second is not full, the message is about the charge.
    for (const battery_capacity_info* c : units) {
        if (!rest_reading_taken(*c)) {
            printf("Test can not be performed since not all batteries have OCV_Reading_Taken\n");
            return false;
        }
    }
    return true;
}

// The threshold word: a number in full, its remainder by 100; 0 or no number is refused. A
// percentage is decimal: leading zeros are only zeros ("020" is 20, not octal 16).
bool parse_threshold(const char* word, int32_t* threshold) {
    uint32_t value = 0;
    // A zero is dropped only when a digit follows it, so "0" keeps its one digit and "0x10" keeps
    // its prefix.
    if (word)
        while (word[0] == '0' && word[1] >= '0' && word[1] <= '9')
            ++word;
    if (!parse_number_word(word, &value))
        return false;
    *threshold = static_cast<int32_t>(value % 100);
    // "120" gives 20, while "100" leaves 0 and is refused. By then the caller's default has been
    // overwritten, so a refusal has to end the command.
    return *threshold != 0;
}

// The stage record the test operations are handed; they do not read it back.
struct test_work {
    uint32_t reserved = 0;
};

// Runs as a signal handler, so it only passes the number on; the test steps read it back through
// st_battery_test_stop_signal and do the stopping themselves.
void ask_test_to_stop(int sig) {
    st_battery_test_stop(sig);
}

// A battery test stopped half way leaves a unit discharging or unable to charge. While a
// test command runs, the termination signals ask the test to stop instead of ending the
// process: the command puts the units back and answers 128 + the signal.
class StopOnSignal {
public:
    StopOnSignal() {
        // Clears an old request before the handlers are installed; done afterwards, it could wipe
        // out a signal that had just arrived.
        st_battery_test_stop(0);
        struct sigaction sa = {};
        sa.sa_handler = ask_test_to_stop;
        sigemptyset(&sa.sa_mask);
        // Lets system calls that support it resume after the signal instead of failing with EINTR.
        sa.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &sa, &old_[i]);
    }
    ~StopOnSignal() {
        // The handlers go back before the request is cleared, so a late signal cannot leave a
        // request behind for the next test.
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &old_[i], nullptr);
        st_battery_test_stop(0);
    }
    // A copy would put the saved signal actions back a second time.
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    tavik_status answer(tavik_status rc) const {
        // A signal outweighs the test's own result, success included: SIGINT (2) answers 130 and
        // SIGTERM (15) answers 143.
        const int sig = st_battery_test_stop_signal();
        return sig != 0 ? 128 + sig : rc;
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    // Slot i holds the former action of kSignals[i], so both loops must walk the same array.
    struct sigaction old_[std::size(kSignals)];
};

bool stop_asked() {
    return st_battery_test_stop_signal() != 0;
}

// A write that puts a unit back is tried once more when it fails: one lost transfer must not
// leave the unit in its test configuration.
template <typename Write>
tavik_status write_back(Write write) {
    const tavik_status rc = write();
    // The second answer stands, so a retry that works hides the first failure. The write has to be
    // repeatable, as setting a fixed value is.
    return rc == TAVIK_OK ? rc : write();
}

// Both gauge bits and the configuration word the unit had before its test. A unit left
// otherwise is named, and the first failing write is the answer.
tavik_status restore_unit(mi_handle* handle, uint32_t dhndl, uint16_t config, const char* name) {
    const tavik_status mask =
        write_back([&] { return mi_set_i2c_dev_battery_gauge_access_mask(handle, dhndl, 3); });
    // Written even when the mask failed, so that one bad write does not cost the unit its
    // configuration as well.
    const tavik_status word =
        write_back([&] { return mi_set_i2c_dev_battery_config(handle, dhndl, config); });
    const tavik_status rc = mask != TAVIK_OK ? mask : word;
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        printf("Failed to restore battery %s ", name);
        print_status_line(rc);
    }
    return rc;
}

// Returns directly while nothing has been written yet; from the first mask write on, the path
// always leads through restore_unit.
tavik_status test_one_unit(const char* name, int32_t threshold) {
    mi_handle* handle = g_cli.handle;
    uint32_t dhndl = 0;
    CHECK_RC(find_device(name, &dhndl));
    uint8_t health = 0;
    // Health belongs to the supply and not to the gauge, so it is asked of the subsystem that
    // holds the device.
    CHECK_RC(mi_get_battery_ps_health(handle, st_dhndl_subsys(dhndl), &health));

    battery_capacity_info before{};
    CHECK_RC(mi_get_i2c_dev_battery_capacity(handle, dhndl, &before));
    // The call can succeed while the query inside it failed. Then no state is printed, and
    // ready_for_test refuses the unit as not fully charged.
    if (before.query_status == 0)
        print_state(name, health, before);
    if (!ready_for_test({&before}))
        return TAVIK_ERROR;
    // Kept from before the test, as print_state_after needs it to detect the toggle.
    const uint8_t rx_before = bit(before.gauging_status[2], 2);

    uint16_t config = 0;
    CHECK_RC(mi_get_i2c_dev_battery_config(handle, dhndl, &config));
    print_config(config);
    // The last way out before the first write: a stop asked by now leaves the unit untouched.
    // StopOnSignal::answer replaces this status with 128 plus the signal.
    if (stop_asked())
        return TAVIK_INCOMPLETE_MISSION;

    // From here on the unit is armed: whatever happens, it gets both gauge bits and its own
    // configuration back before the command ends.
    test_work work;
    // A failure here skips the test but not the restore below.
    tavik_status rc = mi_set_i2c_dev_battery_gauge_access_mask(handle, dhndl, 2);
    if (rc == TAVIK_OK)
        rc = mi_run_battery_test(handle, dhndl, threshold, &work);
    const tavik_status restore = restore_unit(handle, dhndl, config, name);
    // The test's own failure is kept; a failed restore becomes the answer only when the test
    // succeeded.
    if (rc == TAVIK_OK)
        rc = restore;
    CHECK_RC(rc);
    if (stop_asked())
        return TAVIK_INCOMPLETE_MISSION;

    // A fresh zeroed record, so values from before the test cannot be printed as the result.
    battery_capacity_info after{};
    CHECK_RC(mi_get_i2c_dev_battery_capacity(handle, dhndl, &after));
    if (after.query_status == 0)
        print_state_after(name, health, after, rx_before);
    return TAVIK_OK;
}

tavik_status test_all_units() {
    mi_handle* handle = g_cli.handle;
    // Zeroed, so a slot without a unit counts as not fully charged: with a single battery found,
    // records[1] makes ready_for_test refuse the test.
    battery_capacity_info records[kMaxBatteries] = {};
    std::vector<uint32_t> dhndls(cli::CLI_MAX_CAPABLE_DEVS, 0);
    int32_t count = 0;
    char name_format[cli::CLI_NAME_FORMAT_SIZE] = "";
    CHECK_RC(cli::list_devs_by_capability(handle, ROOT_SHNDL, DEV_CAP_BATTERY, dhndls.data(), &count,
                                          cli::CLI_MAX_CAPABLE_DEVS, "batteries", name_format));
    // Has to come before the loops, as the records, names and configuration words have room for
    // kMaxBatteries units only.
    if (count > kMaxBatteries) {
        printf("-E- tavik: ");
        printf("Maximum batteries number is %d, found %d\n", kMaxBatteries, count);
        return TAVIK_ERROR;
    }
    const char* names[kMaxBatteries] = {};
    for (int32_t i = 0; i < count; ++i) {
        battery_capacity_info& c = records[i];
        tavik_status rc = mi_get_i2c_dev_battery_capacity(handle, dhndls[i], &c);
        if (rc != TAVIK_OK) {
            TAVIK_LOG_D("Get function of I2c info failed due to %s\n", status_name(rc));
            // The failure is marked and not returned, so the remaining units are still printed;
            // ready_for_test then refuses the test.
            c.query_status = 1;
        }
        // Refers to the slot in names, so that restore_unit can name the unit later. A missing
        // name becomes an empty string, which keeps a null pointer away from %s.
        const char*& name = names[i];
        if (mi_get_i2c_dev_hier_name(handle, dhndls[i], &name) != TAVIK_OK || !name)
            name = "";
        uint8_t health = 0;
        // Asked also for a unit whose reading failed. An error here ends the command before any
        // unit has been written.
        CHECK_RC(mi_get_battery_ps_health(handle, st_dhndl_subsys(dhndls[i]), &health));
        if (c.query_status != 0)
            continue;
        const uint16_t s = c.battery_status;
        const uint8_t g1 = c.gauging_status[1];
        printf(
            "%s:                                  \n  Health of PS is %s\n  Discharging             0x%02x "
            "%s\n  "
            "Charging               0x%02x %s\n  Capacity (percents)    %3d\n  Fully_Charged          0x%02x "
            "%s\n  Gauging_Status.Rest    0x%02x %s\n",
            name, health_text(health), bit(s, 1), bit(s, 1) ? "In discharging" : "Not in discharging",
            bit(s, 0), bit(s, 0) ? "In charging" : "Not in charging", c.capacity, bit(s, 2),
            bit(s, 2) ? "Fully Charged" : "Not Fully Charged", bit(g1, 0),
            bit(g1, 0) ? "OCV_Reading_Taken" : "OCV_Reading_Not_Taken_or_Not_in_RELAX");
    }
    // Both records are looked at, also when fewer units were found.
    if (!ready_for_test({&records[0], &records[1]}))
        return TAVIK_ERROR;

    // The test's stages leave each unit charging only and in its test configuration: every
    // listed unit gets both gauge bits and its own configuration back.
    uint16_t configs[kMaxBatteries] = {};
    // Every word is read before the test starts, so a failed read leaves all units as they were.
    for (int32_t i = 0; i < count; ++i)
        CHECK_RC(mi_get_i2c_dev_battery_config(handle, dhndls[i], &configs[i]));
    if (stop_asked())
        return TAVIK_INCOMPLETE_MISSION;

    test_work work;
    int32_t tested = 0;
    // The cast gives 0xFFFFFFFF. A failure is not returned at once, because the units must still
    // go through the restore loop.
    tavik_status rc =
        mi_run_all_batteries_test(handle, 1, static_cast<uint32_t>(-1), kMaxBatteries, &work, &tested);
    // Reaching the maximum is how a test of every unit ends.
    if (rc == TAVIK_EXCEED_PRE_ALLOCATED_MEM && tested == kMaxBatteries)
        rc = TAVIK_OK;
    // Goes on after a failed restore so that the other unit still gets its settings back; the
    // answer stays the first failure, the test's ahead of any restore's.
    for (int32_t i = 0; i < count; ++i) {
        const tavik_status restore = restore_unit(handle, dhndls[i], configs[i], names[i]);
        if (rc == TAVIK_OK)
            rc = restore;
    }
    return rc;
}

}  // namespace

tavik_status cli::set_battery_charge(int argc, char** argv) {
    if (argc != 2) {
        usage(
            "\"set_battery_charge\" command must get charge argument, (set_battery_charge <charge>), where\n"
            "charge could be charge|discharge|both\n");
        return TAVIK_ERROR;
    }
    // The 0 is only a placeholder: the word is mapped inside the call, which also reports an
    // invalid one.
    return charge_all_by_module(0, argv[1], true);
}

tavik_status cli::set_battery_charge_rate(int argc, char** argv) {
    if (argc != 2) {
        usage(
            "\"set_battery_charge_rate\" command must get charge rate argument, (set_battery_charge "
            "<charge_rate>), where\ncharge could be low|high\n");
        return TAVIK_ERROR;
    }
    uint32_t mode = 0;
    if (!map_word(kRateWords, argv[1], &mode)) {
        printf("Invalid charge rate parameter %s\n", argv[1]);
        return TAVIK_ERROR;
    }
    // The rate is already 4 or 5 here. Mapping the word again would refuse it, since kChargeWords
    // has neither "high" nor "low".
    return charge_all_by_module(mode, argv[1], false);
}

tavik_status cli::set_battery_charge_mask(int argc, char** argv) {
    if (argc != 3) {
        usage(
            "\"set_battery_charge\" command must get device and charge arguments,\n(set_battery_charge <dev> "
            "<mask>), where\nmask <encharge|discharge|endischarge|disdischarge|bothen|bothdis>\n");
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0;
    // The device is looked up before the mask word is checked, so with both wrong the device error
    // is the one printed.
    CHECK_RC(find_device(argv[1], &dhndl));
    uint32_t mask = 0;
    if (!map_word(kMaskWords, argv[2], &mask)) {
        printf("Invalid charge parameter %s\n", argv[2]);
        return TAVIK_ERROR;
    }
    CHECK_RC(mi_set_i2c_dev_battery_gauge_access_mask(g_cli.handle, dhndl, static_cast<uint16_t>(mask)));
    return TAVIK_OK;
}

tavik_status cli::cmd_set_battery(int argc, char** argv) {
    if (argc != 2) {
        usage(
            "\"set_battery\" command must get charge rate argument, (set_battery_charge <charge_rate>), "
            "where\n"
            "charge could be charge|discharge|both|low|high\n");
        return TAVIK_ERROR;
    }
    uint32_t mode = 0;
    if (!map_word(kModeWords, argv[1], &mode)) {
        printf("Invalid charge rate parameter %s\n", argv[1]);
        return TAVIK_ERROR;
    }
    // Takes direction and rate words alike and leaves the walk over the units to the one call. A
    // failure prints nothing here and goes out as the status.
    return mi_set_all_battery_charging_mode(g_cli.handle, mode);
}

tavik_status cli::cmd_get_battery_design(int argc, char** argv) {
    if (argc != 2) {
        usage(
            "\"get_battery_design\" command must get exactly one argument.\n             get_battery_design "
            "<device name>f.e.\n  tavik get_battery_design /BBU1/BBU-CONTROLLER");
        return TAVIK_ERROR;
    }
    uint32_t dhndl = 0;
    CHECK_RC(find_device(argv[1], &dhndl));
    battery_design_info d{};
    tavik_status rc = mi_get_i2c_dev_battery_design(g_cli.handle, dhndl, &d);
    // The call answers for the lookup; the read's own outcome is the record's.
    if (rc == TAVIK_OK && d.query_status != QS_OK)
        rc = d.query_status == QS_NOT_PRESENT ? TAVIK_NOT_EXIST_DEV
                                              : static_cast<tavik_status>(d.query_status);
    // Catches a failed lookup and a failed read alike, so the design data is printed only when
    // both succeeded.
    if (rc != TAVIK_OK) {
        printf("-E- tavik: ");
        print_status_line(rc);
        return rc;
    }
    // The labels of the two serial numbers are crossed, as the units' owners know them.
    printf(
        "voltage_max_design    %d\ncharge_full_design    %d\nenergy_full_design    %d\nmanufacturer_name     "
        "%s\nmanufacture_date      %2d-%2d\nserial_number         %s\nmanufacturer_data     "
        "%2d-%2d\nmanufacture_cell_date %2d-%2d\nmanufacturer_revid    %2d\nmanufacturer_sn       "
        "%s\nchemistry_record      %s\nfw_version            0x%04x\n",
        d.voltage_max_design, d.charge_full_design, d.energy_full_design, d.manufacturer_name,
        static_cast<int8_t>(d.manufacture_date[0]), static_cast<int8_t>(d.manufacture_date[1]),
        d.manufacturer_sn, static_cast<int8_t>(d.manufacturer_sn[24]),
        static_cast<int8_t>(d.manufacturer_sn[25]), static_cast<int8_t>(d.manufacture_cell_date[0]),
        static_cast<int8_t>(d.manufacture_cell_date[1]), d.manufacturer_revid, d.serial_number,
        d.chemistry_record, d.fw_version);
    return TAVIK_OK;
}

tavik_status cli::cmd_ps_health(int, char**) {
    // Starts as not good, so a failed call that leaves it unwritten prints "Not all"; the line is
    // printed either way and the status goes to the caller.
    uint8_t all_good = 0;
    tavik_status rc = mi_is_all_ps_good_health(g_cli.handle, &all_good);
    printf("%s PSs have good health\n", all_good == 1 ? "All" : "Not all");
    return rc;
}

tavik_status cli::cmd_battery_test(int argc, char** argv) {
    static const char* const kUsage =
        "\"battery-test\" command must have get one or two argument.\n  tavik battery_test "
        "/BBU2/BBU-CONTROLLER <discharge threshold in percent>";
    int32_t threshold = kDefaultThreshold;
    // The threshold is parsed only when a third word exists, so the default stays in force with
    // two.
    if ((argc != 2 && argc != 3) || (argc == 3 && !parse_threshold(argv[2], &threshold))) {
        usage(kUsage);
        return TAVIK_ERROR;
    }
    // Created after the arguments are accepted. It must live until answer() has read the signal,
    // since its destructor clears the request.
    StopOnSignal stop;
    return stop.answer(test_one_unit(argv[1], threshold));
}

tavik_status cli::cmd_all_batteries_test(int argc, char**) {
    // One extra word is let through without being read; two or more are refused.
    if (argc > 2) {
        usage("\"all-battery-test\" command must have no arguments one argument\n");
        return TAVIK_ERROR;
    }
    // Covers the restores as well as the test, so a signal that arrives during them does not end
    // the process half way.
    StopOnSignal stop;
    return stop.answer(test_all_units());
}
