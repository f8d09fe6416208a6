#include "render/AnalyzeSource.h"

#include "audio/WavReader.h"
#include "model/Messages.h"
#include "render/Resample.h"
#include "render/SideBySide.h"
#include "vocoder/CheapTrick.h"
#include "vocoder/D4C.h"
#include "vocoder/Harvest.h"

#include <stdexcept>

namespace morvane {

namespace {

// The pitch range of singing voices from bass to soprano.
constexpr double kF0Floor = 65.0;
constexpr double kF0Ceiling = 650.0;
// Below this mean square the voice is silence, or two channels that cancel.
constexpr double kSilenceMeanSquare = 1e-10;
// How far a generation has come once the pitch and then the envelope are known.
constexpr float kProgressF0Done = 0.18f;
constexpr float kProgressEnvelopeDone = 0.26f;

} // namespace

std::unique_ptr<SourceAnalysis> analyzeSource(const std::string& path, std::atomic<float>& progress,
                                              const std::atomic<bool>& cancelFlag,
                                              const RenderHooks& hooks)
{
    StereoBuffer source = readSourceAtAnalysisRate(path);
    return analyzeStereo(path, source.sampleRate, std::move(source.samples), progress, cancelFlag, hooks);
}

AnalysisShape analysisShape(int sampleRate, size_t frames)
{
    CheapTrickOption envelopeOption;
    InitializeCheapTrickOption(sampleRate, &envelopeOption);
    return {GetSamplesForHarvest(sampleRate, static_cast<int>(frames), kAnalysisFramePeriodMs),
            GetFFTSizeForCheapTrick(sampleRate, &envelopeOption)};
}

StereoBuffer readSourceAtAnalysisRate(const std::string& path)
{
    StereoBuffer file = readWavFile(path);
    if (file.sampleRate > kHighestAnalysisRate) {
        file.samples = resampleTo48k(file.samples, file.sampleRate);
        file.sampleRate = kHighestAnalysisRate;
    }
    return file;
}

std::unique_ptr<SourceAnalysis> analyzeStereo(const std::string& path, int sampleRate,
                                              std::vector<float> stereo, std::atomic<float>& progress,
                                              const std::atomic<bool>& cancelFlag,
                                              const RenderHooks& hooks)
{
    auto analysis = std::make_unique<SourceAnalysis>();
    SourceAnalysis& a = *analysis;
    a.path = path;
    a.sampleRate = sampleRate;
    a.stereo = std::move(stereo);

    const size_t frames = a.frameCount();
    a.mono.resize(frames);
    double sumSquares = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        a.mono[n] = 0.5 * (static_cast<double>(a.stereo[2 * n]) + static_cast<double>(a.stereo[2 * n + 1]));
        sumSquares += a.mono[n] * a.mono[n];
    }
    if (frames == 0 || sumSquares / static_cast<double>(frames) < kSilenceMeanSquare)
        throw std::runtime_error(msg::kSilentSource);

    const int length = static_cast<int>(frames);
    HarvestOption harvestOption;
    InitializeHarvestOption(&harvestOption);
    harvestOption.f0_floor = kF0Floor;
    harvestOption.f0_ceil = kF0Ceiling;
    harvestOption.frame_period = kAnalysisFramePeriodMs;
    a.f0Length = GetSamplesForHarvest(sampleRate, length, kAnalysisFramePeriodMs);
    a.f0.assign(static_cast<size_t>(a.f0Length), 0.0);
    a.framePositions.assign(static_cast<size_t>(a.f0Length), 0.0);

    CheapTrickOption envelopeOption;
    InitializeCheapTrickOption(sampleRate, &envelopeOption);
    a.fftSize = GetFFTSizeForCheapTrick(sampleRate, &envelopeOption);
    envelopeOption.fft_size = a.fftSize;
    const int bins = a.fftSize / 2 + 1;

    // The envelope and aperiodicity matrices are large; setting them up takes
    // the second core while the first tracks the pitch.
    auto prepareMatrices = [&] {
        a.envelope.resize(a.f0Length, bins);
        a.aperiodicity.resize(a.f0Length, bins);
    };
    runSideBySide(hooks.threads > 1, prepareMatrices, [&] {
        Harvest(a.mono.data(), length, sampleRate, &harvestOption, a.framePositions.data(), a.f0.data());
    });
    progress.exchange(kProgressF0Done);
    cancellationPoint(cancelFlag, hooks, CancellationPoint::F0Done);

    D4COption aperiodicityOption;
    InitializeD4COption(&aperiodicityOption);
    auto aperiodicity = [&] {
        D4C(a.mono.data(), length, sampleRate, a.framePositions.data(), a.f0.data(), a.f0Length,
            a.fftSize, &aperiodicityOption, a.aperiodicity.rowPointers());
    };

    // The aperiodicity does not depend on the envelope, so the two run side by
    // side; a cancel after the envelope still waits for the aperiodicity to
    // finish before the analysis is dropped.
    runSideBySide(hooks.threads > 1, aperiodicity, [&] {
        CheapTrick(a.mono.data(), length, sampleRate, a.framePositions.data(), a.f0.data(), a.f0Length,
                   &envelopeOption, a.envelope.rowPointers());
        progress.exchange(kProgressEnvelopeDone);
        cancellationPoint(cancelFlag, hooks, CancellationPoint::EnvelopeDone);
    });
    return analysis;
}

} // namespace morvane
