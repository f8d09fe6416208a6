/*
 * Turns the double-precision signals of a generation into the interleaved float buffers of a
 * RenderResult. A first pass over the samples finds the loudest value, from which one gain is
 * settled; a second pass writes the buffers with it. result.original is both input and output: the
 * first pass reads its unscaled samples and the second overwrites them, so assembling the same
 * result twice would scale that stem twice. The waveform text comes last because it reads the
 * finished mix.
 */
#include "render/ResultAssembly.h"

#include "model/InfoText.h"
#include "model/Messages.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace morvane {

namespace {

constexpr double kMaximumBoost = 8.0; // +18 dB

// A sum over frames, not a mean, so two energies compare only over the same frame count. The gain
// acts on amplitude: doubling it gives four times the energy.
double energy(const std::vector<double>& left, const std::vector<double>& right, size_t frames,
              double gain)
{
    double sum = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        const double l = gain * left[n];
        const double r = gain * right[n];
        sum += 0.5 * (l * l + r * r);
    }
    return sum;
}

double sourceEnergy(const std::vector<float>& stereo, size_t frames)
{
    double sum = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        const double l = stereo[2 * n];
        const double r = stereo[2 * n + 1];
        sum += 0.5 * (l * l + r * r);
    }
    return sum;
}

// The gain that brings the source to `matchedEnergy`, lowered if the source's
// peak would then pass -1 dBFS.
double comparisonGain(double matchedEnergy, double sourceEnergyValue, const std::vector<float>& stereo,
                      size_t frames)
{
    // Energy grows with the square of the gain, hence the root: a target of 4 against a source of
    // 1 gives 2. The floor avoids dividing by zero for a silent source.
    const double gain = std::sqrt(matchedEnergy / std::max(sourceEnergyValue, 1e-20));
    double peak = 0.0;
    for (size_t i = 0; i < 2 * frames; ++i)
        peak = std::max(peak, std::fabs(gain * stereo[i]));
    return peak > kPeakCeiling ? gain * kPeakCeiling / peak : gain;
}

void prepare(StereoBuffer& buffer, int sampleRate, size_t frames)
{
    buffer.sampleRate = sampleRate;
    // Resizing to the size it already has leaves the samples alone, which result.original relies
    // on.
    buffer.samples.resize(2 * frames);
}

} // namespace

void assembleResult(const StereoSignal& mix, const StereoSignal& preRoom, const GroupBuses& buses,
                    const SourceAnalysis& analysis, RenderResult& result)
{
    const size_t length = mix.left.size();
    // The energies are compared only where both signals exist, since the voice may be shorter or
    // longer than the mix.
    const size_t sourceFrames = std::min(analysis.frameCount(), length);
    const std::vector<float>& source = analysis.stereo;
    const float* original = result.original.samples.data();

    // Loudness match to the imported voice over the span it covers.
    const double mixEnergy = energy(mix.left, mix.right, sourceFrames, 1.0);
    const double sourceEnergyValue = sourceEnergy(source, sourceFrames);
    // A mix with four times the voice's energy gets 0.5. A nearly silent mix would ask for a huge
    // gain and stops at the cap, while a silent voice gives 0.
    const double G = std::min(std::sqrt(sourceEnergyValue / std::max(mixEnergy, 1e-20)), kMaximumBoost);

    // One common gain keeps every stem and the mix under -1 dBFS, so the stems
    // still add up to the mix.
    double peak = 0.0;
    for (size_t n = 0; n < length; ++n) {
        const double values[8] = {
            mix.left[n], mix.right[n], preRoom.left[n], preRoom.right[n],
            mix.left[n] - preRoom.left[n], mix.right[n] - preRoom.right[n],
            original[2 * n], original[2 * n + 1],
        };
        for (double x : values) {
            // The check has to be explicit, because std::max(peak, NaN) returns peak and the NaN
            // would go unnoticed.
            if (!std::isfinite(x))
                throw std::runtime_error(msg::kInvalidEngineAudio);
            peak = std::max(peak, std::fabs(G * x));
        }
        for (int g = 0; g < 3; ++g) {
            peak = std::max(peak, std::fabs(G * buses.left[g][n]));
            peak = std::max(peak, std::fabs(G * buses.right[g][n]));
        }
    }
    // With G at 2 and a loudest value of 0.6, peak is 1.2 and the gain drops to about 1.485.
    const double gain = peak > kPeakCeiling ? G * kPeakCeiling / peak : G;

    // The comparison copy plays at the finished mix's loudness; a second factor
    // matches it to the mix without the room.
    const double withRoom = comparisonGain(energy(mix.left, mix.right, sourceFrames, gain),
                                           sourceEnergyValue, source, sourceFrames);
    const double withoutRoom = comparisonGain(energy(preRoom.left, preRoom.right, sourceFrames, gain),
                                              sourceEnergyValue, source, sourceFrames);
    // compareOriginal already carries withRoom, so this factor is a ratio: 0.5 with the room and
    // 0.4 without give 0.8.
    result.compareGainNoRoom = withRoom > 1e-20 ? static_cast<float>(withoutRoom / withRoom) : 0.0f;

    const int rate = analysis.sampleRate;
    for (StereoBuffer* buffer : {&result.mix, &result.original, &result.lowGroup, &result.midGroup,
                                 &result.highGroup, &result.ambience, &result.compareOriginal})
        prepare(*buffer, rate, length);
    // The pointers are taken after the resizing, which may move the storage.
    float* outMix = result.mix.samples.data();
    float* outOriginal = result.original.samples.data();
    float* outAmbience = result.ambience.samples.data();
    float* outGroups[3] = {result.lowGroup.samples.data(), result.midGroup.samples.data(),
                           result.highGroup.samples.data()};
    float* outCompare = result.compareOriginal.samples.data();
    for (size_t n = 0; n < length; ++n) {
        outMix[2 * n] = static_cast<float>(gain * mix.left[n]);
        outMix[2 * n + 1] = static_cast<float>(gain * mix.right[n]);
        outOriginal[2 * n] = static_cast<float>(gain * outOriginal[2 * n]);
        outOriginal[2 * n + 1] = static_cast<float>(gain * outOriginal[2 * n + 1]);
        outAmbience[2 * n] = static_cast<float>(gain * (mix.left[n] - preRoom.left[n]));
        outAmbience[2 * n + 1] = static_cast<float>(gain * (mix.right[n] - preRoom.right[n]));
        for (int g = 0; g < 3; ++g) {
            outGroups[g][2 * n] = static_cast<float>(gain * buses.left[g][n]);
            outGroups[g][2 * n + 1] = static_cast<float>(gain * buses.right[g][n]);
        }
        const bool inSource = n < sourceFrames;
        outCompare[2 * n] = inSource ? static_cast<float>(withRoom * source[2 * n]) : 0.0f;
        outCompare[2 * n + 1] = inSource ? static_cast<float>(withRoom * source[2 * n + 1]) : 0.0f;
    }
    result.waveformText = waveformOverview(result.mix);
}

std::string waveformOverview(const StereoBuffer& buffer)
{
    const size_t frames = buffer.frameCount();
    const float* samples = buffer.samples.data();
    float peaks[kWavePeakCount];
    for (size_t b = 0; b < kWavePeakCount; ++b) {
        // Multiplying before dividing spreads the remainder, and each bucket ends where the next
        // begins. With 450 frames in 200 buckets, bucket 0 holds frames 0 and 1, bucket 3 holds 6
        // to 8. With fewer frames than buckets, the empty ones stay 0.
        const size_t begin = frames * b / kWavePeakCount;
        const size_t end = frames * (b + 1) / kWavePeakCount;
        float peak = 0.0f;
        for (size_t n = begin; n < end; ++n)
            peak = std::max({peak, std::fabs(samples[2 * n]), std::fabs(samples[2 * n + 1])});
        peaks[b] = peak;
    }
    return formatWaveText(peaks, kWavePeakCount);
}

} // namespace morvane
