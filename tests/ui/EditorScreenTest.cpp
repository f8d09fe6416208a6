// When the window is redrawn: only when the frame the editor would draw now
// differs from the one on screen, so an open editor at rest draws nothing.
#include "ui/EditorScreen.h"

#include "model/ParameterTable.h"
#include "ui/EditorSync.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

using namespace morvane;

namespace {

// An editor showing a finished result with its waveform, as after a generation.
EditorState shownResult()
{
    // The info text holds, in order, status 3 (Ready), progress 100, position 25, duration 4.6,
    // pending changes 0 and play 0; the trailing space leaves an empty message. The cases below
    // change these values, so editing this line shifts what each of them proves.
    EditorState state;
    onStateChanged(state, "source", "/voces/toma1.wav");
    onStateChanged(state, "wave", "0.1 0.5 0.9 0.4");
    onStateChanged(state, "info", "3 100 25 4.6 0 0 ");
    return state;
}

} // namespace

TEST(Repaint, FirstFrameIsAlwaysDrawnAndStaysAskedForUntilItIs)
{
    EditorScreen screen;
    const EditorState state;
    EXPECT_TRUE(screen.needsRepaint(state, 760, 634));
    // Asked twice on purpose: the question must not record the frame as shown. Only draw() does
    // that.
    EXPECT_TRUE(screen.needsRepaint(state, 760, 634));
    screen.draw(state, 760, 634);
    EXPECT_FALSE(screen.needsRepaint(state, 760, 634));
}

TEST(Repaint, IdleReportsThatChangeNothingVisibleDrawNothing)
{
    EditorScreen screen;
    EditorState state = shownResult();
    screen.draw(state, 760, 634);
    // The same report on every tick, and a waveform text that is read again.
    for (int tick = 0; tick < 3; ++tick) {
        // Must stay identical to the text in shownResult(). The return value is no guide to
        // redrawing, since onStateChanged gives true even for a report it cannot read; the frame
        // comparison decides.
        onStateChanged(state, "info", "3 100 25 4.6 0 0 ");
        EXPECT_FALSE(screen.needsRepaint(state, 760, 634)) << tick;
    }
    onStateChanged(state, "wave", "0.1 0.5 0.9 0.4");
    EXPECT_FALSE(screen.needsRepaint(state, 760, 634));
}

TEST(Repaint, EveryVisibleChangeAsksForAFrameAndHiddenOnesDoNot)
{
    struct Case {
        const char* what;
        std::function<void(EditorState&)> change;
        bool redraw;
    };
    // Each info text departs from "3 100 25 4.6 0 0 " in the field its label names, sometimes by
    // very little: 25 to 25.01 must already move the playhead, and a last peak of 0.41 instead of
    // 0.4 must show.
    const Case cases[] = {
        {"status", [](EditorState& s) { onStateChanged(s, "info", "2 100 25 4.6 0 0"); }, true},
        {"progress", [](EditorState& s) { onStateChanged(s, "info", "3 99 25 4.6 0 0"); }, true},
        {"playhead", [](EditorState& s) { onStateChanged(s, "info", "3 100 25.01 4.6 0 0"); }, true},
        {"duration", [](EditorState& s) { onStateChanged(s, "info", "3 100 25 4.7 0 0"); }, true},
        {"result line", [](EditorState& s) { onStateChanged(s, "info", "3 100 25 4.6 1 0"); }, true},
        {"play button", [](EditorState& s) { onStateChanged(s, "info", "3 100 25 4.6 0 1"); }, true},
        {"shown message", [](EditorState& s) { onStateChanged(s, "info", "3 100 25 4.6 0 0 aviso"); }, true},
        {"waveform", [](EditorState& s) { onStateChanged(s, "wave", "0.1 0.5 0.9 0.41"); }, true},
        {"source line", [](EditorState& s) { onStateChanged(s, "source", "/voces/toma2.wav"); }, true},
        {"knob on the page", [](EditorState& s) { onParameterChanged(s, kWidth, 46); }, true},
        {"output knob", [](EditorState& s) { onParameterChanged(s, kOutput, -0.5f); }, true},
        {"selector", [](EditorState& s) { onParameterChanged(s, kKey, 1); }, true},
        {"page", [](EditorState& s) { s.page = kPageTone; }, true},
        {"preset", [](EditorState& s) { s.presetIndex = 2; }, true},
        {"level meters, not drawn",
         [](EditorState& s) {
             // Neither meter value may enter the frame comparison, or level reports would keep
             // redrawing a window that looks the same.
             onParameterChanged(s, kInPeak, 0.7f);
             onParameterChanged(s, kOutPeak, 0.8f);
         },
         false},
        {"stored message of an export",
         [](EditorState& s) {
             // Status 5 stores "hecho", then status 3 with an empty message clears it again. Both
             // arrive between two draws, so only where the state ends up counts, not the steps on
             // the way.
             onStateChanged(s, "info", "5 100 25 4.6 0 0 hecho");
             onStateChanged(s, "info", "3 100 25 4.6 0 0 ");
         },
         false},
        {"knob pressed, not yet moved", [](EditorState& s) { s.dragIndex = kWidth; }, false},
        {"generation count", [](EditorState& s) { ++s.generateCounter; }, false},
        {"unreadable report", [](EditorState& s) { onStateChanged(s, "info", "6 100 0 4.6 0"); }, false},
    };
    for (const Case& c : cases) {
        // A new screen and state for each case keep one change from leaking into the next. The
        // draw before the change matters: without it the first-frame rule would answer true for
        // every case.
        EditorScreen screen;
        EditorState state = shownResult();
        screen.draw(state, 760, 634);
        c.change(state);
        EXPECT_EQ(screen.needsRepaint(state, 760, 634), c.redraw) << c.what;
        screen.draw(state, 760, 634);
        EXPECT_FALSE(screen.needsRepaint(state, 760, 634)) << c.what << " once drawn";
    }
}

TEST(Repaint, NewWindowSizeAsksForAFrame)
{
    EditorScreen screen;
    const EditorState state;
    screen.draw(state, 760, 634);
    EXPECT_TRUE(screen.needsRepaint(state, 1100, 900));
    // Asking about 1100 x 900 drew nothing, so the 760 x 634 frame is still the one on screen.
    // This fails if needsRepaint() remembers the size it was asked about.
    EXPECT_FALSE(screen.needsRepaint(state, 760, 634));
}

// A host may report a value that is not a number; drawn once, it is not drawn again.
TEST(Repaint, ValueThatIsNotANumberIsDrawnOnce)
{
    EditorScreen screen;
    EditorState state;
    onParameterChanged(state, kTimbre, std::numeric_limits<float>::quiet_NaN());
    screen.draw(state, 760, 634);
    onParameterChanged(state, kTimbre, std::numeric_limits<float>::quiet_NaN());
    // NaN is unequal to itself, so a plain float comparison of the two frames would ask for a
    // redraw for ever.
    EXPECT_FALSE(screen.needsRepaint(state, 760, 634));
}
