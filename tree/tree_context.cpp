/*
 * Builds per-tree mutable copies of constant catalogue tables, and pin-name indexes over CPLD
 * maps, on first request. All of them live in the TreeContext, keyed by address, so later calls
 * with the same pointer return the same object. An address must stay tied to one type, because
 * state_for casts the stored holder without a check.
 */
#include "tree/tree_context.h"

#include <map>
#include <memory>
#include <vector>

#include "drivers/cpld.h"
#include "tree/catalogue.h"

namespace {

struct CpldMapCopy {
    // The header points into this object's own vectors, so a memberwise copy would still point at
    // the source's buffers.
    explicit CpldMapCopy(const cpld_reg_map& source) : header(source) {
        regs.assign(source.regs, source.regs + (source.regs ? source.num_regs : 0));
        cmp_pins = copy_pins(source.cmp_pins);
        gp_pins = copy_pins(source.gp_pins);
        header.regs = regs.empty() ? nullptr : regs.data();
        header.cmp_pins = cmp_pins.empty() ? nullptr : cmp_pins.data();
        header.gp_pins = gp_pins.empty() ? nullptr : gp_pins.data();
    }
    // A pin table runs to its end row, which is copied too.
    static std::vector<gpio_pin_info> copy_pins(const gpio_pin_info* rows) {
        std::vector<gpio_pin_info> out;
        for (const gpio_pin_info* p = rows; p; ++p) {
            out.push_back(*p);
            // A type above 40 ends the table; without such a row the loop runs past the array.
            if (p->type > 40)
                break;
        }
        return out;
    }
    cpld_reg_map header;
    std::vector<cpld_reg_info> regs;
    std::vector<gpio_pin_info> cmp_pins;
    std::vector<gpio_pin_info> gp_pins;
};

// The tree's pin-name indexes by map, kept under a key of their own: no catalogue row has
// this address.
const char k_cpld_pin_indexes = 0;
using CpldPinIndexes = std::map<const cpld_reg_map*, std::unique_ptr<cpld_pin_index>>;

}  // namespace

cpld_reg_map* st_tree_cpld_map(TreeContext* ctx, const cpld_reg_map* map) {
    if (!ctx || !map)
        return nullptr;
    // Pass the catalogue address: passing a returned copy would create a second copy.
    return &ctx->state_for<CpldMapCopy>(map, *map).header;
}

const cpld_pin_index* st_tree_cpld_pin_index(TreeContext* ctx, const cpld_reg_map* map) {
    if (!ctx || !map)
        return nullptr;
    std::unique_ptr<cpld_pin_index>& index = ctx->state_for<CpldPinIndexes>(&k_cpld_pin_indexes)[map];
    if (!index)
        index = std::make_unique<cpld_pin_index>(*map);
    return index.get();
}

adm_regs_info* st_tree_adm_records(TreeContext* ctx, const adm_regs_info* records) {
    if (!ctx || !records)
        return nullptr;
    double size = records[0].rows[8].expected;
    // 12.0 gives 12 records; 0.5, 65 or NaN gives 1.
    size_t count = size >= 1.0 && size <= 64.0 ? static_cast<size_t>(size) : 1;
    auto& copy = ctx->state_for<std::vector<adm_regs_info>>(records, records, records + count);
    return copy.data();
}
