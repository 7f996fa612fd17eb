#pragma once

// Printable names of the status codes and enumerations.

#include "common/enums.h"
#include "common/status.h"

extern const char* const g_status_names[TAVIK_STATUS_COUNT];
extern const char* const g_subsys_type_names[SUBSYSTEM_TYPE_COUNT];
extern const char* const g_sys_type_names[SYSTEM_TYPE_COUNT];

// Entry `value` of a name table of `count` entries; "UNKNOWN (NEGATIVE VALUE)" for a negative
// value and "UNKNOWN" for one at or past the count.
const char* enum_value_name(int value, const char* const* names, int count);

// Looks the status up by its low byte; every byte above 112 names the last code, so a
// status that does not fit the table still prints something. Print as ": %s (%d)\n".
const char* status_name(int status);

// The printed name of a GPIO pin's role (OUTPUT, PRESENT, LED_OUT, ...).
const char* pin_type_name(int value);

// The printed name of a device type, from its row of the device-type table.
const char* dev_type_name(int type);
const char* subsys_type_name(int type);
const char* sys_type_name(int type);

// Name of the ISP status byte a power supply or battery unit reports while its firmware
// is burned; only the low 8 bits count.
const char* isp_status_name(int status);
