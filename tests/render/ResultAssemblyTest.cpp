/*
 * Checks how assembleResult turns a mix and its group buses into the final stems, and how
 * waveformOverview condenses a buffer into text. Scene builds the signals in its constructor and
 * leaves assembly as a separate step, so a test can measure or alter them in between. The
 * assertions rest on relations between buffers, such as stems adding up to the mix or energies
 * matching, so no reference audio is needed.
 */
#include "render/ResultAssembly.h"

#include "model/Messages.h"
#include "render/Room.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>

using namespace morvane;

namespace {

constexpr int kRate = 16000;

// A small generation's worth of signals: a source of `frames` frames at
// `sourceLevel`, group buses with a tone at `layerLevel`, mixed by mixGroups and
// given a room, as the pipeline does.
struct Scene {
    SourceAnalysis analysis;
    GroupBuses buses;
    StereoSignal preRoom;
    StereoSignal mix;
    RenderResult result;

    Scene(size_t frames, double sourceLevel, double layerLevel, double dry, double room, int mode = 0)
    {
        // Room for 1.8 seconds beyond the source, 28800 frames here, so that layers and room can
        // ring on after it ends.
        buses.allocate(frames + static_cast<size_t>(1.8 * kRate));
        analysis.sampleRate = kRate;
        for (size_t n = 0; n < frames; ++n) {
            analysis.stereo.push_back(static_cast<float>(sourceLevel * std::sin(0.031 * n)));
            analysis.stereo.push_back(static_cast<float>(sourceLevel * std::sin(0.017 * n + 1.0)));
        }
        // The layers run 400 frames past the source, and each group and side has its own
        // frequency, so exchanged groups or channels would change the sums.
        for (int g = 0; g < 3; ++g)
            for (size_t n = 0; n < frames + 400; ++n) {
                buses.left[g][n] = layerLevel * std::sin(0.01 * (g + 1) * n);
                buses.right[g][n] = layerLevel * std::cos(0.013 * (g + 1) * n);
            }
        // Cleared over the full bus length before mixing, because the finished original stem must
        // be zero after the source ends.
        result.original.samples.assign(2 * buses.length, 0.0f);
        mixGroups(analysis, buses, dry, result, preRoom);
        // The mix starts as a copy, and both room calls read the untouched preRoom while adding to
        // the copy. Neither side's room thus feeds the other, and assembleResult still gets the
        // signal from before the room.
        mix = preRoom;
        addRoomToSide(preRoom, mix.left, RoomSide::Left, kRate, mode, room);
        addRoomToSide(preRoom, mix.right, RoomSide::Right, kRate, mode, room);
    }

    // Changes to mix or analysis must be made before this call to have an effect on the result.
    void assemble() { assembleResult(mix, preRoom, buses, analysis, result); }
};

double energy(const std::vector<float>& samples, size_t frames)
{
    double sum = 0.0;
    for (size_t n = 0; n < frames; ++n)
        sum += 0.5 * (double(samples[2 * n]) * samples[2 * n] + double(samples[2 * n + 1]) * samples[2 * n + 1]);
    return sum;
}

float peakOf(const StereoBuffer& b)
{
    float peak = 0.0f;
    for (float x : b.samples)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

} // namespace

TEST(ResultAssembly, StemsAddUpToTheMixAndStayUnderMinusOneDb)
{
    struct Case {
        double source, layers, dry, room;
        int mode;
    };
    // The cases range from a source far below full scale to layers well above it, and include
    // silent layers, no dry signal and no room.
    static constexpr Case kCases[] = {
        {0.3, 0.2, 30, 20, 1}, {0.9, 3.0, 60, 100, 6}, {0.05, 0.01, 0, 70, 6}, {0.5, 0.0, 100, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.layers << " " << c.dry << " " << c.room);
        Scene s(4000, c.source, c.layers, c.dry, c.room, c.mode);
        s.assemble();
        const RenderResult& r = s.result;
        const size_t length = s.buses.length;
        for (const StereoBuffer* b : {&r.mix, &r.original, &r.lowGroup, &r.midGroup, &r.highGroup,
                                      &r.ambience, &r.compareOriginal}) {
            EXPECT_EQ(b->sampleRate, kRate);
            ASSERT_EQ(b->samples.size(), 2 * length);
            // The bound is -1 dBFS as a linear value, 10 to the power of -1/20, and applies to
            // each stem as well as to the mix.
            EXPECT_LE(peakOf(*b), 0.89125094f);
        }
        for (size_t i = 0; i < 2 * length; ++i) {
            // These five stems make up the mix; compareOriginal is a separate listening copy and
            // stays out of the sum. The tolerance leaves space for rounding each stem to float.
            const double sum = double(r.original.samples[i]) + r.lowGroup.samples[i] + r.midGroup.samples[i]
                + r.highGroup.samples[i] + r.ambience.samples[i];
            ASSERT_NEAR(sum, r.mix.samples[i], 1e-6) << i;
        }
        for (size_t i = 2 * 4000; i < 2 * length; ++i) {
            ASSERT_EQ(r.original.samples[i], 0.0f);
            ASSERT_EQ(r.compareOriginal.samples[i], 0.0f);
        }
    }
}

TEST(ResultAssembly, LoudnessFollowsTheSourceUnlessCappedOrLimited)
{
    // A quiet source and moderate layers: matched exactly.
    Scene matched(4000, 0.03, 0.05, 30, 20);
    matched.assemble();
    // Loudness is compared over the source's 4000 frames; the ringing tail after them does not
    // count.
    const double sourceEnergy = energy(matched.analysis.stereo, 4000);
    EXPECT_NEAR(energy(matched.result.mix.samples, 4000) / sourceEnergy, 1.0, 1e-4);

    // Layers 30 dB below the source, no original in the mix: at most +18 dB.
    Scene capped(4000, 0.3, 0.3 * std::pow(10.0, -1.5), 0, 0);
    double rawEnergy = 0.0;
    for (size_t n = 0; n < 4000; ++n)
        rawEnergy += 0.5 * (capped.mix.left[n] * capped.mix.left[n] + capped.mix.right[n] * capped.mix.right[n]);
    capped.assemble();
    // A gain of 8 is about +18 dB, and energy grows with its square, hence 64.
    EXPECT_NEAR(energy(capped.result.mix.samples, 4000) / rawEnergy, 64.0, 1e-3);
    // sourceEnergy comes from the first scene, at level 0.03. This source has ten times that
    // amplitude and so 100 times the energy, which makes the bound this scene's own source energy.
    EXPECT_LT(energy(capped.result.mix.samples, 4000), sourceEnergy * 100.0);

    // Loud layers: the peak limit wins and the mix ends quieter than the source.
    Scene limited(4000, 0.7, 3.0, 10, 0);
    limited.assemble();
    float loudest = 0.0f;
    for (const StereoBuffer* b : {&limited.result.mix, &limited.result.original, &limited.result.lowGroup,
                                  &limited.result.midGroup, &limited.result.highGroup})
        loudest = std::max(loudest, peakOf(*b));
    // The limit covers the mix and stems together: the loudest of them lands on the ceiling and
    // the rest lie at or below it.
    EXPECT_NEAR(loudest, 0.89125094, 1e-6);
    EXPECT_LT(energy(limited.result.mix.samples, 4000), energy(limited.analysis.stereo, 4000));
}

TEST(ResultAssembly, WithoutRoomAmbienceIsSilentAndCompareGainIsOne)
{
    Scene s(3000, 0.2, 0.1, 30, 0, 6);
    // Not the result's own starting value: the 1 below is worked out, not left over.
    s.result.compareGainNoRoom = 0.25f;
    s.assemble();
    for (float x : s.result.ambience.samples)
        ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(s.result.compareGainNoRoom, 1.0f);

    Scene roomy(3000, 0.2, 0.1, 30, 100, 6);
    roomy.assemble();
    // The same scene with room has to move the gain away from 1, which shows that it depends on
    // the room.
    EXPECT_NE(roomy.result.compareGainNoRoom, 1.0f);
    EXPECT_GT(roomy.result.compareGainNoRoom, 0.0f);
}

TEST(ResultAssembly, ComparisonCopyMatchesTheMixLoudnessUnderTheCeiling)
{
    Scene quiet(4000, 0.05, 0.04, 30, 20);
    quiet.assemble();
    const RenderResult& r = quiet.result;
    EXPECT_NEAR(energy(r.compareOriginal.samples, 4000) / energy(r.mix.samples, 4000), 1.0, 1e-4);
    // Index 100 is the left sample of frame 50, where the sine is close to its crest, so the
    // division is well conditioned. The odd step of 97 below then visits both channels.
    const float ratio = r.compareOriginal.samples[100] / quiet.analysis.stereo[100];
    for (size_t i = 0; i < 8000; i += 97)
        EXPECT_NEAR(r.compareOriginal.samples[i], ratio * quiet.analysis.stereo[i], 1e-6);

    // A peaky source whose matched copy would clip is turned down to -1 dBFS.
    Scene peaky(4000, 0.2, 0.3, 0, 0);
    // Raises the left sample of frame 2000 after the mix has been built, so the mix does not
    // contain the spike. The ceiling then takes precedence over matching loudness: 0.8913 / 0.99
    // leaves the copy a gain of about 0.9.
    peaky.analysis.stereo[4000] = 0.99f;
    peaky.assemble();
    EXPECT_NEAR(peakOf(peaky.result.compareOriginal), 0.89125094, 1e-6);
}

TEST(ResultAssembly, NonFiniteAudioFailsTheGeneration)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Scene s(2000, 0.2, 0.1, 30, 20);
        // Frame 2500 lies beyond the 2000 source frames, so a check limited to the span used for
        // loudness would miss it.
        s.mix.right[2500] = bad;
        try {
            s.assemble();
            FAIL() << "accepted " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), msg::kInvalidEngineAudio);
        }
    }
}

TEST(ResultAssembly, WaveformOverviewHasTwoHundredPeaks)
{
    // A one-second 44100 Hz source: 123480 frames, 617 or 618 per point.
    StereoBuffer b;
    b.sampleRate = 44100;
    const size_t frames = 44100 + 79380;
    b.samples.assign(2 * frames, 0.0f);
    // The signal alternates between channels, and each multiple of 617 is negative with double the
    // size, so a peak is found only by taking absolute values on both sides. Every point spans at
    // least 617 frames and so contains one; the rising ramp gives each point a different height.
    for (size_t n = 0; n < frames; ++n)
        b.samples[2 * n + (n % 2)] = (n % 617 == 0 ? -1.0f : 0.5f) * static_cast<float>(n) / frames;
    const std::string text = waveformOverview(b);
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    ASSERT_EQ(values.size(), 200u);
    EXPECT_EQ(text.back(), ' ');
    for (int bin = 0; bin < 200; ++bin) {
        // Multiplying before dividing leaves no gaps or overlaps and spreads the remainder: the
        // points begin at 0, 617, 1234 and 1852.
        const size_t begin = frames * bin / 200, end = frames * (bin + 1) / 200;
        EXPECT_TRUE(end - begin == 617 || end - begin == 618);
        float peak = 0.0f;
        for (size_t n = begin; n < end; ++n)
            peak = std::max({peak, std::fabs(b.samples[2 * n]), std::fabs(b.samples[2 * n + 1])});
        char expected[16];
        std::snprintf(expected, sizeof expected, "%.4f", double(peak));
        EXPECT_NEAR(values[bin], std::atof(expected), 1e-9) << bin;
    }
    // Peaks stay below 10, so each takes six characters and a space, including the last.
    EXPECT_EQ(text.size(), 200u * 7u);
}

TEST(ResultAssembly, WaveformOverviewKeepsItsDecimalPointUnderAnyLocale)
{
    StereoBuffer b;
    b.sampleRate = 16000;
    // 400 frames give two per point, so sample 0 falls in the first point and is rounded from
    // 0.123456 to 0.1235.
    b.samples.assign(2 * 400, 0.0f);
    b.samples[0] = 0.123456f;
    b.samples[5] = -0.5f; // frame 2, the second point
    const std::string plain = waveformOverview(b);
    EXPECT_EQ(plain.substr(0, 14), "0.1235 0.5000 ");
    for (int bin = 2; bin < 200; ++bin)
        EXPECT_EQ(plain.substr(7 * bin, 7), "0.0000 ");
    // A host may switch the process to a locale with a decimal comma.
    if (std::setlocale(LC_NUMERIC, "es_ES.utf8") || std::setlocale(LC_NUMERIC, "de_DE.utf8")) {
        EXPECT_EQ(waveformOverview(b), plain);
        // The locale belongs to the whole process, so it is put back for the tests that follow.
        // Where neither locale is installed, this comparison is skipped.
        std::setlocale(LC_NUMERIC, "C");
    }
}
