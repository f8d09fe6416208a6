// Level conversions shared by the audition and the export request.
#pragma once

#include <cmath>

namespace morvane {

// 10^(0.05 dB), in single precision.
inline float decibelsToGain(float decibels)
{
    return std::pow(10.0f, 0.05f * decibels);
}

} // namespace morvane
