// CPLD registers by name, the versions and part numbers of a chain's CPLDs, the upgrade mode,
// a module's CPLD list and the field upgrade through the outside programmers.

#include "access/bus/com.h"
#include "access/record/i2c_dev.h"
#include "common/log.h"
#include "drivers/cpld.h"
#include "tree/catalogue.h"

namespace {

const char* text(const char* s) {
    return s ? s : "";
}

cpld_state* state_of(i2c_dev* dev) {
    return dev->extra_info.state_as<cpld_state>();
}

void trace_enter(const i2c_dev* dev, const cpld_state* st, const char* fn, int line) {
    TAVIK_TRACE_CPLD("%s(%d) dev=%s extra=%p p_cpld=%p obj=%p\n", fn, line, text(dev->dev_info.name),
                     static_cast<const void*>(st), static_cast<const void*>(st),
                     static_cast<const void*>(st->map));
}

void trace_reg(const i2c_dev* dev, const cpld_reg_info* reg, const char* name, const char* fn, int line) {
    TAVIK_TRACE_CPLD("%s(%d) cpld_reg=%p name=%s addr=%x base=%x\n", fn, line, static_cast<const void*>(reg),
                     name, reg->addr, dev->bus);
}

// The register row of a named access. Only an LPC CPLD is reached by name: any other answers
// TAVIK_BAD_BUS_TYPE before anything else is looked at.
tavik_status named_reg(i2c_dev* dev, const char* name, cpld_reg_info** reg, const char* fn, int line) {
    CHECK_PARAM(dev);
    if (dev->bus_type != BUS_TYPE_LPC)
        return TAVIK_BAD_BUS_TYPE;
    CHECK_PARAM(name);
    cpld_state* st = state_of(dev);
    CHECK_PARAM(st);
    CHECK_PARAM(st->map);
    trace_enter(dev, st, fn, line);
    CHECK_RC(cpld_get_reg_by_name(st->map, name, reg));
    trace_reg(dev, *reg, name, fn, line);
    return TAVIK_OK;
}

// An LPC register's address is its offset in the device's window; no slave, no offset width.
tavik_status lpc_read(i2c_dev* dev, uint8_t addr, uint8_t* buf, uint32_t length) {
    return com_bus_read(dev, dev->mfile, addr, buf, length, 0, 0);
}

tavik_status lpc_write(i2c_dev* dev, uint8_t addr, uint8_t value) {
    return com_bus_write(dev, dev->mfile, addr, &value, 1, 0, 0);
}

}  // namespace

// ---- Registers by name ----

tavik_status id_cpld_read_reg(i2c_dev* dev, const char* reg_name, uint8_t* value) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    CHECK_PARAM(value);
    return lpc_read(dev, reg->addr, value, 1);
}

tavik_status id_cpld_write_reg(i2c_dev* dev, const char* reg_name, uint8_t* value) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    CHECK_PARAM(value);
    return lpc_write(dev, reg->addr, *value);
}

tavik_status id_cpld_write_reg_with_mask(i2c_dev* dev, const char* reg_name, uint8_t keep_mask,
                                         uint8_t* value) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    CHECK_PARAM(value);
    uint8_t old = 0;
    CHECK_RC(lpc_read(dev, reg->addr, &old, 1));
    *value = static_cast<uint8_t>(*value | (old & keep_mask));
    return lpc_write(dev, reg->addr, *value);
}

tavik_status id_cpld_toggle_reg(i2c_dev* dev, const char* reg_name, uint8_t keep_mask, uint32_t) {
    cpld_reg_info* reg = nullptr;
    CHECK_RC(named_reg(dev, reg_name, &reg, __func__, __LINE__));
    uint8_t old = 0;
    CHECK_RC(lpc_read(dev, reg->addr, &old, 1));
    return lpc_write(dev, reg->addr, static_cast<uint8_t>(old ^ static_cast<uint8_t>(~keep_mask)));
}
