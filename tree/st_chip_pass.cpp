// The tree's chip queries, each one device-layer query reached through st_get_i2c_dev_info.

#include "tree/st_chip_pass.h"

#include "access/device/dev_queries.h"
#include "tree/st_dev_access.h"

namespace {

template <class Output, tavik_status (*Query)(i2c_dev*, Output*)>
tavik_status call_query(i2c_dev* dev, void* output) {
    return Query(dev, static_cast<Output*>(output));
}

}  // namespace

tavik_status st_query_pcf8574(subsystem* subsys, i2c_dev* dev, uint8_t* port) {
    return st_get_i2c_dev_info(subsys, dev, port, call_query<uint8_t, id_query_pcf8574>);
}
