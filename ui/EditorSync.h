// How the editor's copy follows the DSP side: parameter and program
// notifications from the framework, the "source" state a host restores, and
// the "info" and "wave" reports the editor polls while its window is open.
// Each function returns whether the window must be redrawn.
#pragma once

#include "ui/EditorState.h"

#include <string>
#include <vector>

namespace morvane {

// The six numbers and the message of an "info" report.
struct InfoReport {
    int status = 0;
    float progressPercent = 0.0f;
    float positionPercent = 0.0f;
    float durationSeconds = 0.0f;
    int stale = 1;
    float play = 0.0f;
    // Offset of the free message (after the sixth number and the blanks after it).
    std::size_t messageOffset = 0;
};

// Reads the six numbers of an "info" text. False when fewer than six can be read.
// Numbers always use a full stop, whatever the host's locale.
bool parseInfoText(const char* text, InfoReport& report);

// Reads up to 200 waveform peaks, each held to 0..1, stopping at the first text
// that is not a number.
void parseWaveText(const char* text, std::vector<float>& peaks);

bool onParameterChanged(EditorState& state, uint32_t index, float value);
bool onProgramLoaded(EditorState& state, uint32_t program);
bool onStateChanged(EditorState& state, const char* key, const char* value);

// Takes a freshly polled "wave" text: true (and remembered) only when it differs
// from the last one, so an unchanged waveform is not read again.
bool acceptWaveText(EditorState& state, const std::string& text);

} // namespace morvane
