// Loading the dry vocal phrase the user imported: a RIFF/WAVE file, mono or
// stereo, 16 to 96 kHz, integer PCM 16/24/32 or float 32/64, 0.1 to 30 seconds.
#pragma once

#include "model/StereoBuffer.h"

#include <string>

namespace morvane {

// Reads and checks the whole file and returns it as interleaved stereo floats at
// the file's own rate (a mono voice lands in both channels). Throws
// std::runtime_error with one of the fixed import messages; never returns a
// partial buffer.
StereoBuffer readWavFile(const std::string& path);

} // namespace morvane
