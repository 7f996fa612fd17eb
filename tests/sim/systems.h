#pragma once

// The systems the simulated chassis builds, by system type: the table tests run one case each.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "common/enums.h"
#include "sim/chassis.h"

namespace tavik::test {

struct System {
    int32_t type;
    const char* name;  // a name for the test; the chassis is found from its EEPROMs
};

inline constexpr System k_systems[] = {
    {32, "HOSKETX"},    {33, "ZM128"},      {36, "ZM153"},       {37, "ZM154"},      {39, "ZM158"},
    {40, "TOLVEK_648"}, {41, "TOLVEK_324"}, {42, "TOLVEK_216"},  {43, "TOLVEK_108"}, {44, "ZM169"},
    {45, "ZM198"},      {46, "ZM156"},      {47, "ZM155"},       {49, "ZM170"},      {50, "ZM159"},
    {51, "ZM171"},      {52, "ZM172"},      {54, "TALVORN"},     {55, "Lunkett"},    {56, "ZM181"},
    {57, "ZM182"},      {58, "System58"},   {59, "ROSKAR"},      {60, "MOSKEV"},     {61, "TRILLO"},
    {62, "VESPIN"},     {63, "CALDOR"},     {64, "VESPIN_100G"},
};

inline void PrintTo(const System& s, std::ostream* os) {
    *os << s.name;
}

// The table above holds every system the catalogue builds a chassis for.
inline void expect_every_buildable_system_listed() {
    std::set<int32_t> listed;
    for (const System& s : k_systems)
        listed.insert(s.type);
    std::set<int32_t> buildable;
    for (int32_t t = 0; t < int32_t(SYS_UNDEFINED); ++t)
        if (tavik::sim::chassis_type(std::to_string(t)) == t)
            buildable.insert(t);
    EXPECT_EQ(listed, buildable);
}

}  // namespace tavik::test
