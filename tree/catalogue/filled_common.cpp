// Board data of our own making shared by the families: reset-cause masks, interrupt-line
// configurations and interrupt maps. To be replaced by the boards' real data.

#include <initializer_list>

#include "tree/catalogue/filled.h"

const uint32_t g_reset_cause_masks[3] = {0x57, 0xFFFFFFFF, 0xFFFFFFFF};

const uint8_t g_irq_lines_one[2] = {1, IRQ_LINE_END};
const uint8_t g_irq_lines_three[4] = {1, 1, 1, IRQ_LINE_END};

namespace {

// Signal ids of the interrupt sources.
constexpr uint16_t SIG_ASIC_HEALTH0 = 32;
constexpr uint16_t SIG_PS_PRSNT = 37;      // ps1_prsnt .. ps12_prsnt
constexpr uint16_t SIG_PS_DC_OK = 49;      // ps1_pg_fru_dc_ok ..
constexpr uint16_t SIG_PS_TEMP = 61;       // ps1_temp_alarm ..
constexpr uint16_t SIG_FAN_PRSNT = 73;     // fan1_prsnt .. fan20_prsnt
constexpr uint16_t SIG_WD1 = 105;          // wd1_int .. wd4_int
constexpr uint16_t SIG_LEAF_PRSNT = 109;   // leaf01_prsnt .. leaf36_prsnt
constexpr uint16_t SIG_SPINE_PRSNT = 145;  // spine01_prsnt .. spine18_prsnt
constexpr uint16_t SIG_LEAF_INT = 163;     // leaf01_int ..
constexpr uint16_t SIG_SPINE_INT = 199;    // spine01_int ..
constexpr uint16_t SIG_MATE_MGMT = 222;
constexpr uint16_t SIG_PS_AC_OK = 223;  // ps1_pg_fru_ac_ok ..
constexpr uint16_t SIG_PS_ALERT = 242;  // ps1_alert ..
constexpr uint16_t SIG_ASIC2_HEALTH0 = 254;
constexpr uint16_t SIG_PG_48 = 258;
constexpr uint16_t SIG_FAN_INT = 291;  // fan1_int .. fan20_int
constexpr uint16_t SIG_DOORBELL = 327;

using sig_list = std::initializer_list<uint16_t>;

// Consecutive signal ids from `first`, `count` of them, starting at row `row`, 8 per row.
struct sig_run {
    uint16_t first;
    uint16_t count;
};

constexpr irq_map make_irq_map(uint32_t int_id, uint64_t caps, std::initializer_list<sig_run> runs) {
    irq_map m{};
    m.int_id = int_id;
    m.bus_type = 1;
    m.card_type = 3;
    m.int_cap_avail = caps;
    int row = 0;
    for (const sig_run& run : runs) {
        for (int done = 0; done < run.count && row < IRQ_MAP_ROWS; ++row) {
            irq_signal_row& r = m.rows[row];
            r.status = {0, static_cast<uint8_t>(0x50 + row), 0};
            r.event = {0, static_cast<uint8_t>(0x50 + row), 1};
            r.mask = {0, static_cast<uint8_t>(0x50 + row), 2};
            r.masking = 0xFF;
            for (int pos = 0; pos < IRQ_ROW_SIGNALS && done < run.count; ++pos, ++done) {
                r.sig[pos] = static_cast<uint16_t>(run.first + done);
            }
        }
    }
    return m;
}

constexpr uint64_t bits(std::initializer_list<int> list) {
    uint64_t v = 0;
    for (int b : list)
        v |= uint64_t{1} << b;
    return v;
}

}  // namespace

// Power supplies, fans, ASIC and watchdogs of a fixed system.
const irq_map g_irq_map_tor =
    make_irq_map(1, bits({0, 1, 10, 12, 13, 14, 15, 16, 17, 18, 19, 22, 25, 31, 62, 63}),
                 {{SIG_PS_PRSNT, 2},
                  {SIG_PS_DC_OK, 2},
                  {SIG_PS_TEMP, 2},
                  {SIG_PS_AC_OK, 2},
                  {SIG_FAN_PRSNT, 6},
                  {SIG_FAN_INT, 6},
                  {SIG_ASIC_HEALTH0, 4},
                  {SIG_WD1, 4},
                  {SIG_PS_ALERT, 2}});

// Line cards, power supplies, fans, the other management board and the doorbell.
const irq_map g_irq_map_mgmt =
    make_irq_map(2, bits({0,  1,  3,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                          28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47}),
                 {{SIG_LEAF_PRSNT, 20},
                  {SIG_SPINE_PRSNT, 18},
                  {SIG_LEAF_INT, 20},
                  {SIG_SPINE_INT, 18},
                  {SIG_PS_PRSNT, 12},
                  {SIG_PS_DC_OK, 12},
                  {SIG_PS_AC_OK, 12},
                  {SIG_FAN_PRSNT, 20},
                  {SIG_FAN_INT, 20},
                  {SIG_MATE_MGMT, 1},
                  {SIG_DOORBELL, 1},
                  {SIG_WD1, 4}});

// The ASICs of a leaf or spine card and its power-good lines.
const irq_map g_irq_map_module =
    make_irq_map(3, bits({7, 8, 9, 10}), {{SIG_ASIC_HEALTH0, 4}, {SIG_ASIC2_HEALTH0, 4}, {SIG_PG_48, 13}});

// The first modular chassis: 36 leaves, 18 spines, 8 fans, 10 power supplies.
const irq_map g_irq_map_qd_modular =
    make_irq_map(1, bits({0,  1,  11, 12, 13, 20, 21, 22, 25, 28, 29, 32, 33, 34,
                          35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47}),
                 {{SIG_LEAF_PRSNT, 36},
                  {SIG_SPINE_PRSNT, 18},
                  {SIG_LEAF_INT, 36},
                  {SIG_SPINE_INT, 18},
                  {SIG_PS_PRSNT, 10},
                  {SIG_FAN_PRSNT, 8},
                  {SIG_MATE_MGMT, 1}});

// Volts per count of the 8-bit converters behind the boards' dividers.
const adc_volt_chan g_adc_chans_board[8] = {
    adc_chan("P12V", 12.0, 0.0625, "12V"), adc_chan("P5V", 5.0, 0.0254, "5V"),
    adc_chan("P3V3", 3.3, 0.0172, "3.3V"), adc_chan("P2V5", 2.5, 0.0129, "2.5V"),
    adc_chan("P1V8", 1.8, 0.0098, "1.8V"), adc_chan("P1V2", 1.2, 0.0065, "1.2V"),
    adc_chan("P1V0", 1.0, 0.0059, "1.0V"), adc_chan("VCORE", 0.9, 0.0059, "Vcore", ADC_CHAN_VARIABLE),
};

const adc_volt_chan g_adc_chans_fixed_ps[7] = {
    adc_chan("PSU1_12V", 12.0, 0.0625, "PS1 12V", ADC_CHAN_PS1_12V, 0x41),
    adc_chan("PSU2_12V", 12.0, 0.0625, "PS2 12V", ADC_CHAN_PS2_12V, 0x41),
    adc_chan("PSU1_CURR", 65535.0, 0.25, "PS1 current", ADC_CHAN_PS1_CURR, 0x21),
    adc_chan("PSU2_CURR", 65535.0, 0.25, "PS2 current", ADC_CHAN_PS2_CURR, 0x21),
    adc_chan("P3V3_AUX", 3.3, 0.0172, "3.3V_AUX"),
    adc_chan("P1V8", 1.8, 0.0098, "1.8V"),
    adc_chan("P1V2", 1.2, 0.0065, "1.2V"),
};

const adc_volt_chan g_adc_chans_module[8] = {
    adc_chan("P12V", 12.0, 0.0625, "12V_HDB1"),
    adc_chan("P5V_DRV", 5.0, 0.0254, "5.0V_DRV"),
    adc_chan("P3V3", 3.3, 0.0172, "3.3V_HDB"),
    adc_chan("P1V8", 1.8, 0.0098, "1.8V_HDB"),
    adc_chan("P1V2", 1.2, 0.0065, "1.2V_HDB1"),
    adc_chan("P3V3_AUX", 3.3, 0.0172, "3.3V_AUX"),
    adc_chan("VCORE", 0.9, 0.0059, "Vcore_HDB", ADC_CHAN_VARIABLE),
    adc_chan("SPARE", 65535.0, 0.0, nullptr, ADC_CHAN_SKIP, 0x8000),
};
