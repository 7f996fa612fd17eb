/*
 * Selects, tests and clears the multiplexer channels that chips sit behind. A RoutedChip transfer
 * calls reach(), which selects from the outermost multiplexer inward; its stop calls release(),
 * which clears from the innermost outward. The selection lives in the shared MuxChip or CpldChip,
 * so routes on one multiplexer overwrite each other's.
 */
#include "sim/chassis_routes.h"

#include <utility>

#include "sim/chips/cpld.h"

namespace tavik::sim {

bool MuxChip::on_write(const uint8_t* data, size_t len) {
    // The last byte of a write wins; an empty write leaves the selection alone.
    if (len > 0)
        channels_ = data[len - 1];
    return true;
}

bool MuxChip::on_read(uint8_t* data, size_t len) {
    for (size_t i = 0; i < len; ++i)
        data[i] = channels_;
    return true;
}

std::shared_ptr<MuxRoute> MuxRoute::switch_channel(std::shared_ptr<MuxRoute> parent,
                                                   std::shared_ptr<MuxChip> mux, uint8_t bit) {
    std::shared_ptr<MuxRoute> r(new MuxRoute());
    r->parent_ = std::move(parent);
    r->bit_ = bit;
    r->mux_ = std::move(mux);
    return r;
}

std::shared_ptr<MuxRoute> MuxRoute::cpld_channel(std::shared_ptr<MuxRoute> parent,
                                                 std::shared_ptr<CpldChip> cpld, uint8_t reg, uint8_t value) {
    std::shared_ptr<MuxRoute> r(new MuxRoute());
    r->parent_ = std::move(parent);
    r->cpld_ = std::move(cpld);
    r->reg_ = reg;
    r->value_ = value;
    return r;
}

bool MuxRoute::reach() {
    if (parent_ && !parent_->reach())
        return false;
    if (mux_) {
        mux_->driver_select(bit_);
    } else if (cpld_) {
        cpld_->set_reg(reg_, value_);
    }
    // Checks the whole path again after selecting: if parent and child shared one switch, the
    // child's select would have cleared the parent's bit, and the transfer fails.
    return connected();
}

void MuxRoute::release() {
    if (mux_)
        mux_->driver_select(0);
    if (cpld_)
        cpld_->set_reg(reg_, 0);
    if (parent_)
        parent_->release();
}

bool MuxRoute::connected() const {
    if (parent_ && !parent_->connected())
        return false;
    // A bit test, as several channels may be on at once: 0x05 connects bits 0x01 and 0x04. A CPLD
    // register must match exactly.
    if (mux_)
        return (mux_->channels() & bit_) != 0;
    if (cpld_)
        return cpld_->reg(reg_) == value_;
    return true;
}

void RoutedChip::on_stop() {
    chip_->on_stop();
    route_->release();
}

std::shared_ptr<I2cChip> unrouted(const std::shared_ptr<I2cChip>& chip) {
    if (auto r = std::dynamic_pointer_cast<RoutedChip>(chip))
        return r->chip();
    return chip;
}

}  // namespace tavik::sim
