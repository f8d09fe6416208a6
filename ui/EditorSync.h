// How the editor's copy follows the DSP side: parameter and program
// notifications from the framework, the "source" state a host restores, and
// the "info" and "wave" reports the editor polls while its window is open.
// Each function returns whether the window must be redrawn.
#pragma once

#include "ui/EditorState.h"

#include <string>
#include <vector>

namespace morvane {

bool onParameterChanged(EditorState& state, uint32_t index, float value);
bool onProgramLoaded(EditorState& state, uint32_t program);
bool onStateChanged(EditorState& state, const char* key, const char* value);

// Takes a freshly polled "wave" text: true (and remembered) only when it differs
// from the last one, so an unchanged waveform is not read again.
bool acceptWaveText(EditorState& state, const std::string& text);

} // namespace morvane
