#pragma once

// LED descriptions of the catalogue: "component:colour:level".

#include <cstdint>

#include "common/status.h"

constexpr int LED_INFO_FIELD_SIZE = 41;

// Splits `name` into its three fields (each buffer LED_INFO_FIELD_SIZE bytes).
tavik_status get_led_info(const char* name, char* comp, char* color, char* level, uint8_t strict);
