/*
 * Writes a synthetic 440 Hz vowel to a scratch WAV, runs it through the whole render, and judges
 * the resulting stems by measured pitch instead of by stored audio.
 */
#include "render/RenderGeneration.h"

#include "RenderTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvane;
using namespace morvane::rendertest;

namespace {

double cents(double measured, double expected)
{
    return 1200.0 * std::log2(measured / expected);
}

} // namespace

TEST(RenderedSound, ThirdsInCMajorOnASungAAreC)
{
    const int rate = 16000;
    ScratchDir dir;
    const std::string path = dir / "la.wav";
    writeFloatWav(path, rate, 1, steadyVowel(rate, 1.5, 440.0));

    // Two layers: an even unison layer (low group) and an odd third (high group),
    // without pitch variation, delays or room.
    ParameterSnapshot controls = programSnapshot(1);
    controls[kVoices] = 2;
    controls[kScale] = 1;
    controls[kKey] = 0;
    controls[kHarmony] = 1;
    controls[kPitchVar] = 0;
    controls[kTiming] = 0;
    controls[kRoom] = 0;
    controls[kDry] = 0;
    std::unique_ptr<SourceAnalysis> cache;
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false};
    const RenderResult r = renderGeneration(cache, path, controls, progress, cancel);
    ASSERT_EQ(r.groupLayerCount[0], 1);
    ASSERT_EQ(r.groupLayerCount[2], 1);

    // Frames 4000 to 20000, one second that stays clear of the fades at both ends of the
    // 1.5-second note.
    const size_t from = rate / 4, to = rate + rate / 4;
    const double harmony = measurePitch(r.highGroup, from, to, 470.0, 600.0);
    EXPECT_NEAR(cents(harmony, 523.2511306011972), 0.0, 5.0) << harmony << " Hz";
    const double unison = measurePitch(r.lowGroup, from, to, 400.0, 480.0);
    const double source = measurePitch(r.compareOriginal, from, to, 400.0, 480.0);
    EXPECT_NEAR(cents(unison, source), 0.0, 3.0) << unison << " Hz against " << source << " Hz";
    EXPECT_NEAR(cents(source, 440.0), 0.0, 1.0);
}
