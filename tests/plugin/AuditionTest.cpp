// The audio callback: pass-through, the ramps, looping, seeking, compare and
// no-room, and a result at another rate than the host. The expected audio comes
// from the plug-in's own exports of the same result (24-bit, so within a step).
#include "VoiceFixture.h"

#include "audio/WavReader.h"
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr double kRate = 16000.0;

// Runs one block with the given input and returns the output, channel by channel.
struct Block {
    std::vector<float> left, right;
};

Block runBlock(EngineHarness& h, const std::vector<float>& inLeft, const std::vector<float>& inRight)
{
    Block out{std::vector<float>(inLeft.size()), std::vector<float>(inRight.size())};
    const float* ins[2] = {inLeft.data(), inRight.data()};
    float* outs[2] = {out.left.data(), out.right.data()};
    h.run(ins, outs, static_cast<uint32_t>(inLeft.size()));
    return out;
}

Block runSilence(EngineHarness& h, size_t frames)
{
    const std::vector<float> zeros(frames, 0.0f);
    return runBlock(h, zeros, zeros);
}

TEST(AuditionPassThrough, BitExactBeforeAnyResultWithMetersAndNonFiniteInput)
{
    EngineHarness h(48000.0);
    h.activate();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> left(512), right(512);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = value(random);
        right[i] = value(random);
    }
    h.set(kPlay, 1.0f); // nothing to play yet
    const Block out = runBlock(h, left, right);
    EXPECT_EQ(out.left, left);
    EXPECT_EQ(out.right, right);
    EXPECT_EQ(h.get(kInPeak), h.get(kOutPeak));
    EXPECT_EQ(h.get(kPosition), 0.0f);
    EXPECT_EQ(h.get(kDuration), 0.0f);

    struct MeterCase {
        float sample;
        float peakDb;
    };
    for (const MeterCase& c : {MeterCase{0.0f, -90.0f}, MeterCase{1.0f, 0.0f}, MeterCase{-0.5f, -6.0206f}}) {
        const std::vector<float> block(64, c.sample);
        runBlock(h, block, block);
        EXPECT_NEAR(h.get(kInPeak), c.peakDb, 1e-3);
        EXPECT_NEAR(h.get(kOutPeak), c.peakDb, 1e-3);
    }

    // Non-finite input comes out as 0 and does not reach the meters.
    std::vector<float> bad = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::infinity(), 0.25f};
    const Block cleaned = runBlock(h, bad, bad);
    EXPECT_EQ(cleaned.left, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.25f}));
    EXPECT_NEAR(h.get(kInPeak), 20.0f * std::log10(0.25f), 1e-3);

    // Zero frames: nothing read or written, meters at the floor.
    h.run(nullptr, nullptr, 0);
    EXPECT_NEAR(h.get(kInPeak), -90.0f, 1e-3);
}

TEST(AuditionPassThrough, SharedInputAndOutputBuffers)
{
    EngineHarness h(44100.0);
    h.activate();
    std::vector<float> left(256), right(256);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.01f * static_cast<float>(i));
        right[i] = -left[i];
    }
    const std::vector<float> expectedLeft = left, expectedRight = right;
    const float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {left.data(), right.data()};
    h.run(ins, outs, 256);
    EXPECT_EQ(left, expectedLeft);
    EXPECT_EQ(right, expectedRight);
}

// Without a result in the block the input is copied: a negative zero and the
// subnormals an upstream plug-in leaves arrive with their bits, although the
// block computes with subnormals as zero; the host's floating-point mode comes back.
TEST(AuditionPassThrough, SignedZeroAndSubnormalsPassBitForBit)
{
    EngineHarness h(48000.0);
    h.activate();
#if defined(__SSE__)
    const unsigned int hostMode = _mm_getcsr();
#endif
    const std::vector<float> input = {-0.0f, 1e-39f, -1e-40f, 0.25f, FLT_MIN, -FLT_MIN / 4};
    const Block out = runBlock(h, input, input);
#if defined(__SSE__)
    EXPECT_EQ(_mm_getcsr(), hostMode);
#endif
    ASSERT_EQ(out.left.size(), input.size());
    EXPECT_EQ(std::memcmp(out.left.data(), input.data(), input.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(out.right.data(), input.data(), input.size() * sizeof(float)), 0);
}

class Audition : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new ScratchDir();
        voicePath = *folder / "voz.wav";
        writeVoiceWav(voicePath, 0.5, static_cast<int>(kRate));
    }
    static void TearDownTestSuite() { delete folder; }

    // A plug-in at `hostRate` with a fresh result, its mix and its no-room mix as exported.
    void prepare(double hostRate)
    {
        h = std::make_unique<EngineHarness>(hostRate);
        h->command("source", voicePath.c_str());
        ASSERT_EQ(generate(*h), StatusCode::Ready) << h->info();
        ASSERT_EQ(exportTo(*h, "export", *folder / "mix.wav"), StatusCode::Exported);
        h->set(kNoRoom, 1.0f);
        ASSERT_EQ(exportTo(*h, "export", *folder / "noroom.wav"), StatusCode::Exported);
        h->set(kNoRoom, 0.0f);
        mix = readWavFile(*folder / "mix.wav");
        noRoom = readWavFile(*folder / "noroom.wav");
        frames = mix.frameCount();
        h->activate();
    }

    // What the callback should play at host sample i, from result frame i, with the
    // 5 ms fade-in (hosts at the result's rate) and the 3 ms tapers.
    float expected(const StereoBuffer& source, size_t i, int channel, size_t fadeStart = 0) const
    {
        const double fade = std::min(1.0, static_cast<double>(i - fadeStart + 1) / (kRate * 0.005));
        const double edge = std::min(static_cast<double>(frames - 1 - i), static_cast<double>(i)) / (kRate * 0.003);
        const double e = std::max(std::min(edge, 1.0), 0.0);
        return static_cast<float>(fade * e * source.samples[2 * i + static_cast<size_t>(channel)]);
    }

    static ScratchDir* folder;
    static std::string voicePath;
    std::unique_ptr<EngineHarness> h;
    StereoBuffer mix, noRoom;
    size_t frames = 0;
};

ScratchDir* Audition::folder = nullptr;
std::string Audition::voicePath;

constexpr float kStep = 2.0f / 8388607.0f; // a 24-bit step, twice

TEST_F(Audition, PlaysTheResultWithFadeAndTapersThenStopsAndReportsIt)
{
    prepare(kRate);
    h->set(kPlay, 1.0f);
    size_t n = 0;
    while (n + 256 < frames) {
        const Block out = runSilence(*h, 256);
        for (size_t i = 0; i < 256; ++i, ++n) {
            ASSERT_NEAR(out.left[i], expected(mix, n, 0), kStep) << n;
            ASSERT_NEAR(out.right[i], expected(mix, n, 1), kStep) << n;
        }
    }
    EXPECT_EQ(h->get(kPlay), 1.0f);
    EXPECT_NEAR(h->get(kPosition), 100.0 * static_cast<double>(n) / static_cast<double>(frames), 1e-3);
    EXPECT_NEAR(h->get(kDuration), static_cast<double>(frames) / kRate, 1e-6);

    // Reaching the end without loop turns play off and marks it for the host in the same block.
    h->changed = 0;
    runSilence(*h, 512);
    EXPECT_EQ(h->get(kPlay), 0.0f);
    EXPECT_TRUE(h->changedByEngine(kPlay));

    // Starting again after the end rewinds to the start.
    h->set(kPlay, 1.0f);
    const Block again = runSilence(*h, 256);
    EXPECT_NEAR(again.left[200], expected(mix, 200, 0), kStep);
}

TEST_F(Audition, LoopWrapsAndKeepsPlaying)
{
    prepare(kRate);
    h->set(kLoop, 1.0f);
    h->set(kPlay, 1.0f);
    for (size_t n = 0; n < frames + 4000; n += 512)
        runSilence(*h, 512);
    EXPECT_EQ(h->get(kPlay), 1.0f);
    EXPECT_LT(h->get(kPosition), 50.0f);
}

TEST_F(Audition, SeekMovesThePlayheadAndIsDroppedWithoutAResult)
{
    prepare(kRate);
    h->command("seek", "0.5");
    runSilence(*h, 1);
    const double start = 0.5f * static_cast<float>(frames - 1);
    EXPECT_NEAR(h->get(kPosition), 100.0 * start / static_cast<double>(frames), 1e-3);

    // While stopped, playback resumes from the seek position.
    h->set(kPlay, 1.0f);
    const Block out = runSilence(*h, 200);
    const size_t k = static_cast<size_t>(start);
    const double t = start - static_cast<double>(k);
    const double at = (1.0 - t) * mix.samples[2 * (k + 100)] + t * mix.samples[2 * (k + 101)];
    EXPECT_NEAR(out.left[100], at, 4 * kStep); // fade and tapers are fully open here

    EngineHarness empty(kRate);
    empty.command("seek", "0.5");
    runSilence(empty, 16);
    EXPECT_EQ(empty.get(kPosition), 0.0f);
}

TEST_F(Audition, NoRoomPlaysTheMixWithoutAmbienceAndCompareFadesToTheOriginal)
{
    prepare(kRate);
    h->set(kNoRoom, 1.0f);
    h->set(kPlay, 1.0f);
    const Block out = runSilence(*h, 2048);
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(out.left[i], expected(noRoom, i, 0), kStep) << i;

    // Compare ramps over 5 ms away from the mix; it changes nothing of the position.
    h->set(kCompare, 1.0f);
    const Block compared = runSilence(*h, 2048);
    double difference = 0.0;
    for (size_t i = 100; i < 2048; ++i)
        difference += std::fabs(compared.left[i] - expected(noRoom, 2048 + i, 0));
    EXPECT_GT(difference, 1e-3);
}

TEST_F(Audition, BypassAndStaleResultsFadeBackToTheInput)
{
    prepare(kRate);
    h->set(kPlay, 1.0f);
    runSilence(*h, 512);
    const std::vector<float> input(512, 0.25f);

    h->set(kBypass, 1.0f);
    Block out = runBlock(*h, input, input);
    EXPECT_EQ(h->get(kPlay), 1.0f);
    EXPECT_EQ(out.left[200], 0.25f); // 5 ms at 16 kHz is 80 samples
    h->set(kBypass, 0.0f);

    // A sound-shaping change makes the result stale: play stops and cannot restart.
    h->set(kSize, 70.0f);
    EXPECT_EQ(h->get(kPlay), 0.0f);
    h->set(kPlay, 1.0f);
    out = runBlock(*h, input, input);
    EXPECT_EQ(out.left[200], 0.25f);
    EXPECT_EQ(out.right[511], 0.25f);
}

TEST_F(Audition, ANewResultStartsFromTheBeginningEvenIfNoBlockSawTheOnesBetween)
{
    prepare(kRate);
    h->set(kPlay, 1.0f);
    runSilence(*h, 4096);
    ASSERT_GT(h->get(kPosition), 10.0f);

    // Two generations publish while the host runs no block (the second may land
    // where the first freed result was); the next block starts over.
    ASSERT_EQ(generate(*h, "2"), StatusCode::Ready);
    ASSERT_EQ(generate(*h, "3"), StatusCode::Ready);
    runSilence(*h, 64);
    EXPECT_EQ(h->get(kPosition), 0.0f);
}

TEST_F(Audition, AResultAtAnotherRateKeepsItsOwnSpeed)
{
    prepare(44100.0);
    h->set(kPlay, 1.0f);
    const size_t hostFrames = 4410; // 0.1 s of host time
    runSilence(*h, hostFrames);
    // The fade opens at the first sample, so all 4410 samples advanced the playhead.
    const double advanced = static_cast<double>(hostFrames) * kRate / 44100.0;
    EXPECT_NEAR(h->get(kPosition), 100.0 * advanced / static_cast<double>(frames), 1e-2);
}

TEST_F(Audition, OutputGainIsSmoothed)
{
    prepare(kRate);
    h->set(kOutput, -24.0f);
    h->set(kPlay, 1.0f);
    const Block out = runSilence(*h, 4000);
    // One-pole at 0.002 per sample: after 4000 samples the gain sits at the target.
    const float target = std::pow(10.0f, -1.2f);
    EXPECT_NEAR(out.left[3999], target * expected(mix, 3999, 0), 1e-4);
    // ...and a few samples in it has barely moved.
    EXPECT_NEAR(out.left[120], expected(mix, 120, 0) * (target + (1 - target) * std::pow(0.998f, 121.0f)), 1e-4);
}

} // namespace
