#pragma once

// The ADM1024 voltage walk of id_get_volt, with the requirement-row lookup handed in so that
// it can run without the chip's driver state.

#include "drivers/adm1024.h"
#include "drivers/driver_records.h"

// The expected volts of the named channel and its row (null when the device has none).
using adm_row_lookup = double (*)(i2c_dev* dev, const char* name, adm_volt_req** row);

// Fills one entry per channel the board uses, in the order V12, V2_5_EXT2, V5, VCC, VCCP1,
// VCCP2, from the chip's readings. TAVIK_INT_ERROR for a channel without a row.
tavik_status id_adm_fill_volt(i2c_dev* dev, const adm_query_info& chip, adm_row_lookup lookup,
                              volt_info* volts);
