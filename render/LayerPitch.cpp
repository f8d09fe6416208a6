#include "render/LayerPitch.h"

#include "render/ModeTraits.h"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

static constexpr double kMajorDegrees[7] = {0, 2, 4, 5, 7, 9, 11};
static constexpr double kNaturalMinorDegrees[7] = {0, 2, 3, 5, 7, 8, 10};

// The search range of scale degrees around the sung note: about three octaves
// below to six above the tonic, wider than any singing voice.
constexpr int kLowestDegree = -21;
constexpr int kHighestDegree = 42;

// A4 as MIDI note 69, the reference of every note number here.
constexpr double kA4Hz = 440.0;
constexpr double kA4Note = 69.0;

// Every layer drifts slowly (0.4 Hz) and sings a light 4.7 Hz vibrato around its
// own detune, both in cents before the pitch amount scales them.
constexpr double kDriftCents = 5.0;
constexpr double kDriftRadiansPerSecond = 2.51327412;          // 2 pi x 0.4 Hz
constexpr double kVibratoCents = 2.5;
constexpr double kVibratoRadiansPerSecond = 29.530970910000004; // 2 pi x 4.7 Hz

// What the vocoder renders: up to a fifth of the sample rate, and down to 2 Hz
// above the lowest frequency its envelope resolves.
constexpr double kHighestF0PerRate = 0.2;
constexpr double kLowestF0AboveBin = 2.0;

int floorDiv7(int d)
{
    return static_cast<int>(std::floor(d / 7.0));
}

double noteOfDegree(int d, double key, const double* degrees)
{
    const int octave = floorDiv7(d);
    return 12.0 * octave + key + degrees[d - 7 * octave];
}

} // namespace

double diatonicShift(double f, int degreeStep, double key, double scale)
{
    const double* degrees = scale == 1.0 ? kMajorDegrees : kNaturalMinorDegrees;
    const double m = kA4Note + 12.0 * std::log2(f / kA4Hz);
    // Nearest scale note of the sung pitch; on a tie the lower degree stays.
    int nearest = kLowestDegree;
    double bestDistance = 1e9;
    for (int d = kLowestDegree; d <= kHighestDegree; ++d) {
        const double distance = std::fabs(noteOfDegree(d, key, degrees) - m);
        if (distance < bestDistance) {
            bestDistance = distance;
            nearest = d;
        }
    }
    const int target = nearest + degreeStep;
    return f * std::pow(2.0, (noteOfDegree(target, key, degrees) - noteOfDegree(nearest, key, degrees)) / 12.0);
}

void layerF0(const SourceAnalysis& analysis, const LayerPlan& plan, const LayerSpec& layer,
             double* out)
{
    const double fs = analysis.sampleRate;
    const double highest = kHighestF0PerRate * fs;
    const double lowest = fs / analysis.fftSize + kLowestF0AboveBin;
    const bool harmony = layer.degreeStep != 0 && plan.scale >= 1.0;
    const double P = plan.pitchAmount;
    const double psi = layer.phase;
    for (int j = 0; j < analysis.f0Length; ++j) {
        double f = analysis.f0[static_cast<size_t>(j)];
        if (!(f > 0.0)) {
            // Unvoiced stays unvoiced in every layer.
            out[j] = 0.0;
            continue;
        }
        if (modeTraits(plan.mode).snapsToSemitones)
            f = kA4Hz * std::pow(2.0, std::round(12.0 * std::log2(f / kA4Hz)) / 12.0);
        if (harmony)
            f = diatonicShift(f, layer.degreeStep, plan.key, plan.scale);

        const double t = analysis.framePositions[static_cast<size_t>(j)];
        const double cents = P * (layer.detuneCents + kDriftCents * std::sin(kDriftRadiansPerSecond * t + psi)
                                  + kVibratoCents * std::sin(kVibratoRadiansPerSecond * t + psi));
        double g = f * std::pow(2.0, cents / 1200.0 + layer.octave);
        if (g > 0.0) {
            g = std::min(g, highest);
            g = std::max(g, lowest);
        }
        out[j] = g;
    }
}

} // namespace morvane
