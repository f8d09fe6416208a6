/*
 * Converts interleaved stereo to kHighestAnalysisRate with a windowed-sinc filter of 49 taps. The
 * entry point sizes the output once, then two threads fill separate halves of it through the same
 * range function. Each output frame is computed from the read-only input and its own index alone,
 * so where the range is split does not change a sample.
 */
#include "render/Resample.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace morvane {

namespace {

constexpr int kHalfTaps = 24;
constexpr int kTaps = 2 * kHalfTaps + 1;
constexpr double kPi = 3.14159265358979323846;

// Output frames [first, last) of the resampled signal into `output`.
void resampleRange(const std::vector<float>& input, int inputRate, long long first, long long last,
                   std::vector<float>& output)
{
    const long long inFrames = static_cast<long long>(input.size() / 2);
    const double ratio = static_cast<double>(kHighestAnalysisRate) / inputRate;
    // Input frames advanced per output frame; multiplying it by the index each time, rather than
    // adding it up, keeps rounding errors from accumulating.
    const double step = static_cast<double>(inputRate) / kHighestAnalysisRate;
    // A little below the new Nyquist frequency, so the fold-down stays out.
    const double cutoff = std::min(ratio, 1.0) * 0.94;

    // Tap weights depend only on where the output falls between input samples;
    // when that distance repeats exactly (as at 96 kHz) the weights are reused.
    double distance[kTaps];
    bool inside[kTaps];
    double weight[kTaps];
    double lastDistance[kTaps];
    bool lastInside[kTaps];
    bool haveLast = false;
    for (long long i = first; i < last; ++i) {
        const double g = static_cast<double>(i) * step;
        const long long base = static_cast<long long>(std::trunc(g));
        // Starts false on the first frame, which short-circuits the comparison below before it can
        // read the still unfilled last arrays.
        bool same = haveLast;
        for (int t = 0; t < kTaps; ++t) {
            const long long h = base + t - kHalfTaps;
            // Taps beyond either end of the input are left out, so the weights are also rebuilt
            // near the edges: at a step of 2, frame 0 lacks its first 24 taps and frame 12 is the
            // first to have them all.
            inside[t] = h >= 0 && h < inFrames;
            distance[t] = inside[t] ? (g - static_cast<double>(h)) * kPi : 0.0;
            same = same && inside[t] == lastInside[t] && distance[t] == lastDistance[t];
        }
        if (!same) {
            for (int t = 0; t < kTaps; ++t) {
                lastInside[t] = inside[t];
                lastDistance[t] = distance[t];
                if (!inside[t]) {
                    weight[t] = 0.0;
                    continue;
                }
                const double d = distance[t];
                const double dc = d * cutoff;
                const double sinc = std::fabs(dc) < 1e-12 ? 1.0 : std::sin(dc) / dc;
                // Tap distances run from -24 to just under 25 samples, so dividing by 25 keeps the
                // cosine within half a turn and the window fades towards zero without rising
                // again.
                weight[t] = (0.5 + 0.5 * std::cos(d / 25.0)) * sinc * cutoff;
            }
            haveLast = true;
        }
        double sumWeights = 0.0;
        double sumLeft = 0.0;
        double sumRight = 0.0;
        for (int t = 0; t < kTaps; ++t) {
            if (!inside[t])
                continue;
            const size_t h = static_cast<size_t>(base + t - kHalfTaps);
            const double w = weight[t];
            sumWeights += w;
            sumLeft += w * input[2 * h];
            sumRight += w * input[2 * h + 1];
        }
        // Dividing by the weights actually used holds a constant signal at its level, even where
        // edge taps are missing.
        const double norm = std::max(sumWeights, 1e-12);
        output[2 * static_cast<size_t>(i)] = static_cast<float>(sumLeft / norm);
        output[2 * static_cast<size_t>(i) + 1] = static_cast<float>(sumRight / norm);
    }
}

} // namespace

std::vector<float> resampleTo48k(const std::vector<float>& input, int inputRate)
{
    const long long inFrames = static_cast<long long>(input.size() / 2);
    const long long outFrames =
        std::max(std::llround(static_cast<double>(inFrames) * kHighestAnalysisRate / inputRate), 0LL);
    std::vector<float> output(static_cast<size_t>(outFrames) * 2);
    // Every output frame stands alone, so the two halves go to two cores.
    const long long half = outFrames / 2;
    // The output already has its full size, so neither thread reallocates it; the join must come
    // before the return because the helper holds references to both vectors.
    std::thread helper(resampleRange, std::cref(input), inputRate, half, outFrames, std::ref(output));
    resampleRange(input, inputRate, 0, half, output);
    helper.join();
    return output;
}

} // namespace morvane
