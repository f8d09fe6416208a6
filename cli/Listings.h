// The programs and parameters as the host sees them, one tab-separated line each,
// read from the plug-in through the framework (what a DAW would list).
#pragma once

#include <cstdio>

namespace DISTRHO {
class PluginExporter;
}

namespace morvane::cli {

// index, tab, name.
void listPrograms(DISTRHO::PluginExporter& plugin, std::FILE* out);

// A header line, then per parameter: index, symbol, name, unit, minimum,
// maximum, default, "input" or "output", and the values that have a name
// ("0=Do, 1=Do#, ..."; empty for most).
void listParameters(DISTRHO::PluginExporter& plugin, std::FILE* out);

} // namespace morvane::cli
