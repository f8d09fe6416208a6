// Texts the editor composes: knob readouts, selector names, the status line,
// the file name line and the time line.
#include "ui/EditorFormat.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace morvane;

namespace {

// The 24 bytes hold 23 characters and the terminator, which is the limit that the huge value test
// relies on.
std::string knobText(uint32_t index, float value)
{
    char buffer[24];
    formatKnobValue(index, value, buffer, sizeof(buffer));
    return buffer;
}

} // namespace

// Negative values of the timing and variation knobs read LEGADO, and a voice count of 0 reads
// AUTO. Band gains turn into MUTE slightly above their minimum: -59.9 is muted, -59.8 is still a
// number. Gains and output carry a sign and one decimal, the others neither a plus sign nor
// decimals. Exact halves go to the even digit, so -3.25 gives -3.2 and -12.5 gives -12.
TEST(KnobReadout, ShowsOlderProjectValuesAndMutedGroupsByName)
{
    struct Case {
        uint32_t index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {kVoices, 0, "AUTO"},
        {kVoices, 2, "2"},
        {kVoices, 16, "16"},
        {kTiming, -1, "LEGADO"},
        {kPitchVar, -0.5f, "LEGADO"},
        {kTimbreVar, -1, "LEGADO"},
        {kTiming, 0, "0"},
        {kTimbreVar, 45, "45"},
        {kLowGain, -60, "MUTE"},
        {kMidGain, -59.9f, "MUTE"},
        {kHighGain, -59.8f, "-59.8"},
        {kLowGain, 0, "+0.0"},
        {kHighGain, 6, "+6.0"},
        {kOutput, -3.25f, "-3.2"},
        {kOutput, 0, "+0.0"},
        {kWidth, 85, "85"},
        {kTimbre, -12.5f, "-12"},
        {kLowPan, 100, "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knobText(c.index, c.value), c.text) << "parameter " << c.index << " at " << c.value;
}

TEST(KnobReadout, HugeValuesStayInsideTheBuffer)
{
    // Written out in full, this value has 31 digits. The text must be cut to the 23 that fit, not
    // run past the end of the buffer.
    const std::string text = knobText(kWidth, 1e30f);
    EXPECT_EQ(text.size(), 23u);
}

// Selector values are cut to whole numbers and then wrapped round the list, so a name is found
// even for values outside it. With 12 keys, 13 becomes 1 (Do#), -1 becomes 11 (Si) and 7.9 becomes
// 7 (Sol). NaN falls back to the first name.
TEST(SelectorNames, EveryValuePicksAValidName)
{
    struct Case {
        const char* (*name)(float);
        float value;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {keyName, 0, "Do"},       {keyName, 11, "Si"},          {keyName, 13, "Do#"},
        {keyName, 7.9f, "Sol"},   {keyName, -1, "Si"},          {keyName, nan, "Do"},
        {scaleName, 0, "SIN ARMONIA"}, {scaleName, 2, "MENOR NATURAL"}, {scaleName, 4, "MAYOR"},
        {harmonyName, 4, "QUINTA INFERIOR"}, {harmonyName, 5, "UNISONO"},
        {harmonyName, 1e9f, "UNISONO"},
    };
    // The names are C strings, so their contents have to be compared; EXPECT_EQ would compare the
    // pointers.
    for (const Case& c : cases)
        EXPECT_STREQ(c.name(c.value), c.text) << c.value;
}

TEST(SelectorNames, VariationLabelShowsTheSeed)
{
    char buffer[64];
    formatVariationLabel(1234, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "VARIAR / 1234");
}

// Unlike the selectors, a status outside the known codes is held at the nearest end: -3 reads as
// awaiting a voice, 42 as cancelled. Fractions are dropped, so 2.9 still reads as generating, and
// NaN counts as the first code. The detail replaces the standard text only for Ready and Failed,
// and only when it is not empty.
TEST(StatusLine, ShowsTheStatusTextOrTheDetailOfAFinishedJob)
{
    struct Case {
        float status;
        std::string detail;
        const char* text;
    };
    const Case cases[] = {
        {statusValue(StatusCode::AwaitingVoice), "", "Importa una voz para empezar."},
        {-3, "x", "Importa una voz para empezar."},
        {statusValue(StatusCode::Imported), "Voz importada. Elige preset y genera.", "Importada. Pulsa GENERAR."},
        {2.9f, "", "Generando en segundo plano..."},
        {statusValue(StatusCode::Ready), "", "Audio listo."},
        {statusValue(StatusCode::Ready), "Poca voz afinada detectada: revisa las armonias.",
         "Poca voz afinada detectada: revisa las armonias."},
        {statusValue(StatusCode::Processing), "", "Procesando..."},
        {statusValue(StatusCode::Exported), "algo", "Exportacion completada."},
        {statusValue(StatusCode::Failed), "", "Error."},
        {statusValue(StatusCode::Failed), "WAV incompleto o danado.", "WAV incompleto o danado."},
        {statusValue(StatusCode::Busy), "", "Ocupado..."},
        {statusValue(StatusCode::Cancelled), "x", "Cancelado."},
        {42, "", "Cancelado."},
        {std::numeric_limits<float>::quiet_NaN(), "", "Importa una voz para empezar."},
        {std::numeric_limits<float>::infinity(), "", "Cancelado."},
        {-std::numeric_limits<float>::infinity(), "", "Importa una voz para empezar."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusLineText(c.status, c.detail), c.text) << c.status << " / " << c.detail;
}

// The name starts after the last slash or backslash, whichever comes later, so paths of both
// styles work even when mixed. The hint stands for an empty path only: a path that ends in a
// separator gives an empty line.
TEST(SourceLine, ShowsTheFileNameOrTheHint)
{
    // Longer than the 105 characters that the line keeps, so that the cut shows both with and
    // without a folder in front.
    const std::string longName(130, 'a');
    struct Case {
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {"", "WAV vocal seco, 0.1-30 segundos. Preset: clic siguiente; clic derecho anterior."},
        {"/home/ana/voces/toma 3.wav", "toma 3.wav"},
        {"C:\\Voces\\toma.wav", "toma.wav"},
        {"mezcla/a\\b.wav", "b.wav"},
        {"/home/ana/voces/", ""},
        {"solo.wav", "solo.wav"},
        {longName, longName.substr(0, 105)},
        {"/x/" + longName, longName.substr(0, 105)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceLineText(c.path), c.text) << c.path;
}

// The position is a percentage of the duration, not a time: 50 % of 4.6 s reads 2.3.
TEST(TimeLine, ShowsPositionAndDurationInSeconds)
{
    char buffer[80];
    formatTimeLine(50, 4.6f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "2.3 / 4.6 s  |  Pulsa la onda para situar la escucha");
    formatTimeLine(0, 0, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "0.0 / 0.0 s  |  Pulsa la onda para situar la escucha");
}
