// Numbers in the texts exchanged between the DSP side and the editor: always a
// full stop as the decimal separator, whatever the host's locale.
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
// `rest`, when given, receives where the number ends.
inline bool parseLeadingNumber(const char* text, double& value, const char** rest = nullptr)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    value = strtod_l(text, &end, cLocale);
    if (rest != nullptr)
        *rest = end;
    return end != text;
}

} // namespace morvane
