// One frame of the editor as a list of drawing steps in design units, built
// from the editor's state alone. The window replays it with NanoVG; tests read
// it to see what the user would see.
#pragma once

#include "ui/EditorLayout.h"
#include "ui/EditorState.h"

#include <string>
#include <vector>

namespace morvane {

struct DrawStep {
    enum Kind {
        Save,
        Restore,
        Scale,          // a = x factor, b = y factor
        Translate,      // a, b
        FillRoundRect,  // a, b = top left; c, d = size; e = corner radius
        StrokeLine,     // a, b to c, d; e = width
        StrokeArc,      // a, b = centre; c = radius; d to e = angles (clockwise); f = width
        FillCircle,     // a, b = centre; c = radius
        FillEmblem,     // shape = outline and gradient
        Text,           // a, b = anchor point; c = size; anchor; text
    };

    Kind kind;
    float a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    Rgb colour{0, 0, 0};
    TextAnchor anchor = TextAnchor::Left;
    std::string text;
    const EmblemShape* shape = nullptr;
};

using DrawSteps = std::vector<DrawStep>;

// The whole window for a window of width x height pixels, into `steps`
// (cleared first).
void buildFrame(const EditorState& state, float width, float height, DrawSteps& steps);

// Whether two frames put the same pixels on screen: the same steps with the
// same numbers bit for bit (so a NaN from a host matches itself and does not
// ask for a new frame on every tick).
bool sameFrame(const DrawSteps& a, const DrawSteps& b);

// Where the peaks and the playhead go, and how long the progress fill is.
float peakX(std::size_t index, std::size_t count);
float playheadX(float positionPercent);
float progressFillWidth(float progressPercent);

} // namespace morvane
