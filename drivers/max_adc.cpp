/*
 * Reads the raw bytes of a voltage monitor ADC and turns them into volts, amperes and power
 * readings, guided by a catalogue entry that describes each channel. max_adc_create finds the
 * entry, attaches it to the device and writes the chip's set-up, so it has to run before the other
 * device calls. max_adc_query then fills a flat array of values with a selection and a count, and
 * the max_add_fill functions interpret that array. Both sides must agree on its layout: one
 * position per channel for the first pass, then the multiplexed channels of each later pass. Some
 * boards also need a CPLD, which switches the multiplexer or tells which rail is fitted.
 */
#include "drivers/max_adc.h"

#include <algorithm>
#include <vector>

#include "access/bus/com.h"
#include "access/bus/orvn_i2c.h"
#include "access/bus/write_back.h"
#include "access/device/dev_cap.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "tree/st_device_services.h"

namespace {

// Flag bits of a catalogue name slot, except kShown, which the sensor list hands out. kCurrent
// keeps a value out of the voltage lists, kEmptySlot keeps it out of the sensor list, and
// kNoTotals is passed on to the power reading.
constexpr uint32_t kShown = 0x1, kCurrent = 0x20, kFixedSupplyVolts = 0x40, kNoTotals = 0x100,
                   kEmptySlot = 0x8000;
constexpr uint32_t kNotShown = 0x2;  // a voltage entry's show flag
constexpr int kInitAttempts = 6;
constexpr double kDefaultCoef = 0.008;
constexpr double kDefaultVccsa = 0.725;
constexpr double kAuxVolts = 12.0;
constexpr double kSupplyRatedPower = 460.0;

const max_adc_info* entry_of(const i2c_dev* dev) {
    return dev ? dev->extra_info.catalogue_as<max_adc_info>() : nullptr;
}

// An entry that gives zero passes still gets one, so the loops over passes read the chip at least
// once.
uint8_t passes_of(const max_adc_info& e) {
    return e.num_passes ? e.num_passes : 1;
}

// The board's CPLD on the LPC window, or null.
i2c_dev* lpc_cpld_of(subsystem* module) {
    i2c_dev* cpld = nullptr;
    return st_get_dev_lpc(module, &cpld, nullptr) == TAVIK_OK ? cpld : nullptr;
}

// The CPLD to use, or null when the caller is done: no module (nothing to do) or no CPLD
// (logged).
i2c_dev* cpld_for(const i2c_dev* dev) {
    subsystem* module = dev->parent_subsystem;
    // Callers can't tell the two null results apart and answer TAVIK_OK for both, so their outputs
    // stay as they were.
    if (!module)
        return nullptr;
    i2c_dev* cpld = lpc_cpld_of(module);
    if (!cpld) {
        const char* name = nullptr;
        (void)st_get_hier_name(module, &name);
        TAVIK_LOG_E("Failed to find LPC CPLD in subsystem %s\n", name ? name : "");
    }
    return cpld;
}

tavik_status read_cpld(i2c_dev* cpld, uint8_t reg, uint8_t* value) {
    return com_bus_read(cpld, cpld->mfile, reg, value, 1, 0, 0);
}

int write_setup_byte(const i2c_dev* dev, uint8_t slave, uint8_t byte) {
    return orvn_i2c_write(dev->bus, slave, 0, 0, &byte, 1);
}

// The values a query appended for the later passes of the multiplexed channels, by
// (pass, channel).
int appended_position(const max_adc_info& e, int pass, int chan) {
    // Must count in the order in which max_adc_query appends. With 8 channels, of which 2 and 5
    // are multiplexed, pass 1 puts them at 8 and 9 and pass 2 at 10 and 11. Pass 0 is not
    // searched, because there the position is the channel number itself.
    int pos = e.num_chans;
    for (int r = 1; r < passes_of(e); ++r)
        for (int c = 0; c < e.num_chans; ++c) {
            if (e.chans[c].kind != ADC_CHAN_MUXED)
                continue;
            if (r == pass && c == chan)
                return pos;
            ++pos;
        }
    return -1;
}

}  // namespace

void max_adc_detect(const adc_volt_chan& chan, uint8_t raw, double* value, uint8_t* candidate) {
    // Keeps the loop inside the four slots and tries slot 0 even when the entry gives no
    // candidates.
    const int n = std::clamp<int>(chan.num_cand, 1, 4);
    for (int i = 0; i < n; ++i) {
        *value = raw * chan.coef[i];
        const double exp = chan.expected[i];
        // The order of the candidates matters, since the first match wins even if a later one is
        // closer. Raw 125 with coefficient 0.008 gives 1.0 V, which fits an expected 1.05 V (0.945
        // to 1.155).
        if (*value >= exp - 0.1 * exp && *value <= exp + 0.1 * exp) {
            *candidate = static_cast<uint8_t>(i);
            return;
        }
    }
    // Nothing matched, and *value still holds the last candidate's product. With expected volts
    // 1.0 and 0.8 and both coefficients 0.008, raw 250 gives 2.0 V and picks candidate 0, while
    // raw 50 gives 0.4 V and picks candidate 1. Equal expected values keep the earlier candidate.
    int pick = 0;
    const bool high = *value >= chan.expected[0];
    for (int i = 1; i < n; ++i)
        if (high ? chan.expected[i] > chan.expected[pick] : chan.expected[i] < chan.expected[pick])
            pick = i;
    *candidate = static_cast<uint8_t>(pick);
}

uint8_t max_adc_vccsa_from_reg(uint8_t reg) {
    // Two bits give 0 to 3, which fits the four slots of a channel. For example, 0x4A leaves 0x40
    // after the mask and yields 2.
    return static_cast<uint8_t>((reg & 0x60) >> 5);
}

tavik_status max_adc_find_index(const max_adc_info* table, uint16_t key, uint16_t main_bus, uint32_t* index) {
    CHECK_PARAM(table && index);
    // The first row carries the size of the whole table, so the table needs at least one row.
    for (uint32_t i = 0; i < table[0].num_entries; ++i) {
        // Main bus 1 and bus 3 make the key 0x0103. The key has 16 bits, so the main bus must fit
        // in eight.
        if (((main_bus << 8) | table[i].bus_id) == key) {
            *index = i;
            return TAVIK_OK;
        }
    }
    return TAVIK_BAD_ADDR;
}

tavik_status _max_adc_init(i2c_dev* dev, const max_adc_info* entry, uint8_t slave) {
    CHECK_PARAM(dev && entry);
    // Without master mode nothing is written and the call still succeeds, which also ends the
    // retry loop in max_adc_create at once.
    if (!com_is_i2c_master_mode(dev))
        return TAVIK_OK;
    // The set-up goes to the bus the device's reads use, whatever the catalogue numbered it.
    int rc = write_setup_byte(dev, slave, entry->setup);
    TAVIK_LOG_D("MAX1160x setup: 0x%x  bus=%d addr=%x rc=%d\n", entry->setup, dev->bus, slave, rc);
    // A failed setup byte ends the attempt before the config byte goes out, so a retry starts
    // again with both in order.
    if (rc < 0)
        return TAVIK_ERROR;
    rc = write_setup_byte(dev, slave, entry->config);
    TAVIK_LOG_D("MAX1160x config: 0x%x  bus=%d addr=%x rc=%d\n", entry->config, dev->bus, slave, rc);
    return rc < 0 ? TAVIK_ERROR : TAVIK_OK;
}

tavik_status max_adc_create(i2c_dev* dev, const max_adc_info* table) {
    CHECK_PARAM(dev && table);
    // Taken before id_init_parent_bus_num runs, so the lookup uses the number the device record
    // came with, whatever that call does to it.
    const uint8_t catalogue_bus = static_cast<uint8_t>(dev->dev_info.bus_id);
    CHECK_RC(id_init_parent_bus_num(dev));
    uint16_t main_bus = 0;
    if (dev->parent_subsystem)
        (void)st_get_bus_num(dev->parent_subsystem, &main_bus);
    const uint8_t slave = dev->dev_info.slave_addr;
    uint32_t index = 0;
    if (max_adc_find_index(table, static_cast<uint16_t>((main_bus << 8) | catalogue_bus), main_bus, &index) !=
        TAVIK_OK) {
        TAVIK_LOG_E("max1160x i2c_addr 0x%x bus %d can't be found\n", slave, catalogue_bus);
        return TAVIK_NOT_EXIST_DEV;
    }
    TAVIK_LOG_D("max1160x i2c_addr 0x%x idx %d bus %d\n", slave, static_cast<int>(index), catalogue_bus);
    // The device keeps a pointer into the table, so the table must outlive it. This comes before
    // the simulation check because simulated devices need their entry for queries too.
    dev->extra_info.set_catalogue(&table[index]);
    if (com_is_dev_simulated(dev))
        return TAVIK_OK;
    for (int attempt = 0; attempt < kInitAttempts; ++attempt)
        if (_max_adc_init(dev, &table[index], slave) == TAVIK_OK)
            return TAVIK_OK;
    // A chip that refuses every attempt is logged but does not fail the creation. max_adc_attach
    // can send both bytes again later, and it does report a failure.
    TAVIK_LOG_E("Failed initial setting of max1160x i2c_addr 0x%x bus %d\n", slave, dev->bus);
    return TAVIK_OK;
}

tavik_status max_adc_attach(i2c_dev* dev) {
    CHECK_PARAM(dev);
    // A device without a catalogue entry yields null here and is left to the parameter check in
    // _max_adc_init.
    return _max_adc_init(dev, entry_of(dev), dev->dev_info.slave_addr);
}

tavik_status max_adc_get_vccsa_sel(i2c_dev* dev, uint8_t* selection) {
    CHECK_PARAM(dev && selection);
    i2c_dev* cpld = cpld_for(dev);
    // *selection is not written on this path, so callers set it to 0 beforehand.
    if (!cpld)
        return TAVIK_OK;
    uint8_t reg = 0;
    tavik_status rc = read_cpld(cpld, MAX_ADC_VCCSA_SEL_REG, &reg);
    // After a failed read the selection is 2, and both max_adc_query and max_adc_get_volt_sensors
    // carry on with it, so the value and the sensor list agree on the slot.
    if (rc != TAVIK_OK) {
        TAVIK_LOG_E("Failed read MAX_ADC_VCCSA_SEL_REG(0x%x) from CPLD.\n", MAX_ADC_VCCSA_SEL_REG);
        *selection = 2;
        return rc;
    }
    *selection = max_adc_vccsa_from_reg(reg);
    return TAVIK_OK;
}

tavik_status max_adc_set_cpld_field(i2c_dev* dev, uint8_t value, uint8_t reg, uint8_t mask, uint8_t shift) {
    CHECK_PARAM(dev);
    i2c_dev* cpld = cpld_for(dev);
    if (!cpld)
        return TAVIK_OK;
    // The register's other fields go back as the CPLD holds them.
    uint8_t old = 0;
    tavik_status rc = read_write_back_byte([&](uint8_t* b) { return read_cpld(cpld, reg, b); }, &old);
    if (rc == TAVIK_OK) {
        // The value is not masked, so it must fit the field once shifted. With old 0xD5, mask
        // 0x30, shift 4 and value 2, clearing gives 0xC5 and the result is 0xE5. A failed read
        // skips the write, so the neighbouring fields are not replaced by made-up bits.
        const auto now = static_cast<uint8_t>((old & ~mask) | (value << shift));
        rc = com_bus_write(cpld, cpld->mfile, reg, &now, 1, 0, 0);
    }
    if (rc != TAVIK_OK)
        TAVIK_LOG_E("Failed to change 0x%x to CPLD reg 0x%x rc=%d\n", value, reg, rc);
    return rc;
}

tavik_status max_adc_get_vccsa_expected(const adc_volt_chan* chan, uint8_t selection, double* expected,
                                        double* coef) {
    CHECK_PARAM(chan && expected && coef);
    // Rejects the two marker values 0xFF and 0xFE as well. The outputs stay untouched, so a
    // default the caller stored there survives.
    if (selection > 3)
        return TAVIK_BAD_PARAMS;
    *expected = chan->expected[selection];
    *coef = chan->coef[selection];
    return TAVIK_OK;
}

// *count must be 0 on entry: it is advanced here without being reset, and it doubles as the write
// position for multiplexed channels.
tavik_status max_adc_query(i2c_dev* dev, double* values, uint8_t* selection, uint8_t* count) {
    CHECK_PARAM(dev && values && selection && count);
    const max_adc_info* e = entry_of(dev);
    CHECK_PARAM(e);
    const uint8_t slave = dev->dev_info.slave_addr;
    *selection = MAX_ADC_NO_SELECTION;
    uint8_t buf[32] = {};
    const uint32_t length = std::min<uint32_t>(e->read_len ? e->read_len : e->num_chans, sizeof buf);
    // Positions past the array are dropped, yet *count still advances, so it can exceed the number
    // of values stored.
    auto store = [&](int pos, double v) {
        if (pos >= 0 && pos < MAX_ADC_VALUES)
            values[pos] = v;
    };
    for (int r = 0; r < passes_of(*e); ++r) {
        // The multiplexer has to be switched before the read, or the bytes would belong to the
        // previous pass. A failed switch is logged and the read goes ahead.
        if (e->mux_reg) {
            if (max_adc_set_cpld_field(dev, static_cast<uint8_t>(r), e->mux_reg, e->mux_mask, e->mux_shift) !=
                TAVIK_OK)
                TAVIK_LOG_E("Failed export val of max1160x i2c_addr 0x%x bus %d\n", slave, dev->bus);
            // Marks the result as multiplexed without overwriting a rail selection found in an
            // earlier pass.
            if (*selection == MAX_ADC_NO_SELECTION)
                *selection = MAX_ADC_MUX_DRIVEN;
        }
        if (com_bus_read(dev, dev->mfile, 0, buf, length, slave, 0) != TAVIK_OK) {
            TAVIK_LOG_E("Failed query max1160x i2c_addr 0x%x bus %d\n", slave, dev->bus);
            return TAVIK_ERROR;
        }
        for (int c = 0; c < e->num_chans; ++c) {
            const adc_volt_chan& ch = e->chans[c];
            const uint8_t raw = buf[e->chan_map[c] % sizeof buf];
            if (ch.kind == ADC_CHAN_MUXED) {
                // There are four slots per channel, so a fifth or later pass reuses the last one.
                const double v = raw * ch.coef[std::min(r, 3)];
                store(*count, v);
                TAVIK_LOG_D("MAX_ADC Chan %d exp_val: %f ADC val: %d coeff: %f val: %f %s %x\n", c,
                            ch.expected[std::min(r, 3)], raw, ch.coef[std::min(r, 3)], v,
                            ch.names[std::min(r, 3)].name ? ch.names[std::min(r, 3)].name : "",
                            ch.names[std::min(r, 3)].flags);
                ++*count;
                continue;
            }
            // Other channels don't change with the multiplexer, so they are converted and counted
            // in the first pass alone.
            if (r != 0)
                continue;
            switch (ch.kind) {
            case ADC_CHAN_VCCSA_SEL: {
                uint8_t sel = 0;
                // The coefficient starts at the default so that a failed CPLD read still yields a
                // value: raw 100 becomes 0.8 V.
                double exp = 0.0, coef = kDefaultCoef;
                if (max_adc_get_vccsa_sel(dev, &sel) != TAVIK_OK) {
                    TAVIK_LOG_E("Failed import val of max1160x i2c_addr 0x%x bus %d\n", slave, dev->bus);
                    coef = kDefaultCoef;
                } else if (max_adc_get_vccsa_expected(&ch, sel, &exp, &coef) != TAVIK_OK) {
                    TAVIK_LOG_E("Incorrect import idx %d of max1160x i2c_addr 0x%x bus %d\n", sel, slave,
                                dev->bus);
                    coef = kDefaultCoef;
                }
                *selection = sel;
                store(c, raw * coef);
                TAVIK_LOG_D("MAX_ADC Chan %d exp_val: %f ADC val: %d coeff: %f val: %f idx %d\n", c, exp, raw,
                            coef, raw * coef, sel);
                break;
            }
            // Nothing is stored, but the count below still advances, which keeps later positions
            // equal to their channel numbers.
            case ADC_CHAN_SKIP:
                break;
            case ADC_CHAN_AUTO: {
                double v = 0.0;
                uint8_t cand = 0;
                max_adc_detect(ch, raw, &v, &cand);
                *selection = cand;
                store(c, v);
                TAVIK_LOG_D("MAX_ADC Chan %d exp_val: %f ADC val: %d coeff: %f val: %f idx %d\n", c,
                            ch.expected[cand], raw, ch.coef[cand], v, cand);
                break;
            }
            default:
                store(c, raw * ch.coef[0]);
                TAVIK_LOG_D("\t%s(%d) Chan %d %s exp_val: %f ADC val: %d coeff: %f val: %f\n", __func__,
                            __LINE__, c, ch.net ? ch.net : "", ch.expected[0], raw, ch.coef[0],
                            raw * ch.coef[0]);
                break;
            }
            ++*count;
        }
    }
    return TAVIK_OK;
}

tavik_status max_add_fill_volt_req(i2c_dev* dev, const double* values, uint8_t selection, volt_info* volts,
                                   uint8_t count) {
    CHECK_PARAM(dev && values && volts);
    const max_adc_info* e = entry_of(dev);
    CHECK_PARAM(e);
    const int chans = e->num_chans;
    // An upper bound, as though every channel were multiplexed; the smaller `count` limits what is
    // handed out at the end.
    const int total = std::min(chans * passes_of(*e), MAX_ADC_VALUES);
    std::vector<volt_reading> work(static_cast<size_t>(total));
    std::vector<uint32_t> flags(static_cast<size_t>(total), 0);
    for (int i = 0; i < total; ++i)
        work[i].measured = values[i];
    auto describe = [&](int at, double expected, const adc_name_slot& slot) {
        if (at >= total)
            return;
        work[at].expected = expected;
        work[at].name = slot.name;
        work[at].show = slot.flags;
        flags[at] = slot.flags;
    };
    // j follows the count of max_adc_query. With 3 channels, 2 passes and channel 1 multiplexed, i
    // = 4 is channel 1 in pass 1, and its value sits at position 3.
    int j = 0;
    for (int i = 0; chans && i < total; ++i) {
        const int c = i % chans, r = i / chans;
        const adc_volt_chan& ch = e->chans[c];
        if (selection == MAX_ADC_NO_SELECTION) {
            describe(i, ch.expected[0], ch.names[0]);
            continue;
        }
        if (ch.kind == ADC_CHAN_MUXED) {
            describe(j++, ch.expected[std::min(r, 3)], ch.names[std::min(r, 3)]);
            continue;
        }
        if (r != 0)
            continue;
        // A selected rail is named by its selected slot, as the sensor list names it.
        const adc_name_slot& selected = ch.names[selection <= 3 ? selection : 0];
        switch (ch.kind) {
        case ADC_CHAN_VCCSA_SEL:
            describe(i, ch.expected[0], selected);
            break;
        case ADC_CHAN_AUTO: {
            double expected = kDefaultVccsa, coef = 0.0;
            if (max_adc_get_vccsa_expected(&ch, selection, &expected, &coef) != TAVIK_OK)
                expected = kDefaultVccsa;
            describe(i, expected, selected);
            break;
        }
        case ADC_CHAN_SKIP:
            // Counted, but measures nothing worth showing.
            if (i < total)
                work[i].show = kNotShown;
            break;
        case ADC_CHAN_VARIABLE:
            // A variable rail has no fixed target, so its own measurement serves as the expected
            // value unless the catalogue gives a negative number, which is passed on.
            describe(i, ch.expected[0] < 0 ? ch.expected[0] : work[i].measured, ch.names[0]);
            break;
        default:
            describe(i, ch.expected[0], ch.names[0]);
            break;
        }
        ++j;
    }
    // Currents are not voltages: they stay out of the voltage entries.
    uint32_t n = 0;
    // Filtering waits until all entries are described, because positions must match the query's
    // layout up to here. The output is then packed without gaps.
    for (int i = 0; i < std::min<int>(count, total) && n < VOLT_INFO_SENSORS; ++i) {
        if (flags[i] & kCurrent)
            continue;
        volts->sensors[n++] = work[i];
    }
    volts->count = n;
    return TAVIK_OK;
}

tavik_status max_add_fill_power_req(i2c_dev* dev, const double* values, uint8_t, power_reading* reading,
                                    uint8_t) {
    CHECK_PARAM(dev && values && reading);
    const max_adc_info* e = entry_of(dev);
    CHECK_PARAM(e);
    *reading = {};
    double amperes = 0.0;
    for (int c = 0; c < e->num_chans; ++c) {
        const adc_volt_chan& ch = e->chans[c];
        switch (ch.kind) {
        case ADC_CHAN_MUXED:
            for (int r = 0; r < passes_of(*e) && r < 4; ++r) {
                const adc_name_slot& slot = ch.names[r];
                if (!(slot.flags & kCurrent))
                    continue;
                // The first pass stores by channel number; later passes need the appended
                // position.
                const int pos = r == 0 ? c : appended_position(*e, r, c);
                if (pos >= 0 && pos < MAX_ADC_VALUES)
                    amperes += values[pos];
                // One current slot with this flag marks the whole reading.
                reading->flags |= slot.flags & kNoTotals;
            }
            break;
        case ADC_CHAN_VCCSA_SEL:
        case ADC_CHAN_AUTO:
        case ADC_CHAN_SKIP:
            if (ch.names[0].flags & kCurrent)
                amperes += values[c];
            break;
        default:
            break;
        }
    }
    reading->amperes = amperes;
    reading->volts = kAuxVolts;
    // The volts are a constant, not a measurement: 2.5 A gives 30 W.
    reading->power = amperes * kAuxVolts;
    reading->input_type = 0;
    reading->label = "PS 12V aux current";
    // Added with OR so that a kNoTotals bit collected above survives.
    reading->flags |= 1;
    return TAVIK_OK;
}

tavik_status max_add_fill_power_req_fixed_ps(i2c_dev* dev, const double* values, uint8_t,
                                             power_reading* reading, uint8_t, uint8_t ps_selector,
                                             uint8_t a2d_flag) {
    CHECK_PARAM(dev && values && reading);
    const max_adc_info* e = entry_of(dev);
    CHECK_PARAM(e);
    *reading = {};
    // Selector 2 takes both supplies; a value above 2 matches no channel and leaves volts, amperes
    // and power at zero.
    const bool first = ps_selector == 0 || ps_selector == 2;
    const bool second = ps_selector == 1 || ps_selector == 2;
    double volts = 0.0, amperes = 0.0;
    for (int c = 0; c < e->num_chans; ++c) {
        const adc_volt_chan& ch = e->chans[c];
        const uint32_t f = ch.names[0].flags;
        const bool mine = (first && (ch.kind == ADC_CHAN_PS1_12V || ch.kind == ADC_CHAN_PS1_CURR)) ||
                          (second && (ch.kind == ADC_CHAN_PS2_12V || ch.kind == ADC_CHAN_PS2_CURR));
        if (!mine)
            continue;
        // Two supplies share one rail reading, so volts take the higher value while currents add
        // up. 12.1 V with 10 A and 12.0 V with 8 A give 18 A and 217.8 W.
        if ((ch.kind == ADC_CHAN_PS1_12V || ch.kind == ADC_CHAN_PS2_12V) &&
            (f & (kCurrent | kFixedSupplyVolts)))
            volts = std::max(volts, values[c]);
        else if ((ch.kind == ADC_CHAN_PS1_CURR || ch.kind == ADC_CHAN_PS2_CURR) && (f & kCurrent))
            amperes += values[c];
    }
    reading->volts = volts;
    reading->amperes = amperes;
    reading->power = amperes * volts;
    if (a2d_flag) {
        reading->input_type = 0;
        reading->designed_capacity = 0.0;
        reading->label = "a2d mon";
    } else {
        reading->input_type = 1;
        reading->designed_capacity = kSupplyRatedPower;
        reading->label = ps_selector == 0 ? "PS1 12V" : "PS2 12V";
    }
    reading->flags = 1;
    return TAVIK_OK;
}

tavik_status max_adc_get_volt_sensors(i2c_dev* dev, uint32_t* count, sensor_info* sensors) {
    CHECK_PARAM(dev && count && sensors);
    const max_adc_info* e = entry_of(dev);
    CHECK_PARAM(e);
    uint32_t n = 0;
    auto list = [&](const adc_name_slot& slot) {
        // The list has no upper limit of its own, so the caller's array must have room for every
        // slot listed.
        if (!(slot.flags & (kCurrent | kEmptySlot)))
            sensors[n++] = {slot.name, kShown};
    };
    for (int c = 0; c < e->num_chans; ++c) {
        const adc_volt_chan& ch = e->chans[c];
        switch (ch.kind) {
        case ADC_CHAN_MUXED:
        case ADC_CHAN_PS1_12V:
        case ADC_CHAN_PS2_12V:
            // Unlike max_adc_detect, a channel with zero candidates lists nothing here.
            for (int i = 0; i < std::clamp<int>(ch.num_cand, 0, 4); ++i)
                list(ch.names[i]);
            break;
        // The variable rail has one name whatever the CPLD selects; a selected rail takes the
        // slot of the selection, as its reading does.
        case ADC_CHAN_VCCSA_SEL:
        case ADC_CHAN_AUTO: {
            uint8_t sel = 0;
            // Looking for the CPLD first avoids an error line when a board has none; the selection
            // then stays 0.
            if (dev->parent_subsystem && lpc_cpld_of(dev->parent_subsystem))
                (void)max_adc_get_vccsa_sel(dev, &sel);
            list(ch.names[std::min<uint8_t>(sel, 3)]);
            break;
        }
        default:
            list(ch.names[0]);
            break;
        }
    }
    *count = n;
    return TAVIK_OK;
}
