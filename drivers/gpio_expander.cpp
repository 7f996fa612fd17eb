/*
 * Drives PCA9505, PCA9555 and MCP23017 I/O expanders through a cache of their port registers. A
 * pin table ties pin names, roles and components to bits; walk validates and searches it, and
 * small helpers move bytes between cache and chip. In a cache entry, is_updated at 0 means stale
 * or waiting to be written, changed holds the bits set here since the last read, and unsettled
 * marks a 0xFF read that needs confirming before it is written back. gp9505_create only fills
 * memory; gp9505_init then writes the table's defaults to the chip.
 */
#include "drivers/gpio_expander.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "drivers/cpld.h"
#include "drivers/led_info.h"
#include "tree/catalogue.h"
#include "tree/st_device_services.h"

namespace {

constexpr uint8_t kOffsetWidth = 1;
// Port 1's pull-up register follows at 0x0D, so the port number can be added to this base.
constexpr uint8_t kMcpPullupA = 0x0C;
constexpr uint8_t kAllOnes = 0xFF;

const char* const kKindNames[GPIO_REG_KINDS] = {"input", "output", "p_inv", "io_conf", "mask"};

// Base registers per kind. The PCA9505 ones carry the chip's auto-increment bit, so a block
// read walks the five ports of a bank.
// clang-format off
constexpr uint8_t kBase9505[GPIO_REG_KINDS] = {0x80, 0x88, 0x90, 0x98, 0xA0};
// The last 0x00 only fills the mask slot: base_reg refuses that kind for a PCA9555 before the
// table is read.
constexpr uint8_t kBase9555[GPIO_REG_KINDS] = {0x00, 0x02, 0x04, 0x06, 0x00};
// The two ports of a kind sit side by side, so base plus port is the register: input port 1 is
// 0x12 + 1 = 0x13.
constexpr uint8_t kBase23017[GPIO_REG_KINDS] = {0x12, 0x14, 0x02, 0x00, 0x04};
// clang-format on

enum cache_mode { CACHE_INIT = 0, CACHE_PRINT = 1, CACHE_WRITE = 2, CACHE_READ = 3, CACHE_FIRST_WRITE = 4 };

// Types other than PCA9505 count as two-port chips. gp9505_create refuses unknown types, so only
// the PCA9555 and MCP23017 get here with 2.
int num_ports(const gpio_state* g) {
    return g->type == PCA9505 ? 5 : 2;
}

bool has_mask(const gpio_state* g) {
    return g->type == PCA9505 || g->type == MCP23017;
}

// The ZM127 board wires its expander so that single-register accesses must go without the
// auto-increment bit, and its port-1 inputs are read back from the port-1 output register.
bool is_zm127(const gpio_state* g) {
    uint32_t type = 0;
    if (g->dev == nullptr || g->dev->parent_subsystem == nullptr)
        return false;
    // A failed type look-up counts as not being a ZM127, so the ordinary register addressing is
    // used.
    if (st_get_subsystem_type(g->dev->parent_subsystem, &type) != TAVIK_OK)
        return false;
    return type == SUBSYS_ZM127;
}

// Gives the register of port 0; callers add the port. *reg is left unwritten when the kind is
// refused.
tavik_status base_reg(const gpio_state* g, uint32_t kind, uint8_t* reg) {
    if (kind >= GPIO_REG_KINDS) {
        TAVIK_LOG_E("unsupported reg type: %d\n", static_cast<int>(kind));
        return TAVIK_INT_ERROR;
    }
    if (g->type == PCA9505) {
        *reg = kBase9505[kind];
    } else if (g->type == MCP23017) {
        *reg = kBase23017[kind];
    } else {
        if (kind == GPIO_REG_MASK) {
            TAVIK_LOG_E("RT_MASK is not supported on GPIO9555\n");
            return TAVIK_INT_ERROR;
        }
        *reg = kBase9555[kind];
    }
    return TAVIK_OK;
}

// On a ZM127 bit 7 is dropped, so 0x88 becomes 0x08. Block reads must not pass through here,
// because they need the auto-increment bit.
uint8_t single_reg(const gpio_state* g, uint8_t reg) {
    return is_zm127(g) ? static_cast<uint8_t>(reg & 0x7F) : reg;
}

// Uses reg exactly as given, unlike write_byte, so callers that read a single register apply
// single_reg first.
tavik_status read_byte(gpio_state* g, uint8_t reg, uint8_t* out) {
    return com_bus_read(g->dev, g->mfile, reg, out, 1, g->slave, kOffsetWidth);
}

// Applies single_reg itself; callers pass base plus port.
tavik_status write_byte(gpio_state* g, uint8_t reg, uint8_t value) {
    return com_bus_write(g->dev, g->mfile, single_reg(g, reg), &value, 1, g->slave, kOffsetWidth);
}

// The image as a read left it: every bit the chip's.
void took_read(gpio_cache_entry& e, uint8_t byte) {
    e.value = byte;
    e.is_updated = 1;
    // 0xFF is the one value that is not taken at face value; settle_entry has to confirm it before
    // a write-back.
    e.unsettled = byte == kAllOnes ? 1 : 0;
    // Bits set in the image but not yet written are lost here, so code that collects several
    // changes must read first and set bits afterwards.
    e.changed = 0;
}

// One register from the chip; the kind's cache entry follows it. A dry run answers a read
// without data: the cached byte stands for the register.
tavik_status get_reg_val(gpio_state* g, uint8_t* out, uint32_t kind, int port) {
    uint8_t reg = 0;
    CHECK_RC(base_reg(g, kind, &reg));
    uint8_t byte = g->cache[kind][port].value;
    tavik_status rc = read_byte(g, single_reg(g, static_cast<uint8_t>(reg + port)), &byte);
    // On failure neither the cache entry nor *out is touched, so the last good image survives.
    if (rc != TAVIK_OK) {
        TAVIK_LOG_D("get_reg_val: Failed in read\n");
        return rc;
    }
    took_read(g->cache[kind][port], byte);
    *out = byte;
    return TAVIK_OK;
}

// An image read as 0xFF is read again before it goes back (write_back.h); a confirmed register
// keeps the bits this driver set in the image since the read. A register whose reads do not
// settle answers TAVIK_CR_ERROR and is noted in the state for the default pins' failure line.
tavik_status settle_entry(gpio_state* g, uint32_t kind, int port) {
    gpio_cache_entry& e = g->cache[kind][port];
    // Entries whose last read was not 0xFF, or that were written since, need no further bus
    // traffic.
    if (!e.unsettled)
        return TAVIK_OK;
    uint8_t reg = 0;
    CHECK_RC(base_reg(g, kind, &reg));
    reg = single_reg(g, static_cast<uint8_t>(reg + port));
    uint8_t byte = kAllOnes;
    write_back_reads reads;
    const tavik_status rc = settle_write_back_byte(
        &byte,
        [&](uint8_t* b) {
            // A dry run answers without data: the byte stands for the register.
            *b = kAllOnes;
            return read_byte(g, reg, b);
        },
        &reads);
    // The three reads are kept so that default_pins_step can print them once the error has
    // travelled up to it.
    if (rc == TAVIK_CR_ERROR && reads.count == 3) {
        g->unsettled_reg = reg;
        g->unsettled_reads = reads;
        char shown[64];
        TAVIK_LOG_D("GPIO register 0x%02x %s\n", reg, write_back_reads_text(reads, shown, sizeof shown));
    }
    CHECK_RC(rc);
    // Bits set here win, and the rest come from the confirmed byte. With changed 0x01, a held
    // value of 0xFE and a confirmed byte of 0xF3, the result is 0xF2.
    e.value = static_cast<uint8_t>((byte & ~e.changed) | (e.value & e.changed));
    e.unsettled = 0;
    return TAVIK_OK;
}

// Sends one cached byte to the chip, confirming it first if it may rest on a doubtful read. Other
// bits of the port go out with it, so the image has to be right for the whole port, not just for
// the pin that changed.
tavik_status write_entry(gpio_state* g, uint32_t kind, int port) {
    uint8_t reg = 0;
    CHECK_RC(base_reg(g, kind, &reg));
    gpio_cache_entry& e = g->cache[kind][port];
    // An image this driver set in every bit holds nothing of a read.
    if (e.changed != kAllOnes)
        CHECK_RC(settle_entry(g, kind, port));
    CHECK_RC(write_byte(g, static_cast<uint8_t>(reg + port), e.value));
    // The flags are settled only after the chip took the byte. If the write fails, changed keeps
    // its bits and a pending entry stays pending.
    e.is_updated = 1;
    e.unsettled = 0;
    e.changed = 0;
    return TAVIK_OK;
}

// Reads all ports of a kind in one block transfer. The chip has to advance the register by itself,
// which is why the base register is used without single_reg.
tavik_status read_all_for_kind(gpio_state* g, uint32_t kind) {
    if (kind == GPIO_REG_MASK && !has_mask(g))
        return TAVIK_OK;
    uint8_t reg = 0;
    CHECK_RC(base_reg(g, kind, &reg));
    uint8_t bytes[GPIO_MAX_PORTS] = {};
    const int ports = num_ports(g);
    // The buffer starts from the cached bytes, so a dry run that delivers no data leaves the
    // values as they were.
    for (int p = 0; p < ports; ++p)
        bytes[p] = g->cache[kind][p].value;
    // The cache is updated only after the whole block arrived; a failed transfer leaves every
    // port's entry alone.
    CHECK_RC(com_bus_read(g->dev, g->mfile, reg, bytes, ports, g->slave, kOffsetWidth));
    for (int p = 0; p < ports; ++p)
        took_read(g->cache[kind][p], bytes[p]);
    return TAVIK_OK;
}

tavik_status read_all_regs(gpio_state* g) {
    for (uint32_t k = 0; k < GPIO_REG_KINDS; ++k)
        CHECK_RC(read_all_for_kind(g, k));
    return TAVIK_OK;
}

// Applies one mode to every port of a kind and stops at the first failure, so earlier ports may
// already be written while later ones are not. A mask request on a chip without mask registers
// succeeds and does nothing.
tavik_status access_cache_reg(gpio_state* g, int mode, uint32_t kind) {
    if (kind == GPIO_REG_MASK && !has_mask(g))
        return TAVIK_OK;
    // Input and polarity inversion are left out of CACHE_WRITE, even when their entries are marked
    // stale.
    const bool writable = kind == GPIO_REG_OUTPUT || kind == GPIO_REG_IO_CONF || kind == GPIO_REG_MASK;
    for (int p = 0; p < num_ports(g); ++p) {
        gpio_cache_entry& e = g->cache[kind][p];
        switch (mode) {
        case CACHE_INIT:
            // These are starting images, not chip contents: direction bits begin at 1, which is
            // input, and output levels at 0. is_updated at 0 makes the writable kinds candidates
            // for the next CACHE_WRITE.
            e.value = (kind == GPIO_REG_OUTPUT || kind == GPIO_REG_P_INV) ? 0x00 : 0xFF;
            e.is_updated = 0;
            e.unsettled = 0;
            e.changed = 0;
            break;
        case CACHE_PRINT:
            TAVIK_LOG_D("%s%d = %#x: is_updated: %d\n", kKindNames[kind], p, e.value, e.is_updated);
            break;
        case CACHE_WRITE:
            if (writable && e.is_updated == 0)
                CHECK_RC(write_entry(g, kind, p));
            break;
        case CACHE_READ: {
            uint8_t byte = 0;
            // The byte itself is not needed; get_reg_val is called because it refreshes the cache
            // entry.
            CHECK_RC(get_reg_val(g, &byte, kind, p));
            break;
        }
        case CACHE_FIRST_WRITE:
            // After a power loss only the ports whose direction is still pending get their
            // levels back: a port that was never touched keeps what the chip holds.
            if (kind == GPIO_REG_IO_CONF && e.is_updated == 0)
                CHECK_RC(write_entry(g, kind, p));
            else if (kind == GPIO_REG_OUTPUT && e.is_updated == 0 &&
                     g->cache[GPIO_REG_IO_CONF][p].is_updated == 0)
                CHECK_RC(write_entry(g, kind, p));
            break;
        default:
            TAVIK_LOG_E("unsupported cache access type: %d\n", mode);
            return TAVIK_INT_ERROR;
        }
    }
    return TAVIK_OK;
}

tavik_status access_cache(gpio_state* g, int mode) {
    // Kinds go in table order: input, output, p_inv, io_conf, mask. A CACHE_WRITE pass therefore
    // sends output levels before directions, and a pin that becomes an output drives its intended
    // level from the start.
    for (uint32_t k = 0; k < GPIO_REG_KINDS; ++k)
        CHECK_RC(access_cache_reg(g, mode, k));
    if (mode == CACHE_PRINT)
        TAVIK_LOG_D("\n");
    return TAVIK_OK;
}

void set_bit(gpio_cache_entry& e, int bit, uint32_t level) {
    // Only the lowest bit of level counts. Setting bit 2 of 0xF0 to 1 gives 0xF4, while a level of
    // 2 would clear the bit.
    e.value = static_cast<uint8_t>((e.value & ~(1u << bit)) | ((level & 1u) << bit));
    // The bit is recorded even if its value stays the same, so that settle_entry keeps the
    // requested level over whatever the chip reports.
    e.changed = static_cast<uint8_t>(e.changed | (1u << bit));
}

// A table must describe every pin of its chip: five ports of eight make 40, two ports make 16.
// gpio_init_pin relies on the same full layout when it computes a row's index.
tavik_status check_pin_count(const gpio_state* g) {
    uint32_t want = 0;
    if (g->type == PCA9505)
        want = 40;
    else if (g->type == PCA9555 || g->type == MCP23017)
        want = 16;
    else {
        TAVIK_LOG_E("unsupported gpio type %d\n", static_cast<int>(g->type));
        return TAVIK_UNSUPPORTED_DEV;
    }
    if (g->pins == nullptr || g->pins->num_pins != want) {
        TAVIK_LOG_E("The number of the pins of Device GPIO (type %d) should be %d\n",
                    static_cast<int>(g->type), static_cast<int>(want));
        return TAVIK_BAD_PARAMS;
    }
    return TAVIK_OK;
}

// A row as the walk sees it: validated and with its pin name parsed.
struct walk_row {
    // Points into the topology table, so it is valid only as long as that table is.
    const gpio_pin_row* row;
    uint8_t port;
    uint8_t bit;
    bool input;
};

// Shares the int return value with the status codes, so no tavik_status may have the value -1, or
// walk would carry on instead of stopping.
constexpr int kNext = -1;

// Visits the rows in table order. Each visited row is validated before `fn` sees it, so a
// broken row fails every walk that reaches it. `fn` answers kNext or the walk's status;
// `not_found` is the status after the last row.
template <class Fn>
tavik_status walk(gpio_state* g, tavik_status not_found, Fn fn) {
    const gpio_topology* t = g->pins;
    // A table without rows may have a null row pointer; the loop is then skipped and not_found is
    // the answer.
    if (t == nullptr || (t->num_pins > 0 && t->pins == nullptr)) {
        TAVIK_LOG_E("Bad topology info for GPIO %s\n", t && t->name ? t->name : "");
        return TAVIK_INT_ERROR;
    }
    for (uint32_t i = 0; i < t->num_pins; ++i) {
        const gpio_pin_row& r = t->pins[i];
        if (r.pin == nullptr || r.comp == nullptr || r.desc == nullptr) {
            TAVIK_LOG_E("Bad topology info for GPIO %s\n", t->name ? t->name : "");
            return TAVIK_INT_ERROR;
        }
        // The direction comes from the row's role in the table, not from the chip's direction
        // register.
        walk_row w{&r, 0, 0, gpio_pin_type_is_input(r.role) != 0};
        // The port limit depends on the chip, so a pin on port 2 is accepted for a PCA9505 and
        // refused for the two-port types.
        CHECK_RC(gpio_parse_pin_name(r.pin, num_ports(g), &w.port, &w.bit));
        const int rc = fn(w);
        if (rc != kNext)
            return static_cast<tavik_status>(rc);
    }
    return not_found;
}

// The first row with a matching component wins, whatever its role. *pin points into the table and
// is left unwritten when nothing matches.
tavik_status find_pin_by_comp(gpio_state* g, const char* comp, const char** pin) {
    return walk(g, TAVIK_ERROR, [&](const walk_row& w) {
        if (strcmp(w.row->comp, comp) != 0)
            return kNext;
        *pin = w.row->pin;
        return static_cast<int>(TAVIK_OK);
    });
}

// Reads the register anew on each call instead of answering from the cache. For a mask on a chip
// without one it returns TAVIK_OK and leaves *out alone, so the caller's initial value stands.
tavik_status get_pin_bit(gpio_state* g, uint32_t kind, int port, int bit, uint8_t* out) {
    if (kind == GPIO_REG_MASK && !has_mask(g))
        return TAVIK_OK;
    uint8_t byte = 0;
    CHECK_RC(get_reg_val(g, &byte, kind, port));
    *out = static_cast<uint8_t>((byte >> bit) & 1);
    return TAVIK_OK;
}

// A pin's bit of a register whose byte tells whether the pin is to be written: a byte read as
// 0xFF stands only when the chip says so again (settle_entry).
tavik_status get_deciding_bit(gpio_state* g, uint32_t kind, int port, int bit, uint8_t* out) {
    uint8_t byte = 0;
    // The fresh read only serves to refresh the entry; the answer is taken from the cache after
    // settling, because settle_entry may have replaced a 0xFF.
    CHECK_RC(get_reg_val(g, &byte, kind, port));
    CHECK_RC(settle_entry(g, kind, port));
    *out = static_cast<uint8_t>((g->cache[kind][port].value >> bit) & 1);
    return TAVIK_OK;
}

// Changes one pin by reading its port, altering the bit and writing the byte back, which leaves
// the other seven pins as the chip had them. kind selects the output level or the direction
// register.
tavik_status com_set_pin(gpio_state* g, const char* pin, uint8_t level, uint32_t kind) {
    uint8_t port = 0, bit = 0;
    CHECK_RC(gpio_parse_pin_name(pin, num_ports(g), &port, &bit));
    uint8_t byte = 0;
    CHECK_RC(get_reg_val(g, &byte, kind, port));
    // The byte goes back with the pin's bit changed, and a short read would also tell that the
    // pin is already at its level.
    CHECK_RC(settle_entry(g, kind, port));
    gpio_cache_entry& e = g->cache[kind][port];
    // The settled byte is the reference for the comparison: a pin already at its level causes no
    // write at all.
    const uint8_t held = e.value;
    set_bit(e, bit, level);
    if (e.value == held)
        return TAVIK_OK;
    // Stale until the chip took it; the next single-bit write reads the chip first anyway.
    e.is_updated = 0;
    return write_entry(g, kind, port);
}

tavik_status com_get_pin_val(gpio_state* g, const char* pin, uint8_t* out, uint32_t kind) {
    uint8_t port = 0, bit = 0;
    CHECK_RC(gpio_parse_pin_name(pin, num_ports(g), &port, &bit));
    // Starts from the cached byte, which then stands for the register when a dry run delivers no
    // data.
    uint8_t byte = g->cache[kind][port].value;
    if (kind == GPIO_REG_INPUT && port == 1 && is_zm127(g)) {
        uint8_t reg = 0;
        CHECK_RC(base_reg(g, kind, &reg));
        // Input base plus 9 is the port-1 output register: on a PCA9505, 0x80 + 9 = 0x89, and
        // single_reg turns it into 0x09. This byte is not stored in the cache, since it does not
        // come from the input register.
        CHECK_RC(read_byte(g, single_reg(g, static_cast<uint8_t>(reg + 9)), &byte));
    } else {
        CHECK_RC(get_reg_val(g, &byte, kind, port));
    }
    *out = static_cast<uint8_t>((byte >> bit) & 1);
    TAVIK_LOG_D("port_num: 0x%x, pin_num: %d, pin_val: %d\n", port, bit, *out);
    return TAVIK_OK;
}

// Checks its arguments itself, because the public calls for input and direction values pass theirs
// on unchecked.
tavik_status get_val_by_comp(gpio_state* g, const char* comp, uint8_t* value, uint32_t kind) {
    CHECK_PARAM(g);
    CHECK_PARAM(comp);
    CHECK_PARAM(value);
    const char* pin = nullptr;
    CHECK_RC(find_pin_by_comp(g, comp, &pin));
    return com_get_pin_val(g, pin, value, kind);
}

// Finds the given role's first row of a component: TAVIK_OK or TAVIK_ERROR.
tavik_status find_role(gpio_state* g, const char* comp, uint32_t role) {
    // The component name alone is not enough here: one component may have rows in several roles,
    // and only a row matching both counts.
    return walk(g, TAVIK_ERROR, [&](const walk_row& w) {
        return w.row->role == role && strcmp(w.row->comp, comp) == 0 ? static_cast<int>(TAVIK_OK) : kNext;
    });
}

bool is_int_type(uint32_t role) {
    return role == INT_COMP || role == PRESENT || role == INT_MODULE || role == INT_INFO ||
           role == INT_MOD_INFO;
}

void update_qsfp_info(gpio_state* g) {
    const gpio_topology* t = g->pins;
    // The table's name alone decides whether this is a QSFP expander; tables without a name count
    // as not being one.
    g->is_qsfp = t->name != nullptr && strstr(t->name, "QSFP") != nullptr ? 1 : 0;
    if (!g->is_qsfp)
        return;
    const gpio_pin_row* first = t->num_pins > 0 ? t->pins : nullptr;
    // The first row's role stands for the whole table. An empty table yields a value meant to
    // match no case and ends in the default branch.
    const uint32_t role = first ? first->role : 0xFFFFFFFFu;
    TAVIK_LOG_D("update_qsfp_info: start %s %d\n", first && first->comp ? first->comp : "",
                static_cast<int>(role));
    switch (role) {
    case RESET:
        g->qsfp_type = 1;
        break;
    case PRESENT:
        g->qsfp_type = 2;
        break;
    case OVER_CURRENT:
        g->qsfp_type = 4;
        break;
    case INTERRUPT:
        g->qsfp_type = 8;
        break;
    case SELECT:
        g->qsfp_type = 16;
        break;
    default:
        // is_qsfp stays 1 and no error is passed on, so the expander can still be created;
        // gp9505_update_reset refuses it, because that call requires type 1.
        TAVIK_LOG_E("Unkown qsfp type\n");
        return;
    }
    TAVIK_LOG_D("update_qsfp_info: is_qsfp = %d, qsfp_type= %d\n", g->is_qsfp,
                static_cast<int>(g->qsfp_type));
}

// A default-pin step that failed because a register's reads did not settle: the line is printed
// whatever the debug level, as the open gives no other account of it.
tavik_status default_pins_step(gpio_state* g, tavik_status rc) {
    // The record must belong to the current operation. Callers clear unsettled_reads before they
    // start, otherwise reads left from an earlier failure would be printed for an unrelated one.
    if (rc != TAVIK_CR_ERROR || g->unsettled_reads.count != 3)
        return rc;
    char shown[64];
    printf("-E- tavik: ");
    printf("Failed to set the default pins of %s: register 0x%02x %s\n",
           g->dev && g->dev->hier_name ? g->dev->hier_name : "GPIO", g->unsettled_reg,
           write_back_reads_text(g->unsettled_reads, shown, sizeof shown));
    return rc;
}

}  // namespace

// ---- Shared routines ----

int gpio_pin_type_is_input(uint32_t role) {
    switch (role) {
    case OUTPUT:
    case LED_OUT:
    case LED_CTRL:
    case RESET:
    case SELECT:
    case PWR_ON:
    case HA_OUT:
        return 0;
    // A role not listed above counts as an input, so initialising its pin makes the chip listen on
    // the line rather than drive it.
    default:
        return 1;
    }
}

// Splits a three-character name into the port digit and the bit digit. The middle character is not
// examined, and *port and *bit are written only when both digits are in range.
tavik_status gpio_parse_pin_name(const char* pin, int ports, uint8_t* port, uint8_t* bit) {
    CHECK_PARAM(pin);
    CHECK_PARAM(port);
    CHECK_PARAM(bit);
    if (strlen(pin) != 3) {
        TAVIK_LOG_E("the pin name %s is Illegal\n", pin);
        return TAVIK_BAD_PIN_NAME;
    }
    // Characters below '0' give negative numbers, which the range check refuses along with digits
    // that are too large.
    const int p = pin[0] - '0';
    const int b = pin[2] - '0';
    if (b < 0 || b > 7 || p < 0 || p >= ports) {
        TAVIK_LOG_E("Bad pin name %s\n", pin);
        return TAVIK_BAD_PIN_NAME;
    }
    *port = static_cast<uint8_t>(p);
    *bit = static_cast<uint8_t>(b);
    return TAVIK_OK;
}

// Accepts exactly "H" for 1 and "L" for 0. Lower case and longer strings are errors and leave
// *value unchanged.
tavik_status parse_led_bit_status(const char* level, uint32_t* value) {
    CHECK_PARAM(level);
    CHECK_PARAM(value);
    if (strcmp(level, "H") == 0) {
        *value = 1;
    } else if (strcmp(level, "L") == 0) {
        *value = 0;
    } else {
        TAVIK_LOG_E("Bad bit status \"%s\"\n", level);
        return TAVIK_INT_ERROR;
    }
    return TAVIK_OK;
}

// The colour is parsed first and stays in the record even if the level then turns out to be bad,
// so a failed call can leave a half-filled record.
tavik_status update_led_info(led_pin_info* led, const char* color, const char* level) {
    CHECK_PARAM(led);
    CHECK_PARAM(color);
    CHECK_PARAM(level);
    CHECK_RC(com_parse_led_color(color, &led->color));
    return parse_led_bit_status(level, &led->level);
}

// ---- Lifecycle ----

tavik_status gp9505_create(std::unique_ptr<driver_state>* state, i2c_dev* dev, bus_stream* mfile,
                           uint8_t slave, const gpio_topology* pins, uint32_t type) {
    CHECK_PARAM(state);
    CHECK_PARAM(dev);
    CHECK_PARAM(pins);
    if (type != PCA9505 && type != PCA9555 && type != MCP23017) {
        TAVIK_LOG_E("unsupported gpio type %d\n", static_cast<int>(type));
        return TAVIK_UNSUPPORTED_DEV;
    }
    std::unique_ptr<gpio_state> g(new (std::nothrow) gpio_state);
    if (!g)
        return TAVIK_MEM_ERROR;
    // The table, the stream and the device are borrowed: the state keeps plain pointers, and all
    // three must stay valid while it is in use.
    g->pins = pins;
    g->mfile = mfile;
    g->slave = slave;
    g->type = type;
    g->dev = dev;
    // Needs g->pins, so it runs after the table has been stored.
    update_qsfp_info(g.get());
    // Fills the images in memory without touching the bus; the chip keeps its settings until
    // something is written.
    CHECK_RC(access_cache(g.get(), CACHE_INIT));
    *state = std::move(g);
    return TAVIK_OK;
}

tavik_status gp9505_destroy(std::unique_ptr<driver_state> state) {
    state.reset();
    return TAVIK_OK;
}

tavik_status gpio_set_mfile(gpio_state* gpio, bus_stream* mfile) {
    CHECK_PARAM(gpio);
    gpio->mfile = mfile;
    return TAVIK_OK;
}

// Only swaps the table. is_qsfp and qsfp_type keep the values derived at creation, and nothing
// reaches the chip before the next init call.
tavik_status gpio_set_default_pins(gpio_state* gpio, const gpio_topology* pins) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pins);
    gpio->pins = pins;
    return TAVIK_OK;
}

tavik_status gp9505_init(gpio_state* gpio) {
    CHECK_PARAM(gpio);
    CHECK_RC(check_pin_count(gpio));
    // First the whole table goes into the cache, then each stale port is written once, rather than
    // once per pin.
    CHECK_RC(walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        auto& c = gpio->cache;
        set_bit(c[w.input ? GPIO_REG_INPUT : GPIO_REG_OUTPUT][w.port], w.bit, w.row->value);
        set_bit(c[GPIO_REG_IO_CONF][w.port], w.bit, w.input ? 1 : 0);
        // Both registers are marked on input rows too, so each port named in the table gets its
        // level and its direction rewritten even if an earlier write had marked them current.
        c[GPIO_REG_OUTPUT][w.port].is_updated = 0;
        c[GPIO_REG_IO_CONF][w.port].is_updated = 0;
        return kNext;
    }));
    // Cleared so that default_pins_step reports only reads made by this call.
    gpio->unsettled_reads = write_back_reads{};
    return default_pins_step(gpio, access_cache(gpio, CACHE_WRITE));
}

// ---- Query and dump ----

tavik_status gp9505_query(gpio_state* gpio, gpio_pin_state* pins, uint32_t capacity) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pins);
    CHECK_RC(check_pin_count(gpio));
    // Checked before any bus traffic and before the first record is written; the walk below fills
    // one record per table row.
    if (gpio->pins->num_pins > capacity) {
        TAVIK_LOG_E("%u pin records for %u pins\n", capacity, gpio->pins->num_pins);
        return TAVIK_EXCEED_PRE_ALLOCATED_MEM;
    }
    // Refreshes every register kind up front, so a chip that does not answer fails the call before
    // any record is filled.
    CHECK_RC(read_all_regs(gpio));
    uint32_t i = 0;
    return walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        gpio_pin_state& s = pins[i++];
        s.pin = w.row->pin;
        s.role = w.row->role;
        s.comp = w.row->comp;
        s.desc = w.row->desc;
        // Without mask registers s.mask is not written, so it keeps what the caller had in the
        // record.
        tavik_status rc = get_pin_bit(gpio, GPIO_REG_IO_CONF, w.port, w.bit, &s.conf);
        if (rc == TAVIK_OK)
            rc = get_pin_bit(gpio, GPIO_REG_MASK, w.port, w.bit, &s.mask);
        if (rc == TAVIK_OK)
            rc = get_pin_bit(gpio, GPIO_REG_P_INV, w.port, w.bit, &s.pinv);
        // An input shows the level on the line, an output the level held in the output register.
        if (rc == TAVIK_OK)
            rc = get_pin_bit(gpio, w.input ? GPIO_REG_INPUT : GPIO_REG_OUTPUT, w.port, w.bit, &s.value);
        if (rc != TAVIK_OK) {
            TAVIK_LOG_E("get_pin_val Failed status: %s\n", status_name(rc));
            return static_cast<int>(rc);
        }
        return kNext;
    });
}

tavik_status gpio_dump(gpio_state* gpio, const gpio_pin_state* pins) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pins);
    const bool mask = has_mask(gpio);
    printf(" Name Type          CONF");
    if (mask)
        printf(" MASK");
    printf(" PINV VALUE DESC\n");
    // Records are matched to rows by position: pins must hold at least one record per table row,
    // in the order gp9505_query fills them.
    uint32_t i = 0;
    return walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        const gpio_pin_state& s = pins[i++];
        printf(" %-4s %-12s  %-3s", w.row->pin, pin_type_name(static_cast<int>(s.role)),
               s.conf ? "IN" : "OUT");
        if (mask)
            printf("   %-2x", s.mask);
        printf("   %-2x    %-2x  %s\n", s.pinv, s.value, w.row->desc);
        return kNext;
    });
}

// ---- Pins ----

tavik_status gpio_set_pin(gpio_state* gpio, const char* pin, uint8_t level) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pin);
    return com_set_pin(gpio, pin, level, GPIO_REG_OUTPUT);
}

tavik_status gpio_set_pin_conf(gpio_state* gpio, const char* pin, uint8_t direction) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pin);
    // 1 makes the pin an input and 0 an output. The level should be set beforehand, because an
    // output starts driving as soon as its direction changes.
    return com_set_pin(gpio, pin, direction, GPIO_REG_IO_CONF);
}

tavik_status gpio_get_pin_val(gpio_state* gpio, const char* pin, uint8_t* value) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pin);
    CHECK_PARAM(value);
    return com_get_pin_val(gpio, pin, value, GPIO_REG_INPUT);
}

// Lets pins of the same port share a single bus read. The caller owns the memo and decides how
// long its bytes count as current; a null memo means an ordinary read.
tavik_status gpio_get_pin_val_memo(gpio_state* gpio, const char* pin, cpld_read_memo* memo, uint8_t* value) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pin);
    CHECK_PARAM(value);
    // The ZM127 port-1 inputs come from another register: read as they always are.
    uint8_t port = 0, bit = 0;
    CHECK_RC(gpio_parse_pin_name(pin, num_ports(gpio), &port, &bit));
    if (!memo || (port == 1 && is_zm127(gpio)))
        return com_get_pin_val(gpio, pin, value, GPIO_REG_INPUT);
    uint8_t reg = 0;
    CHECK_RC(base_reg(gpio, GPIO_REG_INPUT, &reg));
    reg = static_cast<uint8_t>(reg + port);
    // The device is part of the key because one memo can serve several chips that use the same
    // register numbers.
    const auto held =
        std::find_if(memo->entries.begin(), memo->entries.end(),
                     [&](const cpld_read_memo::entry& e) { return e.dev == gpio->dev && e.reg == reg; });
    uint8_t byte = 0;
    if (held != memo->entries.end()) {
        byte = held->byte;
    } else {
        // Only successful reads enter the memo, so after a failure the next call tries the chip
        // again.
        CHECK_RC(get_reg_val(gpio, &byte, GPIO_REG_INPUT, port));
        memo->entries.push_back({gpio->dev, reg, byte});
    }
    *value = static_cast<uint8_t>((byte >> bit) & 1);
    TAVIK_LOG_D("port_num: 0x%x, pin_num: %d, pin_val: %d\n", port, bit, *value);
    return TAVIK_OK;
}

tavik_status gpio_init_pin(gpio_state* gpio, const char* pin) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(pin);
    uint8_t port = 0, bit = 0;
    CHECK_RC(gpio_parse_pin_name(pin, num_ports(gpio), &port, &bit));
    if (gpio->type == MCP23017) {
        // The MCP23017 inputs float without the internal pull-ups.
        tavik_status rc = write_byte(gpio, kMcpPullupA, 0xFF);
        if (rc == TAVIK_OK)
            rc = write_byte(gpio, static_cast<uint8_t>(kMcpPullupA + port), 0xFF);
        TAVIK_LOG_D("%s %s,(rc: %s) reg_off=%d\n", "gpio_init_pin", pin, status_name(rc), bit);
        return rc;
    }
    // Tables list eight rows per port in port and bit order.
    const uint32_t index = port * 8u + bit;
    if (gpio->pins == nullptr || index >= gpio->pins->num_pins || gpio->pins->pins == nullptr) {
        TAVIK_LOG_E("Bad topology info for GPIO %s\n",
                    gpio->pins && gpio->pins->name ? gpio->pins->name : "");
        return TAVIK_INT_ERROR;
    }
    const gpio_pin_row& row = gpio->pins->pins[index];
    gpio->unsettled_reads = write_back_reads{};
    // The level goes first, so that a pin turning into an output drives the right level from the
    // beginning. If this step fails, the direction is left alone.
    tavik_status rc = gpio_set_pin(gpio, pin, static_cast<uint8_t>(row.value));
    if (rc == TAVIK_OK)
        rc = gpio_set_pin_conf(gpio, pin, gpio_pin_type_is_input(row.role) ? 1 : 0);
    return default_pins_step(gpio, rc);
}

tavik_status gpio_get_pin_by_comp(gpio_state* gpio, const char* comp, const char** pin) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    CHECK_PARAM(pin);
    return find_pin_by_comp(gpio, comp, pin);
}

tavik_status gpio_init_pin_by_comp(gpio_state* gpio, const char* comp) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    const char* pin = nullptr;
    tavik_status rc = find_pin_by_comp(gpio, comp, &pin);
    // Turns the look-up's TAVIK_ERROR into TAVIK_INT_ERROR, since a component that is missing here
    // is a mistake in the table.
    if (rc != TAVIK_OK) {
        TAVIK_LOG_E("Don't find the comp: %s,(rc: %s) BAD topology file\n", comp, status_name(rc));
        return TAVIK_INT_ERROR;
    }
    return gpio_init_pin(gpio, pin);
}

tavik_status gpio_get_input_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value) {
    return get_val_by_comp(gpio, comp, value, GPIO_REG_INPUT);
}

// The level an output drives tells whether it is to be written.
tavik_status gpio_get_output_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    CHECK_PARAM(value);
    const char* pin = nullptr;
    CHECK_RC(find_pin_by_comp(gpio, comp, &pin));
    uint8_t port = 0, bit = 0;
    CHECK_RC(gpio_parse_pin_name(pin, num_ports(gpio), &port, &bit));
    // Uses the confirmed read, so a short read of 0xFF cannot pass for an output that is already
    // high.
    CHECK_RC(get_deciding_bit(gpio, GPIO_REG_OUTPUT, port, bit, value));
    TAVIK_LOG_D("port_num: 0x%x, pin_num: %d, pin_val: %d\n", port, bit, *value);
    return TAVIK_OK;
}

tavik_status gpio_get_conf_val_by_comp(gpio_state* gpio, const char* comp, uint8_t* value) {
    return get_val_by_comp(gpio, comp, value, GPIO_REG_IO_CONF);
}

// ---- Presence, power, reset ----

tavik_status gp9505_get_present(gpio_state* gpio, const char* comp, uint8_t* present) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    CHECK_PARAM(present);
    // Takes the first PRESENT row of the component. If there is none, the call still answers
    // TAVIK_OK and *present keeps the caller's value, so callers should initialise it.
    return walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        if (w.row->role != PRESENT || strcmp(w.row->comp, comp) != 0)
            return kNext;
        *present = 2;
        // The 2 set above remains in *present if the read fails, which tells an unknown state from
        // 0 for absent and 1 for present.
        uint8_t bit = 0;
        tavik_status rc = get_pin_bit(gpio, GPIO_REG_INPUT, w.port, w.bit, &bit);
        if (rc != TAVIK_OK)
            return static_cast<int>(rc);
        // Presence lines are pulled low by a seated module.
        *present = bit == 0 ? 1 : 0;
        return static_cast<int>(TAVIK_OK);
    });
}

tavik_status gp9505_find_comp_with_type(gpio_state* gpio, const char* comp, uint32_t role) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    // Other roles answer TAVIK_INT_ERROR, while a supported role without a matching row gives
    // TAVIK_ERROR; callers can tell the two apart.
    if (role != PRESENT && role != PWR_ON)
        return TAVIK_INT_ERROR;
    return find_role(gpio, comp, role);
}

tavik_status gpio_find_pwr_pin(gpio_state* gpio, const char* comp) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    return find_role(gpio, comp, PWR_ON);
}

// Tells whether a component's power-on output is high, after repairing an expander that has lost
// its settings. The repair covers the power-on pins of the whole chip, not just the one asked
// about.
tavik_status gp9505_check_pwr_on(gpio_state* gpio, const char* comp, uint8_t* powered) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    CHECK_PARAM(powered);
    // A power-on pin that reads as an input means the expander lost its registers (it was
    // power-cycled behind us): give it back its levels and directions before asking.
    uint8_t lost = 0;
    for (int p = 0; p < num_ports(gpio); ++p) {
        // Refreshes the directions of all ports, because the two walks below judge the cached
        // images.
        uint8_t byte = 0;
        CHECK_RC(get_reg_val(gpio, &byte, GPIO_REG_IO_CONF, p));
    }
    // A port read as all inputs goes back with its power-on pins made outputs: a short read must
    // not pass for a power-cycled chip.
    CHECK_RC(walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        if (w.row->role != PWR_ON)
            return kNext;
        const tavik_status rc = settle_entry(gpio, GPIO_REG_IO_CONF, w.port);
        return rc == TAVIK_OK ? kNext : static_cast<int>(rc);
    }));
    // Direction bit 1 means input. With bit 3 assigned to a power-on pin, a direction byte of 0x08
    // marks it as lost, and its level and direction are queued from the table.
    CHECK_RC(walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        auto& c = gpio->cache;
        if (w.row->role != PWR_ON || ((c[GPIO_REG_IO_CONF][w.port].value >> w.bit) & 1) == 0)
            return kNext;
        set_bit(c[GPIO_REG_OUTPUT][w.port], w.bit, w.row->value);
        set_bit(c[GPIO_REG_IO_CONF][w.port], w.bit, 0);
        c[GPIO_REG_OUTPUT][w.port].is_updated = 0;
        c[GPIO_REG_IO_CONF][w.port].is_updated = 0;
        lost = 1;
        return kNext;
    }));
    if (lost) {
        TAVIK_LOG_D("gp9505_check_pwr_on: The gpio neeeds init\n");
        // Output must come before direction. CACHE_FIRST_WRITE writes a port's levels only while
        // its direction is still pending, and writing the direction ends that; the reverse order
        // would skip the levels.
        CHECK_RC(access_cache_reg(gpio, CACHE_FIRST_WRITE, GPIO_REG_OUTPUT));
        CHECK_RC(access_cache_reg(gpio, CACHE_FIRST_WRITE, GPIO_REG_IO_CONF));
    }
    // The level decides whether the pin is written: a short read would pass for a module that is
    // on.
    return walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        // Without a matching row the walk ends in TAVIK_OK and *powered is not written.
        if (w.row->role != PWR_ON || strcmp(w.row->comp, comp) != 0)
            return kNext;
        return static_cast<int>(get_deciding_bit(gpio, GPIO_REG_OUTPUT, w.port, w.bit, powered));
    });
}

tavik_status gp9505_up_pwr_on(gpio_state* gpio, const char* comp, uint8_t level) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    const char* pin = nullptr;
    CHECK_RC(find_pin_by_comp(gpio, comp, &pin));
    return gpio_set_pin(gpio, pin, level);
}

tavik_status gp9505_update_reset(gpio_state* gpio, const gpio_reset_req* reqs, uint32_t count) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(reqs || count == 0);
    // Type 1 is the one update_qsfp_info gives to a table whose first row is a RESET pin.
    if (!gpio->is_qsfp || gpio->qsfp_type != 1) {
        TAVIK_LOG_E("the gpio is not the reset GPIO\n");
        return TAVIK_INT_ERROR;
    }
    CHECK_RC(access_cache(gpio, CACHE_PRINT));
    // Reads the current levels before any bit is set, because a later read would discard the
    // collected changes. Pins that are not in the request keep their level.
    CHECK_RC(access_cache_reg(gpio, CACHE_READ, GPIO_REG_OUTPUT));
    for (uint32_t i = 0; i < count; ++i) {
        CHECK_PARAM(reqs[i].comp);
        const char* pin = nullptr;
        tavik_status rc = find_pin_by_comp(gpio, reqs[i].comp, &pin);
        if (rc != TAVIK_OK) {
            TAVIK_LOG_D("the pin name of reset %s not found\n", reqs[i].comp);
            return rc;
        }
        uint8_t port = 0, bit = 0;
        CHECK_RC(gpio_parse_pin_name(pin, num_ports(gpio), &port, &bit));
        uint8_t input = 0;
        CHECK_RC(get_pin_bit(gpio, GPIO_REG_IO_CONF, port, bit, &input));
        // A pin that is still an input would not drive the new level, so the batch stops before
        // any output is written.
        if (input)
            return TAVIK_NOT_INITIATED_GPIO;
        // Changes are only collected in the cache here. Requests for the same port end up in one
        // byte, and if a pin is named twice the later request wins.
        set_bit(gpio->cache[GPIO_REG_OUTPUT][port], bit, reqs[i].value);
        gpio->cache[GPIO_REG_OUTPUT][port].is_updated = 0;
    }
    CHECK_RC(access_cache(gpio, CACHE_PRINT));
    // Writes only the ports marked stale by the requests, each with a single write, so all reset
    // lines of a port switch together.
    return access_cache_reg(gpio, CACHE_WRITE, GPIO_REG_OUTPUT);
}

tavik_status gpio_pin_val_by_comp_and_type(gpio_state* gpio, const char* comp, uint32_t, uint8_t* value) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    CHECK_PARAM(value);
    // Only INT_MODULE rows are considered. If none matches, the answer is TAVIK_OK and *value is
    // left as it was.
    return walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        if (w.row->role != INT_MODULE || strcmp(w.row->comp, comp) != 0)
            return kNext;
        return static_cast<int>(get_pin_bit(gpio, GPIO_REG_INPUT, w.port, w.bit, value));
    });
}

tavik_status gpio_up_out(gpio_state* gpio, uint8_t on) {
    CHECK_PARAM(gpio);
    for (int p = 0; p < num_ports(gpio); ++p) {
        gpio_cache_entry& e = gpio->cache[GPIO_REG_OUTPUT][p];
        e.value = on ? 0xFF : 0x00;
        e.is_updated = 0;
        // With every bit marked as set here, write_entry skips the confirming reads: nothing of
        // the old register goes into the new byte.
        e.changed = kAllOnes;
    }
    return access_cache_reg(gpio, CACHE_WRITE, GPIO_REG_OUTPUT);
}

// ---- LEDs ----

tavik_status gpio_up_led_pins(gpio_state* gpio, const char* led, led_pin_info* pins, int32_t* count,
                              uint32_t role, i2c_dev* owner, uint32_t capacity) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(led);
    CHECK_PARAM(pins);
    CHECK_PARAM(count);
    *count = 0;
    // Goes through the whole table, since one LED can have several pins. Each match fills the next
    // record, and an unknown LED ends in TAVIK_OK with a count of 0.
    return walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        if (w.row->role != role)
            return kNext;
        char name[LED_INFO_FIELD_SIZE] = {}, color[LED_INFO_FIELD_SIZE] = {}, level[LED_INFO_FIELD_SIZE] = {};
        tavik_status rc = get_led_info(w.row->comp, name, color, level, 1);
        if (rc != TAVIK_OK)
            return static_cast<int>(rc);
        if (strcmp(name, led) != 0)
            return kNext;
        // Tested before the record is touched: with a capacity of 2, the third matching pin fails
        // and the two records already filled stay counted.
        if (static_cast<uint32_t>(*count) >= capacity) {
            TAVIK_LOG_E("LED %s has more pins than %u\n", led, capacity);
            return static_cast<int>(TAVIK_EXCEED_PRE_ALLOCATED_MEM);
        }
        led_pin_info& rec = pins[*count];
        rec.dev = owner;
        rec.pin = w.row->pin;
        rc = update_led_info(&rec, color, level);
        if (rc != TAVIK_OK)
            return static_cast<int>(rc);
        // Counted only once the colour and level are parsed, so *count never includes a
        // half-filled record.
        ++*count;
        return kNext;
    });
}

// ---- Interrupts ----

tavik_status gpio_set_int_masks(gpio_state* gpio) {
    CHECK_PARAM(gpio);
    if (!has_mask(gpio))
        return TAVIK_OK;
    // Sets the mask bit of each interrupt row on top of the cached mask image and marks just those
    // ports for writing. The other bits go out as the cache holds them.
    CHECK_RC(walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        if (is_int_type(w.row->role)) {
            set_bit(gpio->cache[GPIO_REG_MASK][w.port], w.bit, 1);
            gpio->cache[GPIO_REG_MASK][w.port].is_updated = 0;
        }
        return kNext;
    }));
    return access_cache_reg(gpio, CACHE_WRITE, GPIO_REG_MASK);
}

tavik_status gpio_update_int_cache(gpio_state* gpio) {
    CHECK_PARAM(gpio);
    for (int p = 0; p < num_ports(gpio); ++p) {
        gpio_cache_entry& e = gpio->cache[GPIO_REG_INPUT][p];
        // Copies the cached input bytes and does not read the chip, so the inputs have to be read
        // beforehand for the snapshot to describe the present. gpio_get_int_mask compares its mode
        // C lines with this copy.
        e.snapshot = e.value;
        e.snapshot_valid = 1;
    }
    return TAVIK_OK;
}

// Combines the values of all rows of a role and component whose line is away from its expected
// level. *mask is written only when the whole table was walked without error; no active line gives
// 0.
tavik_status gpio_get_int_mask(gpio_state* gpio, uint32_t role, const char* comp, uint32_t* mask) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comp);
    CHECK_PARAM(mask);
    uint32_t word = 0;
    CHECK_RC(walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        if (w.row->role != role)
            return kNext;
        // Interrupt rows describe "name:mode:idle level". Mode H: the line idles low. Mode C:
        // it changed since the last snapshot (or, before one, left its idle level). Otherwise
        // the line idles high.
        char name[LED_INFO_FIELD_SIZE] = {}, mode[LED_INFO_FIELD_SIZE] = {}, idle[LED_INFO_FIELD_SIZE] = {};
        tavik_status rc = get_led_info(w.row->comp, name, mode, idle, 0);
        if (rc != TAVIK_OK)
            return static_cast<int>(rc);
        // A reference to the live entry: the read below changes its value, but not the snapshot
        // used for the expected level.
        const gpio_cache_entry& in = gpio->cache[GPIO_REG_INPUT][w.port];
        uint8_t expected = 1;
        if (strcmp(mode, "H") == 0)
            expected = 0;
        else if (strcmp(mode, "C") == 0)
            expected = in.snapshot_valid ? static_cast<uint8_t>((in.snapshot >> w.bit) & 1)
                                         : (strcmp(idle, "H") == 0 ? 0 : 1);
        if (strcmp(name, comp) != 0)
            return kNext;
        uint8_t bit = 0;
        rc = get_pin_bit(gpio, GPIO_REG_INPUT, w.port, w.bit, &bit);
        if (rc != TAVIK_OK)
            return static_cast<int>(rc);
        // With a snapshot of 0x08, a mode C line on bit 3 is expected at 1. If it now reads 0, it
        // has changed, and the row's value is added to the word.
        if (bit != expected) {
            word |= w.row->value;
            TAVIK_LOG_D("GPIO %s, int_was_updated: %d\n", w.row->comp, in.snapshot_valid);
        }
        return kNext;
    }));
    *mask = word;
    return TAVIK_OK;
}

tavik_status gpio_get_all_int_comp_info(gpio_state* gpio, gpio_int_comp* comps, uint8_t* count, uint8_t* flag,
                                        uint32_t capacity) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(comps);
    CHECK_PARAM(count);
    *count = 0;
    uint8_t low = 0;
    // Lists the INT_COMP lines in table order together with their current levels. The component
    // names stored in comps point into the pin table.
    tavik_status rc = walk(gpio, TAVIK_OK, [&](const walk_row& w) {
        if (w.row->role != INT_COMP)
            return kNext;
        uint8_t bit = 0;
        tavik_status r = get_pin_bit(gpio, GPIO_REG_INPUT, w.port, w.bit, &bit);
        if (r != TAVIK_OK)
            return static_cast<int>(r);
        if (*count >= capacity) {
            TAVIK_LOG_E("more interrupt components than %u\n", capacity);
            return static_cast<int>(TAVIK_EXCEED_PRE_ALLOCATED_MEM);
        }
        comps[*count] = {w.row->comp, bit};
        ++*count;
        // Remembers that at least one listed line reads low; this is what the optional flag
        // reports.
        if (bit == 0)
            low = 1;
        return kNext;
    });
    // Set even when the walk failed, and then it covers only the lines read before the failure, as
    // does *count.
    if (flag)
        *flag = low;
    return rc;
}

// ---- Caches ----

tavik_status gpio_read_full_input(gpio_state* gpio) {
    CHECK_PARAM(gpio);
    for (int p = 0; p < num_ports(gpio); ++p)
        gpio->cache[GPIO_REG_INPUT][p].is_updated = 0;
    // The ports were marked stale first, so if this block read fails gpio_input_is_cached answers
    // 0 and the old bytes do not pass for fresh ones.
    return read_all_for_kind(gpio, GPIO_REG_INPUT);
}

tavik_status gpio_input_is_cached(gpio_state* gpio, uint8_t* cached) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(cached);
    *cached = 1;
    // One stale port is enough for a 0, because callers treat the input image as a whole.
    for (int p = 0; p < num_ports(gpio); ++p)
        if (!gpio->cache[GPIO_REG_INPUT][p].is_updated)
            *cached = 0;
    return TAVIK_OK;
}

tavik_status gpio_clean_input_cashe(gpio_state* gpio) {
    CHECK_PARAM(gpio);
    // Only the mark is cleared. The bytes stay in the cache, and so do the snapshots used for
    // change detection.
    for (int p = 0; p < num_ports(gpio); ++p)
        gpio->cache[GPIO_REG_INPUT][p].is_updated = 0;
    return TAVIK_OK;
}

tavik_status gpio_clean_cache(gpio_state* gpio) {
    CHECK_PARAM(gpio);
    // For output, direction and mask a cleared mark also means waiting to be written, so the next
    // CACHE_WRITE pass over these kinds sends the cached bytes to the chip.
    for (auto& kind : gpio->cache)
        for (int p = 0; p < num_ports(gpio); ++p)
            kind[p].is_updated = 0;
    return TAVIK_OK;
}

tavik_status gp9505_get_is_qsfp(gpio_state* gpio, uint8_t* is_qsfp) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(is_qsfp);
    *is_qsfp = gpio->is_qsfp;
    return TAVIK_OK;
}

// Meaningful only while gp9505_get_is_qsfp reports 1: for other tables update_qsfp_info returns
// before it sets a type.
tavik_status gp9505_get_qsfp_type(gpio_state* gpio, uint32_t* qsfp_type) {
    CHECK_PARAM(gpio);
    CHECK_PARAM(qsfp_type);
    *qsfp_type = gpio->qsfp_type;
    return TAVIK_OK;
}
