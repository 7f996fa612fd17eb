#pragma once

// Regulator status through CPLD pins and the regulator listing of a module.

#include <cstddef>
#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

struct i2c_dev;
struct subsystem;

// A component's input value by the kind of the device that carries it: a CPLD's pin, an
// expander's pin, or (for the CPLD kinds without such pins) nothing read and TAVIK_OK.
tavik_status tps_get_input_val_by_comp(i2c_dev* dev, const char* comp, uint8_t* value);
// "TPS_STATUS", or "TPS_STATUS:<slot name>" on a CPU module.
void tps_status_pin_name(char* buf, size_t size, subsystem* subsys);
// The two-bit status of the module's regulators, read on its monitoring device (the
// parent's when the module has none).
tavik_status id_get_tps_status(subsystem* subsys, uint8_t* status);
// The status pin of the regulator's own module, read through the regulator itself.
tavik_status id_tps_get_status(i2c_dev* dev, uint8_t* status);
// The module's regulators, at most four (more: TAVIK_BAD_SUBSYSTEM with count 0).
tavik_status get_all_tps(subsystem* root, subsystem* subsys, dev_name_list* list);
