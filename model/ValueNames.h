// The values of a parameter that the user sees as a name rather than a number:
// the mode by the preset that brings it, the tonic, the scale and the harmony by
// their selectors' names, and the knob texts of the values that keep an older
// project's behaviour ("AUTO" voices, "LEGADO" variations, "MUTE" groups). The
// editor shows them; the offline front end lists them and reads them back.
#pragma once

#include "model/KeyNames.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace morvane {

// Knob texts for the values that keep an older project's behaviour, and for a
// group turned all the way down.
inline constexpr const char* kAutoName = "AUTO";     // `voices` 0: the layer count follows `size`
inline constexpr const char* kLegacyName = "LEGADO"; // variations -1: as older projects vary the layers
inline constexpr const char* kMuteName = "MUTE";     // group level at -60 dB: silent

// The modes are named after the first eight presets, which bring them in
// order; the name leaves out the preset's number ("01 - ").
inline constexpr std::size_t kModeCount = std::size(kPresetRows);
inline constexpr std::size_t kProgramNumberLength = 5;
inline const char* modeName(std::size_t mode) { return kProgramNames[mode] + kProgramNumberLength; }

// Calls `visit(value, name)` for each named value of parameter `index`, in
// order of value; nothing for a parameter whose values are all plain numbers.
template <typename Visit>
void forEachValueName(uint32_t index, Visit&& visit)
{
    // A selector's names, value 0 first.
    const auto inOrder = [&](const auto& names) {
        for (std::size_t i = 0; i < std::size(names); ++i)
            visit(static_cast<float>(i), names[i]);
    };
    switch (index) {
    case kMode:
        for (std::size_t i = 0; i < kModeCount; ++i)
            visit(static_cast<float>(i), modeName(i));
        return;
    case kKey:
        inOrder(kKeyNames);
        return;
    case kScale:
        inOrder(kScaleNames);
        return;
    case kHarmony:
        inOrder(kHarmonyNames);
        return;
    case kVoices:
        visit(0.0f, kAutoName);
        return;
    case kTiming:
    case kPitchVar:
    case kTimbreVar:
        visit(-1.0f, kLegacyName);
        return;
    case kLowGain:
    case kMidGain:
    case kHighGain:
        visit(kParameterTable[index].minimum, kMuteName);
        return;
    default:
        return;
    }
}

inline bool hasValueNames(uint32_t index)
{
    bool any = false;
    forEachValueName(index, [&](float, const char*) { any = true; });
    return any;
}

// Whether two names are the same but for the case of ASCII letters: the
// names as shown are upper-case on buttons and capitalised on selectors, and
// either is easy to mistype in a shell.
inline bool sameNameIgnoringCase(const char* a, const char* b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// The value that `text` names for parameter `index`, matched against the names
// as shown without regard to ASCII case ("la", "LA" and "La" are all 9).
inline bool findValueName(uint32_t index, const char* text, float& value)
{
    bool found = false;
    forEachValueName(index, [&](float named, const char* name) {
        if (!found && sameNameIgnoringCase(text, name)) {
            value = named;
            found = true;
        }
    });
    return found;
}

} // namespace morvane
