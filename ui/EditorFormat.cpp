/*
 * Turns parameter values and a file path into the short texts the editor shows, either printed
 * into a caller's buffer or returned as strings. No state is kept between calls, and snprintf
 * bounds the printed texts by the size passed in.
 */
#include "ui/EditorFormat.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/ValueNames.h"
#include "ui/EditorLayout.h"
#include "ui/EditorTexts.h"

#include <cmath>
#include <cstdio>

namespace morvane {

// Group levels at or below this show MUTE: the bottom of their range (-60 dB)
// silences the group.
static constexpr double kMutedGroupLevelDb = -59.9;

void formatKnobValue(uint32_t index, float value, char* buffer, std::size_t size)
{
    switch (index) {
    case kVoices:
        // An exact 0 shows the name, while 0.4 would print as "0".
        if (value == 0.0f)
            std::snprintf(buffer, size, "%s", kAutoName);
        else
            std::snprintf(buffer, size, "%.0f", value);
        return;
    case kTiming:
    case kPitchVar:
    case kTimbreVar:
        if (value < 0.0f)
            std::snprintf(buffer, size, "%s", kLegacyName);
        else
            std::snprintf(buffer, size, "%.0f", value);
        return;
    case kLowGain:
    case kMidGain:
    case kHighGain:
        // The limit sits just above the bottom of the range, so -59.95 still reads as mute while
        // -59.8 prints as a number.
        if (static_cast<double>(value) <= kMutedGroupLevelDb)
            std::snprintf(buffer, size, "%s", kMuteName);
        else
            std::snprintf(buffer, size, "%+.1f", value);
        return;
    case kOutput:
        std::snprintf(buffer, size, "%+.1f", value);
        return;
    default:
        std::snprintf(buffer, size, "%.0f", value);
        return;
    }
}

void formatVariationLabel(float seed, char* buffer, std::size_t size)
{
    std::snprintf(buffer, size, ui_text::kVariationFormat, seed);
}

std::string statusLineText(float status, const std::string& detailMessage)
{
    // A whole number and a C string select the other overload; a float and a std::string would
    // make this function call itself.
    return morvane::statusLineText(wholePart(status), detailMessage.c_str());
}

std::string sourceLineText(const std::string& sourcePath)
{
    if (sourcePath.empty())
        return ui_text::kSourceHint;
    // Either separator ends the folder part, so both "a/b.wav" and "a\b.wav" give "b.wav".
    const std::size_t separator = sourcePath.find_last_of("/\\");
    const std::string name =
        separator == std::string::npos ? sourcePath : sourcePath.substr(separator + 1);
    return name.substr(0, kShownTextBytes);
}

void formatTimeLine(float positionPercent, float durationSeconds, char* buffer, std::size_t size)
{
    // At 25 percent of 4.6 s the first number is 1.15 s.
    std::snprintf(buffer, size, ui_text::kTimeLineFormat,
                  positionPercent * 0.01 * durationSeconds, static_cast<double>(durationSeconds));
}

} // namespace morvane
