// How values enter the parameter store, what the outputs read back, and what
// each program sets, on the engine; and the descriptor and the reports of
// values as the host sees them through the framework's exporter.
#include "EngineHarness.h"
#include "PluginHarness.h"

#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using morvane::test::EngineHarness;
using morvane::test::PluginHarness;
using morvane::test::statusFromValue;
using namespace morvane;

namespace {

// NaN and infinity are written to the store only to be refused. The checks compare the value read
// back with the one held before, since NaN is unequal even to itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(PluginDescriptor, IdentityPortsAndTablesAsTheHostSeesThem)
{
    PluginHarness h;
    auto& host = h.host();
    EXPECT_STREQ(host.getName(), "Morvane Corlinde");
    EXPECT_STREQ(host.getLabel(), "MorvaneCorlinde");
    EXPECT_STREQ(host.getMaker(), "Morvane");
    EXPECT_EQ(host.getVersion(), 0x000202u);
    // Four characters packed into one int, the first in the highest byte. 'M' is below 0x80, so
    // shifting it by 24 stays positive.
    EXPECT_EQ(host.getUniqueId(), ('M' << 24) | ('v' << 16) | ('c' << 8) | '1');
    EXPECT_NE(std::strstr(host.getDescription(), "Local WORLD synthesis."), nullptr);

    // The first argument selects the inputs when true and the outputs when false, so both channels
    // on each side must belong to the stereo group.
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(host.getAudioPort(true, i).groupId, DISTRHO::kPortGroupStereo);
        EXPECT_EQ(host.getAudioPort(false, i).groupId, DISTRHO::kPortGroupStereo);
    }

    // Written out here rather than read from the table's columns, so that a row
    // that loses its output or integer mark shows.
    const uint32_t outputs[] = {kInPeak, kOutPeak, kProgress, kStatus, kPosition, kDuration, kDirty};
    const uint32_t integers[] = {kMode, kPlay, kBypass, kVoices, kTiming, kPitchVar, kTimbreVar,
                                 kSeed, kKey, kScale, kHarmony, kLoop, kCompare, kNoRoom};
    // The list is taken by reference so that it stays an array of known length; passed by value it
    // would decay to a pointer and std::end would not compile.
    const auto holds = [](const auto& list, uint32_t i) {
        return std::find(std::begin(list), std::end(list), i) != std::end(list);
    };
    // An assertion that ends the test, because the loop below uses the same index for the host's
    // parameters and for the table's rows.
    ASSERT_EQ(host.getParameterCount(), kParameterCount);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        SCOPED_TRACE(i);
        const ParameterRow& row = kParameterTable[i];
        EXPECT_STREQ(host.getParameterName(i).buffer(), row.name);
        EXPECT_STREQ(host.getParameterSymbol(i).buffer(), row.symbol);
        EXPECT_STREQ(host.getParameterUnit(i).buffer(), row.unit);
        // Exact float comparison is intended here: the limits and the default must reach the host
        // unchanged, without rounding or rescaling.
        EXPECT_EQ(host.getParameterRanges(i).min, row.minimum);
        EXPECT_EQ(host.getParameterRanges(i).max, row.maximum);
        EXPECT_EQ(host.getParameterRanges(i).def, row.defaultValue);
        const bool output = holds(outputs, i);
        EXPECT_EQ(host.isParameterOutput(i), output);
        // Automatable must be the exact opposite of output, so an input that loses the hint fails
        // just as an output that gains it does.
        EXPECT_EQ((host.getParameterHints(i) & DISTRHO::kParameterIsAutomatable) != 0, !output);
        // No output is in the integer list. kStatus and kDirty therefore must not be marked
        // integer, even though they are compared with whole numbers elsewhere.
        EXPECT_EQ(host.isParameterInteger(i), holds(integers, i));
    }
    EXPECT_EQ(host.getParameterDesignation(kBypass), DISTRHO::kParameterDesignationBypass);

    ASSERT_EQ(host.getProgramCount(), kProgramCount);
    for (uint32_t p = 0; p < kProgramCount; ++p)
        EXPECT_STREQ(host.getProgramName(p).buffer(), kProgramNames[p]);

    // The one stored state: the voice's path, a file path the host may keep.
    ASSERT_EQ(host.getStateCount(), 1u);
    EXPECT_STREQ(host.getStateKey(0).buffer(), "source");
    EXPECT_STREQ(host.getStateLabel(0).buffer(), "source");
    EXPECT_STREQ(host.getStateDefaultValue(0).buffer(), "");
    EXPECT_EQ(host.getStateHints(0), DISTRHO::kStateIsFilenamePath);
}

TEST(ParameterStore, FreshEngineReportsDefaults)
{
    EngineHarness h;
    EXPECT_EQ(h.get(kDirty), 1.0f);
    EXPECT_EQ(h.get(kStatus), 0.0f);
    EXPECT_EQ(h.get(kProgress), 0.0f);
    EXPECT_EQ(h.get(kInPeak), -90.0f);
    EXPECT_EQ(h.get(kOutPeak), -90.0f);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (!isOutputParameter(i)) {
            EXPECT_EQ(h.get(i), kParameterTable[i].defaultValue) << i;
        }
    }
    // One past the last index, and one far beyond it, must read as 0 instead of reaching past the
    // end of the table.
    EXPECT_EQ(h.get(kParameterCount), 0.0f);
    EXPECT_EQ(h.get(1000), 0.0f);
}

// One write and what must be read back afterwards. For a refused write, `stored` is the value the
// parameter had before it.
struct StoreCase {
    uint32_t index;
    float value;
    float stored;
};

// Clamping happens before rounding; integer rows round halves away from zero;
// the voice count never holds 1.
TEST(ParameterStore, ClampsRoundsAndRaisesOneVoiceToTwo)
{
    // A voice count of 0.5 rounds to 1 and is then raised to 2, while 0.4 rounds to 0 and stays
    // there. A timing of -0.5 becomes -1, and -7 is clamped to -1. kTimbre is not an integer row,
    // so 12.34 keeps its decimals.
    const StoreCase cases[] = {
        {kVoices, 1.0f, 2.0f},   {kVoices, 1.4f, 2.0f},    {kVoices, 0.4f, 0.0f},
        {kVoices, 0.5f, 2.0f},   {kVoices, 40.0f, 16.0f},  {kVoices, 6.5f, 7.0f},
        {kMode, 7.5f, 7.0f},     {kMode, 6.5f, 7.0f},      {kMode, -3.0f, 0.0f},
        {kTiming, -0.5f, -1.0f}, {kTiming, -7.0f, -1.0f},  {kTiming, 12.7f, 13.0f},
        {kTimbre, 12.34f, 12.34f}, {kTimbre, -250.0f, -100.0f}, {kOutput, 3.0f, 0.0f},
        {kPlay, 0.5f, 1.0f},     {kPlay, 0.49f, 0.0f},     {kSeed, 1234.4f, 1234.0f},
        {kKey, 12.0f, 11.0f},    {kLowGain, -75.0f, -60.0f}, {kHighPan, 100.5f, 100.0f},
        {kNoRoom, 2.0f, 1.0f},
    };
    for (const StoreCase& c : cases) {
        // A new engine for each case, so that the value read back depends on this one write alone.
        EngineHarness h;
        h.set(c.index, c.value);
        EXPECT_EQ(h.get(c.index), c.stored) << "index " << c.index << " value " << c.value;
    }
}

TEST(ParameterStore, OutputsOutOfRangeIndicesAndNonFiniteValuesAreIgnored)
{
    const StoreCase ignored[] = {
        {kInPeak, -6.0f, -90.0f}, {kStatus, 3.0f, 0.0f}, {kPosition, 50.0f, 0.0f},
        {kDirty, 0.0f, 1.0f},     {kSize, kNaN, 50.0f},  {kSize, kInf, 50.0f},
        {kSize, -kInf, 50.0f},    {kVoices, kNaN, 0.0f},
    };
    for (const StoreCase& c : ignored) {
        EngineHarness h;
        // Play goes on first as a witness: a sound-shaping change would switch it off, so finding
        // it still at 1 shows that the refused write had no such effect.
        h.set(kPlay, 1.0f);
        h.set(c.index, c.value);
        // The first index past the table is written as well, and must disturb neither the case's
        // parameter nor play.
        h.set(kParameterCount, 1.0f);
        EXPECT_EQ(h.get(c.index), c.stored) << c.index;
        EXPECT_EQ(h.get(kPlay), 1.0f) << "no side effect for " << c.index;
    }
}

// Only a real change of a sound-shaping control stops the audition, and the stop
// is reported to the host at the next block. (Staleness after a published result
// is covered with the worker.)
TEST(ParameterStore, SoundShapingChangesStopAuditionAndMarkStale)
{
    struct Case {
        uint32_t index;
        float value;
        bool affects;
    };
    // Change is judged on the stored value: kSeed at 0.3 rounds to the 0 it already holds, and
    // kSize at 50 repeats its default, so neither stops the audition. kOutput at -6 does change,
    // but it does not shape the rendered sound, so play stays on.
    const Case cases[] = {
        {kSize, 60.0f, true},      {kSize, 50.0f, false},   {kMode, 1.2f, false},
        {kDry, 31.0f, true},       {kVoices, 4.0f, true},   {kHighPan, -5.0f, true},
        {kOutput, -6.0f, false},   {kLoop, 1.0f, false},    {kBypass, 1.0f, false},
        {kCompare, 1.0f, false},   {kNoRoom, 1.0f, false},  {kPlay, 0.0f, false},
        {kConsonants, 10.0f, true}, {kSeed, 0.3f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        PluginHarness h;
        h.set(kPlay, 1.0f);
        h.set(c.index, c.value);
        // The kPlay row writes 0 itself, so the expectation that an unaffected play still reads 1
        // cannot apply to it.
        if (c.index != kPlay) {
            EXPECT_EQ(h.get(kPlay), c.affects ? 0.0f : 1.0f);
        }

        // The stop reaches the host in the next block, and only then.
        float in[2][4] = {}, out[2][4] = {};
        const float* ins[2] = {in[0], in[1]};
        float* outs[2] = {out[0], out[1]};
        h.host().activate();
        h.host().run(ins, outs, 4);
        // The empty check must come first, because front() on an empty vector is undefined. Only
        // the first request is examined, so the stop has to be the first thing reported.
        const bool reported = !h.requests.empty() && h.requests.front().first == kPlay
            && h.requests.front().second == 0.0f;
        // For the kPlay row this also requires that a stop the host wrote itself is not sent back
        // to it as a request.
        EXPECT_EQ(reported, c.affects);
    }
}

TEST(ParameterStore, OutputsReadThroughTheirMembers)
{
    EngineHarness h;
    EXPECT_EQ(h.get(kDirty), 1.0f);
    EXPECT_EQ(statusFromValue(h.get(kStatus)), StatusCode::AwaitingVoice);
    // The status is read right after each command without waiting, so the command must have set it
    // by the time it returns.
    h.command("source", "/tmp/x.wav");
    EXPECT_EQ(statusFromValue(h.get(kStatus)), StatusCode::Imported);
    // No generation is running at this point, yet cancelling still moves the status from Imported
    // to Cancelled.
    h.command("cancel", "1");
    EXPECT_EQ(statusFromValue(h.get(kStatus)), StatusCode::Cancelled);
}

// Every program, value by value, exactly as a host would read them back.
TEST(Programs, EachProgramSetsItsValues)
{
    for (uint32_t p = 0; p < kProgramCount; ++p) {
        SCOPED_TRACE(kProgramNames[p]);
        EngineHarness h;
        // Every input starts at its maximum, so a value that the program fails to set stands out
        // unless the program wants the maximum too.
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            if (!isOutputParameter(i))
                h.set(i, kParameterTable[i].maximum);
        }
        h.loadProgram(p);
        for (uint32_t i : kProgramParameterOrder)
            EXPECT_EQ(h.get(i), programValue(p, i)) << i;
    }
}

TEST(Programs, TripleCloseMatchesItsWorkedValues)
{
    EngineHarness h;
    // Programs count from 0, so this is the ninth.
    h.loadProgram(8);
    // Literal numbers, unlike the previous test, whose expectations come from programValue: a
    // wrong entry in the program data would pass there but fails here.
    const std::pair<uint32_t, float> expected[] = {{kMode, 0},  {kSize, 50}, {kHuman, 25}, {kTimbre, 0},
                                                   {kWidth, 45}, {kLow, 20},  {kBright, 0}, {kRoom, 8},
                                                   {kDry, 65},   {kOutput, 0}, {kPlay, 0},  {kBypass, 0}};
    for (const auto& [index, value] : expected)
        EXPECT_EQ(h.get(index), value) << kParameterTable[index].symbol;
    EXPECT_EQ(h.get(kVoices), 3.0f);
    EXPECT_EQ(h.get(kTiming), 15.0f);
    EXPECT_EQ(h.get(kPitchVar), 15.0f);
    EXPECT_EQ(h.get(kTimbreVar), 45.0f);
    EXPECT_EQ(h.get(kConsonants), 35.0f);
    EXPECT_EQ(h.get(kProtagonism), 50.0f);
    // Relies on the indices from kSeed to kNoRoom being contiguous; a parameter inserted between
    // them is also expected to be 0 under this program.
    for (uint32_t i = kSeed; i <= kNoRoom; ++i)
        EXPECT_EQ(h.get(i), 0.0f) << i;
}

TEST(Programs, OutOfRangeProgramAndRepeatedProgramChangeNothing)
{
    EngineHarness h;
    h.loadProgram(1);
    h.set(kPlay, 1.0f);
    // kProgramCount is one past the last valid program. Since a real load switches play off, play
    // still at 1 shows that nothing was loaded.
    h.loadProgram(kProgramCount);
    EXPECT_EQ(h.get(kPlay), 1.0f);
    EXPECT_EQ(h.get(kSize), 50.0f);

    // Loading the program already in effect changes no sound-shaping value, but
    // every program switches play off.
    h.loadProgram(1);
    // Play was still 1 after the refused load, so this 0 can only come from loading program 1
    // again.
    EXPECT_EQ(h.get(kPlay), 0.0f);
}

} // namespace
