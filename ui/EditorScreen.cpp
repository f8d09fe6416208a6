/*
 * Builds each candidate frame in next, so checking for a repaint leaves the frame on screen
 * untouched.
 */
#include "ui/EditorScreen.h"

#include <utility>

namespace morvane {

bool EditorScreen::needsRepaint(const EditorState& state, float width, float height)
{
    if (!anythingShown)
        return true;
    buildFrame(state, width, height, next);
    return !sameFrame(next, shown);
}

const DrawSteps& EditorScreen::draw(const EditorState& state, float width, float height)
{
    buildFrame(state, width, height, next);
    std::swap(shown, next);
    anythingShown = true;
    // The reference is to a member, so the next draw replaces what it holds.
    return shown;
}

} // namespace morvane
