// What the window shows now, and whether the editor's state would show
// something else. The window is only redrawn when a new frame would differ
// from the one on screen (a value, a text, the waveform, the window's size...),
// so an editor at rest costs next to nothing while it still polls the DSP
// side's reports on every tick.
#pragma once

#include "ui/EditorFrame.h"
#include "ui/EditorState.h"

namespace morvane {

class EditorScreen {
public:
    // True when the frame this state draws in a window of width x height pixels
    // differs from the frame on screen, or when nothing has been drawn yet.
    bool needsRepaint(const EditorState& state, float width, float height);

    // The frame to draw now, remembered as the one on screen.
    const DrawSteps& draw(const EditorState& state, float width, float height);

private:
    DrawSteps shown;
    DrawSteps next;
    bool anythingShown = false;
};

} // namespace morvane
