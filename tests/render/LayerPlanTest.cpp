/*
 * Checks how planLayers turns a snapshot of controls into a LayerPlan, which holds a few plan-wide
 * amounts and one LayerSpec per layer. Most tests start from program 1, override a few controls
 * through withValues and compare the fields those controls should move. One worked plan pins the
 * numbers of all six layers, and the other tests vary layer count, octaves, harmony, pan, level,
 * humanisation and seed around it. No audio is rendered here.
 */
#include "render/LayerPlan.h"

#include "model/Presets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvane;

namespace {

// Starts from the defaults so that parameters outside kProgramParameterOrder also have a defined
// value, then writes the program's own values over them.
ParameterSnapshot program(uint32_t p)
{
    ParameterSnapshot s = ParameterSnapshot::defaults();
    for (uint32_t index : kProgramParameterOrder)
        s[index] = programValue(p, index);
    return s;
}

// Overrides are applied in list order on top of program 1, so a parameter listed twice keeps its
// last value. Whatever is not listed stays as in the worked plan below, which lets tests use that
// plan as their reference.
ParameterSnapshot withValues(std::initializer_list<std::pair<ParameterIndex, float>> values)
{
    ParameterSnapshot s = program(1);
    for (const auto& [index, value] : values)
        s[index] = value;
    return s;
}

} // namespace

TEST(LayerPlan, WorkedPlanOfEnsambleSuave)
{
    const LayerPlan plan = planLayers(program(1));
    ASSERT_EQ(plan.layerCount, 6);
    EXPECT_DOUBLE_EQ(plan.humanisation, 1.0);
    EXPECT_NEAR(plan.timingAmount, 0.68, 1e-12);
    EXPECT_NEAR(plan.pitchAmount, 0.595, 1e-12);
    EXPECT_NEAR(plan.delayMultiplier, 0.68, 1e-12);
    EXPECT_NEAR(plan.wobbleSeconds, 0.00102, 1e-12);

    struct Row {
        double spread;
        LayerGroup group;
        double formantRatio, detuneCents, phase, delayMs, panLeft, panRight;
    };
    // Spread runs evenly from -1 to 1, here in steps of 0.4, and the phase grows by 2.19 per
    // layer. The pan gains are the cosine and sine of one angle: layer 0 pans to -0.85, so the
    // angle is 0.15 * pi / 4, about 0.118, giving 0.9931 left and 0.1175 right.
    static constexpr Row kRows[6] = {
        {-1.0, LayerGroup::Low, 1.02476, -13.0, 0.3, 5.8933, 0.9931, 0.1175},
        {-0.6, LayerGroup::Mid, 0.98200, -7.322, 2.49, 9.5200, 0.9269, 0.3754},
        {-0.2, LayerGroup::High, 1.00019, -3.529, 4.68, 13.1467, 0.7949, 0.6067},
        {0.2, LayerGroup::Low, 1.02458, 3.926, 6.87, 16.7733, 0.6067, 0.7949},
        {0.6, LayerGroup::Mid, 0.98176, 6.154, 9.06, 20.4000, 0.3754, 0.9269},
        {1.0, LayerGroup::High, 1.00061, 14.870, 11.25, 24.0267, 0.1175, 0.9931},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const LayerSpec& layer = plan.layers[i];
        const Row& row = kRows[i];
        EXPECT_EQ(layer.index, i);
        EXPECT_NEAR(layer.spread, row.spread, 1e-12);
        EXPECT_EQ(layer.group, row.group);
        EXPECT_EQ(layer.octave, 0);
        EXPECT_EQ(layer.degreeStep, 0);
        // The looser tolerances are half a unit in the last digit printed in the table, so a row
        // matches exactly when the computed value rounds to it.
        EXPECT_NEAR(layer.formantRatio, row.formantRatio, 0.5e-5);
        EXPECT_NEAR(layer.detuneCents, row.detuneCents, 0.5e-3);
        EXPECT_NEAR(layer.phase, row.phase, 1e-12);
        EXPECT_NEAR(layer.delaySeconds * 1000.0, row.delayMs, 0.5e-4);
        EXPECT_NEAR(layer.panLeft, row.panLeft, 0.5e-4);
        EXPECT_NEAR(layer.panRight, row.panRight, 0.5e-4);
        // With 1 / sqrt(n) the squared gains of the layers add up to 1, so adding layers does not
        // by itself raise the summed power.
        EXPECT_NEAR(layer.gain, 1.0 / std::sqrt(6.0), 1e-7);
        EXPECT_NEAR(layer.gain, 0.4082, 0.5e-4);
    }
}

TEST(LayerPlan, LayerCountFromVoicesOrFromSize)
{
    struct Case {
        float voices, mode, size;
        int expected;
    };
    // A voices value of 1 or more is cut to a whole number and held to at least 2 layers, so 7.9
    // gives 7 and 1 gives 2. Below 1, as with 0 and 0.5, the count comes from mode and size
    // instead: size 50 gives 6 layers in mode 1 but 12 in mode 4.
    static constexpr Case kCases[] = {
        {1, 1, 50, 2},   {2, 1, 50, 2},  {16, 1, 50, 16}, {7.9f, 1, 50, 7},
        {0, 4, 100, 16}, {0, 0, 0, 2},   {0, 1, 50, 6},   {0, 4, 50, 12},
        {0, 6, 0, 5},    {0, 2, 100, 12}, {0.5f, 7, 50, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "voices " << c.voices << " mode " << c.mode << " size " << c.size);
        const LayerPlan plan = planLayers(withValues({{kVoices, c.voices}, {kMode, c.mode}, {kSize, c.size}}));
        EXPECT_EQ(plan.layerCount, c.expected);
        EXPECT_EQ(plan.layers.size(), static_cast<size_t>(c.expected));
    }
}

TEST(LayerPlan, OctavePatternsAndGroupsByMode)
{
    const LayerPlan octaves = planLayers(program(5)); // mode 5, 6 layers
    static constexpr int kOctaves[6] = {0, 0, -1, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(octaves.layers[i].octave, kOctaves[i]) << i;
    // An octave layer takes its group from the direction of the shift, not from its position. By i
    // mod 3 layer 2 would be High and layer 4 Mid, but the lowered one goes to Low and the raised
    // one to High.
    EXPECT_EQ(octaves.layers[2].group, LayerGroup::Low);
    EXPECT_DOUBLE_EQ(octaves.layers[2].baseGain, 0.52);
    EXPECT_EQ(octaves.layers[4].group, LayerGroup::High);
    EXPECT_DOUBLE_EQ(octaves.layers[4].baseGain, 0.58);

    const LayerPlan dark = planLayers(program(2)); // mode 2, 8 layers
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dark.layers[i].octave, i % 4 == 3 ? -1 : 0) << i;
        // Layer 7 is the telling case, since 7 mod 3 would put it in Mid, while layer 3 would be
        // Low under either rule.
        if (i % 4 == 3) {
            EXPECT_EQ(dark.layers[i].group, LayerGroup::Low) << i;
        }
    }
}

TEST(LayerPlan, HarmonyStepsAndGroups)
{
    struct Case {
        float scale, harmony;
        int steps[6];
        LayerGroup groups[6];
    };
    using G = LayerGroup;
    // Harmony needs both a scale and a harmony choice. A layer that moves up goes to High, one
    // that moves down goes to Low, and one with step 0 keeps the i mod 3 grouping. With harmony 1,
    // layer 1 sings a third and is High instead of Mid, while layer 4 stays in unison and so stays
    // Mid.
    static const Case kCases[] = {
        // Without a scale the harmony choice is ignored: unison grouped by i mod 3.
        {0, 1, {0, 0, 0, 0, 0, 0}, {G::Low, G::Mid, G::High, G::Low, G::Mid, G::High}},
        {1, 0, {0, 0, 0, 0, 0, 0}, {G::Low, G::Mid, G::High, G::Low, G::Mid, G::High}},
        {1, 1, {0, 2, 0, 2, 0, 2}, {G::Low, G::High, G::High, G::High, G::Mid, G::High}},
        {2, 2, {0, 4, 0, 4, 0, 4}, {G::Low, G::High, G::High, G::High, G::Mid, G::High}},
        {1, 3, {0, 2, 4, 0, 2, 4}, {G::Low, G::High, G::High, G::Low, G::High, G::High}},
        {1, 4, {0, -4, 0, -4, 0, -4}, {G::Low, G::Low, G::High, G::Low, G::Mid, G::Low}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " harmony " << c.harmony);
        const LayerPlan plan = planLayers(withValues({{kScale, c.scale}, {kHarmony, c.harmony}}));
        ASSERT_EQ(plan.layerCount, 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(plan.layers[i].degreeStep, c.steps[i]) << i;
            EXPECT_EQ(plan.layers[i].group, c.groups[i]) << i;
        }
    }
}

TEST(LayerPlan, TwoLayersSitHardLeftAndHardRight)
{
    const LayerPlan plan = planLayers(withValues({{kVoices, 2}, {kWidth, 100}}));
    EXPECT_DOUBLE_EQ(plan.layers[0].spread, -1.0);
    EXPECT_DOUBLE_EQ(plan.layers[1].spread, 1.0);
    // At full width the pan angles are 0 and pi / 2. The cosine of pi / 2 in doubles is a tiny
    // non-zero number, which is why the silent side is compared with a tolerance.
    EXPECT_NEAR(plan.layers[0].panLeft, 1.0, 1e-15);
    EXPECT_NEAR(plan.layers[0].panRight, 0.0, 1e-15);
    EXPECT_NEAR(plan.layers[1].panLeft, 0.0, 1e-15);
    EXPECT_NEAR(plan.layers[1].panRight, 1.0, 1e-15);
}

TEST(LayerPlan, GroupPanOffsetsAndLimitsThePan)
{
    // Layer 0 is low: -0.85 + 1.0 = 0.15; layer 1 is mid: -0.51 - 1 = -1.51, held at -1.
    const LayerPlan plan = planLayers(withValues({{kLowPan, 100}, {kMidPan, -100}}));
    const double a0 = (0.15 + 1.0) * M_PI / 4.0;
    EXPECT_NEAR(plan.layers[0].panLeft, std::cos(a0), 1e-12);
    EXPECT_NEAR(plan.layers[0].panRight, std::sin(a0), 1e-12);
    // Without the limit the angle for -1.51 would be negative and the right gain about -0.39, an
    // inverted copy in a channel that should be silent.
    EXPECT_NEAR(plan.layers[1].panLeft, 1.0, 1e-15);
    EXPECT_NEAR(plan.layers[1].panRight, 0.0, 1e-15);
}

TEST(LayerPlan, GroupLevelsSetGainsAndMinusSixtyMutes)
{
    // The mute reaches slightly above -60: -59.95 dB still gives a gain of exactly 0, while -59.8
    // further down is audible. The 6 dB on Mid is an amplitude gain of 10^(6/20), about 1.995.
    const LayerPlan plan = planLayers(withValues({{kLowGain, -60}, {kMidGain, 6}, {kHighGain, -59.95f}}));
    const LayerPlan reference = planLayers(program(1));
    for (int i = 0; i < 6; ++i) {
        const LayerSpec& layer = plan.layers[i];
        switch (layer.group) {
        case LayerGroup::Low:
        case LayerGroup::High: EXPECT_EQ(layer.gain, 0.0) << i; break;
        case LayerGroup::Mid:
            EXPECT_NEAR(layer.gain, reference.layers[i].gain * std::pow(10.0, 0.3), 1e-6) << i;
            break;
        }
    }
    const LayerPlan justAbove = planLayers(withValues({{kLowGain, -59.8f}}));
    EXPECT_GT(justAbove.layers[0].gain, 0.0);
}

TEST(LayerPlan, LegacyHumanisationFollowsHumanControl)
{
    // A value of -1 hands timing and pitch variation over to the human control, so 100 there sets
    // both to 1.7. The delay multiplier then is 0.5 + 1.7 / 2 = 1.35, unlike the worked plan,
    // where it equals the timing amount of 0.68.
    const LayerPlan plan = planLayers(withValues({{kTiming, -1}, {kPitchVar, -1}, {kHuman, 100}, {kTimbreVar, -1}}));
    EXPECT_NEAR(plan.humanisation, 1.7, 1e-12);
    EXPECT_NEAR(plan.timingAmount, 1.7, 1e-12);
    EXPECT_NEAR(plan.pitchAmount, 1.7, 1e-12);
    EXPECT_NEAR(plan.delayMultiplier, 0.5 + 0.85, 1e-12);
    // "-1 legado" timbre variation uses the mode's formant ratio as it is.
    const double r0 = 0.975 + 0.055 * (0.5 + 0.5 * std::sin(2.0));
    EXPECT_NEAR(plan.layers[0].formantRatio, r0, 1e-12);
}

TEST(LayerPlan, NoTimingMeansNoDelayAndNoWobble)
{
    // Zero is a real setting, distinct from -1, so a human control of 100 must not bring any
    // timing back. Exact zeros are expected, not just small values.
    const LayerPlan plan = planLayers(withValues({{kTiming, 0}, {kHuman, 100}}));
    EXPECT_EQ(plan.wobbleSeconds, 0.0);
    for (const LayerSpec& layer : plan.layers)
        EXPECT_EQ(layer.delaySeconds, 0.0);
}

TEST(LayerPlan, TimbreShiftsEveryFormantRatio)
{
    const LayerPlan plain = planLayers(program(1));
    // Timbre is in cents, so 100 multiplies each ratio by 2^(1/12), about 1.0595, on top of
    // whatever variation the layer already has.
    const LayerPlan shifted = planLayers(withValues({{kTimbre, 100}}));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(shifted.layers[i].formantRatio, plain.layers[i].formantRatio * std::pow(2.0, 100.0 / 1200.0), 1e-12);
}

TEST(LayerPlan, SameControlsSamePlanAndSeedChangesOnlyItsShare)
{
    const LayerPlan a = planLayers(program(4));
    const LayerPlan b = planLayers(program(4));
    ParameterSnapshot seeded = program(4);
    // The counts below need program 4's own seed to differ from 17, otherwise no layer would
    // change.
    seeded[kSeed] = 17;
    const LayerPlan c = planLayers(seeded);
    ASSERT_EQ(a.layerCount, c.layerCount);
    int formantChanges = 0, detuneChanges = 0, phaseChanges = 0;
    for (int i = 0; i < a.layerCount; ++i) {
        SCOPED_TRACE(i);
        const LayerSpec& x = a.layers[i];
        const LayerSpec& y = b.layers[i];
        const LayerSpec& z = c.layers[i];
        EXPECT_EQ(x.formantRatio, y.formantRatio);
        EXPECT_EQ(x.detuneCents, y.detuneCents);
        EXPECT_EQ(x.phase, y.phase);
        EXPECT_EQ(x.delaySeconds, y.delaySeconds);
        EXPECT_EQ(x.panLeft, y.panLeft);
        EXPECT_EQ(x.gain, y.gain);

        EXPECT_EQ(x.octave, z.octave);
        EXPECT_EQ(x.degreeStep, z.degreeStep);
        EXPECT_EQ(x.group, z.group);
        EXPECT_EQ(x.delaySeconds, z.delaySeconds);
        EXPECT_EQ(x.panLeft, z.panLeft);
        EXPECT_EQ(x.panRight, z.panRight);
        EXPECT_EQ(x.gain, z.gain);
        // Each comparison adds 0 or 1. Requiring the full layer count at the end means the seed
        // has to reach each layer, not just some of them.
        formantChanges += x.formantRatio != z.formantRatio;
        detuneChanges += x.detuneCents != z.detuneCents;
        phaseChanges += x.phase != z.phase;
    }
    EXPECT_EQ(formantChanges, a.layerCount);
    EXPECT_EQ(detuneChanges, a.layerCount);
    EXPECT_EQ(phaseChanges, a.layerCount);
}
