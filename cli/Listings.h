// The programs and parameters as the host sees them, one tab-separated line each,
// read from the tables the plug-in declares them from.
#pragma once

#include <cstdio>

namespace morvane::cli {

// index, tab, name.
void listPrograms(std::FILE* out);

// A header line, then per parameter: index, symbol, name, unit, minimum,
// maximum, default, "input" or "output", and the values that have a name
// ("0=Do, 1=Do#, ..."; empty for most).
void listParameters(std::FILE* out);

} // namespace morvane::cli
