#include "sim/chassis_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "access/bus/sysfs_dev.h"
#include "access/record/dev_types.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "sim/asic_regs.h"
#include "sim/chassis.h"
#include "sim/chips/adm1024.h"
#include "sim/chips/adm1191.h"
#include "sim/chips/adt7470.h"
#include "sim/chips/asic_space.h"
#include "sim/chips/cpld.h"
#include "sim/chips/lm75.h"
#include "sim/chips/max1160x.h"
#include "sim/chips/pmbus_rail.h"
#include "sim/chips/pmbus_words.h"
#include "sim/chips/prellix.h"
#include "sim/chips/psu_monitors.h"
#include "sim/chips/quenta.h"
#include "sim/chips/tmp102.h"
#include "sim/sim_kernel.h"
#include "tree/catalogue.h"

namespace tavik::sim {

int ChassisReadings::temp_mc() {
    return 28000 + 1500 * (temps_++ % 10);
}

double ChassisReadings::fan_rpm() {
    return 8000.0 + 300.0 * (fans_++ % 10);
}

double ChassisReadings::current_a() {
    return 2.0 + 0.5 * (currents_++ % 10);
}

namespace {

constexpr double k_no_value = 1048575.0;  // a catalogue value that is not given
constexpr double k_adc_unused = 65535.0;  // an empty candidate slot of a voltage monitor

bool given(double v) {
    return v != k_no_value && v != k_adc_unused && v > -1000.0 && v < 100000.0;
}

// ---- Temperature sensors ----

void place_lm75(ModelSite& s) {
    auto chip = std::make_shared<Lm75>();
    chip->set_temperature_mc(s.readings.temp_mc());
    s.put(chip);
}

void place_tmp102(ModelSite& s) {
    auto chip = std::make_shared<Tmp102>();
    chip->set_temperature_mc(s.readings.temp_mc());
    s.put(chip);
}

// ---- Fan controllers ----

void place_adt7470(ModelSite& s) {
    auto chip = std::make_shared<Adt7470>();
    for (int fan = 0; fan < Adt7470::kFans; ++fan)
        chip->set_fan_rpm(fan, s.readings.fan_rpm());
    s.put(chip);
}

// The tachometer byte of a CPLD fan controller at divider 4: RPM = 15e6 / (t k 2.83 + 125 k).
uint8_t cpld_tach_byte(double rpm) {
    const double k = 4.0;
    const double t = (15000000.0 / rpm - 125.0 * k) / (2.83 * k);
    return static_cast<uint8_t>(std::clamp(std::lround(t), 0L, 254L));
}

// The tachometers of a CPLD's fan controller: the row's address byte (after the module's
// index) is the offset of the controller's tachometer 1, and the fan descriptions of the board number its
// tachometers. One drawer per row on a board that indexes its drawers by the row's index byte; a fan drawer
// module takes the tachometers its hosting board's slot entries give its handle. Where the
// CPLD's register map names a register at a tachometer's offset, the register stays.
void place_chassis_fan(ModelSite& s) {
    if (!s.lpc_cpld)
        return;
    CpldChip& cpld = *s.lpc_cpld;
    constexpr uint8_t k_divider = 0xF8;
    if (!cpld.has_reg(k_divider))
        cpld.add_register(k_divider, 4);
    std::vector<uint8_t> tachs;
    if (s.board_type == SUBSYS_ZM180) {
        if (s.row.first_mux_bus < s.desc.num_of_fans) {
            const fan_info& f = s.desc.fans[s.row.first_mux_bus];
            for (int i = 0; i < f.num_fans && i < FAN_INFO_MAX_FANS; ++i)
                tachs.push_back(f.fans[i].tach_id);
        }
    } else if (s.board_type == SUBSYS_CPLD_FAN && s.desc.hosted_slots && s.desc.num_of_fans) {
        // The entries of the drawer's handle take the fans' places in order; a fan without an
        // entry keeps its own.
        const fan_info& f = s.desc.fans[0];
        for (int i = 0; i < f.num_fans && i < FAN_INFO_MAX_FANS; ++i)
            tachs.push_back(f.fans[i].tach_id);
        size_t next = 0;
        for (uint32_t i = 0; i < s.desc.num_of_hosted_slots && next < tachs.size(); ++i)
            if (s.desc.hosted_slots[i].key == s.module_handle)
                tachs[next++] = s.desc.hosted_slots[i].fan_pos;
    } else {
        for (uint32_t d = 0; s.desc.fans && d < s.desc.num_of_fans; ++d) {
            const fan_info& f = s.desc.fans[d];
            for (int i = 0; i < f.num_fans && i < FAN_INFO_MAX_FANS; ++i)
                tachs.push_back(f.fans[i].tach_id);
        }
    }
    for (uint8_t tach : tachs) {
        const uint8_t reg = static_cast<uint8_t>(s.addr + tach - 1);
        if (!cpld.reserved(reg))
            continue;  // a register of the CPLD's map: it keeps its own value
        if (!cpld.has_reg(reg))
            cpld.add_register(reg, 0);
        cpld.set_reg(reg, cpld_tach_byte(s.readings.fan_rpm()));
    }
}

// ---- Switch ASICs ----

// The ASIC's register files of its kernel driver, there while a client of the ASIC is bound:
// its temperature, every tachometer it measures, the core voltage it expects and the versions
// of its chain's CPLDs; on the bus, its I2C slave with the firmware version words (13.20.2000,
// a bridge's 20.1.5, the minimum FIT version 13.20.1000). The platform binds the client, unless
// the ASIC is one whose client tavik makes and tavik runs as the chassis' I2C master.
void place_asic(ModelSite& s) {
    s.kernel.add_bus(s.bus);
    s.kernel.add_driver(k_asic_driver, {});
    auto regs = std::make_shared<SimAsicRegs>(s.kernel, s.bus, s.addr);
    const dev_type_row* t = dev_type_row_of(s.row.type);
    const bool own_client = t && (t->families & DT_ASIC_CLIENT);
    if (!(own_client && s.asic_clients_by_tavik))
        s.kernel.add_client(s.bus, s.addr, k_asic_driver);
    regs->set_temp_word(static_cast<uint16_t>(s.readings.temp_mc() / 125));
    for (int tach = 0; tach < 16; ++tach)
        regs->set_fan_rpm(tach, static_cast<uint16_t>(s.readings.fan_rpm()));
    regs->set_mgir_byte7(static_cast<uint8_t>(std::lround(k_asic_core_volts / 0.05) << 3));
    for (int cpld = 0; cpld < 4; ++cpld)
        regs->set_cpld_version(cpld, static_cast<uint8_t>(k_asic_cpld_version + cpld));
    s.out.asics[s.hier_name] = regs;
    auto space = std::make_shared<AsicSpace>();
    space->set_words(0x60040, {0x000D0000, 0x001407D0, 0x00010005});
    space->set_words(0x3FFA0, {0x000D1407});
    space->set_words(0x600A0, {0x0000000D, 0x00000000, 0x00000014, 0x000003E8});
    s.put(space);
}

// ---- Board monitors ----

// ADM1024 channels: register and full scale of each supply input.
struct AdmChannel {
    const char* name;
    uint8_t reg;
    double full_scale;
};
constexpr AdmChannel k_adm_channels[] = {
    {"V2_5_EXT2", 0x20, 3.3}, {"VCCP1", 0x21, 3.6}, {"VCC", 0x22, 4.4},
    {"V5", 0x23, 6.7},        {"V12", 0x24, 16.0},  {"VCCP2", 0x25, 3.6},
};

void place_adm1024(ModelSite& s) {
    auto chip = std::make_shared<Adm1024>();
    chip->set_itemp(static_cast<int8_t>(s.readings.temp_mc() / 1000));
    chip->set(Adm1024::kEtemp, static_cast<uint32_t>(s.readings.temp_mc() / 1000));
    // The requirement record of this monitor, keyed by its bus and address.
    const adm_regs_info* record = nullptr;
    if (s.desc.adm_info) {
        const int count = static_cast<int>(s.desc.adm_info[0].rows[8].expected);
        const int key = ((s.bus & 0xFF) << 8) | s.addr;
        for (int i = 0; i < count && !record; ++i)
            if (static_cast<int>(s.desc.adm_info[i].rows[9].expected) == key)
                record = &s.desc.adm_info[i];
    }
    for (const AdmChannel& c : k_adm_channels) {
        double volts = 0.0;
        for (int i = 0; record && i < 8; ++i) {
            const adm_volt_req& r = record->rows[i];
            if (r.reg_name && std::strcmp(r.reg_name, c.name) == 0 && r.expected != 1000.0)
                volts = r.mode == 5 ? k_asic_core_volts : r.expected;
        }
        chip->set(c.reg,
                  static_cast<uint32_t>(std::clamp(std::lround(volts / c.full_scale * 255.0), 0L, 255L)));
    }
    s.put(chip);
}

void place_adm1191(ModelSite& s) {
    auto chip = std::make_shared<Adm1191>();
    const adm1191_info* table = s.desc.adm1191;
    for (uint32_t i = 0; table && i < table[0].num_rows; ++i) {
        if (table[i].slave != s.addr)
            continue;
        const double full_scale = (table[i].cmd & 0x10) ? 6.65 : 26.52;
        chip->volt_code =
            static_cast<uint16_t>(std::min(4095L, std::lround(table[i].nominal_volt * 4096.0 / full_scale)));
        const double amps = s.readings.current_a();
        chip->amp_code =
            static_cast<uint16_t>(std::min(4095L, std::lround(amps * table[i].rsense / 2.583984375e-05)));
    }
    s.put(chip);
}

void place_ltc4151(ModelSite& s) {
    auto chip = std::make_shared<Ltc4151>();
    double rsense = 0.02;
    if (s.desc.ltc4151 && s.desc.ltc4151->rsense > 0)
        rsense = s.desc.ltc4151->rsense;
    chip->set_sense(
        static_cast<uint16_t>(std::min(4095L, std::lround(s.readings.current_a() * rsense / 20e-6))));
    s.put(chip);
}

// A supply's analog monitor: 12 V on input 0 (0.2344 V a step), a few amperes on input 1
// (0.0977 A a step) and its temperature sensor on input 2.
void place_pcf8591(ModelSite& s) {
    auto chip = std::make_shared<Pcf8591>();
    chip->channels[0] = static_cast<uint8_t>(std::lround(12.0 / 0.2344));
    chip->channels[1] = static_cast<uint8_t>(std::lround(s.readings.current_a() / 0.0977));
    chip->channels[2] = static_cast<uint8_t>(s.readings.temp_mc() / 1000);
    chip->stale = chip->channels[2];
    s.put(chip);
}

void place_pcf8574(ModelSite& s) {
    s.put(std::make_shared<Pcf8574>());
}

// What a fixed supply delivers, as a supply unit does (sim/chassis.cpp): 20 A at 12 V.
constexpr double k_fixed_supply_amps = 20.0;

// MAX1160x: each channel's byte gives its rail's nominal voltage (the candidate a CPLD
// selection or the pass names), a fixed supply's current channel its 20 A, any other current
// channel a few amperes. A monitor with an analog
// multiplexer sees the pass that the board's CPLD register selects.
void place_max1160x(ModelSite& s) {
    auto chip = std::make_shared<Max1160x>();
    const max_adc_info* table = s.desc.max_adc;
    const max_adc_info* entry = nullptr;
    for (uint32_t i = 0; table && i < table[0].num_entries && !entry; ++i)
        if (table[i].bus_id == (s.bus & 0xFF))
            entry = &table[i];
    if (entry) {
        const int passes = std::max<int>(1, entry->num_passes);
        const size_t length = entry->read_len ? entry->read_len : entry->num_chans;
        uint8_t selection = 0;
        if (s.lpc_cpld)
            selection = static_cast<uint8_t>((s.lpc_cpld->reg(0x2B) & 0x60) >> 5);
        chip->values.assign(static_cast<size_t>(passes),
                            std::vector<uint8_t>(std::max<size_t>(length, 1), 0));
        for (int pass = 0; pass < passes; ++pass) {
            for (int c = 0; c < entry->num_chans; ++c) {
                const adc_volt_chan& ch = entry->chans[c];
                int slot = 0;
                if (ch.kind == ADC_CHAN_MUXED)
                    slot = pass;
                else if (ch.kind == ADC_CHAN_VCCSA_SEL && selection < ch.num_cand)
                    slot = selection;
                const double coef = ch.coef[slot];
                double value = ch.expected[slot];
                if (ch.kind == ADC_CHAN_PS1_CURR || ch.kind == ADC_CHAN_PS2_CURR)
                    value = k_fixed_supply_amps;
                else if ((ch.names[slot].flags & 0x20) || !given(value))
                    value = s.readings.current_a();
                const uint8_t at = entry->chan_map[c];
                if (coef > 0 && at < chip->values[static_cast<size_t>(pass)].size())
                    chip->values[static_cast<size_t>(pass)][at] =
                        static_cast<uint8_t>(std::clamp(std::lround(value / coef), 0L, 255L));
            }
        }
        if (entry->mux_reg && s.lpc_cpld) {
            auto cpld = s.lpc_cpld;
            const uint8_t reg = entry->mux_reg, mask = entry->mux_mask, shift = entry->mux_shift;
            chip->position = [cpld, reg, mask, shift] { return (cpld->reg(reg) & mask) >> shift; };
        }
    }
    s.put(chip);
}

// ---- Kernel-driven chips ----

// The attribute files of the kernel drivers, by attribute id, as the hwmon class names them.
std::vector<std::string> make_regulator_files() {
    std::vector<std::string> n{"page"};
    for (int i = 1; i <= 4; ++i)
        for (const char* f : {"label", "input", "min", "max", "lcrit", "crit", "min_alarm", "max_alarm",
                              "lcrit_alarm", "crit_alarm"})
            n.push_back("in" + std::to_string(i) + "_" + f);
    for (const char* f :
         {"input", "min", "max", "lcrit", "crit", "min_alarm", "max_alarm", "lcrit_alarm", "crit_alarm"})
        n.push_back(std::string("in5_") + f);
    n.push_back("curr1_label");
    n.push_back("curr1_input");
    for (int i = 2; i <= 5; ++i)
        for (const char* f : {"label", "input", "max", "lcrit", "crit", "max_alarm", "crit_alarm"})
            n.push_back("curr" + std::to_string(i) + "_" + f);
    for (int i = 1; i <= 5; ++i) {
        n.push_back("power" + std::to_string(i) + "_input");
        n.push_back("power" + std::to_string(i) + "_label");
    }
    for (int i = 1; i <= 5; ++i)
        for (const char* f : {"input", "max", "crit", "max_alarm", "crit_alarm"})
            n.push_back("temp" + std::to_string(i) + "_" + f);
    for (const char* f : {"fan1_input", "fan1_alarm", "fan1_fault", "mfr_revision", "mfr_model"})
        n.push_back(f);
    return n;
}

std::vector<std::string> make_brick_files() {
    std::vector<std::string> n;
    const char* in[] = {"crit", "crit_alarm", "input", "lcrit",    "lcrit_alarm",
                        "max",  "max_alarm",  "min",   "min_alarm"};
    const char* curr[] = {"crit", "crit_alarm", "input", "lcrit", "lcrit_alarm", "max", "max_alarm"};
    for (int ch = 1; ch <= 3; ++ch) {
        for (const char* f : in)
            n.push_back("in" + std::to_string(ch) + "_" + f);
        n.push_back("power" + std::to_string(ch) + "_input");
        for (const char* f : curr)
            n.push_back("curr" + std::to_string(ch) + "_" + f);
        if (ch == 1)
            n.push_back("temp1_input");
    }
    return n;
}

const std::vector<std::string>& regulator_files() {
    static const std::vector<std::string> files = make_regulator_files();
    return files;
}

const std::vector<std::string>& brick_files() {
    static const std::vector<std::string> files = make_brick_files();
    return files;
}

const std::vector<std::string> k_lm5066_files = {"in1_input",
                                                 "in1_average",
                                                 "in1_min",
                                                 "in1_max",
                                                 "in1_min_alarm",
                                                 "in1_max_alarm",
                                                 "in2_input",
                                                 "in2_min",
                                                 "in2_max",
                                                 "in2_min_alarm",
                                                 "in2_max_alarm",
                                                 "curr1_input",
                                                 "curr1_average",
                                                 "curr1_max",
                                                 "curr1_max_alarm",
                                                 "power1_input",
                                                 "power1_average",
                                                 "power1_max",
                                                 "power1_alarm",
                                                 "power1_input_highest",
                                                 "power1_reset_history",
                                                 "temp1_input",
                                                 "temp1_max",
                                                 "temp1_crit",
                                                 "temp1_max_alarm",
                                                 "temp1_crit_alarm"};
const std::vector<std::string> k_lm90_files = {"temp1_input",     "temp1_min",       "temp1_max",
                                               "temp1_crit",      "temp1_crit_hyst", "temp1_crit_alarm",
                                               "temp1_min_alarm", "temp1_max_alarm"};
const std::vector<std::string> k_lm87_files = {
    "in0_input", "in1_input", "in2_input", "in3_input", "in4_input", "in5_input",   "in0_max",
    "in1_max",   "in2_max",   "in3_max",   "in4_max",   "in5_max",   "temp1_input", "temp2_input"};

// The rows of the device's group in a chip's attribute table.
std::vector<const sysfs_attr_row*> group_rows(const sysfs_attr_row* table, uint32_t dev_id) {
    std::vector<const sysfs_attr_row*> rows;
    bool in_group = false;
    for (const sysfs_attr_row* r = table; r && r->attr_id != SYSFS_ATTR_END; ++r) {
        if (r->attr_id == SYSFS_ATTR_GROUP) {
            if (in_group)
                break;
            in_group = static_cast<uint32_t>(r->min) == (dev_id & 0xFF);
            continue;
        }
        if (in_group)
            rows.push_back(r);
    }
    return rows;
}

bool is_raw(const sysfs_attr_row& r) {
    return (r.attr_acc & (SYSFS_ACC_RAW | SYSFS_ACC_RAW_PEC)) != 0 || r.attr_acc == 0;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A reading a hwmon file shows that the chassis hands out in turn (ChassisReadings).
struct Draw {
    enum Kind { amps, degrees, fan } kind;
    std::string key;  // the channel ("curr2", "temp1"), or the file of a fan
};

// The reading a file shows, if it is one handed out in turn.
bool draw_of(const std::string& file, Draw& d) {
    if (ends_with(file, "_alarm") || ends_with(file, "_fault") || ends_with(file, "_history") ||
        ends_with(file, "_label") || file == "page" || file == "mfr_revision" || file == "mfr_model")
        return false;
    const std::string ch = file.substr(0, file.find('_'));
    if (ch.rfind("curr", 0) == 0)
        d = {Draw::amps, ch};
    else if (ch.rfind("power", 0) == 0)
        d = {Draw::amps, "curr" + ch.substr(5)};
    else if (ch.rfind("temp", 0) == 0 && ends_with(file, "_input"))
        d = {Draw::degrees, ch};
    else if (ch.rfind("fan", 0) == 0)
        d = {Draw::fan, file};
    else
        return false;
    return true;
}

// The draws of a driver's file list, in its order: worked out once per list, not per chip.
const std::vector<Draw>& draws_of(const std::vector<std::string>& files) {
    static std::mutex lock;
    static std::map<const std::vector<std::string>*, std::vector<Draw>> known;
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(&files);
    if (it != known.end())
        return it->second;
    std::vector<Draw> draws;
    for (const std::string& f : files) {
        Draw d{};
        if (draw_of(f, d))
            draws.push_back(std::move(d));
    }
    return known[&files] = std::move(draws);
}

// The draws that hand out a reading when a chip of the list is placed, in order: a channel's
// first file only (its other files show the same reading), and every fan file.
const std::vector<Draw>& first_draws_of(const std::vector<std::string>& files) {
    static std::mutex lock;
    static std::map<const std::vector<std::string>*, std::vector<Draw>> known;
    const std::vector<Draw>& all = draws_of(files);
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(&files);
    if (it != known.end())
        return it->second;
    std::vector<Draw> first;
    for (const Draw& d : all) {
        const bool seen = d.kind != Draw::fan && std::any_of(first.begin(), first.end(), [&](const Draw& f) {
                              return f.kind == d.kind && f.key == d.key;
                          });
        if (!seen)
            first.push_back(d);
    }
    return known[&files] = std::move(first);
}

// What a kernel-driven chip measures, by hwmon channel ("in2", "curr1", "temp1", "power1"),
// in volts, amperes, watts and degrees. Every reading its files show is drawn while the chip is
// placed, in the order of its files, so that a file read later, or never, changes no other
// chip's readings.
class KernelChipValues {
public:
    KernelChipValues(ChassisReadings& readings, const std::vector<const sysfs_attr_row*>& rows,
                     const std::vector<std::string>& files)
        : readings_(&readings) {
        for (const sysfs_attr_row* r : rows) {
            const std::string& f = name_of(files, r->attr_id);
            if (f.size() > 6 && f.compare(f.size() - 6, 6, "_input") == 0 && f.rfind("in", 0) == 0 &&
                given(r->expect))
                set(volts_, channel(f), r->param1 == 5 ? k_asic_core_volts : r->expect);
        }
        // Nothing is drawn yet, so each channel's first file draws and no look-up is needed.
        const std::vector<Draw>& draws = first_draws_of(files);
        amps_.reserve(static_cast<size_t>(
            std::count_if(draws.begin(), draws.end(), [](const Draw& d) { return d.kind == Draw::amps; })));
        for (const Draw& d : draws) {
            if (d.kind == Draw::amps)
                amps_.emplace_back(d.key, readings_->current_a());
            else if (d.kind == Draw::degrees)
                degrees_.emplace_back(d.key, readings_->temp_mc() / 1000.0);
            else
                draw(d);
        }
        // The rows' own files: a label names the rail, a fan shows a fresh reading.
        for (const sysfs_attr_row* r : rows) {
            const std::string& f = name_of(files, r->attr_id);
            Draw d{};
            if (ends_with(f, "_label"))
                set_label(f, r->alias);
            else if (f.rfind("fan", 0) == 0 && draw_of(f, d) && d.kind == Draw::fan)
                draw(d);
        }
    }
    // No more readings are drawn: the chassis' turn has passed to the next chip.
    void seal() { readings_ = nullptr; }

    static const std::string& name_of(const std::vector<std::string>& files, uint32_t id) {
        static const std::string none;
        return id < files.size() ? files[id] : none;
    }
    static std::string channel(const std::string& file) { return file.substr(0, file.find('_')); }

    double volts(const std::string& ch) const {
        const double* v = get(volts_, ch);
        return v ? *v : 12.0;
    }
    double amps(const std::string& ch) {
        const double* v = get(amps_, ch);
        return v ? *v : draw({Draw::amps, ch});
    }
    double degrees(const std::string& ch) {
        const double* v = get(degrees_, ch);
        return v ? *v : draw({Draw::degrees, ch});
    }
    double watts(const std::string& ch) { return volts("in" + ch.substr(5)) * amps("curr" + ch.substr(5)); }

    // The text of a hwmon file: millivolts, milliamperes, microwatts, millidegrees.
    std::string text(const std::string& file) {
        auto ends = [&](const char* tail) { return ends_with(file, tail); };
        if (ends("_alarm") || ends("_fault") || ends("_history") || file == "page")
            return "0\n";
        if (ends("_label")) {
            for (const auto& [f, label] : labels_)
                if (f == file)
                    return label + "\n";
            return file + "\n";
        }
        if (file == "mfr_revision" || file == "mfr_model")
            return "0x0100\n";
        const std::string ch = channel(file);
        double limit = 1.0;
        if (ends("_min") || ends("_lcrit"))
            limit = 0.9;
        else if (ends("_max") || ends("_crit") || ends("_highest"))
            limit = 1.2;
        long value = 0;
        if (ch.rfind("in", 0) == 0)
            value = std::lround(volts(ch) * limit * 1000.0);
        else if (ch.rfind("curr", 0) == 0)
            value = std::lround(amps(ch) * limit * 1000.0);
        else if (ch.rfind("power", 0) == 0)
            value = std::lround(watts(ch) * limit * 1e6);
        else if (ch.rfind("temp", 0) == 0)
            value = ends("_input") ? std::lround(degrees(ch) * 1000.0) : (ends("_crit") ? 105000 : 85000);
        else if (ch.rfind("fan", 0) == 0) {
            const double* v = get(fans_, file);
            value = std::lround(v ? *v : draw({Draw::fan, file}));
        }
        return std::to_string(value) + "\n";
    }

private:
    // A chip has a handful of channels: a short list beats a map.
    using Values = std::vector<std::pair<std::string, double>>;
    static const double* get(const Values& values, const std::string& key) {
        for (const auto& [k, v] : values)
            if (k == key)
                return &v;
        return nullptr;
    }
    static void set(Values& values, const std::string& key, double value) {
        for (auto& [k, v] : values)
            if (k == key) {
                v = value;
                return;
            }
        values.emplace_back(key, value);
    }
    void set_label(const std::string& file, const char* alias) {
        const std::string label = alias ? alias : file;
        for (auto& [f, l] : labels_)
            if (f == file) {
                l = label;
                return;
            }
        labels_.emplace_back(file, label);
    }
    // A channel's first reading, or a fan file's next one.
    double draw(const Draw& d) {
        switch (d.kind) {
        case Draw::amps:
            return first(amps_, d.key, [this] { return readings_ ? readings_->current_a() : 0.0; });
        case Draw::degrees:
            return first(degrees_, d.key, [this] { return readings_ ? readings_->temp_mc() / 1000.0 : 0.0; });
        case Draw::fan: {
            const double rpm = readings_ ? readings_->fan_rpm() : 0.0;
            set(fans_, d.key, rpm);
            return rpm;
        }
        }
        return 0.0;
    }
    // The value kept under `key`, or the next one drawn, kept from now on.
    template <class Next>
    static double first(Values& values, const std::string& key, Next next) {
        if (const double* v = get(values, key))
            return *v;
        const double v = next();
        values.emplace_back(key, v);
        return v;
    }

    ChassisReadings* readings_;
    Values volts_, amps_, degrees_, fans_;
    std::vector<std::pair<std::string, std::string>> labels_;
};

// What the chip's PMBus side answers to a raw row: command, page and word.
struct RawWord {
    bool valid = false;
    int page = 0;
    uint16_t word = 0;
};
using RawWordFn = RawWord (*)(ModelSite&, const sysfs_attr_row&, const std::string& file, KernelChipValues&);

RawWord ucd_word(ModelSite&, const sysfs_attr_row& r, const std::string& file, KernelChipValues& v) {
    const int page = r.attr_id == 12 ? 0 : r.attr_id == 22 ? 1 : r.attr_id == 2 ? 2 : -1;
    if (page < 0)
        return {};
    return {true, page, pmbus_linear16(v.volts(KernelChipValues::channel(file)), -12)};
}

RawWord tps_word(ModelSite&, const sysfs_attr_row& r, const std::string& file, KernelChipValues& v) {
    const int page = r.attr_id == 12 ? 0 : r.attr_id == 22 ? 1 : -1;
    if (page < 0)
        return {};
    const double divider = r.scale > 0 ? r.scale : 1.0;
    return {true, page, pmbus_vr12_vid(v.volts(KernelChipValues::channel(file)) / divider)};
}

RawWord brick_word(ModelSite&, const sysfs_attr_row& r, const std::string& file, KernelChipValues& v) {
    const std::string ch = KernelChipValues::channel(file);
    if (r.attr_id == 2)
        return {true, 0, pmbus_linear11(v.volts(ch))};
    if (r.attr_id == 37)
        return {true, 0, pmbus_linear16(v.volts(ch), -12)};
    if (r.attr_id == 30)
        return {true, 0, pmbus_linear11(v.amps(ch))};
    return {};
}

// LM5066 DIRECT coefficients {m, b, R}: the chip's own for voltage and temperature, and the
// current's by the board's sense resistor.
struct Direct {
    double m, b;
    int r;
};
RawWord lm5066_word(ModelSite& s, const sysfs_attr_row& r, const std::string& file, KernelChipValues& v) {
    const uint32_t t = s.board_type;
    const bool wide = t >= SUBSYS_ZM180 && t <= SUBSYS_ZM179;
    const std::string ch = KernelChipValues::channel(file);
    const double scale = r.scale > 0 ? r.scale : 1.0;
    Direct d{0, 0, 0};
    double value = 0;
    switch (r.attr_id) {
    case 0:
        d = wide ? Direct{22070, -1800, -2} : Direct{4587, -2400, -2};
        value = v.volts(ch) / scale;
        break;
    case 6:
        d = wide ? Direct{3546, -3, 0} : Direct{4587, -2400, -2};
        value = v.volts(ch) / scale;
        break;
    case 11:
        if (t == SUBSYS_ZM178)
            d = {10246, -5200, -2};
        else if (t == SUBSYS_ZM179)
            d = {6854, -3100, -2};
        else if (wide)
            d = (s.row.id & 0xFF) == 199 ? Direct{27322, -5200, -2} : Direct{13661, -5200, -2};
        else
            d = {5405, -600, -2};
        d.m = std::trunc(d.m * scale);
        value = v.amps(ch);
        break;
    case 15:
        d = {605, -8000, -3};
        value = v.watts(ch);
        break;
    case 21:
        d = {16000, 0, -3};
        value = v.degrees(ch);
        break;
    default:
        return {};
    }
    return {true, 0, pmbus_direct(value, d.m, d.b, d.r)};
}

// A word of a rail's PMBus side: command, page and value.
struct RailWord {
    uint8_t cmd;
    uint8_t page;
    uint16_t word;
};

// A kernel-driven chip's PMBus side, made on its first transfer: the drivers read most rails
// through their hwmon files, and a chassis has hundreds of them.
class RailOnFirstTransfer : public I2cChip {
public:
    RailOnFirstTransfer(bool vid, std::vector<RailWord> words) : vid_(vid), words_(std::move(words)) {}
    bool on_write(const uint8_t* data, size_t len) override { return rail().on_write(data, len); }
    bool on_read(uint8_t* data, size_t len) override { return rail().on_read(data, len); }
    void on_stop() override {
        if (rail_)
            rail_->on_stop();
    }
    void on_attach(int bus, uint8_t addr) override {
        bus_ = bus;
        addr_ = addr;
        attached_ = true;
        if (rail_)
            rail_->on_attach(bus, addr);
    }

private:
    PmbusRail& rail() {
        if (rail_)
            return *rail_;
        rail_ = std::make_unique<PmbusRail>(3, 0x14);
        if (vid_) {  // TPS53679
            for (int page = 0; page < 3; ++page)
                rail_->set(PmbusRail::kVoutMode, 0x21, page);  // VR12 VID
            rail_->set_revision({0x01, 0x00});
            rail_->set_model({0x79, 0x36});
        }
        for (const RailWord& w : words_) {
            if (!rail_->has_register(w.cmd))
                rail_->add_register(w.cmd, SmbusChip::Kind::word, SmbusChip::read_only | SmbusChip::paged);
            rail_->set_word(w.cmd, w.word, w.page);
        }
        if (attached_)
            rail_->on_attach(bus_, addr_);
        return *rail_;
    }

    bool vid_;
    std::vector<RailWord> words_;
    std::unique_ptr<PmbusRail> rail_;
    int bus_ = -1;
    uint8_t addr_ = 0;
    bool attached_ = false;
};

struct KernelChip {
    const char* driver;
    const std::vector<std::string>& (*files)();
    const sysfs_attr_row* subsystem_devs_info::*table;
    RawWordFn raw_word;  // null: the chip's raw rows are register bytes
};

// Board types whose UCD9224 the platform instantiates, so the driver never binds it.
bool platform_binds_ucd(uint32_t board) {
    switch (board) {
    case 56:
    case 57:
    case 62:
    case 63:
    case 65:
    case 66:
    case 71:
    case 72:
    case 73:
    case 74:
    case 76:
    case 77:
    case 78:
    case 79:
    case 81:
    case 82:
    case 87:
    case 89:
    case 90:
        return true;
    default:
        return false;
    }
}

// Whether the platform made the kernel client before the code under test runs, or the code
// instantiates it itself (its driver then binds it on request).
bool platform_binds(uint32_t type, uint32_t board) {
    switch (type) {
    case UCD9224:
        return platform_binds_ucd(board);
    case LM87:
        return false;  // instantiated by its driver at the device's open
    case LM90:
        // The tree binds the monitors of the line cards and fan modules itself.
        return !((board >= 65 && board <= 68) || board == 81 || board == 82 || (board >= 89 && board <= 91) ||
                 board == 99);
    default:
        return true;  // TPS53679, LM5066 and the brick are never bound by the code
    }
}

void place_kernel_chip(ModelSite& s, const KernelChip& k) {
    const std::vector<const sysfs_attr_row*> rows = group_rows(s.desc.*k.table, s.row.id);
    const std::vector<std::string>& files = k.files();
    auto held = std::make_shared<KernelChipValues>(s.readings, rows, files);
    KernelChipValues& values = *held;
    // The driver's files appear when a client of it binds; the platform's clients exist already.
    s.kernel.add_bus(s.bus);
    if (!s.kernel_drivers || s.kernel_drivers->insert(k.driver).second)
        s.kernel.add_hwmon_driver(k.driver, files);
    if (platform_binds(s.row.type, s.board_type))
        s.kernel.add_client(s.bus, s.addr, k.driver);
    s.kernel.set_hwmon_texts(s.bus, s.addr, [held](const std::string& attr) { return held->text(attr); });
    // The chip's own registers for the raw rows.
    if (!k.raw_word) {
        auto regs = std::make_shared<RegisterFile>(1, 256, 0x00);
        for (const sysfs_attr_row* r : rows)
            if (is_raw(*r))
                regs->set(r->offset, {static_cast<uint8_t>(values.degrees("temp1"))});
        values.seal();
        s.put(regs);
        return;
    }
    // The words are worked out now, while the chip's turn to draw readings lasts.
    std::vector<RailWord> words;
    for (const sysfs_attr_row* r : rows) {
        if (!is_raw(*r) || r->length == 0 || r->offset == SmbusChip::kPage)
            continue;
        const std::string& file = KernelChipValues::name_of(files, r->attr_id);
        const RawWord w = k.raw_word(s, *r, file, values);
        if (w.valid)
            words.push_back({r->offset, static_cast<uint8_t>(w.page), w.word});
    }
    values.seal();
    s.put(std::make_shared<RailOnFirstTransfer>(s.row.type == TPS53679, std::move(words)));
}

const std::vector<std::string>& lm5066_files() {
    return k_lm5066_files;
}
const std::vector<std::string>& lm90_files() {
    return k_lm90_files;
}
const std::vector<std::string>& lm87_files() {
    return k_lm87_files;
}

const KernelChip k_ucd9224{"ucd9224", regulator_files, &subsystem_devs_info::ucd9224_attrs, ucd_word};
const KernelChip k_tps53679{"tps53679", regulator_files, &subsystem_devs_info::tps53679_attrs, tps_word};
const KernelChip k_brick{"pmbus", brick_files, &subsystem_devs_info::brick_attrs, brick_word};
const KernelChip k_lm5066{"lm5066", lm5066_files, &subsystem_devs_info::lm5066_attrs, lm5066_word};
const KernelChip k_lm90{"lm90", lm90_files, &subsystem_devs_info::lm90_attrs, nullptr};
const KernelChip k_lm87{"lm87", lm87_files, &subsystem_devs_info::lm87_attrs, nullptr};

void place_ucd9224(ModelSite& s) {
    place_kernel_chip(s, k_ucd9224);
}
void place_tps53679(ModelSite& s) {
    place_kernel_chip(s, k_tps53679);
}
void place_brick(ModelSite& s) {
    place_kernel_chip(s, k_brick);
}
void place_lm5066(ModelSite& s) {
    place_kernel_chip(s, k_lm5066);
}
void place_lm90(ModelSite& s) {
    place_kernel_chip(s, k_lm90);
}
void place_lm87(ModelSite& s) {
    place_kernel_chip(s, k_lm87);
}

// ---- Management microcontrollers ----

std::vector<uint8_t> text_bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A blade's PRELLIX after the chassis manager filled it in: its state, names, bay and the
// client's records; every other block answers empty.
void place_prellix(ModelSite& s) {
    auto chip = std::make_shared<PrellixChip>();
    chip->blocks[0].data = {0x01, 0x00};
    chip->blocks[3].data = text_bytes("TALVORN-ENCL");
    chip->blocks[4].data = text_bytes("TV2311000042");
    chip->blocks[9].data = {0x05};
    chip->blocks[10].data = text_bytes("admin:Sw1tch-Secret");
    chip->blocks[34].data = text_bytes("1.8.2");
    chip->blocks[50].data = text_bytes("talvorn-sw1");
    chip->blocks[253].data = {0x0F, 0x00, 0x30, 0x00};
    chip->fru = {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFE};
    s.put(chip);
}

// A module's QUENTA as its rack left it: names, address, firmware and a healthy pin map, no
// field flagged as changed.
void place_quenta(ModelSite& s) {
    auto chip = std::make_shared<QuentaChip>();
    chip->set_block(0, {0x02, 0x01});
    chip->set_block(1, {0x40, 0x01, 0x00, 0x02, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00});
    chip->set_text(3, "RACK-A07");
    chip->set_text(4, "LUNKETT-ENCL-3");
    chip->set_text(5, "LK2311000017");
    chip->set_text(6, "A07");
    chip->set_text(7, "lunkett-sw1");
    chip->set_block(8, {10, 20, 30, 41});
    chip->set_text(9, "http://10.20.30.41/");
    chip->set_block(13, {0x11, 0x00});
    chip->set_text(27, "3.2.0");
    s.put(chip);
}

// ---- The table ----

struct ModelRow {
    uint32_t type;
    void (*place)(ModelSite&);
};

const ModelRow k_models[] = {
    {LM75, place_lm75},
    {TMP102, place_tmp102},
    {ADT7470, place_adt7470},
    {CHASSIS_FAN, place_chassis_fan},
    {REMOTE_CHASSIS_FAN, place_chassis_fan},
    {QD, place_asic},
    {HD, place_asic},
    {VLM, place_asic},
    {KW, place_asic},
    {QD_INTER, place_asic},
    {FTN, place_asic},
    {QD_THERM, place_asic},
    {ADM1024, place_adm1024},
    {ADM1191, place_adm1191},
    {LTC4151, place_ltc4151},
    {PCF8591, place_pcf8591},
    {PCF8574, place_pcf8574},
    {MAX11603, place_max1160x},
    {MAX11603_NP, place_max1160x},
    {UCD9224, place_ucd9224},
    {TPS53679, place_tps53679},
    {DC_DC_48_12_BRICK, place_brick},
    {LM5066, place_lm5066},
    {LM90, place_lm90},
    {LM87, place_lm87},
    {PRELLIX, place_prellix},
    {QUENTA, place_quenta},
};

}  // namespace

bool place_model(ModelSite& site) {
    for (const ModelRow& m : k_models) {
        if (m.type == site.row.type) {
            m.place(site);
            return true;
        }
    }
    return false;
}

}  // namespace tavik::sim
