// One stereo signal: interleaved left, right 32-bit floats at one sample rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

struct StereoBuffer {
    int32_t sampleRate = 0;
    std::vector<float> samples; // left, right, left, right, ...

    size_t frameCount() const { return samples.size() / 2; }
};

} // namespace morvane
