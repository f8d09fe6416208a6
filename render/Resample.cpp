#include "render/Resample.h"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

constexpr int kHalfTaps = 24;
constexpr int kTaps = 2 * kHalfTaps + 1;
constexpr double kPi = 3.14159265358979323846;

} // namespace

std::vector<float> resampleTo48k(const std::vector<float>& input, int inputRate)
{
    const long long inFrames = static_cast<long long>(input.size() / 2);
    const double ratio = static_cast<double>(kHighestAnalysisRate) / inputRate;
    const long long outFrames = std::llround(static_cast<double>(inFrames) * kHighestAnalysisRate / inputRate);
    const double step = static_cast<double>(inputRate) / kHighestAnalysisRate;
    // A little below the new Nyquist frequency, so the fold-down stays out.
    const double cutoff = std::min(ratio, 1.0) * 0.94;

    std::vector<float> output(static_cast<size_t>(std::max(outFrames, 0LL)) * 2);
    // Tap weights depend only on where the output falls between input samples;
    // when that distance repeats exactly (as at 96 kHz) the weights are reused.
    double distance[kTaps];
    double weight[kTaps];
    double lastDistance[kTaps];
    bool haveLast = false;
    for (long long i = 0; i < outFrames; ++i) {
        const double g = static_cast<double>(i) * step;
        const long long base = static_cast<long long>(std::trunc(g));
        bool same = haveLast;
        for (int t = 0; t < kTaps; ++t) {
            const long long h = base + t - kHalfTaps;
            distance[t] = (h < 0 || h >= inFrames) ? std::nan("") : (g - static_cast<double>(h)) * kPi;
            if (same && !(distance[t] == lastDistance[t] || (std::isnan(distance[t]) && std::isnan(lastDistance[t]))))
                same = false;
        }
        if (!same) {
            for (int t = 0; t < kTaps; ++t) {
                const double d = distance[t];
                lastDistance[t] = d;
                if (std::isnan(d)) {
                    weight[t] = 0.0;
                    continue;
                }
                const double dc = d * cutoff;
                const double sinc = std::fabs(dc) < 1e-12 ? 1.0 : std::sin(dc) / dc;
                weight[t] = (0.5 + 0.5 * std::cos(d / 25.0)) * sinc * cutoff;
            }
            haveLast = true;
        }
        double sumWeights = 0.0;
        double sumLeft = 0.0;
        double sumRight = 0.0;
        for (int t = 0; t < kTaps; ++t) {
            if (std::isnan(distance[t]))
                continue;
            const size_t h = static_cast<size_t>(base + t - kHalfTaps);
            const double w = weight[t];
            sumWeights += w;
            sumLeft += w * input[2 * h];
            sumRight += w * input[2 * h + 1];
        }
        const double norm = std::max(sumWeights, 1e-12);
        output[2 * static_cast<size_t>(i)] = static_cast<float>(sumLeft / norm);
        output[2 * static_cast<size_t>(i) + 1] = static_cast<float>(sumRight / norm);
    }
    return output;
}

} // namespace morvane
