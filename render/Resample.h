// Brings recordings above 48 kHz down to 48 kHz before analysis: a windowed-sinc
// low-pass interpolator of 49 taps, cut off just below the new Nyquist frequency.
#pragma once

#include <vector>

namespace morvane {

constexpr int kHighestAnalysisRate = 48000;

// Resamples interleaved stereo `input` at `inputRate` to 48000 Hz.
std::vector<float> resampleTo48k(const std::vector<float>& input, int inputRate);

} // namespace morvane
