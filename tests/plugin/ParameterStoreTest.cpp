// How values enter the parameter store, what the outputs read back, and what
// each program sets, through the framework's exporter as a host would see it.
#include "PluginHarness.h"

#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using morvane::test::PluginHarness;
using namespace morvane;

namespace {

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
    EXPECT_EQ(host.getUniqueId(), ('M' << 24) | ('v' << 16) | ('c' << 8) | '1');
    EXPECT_NE(std::strstr(host.getDescription(), "Local WORLD synthesis."), nullptr);

    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(host.getAudioPort(true, i).groupId, DISTRHO::kPortGroupStereo);
        EXPECT_EQ(host.getAudioPort(false, i).groupId, DISTRHO::kPortGroupStereo);
    }

    ASSERT_EQ(host.getParameterCount(), 38u);
    for (uint32_t i = 0; i < 38; ++i) {
        SCOPED_TRACE(i);
        const ParameterRow& row = kParameterTable[i];
        EXPECT_STREQ(host.getParameterName(i).buffer(), row.name);
        EXPECT_STREQ(host.getParameterSymbol(i).buffer(), row.symbol);
        EXPECT_STREQ(host.getParameterUnit(i).buffer(), row.unit);
        EXPECT_EQ(host.getParameterRanges(i).min, row.minimum);
        EXPECT_EQ(host.getParameterRanges(i).max, row.maximum);
        EXPECT_EQ(host.getParameterRanges(i).def, row.defaultValue);
        const bool output = (i >= 12 && i <= 15) || i >= 35;
        EXPECT_EQ(host.isParameterOutput(i), output);
        EXPECT_EQ(host.getParameterHints(i) & 1u, output ? 0u : 1u); // automatable inputs
        const bool integer = i == 0 || i == 10 || i == 11 || (i >= 16 && i <= 19)
            || (i >= 22 && i <= 25) || (i >= 32 && i <= 34);
        EXPECT_EQ(host.isParameterInteger(i), integer);
    }
    EXPECT_EQ(host.getParameterDesignation(11), DISTRHO::kParameterDesignationBypass);

    ASSERT_EQ(host.getProgramCount(), 12u);
    for (uint32_t p = 0; p < 12; ++p)
        EXPECT_STREQ(host.getProgramName(p).buffer(), kProgramNames[p]);

    // The one stored state: the voice's path, a file path the host may keep.
    ASSERT_EQ(host.getStateCount(), 1u);
    EXPECT_STREQ(host.getStateKey(0).buffer(), "source");
    EXPECT_STREQ(host.getStateLabel(0).buffer(), "source");
    EXPECT_STREQ(host.getStateDefaultValue(0).buffer(), "");
    EXPECT_EQ(host.getStateHints(0), 7u);
}

TEST(PluginDescriptor, FreshInstanceReportsDefaults)
{
    PluginHarness h;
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
    EXPECT_EQ(h.get(38), 0.0f);
    EXPECT_EQ(h.get(1000), 0.0f);
}

struct StoreCase {
    uint32_t index;
    float value;
    float stored;
};

// Clamping happens before rounding; integer rows round halves away from zero;
// the voice count never holds 1.
TEST(ParameterStore, ClampsRoundsAndRaisesOneVoiceToTwo)
{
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
        PluginHarness h;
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
        PluginHarness h;
        h.set(kPlay, 1.0f);
        h.set(c.index, c.value);
        h.set(38, 1.0f);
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
        if (c.index != kPlay) {
            EXPECT_EQ(h.get(kPlay), c.affects ? 0.0f : 1.0f);
        }

        // The stop reaches the host in the next block, and only then.
        float in[2][4] = {}, out[2][4] = {};
        const float* ins[2] = {in[0], in[1]};
        float* outs[2] = {out[0], out[1]};
        h.host().activate();
        h.host().run(ins, outs, 4);
        const bool reported = !h.requests.empty() && h.requests.front().first == kPlay
            && h.requests.front().second == 0.0f;
        EXPECT_EQ(reported, c.affects);
    }
}

TEST(ParameterStore, OutputsReadThroughTheirMembers)
{
    PluginHarness h;
    EXPECT_EQ(h.get(kDirty), 1.0f);
    EXPECT_EQ(h.get(kStatus), 0.0f);
    h.command("source", "/tmp/x.wav");
    EXPECT_EQ(h.get(kStatus), 1.0f);
    h.command("cancel", "1");
    EXPECT_EQ(h.get(kStatus), 9.0f);
}

// Every program, value by value, exactly as a host would read them back.
TEST(Programs, EachProgramSetsItsValues)
{
    for (uint32_t p = 0; p < kProgramCount; ++p) {
        SCOPED_TRACE(kProgramNames[p]);
        PluginHarness h;
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            if (!isOutputParameter(i))
                h.set(i, kParameterTable[i].maximum);
        }
        h.host().loadProgram(p);
        for (uint32_t i : kProgramParameterOrder)
            EXPECT_EQ(h.get(i), programValue(p, i)) << i;
    }
}

TEST(Programs, TripleCloseMatchesItsWorkedValues)
{
    PluginHarness h;
    h.host().loadProgram(8);
    const float expected[] = {0, 50, 25, 0, 45, 20, 0, 8, 65, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(h.get(i), expected[i]) << i;
    EXPECT_EQ(h.get(kVoices), 3.0f);
    EXPECT_EQ(h.get(kTiming), 15.0f);
    EXPECT_EQ(h.get(kPitchVar), 15.0f);
    EXPECT_EQ(h.get(kTimbreVar), 45.0f);
    EXPECT_EQ(h.get(kConsonants), 35.0f);
    EXPECT_EQ(h.get(kProtagonism), 50.0f);
    for (uint32_t i = kSeed; i <= kNoRoom; ++i)
        EXPECT_EQ(h.get(i), 0.0f) << i;
}

TEST(Programs, OutOfRangeProgramAndRepeatedProgramChangeNothing)
{
    PluginHarness h;
    h.host().loadProgram(1);
    h.set(kPlay, 1.0f);
    h.host().loadProgram(12);
    EXPECT_EQ(h.get(kPlay), 1.0f);
    EXPECT_EQ(h.get(kSize), 50.0f);

    // Loading the program already in effect changes no sound-shaping value, but
    // every program switches play off.
    h.host().loadProgram(1);
    EXPECT_EQ(h.get(kPlay), 0.0f);
}

} // namespace
