#include "ui/EditorSync.h"

#include "plugin/NumberText.h"
#include "plugin/ParameterTable.h"
#include "plugin/Presets.h"
#include "ui/EditorLayout.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace morvane {

namespace {

const char* skipBlanks(const char* text)
{
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// A signed decimal integer after optional blanks, as "%d" reads it.
bool readInteger(const char*& text, int& value)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text)
        return false;
    value = number > INT_MAX ? INT_MAX : (number < INT_MIN ? INT_MIN : static_cast<int>(number));
    text = end;
    return true;
}

// A decimal number after optional blanks, as "%f" reads it, but always with a
// full stop as the decimal separator.
bool readNumber(const char*& text, float& value)
{
    double number = 0.0;
    if (!parseLeadingNumber(text, number, &text))
        return false;
    value = static_cast<float>(number);
    return true;
}

bool isStatusWithMessage(int status) { return status == 3 || status == 5 || status == 6; }

} // namespace

bool parseInfoText(const char* text, InfoReport& report)
{
    const char* cursor = text;
    InfoReport read;
    if (!readInteger(cursor, read.status) || !readNumber(cursor, read.progressPercent)
        || !readNumber(cursor, read.positionPercent) || !readNumber(cursor, read.durationSeconds)
        || !readInteger(cursor, read.stale) || !readNumber(cursor, read.play))
        return false;
    read.messageOffset = static_cast<std::size_t>(skipBlanks(cursor) - text);
    report = read;
    return true;
}

void parseWaveText(const char* text, std::vector<float>& peaks)
{
    peaks.clear();
    const char* cursor = text;
    float value = 0.0f;
    while (peaks.size() < static_cast<std::size_t>(kMaxPeaks) && readNumber(cursor, value))
        peaks.push_back(std::fmax(std::fmin(value, 1.0f), 0.0f));
}

bool onParameterChanged(EditorState& state, uint32_t index, float value)
{
    if (index >= kParameterCount)
        return false;
    const float previous = state.parameterValues[index];
    // A NaN on either side compares unequal, and so counts as a change.
    if (!(value == previous) && isResultAffecting(index))
        state.changesPending = true;
    state.parameterValues[index] = value;
    if (index == kDirty)
        state.changesPending = value > 0.5f;
    return true;
}

// The host has already given the DSP side the program; the editor only mirrors it.
bool onProgramLoaded(EditorState& state, uint32_t program)
{
    if (program >= kProgramCount)
        return false;
    state.presetIndex = static_cast<int32_t>(program);
    for (uint32_t index : kProgramParameterOrder)
        state.parameterValues[index] = programValue(program, index);
    state.changesPending = true;
    return true;
}

bool onStateChanged(EditorState& state, const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return true;
    if (std::strcmp(key, "source") == 0) {
        state.sourcePath = value;
        state.changesPending = true;
    } else if (std::strcmp(key, "wave") == 0) {
        parseWaveText(value, state.peaks);
    } else if (std::strcmp(key, "info") == 0) {
        InfoReport report;
        if (parseInfoText(value, report)) {
            state.parameterValues[kStatus] = static_cast<float>(report.status);
            state.parameterValues[kProgress] = report.progressPercent;
            state.parameterValues[kPosition] = report.positionPercent;
            state.parameterValues[kDuration] = report.durationSeconds;
            state.changesPending = report.stale != 0;
            state.parameterValues[kPlay] = report.play;
            // Only a finished job carries a message worth keeping; other reports
            // leave the last one (or the editor's import note) in place.
            if (isStatusWithMessage(report.status))
                state.detailMessage = std::string(value + report.messageOffset).substr(0, kShownTextBytes);
        }
    }
    return true;
}

bool acceptWaveText(EditorState& state, const std::string& text)
{
    if (text == state.lastWaveText)
        return false;
    state.lastWaveText = text;
    return true;
}

} // namespace morvane
