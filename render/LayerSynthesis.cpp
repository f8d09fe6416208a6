#include "render/LayerSynthesis.h"

#include "vocoder/Synthesis.h"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// The result runs this long past the source, for the delayed layers and the
// room's decay.
constexpr double kTailSeconds = 1.8;

constexpr double kTwoPi = 6.2831853;
// Each layer's timing wobbles slowly around its delay.
constexpr double kWobbleRadiansPerSecond = 4.39822971; // 2 pi x 0.7 Hz
// "Limpieza graves" moves the layer's high-pass corner from 45 Hz (0) to 165 Hz (100).
constexpr double kCleanupLowestHz = 45.0;
constexpr double kCleanupHzPerPercent = 1.2;
// The breath and consonant band starts at 5 kHz (lower for rates below 16.7 kHz).
constexpr double kAirHz = 5000.0;
constexpr double kAirHighestPerRate = 0.3;
// "Claridad de consonantes" at 100 takes this share of that band out; voiced
// frames lose only a quarter of what unvoiced ones lose.
constexpr double kMostSoftening = 0.75;
constexpr double kVoicedSofteningWeight = 0.25;

} // namespace

size_t outputLength(const SourceAnalysis& analysis)
{
    return outputLength(analysis.frameCount(), analysis.sampleRate);
}

size_t outputLength(size_t sourceFrames, int sampleRate)
{
    return sourceFrames + static_cast<size_t>(std::trunc(kTailSeconds * sampleRate));
}

void GroupBuses::allocate(size_t frames)
{
    if (length == frames && left[0].size() == frames)
        return;
    length = frames;
    for (int g = 0; g < 3; ++g) {
        left[g].assign(frames, 0.0);
        right[g].assign(frames, 0.0);
    }
}

void WorkingEnvelope::resize(int rows, int columns)
{
    if (rows == rows_ && columns == columns_)
        return;
    rows_ = rows;
    columns_ = columns;
    data_.reset(new double[static_cast<size_t>(rows) * static_cast<size_t>(columns)]);
    pointers_.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        pointers_[static_cast<size_t>(r)] = data_.get() + static_cast<size_t>(r) * static_cast<size_t>(columns);
}

void LayerWorkspace::prepare(const SourceAnalysis& analysis)
{
    prepare(analysis.f0Length, analysis.fftSize, outputLength(analysis));
}

void LayerWorkspace::prepare(int f0Length, int fftSize, size_t length)
{
    const int bins = fftSize / 2 + 1;
    envelope.resize(f0Length, bins);
    f0.resize(static_cast<size_t>(f0Length));
    if (voice.size() != length)
        voice.assign(length, 0.0);
    placed.resize(length);
    binLow.resize(static_cast<size_t>(bins));
    binHigh.resize(static_cast<size_t>(bins));
    binFraction.resize(static_cast<size_t>(bins));
    binGain.resize(static_cast<size_t>(bins));
}

// Level change in dB of one bin: a tilt of up to 2.5 dB per octave around 1 kHz
// ("Brillo"), flat below 100 Hz, plus a presence bump around 2.4 kHz
// ("Protagonismo"), none at 50.
static double toneLevelDb(double frequency, double bright, double protagonism)
{
    const double tilt = bright * 0.025 * std::log2(std::max(frequency, 100.0) / 1000.0);
    const double presence = std::log(std::max(frequency, 10.0) / 2400.0);
    return tilt + (protagonism - 50.0) * 0.06 * std::exp(-(presence * presence) / 0.7);
}

void shapeEnvelope(const SourceAnalysis& analysis, const LayerPlan& plan, const LayerSpec& layer,
                   LayerWorkspace& workspace)
{
    const int top = analysis.fftSize / 2;
    const double W = layer.formantRatio;
    // Where each output bin reads the source envelope and how much it is lifted
    // depend only on the bin, so they are worked out once per layer.
    for (int k = 0; k <= top; ++k) {
        const double x = k / W;
        int i0 = static_cast<int>(std::trunc(std::clamp(x, -1.0, static_cast<double>(top) + 1.0)));
        i0 = std::clamp(i0, 0, top);
        const size_t b = static_cast<size_t>(k);
        workspace.binLow[b] = i0;
        workspace.binHigh[b] = std::min(i0 + 1, top);
        workspace.binFraction[b] = std::clamp(x - i0, 0.0, 1.0);
        const double frequency = static_cast<double>(k) * analysis.sampleRate / analysis.fftSize;
        workspace.binGain[b] = std::pow(10.0, toneLevelDb(frequency, plan.bright, plan.protagonism) / 10.0);
    }
    const int* low = workspace.binLow.data();
    const int* high = workspace.binHigh.data();
    const double* fraction = workspace.binFraction.data();
    const double* gain = workspace.binGain.data();
    for (int j = 0; j < analysis.f0Length; ++j) {
        const double* source = analysis.envelope[j];
        double* shaped = workspace.envelope[j];
        for (int k = 0; k <= top; ++k) {
            const double a = fraction[k];
            const double v = (1.0 - a) * source[low[k]] + a * source[high[k]];
            shaped[k] = std::max(gain[k] * v, 1e-20);
        }
    }
}

void placeLayer(const SourceAnalysis& analysis, const LayerPlan& plan, const LayerSpec& layer,
                const double* voice, double* placed)
{
    const double fs = analysis.sampleRate;
    const size_t length = outputLength(analysis);
    const double lastReadable = static_cast<double>(length) - 1.0;
    const double wobble = plan.wobbleSeconds;
    const double psi = layer.phase;
    // One-pole filters: the low cleanup's high-pass, and the split above which
    // lies the breath and consonant band.
    const double cleanupCoefficient =
        1.0 - std::exp(-kTwoPi * (kCleanupLowestHz + kCleanupHzPerPercent * plan.lowCleanup) / fs);
    const double airCoefficient = 1.0 - std::exp(-kTwoPi * std::min(kAirHighestPerRate * fs, kAirHz) / fs);
    const double softening = kMostSoftening * (plan.consonants / 100.0);
    const int lastFrame = analysis.f0Length - 1;
    const double* sourceF0 = analysis.f0.data();

    double lp1 = 0.0;
    double lp2 = 0.0;
    for (size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n);
        const double offset = (std::sin(kWobbleRadiansPerSecond * t / fs + psi) * wobble + layer.delaySeconds) * fs;
        const double pos = t - offset;
        double value = 0.0;
        if (pos >= 0.0 && pos < lastReadable) {
            const double base = std::floor(pos);
            const size_t i = static_cast<size_t>(base);
            const double a = pos - base;
            value = (1.0 - a) * voice[i] + a * voice[i + 1];
        }
        lp1 += (value - lp1) * cleanupCoefficient;
        const double hp = value - lp1;
        lp2 += (hp - lp2) * airCoefficient;
        const double hf = hp - lp2;
        // Consonants and breaths (unvoiced source frames) lose most of their
        // layered hiss; voiced frames keep nearly all their air.
        const int frame = std::clamp(static_cast<int>(std::trunc(t * kAnalysisFramesPerSecond / fs)), 0, lastFrame);
        const double weight = sourceF0[frame] == 0.0 ? 1.0 : kVoicedSofteningWeight;
        placed[n] = hp - softening * weight * hf;
    }
}

void renderLayerSignal(const SourceAnalysis& analysis, const LayerPlan& plan,
                       const LayerSpec& layer, LayerWorkspace& workspace)
{
    shapeEnvelope(analysis, plan, layer, workspace);
    // Synthesis defines every one of the source's samples; the tail after them
    // was cleared when the workspace was prepared and nothing writes it.
    Synthesis(workspace.f0.data(), analysis.f0Length, workspace.envelope.rowPointers(),
              analysis.aperiodicity.rowPointers(), analysis.fftSize, kAnalysisFramePeriodMs, analysis.sampleRate,
              static_cast<int>(analysis.frameCount()), workspace.voice.data());
    placeLayer(analysis, plan, layer, workspace.voice.data(), workspace.placed.data());
}

void addLayerToBuses(const LayerSpec& layer, const double* placed, GroupBuses& buses)
{
    const int g = static_cast<int>(layer.group);
    double* left = buses.left[g].data();
    double* right = buses.right[g].data();
    const double panLeft = layer.panLeft;
    const double panRight = layer.panRight;
    const double gain = layer.gain;
    for (size_t n = 0; n < buses.length; ++n) {
        left[n] += panLeft * gain * placed[n];
        right[n] += panRight * gain * placed[n];
    }
}

void mixGroups(const SourceAnalysis& analysis, GroupBuses& buses, double dry, RenderResult& result,
               StereoSignal& mix)
{
    const double d = dry / 100.0;
    const double wet = 1.0 - d;
    const size_t length = buses.length;
    mix.left.resize(length);
    mix.right.resize(length);
    for (int g = 0; g < 3; ++g) {
        for (size_t n = 0; n < length; ++n) {
            buses.left[g][n] *= wet;
            buses.right[g][n] *= wet;
        }
    }
    for (size_t n = 0; n < length; ++n) {
        mix.left[n] = buses.left[0][n] + buses.left[1][n] + buses.left[2][n];
        mix.right[n] = buses.right[0][n] + buses.right[1][n] + buses.right[2][n];
    }
    // The original voice is the stereo source as it was imported: no cleanup,
    // no delay, no pan; only its level.
    const size_t sourceFrames = std::min(analysis.frameCount(), length);
    float* original = result.original.samples.data();
    for (size_t n = 0; n < sourceFrames; ++n) {
        const float left = static_cast<float>(analysis.stereo[2 * n] * d);
        const float right = static_cast<float>(analysis.stereo[2 * n + 1] * d);
        original[2 * n] = left;
        original[2 * n + 1] = right;
        mix.left[n] += left;
        mix.right[n] += right;
    }
}

} // namespace morvane
