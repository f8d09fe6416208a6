// What one frame shows for a given editor state, read from its drawing steps.
#include "ui/EditorFrame.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace morvane;

namespace {

// The default size is not the 960 x 800 design size, yet the tests look for design coordinates,
// because scaling is a step of its own and the later steps keep their unscaled numbers.
DrawSteps frameOf(const EditorState& state, float width = 760, float height = 634)
{
    DrawSteps steps;
    buildFrame(state, width, height, steps);
    return steps;
}

// Returns the first match as a pointer into steps, so the caller must keep the steps alive while
// using it. Null means that the frame does not show the text.
const DrawStep* findText(const DrawSteps& steps, const std::string& text)
{
    for (const DrawStep& s : steps)
        if (s.kind == DrawStep::Text && s.text == text)
            return &s;
    return nullptr;
}

// The text drawn at a given anchor point (for lines whose content varies).
std::string textAt(const DrawSteps& steps, float x, float y)
{
    // The anchors are compared exactly, so x and y must be the very numbers that the frame uses.
    // When nothing matches, the marker text makes the failed comparison easy to read.
    for (const DrawStep& s : steps)
        if (s.kind == DrawStep::Text && s.a == x && s.b == y)
            return s.text;
    return "<none>";
}

// The face of the button whose label is centred at (x, y).
Rgb buttonFaceUnder(const DrawSteps& steps, const std::string& label)
{
    // A button is recognised by order: its face is the rounded rectangle drawn directly before its
    // label. Any step put between the two would hide the button from this search. The loop starts
    // at 1 because it looks one step back.
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (steps[i].kind == DrawStep::Text && steps[i].text == label
            && steps[i - 1].kind == DrawStep::FillRoundRect)
            return steps[i - 1].colour;
    // Marks the test as failed but lets it go on, so the black returned here is only a filler.
    ADD_FAILURE() << "no button " << label;
    return {0, 0, 0};
}

// The pointers keep the drawing order, which lets tests index the peaks from left to right. They
// point into steps, so never pass a temporary frame.
std::vector<const DrawStep*> stepsOf(const DrawSteps& steps, DrawStep::Kind kind, Rgb colour)
{
    std::vector<const DrawStep*> found;
    for (const DrawStep& s : steps)
        if (s.kind == kind && s.colour == colour)
            found.push_back(&s);
    return found;
}

} // namespace

// Each axis has its own factor, window size over design size, so the picture is stretched to fill
// the window and keeps no fixed proportions. A window of 1920 x 800 gives 2 across and 1 down. The
// first four steps have a fixed order: the scale must come before anything is drawn, and the
// background before the panel that lies on it. The closing Restore pairs with the opening Save.
TEST(Frame, ScalesTheDesignSpaceToTheWindowAndFillsBackgroundAndPanel)
{
    const DrawSteps steps = frameOf(EditorState{}, 760, 634);
    // Stops the test here when the list is too short, before the lines below index into it.
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, DrawStep::Save);
    EXPECT_EQ(steps[1].kind, DrawStep::Scale);
    EXPECT_FLOAT_EQ(steps[1].a, 760.0f / 960.0f);
    EXPECT_FLOAT_EQ(steps[1].b, 634.0f / 800.0f);
    EXPECT_EQ(steps[2].kind, DrawStep::FillRoundRect);
    EXPECT_TRUE(steps[2].colour == kWindowBackground);
    EXPECT_EQ(steps[2].c, 960);
    EXPECT_EQ(steps[3].kind, DrawStep::FillRoundRect);
    EXPECT_TRUE(steps[3].colour == kMainPanel);
    EXPECT_EQ(steps.back().kind, DrawStep::Restore);

    const DrawSteps wide = frameOf(EditorState{}, 1920, 800);
    EXPECT_FLOAT_EQ(wide[1].a, 2.0f);
    EXPECT_FLOAT_EQ(wide[1].b, 1.0f);
}

// The base size is 640 x 534, multiplied by the scale with the fraction dropped: 534 * 1.25 is
// 667.5 and gives 667, and 534 * 1.1 is 587.4 and gives 587.
TEST(WindowSize, MinimumFollowsTheScreenScaleCutToWholePixels)
{
    struct Case {
        double scale;
        unsigned width;
        unsigned height;
    };
    const Case cases[] = {{1.0, 640, 534}, {1.25, 800, 667}, {2.0, 1280, 1068}, {1.1, 704, 587}};
    for (const Case& c : cases) {
        const WindowSize size = minimumWindowSize(c.scale);
        EXPECT_EQ(size.width, c.width) << c.scale;
        EXPECT_EQ(size.height, c.height) << c.scale;
    }
}

// Pins what an untouched EditorState looks like, so a changed default shows up here. The lines at
// y 251, 625 and 679 are the source, the status and the result line.
TEST(Frame, NewEditorShowsHintDefaultPresetAndPendingChanges)
{
    const DrawSteps steps = frameOf(EditorState{});
    EXPECT_EQ(textAt(steps, 45, 251),
              "WAV vocal seco, 0.1-30 segundos. Preset: clic siguiente; clic derecho anterior.");
    EXPECT_EQ(textAt(steps, 45, 625), "Importa una voz para empezar.");
    EXPECT_EQ(textAt(steps, 45, 679), "Cambios pendientes: genera para aplicarlos.");
    EXPECT_TRUE(buttonFaceUnder(steps, "02 - Ensamble suave") == kButtonHighlighted);
    EXPECT_TRUE(buttonFaceUnder(steps, "VOCES") == kButtonHighlighted);
    EXPECT_TRUE(buttonFaceUnder(steps, "GRUPOS") == kButtonNormal);
    EXPECT_TRUE(buttonFaceUnder(steps, "ACTIVO") == kButtonHighlighted);
    EXPECT_TRUE(buttonFaceUnder(steps, "SIN ARMONIA") == kButtonNormal);
    EXPECT_TRUE(buttonFaceUnder(steps, "GENERAR") == kButtonHighlighted);
    EXPECT_NE(findText(steps, "VARIAR / 0"), nullptr);
    EXPECT_NE(findText(steps, "AUTO"), nullptr);
    EXPECT_NE(findText(steps, "LEGADO"), nullptr);
    // Only the peaks are drawn as lines in the accent colour, so their number tells how much of
    // the waveform is shown.
    EXPECT_TRUE(stepsOf(steps, DrawStep::StrokeLine, kAccentColor).empty()) << "no peaks";
}

// Every parameter set here differs from its default, so each label or face checked below must come
// from the state. The selectors light up for a chosen scale and harmony, while the key button
// stays normal whatever its value. Key 13 wraps round to Do#.
TEST(Frame, ButtonsFollowTheirParameters)
{
    EditorState state;
    state.parameterValues[kBypass] = 1;
    state.parameterValues[kPlay] = 1;
    state.parameterValues[kStatus] = statusValue(StatusCode::Generating);
    state.parameterValues[kScale] = 2;
    state.parameterValues[kHarmony] = 3;
    state.parameterValues[kKey] = 13;
    state.parameterValues[kSeed] = 1234;
    state.parameterValues[kCompare] = 1;
    const DrawSteps steps = frameOf(state);
    EXPECT_TRUE(buttonFaceUnder(steps, "BYPASS") == kButtonNormal);
    EXPECT_NE(findText(steps, "PAUSA"), nullptr);
    EXPECT_NE(findText(steps, "CANCELAR"), nullptr);
    EXPECT_TRUE(buttonFaceUnder(steps, "MENOR NATURAL") == kButtonHighlighted);
    EXPECT_TRUE(buttonFaceUnder(steps, "TRIADA") == kButtonHighlighted);
    EXPECT_TRUE(buttonFaceUnder(steps, "Do#") == kButtonNormal);
    EXPECT_NE(findText(steps, "VARIAR / 1234"), nullptr);
    EXPECT_TRUE(buttonFaceUnder(steps, "COMPARAR ORIGINAL") == kButtonHighlighted);
    EXPECT_TRUE(buttonFaceUnder(steps, "REPETIR") == kButtonNormal);
    const DrawStep* highlighted = findText(steps, "COMPARAR ORIGINAL");
    ASSERT_NE(highlighted, nullptr);
    EXPECT_TRUE(highlighted->colour == kAccentColor);
}

// Each knob draws one disc, so counting discs counts knobs. The totals include the output knob,
// which is on all three pages: page 0 has 8 knobs of its own, page 1 has 6 and page 2 has 4.
TEST(Frame, EachPageDrawsItsOwnKnobsAndNotes)
{
    struct Case {
        int32_t page;
        std::size_t knobDiscs;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {0, 9, "VOCES EXACTAS", "GRAVES NIVEL"},
        {1, 7, "GRUPOS DE CAPAS", "VOCES EXACTAS"},
        {2, 5, "AUTO y LEGADO conservan el comportamiento de proyectos anteriores.", "GRUPOS DE CAPAS"},
    };
    for (const Case& c : cases) {
        EditorState state;
        state.page = c.page;
        const DrawSteps steps = frameOf(state);
        EXPECT_EQ(stepsOf(steps, DrawStep::FillCircle, kKnobDisc).size(), c.knobDiscs) << c.page;
        EXPECT_NE(findText(steps, c.present), nullptr) << c.page;
        EXPECT_EQ(findText(steps, c.absent), nullptr) << c.page;
        EXPECT_NE(findText(steps, "SALIDA"), nullptr) << "output knob on every page";
    }
}

// The ring spans 1.5 pi, or 270 degrees, and starts at 0.75 pi. The arc covers the share (value -
// minimum) / (maximum - minimum), so a timbre of 0 in -100..100 fills half of it, just as a width
// of 50 in 0..100 does.
TEST(Frame, KnobArcCoversItsShareOfTheRing)
{
    struct Case {
        uint32_t index;
        float value;
        std::size_t accentArcs;
        float sweep;
    };
    const float full = 1.5f * 3.14159265f;
    const Case cases[] = {
        {kWidth, 0, 0, 0},
        {kWidth, 100, 1, full},
        {kWidth, 50, 1, full / 2},
        {kTimbre, 0, 1, full / 2},
    };
    for (const Case& c : cases) {
        EditorState state;
        // At its minimum a knob draws no accent arc at all. Putting every parameter there leaves
        // the knob under test as the only one that can add an arc.
        for (uint32_t i = 0; i < kParameterCount; ++i)
            state.parameterValues[i] = kParameterTable[i].minimum;
        state.parameterValues[c.index] = c.value;
        const DrawSteps steps = frameOf(state);
        const auto arcs = stepsOf(steps, DrawStep::StrokeArc, kAccentColor);
        ASSERT_EQ(arcs.size(), c.accentArcs) << c.index << " " << c.value;
        EXPECT_EQ(stepsOf(steps, DrawStep::StrokeArc, kKnobTrack).size(), 9u);
        // The first case has no arc, so arcs[0] may be read only in the others.
        if (c.accentArcs == 1) {
            EXPECT_NEAR(arcs[0]->d, 0.75f * 3.14159265f, 1e-5);
            EXPECT_NEAR(arcs[0]->e - arcs[0]->d, c.sweep, 1e-5);
        }
    }
}

// Peaks run from x 47 to 910, with count - 1 gaps between them. The middle one of three therefore
// lies 863 / 2 = 431.5 to the right of the first. A single peak has no gap to divide by and stays
// at 47.
TEST(Frame, PeaksSpreadAcrossTheWaveformPanel)
{
    EXPECT_FLOAT_EQ(peakX(0, 1), 47);
    EXPECT_FLOAT_EQ(peakX(0, 200), 47);
    EXPECT_FLOAT_EQ(peakX(199, 200), 910);
    EXPECT_FLOAT_EQ(peakX(1, 3), 47 + 431.5f);

    EditorState state;
    state.peaks = {1.0f, 0.5f};
    const DrawSteps steps = frameOf(state);
    const auto lines = stepsOf(steps, DrawStep::StrokeLine, kAccentColor);
    ASSERT_EQ(lines.size(), 2u);
    // Each line runs equally far above and below the centre at y 307, 31 units for a full peak and
    // 15.5 for a peak of 0.5.
    EXPECT_FLOAT_EQ(lines[0]->b, 307 - 31);
    EXPECT_FLOAT_EQ(lines[0]->d, 307 + 31);
    EXPECT_FLOAT_EQ(lines[1]->a, 910);
    EXPECT_FLOAT_EQ(lines[1]->b, 307 - 15.5f);
}

// Position and progress are percentages. The playhead covers the 867 units from 45 to 912, so 50 %
// adds 433.5. The progress bar is 615 wide and never thinner than 1, which also catches NaN.
TEST(Frame, PlayheadTimeLineAndProgressFollowTheReports)
{
    EXPECT_FLOAT_EQ(playheadX(0), 45);
    EXPECT_FLOAT_EQ(playheadX(100), 912);
    EXPECT_FLOAT_EQ(progressFillWidth(0), 1);
    EXPECT_FLOAT_EQ(progressFillWidth(50), 307.5f);
    EXPECT_FLOAT_EQ(progressFillWidth(100), 615);
    EXPECT_FLOAT_EQ(progressFillWidth(std::nanf("")), 1);

    EditorState state;
    state.parameterValues[kPosition] = 50;
    state.parameterValues[kDuration] = 4.6f;
    state.parameterValues[kProgress] = 0;
    const DrawSteps steps = frameOf(state);
    const auto playhead = stepsOf(steps, DrawStep::StrokeLine, kTextColor);
    ASSERT_EQ(playhead.size(), 1u);
    EXPECT_FLOAT_EQ(playhead[0]->a, 45 + 433.5f);
    EXPECT_EQ(textAt(steps, 45, 359), "2.3 / 4.6 s  |  Pulsa la onda para situar la escucha");
    const auto fills = stepsOf(steps, DrawStep::FillRoundRect, kAccentColor);
    // Highlighted buttons have a face colour of their own, so the progress bar is the one rounded
    // rectangle filled with the accent colour.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0]->c, 1) << "a sliver of progress even at 0 %";
}

// The two lines have separate sources. The status line follows the status code and its detail,
// while the result line follows changesPending, so a failed job can stand above a result that is
// still good to play.
TEST(Frame, StatusAndResultLinesFollowTheState)
{
    EditorState state;
    state.parameterValues[kStatus] = statusValue(StatusCode::Failed);
    state.detailMessage = "No sobrescribas la grabacion original.";
    state.changesPending = false;
    state.sourcePath = "/voces/toma.wav";
    const DrawSteps steps = frameOf(state);
    EXPECT_EQ(textAt(steps, 45, 625), "No sobrescribas la grabacion original.");
    EXPECT_EQ(textAt(steps, 45, 679), "Audio listo. Puedes escuchar y exportar.");
    EXPECT_EQ(textAt(steps, 45, 251), "toma.wav");
}

TEST(Emblem, BothShapesStayInsideTheirBoundsOneAboveTheOther)
{
    // Both start far outside the real range, so the first point of each shape replaces them. The
    // check on the point count makes sure that there is such a point.
    float upperBottom = -1e9f;
    float lowerTop = 1e9f;
    for (int s = 0; s < 2; ++s) {
        const EmblemShape& shape = kEmblemShapes[s];
        EXPECT_GE(shape.count, 10);
        for (int i = 0; i < shape.count; ++i) {
            const EmblemPoint p = shape.points[i];
            EXPECT_GE(p.x, -15.0f);
            EXPECT_LE(p.x, 124.0f);
            EXPECT_GE(p.y, 0.0f);
            EXPECT_LE(p.y, 217.0f);
            if (s == 0)
                upperBottom = std::max(upperBottom, p.y);
            else
                lowerTop = std::min(lowerTop, p.y);
        }
    }
    EXPECT_LT(upperBottom, lowerTop);
}
