#include "cli/Listings.h"

#include "DistrhoPluginInternal.hpp"
#include "model/NumberText.h"
#include "model/ValueNames.h"

#include <string>

namespace morvane::cli {

namespace {

// "0=Do, 1=Do#, ...": the values of a parameter that have a name, as --set takes them.
std::string valueNamesText(uint32_t index)
{
    std::string text;
    forEachValueName(index, [&](float value, const char* name) {
        text += (text.empty() ? "" : ", ") + formatGeneral(value) + "=" + name;
    });
    return text;
}

} // namespace

void listPrograms(DISTRHO::PluginExporter& plugin, std::FILE* out)
{
    for (uint32_t i = 0; i < plugin.getProgramCount(); ++i)
        std::fprintf(out, "%u\t%s\n", i, plugin.getProgramName(i).buffer());
}

void listParameters(DISTRHO::PluginExporter& plugin, std::FILE* out)
{
    std::fputs("index\tsymbol\tname\tunit\tmin\tmax\tdefault\tdirection\tvalue_names\n", out);
    for (uint32_t i = 0; i < plugin.getParameterCount(); ++i) {
        const DISTRHO::ParameterRanges& ranges = plugin.getParameterRanges(i);
        std::fprintf(out, "%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", i, plugin.getParameterSymbol(i).buffer(),
                     plugin.getParameterName(i).buffer(), plugin.getParameterUnit(i).buffer(),
                     formatGeneral(ranges.min).c_str(), formatGeneral(ranges.max).c_str(),
                     formatGeneral(ranges.def).c_str(), plugin.isParameterOutput(i) ? "output" : "input",
                     valueNamesText(i).c_str());
    }
}

} // namespace morvane::cli
