// How the editor follows the DSP side: parameter and program notifications,
// the restored source, and the polled "info" and "wave" reports.
#include "ui/EditorSync.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "ui/EditorFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using namespace morvane;

TEST(InfoState, StoresTheReportAndKeepsMessagesOnlyForFinishedJobs)
{
    EditorState state;
    // Read in order: status 3, progress 100, position 25, duration 4.6, pending changes 0, play 1.
    // All that follows is the message, its spaces included.
    ASSERT_TRUE(onStateChanged(state, "info", "3 100 25 4.6 0 1 Poca voz afinada detectada: revisa las armonias."));
    EXPECT_EQ(state.parameterValues[kStatus], statusValue(StatusCode::Ready));
    EXPECT_EQ(state.parameterValues[kProgress], 100);
    EXPECT_EQ(state.parameterValues[kPosition], 25);
    EXPECT_FLOAT_EQ(state.parameterValues[kDuration], 4.6f);
    EXPECT_FALSE(state.changesPending);
    EXPECT_EQ(state.parameterValues[kPlay], 1);
    EXPECT_EQ(state.detailMessage, "Poca voz afinada detectada: revisa las armonias.");

    // An export's message is stored, but the fixed text is what shows.
    onStateChanged(state, "info", "5 100 0 4.6 0 0 hecho");
    EXPECT_EQ(state.detailMessage, "hecho");
    EXPECT_EQ(statusLineText(state.parameterValues[kStatus], state.detailMessage),
              "Exportacion completada.");

    // A finished generation without a message clears it again.
    onStateChanged(state, "info", "3 100 0 4.6 0 0 ");
    EXPECT_EQ(state.detailMessage, "");
    EXPECT_EQ(statusLineText(statusValue(StatusCode::Ready), state.detailMessage), "Audio listo.");

    // Other statuses keep what is there (here the editor's import note).
    state.detailMessage = "Voz importada. Elige preset y genera.";
    // Status 1 is not a finished job, so "ignorado" is dropped, yet the rest of the report still
    // applies: the fifth field, 1, marks changes as pending.
    onStateChanged(state, "info", "1 100 0 0 1 0 ignorado");
    EXPECT_EQ(state.detailMessage, "Voz importada. Elige preset y genera.");
    EXPECT_TRUE(state.changesPending);
}

TEST(InfoState, LongFailureMessageIsCutTo105Bytes)
{
    EditorState state;
    const std::string message(300, 'e');
    onStateChanged(state, "info", ("6 40 0 0 1 0 " + message).c_str());
    // The cut happens when the message is stored; statusLineText() then shows a failure's stored
    // text as it is. The message is plain ASCII, so 105 bytes are 105 characters here.
    EXPECT_EQ(state.detailMessage, message.substr(0, 105));
    EXPECT_EQ(statusLineText(statusValue(StatusCode::Failed), state.detailMessage), message.substr(0, 105));
}

TEST(InfoState, UnreadableReportChangesNothingButStillRedraws)
{
    EditorState state;
    state.parameterValues[kStatus] = statusValue(StatusCode::Ready);
    state.detailMessage = "antes";
    // The play field is missing, so the five values that can be read must not be applied either.
    EXPECT_TRUE(onStateChanged(state, "info", "6 100 0 4.6 0"));
    EXPECT_EQ(state.parameterValues[kStatus], statusValue(StatusCode::Ready));
    EXPECT_EQ(state.detailMessage, "antes");
    // A new EditorState starts with changes pending. Had the report been applied in part, its
    // fifth field, 0, would have cleared the flag.
    EXPECT_TRUE(state.changesPending);
    EXPECT_TRUE(onStateChanged(state, "otra", "1"));
}

TEST(WaveState, ReadsAtMost200PeaksHeldBetweenZeroAndOne)
{
    struct Case {
        std::string text;
        std::size_t count;
        float first;
        float last;
    };
    std::string many;
    for (int i = 0; i < 250; ++i)
        many += "0.2500 ";
    // Values are clamped, so 1.7 becomes 1 and -0.2 becomes 0, and "nan inf" gives two peaks of 1.
    // Reading stops at the first word that is no number: "0.1000 0.2000 x 0.3000" keeps two peaks
    // and never reaches 0.3. Of the 250 values in the first case, the last 50 are dropped.
    const Case cases[] = {
        {many, 200, 0.25f, 0.25f},
        {"1.7000 -0.2000 0.5000 ", 3, 1, 0.5f},
        {"-0.2 1.7", 2, 0, 1},
        {"abc 0.5000 ", 0, 0, 0},
        {"0.1000 0.2000 x 0.3000", 2, 0.1f, 0.2f},
        {"", 0, 0, 0},
        {"nan inf", 2, 1, 1},
    };
    for (const Case& c : cases) {
        EditorState state;
        // Five old peaks are put in first, so a reader that appends, or leaves them alone on empty
        // or unreadable text, gives the wrong count.
        state.peaks.assign(5, 0.9f);
        EXPECT_TRUE(onStateChanged(state, "wave", c.text.c_str()));
        ASSERT_EQ(state.peaks.size(), c.count) << c.text;
        // front() and back() are undefined on an empty vector.
        if (c.count == 0)
            continue;
        EXPECT_FLOAT_EQ(state.peaks.front(), c.first) << c.text;
        EXPECT_FLOAT_EQ(state.peaks.back(), c.last) << c.text;
    }
}

TEST(WaveState, UnchangedTextIsNotReadAgain)
{
    EditorState state;
    // The text is compared with lastWaveText, which starts empty, so an empty first report is no
    // change. This filter belongs to acceptWaveText(): onStateChanged() reads the wave text
    // whenever it is called, as the empty case above shows.
    EXPECT_FALSE(acceptWaveText(state, ""));
    EXPECT_TRUE(acceptWaveText(state, "0.5000 "));
    EXPECT_FALSE(acceptWaveText(state, "0.5000 "));
    // One step in the last decimal is enough, as the text is compared and not the peaks.
    EXPECT_TRUE(acceptWaveText(state, "0.5001 "));
    // A new import empties the DSP side's waveform; that too is a change.
    EXPECT_TRUE(acceptWaveText(state, ""));
    EXPECT_EQ(state.lastWaveText, "");
}

TEST(SourceState, RestoredPathReachesTheEditor)
{
    EditorState state;
    // Cleared by hand because a new state already has changes pending; otherwise the check below
    // would pass without the call doing anything.
    state.changesPending = false;
    state.detailMessage = "nota";
    onStateChanged(state, "source", "/proyectos/voz.wav");
    EXPECT_EQ(state.sourcePath, "/proyectos/voz.wav");
    EXPECT_TRUE(state.changesPending);
    EXPECT_EQ(state.detailMessage, "nota");
}

TEST(ParameterNotification, OnlyRealChangesOfSoundShapingControlsMarkTheResult)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t index;
        float value;
        bool pending;
    };
    // A pair such as kWidth 85 and 86 shows that the value must differ from the stored one, not
    // merely arrive. NaN differs from any stored number, so it marks the result. kDirty works the
    // other way: its value sets the flag itself, and 0.6 already counts as on.
    const Case cases[] = {
        {kWidth, 85, false},      // unchanged default
        {kWidth, 86, true},
        {kMode, 1, false},
        {kMode, 2, true},
        {kHighPan, nan, true},
        {kOutput, -6, false},     // level only
        {kPlay, 1, false},
        {kLoop, 1, false},
        {kStatus, statusValue(StatusCode::Ready), false},
        {kDirty, 0, false},
        {kDirty, 0.6f, true},
        {kSeed, 5, true},
    };
    for (const Case& c : cases) {
        EditorState state;
        state.changesPending = false;
        // True means the index is known, not that something changed: kWidth 85 returns it too.
        EXPECT_TRUE(onParameterChanged(state, c.index, c.value));
        EXPECT_EQ(state.changesPending, c.pending) << c.index << " = " << c.value;
        // NaN never equals itself, so EXPECT_EQ would fail even when it was stored correctly.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(state.parameterValues[c.index], c.value);
        }
    }
}

TEST(ParameterNotification, DirtyOutputClearsAndSetsPendingChanges)
{
    EditorState state;
    onParameterChanged(state, kDirty, 0);
    EXPECT_FALSE(state.changesPending);
    onParameterChanged(state, kDirty, 1);
    EXPECT_TRUE(state.changesPending);
}

TEST(ParameterNotification, OutOfRangeValuesAreKeptAndUnknownIndicesIgnored)
{
    EditorState state;
    onParameterChanged(state, kKey, 13);
    // The value is mirrored as it came, without clamping, so code that uses a stored parameter as
    // a table index must check its range first.
    EXPECT_EQ(state.parameterValues[kKey], 13);
    const EditorState before = state;
    // kParameterCount is the first index past the end, where an off-by-one check would write
    // outside the values.
    EXPECT_FALSE(onParameterChanged(state, kParameterCount, 1));
    EXPECT_FALSE(onParameterChanged(state, 1000, 1));
    EXPECT_EQ(state.changesPending, before.changesPending);
}

TEST(ProgramNotification, MirrorsTheProgramWithoutSendingAnything)
{
    EditorState state;
    state.changesPending = false;
    // Status and position are not part of a program. They get recognisable values here so that the
    // checks after the load would notice a reset.
    state.parameterValues[kStatus] = statusValue(StatusCode::Ready);
    state.parameterValues[kPosition] = 40;
    EXPECT_TRUE(onProgramLoaded(state, 0));
    EXPECT_EQ(state.presetIndex, 0);
    EXPECT_TRUE(state.changesPending);
    for (uint32_t index : kProgramParameterOrder)
        EXPECT_EQ(state.parameterValues[index], programValue(0, index)) << index;
    EXPECT_EQ(state.parameterValues[kStatus], statusValue(StatusCode::Ready));
    EXPECT_EQ(state.parameterValues[kPosition], 40);

    // A refused program must leave the earlier choice in place, so presetIndex stays 0.
    EXPECT_FALSE(onProgramLoaded(state, 12));
    EXPECT_EQ(state.presetIndex, 0);
}
