#include "access/i2c_dev.h"

#include "common/log.h"

tavik_status id_get_parent_bus_num(const i2c_dev* dev, uint16_t* bus) {
    CHECK_PARAM(dev);
    CHECK_PARAM(bus);
    switch (dev->bus_type) {
    case BUS_TYPE_I2C:
        *bus = dev->bus;
        break;
    case BUS_TYPE_FS:
        *bus = dev->fs_bus;
        break;
    default:
        *bus = 0;
        break;
    }
    return TAVIK_OK;
}

tavik_status id_set_bus_num(i2c_dev* dev, uint16_t bus) {
    CHECK_PARAM(dev);
    dev->bus = bus;
    dev->bus_type = BUS_TYPE_I2C;
    return TAVIK_OK;
}
