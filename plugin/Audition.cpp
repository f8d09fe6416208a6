#include "plugin/Audition.h"

#include "plugin/SharedState.h"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

constexpr float kPeakFloor = 3.16228e-5f; // -90 dB

float stepTowards(float value, float target, float step)
{
    return value + std::clamp(target - value, -step, step);
}

// Linear interpolation of one channel of an interleaved buffer; with one host
// channel the result is summed to mono.
float readInterpolated(const float* samples, size_t k, float t, uint32_t channel, uint32_t channels)
{
    float current, next;
    if (channels == 1) {
        current = (samples[2 * k] + samples[2 * k + 1]) * 0.5f;
        next = (samples[2 * k + 2] + samples[2 * k + 3]) * 0.5f;
    } else {
        current = samples[2 * k + channel];
        next = samples[2 * k + 2 + channel];
    }
    return (1.0f - t) * current + t * next;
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
    // Announce which result this block reads; the worker never frees that one.
    const ResultHandOver::Reading reading = shared.results.acquire();
    const RenderResult* result = reading.result;
    if (reading.generation != lastGeneration) {
        playPosition = 0.0;
        fade = 0.0f;
        lastGeneration = reading.generation;
    }

    const size_t F = result != nullptr ? result->mix.frameCount() : 0;
    const double lastFrame = static_cast<double>(F) - 1.0;

    const float seek = shared.seekRequest.exchange(kNoSeek);
    if (result != nullptr && seek >= 0.0f && F >= 1)
        playPosition = seek * static_cast<float>(F - 1);

    const bool active = shared.isParameterOn(kPlay) && !shared.isParameterOn(kBypass) && result != nullptr
        && !shared.resultStale.load();
    if (active && !playing && playPosition >= lastFrame)
        playPosition = 0.0;
    playing = active;

    const float gainTarget = std::pow(10.0f, 0.05f * shared.parameterValues[kOutput].load());
    const double R = result != nullptr ? static_cast<double>(result->mix.sampleRate) : 0.0;
    const double ratio = result != nullptr ? R / hostRate : 1.0;
    const uint32_t channels = std::min<uint32_t>(channelCount, 2);

    float inPeak = 0.0f, outPeak = 0.0f;
    if (frames > 0) {
        const float step = static_cast<float>(1.0 / (hostRate * 0.005));
        const float fadeTarget = active ? 1.0f : 0.0f;
        const float* mix = result != nullptr ? result->mix.samples.data() : nullptr;
        const float* ambience = result != nullptr ? result->ambience.samples.data() : nullptr;
        const float* original = result != nullptr ? result->compareOriginal.samples.data() : nullptr;
        const float noRoomGain = result != nullptr ? result->compareGainNoRoom : 1.0f;
        const double taperFrames = R * 0.003;

        for (uint32_t i = 0; i < frames; ++i) {
            smoothedGain += (gainTarget - smoothedGain) * 0.002f;
            fade = stepTowards(fade, fadeTarget, step);
            const float compareTarget = shared.isParameterOn(kCompare) ? 1.0f : 0.0f;
            compareAmount = stepTowards(compareAmount, compareTarget, step);
            if (result != nullptr && shared.isParameterOn(kLoop) && playPosition >= lastFrame)
                playPosition = 0.0;

            for (uint32_t c = 0; c < channels; ++c) {
                float x = inputs[c][i];
                if (!std::isfinite(x))
                    x = 0.0f;
                float y = 0.0f;
                if (result != nullptr && playPosition < lastFrame && fade > 0.0f) {
                    const size_t k = static_cast<size_t>(playPosition);
                    const float t = static_cast<float>(playPosition - static_cast<double>(k));
                    const bool noRoom = shared.isParameterOn(kNoRoom);
                    float m = readInterpolated(mix, k, t, c, channels);
                    if (noRoom)
                        m -= readInterpolated(ambience, k, t, c, channels);
                    float o = readInterpolated(original, k, t, c, channels);
                    if (noRoom)
                        o *= noRoomGain;
                    const double edge = std::min(lastFrame - playPosition, playPosition) / taperFrames;
                    const float e = std::max(static_cast<float>(std::min(edge, 1.0)), 0.0f);
                    y = e * (smoothedGain * (compareAmount * o + (1.0f - compareAmount) * m));
                }
                const float out = fade * y + (1.0f - fade) * x;
                outputs[c][i] = out;
                inPeak = std::max(inPeak, std::fabs(x));
                outPeak = std::max(outPeak, std::fabs(out));
            }
            if (fade > 0.0f)
                playPosition = std::min(playPosition + ratio, static_cast<double>(F));
        }
    }

    if (active && !shared.isParameterOn(kLoop) && playPosition >= lastFrame) {
        shared.stopPlayback();
        playing = false;
    }

    const float position = result != nullptr && F >= 1
        ? static_cast<float>(std::min(playPosition, static_cast<double>(F)) * 100.0 / static_cast<double>(F))
        : 0.0f;
    const float duration = result != nullptr && R > 0.0 ? static_cast<float>(static_cast<double>(F) / R) : 0.0f;
    shared.parameterValues[kPosition].store(position);
    shared.parameterValues[kDuration].store(duration);

    shared.results.release();

    shared.parameterValues[kInPeak].store(20.0f * std::log10(std::max(kPeakFloor, inPeak)));
    shared.parameterValues[kOutPeak].store(20.0f * std::log10(std::max(kPeakFloor, outPeak)));
}

} // namespace morvane
