/*
 * Prints the program and parameter tables to the caller's stream, a row's place in its table being
 * the index shown. Limits, defaults and named values share one number format, formatGeneral.
 */
#include "cli/Listings.h"

#include "model/NumberText.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "model/ValueNames.h"

#include <string>

namespace morvane::cli {

namespace {

// "0=Do, 1=Do#, ...": the values of a parameter that have a name, as --set takes them.
std::string valueNamesText(uint32_t index)
{
    std::string text;
    forEachValueName(index, [&](float value, const char* name) {
        // The separator goes before every pair but the first, so a parameter without named values
        // leaves its column empty.
        text += (text.empty() ? "" : ", ") + formatGeneral(value) + "=" + name;
    });
    return text;
}

} // namespace

void listPrograms(std::FILE* out)
{
    for (uint32_t i = 0; i < kProgramCount; ++i)
        std::fprintf(out, "%u\t%s\n", i, kProgramNames[i]);
}

void listParameters(std::FILE* out)
{
    std::fputs("index\tsymbol\tname\tunit\tmin\tmax\tdefault\tdirection\tvalue_names\n", out);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterRow& row = kParameterTable[i];
        // Keep this order in step with the header line; the temporary strings behind the c_str()
        // pointers live until the call returns.
        std::fprintf(out, "%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", i, row.symbol, row.name, row.unit,
                     formatGeneral(row.minimum).c_str(), formatGeneral(row.maximum).c_str(),
                     formatGeneral(row.defaultValue).c_str(), isOutputParameter(i) ? "output" : "input",
                     valueNamesText(i).c_str());
    }
}

} // namespace morvane::cli
