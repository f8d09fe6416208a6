// Reading the imported voice and analysing it with the vocoder: f0, spectral
// envelope and aperiodicity every 5 ms. The generation calls this when its cache
// holds no analysis of the file; the offline front end calls it directly.
#pragma once

#include "model/StereoBuffer.h"
#include "render/Cancellation.h"
#include "render/SourceAnalysis.h"

#include <atomic>
#include <memory>
#include <string>

namespace morvane {

// Reads `path` (WAV reader messages pass through), brings rates above 48 kHz to
// 48 kHz, mixes to mono, refuses silence and analyses. Writes progress 0.18 after
// the f0 and 0.26 after the envelope, with a cancellation point after each.
std::unique_ptr<SourceAnalysis> analyzeSource(const std::string& path, std::atomic<float>& progress,
                                              const std::atomic<bool>& cancelFlag,
                                              const RenderHooks& hooks = RenderHooks());

// The frame count and envelope FFT size the analysis of `frames` samples at
// `sampleRate` will have.
struct AnalysisShape {
    int f0Length;
    int fftSize;
};
AnalysisShape analysisShape(int sampleRate, size_t frames);

// Reads `path` and brings a rate above 48 kHz to 48 kHz: the source at its
// analysis rate.
StereoBuffer readSourceAtAnalysisRate(const std::string& path);

// The analysis of a signal already at its analysis rate (interleaved stereo at
// most 48 kHz); the part of analyzeSource after reading and resampling.
std::unique_ptr<SourceAnalysis> analyzeStereo(const std::string& path, int sampleRate,
                                              std::vector<float> stereo, std::atomic<float>& progress,
                                              const std::atomic<bool>& cancelFlag,
                                              const RenderHooks& hooks = RenderHooks());

} // namespace morvane
