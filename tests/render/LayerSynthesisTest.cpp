/*
 * Checks the two per-layer stages around the vocoder and the group mix that follows them.
 * shapeEnvelope writes a stretched and tilted copy of the source envelope into a LayerWorkspace,
 * and placeLayer applies delay, consonant softening and low cleanup to a finished voice.
 * addLayerToBuses then pans the result into its group bus, and mixGroups blends the buses with the
 * original. The tests feed synthetic envelopes and sines instead of synthesised speech, so
 * expected results follow from short formulas.
 */
#include "render/LayerSynthesis.h"

#include "render/AnalyzeSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace morvane;

namespace {

constexpr int kRate = 16000;

// A source of `frames` samples whose f0 frames are all voiced or all unvoiced,
// with an envelope that rises bin by bin so stretches are easy to read.
SourceAnalysis synthSource(size_t frames, bool voiced, int fftSize = 64)
{
    SourceAnalysis a;
    a.sampleRate = kRate;
    a.fftSize = fftSize;
    a.stereo.assign(2 * frames, 0.0f);
    // The frame count comes from analysisShape so that the hand-made f0 track and envelope have
    // the size the renderer derives for a source of this length.
    a.f0Length = analysisShape(kRate, frames).f0Length;
    a.f0.assign(static_cast<size_t>(a.f0Length), voiced ? 200.0 : 0.0);
    for (int j = 0; j < a.f0Length; ++j)
        a.framePositions.push_back(j * 0.005);
    const int bins = fftSize / 2 + 1;
    a.envelope.resize(a.f0Length, bins);
    a.aperiodicity.resize(a.f0Length, bins);
    // Each value depends on both bin and frame, so reading the wrong bin or the wrong row changes
    // the result. Bin 0 is set to 1e-30, under the 1e-20 floor, to show that silent bins are
    // raised.
    for (int j = 0; j < a.f0Length; ++j)
        for (int k = 0; k < bins; ++k)
            a.envelope[j][k] = k == 0 ? 1e-30 : (k + 1.0) * (j + 1.0);
    return a;
}

// The settings at which shaping changes nothing above the floor. Protagonism is neutral at 50, not
// at 0; at 100 it adds the presence bump.
LayerPlan neutralPlan()
{
    LayerPlan plan;
    plan.bright = 0.0;
    plan.protagonism = 50.0;
    plan.lowCleanup = 0.0;
    plan.consonants = 0.0;
    return plan;
}

std::vector<double> place(const SourceAnalysis& a, const LayerPlan& plan, const LayerSpec& layer,
                          const std::vector<double>& voice)
{
    // The -7.0 fill lies far outside the test signals, so a sample that placeLayer leaves
    // unwritten stands out.
    std::vector<double> placed(outputLength(a), -7.0);
    placeLayer(a, plan, layer, voice.data(), placed.data());
    return placed;
}

// The range is half open and must not be empty, since an empty one would divide zero by zero.
double rms(const std::vector<double>& x, size_t begin, size_t end)
{
    double sum = 0.0;
    for (size_t n = begin; n < end; ++n)
        sum += x[n] * x[n];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

} // namespace

TEST(EnvelopeShaping, NeutralControlsKeepTheSourceEnvelope)
{
    const SourceAnalysis a = synthSource(800, true);
    LayerSpec layer;
    layer.formantRatio = 1.0;
    LayerWorkspace ws;
    // The workspace is prepared once per source before shaping. Later tests reuse it for several
    // shapeEnvelope calls, so each call has to overwrite what the previous one left.
    ws.prepare(a);
    shapeEnvelope(a, neutralPlan(), layer, ws);
    for (int j = 0; j < a.f0Length; ++j) {
        EXPECT_EQ(ws.envelope[j][0], 1e-20) << "silent bins are raised to the floor";
        for (int k = 1; k <= a.fftSize / 2; ++k)
            ASSERT_EQ(ws.envelope[j][k], a.envelope[j][k]) << j << " " << k;
    }
}

TEST(EnvelopeShaping, FormantRatioStretchesAlongFrequency)
{
    const SourceAnalysis a = synthSource(800, true);
    const int top = a.fftSize / 2;
    LayerWorkspace ws;
    ws.prepare(a);
    LayerSpec up;
    up.formantRatio = 2.0; // bin k reads bin k/2: formants move up an octave
    shapeEnvelope(a, neutralPlan(), up, ws);
    EXPECT_DOUBLE_EQ(ws.envelope[0][8], a.envelope[0][4]);
    // Bin 9 reads position 4.5, halfway between 5 and 6 in frame 0, and so gets 5.5 by linear
    // interpolation.
    EXPECT_DOUBLE_EQ(ws.envelope[0][9], 0.5 * a.envelope[0][4] + 0.5 * a.envelope[0][5]);
    LayerSpec down;
    down.formantRatio = 0.5; // reads bin 2k, beyond the top the last bin repeats
    shapeEnvelope(a, neutralPlan(), down, ws);
    EXPECT_DOUBLE_EQ(ws.envelope[2][5], a.envelope[2][10]);
    EXPECT_DOUBLE_EQ(ws.envelope[2][top], a.envelope[2][top]);
    // With 64 points the top bin is 32. Bin 31 would read bin 62, past the end, so it repeats the
    // value of bin 32.
    EXPECT_DOUBLE_EQ(ws.envelope[2][top - 1], a.envelope[2][top]);
}

TEST(EnvelopeShaping, BrightnessTiltAndPresenceBump)
{
    // 16 kHz with 64 points: bin k lies at 250 k Hz.
    const SourceAnalysis a = synthSource(800, true);
    LayerWorkspace ws;
    ws.prepare(a);
    LayerSpec layer;
    layer.formantRatio = 1.0;
    struct Case {
        double bright, protagonism;
        int bin;
        double expectedDb;
    };
    // Brightness 100 gives 100 * 0.025 = 2.5 dB per octave around 1 kHz. Bin 16 lies at 4 kHz, two
    // octaves up, so -100 lowers it by 5 dB.
    static const Case kCases[] = {
        {100, 50, 4, 0.0},                 // 1 kHz is the pivot
        {100, 50, 8, 2.5},                 // one octave up
        {-100, 50, 16, -5.0},              // two octaves up, darker
        {100, 50, 0, 100 * 0.025 * std::log2(0.1)}, // flat below 100 Hz
        {0, 100, 0, 0.0},
    };
    for (const Case& c : kCases) {
        LayerPlan plan = neutralPlan();
        plan.bright = c.bright;
        plan.protagonism = c.protagonism;
        shapeEnvelope(a, plan, layer, ws);
        const double source = std::max(a.envelope[1][c.bin], 1e-20);
        // The envelope holds power, so decibels are 10 times the logarithm, not 20.
        const double db = 10.0 * std::log10(ws.envelope[1][c.bin] / source);
        if (c.bin == 0)
            EXPECT_GE(ws.envelope[1][0], 1e-20);
        else
            EXPECT_NEAR(db, c.expectedDb, 1e-9) << c.bright << " " << c.bin;
    }
    // Presence at 100: +3 dB at 2.4 kHz, here read between bins (2250 and 2500 Hz).
    LayerPlan presence = neutralPlan();
    presence.protagonism = 100;
    shapeEnvelope(a, presence, layer, ws);
    const double at2250 = 10.0 * std::log10(ws.envelope[1][9] / a.envelope[1][9]);
    const double ln = std::log(2250.0 / 2400.0);
    // The bump is a bell curve over the logarithm of frequency. At 2250 Hz the logarithm is about
    // -0.0645, which leaves about 2.98 of the 3 dB.
    EXPECT_NEAR(at2250, 3.0 * std::exp(-(ln * ln) / 0.7), 1e-9);
    EXPECT_GT(at2250, 2.9);
}

TEST(LayerPlacement, DelayShiftsTheLayerBySamplesExactly)
{
    SourceAnalysis a = synthSource(4000, true);
    std::vector<double> voice(outputLength(a), 0.0);
    // Every seventh sample is twice as strong as the rest, so the signal has sharp detail that a
    // delay off by one sample, or a smoothed one, could not reproduce.
    for (size_t n = 0; n < 4000; ++n)
        voice[n] = std::sin(0.05 * n) * (n % 7 == 0 ? 1.0 : 0.5);
    const LayerPlan plan = neutralPlan();
    LayerSpec early;
    LayerSpec late;
    late.delaySeconds = 0.0625; // 1000 samples at 16 kHz
    const std::vector<double> x = place(a, plan, early, voice);
    const std::vector<double> y = place(a, plan, late, voice);
    // The late layer is compared with the early one and not with the voice, because placement
    // filters both alike. Equality is exact because 0.0625 s is a whole 1000 samples.
    for (size_t n = 0; n < 1000; ++n)
        ASSERT_EQ(y[n], 0.0) << n;
    for (size_t n = 0; n + 1000 < x.size(); ++n)
        ASSERT_EQ(y[n + 1000], x[n]) << n;
    EXPECT_NE(x[1], 0.0) << "without timing the layer starts with the source";
}

TEST(LayerPlacement, ReadingPastTheEndIsSilentNotWrapped)
{
    SourceAnalysis a = synthSource(1600, true);
    const size_t length = outputLength(a);
    std::vector<double> voice(length);
    // The signal flips between -1 and 1 up to the very end, so a read that wrapped round or
    // repeated the last sample would leave a level near 1 there. The last output must be almost
    // silent while the one before it still carries the signal.
    for (size_t n = 0; n < length; ++n)
        voice[n] = n % 2 ? 1.0 : -1.0;
    const std::vector<double> placed = place(a, neutralPlan(), LayerSpec(), voice);
    EXPECT_GT(std::fabs(placed[length - 2]), 0.9);
    EXPECT_LT(std::fabs(placed[length - 1]), 0.1);
}

TEST(LayerPlacement, ConsonantSofteningHitsUnvoicedFramesHardest)
{
    // A 7 kHz hiss stands for the layers' consonant band.
    auto hissLevel = [](bool voiced, double consonants) {
        SourceAnalysis a = synthSource(8000, voiced);
        std::vector<double> voice(outputLength(a), 0.0);
        for (size_t n = 0; n < 8000; ++n)
            voice[n] = std::sin(2.0 * M_PI * 7000.0 * n / kRate);
        LayerPlan plan = neutralPlan();
        plan.consonants = consonants;
        // The measured range leaves out the first and last 1000 samples of the hiss, so the
        // filters' settling and the stop do not count.
        return rms(place(a, plan, LayerSpec(), voice), 1000, 7000);
    };
    const double untouched = hissLevel(false, 0);
    EXPECT_EQ(hissLevel(true, 0), untouched) << "consonants 0 leaves voiced and unvoiced alike";
    // The band above the 4.8 kHz corner (0.3 of the rate here), as a one-pole
    // split sees it at 7 kHz, loses 75 % unvoiced and 18.75 % voiced.
    const double c = 1.0 - std::exp(-2.0 * M_PI * 4800.0 / kRate);
    // This is a delay of one sample at 7 kHz. The high band is whatever the one-pole low-pass
    // leaves over, so its response is 1 minus that of the low-pass.
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * 7000.0 / kRate);
    const std::complex<double> highBand = 1.0 - c / (1.0 - (1.0 - c) * z);
    // Removing 75 % of the high band leaves about 0.81 of the level in unvoiced frames, and
    // removing 18.75 %, a quarter of that, leaves about 0.95 in voiced ones. The subtraction is
    // done on complex values because the split also shifts the phase.
    EXPECT_NEAR(hissLevel(false, 100) / untouched, std::abs(1.0 - 0.75 * highBand), 0.01);
    EXPECT_NEAR(hissLevel(true, 100) / untouched, std::abs(1.0 - 0.1875 * highBand), 0.01);
    EXPECT_LT(hissLevel(false, 100), hissLevel(true, 100));
}

TEST(LayerPlacement, LowCleanupRemovesRumble)
{
    auto rumbleLevel = [](double low) {
        SourceAnalysis a = synthSource(16000, true);
        std::vector<double> voice(outputLength(a), 0.0);
        for (size_t n = 0; n < 16000; ++n)
            voice[n] = std::sin(2.0 * M_PI * 40.0 * n / kRate);
        LayerPlan plan = neutralPlan();
        plan.lowCleanup = low;
        // The first quarter second is skipped while the filter settles. Dividing by sqrt(0.5), the
        // RMS of a full-scale sine, makes 1.0 mean untouched.
        return rms(place(a, plan, LayerSpec(), voice), 4000, 16000) / std::sqrt(0.5);
    };
    const double gentle = rumbleLevel(0);   // corner at 45 Hz
    const double strong = rumbleLevel(100); // corner at 165 Hz
    // A first-order high-pass passes f / hypot(f, corner), here about 0.66 at the 45 Hz corner and
    // 0.24 at 165 Hz. The tolerance covers the gap between this analogue formula and the sampled
    // filter.
    EXPECT_NEAR(gentle, 40.0 / std::hypot(40.0, 45.0), 0.03);
    EXPECT_NEAR(strong, 40.0 / std::hypot(40.0, 165.0), 0.03);
}

TEST(GroupMix, LayersPanIntoTheirGroupBus)
{
    GroupBuses buses;
    buses.allocate(3);
    LayerSpec layer;
    layer.group = LayerGroup::Mid;
    layer.panLeft = 0.6;
    layer.panRight = 0.8;
    layer.gain = 0.5;
    const double placed[3] = {1.0, -2.0, 0.5};
    addLayerToBuses(layer, placed, buses);
    // The same layer is added twice to prove that the bus accumulates. A left pan of 0.6 with gain
    // 0.5 gives 0.3 per pass, so two passes give 0.6 times the input, and an overwriting bus would
    // show only half of that.
    addLayerToBuses(layer, placed, buses);
    for (int n = 0; n < 3; ++n) {
        EXPECT_DOUBLE_EQ(buses.left[1][n], 2 * 0.3 * placed[n]);
        EXPECT_DOUBLE_EQ(buses.right[1][n], 2 * 0.4 * placed[n]);
        EXPECT_EQ(buses.left[0][n], 0.0);
        EXPECT_EQ(buses.right[2][n], 0.0);
    }
}

TEST(GroupMix, DryBalanceBetweenLayersAndOriginalVoice)
{
    SourceAnalysis a = synthSource(4, true);
    a.stereo = {0.5f, 0.5f, -0.25f, -0.25f, 1.0f, 1.0f, 0.1f, 0.1f}; // mono source
    const size_t length = outputLength(a);
    for (double dry : {0.0, 30.0, 100.0}) {
        SCOPED_TRACE(dry);
        GroupBuses buses;
        buses.allocate(length);
        for (int g = 0; g < 3; ++g)
            for (size_t n = 0; n < length; ++n) {
                buses.left[g][n] = 0.1 * (g + 1);
                buses.right[g][n] = -0.2 * (g + 1);
            }
        RenderResult result;
        // The original stem is sized before the call, to interleaved stereo of the full output
        // length. Past the four source frames it has to hold silence.
        result.original.samples.assign(2 * length, 0.0f);
        StereoSignal mix;
        mixGroups(a, buses, dry, result, mix);
        const double d = dry / 100.0;
        for (size_t n = 0; n < length; ++n) {
            // The expected value is rounded to float first because the mix adds the stored float
            // sample. At 30 % dry, 0.5 * 0.3 becomes about 0.150000006, and that difference is far
            // larger than the 1e-15 allowed below.
            const float originalLeft = n < 4 ? static_cast<float>(a.stereo[2 * n] * d) : 0.0f;
            ASSERT_EQ(result.original.samples[2 * n], originalLeft);
            ASSERT_EQ(result.original.samples[2 * n + 1], result.original.samples[2 * n]);
            EXPECT_NEAR(buses.left[2][n], 0.3 * (1.0 - d), 1e-15);
            // The buses add up to 0.6 on the left and -1.2 on the right, and mixGroups scales them
            // by 1 - d in place. At 30 % dry the first left sample is 0.6 * 0.7 + 0.15 = 0.57.
            EXPECT_NEAR(mix.left[n], 0.6 * (1.0 - d) + originalLeft, 1e-15);
            EXPECT_NEAR(mix.right[n], -1.2 * (1.0 - d) + result.original.samples[2 * n + 1], 1e-15);
        }
    }
}
