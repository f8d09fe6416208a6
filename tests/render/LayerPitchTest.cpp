/*
 * Checks the per-frame pitch of one harmony layer, both through diatonicShift on a single
 * frequency and through layerF0 on a whole f0 track. The helpers build a source holding just an f0
 * track, a plan and a layer, and render passes them to layerF0 and returns one frequency per
 * frame. Expected values are mostly compared in semitones, so the same interval reads alike in any
 * register. An f0 of 0.0 marks an unvoiced frame and has to come out as 0.0.
 */
#include "render/LayerPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace morvane;

namespace {

SourceAnalysis pitchSource(std::vector<double> f0, int sampleRate = 44100, int fftSize = 2048)
{
    SourceAnalysis a;
    a.sampleRate = sampleRate;
    a.fftSize = fftSize;
    // The length is read before the vector is moved into the analysis, because afterwards f0 can
    // no longer be relied on to hold its frames.
    a.f0Length = static_cast<int32_t>(f0.size());
    a.f0 = std::move(f0);
    for (int j = 0; j < a.f0Length; ++j)
        a.framePositions.push_back(j * 0.005);
    return a;
}

// A plan with no humanisation, so the layer sings exactly the harmony.
LayerPlan steadyPlan(int mode, double key, double scale)
{
    LayerPlan plan;
    plan.mode = mode;
    plan.key = key;
    plan.scale = scale;
    plan.pitchAmount = 0.0;
    return plan;
}

LayerSpec layerWith(int degreeStep, int octave = 0, double detune = 0.0, double phase = 0.0)
{
    LayerSpec layer;
    layer.degreeStep = degreeStep;
    layer.octave = octave;
    layer.detuneCents = detune;
    layer.phase = phase;
    return layer;
}

double semitones(double to, double from)
{
    return 12.0 * std::log2(to / from);
}

std::vector<double> render(const SourceAnalysis& a, const LayerPlan& plan, const LayerSpec& layer)
{
    // The -1.0 fill is no valid pitch, so a frame that layerF0 failed to write would not match any
    // expected value.
    std::vector<double> out(a.f0.size(), -1.0);
    layerF0(a, plan, layer, out.data());
    return out;
}

} // namespace

TEST(LayerPitch, DiatonicHarmoniesFollowTheKeyAndScale)
{
    struct Case {
        const char* what;
        double sung, key, scale;
        int step;
        double expectedSemitones;
    };
    // Steps count scale degrees, so 2 is a third and -4 a fifth below, and the key counts
    // semitones up from C, with 9 for A. The sung note picks its nearest degree and keeps its own
    // offset from it: 450 Hz is A plus 39 cents, moves by the three semitones from A to C, and
    // lands at 535.14 Hz instead of 523.25.
    static const Case kCases[] = {
        {"a third above A in C major is C", 440.0, 0, 1, 2, 3.0},
        {"a sharp A keeps its +39 cents", 450.0, 0, 1, 2, 3.0},
        {"G sharp ties G and A: G wins, G to B", 415.3046975799451, 0, 1, 2, 4.0},
        {"a fifth below A in C major is D", 440.0, 0, 1, -4, -7.0},
        {"a fifth above A in C major is E", 440.0, 0, 1, 4, 7.0},
        {"a third above E in C major is G", 329.6275569128699, 0, 1, 2, 3.0},
        {"a third above A in A minor is C", 440.0, 9, 2, 2, 3.0},
        {"a third above A in A major is C sharp", 440.0, 9, 1, 2, 4.0},
        {"any scale value but 1 is natural minor", 440.0, 9, 1.5, 2, 3.0},
        {"a third above B in C major crosses the octave to D", 493.8833012561241, 0, 1, 2, 3.0},
        {"a low bass note finds its degree too", 82.40688922821748, 0, 1, 2, 3.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const double shifted = diatonicShift(c.sung, c.step, c.key, c.scale);
        EXPECT_NEAR(semitones(shifted, c.sung), c.expectedSemitones, 1e-9);
    }
    EXPECT_NEAR(diatonicShift(440.0, 2, 0, 1), 523.2511306011972, 1e-9);
    EXPECT_NEAR(diatonicShift(450.0, 2, 0, 1), 535.14, 0.005);
}

TEST(LayerPitch, TriadLayersSingRootThirdAndFifth)
{
    const SourceAnalysis a = pitchSource({261.6255653005986}); // C4
    const LayerPlan plan = steadyPlan(1, 0, 1);
    static constexpr int kSteps[3] = {0, 2, 4};
    static constexpr double kSemitones[3] = {0, 4, 7};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(semitones(render(a, plan, layerWith(kSteps[i]))[0], a.f0[0]), kSemitones[i], 1e-9) << i;
}

TEST(LayerPitch, WithoutPitchVariationUnisonAndOctavesAreExact)
{
    // With a pitch amount of 0 the detune and phase given below must have no effect. Doubling and
    // halving are exact in binary floating point, so plain equality holds, zeros included.
    const SourceAnalysis a = pitchSource({0.0, 110.0, 220.5, 331.7, 0.0, 440.0});
    const LayerPlan plan = steadyPlan(1, 0, 0);
    EXPECT_EQ(render(a, plan, layerWith(0, 0, 13.0, 2.0)), a.f0);
    const std::vector<double> up = render(a, plan, layerWith(0, 1, -7.0));
    const std::vector<double> down = render(a, plan, layerWith(0, -1));
    for (size_t j = 0; j < a.f0.size(); ++j) {
        EXPECT_EQ(up[j], 2.0 * a.f0[j]) << j;
        EXPECT_EQ(down[j], 0.5 * a.f0[j]) << j;
    }
}

TEST(LayerPitch, ModeSevenSnapsToSemitonesBeforeTheHarmony)
{
    // 430 Hz lies about 40 cents below A and 450 Hz about 39 above, so both snap to 440. The third
    // is then built on the snapped note and gives 523.25 Hz, not the 535.14 that an unsnapped 450
    // would give.
    const SourceAnalysis a = pitchSource({450.0, 0.0, 430.0});
    EXPECT_DOUBLE_EQ(render(a, steadyPlan(7, 0, 0), layerWith(0))[0], 440.0);
    EXPECT_NEAR(render(a, steadyPlan(7, 0, 1), layerWith(2))[0], 523.2511306011972, 1e-9);
    EXPECT_EQ(render(a, steadyPlan(7, 0, 1), layerWith(2))[1], 0.0);
    EXPECT_DOUBLE_EQ(render(a, steadyPlan(7, 0, 0), layerWith(0))[2], 440.0);
    // Other modes keep the singer's intonation.
    EXPECT_DOUBLE_EQ(render(a, steadyPlan(6, 0, 0), layerWith(0))[0], 450.0);
}

TEST(LayerPitch, DriftFollowsDetuneVibratoAndPhase)
{
    const SourceAnalysis a = pitchSource({200.0, 200.0, 200.0, 200.0});
    LayerPlan plan = steadyPlan(1, 0, 0);
    plan.pitchAmount = 0.595;
    const LayerSpec layer = layerWith(0, 0, -7.322, 2.49);
    const std::vector<double> out = render(a, plan, layer);
    for (int j = 0; j < 4; ++j) {
        const double t = j * 0.005;
        // At frame 0 both sines equal sin(2.49), about 0.606, so the drift is 0.595 * (-7.322 +
        // 7.5 * 0.606), about -1.65 cents, and 200 Hz becomes about 199.81.
        const double cents = 0.595 * (-7.322 + 5.0 * std::sin(2.51327412 * t + 2.49)
                                      + 2.5 * std::sin(29.530970910000004 * t + 2.49));
        EXPECT_NEAR(out[j], 200.0 * std::pow(2.0, cents / 1200.0), 1e-9) << j;
    }
}

TEST(LayerPitch, RangeLimitsOfTheVocoderAndUntouchedUnvoicedFrames)
{
    // At 16 kHz with a 1024-point envelope: 17.625 Hz to 3200 Hz.
    const SourceAnalysis a = pitchSource({0.0, 20.0, 600.0, 0.0, 2000.0}, 16000, 1024);
    const LayerPlan plan = steadyPlan(1, 0, 0);
    // An octave down takes 20 Hz to 10, which is raised to 17.625, and an octave up takes 2000 Hz
    // to 4000, which is held at 3200. The lower limit must skip zeros, or unvoiced frames would
    // turn into a 17.625 Hz tone.
    const std::vector<double> down = render(a, plan, layerWith(0, -1));
    EXPECT_EQ(down[0], 0.0);
    EXPECT_EQ(down[1], 17.625);
    EXPECT_EQ(down[2], 300.0);
    EXPECT_EQ(down[3], 0.0);
    const std::vector<double> up = render(a, plan, layerWith(0, 1));
    EXPECT_EQ(up[2], 1200.0);
    EXPECT_EQ(up[4], 3200.0);
    EXPECT_EQ(up[0], 0.0);
    EXPECT_EQ(up[3], 0.0);
}
