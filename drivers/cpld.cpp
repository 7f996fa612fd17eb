/*
 * Reads and drives the pins behind the byte registers of a CPLD. A pin operation finds the
 * catalogue row of a name, takes the register row it points to, and picks a bit, a nibble or the
 * whole byte out of the register. A write reads the register first, changes the pin in that image
 * and sends the byte back, so a doubtful read stops it. Bytes that pass are kept in the register
 * rows of the map, which the fast path and the LED fix-up rely on. A state with a map must be
 * attached to the device before pins can be used.
 */
#include "drivers/cpld.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>

#include "access/bus/com.h"
#include "access/bus/write_back.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/small_helpers.h"
#include "drivers/gpio_expander.h"
#include "drivers/led_info.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

namespace {

constexpr uint8_t kOffsetWidth = 1;
// Stored in a row's `value` it marks a one-bit pin; passed as a mask it asks set_pin_value for a
// one-bit write.
constexpr uint8_t kSingleBit = CPLD_PIN_BIT;
constexpr uint8_t kByteShift = 8;
constexpr uint8_t kLedGreen = 0xD;
constexpr size_t kLedText = 48;
constexpr uint8_t kFixupRead = 1;
constexpr uint8_t kFixupWrite = 0;

// The tables carry no length. This test has to come before other fields of a row are used, and a
// table must end with such a row or a walk runs past it.
bool table_ended(const gpio_pin_info* row) {
    return row->type > 40;
}

const char* dev_name(const i2c_dev* dev) {
    return text(dev->dev_info.name);
}

// Null for a null device too, so a caller that checks the result has covered both cases.
cpld_state* state_of(i2c_dev* dev) {
    return dev ? dev->extra_info.state_as<cpld_state>() : nullptr;
}

// The map given to the driver is the tree's own copy, whose register rows may change.
cpld_reg_info* reg_at(const cpld_reg_map* map, uint8_t index) {
    // Pin rows come from the catalogue and may name a register the map lacks: index 12 in a map of
    // 12 registers gives null, not the row after the last.
    if (!map || !map->regs || index >= map->num_regs)
        return nullptr;
    return const_cast<cpld_reg_info*>(&map->regs[index]);
}

// The register row of a pin; a row naming a register past the map is a catalogue fault.
tavik_status reg_of(const cpld_reg_map* map, const gpio_pin_info* row, cpld_reg_info** reg) {
    *reg = reg_at(map, row->pin_ind);
    if (*reg)
        return TAVIK_OK;
    TAVIK_LOG_E("pin %s names register %d of %d\n", text(row->cmp_name), row->pin_ind,
                map ? map->num_regs : 0);
    return TAVIK_INT_ERROR;
}

// The type the traces of a found pin show: that of the register whose index is the CPLD
// number of the component table's first row.
uint32_t shown_type(const cpld_state* st) {
    // Used for traces alone, so a missing table or register gives 0 and no error.
    const gpio_pin_info* first = st->map->cmp_pins;
    const cpld_reg_info* reg = first ? reg_at(st->map, first->cpld_ind) : nullptr;
    return reg ? reg->reg_type : 0;
}

bool is_single_bit(const gpio_pin_info* row) {
    // Positions 0 and 4 can start a nibble and 8 stands for a whole byte, so a one-bit pin there
    // needs the marker in `value`. Other positions, such as 3, can be nothing but a bit.
    return row->value == kSingleBit || (row->bit_num != 0 && row->bit_num != 4 && row->bit_num != kByteShift);
}

// A dry run answers a read without data: the cached byte stands for the register.
tavik_status bus_read(cpld_state* st, const cpld_reg_info* reg, uint8_t addr, uint8_t* byte) {
    uint8_t b = reg->last_val;
    tavik_status rc = com_bus_read(st->dev, nullptr, addr, &b, 1, st->slave, kOffsetWidth);
    // The caller's byte changes on success alone, so a failed read does not disturb an image it
    // already holds.
    if (rc == TAVIK_OK)
        *byte = b;
    return rc;
}

tavik_status bus_write(cpld_state* st, uint8_t addr, uint8_t byte) {
    return com_bus_write(st->dev, nullptr, addr, &byte, 1, st->slave, kOffsetWidth);
}

void cache(cpld_reg_info* reg, uint8_t byte) {
    reg->last_val = byte;
    // Tells cpld_get_set_pin_fast that last_val came from a transfer and may be compared with.
    reg->is_upd = 1;
}

tavik_status run_fixup(cpld_state* st, const gpio_pin_info* row, uint8_t mode, uint8_t* byte) {
    // `mode` picks the direction: a read fills *byte and a write consumes it. An unknown fix-up is
    // an error, because plain access to such a register would give the wrong byte.
    switch (row->fixup) {
    case CPLD_FIXUP_LED_WARDEL:
        return cpld_led_wardel_fixup(st, row, mode, byte);
    default:
        TAVIK_LOG_E("unknown fix-up %d of pin %s\n", static_cast<int>(row->fixup), text(row->cmp_name));
        return TAVIK_INT_ERROR;
    }
}

// A pin's register as the pin sees it: through its fix-up when it has one.
tavik_status read_through(cpld_state* st, const gpio_pin_info* row, cpld_reg_info* reg, uint8_t* byte) {
    if (row->fixup != CPLD_FIXUP_NONE)
        return run_fixup(st, row, kFixupRead, byte);
    return bus_read(st, reg, reg->addr, byte);
}

// A pin's register as it goes back to the CPLD with the pin changed: a bus byte read as 0xFF is
// taken only when the chip says so again (write_back.h); a fix-up's byte is the driver's own.
tavik_status read_to_write_back(cpld_state* st, const gpio_pin_info* row, cpld_reg_info* reg, uint8_t* byte,
                                write_back_reads* reads) {
    *reads = write_back_reads{};
    // `reads` was cleared above because a fix-up does not fill it; what an earlier call left there
    // must not make unsettled() misjudge a failure.
    if (row->fixup != CPLD_FIXUP_NONE)
        return run_fixup(st, row, kFixupRead, byte);
    return read_write_back_byte([&](uint8_t* b) { return bus_read(st, reg, reg->addr, b); }, byte, reads);
}

// A register whose reads did not settle: the reads, as the failure lines give them.
bool unsettled(tavik_status rc, const write_back_reads& reads) {
    // The status alone does not tell an unstable register from a transfer that failed; the three
    // reads made do.
    return rc == TAVIK_CR_ERROR && reads.count == 3;
}

void trace_unsettled(const cpld_state* st, const cpld_reg_info* reg, const write_back_reads& reads) {
    char shown[64];
    TAVIK_LOG_D("%s register %s (0x%02x) %s\n", text(st->map->name), text(reg->name), reg->addr,
                write_back_reads_text(reads, shown, sizeof shown));
}

tavik_status write_through(cpld_state* st, const gpio_pin_info* row, cpld_reg_info* reg, uint8_t* byte) {
    // The byte goes to the fix-up unchanged, which decides for itself what the register finally
    // gets.
    if (row->fixup != CPLD_FIXUP_NONE)
        return run_fixup(st, row, kFixupWrite, byte);
    return bus_write(st, reg->addr, *byte);
}

// One bit of a freshly read register. `settle`: the bit tells whether the pin still has to be
// written, so a byte read as 0xFF, which a CPLD that stops driving the bus also answers, stands
// only when the chip says so again (write_back.h).
tavik_status read_bit(cpld_state* st, const gpio_pin_info* row, uint8_t* byte, uint8_t* bit, const char* func,
                      bool settle = false) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(st->map, row, &reg));
    // Callers that just report a level skip the check; those whose answer decides about a write
    // ask for it.
    if (settle) {
        write_back_reads reads;
        const tavik_status rc =
            read_write_back_byte([&](uint8_t* b) { return bus_read(st, reg, reg->addr, b); }, byte, &reads);
        // The trace comes before the status check, which leaves the function on failure.
        if (unsettled(rc, reads))
            trace_unsettled(st, reg, reads);
        CHECK_RC(rc);
    } else {
        CHECK_RC(bus_read(st, reg, reg->addr, byte));
    }
    // The byte is good even if the bit number below is refused, so it is cached first.
    cache(reg, *byte);
    // Shifting a byte by 8 or more would quietly give 0, which looks like a real level.
    if (row->bit_num > 7) {
        TAVIK_LOG_E("%s(%d) bit out of range %d\n", func, __LINE__, row->bit_num);
        return TAVIK_INT_ERROR;
    }
    *bit = static_cast<uint8_t>((*byte >> row->bit_num) & 1);
    return TAVIK_OK;
}

enum class pin_kind { bit, nibble, byte };

pin_kind kind_of(const gpio_pin_info* row) {
    // Tested first, because a marked row at bit 0 or 4 would otherwise pass for a nibble. Without
    // the marker, 8 is a byte, 0 the low nibble and 4 the high one.
    if (is_single_bit(row))
        return pin_kind::bit;
    return row->bit_num == kByteShift ? pin_kind::byte : pin_kind::nibble;
}

// The value of a pin of a whole-byte or nibble row in its register's byte.
uint8_t field_of(const gpio_pin_info* row, uint8_t byte) {
    if (kind_of(row) == pin_kind::byte)
        return byte;
    // Bits are handled here as well; the callers have already turned away bit numbers above 7.
    if (kind_of(row) == pin_kind::bit)
        return static_cast<uint8_t>((byte >> row->bit_num) & 1);
    // For a byte of 0xA5 a row at 0 gives 5 and a row at 4 gives 0xA.
    return static_cast<uint8_t>(row->bit_num == 0 ? (byte & 0x0F) : (byte >> 4));
}

// The value of a pin by its kind; `trace` names the reader in the value traces (null: none).
tavik_status read_pin(cpld_state* st, const gpio_pin_info* row, const char* name, uint8_t* value,
                      const char* trace) {
    uint8_t byte = 0;
    const pin_kind kind = kind_of(row);
    if (kind == pin_kind::bit) {
        uint8_t bit = 0;
        // read_bit needs a name for its messages even when no trace is wanted, hence the
        // substitute.
        CHECK_RC(read_bit(st, row, &byte, &bit, trace ? trace : "cpld_get_bit_val_by_name"));
        *value = bit;
        if (trace)
            TAVIK_TRACE_CPLD("%s(%d) %s BIT reg_val=%02x value=%02x\n", trace, __LINE__, name, byte, *value);
        return TAVIK_OK;
    }
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(st->map, row, &reg));
    // Nibbles and whole bytes go through the row's fix-up if it has one, so the byte can be the
    // driver's virtual one and not the register's.
    CHECK_RC(read_through(st, row, reg, &byte));
    cache(reg, byte);
    if (kind == pin_kind::byte) {
        *value = byte;
        if (trace)
            TAVIK_TRACE_CPLD("%s(%d) %s BYTE reg_val=%02x value=%02x\n", trace, __LINE__, name, byte, *value);
        return TAVIK_OK;
    }
    // The LED fix-up answers reads from work_val, so a nibble read keeps it equal to the byte just
    // seen.
    reg->work_val = byte;
    *value = static_cast<uint8_t>(row->bit_num == 0 ? (byte & 0x0F) : (byte >> 4));
    if (trace)
        TAVIK_TRACE_CPLD("%s(%d) %s NIBBLE reg_val=%02x value=%02x\n", trace, __LINE__, name, byte, *value);
    return TAVIK_OK;
}

tavik_status search_comp(i2c_dev* dev, cpld_state* st, const char* name, uint32_t role,
                         const gpio_pin_info** row) {
    // The null arguments belong to the LED search, which this mode does not enter.
    return cpld_search_by(dev, st->map->cmp_pins, st->map, name, CPLD_SEARCH_COMP, role, nullptr, nullptr,
                          nullptr, nullptr, nullptr, 0, row);
}

// The pin of component `name` for the operation `fn`: a pin that is not there is no error, it
// is traced for `fn` and leaves *row null.
tavik_status find_comp(i2c_dev* dev, cpld_state* st, const char* name, uint32_t role, const char* fn,
                       int line, const gpio_pin_info** row) {
    // A failed search is passed on as an error; only a search that ran and found nothing counts as
    // "not there".
    CHECK_RC(search_comp(dev, st, name, role, row));
    if (!*row)
        TAVIK_TRACE_CPLD("%s(%d) not found p_entry=%p\n", fn, line, static_cast<const void*>(*row));
    return TAVIK_OK;
}

// The line an operation prints for the pin it found.
void trace_found(const cpld_state* st, const gpio_pin_info* row, const char* name, const char* fn, int line) {
    const cpld_reg_info* reg = reg_at(st->map, row->pin_ind);
    TAVIK_TRACE_CPLD("%s(%d) %s type=%d pin_ind=%x bit_num=%d addr=%x\n", fn, line, name,
                     static_cast<int>(shown_type(st)), row->pin_ind, row->bit_num, reg ? reg->addr : 0);
}

// This list is not the same as those of cpld_init and cpld_is_cpld_type: CPLD_PORT can be created
// here but cpld_init refuses it, and CPLD_SWB_BUFF counts as a CPLD type but is not created. A new
// type has to be considered for each list.
bool creatable(uint32_t type) {
    switch (type) {
    case CPLD_30:
    case CPLD_MGMT:
    case CPLD_PORT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MEZZ:
    case CPLD_MGMT_40:
    case CPLD_PORT_41:
    case CPLD_TOR_42:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_UNIFIED:
    case CPLD_LED:
    case CPLD_GearBox:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The common checks and entry trace of the pin operations.
#define CPLD_ENTER(dev, st)                                                                          \
    CHECK_PARAM(dev);                                                                                \
    cpld_state* st = state_of(dev);                                                                  \
    CHECK_PARAM(st);                                                                                 \
    CHECK_PARAM(st->map);                                                                            \
    TAVIK_TRACE_CPLD("%s(%d) dev=%s extra=%p p_cpld=%p obj=%p\n", __func__, __LINE__, dev_name(dev), \
                     static_cast<void*>(st), static_cast<void*>(st), static_cast<const void*>(st->map))

// ---- State ----

cpld_pin_index::cpld_pin_index(const cpld_reg_map& map) {
    if (!map.cmp_pins)
        return;
    // The index stores pointers to the rows themselves, so the tables of the map have to outlive
    // it.
    for (const gpio_pin_info* r = map.cmp_pins; !table_ended(r); ++r) {
        by_pin[cpld_name_hash(r->pin_name)].push_back(r);
        by_comp[cpld_name_hash(r->cmp_name)].push_back(r);
        by_obj[cpld_name_hash(r->obj_name)].push_back(r);
    }
    // These rows are indexed by pin name alone, so a component search does not find them. They are
    // added after the component rows, and the reversal below puts them ahead: a pin name present
    // in both tables finds its row here first.
    if (map.gp_pins)
        for (const gpio_pin_info* r = map.gp_pins; !table_ended(r); ++r)
            by_pin[cpld_name_hash(r->pin_name)].push_back(r);
    // A row is linked at the head of its chain, so a chain runs against table order.
    for (auto* index : {&by_pin, &by_comp, &by_obj})
        for (cpld_bucket& b : *index)
            std::reverse(b.begin(), b.end());
}

tavik_status cpld_create(i2c_dev* dev, cpld_reg_map* map, uint32_t type, uint8_t mode, uint8_t slave,
                         std::unique_ptr<driver_state>* state) {
    CHECK_PARAM(dev);
    CHECK_PARAM(map);
    CHECK_PARAM(state);
    // Refused before anything is allocated, and *state keeps what it held.
    if (!creatable(type)) {
        TAVIK_LOG_E("unsupported cpld type %d\n", static_cast<int>(type));
        return TAVIK_UNSUPPORTED_DEV;
    }
    std::unique_ptr<cpld_state> st(new (std::nothrow) cpld_state);
    if (!st)
        return TAVIK_MEM_ERROR;
    st->mode = mode;
    st->slave = slave;
    st->type = type;
    st->dev = dev;
    st->map = map;
    TAVIK_TRACE_CPLD("%s(%d) at addr %x dev_context = %p obj_context = %p\n", __func__, __LINE__, slave,
                     static_cast<void*>(dev), static_cast<void*>(map));
    // An index that the tree already has for this map is shared, which saves building one for each
    // device.
    st->index = st_get_cpld_pin_index(dev->parent_subsystem, map);
    if (!st->index) {
        // Without a shared index the state builds and owns one. `index` points to whichever is
        // used, and own_index frees just the private one.
        st->own_index.reset(new (std::nothrow) cpld_pin_index(*map));
        if (!st->own_index)
            return TAVIK_MEM_ERROR;
        st->index = st->own_index.get();
    }
    *state = std::move(st);
    return TAVIK_OK;
}

tavik_status cpld_destroy(std::unique_ptr<driver_state> state) {
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    // Unlike cpld_exit, a null state is an error here.
    CHECK_PARAM(state);
    state.reset();
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

tavik_status cpld_init(std::unique_ptr<driver_state>* state, const void* context, uint32_t type) {
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    CHECK_PARAM(state);
    // The context must be present but is not used further.
    CHECK_PARAM(context);
    switch (type) {
    case CPLD_MGMT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MEZZ:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
    case CPLD_LED:
    case CPLD_GearBox:
        break;
    default:
        TAVIK_LOG_E("unsupported cpld type %d\n", static_cast<int>(type));
        return TAVIK_UNSUPPORTED_DEV;
    }
    // Makes an empty state: the device, map, slave address and index that cpld_create fills in are
    // not set here.
    std::unique_ptr<cpld_state> st(new (std::nothrow) cpld_state);
    if (!st)
        return TAVIK_MEM_ERROR;
    *state = std::move(st);
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

void cpld_exit(std::unique_ptr<driver_state> state) {
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    // Accepts a null state, for which reset does nothing.
    state.reset();
}

// ---- Look-ups and classifiers ----

uint8_t cpld_name_hash(const char* name) {
    // Adds at most the first three characters and keeps four bits, so "LED" (0x4C + 0x45 + 0x44 =
    // 0xD5) goes to bucket 5, and so does each longer name that begins with it. A bucket thus
    // mixes names and the full name must still be compared. Null and empty names go to bucket 0.
    unsigned sum = 0;
    for (int i = 0; name && i < 3 && name[i] != '\0'; ++i)
        sum += static_cast<unsigned char>(name[i]);
    return static_cast<uint8_t>(sum & 0x0F);
}

// Searches for `name` by the key that `mode` selects. A miss is TAVIK_OK with *out null, so
// callers have to test both. The LED parameters are checked and used by CPLD_SEARCH_LED alone;
// `rows` matters to CPLD_SEARCH_OBJ alone.
tavik_status cpld_search_by(i2c_dev* dev, const gpio_pin_info* rows, const cpld_reg_map* map,
                            const char* name, uint8_t mode, uint32_t type, char* led_name, char* color,
                            char* level, led_pin_info* leds, int32_t* count, uint32_t capacity,
                            const gpio_pin_info** out) {
    CHECK_PARAM(dev);
    CHECK_PARAM(name);
    CHECK_PARAM(out);
    cpld_state* st = state_of(dev);
    CHECK_PARAM(st);
    *out = nullptr;
    static const cpld_pin_index k_no_rows;
    // A state without an index behaves as if its tables were empty: pin, component and LED
    // searches find nothing and report no error.
    const cpld_pin_index& index = st->index ? *st->index : k_no_rows;
    const uint8_t bucket = cpld_name_hash(name);
    switch (mode) {
    case CPLD_SEARCH_PIN:
        // Buckets run against table order, so of several rows with one pin name the last in the
        // table wins.
        for (const gpio_pin_info* r : index.by_pin[bucket])
            if (strcmp(text(r->pin_name), name) == 0) {
                *out = r;
                break;
            }
        break;
    case CPLD_SEARCH_COMP:
        for (const gpio_pin_info* r : index.by_comp[bucket]) {
            // One component can have several pins, such as presence and power, so the role tells
            // them apart. NC accepts whichever role comes first in the bucket.
            if (type != NC && r->type != type)
                continue;
            if (strcmp(text(r->cmp_name), name) == 0) {
                TAVIK_TRACE_CPLD("%s(%d) on cmp name %s %s\n", __func__, __LINE__, name, r->cmp_name);
                *out = r;
                break;
            }
        }
        break;
    case CPLD_SEARCH_OBJ:
        // Walks the caller's table from the start and not the index, so here the first row of a
        // name wins.
        for (const gpio_pin_info* r = rows; r && !table_ended(r); ++r)
            if (strcmp(text(r->obj_name), name) == 0) {
                *out = r;
                break;
            }
        break;
    case CPLD_SEARCH_LED: {
        CHECK_PARAM(map);
        CHECK_PARAM(led_name);
        CHECK_PARAM(color);
        CHECK_PARAM(level);
        CHECK_PARAM(leds);
        CHECK_PARAM(count);
        // A register type that drives no LED matches no row.
        static const cpld_bucket k_no_rows_of_type;
        // The bucket is that of the LED's name while rows are filed by component name. A pin is
        // therefore found only if both names hash alike, as they do when they begin with the same
        // three characters.
        const cpld_bucket& led_rows = cpld_is_led_pin_type(type) ? index.by_comp[bucket] : k_no_rows_of_type;
        for (const gpio_pin_info* r : led_rows) {
            const cpld_reg_info* reg = reg_at(map, r->pin_ind);
            // A row on an over-current register counts as an LED row whatever its own type says.
            const bool led_row =
                cpld_is_led_pin_type(r->type) || (reg != nullptr && cpld_is_over_current_type(reg->reg_type));
            if (!led_row)
                continue;
            // Splits the component name into LED name, colour and level. The three buffers are
            // overwritten for each row examined, so after the search they may describe a row that
            // did not match.
            CHECK_RC(get_led_info(text(r->cmp_name), led_name, color, level, 1));
            if (strcmp(led_name, name) != 0)
                continue;
            // Checked before the entry is written. With a capacity of 1, a second matching pin
            // ends the search with an error while the first stays in `leds`.
            if (*count < 0 || static_cast<uint32_t>(*count) >= capacity) {
                TAVIK_LOG_E("LED %s has more pins than %u\n", name, capacity);
                return TAVIK_EXCEED_PRE_ALLOCATED_MEM;
            }
            led_pin_info& led = leds[*count];
            led.dev = dev;
            // Borrows the row's string, so the entry is valid as long as the table is.
            led.pin = r->cmp_name;
            CHECK_RC(update_led_info(&led, color, level));
            // Counts on from the caller's value, which must therefore be set before the search.
            // All matching pins are collected, and *out ends on the last one added.
            ++*count;
            *out = r;
        }
        break;
    }
    default:
        TAVIK_TRACE_CPLD("%s(%d) unknown search id=%d for name %s\n", __func__, __LINE__, mode, name);
        return TAVIK_INT_ERROR;
    }
    TAVIK_LOG_D("%s(%d) name %s %s found\n", __func__, __LINE__, name, *out ? "" : "not");
    return TAVIK_OK;
}

tavik_status cpld_get_reg_by_name(cpld_reg_map* map, const char* name, cpld_reg_info** out) {
    CHECK_PARAM(map);
    CHECK_PARAM(name);
    CHECK_PARAM(out);
    // The length of the requested name limits the comparison, so it matches as a prefix: "CTRL"
    // finds a register "CTRL_2" if that comes first in the map. *out is left alone when nothing
    // matches.
    const size_t len = strlen(name);
    for (unsigned i = 0; map->regs && i < map->num_regs; ++i) {
        cpld_reg_info* reg = reg_at(map, static_cast<uint8_t>(i));
        TAVIK_TRACE_CPLD("Found cpld_reg %s %s (0x%x)\n", name, text(reg->name), static_cast<unsigned>(len));
        if (strncmp(text(reg->name), name, len) == 0) {
            TAVIK_TRACE_CPLD("Found cpld_reg %s (0x%x)\n", name, reg->addr);
            *out = reg;
            return TAVIK_OK;
        }
    }
    return TAVIK_BAD_REG_NAME;
}

namespace {

tavik_status walk_for_comp(const gpio_pin_info* rows, const char* comp, const gpio_pin_info** out) {
    // This walk accepts a second end mark, a pin named "END", and returns the first match in table
    // order, where the index gives the last.
    for (const gpio_pin_info* r = rows; r && !table_ended(r) && strcmp(text(r->pin_name), "END") != 0; ++r)
        if (strcmp(text(r->cmp_name), comp) == 0) {
            *out = r;
            return TAVIK_OK;
        }
    return TAVIK_UNSUPPORTED_SUBSYS;
}

}  // namespace

tavik_status cpld_get_pin_by_comp(const gpio_pin_info* rows, const char* comp, const char** pin,
                                  const gpio_pin_info** out) {
    CHECK_PARAM(comp);
    CHECK_PARAM(pin);
    CHECK_PARAM(out);
    TAVIK_TRACE_CPLD("%s(%d) p_map=%p comp_name=%s\n", __func__, __LINE__, static_cast<const void*>(rows),
                     comp);
    // A missing component ends here with an error, so the row can be used below without a null
    // test.
    CHECK_RC(walk_for_comp(rows, comp, out));
    *pin = (*out)->pin_name;
    TAVIK_TRACE_CPLD("%s(%d) p_map_entry=%p cmp_name=%s pin_name=%s\n", __func__, __LINE__,
                     static_cast<const void*>(*out), text((*out)->cmp_name), text(*pin));
    return TAVIK_OK;
}

tavik_status cpld_get_pin_conv_by_comp(const gpio_pin_info* rows, const char* comp,
                                       const gpio_pin_info** out) {
    CHECK_PARAM(comp);
    CHECK_PARAM(out);
    TAVIK_TRACE_CPLD("%s(%d) p_map=%p comp_name=%s\n", __func__, __LINE__, static_cast<const void*>(rows),
                     comp);
    return walk_for_comp(rows, comp, out);
}

tavik_status cpld_convert_pin_type_to_reg_type_and_access(uint32_t role, uint32_t* reg_type,
                                                          uint8_t* access) {
    // The role is the position in the table, so the rows must keep the order of the role values.
    // From position 12 on the two numbers part: role 12 gives register type 13 and role 18 gives
    // 9. Role 20 and above is refused with both outputs unchanged.
    CHECK_PARAM(reg_type);
    CHECK_PARAM(access);
    // clang-format off
    static constexpr struct { uint32_t reg_type; uint8_t access; } kByRole[] = {
        {0, 1},   // OUTPUT
        {1, 0},   // PRESENT
        {2, 1},   // LED_OUT
        {3, 0},   // LED_IN
        {4, 1},   // LED_CTRL
        {5, 1},   // RESET
        {6, 0},   // INTERRUPT
        {7, 1},   // SELECT
        {8, 0},   // OVER_CURRENT
        {9, 0},   // INFO
        {10, 1},  // PWR_ON
        {11, 3},  // NC
        {13, 0},  // DISABLE_WD
        {14, 0},  // HEALTH
        {15, 0},  // HA
        {15, 1},  // HA_OUT
        {17, 0},  // INT_COMP
        {18, 0},  // INT_MODULE
        {9, 0},   // INT_INFO
        {20, 0},  // INT_MOD_INFO
    };
    // clang-format on
    if (role >= sizeof(kByRole) / sizeof(kByRole[0])) {
        TAVIK_TRACE_CPLD("%s(%d) unknown pin type %s\n", __func__, __LINE__,
                         pin_type_name(static_cast<int>(role)));
        return TAVIK_INT_ERROR;
    }
    *reg_type = kByRole[role].reg_type;
    *access = kByRole[role].access;
    return TAVIK_OK;
}

int cpld_is_cpld_type(uint32_t type) {
    switch (type) {
    case CPLD_MGMT:
    case CPLD_PORT:
    case CPLD_MODULE:
    case CPLD_TOR:
    case CPLD_MGMT_40:
    case CPLD_TOR_42:
    case CPLD_SWITCH_BRD:
    case CPLD_SW_BRD2:
    case CPLD_SWB_BUFF:
    case CPLD_SWB_UNIFIED:
    case CPLD_LED:
    case CPLD_GearBox:
        return 1;
    default:
        return 0;
    }
}

int cpld_is_led_pin_type(uint32_t type) {
    // Role and register type have the same number for these three, so the function serves for
    // both.
    return type == LED_OUT || type == LED_IN || type == LED_CTRL ? 1 : 0;
}

int cpld_is_over_current_type(uint32_t reg_type) {
    return reg_type == OVER_CURRENT ? 1 : 0;
}

tavik_status id_cpld_init(i2c_dev* dev) {
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    CHECK_PARAM(dev);
    // Acceptance depends on the device's type first; a device of an accepted type still fails in
    // cpld_reg_init if it has no state.
    if (cpld_is_cpld_type(dev->dev_info.type))
        return cpld_reg_init(state_of(dev));
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_UNSUPPORTED_DEV;
}

// No register is written: the check for a state is all that initialisation amounts to.
tavik_status cpld_reg_init(cpld_state* cpld) {
    CHECK_PARAM(cpld);
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

// ---- Reading pins ----

tavik_status id_cpld_get_input_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    // Without a memo each call goes to the bus.
    return id_cpld_get_input_val_by_comp_memo(dev, comp, nullptr, value);
}

// Lets pins of one register share a single bus read for as long as the caller keeps the memo. The
// levels are then as old as the memo, so a caller that wants fresh ones must start with an empty
// one.
tavik_status id_cpld_get_input_val_by_comp_memo(i2c_dev* dev, const char* comp, cpld_read_memo* memo,
                                                uint8_t* value) {
    // Declares `st` and leaves the function if the device, its state or its map is missing, so it
    // has to come before the first use of `st`.
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    CHECK_PARAM(value);
    TAVIK_TRACE_CPLD("%s(%d) %s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    CHECK_RC(find_comp(dev, st, comp, NC, __func__, __LINE__, &row));
    // *value is not written for a pin that is absent, yet the status is OK; the caller has to
    // preset it to notice.
    if (!row)
        return TAVIK_OK;
    trace_found(st, row, comp, __func__, __LINE__);
    // A fix-up builds its byte from other registers, and a bit beyond the byte is refused by
    // read_pin: neither is a register byte to keep.
    const bool keepable =
        memo && row->fixup == CPLD_FIXUP_NONE && !(kind_of(row) == pin_kind::bit && row->bit_num > 7);
    if (keepable) {
        for (const cpld_read_memo::entry& e : memo->entries) {
            // The device is part of the key because register indexes repeat between CPLDs. One
            // stored byte serves several pins: 0xA5 answers 1 for bit 0 and 0 for bit 1.
            if (e.dev == dev && e.reg == row->pin_ind) {
                *value = field_of(row, e.byte);
                return TAVIK_OK;
            }
        }
    }
    CHECK_RC(read_pin(st, row, comp, value, __func__));
    if (keepable) {
        cpld_reg_info* reg = nullptr;
        CHECK_RC(reg_of(st->map, row, &reg));
        // read_pin has just put the byte it read into last_val, so this stores that byte without a
        // second transfer.
        memo->entries.push_back({dev, row->pin_ind, reg->last_val});
    }
    return TAVIK_OK;
}

tavik_status cpld_get_bit_val_by_name(i2c_dev* dev, const char* name, uint8_t mode, uint8_t* value) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(name);
    CHECK_PARAM(value);
    TAVIK_TRACE_CPLD("%s(%d) %s search_by=%d\n", __func__, __LINE__, name, mode);
    char led_name[kLedText] = {}, color[kLedText] = {}, level[kLedText] = {};
    // Room for one pin: an LED search that matches two pins of the same LED fails here with
    // TAVIK_EXCEED_PRE_ALLOCATED_MEM.
    led_pin_info leds[1] = {};
    int32_t count = 0;
    const gpio_pin_info* row = nullptr;
    // NC places no condition on the role in a component search.
    CHECK_RC(cpld_search_by(dev, st->map->cmp_pins, st->map, name, mode, NC, led_name, color, level, leds,
                            &count, 1, &row));
    if (!row)
        return TAVIK_OK;
    trace_found(st, row, name, __func__, __LINE__);
    return read_pin(st, row, name, value, nullptr);
}

tavik_status cpld_get_pin_val_by_name(i2c_dev* dev, const char* name, uint8_t* value) {
    return cpld_get_bit_val_by_name(dev, name, CPLD_SEARCH_COMP, value);
}

tavik_status cpld_get_pin_val_by_name_memo(i2c_dev* dev, const char* name, cpld_read_memo* memo,
                                           uint8_t* value) {
    // Tested before the entry checks, which the function called here makes itself.
    if (!memo)
        return cpld_get_pin_val_by_name(dev, name, value);
    CPLD_ENTER(dev, st);
    CHECK_PARAM(name);
    CHECK_PARAM(value);
    const gpio_pin_info* row = nullptr;
    CHECK_RC(search_comp(dev, st, name, NC, &row));
    if (!row)
        return TAVIK_OK;
    // Such rows must not reach the memo: a fix-up's byte is not the register's, and read_pin
    // reports the bad bit number.
    if (row->fixup != CPLD_FIXUP_NONE || (kind_of(row) == pin_kind::bit && row->bit_num > 7))
        return read_pin(st, row, name, value, nullptr);
    for (const cpld_read_memo::entry& e : memo->entries) {
        if (e.dev == dev && e.reg == row->pin_ind) {
            *value = field_of(row, e.byte);
            return TAVIK_OK;
        }
    }
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(st->map, row, &reg));
    uint8_t byte = 0;
    CHECK_RC(bus_read(st, reg, reg->addr, &byte));
    cache(reg, byte);
    // Added after the read has succeeded, so a failed transfer is tried again by the next pin.
    memo->entries.push_back({dev, row->pin_ind, byte});
    *value = field_of(row, byte);
    return TAVIK_OK;
}

tavik_status id_cpld_get_output_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    CHECK_PARAM(value);
    TAVIK_TRACE_CPLD("%s(%d) %s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    CHECK_RC(find_comp(dev, st, comp, NC, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_OK;
    trace_found(st, row, comp, __func__, __LINE__);
    // The level an output drives tells whether it is to be written.
    uint8_t byte = 0, bit = 0;
    // Takes a single bit whatever kind of row it is, and a whole-byte row, with bit number 8, is
    // refused.
    CHECK_RC(read_bit(st, row, &byte, &bit, __func__, true));
    *value = bit;
    return TAVIK_OK;
}

tavik_status id_cpld_get_present(i2c_dev* dev, const char* comp, uint8_t* present) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    CHECK_PARAM(present);
    TAVIK_TRACE_CPLD("%s(%d) dev_name=%s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    // The role keeps out the component's other pins, whose levels mean something else.
    CHECK_RC(find_comp(dev, st, comp, PRESENT, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_OK;
    trace_found(st, row, comp, __func__, __LINE__);
    uint8_t byte = 0, bit = 0;
    CHECK_RC(read_bit(st, row, &byte, &bit, __func__));
    // A seated module pulls its presence line low.
    *present = bit == 0 ? 1 : 0;
    TAVIK_TRACE_CPLD("%s(%d) reg_val=0x%02x value=%d *is_present=%d\n", __func__, __LINE__, byte, bit,
                     *present);
    return TAVIK_OK;
}

tavik_status id_cpld_check_pwr_on(i2c_dev* dev, const char* comp, uint8_t* powered) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    CHECK_PARAM(powered);
    TAVIK_TRACE_CPLD("%s(%d) subsystem_name=%s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    // Asks for the power pin by role, since the component may have a presence or reset pin under
    // the same name.
    CHECK_RC(find_comp(dev, st, comp, PWR_ON, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_OK;
    // The power-on line is active low: a short read would pass for a module switched off, and
    // the power state decides whether the pin is written.
    uint8_t byte = 0, bit = 0;
    CHECK_RC(read_bit(st, row, &byte, &bit, __func__, true));
    *powered = bit == 0 ? 1 : 0;
    // Looked up again for the trace alone; read_bit has already checked that the register exists.
    const cpld_reg_info* reg = reg_at(st->map, row->pin_ind);
    TAVIK_TRACE_CPLD("%s(%d) %s type=%d pin_ind=%0x bit_num=%d addr=%0x pwr_on_p=%d\n", __func__, __LINE__,
                     comp, static_cast<int>(shown_type(st)), row->pin_ind, row->bit_num, reg ? reg->addr : 0,
                     *powered);
    return TAVIK_OK;
}

tavik_status id_cpld_get_pin_by_comp(i2c_dev* dev, const char* comp, const char** pin) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    CHECK_PARAM(pin);
    const gpio_pin_info* row = nullptr;
    // Here an absent pin becomes TAVIK_BAD_PARAMS, unlike in the value readers: the caller would
    // otherwise use a name that was not set.
    CHECK_RC(find_comp(dev, st, comp, NC, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_BAD_PARAMS;
    *pin = row->pin_name;
    // The register in this trace is that of the table's first row, so it can differ from the one
    // of the pin found.
    const gpio_pin_info* first = st->map->cmp_pins;
    const cpld_reg_info* shown = first ? reg_at(st->map, first->cpld_ind) : nullptr;
    if (shown)
        TAVIK_TRACE_CPLD(
            "%s(%d) type=%d reg_name=%s addr=%x is_upd=%d rw_access=%d default=%x comp_name=%s\n", __func__,
            __LINE__, static_cast<int>(shown->reg_type), text(shown->name), shown->addr, shown->is_upd,
            shown->rw_access, shown->reg_def, text(shown->group));
    TAVIK_TRACE_CPLD(
        "%s(%d) name=%s pin_name=%s obj_name=%s cmp_name=%s pin_name=%s pin_ind=%x bit_num=%x cpld_ind=%x "
        "reg_type=%d\n",
        __func__, __LINE__, comp, text(*pin), text(row->obj_name), text(row->cmp_name), text(row->pin_name),
        row->pin_ind, row->bit_num, row->cpld_ind, static_cast<int>(row->type));
    return TAVIK_OK;
}

// The pin's own register row answers: pins of a read-only register are inputs.
tavik_status id_cpld_get_conf_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* direction) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    CHECK_PARAM(direction);
    TAVIK_TRACE_CPLD("%s(%d) comp_name=%s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    CHECK_RC(find_comp(dev, st, comp, NC, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_OK;
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(st->map, row, &reg));
    TAVIK_TRACE_CPLD("%s(%d) %s type=%d pin_ind=%x bit_num=%d addr=%x rw_access=%x\n", __func__, __LINE__,
                     comp, static_cast<int>(shown_type(st)), row->pin_ind, row->bit_num, reg->addr,
                     reg->rw_access);
    // Direction 1 is an input and 0 an output. It comes from the map without a bus read, and an
    // access code above 2 has no direction.
    switch (reg->rw_access) {
    case 0:
        *direction = 1;
        return TAVIK_OK;
    case 1:
    case 2:
        *direction = 0;
        return TAVIK_OK;
    default:
        TAVIK_LOG_E("%s(%d) illegal request for name %s\n", __func__, __LINE__, comp);
        return TAVIK_INT_ERROR;
    }
}

// ---- Driving pins ----

namespace {

// cpld_set_pin_value; `reads` receives the reads of the register that is written back.
tavik_status set_pin_value(cpld_state* cpld, cpld_reg_map* map, const gpio_pin_info* row, uint8_t value,
                           uint8_t mask, write_back_reads* reads) {
    CHECK_PARAM(cpld);
    CHECK_PARAM(map);
    CHECK_PARAM(row);
    // The mask decides what `value` means. For a one-bit write it is the level, 0 or 1; otherwise
    // it is the position of the field, and the mask itself is the code to put there.
    const bool single = mask == kSingleBit;
    if (single && value > 1) {
        TAVIK_LOG_E("%s(%d) bit value of range %d\n", "cpld_set_pin_value", __LINE__, value);
        return TAVIK_INT_ERROR;
    }
    if (!single && value != 0 && value != 4 && value != kByteShift) {
        TAVIK_LOG_E("%s(%d) bit is not valid %d mask=%x\n", "cpld_set_pin_value", __LINE__, value, mask);
        return TAVIK_INT_ERROR;
    }
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(map, row, &reg));
    // Hands the LED fix-up its last virtual byte, as its read returns work_val. Without this line
    // the change would start from an older image.
    reg->work_val = reg->last_val;
    uint8_t image = reg->work_val;
    if (single) {
        if (row->bit_num > 7) {
            TAVIK_LOG_E("%s(%d) bit out of range %d\n", "cpld_set_pin_value", __LINE__, row->bit_num);
            return TAVIK_INT_ERROR;
        }
        // Reads the register anew and does not trust the cached byte, because the other seven bits
        // go back as they are in this image.
        const tavik_status rc = read_write_back_byte(
            [&](uint8_t* b) { return bus_read(cpld, reg, reg->addr, b); }, &image, reads);
        if (unsettled(rc, *reads))
            trace_unsettled(cpld, reg, *reads);
        CHECK_RC(rc);
        // Setting bit 5 in a register that holds 0x0F sends 0x2F; clearing it again sends 0x0F.
        const uint8_t bit = static_cast<uint8_t>(1u << row->bit_num);
        image = static_cast<uint8_t>(value ? (image | bit) : (image & ~bit));
    } else {
        // Without the other nibble as the register holds it, a write would overwrite it with
        // a stale image: a failed read ends here.
        const tavik_status rc = read_to_write_back(cpld, row, reg, &image, reads);
        if (unsettled(rc, *reads))
            trace_unsettled(cpld, reg, *reads);
        CHECK_RC(rc);
        // The target nibble is cleared before the code is put in, or old bits would mix with it.
        // Code 0xD at position 4 turns 0x3A into 0x0A and then 0xDA; at position 0 the result is
        // 0x3D.
        if (value == 0)
            image &= 0xF0;
        else if (value == 4)
            image &= 0x0F;
        if (value != kByteShift)
            image = static_cast<uint8_t>(image | (mask << value));
    }
    reg->work_val = image;
    CHECK_RC(write_through(cpld, row, reg, &image));
    // Reached after a successful write alone, so the cache does not claim a level the chip was not
    // given. With a fix-up this is the virtual byte.
    cache(reg, reg->work_val);
    return TAVIK_OK;
}

}  // namespace

tavik_status cpld_set_pin_value(cpld_state* cpld, cpld_reg_map* map, const gpio_pin_info* row, uint8_t value,
                                uint8_t mask) {
    // The record of reads is dropped here; the default-pin walk calls set_pin_value directly
    // because it prints that record.
    write_back_reads reads;
    return set_pin_value(cpld, map, row, value, mask, &reads);
}

tavik_status id_cpld_set_pin(i2c_dev* dev, const char* name, uint32_t role, uint8_t value) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(name);
    TAVIK_TRACE_CPLD("%s(%d) pin_name=%s value=%d\n", __func__, __LINE__, name, value);
    // The end marker given as a role stands for an LED output.
    if (role == CPLD_PIN_END)
        role = LED_OUT;
    const gpio_pin_info* row = nullptr;
    // Setting a pin that the board does not have succeeds without a write.
    CHECK_RC(find_comp(dev, st, name, role, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_OK;
    TAVIK_TRACE_CPLD("%s(%d) %s obj=%s cmp=%s pin=%s ind=%d bit=%d mask=%x, cpld_ind=%d\n", __func__,
                     __LINE__, name, text(row->obj_name), text(row->cmp_name), text(row->pin_name),
                     row->pin_ind, row->bit_num, row->value, row->cpld_ind);
    if (row->value == kSingleBit)
        return cpld_set_pin_value(st, st->map, row, value, kSingleBit);
    // A colour pin lights its colour when set; clearing it leaves the LED as it is.
    if (value != 1)
        return TAVIK_OK;
    // For a colour row the position goes in as `value` and the colour code as `mask`: a row at 4
    // with value 0xD puts 0xD in the upper nibble.
    return cpld_set_pin_value(st, st->map, row, row->bit_num, row->value);
}

tavik_status id_cpld_susbsytem_set_pin_value(subsystem* subsys, const char* comp, int32_t value) {
    CHECK_PARAM(subsys);
    CHECK_PARAM(comp);
    subsystem_devs_info desc{};
    CHECK_RC(st_get_subsystem_devs_extra_info(subsys, &desc));
    i2c_dev* cpld = nullptr;
    i2c_dev** devs = nullptr;
    int32_t num_devs = 0;
    CHECK_RC(st_get_i2c_devs(subsys, &devs, &num_devs));
    // Stops at the first CPLD of the subsystem; further ones are not considered.
    for (int32_t i = 0; devs && i < num_devs && !cpld; ++i)
        if (devs[i] && id_is_cpld_dev(devs[i]))
            cpld = devs[i];
    // The name serves the messages alone, so a failure to get it is ignored.
    const char* display_name = nullptr;
    (void)st_get_display_name(subsys, &display_name);
    if (!cpld) {
        TAVIK_LOG_E("%s(%d) no cpld found in subsystem %s\n", __func__, __LINE__, text(display_name));
        return TAVIK_UNSUPPORTED_SUBSYS;
    }
    TAVIK_LOG_D("%s %s Cpld device: %s\n", __func__, text(display_name), text(cpld->hier_name));
    // The pins are looked up in the board's first map; the register cache they change is the
    // tree's copy of it.
    CHECK_PARAM(desc.cpld_map1);
    cpld_state* st = state_of(cpld);
    CHECK_PARAM(st);
    cpld_reg_map* tree_map = st_get_tree_cpld_map(subsys, desc.cpld_map1);
    // Without a tree copy of the first map, the map the driver was created with takes its place.
    cpld_reg_map* map = tree_map ? tree_map : st->map;
    CHECK_PARAM(map);
    const gpio_pin_info* row = nullptr;
    // A missing component is an error here, while id_cpld_set_pin passes over it in silence. The
    // search ignores the role and takes the first row of that name.
    CHECK_RC(cpld_get_pin_conv_by_comp(map->cmp_pins, comp, &row));
    if (row->value == kSingleBit)
        return cpld_set_pin_value(st, map, row, static_cast<uint8_t>(value), kSingleBit);
    if (value != 1)
        return TAVIK_OK;
    return cpld_set_pin_value(st, map, row, row->bit_num, row->value);
}

tavik_status id_cpld_up_pwr_on(i2c_dev* dev, const char* comp, uint8_t on) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    TAVIK_TRACE_CPLD("%s(%d) %s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    CHECK_RC(find_comp(dev, st, comp, PWR_ON, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_OK;
    // May be null, which the trace allows for; the write below makes its own check and reports the
    // fault.
    const cpld_reg_info* reg = reg_at(st->map, row->pin_ind);
    TAVIK_TRACE_CPLD("%s(%d) %s type=%d pin_ind=%0x bit_num=%d addr=%0x value=%x\n", __func__, __LINE__, comp,
                     static_cast<int>(shown_type(st)), row->pin_ind, row->bit_num, reg ? reg->addr : 0, on);
    // Active low: powering on drives the line to 0.
    return cpld_set_pin_value(st, st->map, row, on ? 0 : 1, kSingleBit);
}

tavik_status id_cpld_set_out_pin_by_comp(i2c_dev* dev, const char* comp, uint8_t value) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    const char* pin = nullptr;
    const gpio_pin_info* row = nullptr;
    // Searches the table in order and fails for an unknown component, so `row` is set from here
    // on.
    CHECK_RC(cpld_get_pin_by_comp(st->map->cmp_pins, comp, &pin, &row));
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    // Mode 1 asks for a set. The row is passed along, so the pin is not searched again and its
    // name serves as a mere argument check.
    CHECK_RC(cpld_get_set_pin(dev, text(pin), &value, 0, 1, row));
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

namespace {

// The register of a get-or-set: a set (mode 1) writes the byte back with its bit changed.
tavik_status read_for_mode(cpld_state* st, cpld_reg_info* reg, uint8_t addr, uint32_t mode, uint8_t* byte) {
    // A byte that is not going back to the register needs no confirmation, so one read is enough.
    if (mode != 1)
        return bus_read(st, reg, addr, byte);
    write_back_reads reads;
    const tavik_status rc =
        read_write_back_byte([&](uint8_t* b) { return bus_read(st, reg, addr, b); }, byte, &reads);
    if (unsettled(rc, reads))
        trace_unsettled(st, reg, reads);
    return rc;
}

}  // namespace

tavik_status cpld_get_set_pin(i2c_dev* dev, const char* name, uint8_t* value, uint32_t, uint32_t mode,
                              const gpio_pin_info* row) {
    CHECK_PARAM(dev);
    CHECK_PARAM(name);
    CHECK_PARAM(value);
    CHECK_PARAM(row);
    cpld_state* st = state_of(dev);
    CHECK_PARAM(st);
    CHECK_PARAM(st->map);
    TAVIK_TRACE_CPLD("%s(%d) p_map_entry %p\n", __func__, __LINE__, static_cast<const void*>(row));
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(st->map, row, &reg));
    if (row->bit_num > 7) {
        TAVIK_LOG_E("%s(%d) bit out of range %d\n", __func__, __LINE__, row->bit_num);
        return TAVIK_INT_ERROR;
    }
    uint8_t byte = 0;
    // Both modes read first; a set needs the other seven bits of the register for the byte it
    // writes.
    CHECK_RC(read_for_mode(st, reg, reg->addr, mode, &byte));
    cache(reg, byte);
    const uint8_t bit = static_cast<uint8_t>(1u << row->bit_num);
    if (mode == 1) {
        TAVIK_TRACE_CPLD("%s(%d) SET: val=%x bit=%x\n", __func__, __LINE__, *value, row->bit_num);
        // A level above 1 would shift into the neighbouring bits. It is refused after the read but
        // before the write, so the register is unchanged.
        if (*value > 1)
            return TAVIK_BAD_PARAMS;
        // With 0x81 in the register, setting bit 2 writes 0x85.
        byte = static_cast<uint8_t>((byte & ~bit) | (*value << row->bit_num));
        CHECK_RC(bus_write(st, reg->addr, byte));
        cache(reg, byte);
    } else if (mode == 0) {
        TAVIK_TRACE_CPLD("%s(%d) GET: val=%x\n", __func__, __LINE__, byte & bit);
    } else {
        TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
        return TAVIK_BAD_PARAMS;
    }
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

tavik_status cpld_get_set_pin_fast(i2c_dev* dev, uint32_t, uint32_t mode, uint8_t index, uint8_t bit_num,
                                   uint8_t addr, uint8_t* value) {
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    cpld_state* st = state_of(dev);
    CHECK_PARAM(st);
    CHECK_PARAM(value);
    // The cache belongs to this row while the transfers use `addr`, so the caller has to pass an
    // index and an address of the same register.
    cpld_reg_info* reg = reg_at(st->map, index);
    CHECK_PARAM(reg);
    if (bit_num > 7) {
        TAVIK_LOG_E("%s(%d) bit out of range %d\n", __func__, __LINE__, bit_num);
        return TAVIK_INT_ERROR;
    }
    const uint8_t bit = static_cast<uint8_t>(1u << bit_num);
    // A set is skipped if the cached bit already has the wanted level, which saves the transfers.
    // It needs is_upd, since last_val means nothing before a first transfer, and a level above 1
    // matches no bit and goes on to be refused.
    if (mode == 1 && reg->is_upd && ((reg->last_val >> bit_num) & 1) == *value) {
        // A cached 0xFF may be a read the CPLD cut short: it leaves the set out only when the chip
        // says so again (write_back.h).
        uint8_t cached = reg->last_val;
        write_back_reads reads;
        const tavik_status rc = settle_write_back_byte(
            &cached, [&](uint8_t* b) { return bus_read(st, reg, addr, b); }, &reads);
        if (unsettled(rc, reads))
            trace_unsettled(st, reg, reads);
        CHECK_RC(rc);
        cache(reg, cached);
        // Compared again because the confirming read can bring another byte than the cached one;
        // if the bit differs, the normal set follows.
        if (((cached >> bit_num) & 1) == *value)
            return TAVIK_OK;
    }
    uint8_t byte = 0;
    // The cache does not stand in for this read: the other bits may have changed since it was
    // filled.
    CHECK_RC(read_for_mode(st, reg, addr, mode, &byte));
    cache(reg, byte);
    TAVIK_TRACE_CPLD("%s(%d) %x %x %x %x %x %x %x %x\n", __func__, __LINE__, (byte >> 7) & 1, (byte >> 6) & 1,
                     (byte >> 5) & 1, (byte >> 4) & 1, (byte >> 3) & 1, (byte >> 2) & 1, (byte >> 1) & 1,
                     byte & 1);
    if (mode == 1) {
        TAVIK_TRACE_CPLD("%s(%d) SET: val=%x bit=%x\n", __func__, __LINE__, *value, bit_num);
        if (*value > 1)
            return TAVIK_BAD_PARAMS;
        byte = static_cast<uint8_t>((byte & ~bit) | (*value << bit_num));
        CHECK_RC(bus_write(st, addr, byte));
        // Replaces the byte cached after the read, so that the next set of the same level can be
        // left out.
        cache(reg, byte);
    } else if (mode == 0) {
        TAVIK_TRACE_CPLD("%s(%d) GET: val=%x reg_val=%x bit_num=%x\n", __func__, __LINE__, byte & bit, byte,
                         bit_num);
    } else {
        TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
        return TAVIK_BAD_PARAMS;
    }
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

tavik_status id_cpld_up_led_pins(i2c_dev* dev, const char* led, led_pin_info* pins, int32_t* count,
                                 uint32_t role, uint32_t capacity) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(led);
    CHECK_PARAM(pins);
    CHECK_PARAM(count);
    uint32_t reg_type = 0;
    uint8_t access = 0;
    tavik_status rc = cpld_convert_pin_type_to_reg_type_and_access(role, &reg_type, &access);
    // Traced before the status is checked, so that a refused role still shows in the log.
    TAVIK_TRACE_CPLD("%s(%d) pin_type=%d converted to reg_type=%d rw_access=%d\n", __func__, __LINE__,
                     static_cast<int>(role), static_cast<int>(reg_type), access);
    CHECK_RC(rc);
    *count = 0;
    char led_name[kLedText] = {}, color[kLedText] = {}, level[kLedText] = {};
    const gpio_pin_info* row = nullptr;
    // The search gets the register type and not the role. A role whose register type is no LED
    // type finds no rows, and the call returns OK with a count of 0.
    CHECK_RC(cpld_search_by(dev, st->map->cmp_pins, st->map, led, CPLD_SEARCH_LED, reg_type, led_name, color,
                            level, pins, count, capacity, &row));
    if (!row) {
        TAVIK_TRACE_CPLD("%s(%d) not found p_entry=%p\n", __func__, __LINE__, static_cast<const void*>(row));
        return TAVIK_OK;
    }
    TAVIK_TRACE_CPLD(
        "%s(%d) pin cntr=%d cmp_name=%s hw_dev=%p led_name=%s color=%s bit_status=%s num_of_pin=%d\n",
        __func__, __LINE__, *count, text(row->cmp_name), static_cast<void*>(dev), led_name, color, level,
        *count);
    TAVIK_TRACE_CPLD("%s(%d) pin cntr=%d\n", __func__, __LINE__, *count);
    return TAVIK_OK;
}

namespace {

// A default pin that is not set because its register's reads did not settle: the open does not
// look at the walk's status, so the line is printed whatever the debug level.
void say_default_pins_failed(const cpld_state* st, const cpld_reg_info* reg, const write_back_reads& reads) {
    char shown[64];
    printf("-E- tavik: ");
    // Prefers the device's place in the tree and falls back on the map's name when there is none.
    const char* cpld = st->dev && st->dev->hier_name ? st->dev->hier_name : st->map->name;
    printf("Failed to set the default pins of %s: register %s (0x%02x) %s\n", text(cpld), text(reg->name),
           reg->addr, write_back_reads_text(reads, shown, sizeof shown));
}

// Reads a general-purpose row's register and caches it. The byte goes back to the register with
// the default pins' levels in it: it is read as write_back.h says.
tavik_status read_default_reg(cpld_state* st, const gpio_pin_info* row, uint8_t* byte) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(st->map, row, &reg));
    write_back_reads reads;
    // A local byte, so that *byte changes only once the read is known to be good.
    uint8_t read = 0;
    const tavik_status rc = read_to_write_back(st, row, reg, &read, &reads);
    if (unsettled(rc, reads))
        say_default_pins_failed(st, reg, reads);
    CHECK_RC(rc);
    *byte = read;
    cache(reg, read);
    return TAVIK_OK;
}

// A default-pin row that the write primitive sets.
tavik_status set_default_row(cpld_state* st, const gpio_pin_info* row) {
    write_back_reads reads;
    // The fixed mask makes this a one-bit write with the row's `value` as level, so a row with a
    // value above 1 is refused by the range check.
    const tavik_status rc = set_pin_value(st, st->map, row, row->value, kSingleBit, &reads);
    if (unsettled(rc, reads))
        say_default_pins_failed(st, reg_at(st->map, row->pin_ind), reads);
    return rc;
}

// A default-pin row that sets one plain bit of its register: no fix-up, a bit inside the
// byte and a level of 0 or 1. Any other row goes through the write primitive, which reports it.
bool plain_default_bit(const gpio_pin_info* row) {
    // These conditions are what allows apply_default_rows to change the byte itself. A shift
    // beyond bit 7 or a level above 1 would damage the image, and a fix-up's byte is not the
    // register's.
    return row->fixup == CPLD_FIXUP_NONE && row->bit_num <= 7 && row->value <= 1;
}

// Register bytes this walk has read or written itself, by register row: while nothing else
// wrote the register, its byte is known without reading it again.
using known_bytes = std::array<std::optional<uint8_t>, 256>;

// Applies the default-pin rows in table order. Plain bits that follow each other on one
// register take one write of the byte, read once or, with `known` given, taken from it when
// this walk already holds it; other rows go through the write primitive (without `known`,
// after a read of their register). `trace` prints a row's line with its number.
template <class Trace>
tavik_status apply_default_rows(cpld_state* st, const gpio_pin_info* rows, known_bytes* known, Trace trace) {
    // Numbers rows, not runs, so the traced number is the row's position in the table.
    int index = 0;
    for (const gpio_pin_info* r = rows; r && !table_ended(r);) {
        // A run has at least its own row, which guarantees that the walk moves on.
        const gpio_pin_info* run_end = r + 1;
        if (plain_default_bit(r)) {
            // The end of the table is tested first, since the fields of the closing row mean
            // nothing. Rows on registers 3, 3, 3, 5, 3 make three runs: the last row does not join
            // the first three, as the table order must hold.
            while (!table_ended(run_end) && plain_default_bit(run_end) && run_end->pin_ind == r->pin_ind)
                ++run_end;
        }
        for (const gpio_pin_info* p = r; p != run_end; ++p, ++index)
            trace(index, p);
        std::optional<uint8_t>* held = known ? &(*known)[r->pin_ind] : nullptr;
        uint8_t byte = 0;
        if (!plain_default_bit(r)) {
            // The write primitive reads the register itself.
            if (held)
                held->reset();
            else
                CHECK_RC(read_default_reg(st, r, &byte));
            // A failure ends the walk; the rows before it stay applied and those after it are not
            // tried.
            CHECK_RC(set_default_row(st, r));
        } else {
            if (held && *held)
                byte = **held;
            else
                CHECK_RC(read_default_reg(st, r, &byte));
            // The pins of one register take their levels in one write of the byte: each further
            // pin would only read back the byte the previous one wrote.
            for (const gpio_pin_info* p = r; p != run_end; ++p) {
                // With 0xF0 in the register, a run of bit 0 to 1 and bit 4 to 0 writes 0xE1 once.
                // If two rows of a run name the same bit, the later one wins.
                const uint8_t bit = static_cast<uint8_t>(1u << p->bit_num);
                byte = static_cast<uint8_t>(p->value ? (byte | bit) : (byte & ~bit));
            }
            // Not null here: the byte came from read_default_reg, now or earlier in the walk, and
            // that has already resolved the register through reg_of.
            cpld_reg_info* reg = reg_at(st->map, r->pin_ind);
            reg->work_val = byte;
            // Written even if no bit has changed, so the register is given its defaults
            // explicitly.
            CHECK_RC(bus_write(st, reg->addr, byte));
            cache(reg, byte);
            // Recorded after the write succeeded, so a later run on this register can start from
            // it without a read.
            if (held)
                *held = byte;
        }
        r = run_end;
    }
    return TAVIK_OK;
}

// The caller owns `known` and may hand in bytes it has already read; the rows are then applied
// without reading those registers again.
tavik_status set_general_purpose_regs(cpld_state* cpld, known_bytes* known) {
    CHECK_PARAM(cpld);
    CHECK_PARAM(cpld->map);
    return apply_default_rows(cpld, cpld->map->gp_pins, known, [](int index, const gpio_pin_info* r) {
        TAVIK_TRACE_CPLD(
            "%s(%d) ind=%d obj_name=%s cmp_name=%s pin_name=%s pin_ind=%x bit_num=%x cpld_ind=%x "
            "p_entry=%p\n",
            "cpld_set_general_purpose_regs", __LINE__, index, text(r->obj_name), text(r->cmp_name),
            text(r->pin_name), r->pin_ind, r->bit_num, r->cpld_ind, static_cast<const void*>(r));
    });
}

}  // namespace

tavik_status cpld_set_general_purpose_regs(cpld_state* cpld) {
    // Starts empty, so a register is read when its first plain run comes up.
    known_bytes known;
    return set_general_purpose_regs(cpld, &known);
}

tavik_status id_cpld_set_default_pins(i2c_dev* dev, const void* context) {
    CPLD_ENTER(dev, st);
    // Checked for null and not used otherwise; the rows come from the driver's own map.
    CHECK_PARAM(context);
    TAVIK_TRACE_CPLD(
        "%s(%d) dev name %s reg num=%d in bus = %d hw dev name = %s addr width = %d addr = %x hw_dev=%p "
        "extra = "
        "%p\n",
        __func__, __LINE__, text(st->map->name), st->map->num_regs, st->map->bus, dev_name(dev), dev->width,
        dev->dev_info.slave_addr, static_cast<void*>(dev), static_cast<void*>(st));
    // Each register is read once for the comparison with its default; the writes that follow
    // start from these bytes, as nothing but this walk writes the registers in between.
    known_bytes known;
    for (const gpio_pin_info* r = st->map->gp_pins; r && !table_ended(r); ++r) {
        uint8_t byte = 0;
        // A fix-up row is read again each time, because its byte is the virtual one and must not
        // stand for the register in the pass that follows.
        if (r->fixup == CPLD_FIXUP_NONE && known[r->pin_ind]) {
            byte = *known[r->pin_ind];
        } else {
            CHECK_RC(read_default_reg(st, r, &byte));
            if (r->fixup == CPLD_FIXUP_NONE)
                known[r->pin_ind] = byte;
        }
        // Resolved without a test, as the byte can be there only if read_default_reg found the
        // register.
        const cpld_reg_info* reg = reg_at(st->map, r->pin_ind);
        TAVIK_TRACE_CPLD(
            "%s(%d) obj_name=%s cmp_name=%s pin_name=%s pin_ind=%x bit_num=%x cpld_ind=%x def_val=%x "
            "reg_val=%x\n",
            __func__, __LINE__, text(r->obj_name), text(r->cmp_name), text(r->pin_name), r->pin_ind,
            r->bit_num, r->cpld_ind, reg->reg_def, byte);
        // A difference from the default is traced and is no error; the pass below sets the pins
        // either way.
        if (byte != reg->reg_def)
            TAVIK_TRACE_CPLD("reg_val %x isn't equal to default %x\n", byte, reg->reg_def);
    }
    CHECK_RC(set_general_purpose_regs(st, &known));
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

tavik_status id_cpld_dev_set_default_pins(i2c_dev* dev, const gpio_pin_info* rows) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(rows);
    TAVIK_TRACE_CPLD("%s(%d) hw dev name = %s addr width = %d addr = %x hw_dev=%p extra = %p\n", __func__,
                     __LINE__, dev_name(dev), dev->width, dev->dev_info.slave_addr, static_cast<void*>(dev),
                     static_cast<void*>(st));
    // Without `known` each run reads its register anew, even if an earlier run of this walk wrote
    // it. The rows come from the caller but their register numbers refer to this device's map.
    CHECK_RC(apply_default_rows(st, rows, nullptr, [](int index, const gpio_pin_info* p) {
        TAVIK_TRACE_CPLD(
            "%s(%d) ind=%d obj_name=%s cmp_name=%s pin_name=%s pin_ind=%x bit_num=%x cpld_ind=%x "
            "bit_mask=%x p_entry=%p\n",
            "id_cpld_dev_set_default_pins", __LINE__, index, text(p->obj_name), text(p->cmp_name),
            text(p->pin_name), p->pin_ind, p->bit_num, p->cpld_ind, p->value, static_cast<const void*>(p));
    }));
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

// Shows two supplies on one LED. Each supply has a nibble in a virtual byte that exists only in
// the driver, and the register's upper nibble gets the worse of the two states. A write returns
// TAVIK_ERROR if the register cannot be read or written.
tavik_status cpld_led_wardel_fixup(cpld_state* cpld, const gpio_pin_info* row, uint8_t mode, uint8_t* byte) {
    CHECK_PARAM(cpld);
    CHECK_PARAM(row);
    CHECK_PARAM(byte);
    cpld_reg_info* reg = nullptr;
    CHECK_RC(reg_of(cpld->map, row, &reg));
    // A read makes no transfer: it returns the virtual byte that set_pin_value has loaded into
    // work_val.
    if (mode == kFixupRead) {
        TAVIK_TRACE_CPLD("%s(%d) read mask=%x addr=%x obj=%s pin=%s comp=%s\n", __func__, __LINE__,
                         reg->work_val, reg->addr, text(row->obj_name), text(row->pin_name),
                         text(row->cmp_name));
        *byte = reg->work_val;
        return TAVIK_OK;
    }
    // The virtual byte keeps the codes as set; the image in reg_def keeps what the LED shows
    // for each supply, where "off" shows as green.
    uint8_t v = *byte;
    // Just the nibble of the supply being set gets the green substitute. An "off" for the upper
    // one, byte 0x0D, gives v = 0xDD.
    if (row->bit_num == 4) {
        if ((v >> 4) == 0)
            v |= kLedGreen << 4;
        reg->reg_def = static_cast<uint8_t>((reg->reg_def & 0x0F) | v);
    } else if (row->bit_num == 0) {
        if ((v & 0x0F) == 0)
            v |= kLedGreen;
        reg->reg_def = static_cast<uint8_t>((reg->reg_def & 0xF0) | v);
    }
    // Keeps the byte without the substitute, so that the next change starts from the codes as they
    // were set.
    reg->last_val = *byte;
    TAVIK_TRACE_CPLD("%s(%d) write mask=%x addr=%x obj=%s pin=%s comp=%s bit_num=%d val=%x reg_def=%x\n",
                     __func__, __LINE__, reg->work_val, reg->addr, text(row->obj_name), text(row->pin_name),
                     text(row->cmp_name), row->bit_num, v, reg->reg_def);
    const uint8_t lnib = reg->reg_def & 0x0F;
    const uint8_t hnib = reg->reg_def >> 4;
    // Lower codes are the more severe states: red, then yellow, then green.
    const uint8_t code = std::min(lnib, hnib);
    // Read with com_bus_read and a start value of 0. bus_read would start from last_val, which
    // holds the virtual byte at this point and not the register's.
    uint8_t real = 0;
    write_back_reads reads;
    tavik_status rc = read_write_back_byte(
        [&](uint8_t* b) {
            return com_bus_read(cpld->dev, nullptr, reg->addr, b, 1, cpld->slave, kOffsetWidth);
        },
        &real, &reads);
    // Traced here because the caller receives a plain TAVIK_ERROR, from which it cannot tell that
    // the reads did not settle.
    if (unsettled(rc, reads))
        trace_unsettled(cpld, reg, reads);
    TAVIK_TRACE_CPLD(
        "%s(%d) read real_mask=%x addr=%x lnib=%x hnib=%x nib=%x real_nib=%x write %x %x rc=%d\n", __func__,
        __LINE__, real, reg->addr, lnib, hnib, code, real >> 4, real & 0x0F, code << 4, rc);
    // Without the register's other LED a write would change it: nothing is written.
    if (rc != TAVIK_OK)
        return TAVIK_ERROR;
    // Writes only when the shown state changes. The lower nibble is taken from the register: code
    // 5 over 0xD2 writes 0x52.
    if ((real >> 4) != code) {
        const uint8_t out = static_cast<uint8_t>((code << 4) | (real & 0x0F));
        rc = bus_write(cpld, reg->addr, out);
        TAVIK_TRACE_CPLD("%s(%d) write real_mask=%x addr=%x rc=%d\n", __func__, __LINE__, out, reg->addr, rc);
        if (rc != TAVIK_OK)
            return TAVIK_ERROR;
    }
    return TAVIK_OK;
}

// ---- Operations that only trace ----

tavik_status id_cpld_init_pin(i2c_dev* dev, const char* pin) {
    // The entry checks still apply to this group where CPLD_ENTER is used: a device without a
    // state or map is refused, although nothing else is done with it.
    CPLD_ENTER(dev, st);
    (void)st;
    TAVIK_TRACE_CPLD("%s(%d) pin_name=%s\n", __func__, __LINE__, text(pin));
    return TAVIK_OK;
}

tavik_status id_cpld_up_out(i2c_dev* dev, uint8_t on) {
    CPLD_ENTER(dev, st);
    (void)st;
    TAVIK_TRACE_CPLD("%s(%d) val=%x\n", __func__, __LINE__, on);
    return TAVIK_OK;
}

tavik_status id_cpld_config_input_pin_by_comp(i2c_dev* dev, const char* comp) {
    CPLD_ENTER(dev, st);
    (void)st;
    TAVIK_TRACE_CPLD("%s(%d) comp_name=%s\n", __func__, __LINE__, text(comp));
    return TAVIK_OK;
}

// The output parameter has no name because it is not written; a caller gets TAVIK_OK with its own
// byte unchanged.
tavik_status id_cpld_get_pin_val_by_comp_and_type(i2c_dev* dev, const char* comp, uint32_t role, uint8_t*) {
    CPLD_ENTER(dev, st);
    (void)st;
    TAVIK_TRACE_CPLD("%s(%d) comp_name=%s type=%d\n", __func__, __LINE__, text(comp), static_cast<int>(role));
    return TAVIK_OK;
}

// None of the three outputs is filled, so the caller's initial values are what it sees after
// TAVIK_OK.
tavik_status id_cpld_get_all_int_comp_info(i2c_dev* dev, gpio_int_comp*, uint8_t*, uint8_t*) {
    CPLD_ENTER(dev, st);
    (void)st;
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

tavik_status id_cpld_get_slot_num(i2c_dev* dev, uint8_t*) {
    CPLD_ENTER(dev, st);
    (void)st;
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

// The mask is left as the caller set it, so a caller should start it from a defined value.
tavik_status id_cpld_get_int_mask(i2c_dev* dev, uint32_t role, const char* comp, uint32_t*) {
    CPLD_ENTER(dev, st);
    (void)st;
    TAVIK_TRACE_CPLD("%s(%d) type=%d comp_name=%s\n", __func__, __LINE__, static_cast<int>(role), text(comp));
    return TAVIK_OK;
}

tavik_status id_cpld_find_comp_with_type(i2c_dev* dev, const char* comp, uint32_t) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    TAVIK_TRACE_CPLD("%s(%d) dev_name=%s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    // The requested role is ignored and NC is searched. The result shows in the trace alone: found
    // or not, the status is TAVIK_OK.
    CHECK_RC(find_comp(dev, st, comp, NC, __func__, __LINE__, &row));
    if (!row)
        return TAVIK_OK;
    trace_found(st, row, comp, __func__, __LINE__);
    return TAVIK_OK;
}

tavik_status id_cpld_find_pwr_pin(i2c_dev* dev, const char* comp) {
    CPLD_ENTER(dev, st);
    CHECK_PARAM(comp);
    TAVIK_TRACE_CPLD("%s(%d) subsystem_name=%s\n", __func__, __LINE__, comp);
    const gpio_pin_info* row = nullptr;
    // Calls search_comp directly, so unlike the function above it leaves no "not found" line for a
    // missing power pin.
    CHECK_RC(search_comp(dev, st, comp, PWR_ON, &row));
    if (row)
        trace_found(st, row, comp, __func__, __LINE__);
    return TAVIK_OK;
}

// Makes no check of the device, so this succeeds even for a null one.
tavik_status id_cpld_set_pin_conf(i2c_dev*, const char* name, uint8_t) {
    TAVIK_TRACE_CPLD("%s(%d) %s\n", __func__, __LINE__, text(name));
    return TAVIK_OK;
}

// Leaves the bytes cached in the register rows as they are.
tavik_status id_cpld_update_int_cache(i2c_dev*) {
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}

// Clears nothing, so last_val and is_upd keep their values and a later fast set still compares
// with them.
tavik_status id_cpld_clean_input_cashe(i2c_dev*) {
    TAVIK_TRACE_CPLD("%s(%d)\n", __func__, __LINE__);
    return TAVIK_OK;
}
