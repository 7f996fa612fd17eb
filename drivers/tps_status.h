#pragma once

// Regulator status through CPLD pins and the regulator listing of a module.

#include <cstdint>

#include "common/status.h"
#include "drivers/driver_records.h"

tavik_status id_get_tps_status(subsystem* subsys, uint8_t* status);
tavik_status get_all_tps(subsystem* root, subsystem* subsys, dev_name_list* list);
