/*
 * Feeds resampleTo48k with stereo signals whose correct output can be calculated, then checks
 * length, level and timing. The tone test puts a frequency to keep on the left and one to remove
 * on the right, so a single call covers both.
 */
#include "render/Resample.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvane;

namespace {

std::vector<float> stereoTone(int rate, size_t frames, double hz, double rightHz)
{
    std::vector<float> s(2 * frames);
    for (size_t n = 0; n < frames; ++n) {
        s[2 * n] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * n / rate));
        s[2 * n + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * rightHz * n / rate));
    }
    return s;
}

double level(const std::vector<float>& s, int channel, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t n = from; n < to; ++n)
        sum += double(s[2 * n + channel]) * s[2 * n + channel];
    return std::sqrt(2.0 * sum / double(to - from));
}

} // namespace

TEST(Resample, HighRatesComeDownTo48kKeepingTheVoiceBand)
{
    struct Case {
        int rate;
        size_t frames, expectedFrames;
    };
    // Fractional lengths go up: 9601 frames at 96000 Hz make 4800.5 and 6401 at 64000 Hz make
    // 4800.75, both giving 4801.
    static constexpr Case kCases[] = {{96000, 9601, 4801}, {88200, 44100, 24000}, {64000, 6401, 4801}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rate);
        // Left: a 1 kHz voice partial; right: a 30 kHz tone that must not fold down.
        const std::vector<float> out = resampleTo48k(stereoTone(c.rate, c.frames, 1000.0, 30000.0), c.rate);
        ASSERT_EQ(out.size(), 2 * c.expectedFrames);
        const size_t from = 100, to = c.expectedFrames - 100;
        EXPECT_NEAR(level(out, 0, from, to), 0.5, 0.5 * 0.012);
        // Unfiltered, 30 kHz would reappear at 18 kHz; less than a hundredth of its amplitude may
        // remain.
        EXPECT_LT(level(out, 1, from, to), 0.5 * 0.01);
        // In time with the input: output frame i sits at input time i / 48000.
        for (size_t i = from; i < to; i += 113)
            ASSERT_NEAR(out[2 * i], 0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0), 0.01) << i;
    }
}

TEST(Resample, ConstantStaysConstantUpToTheEdges)
{
    std::vector<float> in(2 * 960, 0.25f);
    const std::vector<float> out = resampleTo48k(in, 96000);
    ASSERT_EQ(out.size(), 2u * 480u);
    // Covers the first and last frames too, where treating the surroundings as silence would pull
    // the value down.
    for (float x : out)
        ASSERT_NEAR(x, 0.25f, 1e-6f);
}
