/*
 * Loads power-on register values and holds the internal temperature back until monitoring starts:
 * set_itemp keeps it in itemp_, and on_store copies it to the register on the start bit.
 */
#include "sim/chips/adm1024.h"

namespace tavik::sim {

Adm1024::Adm1024() {
    for (int reg = 0x13; reg <= 0x4D; ++reg)
        add_register(static_cast<uint8_t>(reg), Kind::byte);
    set(kItemp, kNotConverted);
    // Power-on values: configuration 1 with interrupts cleared, masks open.
    set(kConfig1, 0x08);
    set(0x43, 0x00);
    set(0x44, 0x00);
    set(0x4A, 0x00);
}

void Adm1024::set_itemp(int8_t celsius) {
    itemp_ = static_cast<uint8_t>(celsius);
    if (started_)
        set(kItemp, itemp_);
}

bool Adm1024::on_store(int, uint8_t cmd, const std::vector<uint8_t>& value) {
    // Clearing the start bit later leaves started_ set.
    if (cmd == kConfig1 && !value.empty() && (value[0] & 0x01) && !never_start_) {
        started_ = true;
        set(kItemp, itemp_);
    }
    return true;
}

}  // namespace tavik::sim
