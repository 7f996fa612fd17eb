#include "tree/tree_context.h"

#include <vector>

#include "tree/catalogue.h"

namespace {

struct CpldMapCopy {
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

}  // namespace

cpld_reg_map* st_tree_cpld_map(TreeContext* ctx, const cpld_reg_map* map) {
    if (!ctx || !map)
        return nullptr;
    return &ctx->state_for<CpldMapCopy>(map, *map).header;
}

adm_regs_info* st_tree_adm_records(TreeContext* ctx, const adm_regs_info* records) {
    if (!ctx || !records)
        return nullptr;
    double size = records[0].rows[8].expected;
    size_t count = size >= 1.0 && size <= 64.0 ? static_cast<size_t>(size) : 1;
    auto& copy = ctx->state_for<std::vector<adm_regs_info>>(records, records, records + count);
    return copy.data();
}
