// Mouse input in the editor: which control lies under the pointer, what a
// press, drag, release or wheel step does to the editor's state, and which
// parameter gestures, commands and dialogs it asks of the framework.
// Positions are in the 960 x 800 design space (see toDesignSpace).
#pragma once

#include "ui/EditorState.h"

#include <string>

namespace morvane {

// Mouse buttons, numbered the classic way (the window glue translates the
// framework's own numbering); any other number is some other button.
inline constexpr int kLeftButton = 1;
inline constexpr int kMiddleButton = 2;
inline constexpr int kRightButton = 3;

struct DesignPoint {
    float x;
    float y;
};

// A window position in pixels mapped into the design space of a window of the
// given size.
DesignPoint toDesignSpace(double x, double y, unsigned windowWidth, unsigned windowHeight);

// Options of each file dialog (the "list all files", "show hidden" and "show
// places" buttons keep their usual states: ticked, not ticked, ticked).
struct FileDialogSpec {
    bool saving;
    const char* defaultName;
    const char* title;
};
FileDialogSpec fileDialogSpec(FileDialogKind kind);

// The program the preset button moves to: back one for the right button,
// forward one for any other, wrapping around the twelve programs.
int32_t steppedPreset(int32_t current, int button);

// The parameter of the knob under a design-space point on the given page, the
// output knob first; -1 when no knob is there.
int32_t hitKnob(int32_t page, float x, float y);

// The value a drag moves a knob to: 180 design units upwards sweep the whole
// range; clamped and rounded like every other edit.
float dragValue(uint32_t index, float startValue, float startY, float y);

// The value one wheel movement gives a knob: integer controls move by whole
// steps, the others by a hundredth of their range per unit of delta (not yet
// clamped: applyParameterEdit does that).
float wheelValue(uint32_t index, float value, double delta);

// The waveform click at design x as the "seek" fraction text ("0.500000").
std::string seekText(float x);

// The path sent for an export of the mix: ".wav" is added unless the name
// already ends in exactly ".wav".
std::string exportMixPath(const std::string& chosen);

// One parameter edit from the editor: clamped, rounded, sent as its own
// gesture, and marking the result out of date for sound-shaping controls.
void applyParameterEdit(EditorState& state, uint32_t index, float value, EditorRequests& out);

// Sends every input value of program `program` as separate edits.
void selectPreset(EditorState& state, int32_t program, EditorRequests& out);

// Mouse events. Each returns whether the editor handled the event.
bool handlePress(EditorState& state, int button, DesignPoint at, EditorRequests& out);
bool handleRelease(EditorState& state, EditorRequests& out);
bool handleMotion(EditorState& state, DesignPoint at, EditorRequests& out);
bool handleScroll(EditorState& state, DesignPoint at, double verticalDelta, EditorRequests& out);

// A path chosen in the last file dialog opened; null when it was cancelled.
void handleFileSelected(EditorState& state, const char* path, EditorRequests& out);

} // namespace morvane
