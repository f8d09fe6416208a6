// Numbers in the texts exchanged with the editor: always a full stop as the
// decimal separator, whatever the host's locale, and no allocation.
#pragma once

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace morvane {

// "%g" with six significant digits in the "C" locale: 0, 87.5, 33.3333, 1e-05.
inline std::string formatGeneral(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                      std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// The longest number at the start of `text`, after leading blanks, read as strtod
// reads it in the "C" locale ("inf" and "nan" included: the caller decides).
inline bool parseLeadingNumber(const char* text, double& value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    value = strtod_l(text, &end, cLocale);
    return end != text;
}

} // namespace morvane
