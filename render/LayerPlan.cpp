/*
 * Turns a snapshot of the controls into a plan for the layers: planLayers fixes the mode and layer
 * count, then the plan-wide amounts, then fills one LayerSpec per layer. The variety between
 * layers comes from sines of the layer index shifted by a phase taken from the seed, with no
 * random state, so equal snapshots give equal plans. The amounts must be set before the loop,
 * which reads them back from the plan.
 */
#include "render/LayerPlan.h"

#include "render/ModeTraits.h"

#include <algorithm>
#include <cmath>
#include <math.h>

namespace morvane {

namespace {

constexpr double kPi = 3.14159265358979323846;

int layerCountFor(const ParameterSnapshot& snapshot, const ModeTraits& traits)
{
    const double voices = snapshot[kVoices];
    // From 1 up the count is truncated and raised to at least 2 (5.7 gives 5); below 1 the size
    // decides, 50 giving exactly baseCount. The minimum of 2 keeps the division by n - 1 in
    // planLayers valid.
    if (voices >= 1.0)
        return std::max(static_cast<int>(std::trunc(voices)), 2);
    const double size = snapshot[kSize];
    const int n = roundHalfAwayToInt((size / 100.0 + 0.5) * traits.baseCount);
    return std::clamp(n, 2, 16);
}

int degreeStepFor(double scale, double harmony, int i)
{
    if (!(scale > 0.0))
        return 0;
    const bool odd = i % 2 == 1;
    switch (static_cast<int>(std::trunc(harmony))) {
    case 1: return odd ? 2 : 0;  // thirds
    case 2: return odd ? 4 : 0;  // fifths
    case 3: return 2 * (i % 3);  // triad: root, third, fifth
    case 4: return odd ? -4 : 0; // fifth below
    default: return 0;           // unison
    }
}

LayerGroup groupFor(int octave, int degreeStep, int i)
{
    // Low is tested first, so a layer an octave up with a step of -4 is still Low; layers with
    // neither shift rotate through the three groups.
    if (octave < 0 || degreeStep < 0)
        return LayerGroup::Low;
    if (octave > 0 || degreeStep > 0)
        return LayerGroup::High;
    return static_cast<LayerGroup>(i % 3);
}

// Linear gain of a group's level control; -60 dB on the knob mutes the group.
double groupLevel(float levelDb)
{
    if (static_cast<double>(levelDb) <= -59.9)
        return 0.0;
    return static_cast<double>(::exp10f(0.05f * levelDb));
}

// Indexed by the numeric value of LayerGroup, so both tables must keep that order.
static constexpr ParameterIndex kGroupLevelControl[3] = {kLowGain, kMidGain, kHighGain};
static constexpr ParameterIndex kGroupPanControl[3] = {kLowPan, kMidPan, kHighPan};

} // namespace

int roundHalfAwayToInt(double value)
{
    return static_cast<int>(std::round(value));
}

int LayerPlan::groupLayerCount(LayerGroup group) const
{
    return static_cast<int>(std::count_if(layers.begin(), layers.end(),
        [group](const LayerSpec& layer) { return layer.group == group; }));
}

LayerPlan planLayers(const ParameterSnapshot& snapshot)
{
    LayerPlan plan;
    plan.mode = std::clamp(roundHalfAwayToInt(snapshot[kMode]), 0, kModeCount - 1);
    const ModeTraits& traits = modeTraits(plan.mode);
    const int n = layerCountFor(snapshot, traits);
    plan.layerCount = n;

    const double human = snapshot[kHuman];
    const double timing = snapshot[kTiming];
    const double pitchVar = snapshot[kPitchVar];
    const double timbreVar = snapshot[kTimbreVar];
    const double timbre = snapshot[kTimbre];
    const double width = snapshot[kWidth];
    const double scale = snapshot[kScale];
    const double harmony = snapshot[kHarmony];

    const double h = 0.3 + 1.4 * human * 0.01;
    plan.humanisation = h;
    // A negative timing or pitch variation follows the humanisation instead; human 50 gives h =
    // 1.0, while timing 50 gives 0.85.
    plan.timingAmount = timing >= 0.0 ? 0.017 * timing : h;
    plan.pitchAmount = pitchVar >= 0.0 ? 0.017 * pitchVar : h;
    plan.delayMultiplier = timing >= 0.0 ? plan.timingAmount : 0.5 + 0.5 * h;
    plan.seedPhase = static_cast<double>(snapshot[kSeed]) * 0.61803398875;
    plan.wobbleSeconds = 0.0015 * plan.timingAmount;

    plan.key = snapshot[kKey];
    plan.scale = scale;
    plan.bright = snapshot[kBright];
    plan.protagonism = snapshot[kProtagonism];
    plan.lowCleanup = snapshot[kLow];
    plan.consonants = snapshot[kConsonants];

    double groupGain[3];
    double groupPan[3];
    for (int g = 0; g < 3; ++g) {
        groupGain[g] = groupLevel(snapshot[kGroupLevelControl[g]]);
        groupPan[g] = snapshot[kGroupPanControl[g]];
    }
    const double timbreFactor = std::pow(2.0, timbre / 1200.0);

    plan.layers.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        LayerSpec& layer = plan.layers[static_cast<size_t>(i)];
        layer.index = i;
        // Runs evenly from -1 to 1: five layers get -1, -0.5, 0, 0.5 and 1.
        layer.spread = 2.0 * i / (n - 1) - 1.0;
        layer.octave = traits.octavePattern[i % traits.octavePeriod];
        layer.degreeStep = degreeStepFor(scale, harmony, i);
        layer.group = groupFor(layer.octave, layer.degreeStep, i);
        layer.baseGain = layer.octave == 0 ? 1.0 : (layer.octave > 0 ? 0.58 : 0.52);

        const double r = traits.formantLow + (traits.formantHigh - traits.formantLow)
            * (0.5 + 0.5 * std::sin(2.1 * i + plan.mode + 1 + plan.seedPhase));
        // A timbreVar of 50 leaves r as it is, 0 gives every layer a ratio of 1 and 100 doubles
        // the distance from 1.
        const double deviation = timbreVar < 0.0 ? r : 1.0 + 0.02 * timbreVar * (r - 1.0);
        layer.formantRatio = deviation * timbreFactor;

        layer.detuneCents = 2.0 * std::sin(2.9 * i + plan.seedPhase)
            + traits.detuneSpreadCents * layer.spread;
        layer.phase = 2.19 * i + 0.3 + plan.seedPhase;
        layer.delaySeconds = plan.timingAmount > 0.0
            ? ((i + 0.5) * traits.delaySpreadSeconds / n + 0.006) * plan.delayMultiplier
            : 0.0;

        const int g = static_cast<int>(layer.group);
        const double p = std::clamp(layer.spread * width / 100.0 + groupPan[g] / 100.0, -1.0, 1.0);
        // Maps -1..1 to 0..pi/2, so the squares of both gains sum to 1; the centre gives about
        // 0.707 each.
        const double angle = (p + 1.0) * kPi / 4.0;
        layer.panLeft = std::cos(angle);
        layer.panRight = std::sin(angle);
        // Dividing by the root of n keeps the summed power of uncorrelated layers steady as their
        // number grows.
        layer.gain = layer.baseGain * groupGain[g] / std::sqrt(static_cast<double>(n));
    }
    return plan;
}

} // namespace morvane
