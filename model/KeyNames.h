// The tonic, scale and harmony names as the editor shows them on its selectors
// (and the offline front end prints and reads them): `key` 0 to 11 is the
// tonic's pitch class above C, `scale` 0 none, 1 major, 2 natural minor,
// `harmony` the interval the harmony layers sing. Spanish, without accents.
#pragma once

#include "model/ParameterTable.h"

#include <cstddef>

namespace morvane {

inline constexpr const char* kKeyNames[12] = {
    "Do", "Do#", "Re", "Re#", "Mi", "Fa", "Fa#", "Sol", "Sol#", "La", "La#", "Si",
};
inline constexpr const char* kScaleNames[3] = {"SIN ARMONIA", "MAYOR", "MENOR NATURAL"};
inline constexpr const char* kHarmonyNames[5] = {
    "UNISONO", "TERCERAS", "QUINTAS", "TRIADA", "QUINTA INFERIOR",
};

// The name of a value cut to a whole number, wrapped around the table of names,
// so that any value from a host picks a valid name: a key of 13 is Do#, like 1.
template <std::size_t n>
const char* wrappedName(const char* const (&names)[n], float value)
{
    const int count = static_cast<int>(n);
    const int whole = wholePart(value) % count;
    return names[whole < 0 ? whole + count : whole];
}

inline const char* keyName(float value) { return wrappedName(kKeyNames, value); }
inline const char* scaleName(float value) { return wrappedName(kScaleNames, value); }
inline const char* harmonyName(float value) { return wrappedName(kHarmonyNames, value); }

} // namespace morvane
