// Helpers for whole-generation tests: scratch folders, WAV fixtures of test
// voices, program snapshots and a pitch meter for rendered stems.
#pragma once

#include "AudioTestKit.h"
#include "model/ParameterSnapshot.h"
#include "model/RenderResult.h"

#include <string>
#include <vector>

namespace morvane::rendertest {

using testkit::ScratchDir;

// Writes interleaved samples as a 32-bit float WAV with 1 or 2 channels.
void writeFloatWav(const std::string& path, int sampleRate, int channels, const std::vector<float>& samples);

// The sung test phrase (mono), `seconds` long at `sampleRate`, scaled to `peak`.
std::vector<float> sungVoice(int sampleRate, double seconds, double peak = 0.5);

// A steady sung vowel on one note, `seconds` long, with short fades.
std::vector<float> steadyVowel(int sampleRate, double seconds, double hz, double peak = 0.4);

// The controls of program p (0 to 11) with every other input at its default.
ParameterSnapshot programSnapshot(unsigned p);

// The fundamental of a stereo buffer's mono sum over frames [from, to), in Hz:
// the strongest spectral peak between `lowHz` and `highHz`, finely interpolated.
double measurePitch(const StereoBuffer& buffer, size_t from, size_t to, double lowHz, double highHz);

// Energy of frames [0, frames) of an interleaved buffer: sum of (l² + r²) / 2.
double energy(const std::vector<float>& samples, size_t frames);

} // namespace morvane::rendertest
