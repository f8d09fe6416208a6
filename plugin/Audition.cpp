#include "plugin/Audition.h"

#include "model/Levels.h"
#include "plugin/SharedState.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace morvane {

namespace {

// Input to result, and mix to the level-matched original ("Comparar original"),
// cross-fade over this time.
constexpr double kRampSeconds = 0.005;
// Both ends of the result are tapered over this time, so a loop joint is silent.
constexpr double kTaperSeconds = 0.003;
// Share of the remaining distance the output gain moves each sample.
constexpr float kGainSmoothing = 0.002f;
// The meters' floor: -90 dB.
constexpr float kPeakFloor = 3.16228e-5f;

// Numbers below about 1e-38 (subnormals) are far below hearing but cost many
// times more to compute with; the room's decaying tail and an upstream plug-in
// can produce them. During a block they count as zero in every computation
// (flush-to-zero and denormals-are-zero); the host's own setting comes back at
// the end. A sample that is only copied keeps its bits.
class FlushSubnormals {
public:
#if defined(__SSE__)
    FlushSubnormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
    ~FlushSubnormals() { _mm_setcsr(saved); }

private:
    static constexpr unsigned int kFlushToZero = 0x8000;
    static constexpr unsigned int kDenormalsAreZero = 0x0040;
    unsigned int saved;
#endif
};

float stepTowards(float value, float target, float step)
{
    return value + std::clamp(target - value, -step, step);
}

// Linear interpolation between frames k and k + 1 of one channel of an
// interleaved stereo buffer.
float readInterpolated(const float* samples, size_t k, float t, uint32_t channel)
{
    const float current = samples[2 * k + channel];
    const float next = samples[2 * k + 2 + channel];
    return (1.0f - t) * current + t * next;
}

float peakDecibels(float peak)
{
    return 20.0f * std::log10(std::max(kPeakFloor, peak));
}

} // namespace

void Audition::activate()
{
    playing = false;
    playPosition = 0.0;
    lastGeneration = 0;
    fade = 0.0f;
}

void Audition::process(const float* const* inputs, float* const* outputs, uint32_t frames, double hostRate)
{
    const FlushSubnormals flushSubnormals;

    // Announce which result this block reads; the worker never frees that one.
    const ResultHandOver::Reading reading = shared.results.acquire();
    const RenderResult* result = reading.result;
    if (reading.generation != lastGeneration) {
        playPosition = 0.0;
        fade = 0.0f;
        lastGeneration = reading.generation;
    }

    // A result always holds frames (its tail alone is 1.8 s); the F >= 1 checks
    // below only keep a malformed one from dividing by zero or seeking to -1.
    const size_t F = result != nullptr ? result->mix.frameCount() : 0;
    const double lastFrame = static_cast<double>(F) - 1.0;

    const float seek = shared.seekRequest.exchange(kNoSeek);
    if (result != nullptr && seek >= 0.0f && F >= 1)
        playPosition = seek * static_cast<float>(F - 1);

    // The switches and the level, once for the whole block.
    const bool active = shared.isParameterOn(kPlay) && !shared.isParameterOn(kBypass) && result != nullptr
        && !shared.resultStale.load();
    const bool loop = shared.isParameterOn(kLoop);
    const bool noRoom = shared.isParameterOn(kNoRoom);
    const float compareTarget = shared.isParameterOn(kCompare) ? 1.0f : 0.0f;
    const float gainTarget = decibelsToGain(shared.parameterValues[kOutput].load());

    if (active && !playing && playPosition >= lastFrame)
        playPosition = 0.0; // starting after the end rewinds; after a pause it resumes
    playing = active;

    const double R = result != nullptr ? static_cast<double>(result->mix.sampleRate) : 0.0;
    const double ratio = result != nullptr ? R / hostRate : 1.0;

    float inPeak = 0.0f, outPeak = 0.0f;
    if (frames > 0) {
        const float step = static_cast<float>(1.0 / (hostRate * kRampSeconds));
        const float fadeTarget = active ? 1.0f : 0.0f;
        const bool wraps = result != nullptr && loop;
        const float* mix = result != nullptr ? result->mix.samples.data() : nullptr;
        const float* ambience = result != nullptr ? result->ambience.samples.data() : nullptr;
        const float* original = result != nullptr ? result->compareOriginal.samples.data() : nullptr;
        const float noRoomGain = result != nullptr ? result->compareGainNoRoom : 1.0f;
        const double taperFrames = R * kTaperSeconds;

        for (uint32_t i = 0; i < frames; ++i) {
            smoothedGain += (gainTarget - smoothedGain) * kGainSmoothing;
            fade = stepTowards(fade, fadeTarget, step);
            compareAmount = stepTowards(compareAmount, compareTarget, step);
            if (wraps && playPosition >= lastFrame)
                playPosition = 0.0;

            // The result at the playhead; the last frame is never a "current" one,
            // so the interpolation never reads past the buffers.
            float y[2] = {0.0f, 0.0f};
            if (result != nullptr && playPosition < lastFrame && fade > 0.0f) {
                const size_t k = static_cast<size_t>(playPosition);
                const float t = static_cast<float>(playPosition - static_cast<double>(k));
                const double edge = std::min(lastFrame - playPosition, playPosition) / taperFrames;
                const float e = std::max(static_cast<float>(std::min(edge, 1.0)), 0.0f);
                for (uint32_t c = 0; c < 2; ++c) {
                    float m = readInterpolated(mix, k, t, c);
                    float o = readInterpolated(original, k, t, c);
                    if (noRoom) {
                        m -= readInterpolated(ambience, k, t, c);
                        o *= noRoomGain;
                    }
                    y[c] = e * (smoothedGain * (compareAmount * o + (1.0f - compareAmount) * m));
                }
            }

            for (uint32_t c = 0; c < 2; ++c) {
                float x = inputs[c][i];
                if (!std::isfinite(x))
                    x = 0.0f;
                // With nothing of the result in the block the input is copied, not
                // computed: -0 and the numbers flushed to zero above arrive as sent.
                const float out = fade > 0.0f ? fade * y[c] + (1.0f - fade) * x : x;
                outputs[c][i] = out;
                inPeak = std::max(inPeak, std::fabs(x));
                outPeak = std::max(outPeak, std::fabs(out));
            }
            if (fade > 0.0f)
                playPosition = std::min(playPosition + ratio, static_cast<double>(F));
        }
    }

    // The end without loop: play off, told to the host in this block; the fade
    // back to the input happens in the next one.
    if (active && !loop && playPosition >= lastFrame) {
        shared.stopPlayback();
        playing = false;
    }

    const float position = result != nullptr && F >= 1
        ? static_cast<float>(std::min(playPosition, static_cast<double>(F)) * 100.0 / static_cast<double>(F))
        : 0.0f;
    const float duration = result != nullptr ? static_cast<float>(static_cast<double>(F) / R) : 0.0f;
    shared.parameterValues[kPosition].store(position);
    shared.parameterValues[kDuration].store(duration);

    shared.results.release();

    shared.parameterValues[kInPeak].store(peakDecibels(inPeak));
    shared.parameterValues[kOutPeak].store(peakDecibels(outPeak));
}

} // namespace morvane
