// What the editor knows: its own copy of every parameter, the page and preset on
// show, the drag in progress, the imported file and the DSP side's last reports.
// The window is drawn from this alone, and every mouse event and every report
// from the DSP side is a plain function of it (EditorInput, EditorSync), so the
// whole editor can be exercised without a window.
#pragma once

#include "model/ParameterTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

enum class FileDialogKind { None, ImportVoice, ExportMix, ExportStems };

struct EditorState {
    EditorState()
    {
        for (uint32_t i = 0; i < kParameterCount; ++i)
            parameterValues[i] = kParameterTable[i].defaultValue;
    }

    float parameterValues[kParameterCount];
    int32_t dragIndex = -1;
    // An EditorPage; only the tabs change it, so it always names one of the three.
    int32_t page = 0;
    FileDialogKind fileDialogKind = FileDialogKind::None;
    // The program shown on the preset button, always one of the twelve.
    int32_t presetIndex = 1;
    float dragStartY = 0.0f;
    float dragStartValue = 0.0f;
    // The audible result does not reflect the current source and controls yet.
    bool changesPending = true;
    uint32_t generateCounter = 0;
    std::string lastWaveText;
    std::string sourcePath;
    std::string detailMessage;
    std::vector<float> peaks;
};

// One thing the editor asks of the framework or the DSP side, in the order it
// must happen. The window glue carries these out; tests read them. A Command
// goes straight to the DSP side and acts in this session only; SetState hands
// the framework what the host stores with the project ("source").
struct EditorRequest {
    enum Kind { BeginEdit, SetParameter, EndEdit, Command, SetState, OpenDialog, Repaint };

    Kind kind;
    uint32_t index = 0;
    float value = 0.0f;
    std::string key;
    std::string text;
    FileDialogKind dialog = FileDialogKind::None;
};

using EditorRequests = std::vector<EditorRequest>;

} // namespace morvane
