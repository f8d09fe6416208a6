#include "cli/Listings.h"

#include "DistrhoPluginInternal.hpp"
#include "model/NumberText.h"

namespace morvane::cli {

void listPrograms(DISTRHO::PluginExporter& plugin, std::FILE* out)
{
    for (uint32_t i = 0; i < plugin.getProgramCount(); ++i)
        std::fprintf(out, "%u\t%s\n", i, plugin.getProgramName(i).buffer());
}

void listParameters(DISTRHO::PluginExporter& plugin, std::FILE* out)
{
    for (uint32_t i = 0; i < plugin.getParameterCount(); ++i) {
        const DISTRHO::ParameterRanges& ranges = plugin.getParameterRanges(i);
        std::fprintf(out, "%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", i, plugin.getParameterSymbol(i).buffer(),
                     plugin.getParameterName(i).buffer(), plugin.getParameterUnit(i).buffer(),
                     formatGeneral(ranges.min).c_str(), formatGeneral(ranges.max).c_str(),
                     formatGeneral(ranges.def).c_str(), plugin.isParameterOutput(i) ? "output" : "input");
    }
}

} // namespace morvane::cli
