#pragma once

// The systems the simulated chassis builds, by system type: the table tests run one case each.

#include <cstdint>
#include <ostream>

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

}  // namespace tavik::test
