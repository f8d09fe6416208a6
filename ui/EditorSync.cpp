#include "ui/EditorSync.h"

#include "model/InfoText.h"
#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "ui/EditorFormat.h"
#include "ui/EditorLayout.h"

#include <cmath>
#include <cstring>

namespace morvane {

namespace {

bool isStatusWithMessage(int status)
{
    return status == static_cast<int>(StatusCode::Ready) || status == static_cast<int>(StatusCode::Exported)
        || status == static_cast<int>(StatusCode::Failed);
}

} // namespace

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
        state.changesPending = value > kSwitchOnAbove;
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
    // Keys and values come from the host through the framework; a missing one
    // is read as a report that changes nothing.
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
            state.changesPending = report.stale;
            state.parameterValues[kPlay] = report.play;
            // Only a finished job carries a message worth keeping; other reports
            // leave the last one (or the editor's import note) in place.
            if (isStatusWithMessage(report.status))
                state.detailMessage = report.message.substr(0, kShownTextBytes);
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
