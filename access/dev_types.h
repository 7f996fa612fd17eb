#pragma once

// What the device layer knows of each device type before any driver is involved: the
// description shown for a device of that type and the width of its register offsets.

#include <cstdint>

struct dev_type_info {
    // The description; for the CPLD types 35, 38 and 42 a format with one %s for the
    // access kind.
    const char* desc;
    uint8_t width;  // register-offset width in bytes; 0 leaves the record's width alone
};

// The entry of a device type, or null for a type the device layer cannot open (83 to 85
// and anything above 90).
const dev_type_info* dev_type_info_of(uint32_t type);

// The description a CPLD takes when it is bound to the LPC window, or null for a type that
// keeps its own.
const char* dev_type_lpc_desc(uint32_t type);
