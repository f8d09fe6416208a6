// Mouse input: hit zones, refusals, parameter gestures, commands and dialogs.
#include "ui/EditorInput.h"

#include "EditorRequestsText.h"
#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace morvane;
using morvane::test::describe;
using morvane::test::Lines;

namespace {

// An editor with a voice imported and an up-to-date result, ready to listen.
EditorState readyEditor()
{
    // Each of these fields opens a gate: without a source path generating is refused, with pending
    // changes listening and exporting are, and without peaks the waveform ignores clicks.
    // Parameters not set here keep their defaults, for example a width of 85.
    EditorState state;
    state.sourcePath = "/tmp/voz.wav";
    state.changesPending = false;
    state.parameterValues[kStatus] = statusValue(StatusCode::Ready);
    state.peaks.assign(200, 0.5f);
    return state;
}

// Every call starts with an empty request list, so the result holds what this one press asked for,
// while changes to state carry over to the next press. Pass handled to learn whether the press was
// taken, since an ignored press and a swallowed one both return no lines.
Lines press(EditorState& state, float x, float y, int button = kLeftButton, bool* handled = nullptr)
{
    EditorRequests out;
    const bool taken = handlePress(state, button, {x, y}, out);
    if (handled != nullptr)
        *handled = taken;
    return describe(out);
}

// The request lines of one parameter gesture, as describe() writes them.
std::string beginLine(uint32_t index)
{
    return "begin " + std::to_string(index);
}

std::string setLine(uint32_t index, float value)
{
    // The stream writes floats in its short default form, 100 rather than the 100.000000 of
    // std::to_string, and this has to match the text from describe() exactly.
    std::ostringstream line;
    line << "set " << index << " " << value;
    return line.str();
}

std::string endLine(uint32_t index)
{
    return "end " + std::to_string(index);
}

// A click changes a parameter with a complete gesture of begin, set and end. Only a knob drag
// spreads these over several events.
Lines edit(uint32_t index, float value)
{
    return {beginLine(index), setLine(index, value), endLine(index)};
}

} // namespace

// The inverse of the frame's scaling, again with a factor for each axis: 380 * 960 / 760 is 480
// and 317 * 800 / 634 is 400.
TEST(PointerMapping, StretchesTheWindowOntoTheDesignSpace)
{
    const DesignPoint atDefault = toDesignSpace(380, 317, 760, 634);
    EXPECT_FLOAT_EQ(atDefault.x, 480);
    EXPECT_FLOAT_EQ(atDefault.y, 400);
    const DesignPoint stretched = toDesignSpace(1920, 0, 1920, 800);
    EXPECT_FLOAT_EQ(stretched.x, 960);
    EXPECT_FLOAT_EQ(stretched.y, 0);
}

// There are 12 presets, numbered from 0, and stepping wraps at both ends: back from 0 gives 11,
// forward from 11 gives 0.
TEST(PresetButton, StepsForwardWithLeftOrMiddleAndBackWithRight)
{
    struct Case {
        int32_t from;
        int button;
        int32_t to;
    };
    const Case cases[] = {{0, kRightButton, 11}, {11, kLeftButton, 0}, {1, kMiddleButton, 2}, {5, kLeftButton, 6},
                          {6, kRightButton, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(steppedPreset(c.from, c.button), c.to) << c.from << " button " << c.button;
}

// Choosing a preset must both send and store all of its values, so that the host and the editor
// agree. Each parameter gets its own closed gesture, and kProgramParameterOrder fixes the order.
// Starting at 11 makes the step wrap to program 0.
TEST(PresetButton, SendsTheWholeProgramAsSeparateGesturesInIndexOrder)
{
    EditorState state;
    state.presetIndex = 11;
    state.changesPending = false;
    EditorRequests out;
    ASSERT_TRUE(handlePress(state, kLeftButton, {300, 120}, out));
    EXPECT_EQ(state.presetIndex, 0);
    EXPECT_TRUE(state.changesPending);

    Lines expected;
    for (uint32_t index : kProgramParameterOrder) {
        const Lines one = edit(index, programValue(0, index));
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(describe(out), expected);
    // 31 parameters with three lines each. The expected list is built from the same order table as
    // the requests, so without this fixed number an entry lost from the table would go unnoticed.
    EXPECT_EQ(expected.size(), 93u);
    for (uint32_t index : kProgramParameterOrder)
        EXPECT_EQ(state.parameterValues[index], programValue(0, index));
}

TEST(PresetButton, RightClickOnFirstProgramGoesToTheLast)
{
    EditorState state;
    state.presetIndex = 0;
    bool handled = false;
    press(state, 45, 136, kRightButton, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(state.presetIndex, 11);
    EXPECT_EQ(state.parameterValues[kVoices], 12);
}

// Switching pages sends no requests, because the page belongs to the editor alone. The borders are
// tight: 716.9 still chooses page 0 and 717 chooses page 1.
TEST(PageTabs, ChooseTheTabUnderThePointer)
{
    struct Case {
        float x;
        int32_t page;
    };
    const Case cases[] = {{615, 0}, {710, 0}, {716.9f, 0}, {717, 1}, {815, 1}, {819, 2}, {911, 2}};
    for (const Case& c : cases) {
        EditorState state;
        // No tab stands for -1, so even a click on the first tab has to change the page to pass.
        state.page = -1;
        bool handled = false;
        EXPECT_TRUE(press(state, c.x, 110, kLeftButton, &handled).empty());
        EXPECT_TRUE(handled);
        EXPECT_EQ(state.page, c.page) << c.x;
    }
}

// Unhandled means that the press returns false and leaves no request behind. This covers the gap
// between the preset button and the tabs, the space to the right of the tabs, and controls pressed
// with a button they do not answer to.
TEST(PageTabs, GapAndOtherButtonsFallThroughUnhandled)
{
    struct Case {
        float x;
        float y;
        int button;
    };
    const Case cases[] = {{607, 120, kLeftButton}, {700, 120, kRightButton}, {700, 120, kMiddleButton},
                          {100, 160, kRightButton}, {250, 210, kRightButton}, {500, 300, kMiddleButton},
                          {930, 120, kLeftButton}, {500, 730, kRightButton}};
    for (const Case& c : cases) {
        EditorState state = readyEditor();
        // Set to the opposite of the expected answer, as in the tests around it.
        bool handled = true;
        EXPECT_TRUE(press(state, c.x, c.y, c.button, &handled).empty()) << c.x << "," << c.y;
        EXPECT_FALSE(handled) << c.x << "," << c.y << " button " << c.button;
        EXPECT_EQ(state.page, 0);
    }
}

// Most x values lie on the outer edges of a button, which pins its width. A step adds 1 and wraps:
// key 11 goes to 0, seed 9999 to 0, and an out-of-range key of 13 to 2. Bypass is a switch, and
// 0.5 still counts as off, so it turns on.
TEST(SelectorRow, StepsEachSelectorRoundItsValues)
{
    struct Case {
        float x;
        uint32_t index;
        float before;
        float after;
    };
    const Case cases[] = {
        {45, kKey, 0, 1},          {150, kKey, 11, 0},      {100, kKey, 13, 2},
        {160, kScale, 2, 0},       {330, kScale, 0, 1},     {340, kHarmony, 4, 0},
        {550, kHarmony, 1, 2},     {560, kSeed, 9999, 0},   {745, kSeed, 41, 42},
        {755, kBypass, 0, 1},      {911, kBypass, 1, 0},    {800, kBypass, 0.5f, 1},
    };
    for (const Case& c : cases) {
        EditorState state = readyEditor();
        state.parameterValues[c.index] = c.before;
        EXPECT_EQ(press(state, c.x, 151), edit(c.index, c.after)) << c.x;
        EXPECT_EQ(state.parameterValues[c.index], c.after);
    }
}

// This row takes every left press at its height, even between and beside its buttons. The gap in
// the tab row, by contrast, lets the press through.
TEST(SelectorRow, GapsAreHandledButDoNothing)
{
    for (float x : {152.0f, 335.0f, 555.0f, 750.0f, 920.0f, 30.0f}) {
        EditorState state = readyEditor();
        bool handled = false;
        EXPECT_TRUE(press(state, x, 183, kLeftButton, &handled).empty()) << x;
        EXPECT_TRUE(handled);
    }
}

// The press is swallowed, not passed on. The counter must stay at 0, so that a refused press uses
// up no generation number.
TEST(GenerateButton, RefusedWithoutAnImportedVoice)
{
    EditorState state;
    bool handled = false;
    EXPECT_TRUE(press(state, 250, 210, kLeftButton, &handled).empty());
    EXPECT_TRUE(handled);
    EXPECT_EQ(state.generateCounter, 0u);
    EXPECT_EQ(state.parameterValues[kStatus], statusValue(StatusCode::AwaitingVoice));
}

// The stop has to come before the command. It is sent whether or not audio plays: the second press
// expects the same lines although kPlay is already 0 by then. The number in the command comes from
// generateCounter, which grows by one with each accepted press.
TEST(GenerateButton, StopsAuditionThenRequestsANumberedGeneration)
{
    EditorState state = readyEditor();
    state.parameterValues[kPlay] = 1;
    Lines expected = edit(kPlay, 0);
    expected.push_back("command generate 1");
    EXPECT_EQ(press(state, 210, 202), expected);
    EXPECT_EQ(state.parameterValues[kStatus], statusValue(StatusCode::Generating));
    EXPECT_TRUE(state.changesPending);

    // The first press left the status at Generating, where another press would cancel, so the
    // finished job is imitated here.
    state.parameterValues[kStatus] = statusValue(StatusCode::Ready);
    expected.back() = "command generate 2";
    EXPECT_EQ(press(state, 342, 234), expected);
}

// The same button cancels while a job runs. The 1 in the command is not the generation number,
// since the counter is still 0.
TEST(GenerateButton, CancelsWhileGenerating)
{
    EditorState state = readyEditor();
    // The status is read by its whole part.
    state.parameterValues[kStatus] = statusValue(StatusCode::Generating) + 0.4f;
    EXPECT_EQ(press(state, 300, 220), Lines{"command cancel 1"});
    EXPECT_EQ(state.parameterValues[kStatus], statusValue(StatusCode::Cancelled));
    EXPECT_EQ(state.generateCounter, 0u);
}

// With changes pending the buttons do nothing: no request goes out and no dialog kind is
// remembered. Once the result is up to date, listening starts at once, while the two exports first
// ask for a file name.
TEST(ActionRow, ListeningAndExportingWaitForAnUpToDateResult)
{
    struct Case {
        float x;
        Lines whenReady;
    };
    const Case cases[] = {
        {400, edit(kPlay, 1)},
        {600, {"dialog mix"}},
        {800, {"dialog stems"}},
    };
    for (const Case& c : cases) {
        EditorState pending = readyEditor();
        pending.changesPending = true;
        EXPECT_TRUE(press(pending, c.x, 220).empty()) << c.x;
        EXPECT_EQ(pending.fileDialogKind, FileDialogKind::None);

        EditorState ready = readyEditor();
        EXPECT_EQ(press(ready, c.x, 220), c.whenReady) << c.x;
    }
}

TEST(ActionRow, ListenTogglesPause)
{
    EditorState state = readyEditor();
    state.parameterValues[kPlay] = 1;
    EXPECT_EQ(press(state, 352, 202), edit(kPlay, 0));
}

// A plain EditorState has no voice and counts its changes as pending, and rewinding works all the
// same. Playback stops before the position moves.
TEST(ActionRow, RewindAlwaysStopsAndSeeksToTheStart)
{
    EditorState state;
    state.parameterValues[kPlay] = 1;
    Lines expected = edit(kPlay, 0);
    expected.push_back("command seek 0");
    EXPECT_EQ(press(state, 500, 220), expected);
}

// Import has no gate: neither a running job nor pending changes hold it back. The dialog kind is
// stored because handleFileSelected() later uses it to decide what the chosen path is for.
TEST(ActionRow, ImportOpensItsDialogEvenWhileGenerating)
{
    EditorState state = readyEditor();
    state.parameterValues[kStatus] = statusValue(StatusCode::Generating);
    state.changesPending = true;
    EXPECT_EQ(press(state, 45, 202), Lines{"dialog import"});
    EXPECT_EQ(state.fileDialogKind, FileDialogKind::ImportVoice);
}

// The fraction is (x - 45) / 867, the same span that the playhead covers, so 478.5 gives 433.5 /
// 867 = 0.5. It is sent as text with six decimals. Points outside the panel are held at 0 or 1.
TEST(Waveform, ClickSeeksToTheFractionUnderThePointer)
{
    struct Case {
        float x;
        const char* fraction;
    };
    const Case cases[] = {{45, "0.000000"}, {912, "1.000000"}, {478.5f, "0.500000"},
                          {261.75f, "0.250000"}};
    for (const Case& c : cases) {
        EditorState state = readyEditor();
        EXPECT_EQ(press(state, c.x, 300), Lines{std::string("command seek ") + c.fraction}) << c.x;
        EXPECT_EQ(state.parameterValues[kPosition], 0) << "the playhead waits for the DSP side";
    }
    EXPECT_EQ(seekText(20), "0.000000");
    // The DSP side reads "C" numbers, whatever the host's locale.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Spanish number format uses a decimal comma, so this locale would expose a seekText() that
    // follows the host. The old name was copied into a string first, because a later setlocale()
    // call may overwrite the text it returned.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "es_ES.UTF-8"), nullptr) << "locales-all is missing";
    const std::string underSpanish = seekText(478.5f);
    // Put back before the result is checked, so that the Spanish format does not leak into the
    // tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(underSpanish, "0.500000");
    EXPECT_EQ(seekText(2000), "1.000000");
}

// Without peaks there is nothing to seek in, and the press is reported as not handled, unlike a
// refused press on a button.
TEST(Waveform, ClickIsIgnoredWithoutPeaks)
{
    EditorState state = readyEditor();
    state.peaks.clear();
    bool handled = true;
    EXPECT_TRUE(press(state, 400, 300, kLeftButton, &handled).empty());
    EXPECT_FALSE(handled);
}

// Each switch is pressed twice on the same state, at the top and at the bottom edge of the row, so
// it has to go on and off again. A press in the gap at 190 is swallowed without effect.
TEST(AuditionRow, TogglesLoopCompareAndNoRoom)
{
    struct Case {
        float x;
        uint32_t index;
    };
    const Case cases[] = {{45, kLoop}, {185, kLoop}, {195, kCompare}, {435, kCompare},
                          {445, kNoRoom}, {655, kNoRoom}};
    for (const Case& c : cases) {
        EditorState state = readyEditor();
        EXPECT_EQ(press(state, c.x, 714), edit(c.index, 1)) << c.x;
        EXPECT_EQ(press(state, c.x, 746), edit(c.index, 0)) << c.x;
        EXPECT_FALSE(state.changesPending) << "listening switches do not change the sound";
    }
    EditorState state = readyEditor();
    bool handled = false;
    EXPECT_TRUE(press(state, 190, 730, kLeftButton, &handled).empty());
    EXPECT_TRUE(handled);
}

// The same spot belongs to another parameter on each page, and -1 means that no knob is there. A
// hit needs a distance of less than 43 from the centre: 42.9 counts, 43 does not. The output knob
// answers on any page.
TEST(KnobHits, FindTheKnobOfTheVisiblePageOrTheOutput)
{
    struct Case {
        int32_t page;
        float x;
        float y;
        int32_t index;
    };
    const Case cases[] = {
        {0, 130, 421, kVoices},   {1, 130, 421, kLowGain}, {2, 130, 421, kBright},
        {0, 790, 553, kWidth},    {1, 790, 553, -1},       {2, 570, 553, -1},
        {2, 825, 690, kOutput},   {0, 825 + 42.9f, 690, kOutput},
        {0, 825 + 43, 690, -1},   {1, 350, 421 - 42, kMidGain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitKnob(c.page, c.x, c.y), c.index) << c.page << " " << c.x << "," << c.y;
}

// Pressing sends only the begin line, each motion one set, and the release the end. dragIndex
// remembers the open gesture between these calls, and -1 means that there is none.
TEST(KnobDrag, OpensOneGestureThatClosesOnRelease)
{
    EditorState state = readyEditor();
    EditorRequests out;
    ASSERT_TRUE(handlePress(state, kLeftButton, {790, 553}, out));
    EXPECT_EQ(describe(out), Lines{beginLine(kWidth)});
    EXPECT_EQ(state.dragIndex, kWidth);

    // 90 units up is half the range: 85 + 50, held at the top.
    out.clear();
    ASSERT_TRUE(handleMotion(state, {100, 553 - 90}, out));
    EXPECT_EQ(describe(out), Lines{setLine(kWidth, 100)});
    EXPECT_TRUE(state.changesPending);

    out.clear();
    // The distance counts from the point of the press and not from the last value: 18 units down
    // are a tenth of the range, so 85 becomes 75 although the knob stood at 100. Sideways movement
    // has no effect.
    handleMotion(state, {790, 553 + 18}, out);
    EXPECT_EQ(describe(out), Lines{setLine(kWidth, 75)});

    out.clear();
    handleMotion(state, {790, 2000}, out);
    EXPECT_EQ(describe(out), Lines{setLine(kWidth, 0)});

    out.clear();
    EXPECT_TRUE(handleRelease(state, out));
    EXPECT_EQ(describe(out), Lines{endLine(kWidth)});
    EXPECT_EQ(state.dragIndex, -1);

    out.clear();
    // With no gesture open, a release or a motion is not handled and sends nothing, so an end line
    // can never come without its begin.
    EXPECT_FALSE(handleRelease(state, out));
    EXPECT_FALSE(handleMotion(state, {0, 0}, out));
    EXPECT_TRUE(out.empty());
}

// A rise of 180 units crosses the whole range, whatever the parameter. For 16 voices 45 units are
// 45 / 180 * 16 = 4, so 8 becomes 12; for the 24 dB of the output they are 6 dB. The result is
// rounded for whole-number parameters and kept within the limits.
TEST(KnobDrag, ValuesFollowTheParameterRules)
{
    struct Case {
        uint32_t index;
        float start;
        float rise;
        float value;
    };
    const Case cases[] = {
        {kLowPan, 0, 90, 100},       // half of a -100..100 range
        {kLowGain, 0, -90, -33},     // half of 66 dB
        {kVoices, 0, 11.25f, 2},     // would be 1: the voice count skips it
        {kVoices, 0, 5, 0},          // rounds back to AUTO
        {kVoices, 8, 45, 12},
        {kTiming, -1, 90, 50},       // -1 + 50.5 rounds half away from zero
        {kOutput, 0, 90, 0},         // already at the top
        {kOutput, 0, -45, -6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dragValue(c.index, c.start, 500, 500 - c.rise), c.value)
            << "parameter " << c.index;
}

// Seed and voices move by one for each unit of delta, the other knobs by a hundredth of their
// range, which is 66 / 100 = 0.66 for a band gain. The value returned is still raw, and the
// parameter rules are applied later.
TEST(KnobWheel, StepsByWholeNumbersOrAHundredthOfTheRange)
{
    struct Case {
        uint32_t index;
        float value;
        double delta;
        float result;
    };
    const Case cases[] = {
        {kWidth, 50, 1, 51},
        {kBright, 0, 1, 2},
        {kLowGain, 0, -1, -0.66f},
        {kSeed, 10, 3, 13},
        {kVoices, 2, -1, 1},   // applyParameterEdit turns it back into 2
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(wheelValue(c.index, c.value, c.delta), c.result) << c.index;
}

// One step down from 2 gives 1, which the voice count does not allow, so it returns to 2. The
// gesture is still sent and still marks the result as out of date. A right click does get back to
// AUTO.
TEST(KnobWheel, CannotReachAutoFromTwoVoicesInSingleSteps)
{
    EditorState state = readyEditor();
    state.parameterValues[kVoices] = 2;
    EditorRequests out;
    ASSERT_TRUE(handleScroll(state, {130, 421}, -1.0, out));
    EXPECT_EQ(describe(out), edit(kVoices, 2));
    EXPECT_TRUE(state.changesPending);

    out.clear();
    EXPECT_FALSE(handleScroll(state, {480, 300}, 1.0, out));
    EXPECT_TRUE(out.empty());
}

// Unlike a left press, the right click finishes its gesture at once and leaves no drag open, so
// later motion cannot move the knob.
TEST(KnobReset, RightClickRestoresTheDefaultInOneGesture)
{
    EditorState state = readyEditor();
    state.page = 1;
    state.parameterValues[kMidPan] = 40;
    EXPECT_EQ(press(state, 350, 553, kRightButton), edit(kMidPan, 0));
    EXPECT_EQ(state.dragIndex, -1);

    state.parameterValues[kVoices] = 8;
    state.page = 0;
    EXPECT_EQ(press(state, 130, 421, kRightButton), edit(kVoices, 0));
}

// A value is held within its limits as well as rounded: a key of 11.5 ends at 11, the highest key,
// and not at 12. Halves round up here, so a seed of 2.5 becomes 3. A voice count that rounds to 1
// becomes 2. Output, play, bypass and the room switch act on the finished audio, so they leave
// changesPending alone.
TEST(ParameterEdit, ClampsRoundsAndMarksOnlySoundShapingControls)
{
    struct Case {
        uint32_t index;
        float value;
        float sent;
        bool marksPending;
    };
    const Case cases[] = {
        {kWidth, 150, 100, true},     {kTimbre, -200, -100, true},  {kSeed, 2.5f, 3, true},
        {kSeed, -0.4f, 0, true},      {kVoices, 1, 2, true},        {kVoices, 1.4f, 2, true},
        {kMode, 6.5f, 7, true},       {kHighPan, 10, 10, true},     {kOutput, -30, -24, false},
        {kPlay, 0.7f, 1, false},      {kBypass, 1, 1, false},       {kNoRoom, 1, 1, false},
        {kKey, 11.5f, 11, true},
    };
    for (const Case& c : cases) {
        EditorState state = readyEditor();
        EditorRequests out;
        applyParameterEdit(state, c.index, c.value, out);
        EXPECT_EQ(describe(out), edit(c.index, c.sent)) << c.index;
        EXPECT_EQ(state.parameterValues[c.index], c.sent);
        EXPECT_EQ(state.changesPending, c.marksPending) << c.index;
    }
}

// The new value is not compared with the old one: any edit of a sound-shaping parameter calls for
// a new generation.
TEST(ParameterEdit, SameValueStillMarksTheResultOutOfDate)
{
    EditorState state = readyEditor();
    EditorRequests out;
    applyParameterEdit(state, kWidth, state.parameterValues[kWidth], out);
    EXPECT_TRUE(state.changesPending);
}

// The order matters: playback of the old voice stops first, and only then does the new path go
// out. The editor also keeps the path and the message itself, and the result counts as out of date
// until the next generation.
TEST(FileDialogs, ImportSendsTheSourceStoresItAndStopsAudition)
{
    EditorState state = readyEditor();
    state.parameterValues[kPlay] = 1;
    state.fileDialogKind = FileDialogKind::ImportVoice;
    EditorRequests out;
    handleFileSelected(state, "/home/ana/nueva toma.wav", out);
    Lines expected = edit(kPlay, 0);
    // Imported through the direct road, then handed to the framework to store.
    expected.push_back("command source /home/ana/nueva toma.wav");
    expected.push_back("state source /home/ana/nueva toma.wav");
    EXPECT_EQ(describe(out), expected);
    EXPECT_EQ(state.sourcePath, "/home/ana/nueva toma.wav");
    EXPECT_EQ(state.detailMessage, "Voz importada. Elige preset y genera.");
    EXPECT_TRUE(state.changesPending);
    EXPECT_EQ(state.parameterValues[kPlay], 0);
}

// The ending is compared exactly, with its dot and in lower case. That is why .WAV gets a second
// ending, a file called just wav becomes wav.wav, and .wav alone stays as it is.
TEST(FileDialogs, ExportMixNameGetsTheWavExtensionUnlessItHasIt)
{
    struct Case {
        const char* chosen;
        const char* sent;
    };
    const Case cases[] = {
        {"/tmp/mezcla", "/tmp/mezcla.wav"},
        {"/tmp/mezcla.wav", "/tmp/mezcla.wav"},
        {"/tmp/mezcla.WAV", "/tmp/mezcla.WAV.wav"},
        {"/tmp/mezcla.Wav", "/tmp/mezcla.Wav.wav"},
        {"wav", "wav.wav"},
        {"", ".wav"},
        {".wav", ".wav"},
        {"/tmp/x.wave", "/tmp/x.wave.wav"},
    };
    for (const Case& c : cases) {
        EditorState state = readyEditor();
        state.fileDialogKind = FileDialogKind::ExportMix;
        EditorRequests out;
        handleFileSelected(state, c.chosen, out);
        EXPECT_EQ(describe(out), Lines{std::string("command export ") + c.sent}) << c.chosen;
    }
}

// This name is for a folder, so an ending such as .wav is neither added nor taken away.
TEST(FileDialogs, StemsFolderNameIsSentUnchanged)
{
    EditorState state = readyEditor();
    state.fileDialogKind = FileDialogKind::ExportStems;
    EditorRequests out;
    handleFileSelected(state, "/tmp/Capas.wav", out);
    EXPECT_EQ(describe(out), Lines{"command stems /tmp/Capas.wav"});
}

TEST(FileDialogs, CancellingChangesNothing)
{
    for (FileDialogKind kind : {FileDialogKind::None, FileDialogKind::ImportVoice,
                                FileDialogKind::ExportMix, FileDialogKind::ExportStems}) {
        EditorState state = readyEditor();
        state.fileDialogKind = kind;
        EditorRequests out;
        // A null path is how a cancelled dialog reports back, and it must leave the state alone
        // whichever dialog was open.
        handleFileSelected(state, nullptr, out);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(state.sourcePath, "/tmp/voz.wav");
        EXPECT_FALSE(state.changesPending);
    }
}

// Both pointers are null for the import, so whoever opens the dialog must check them before use.
// The stems entry counts as saving because the user names a new folder, not an existing one.
TEST(FileDialogs, OptionsOfEachDialog)
{
    const FileDialogSpec import = fileDialogSpec(FileDialogKind::ImportVoice);
    EXPECT_FALSE(import.saving);
    EXPECT_EQ(import.defaultName, nullptr);
    EXPECT_EQ(import.title, nullptr);
    const FileDialogSpec mix = fileDialogSpec(FileDialogKind::ExportMix);
    EXPECT_TRUE(mix.saving);
    EXPECT_STREQ(mix.defaultName, "Morvane-Corlinde.wav");
    EXPECT_STREQ(mix.title, "Exportar WAV");
    const FileDialogSpec stems = fileDialogSpec(FileDialogKind::ExportStems);
    EXPECT_TRUE(stems.saving);
    EXPECT_STREQ(stems.defaultName, "Morvane-Corlinde-Capas");
    EXPECT_STREQ(stems.title, "Crear carpeta NUEVA para pistas alineadas");
}
