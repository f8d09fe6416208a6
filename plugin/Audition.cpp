// The audio callback. While the user auditions, each block carries the published
// result instead of the host's input, at the result's own rate, with short ramps
// so nothing clicks. Otherwise the input passes through unchanged. It never
// locks, allocates or touches files.
#include "plugin/MorvanePlugin.hpp"

#include <algorithm>
#include <cmath>

START_NAMESPACE_DISTRHO

using namespace morvane;

namespace {

constexpr float kPeakFloor = 3.16228e-5f; // -90 dB

float stepTowards(float value, float target, float step)
{
    return value + std::clamp(target - value, -step, step);
}

bool isOn(float value) { return value > 0.5f; }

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

// Tells the host about values the plug-in changed by itself (in practice `play` off).
void MorvanePlugin::reportPluginChanges()
{
    uint64_t mask = changedParameterMask.exchange(0);
    for (uint32_t i = 0; mask != 0 && i < kParameterCount; ++i) {
        if (mask & (uint64_t{1} << i)) {
            requestParameterValueChange(i, getParameterValue(i));
            mask &= ~(uint64_t{1} << i);
        }
    }
}

void MorvanePlugin::run(const float** inputs, float** outputs, uint32_t frames)
{
    reportPluginChanges();

    // Announce which result this block reads; the worker never frees that one.
    RenderResult* result = currentResult.load();
    for (;;) {
        resultInUse.store(result);
        RenderResult* confirm = currentResult.load();
        if (confirm == result)
            break;
        result = confirm;
    }

    AuditionState& a = audition;
    if (result != a.lastResult) {
        a.playPosition = 0.0;
        a.fade = 0.0f;
        a.lastResult = result;
    }

    const size_t F = result != nullptr ? result->mix.samples.size() / 2 : 0;
    const double lastFrame = static_cast<double>(F) - 1.0;

    const float seek = seekRequest.exchange(-1.0f);
    if (result != nullptr && seek >= 0.0f && F >= 1)
        a.playPosition = seek * static_cast<float>(F - 1);

    const bool active = isOn(parameterValues[kPlay].load()) && !isOn(parameterValues[kBypass].load())
        && result != nullptr && !resultStale.load();
    if (active && !a.playing && a.playPosition >= lastFrame)
        a.playPosition = 0.0;
    a.playing = active;

    const float gainTarget = std::pow(10.0f, 0.05f * parameterValues[kOutput].load());
    const double hostRate = getSampleRate();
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
            a.smoothedGain += (gainTarget - a.smoothedGain) * 0.002f;
            a.fade = stepTowards(a.fade, fadeTarget, step);
            const float compareTarget = isOn(parameterValues[kCompare].load()) ? 1.0f : 0.0f;
            a.compareAmount = stepTowards(a.compareAmount, compareTarget, step);
            if (result != nullptr && isOn(parameterValues[kLoop].load()) && a.playPosition >= lastFrame)
                a.playPosition = 0.0;

            for (uint32_t c = 0; c < channels; ++c) {
                float x = inputs[c][i];
                if (!std::isfinite(x))
                    x = 0.0f;
                float y = 0.0f;
                if (result != nullptr && a.playPosition < lastFrame && a.fade > 0.0f) {
                    const size_t k = static_cast<size_t>(a.playPosition);
                    const float t = static_cast<float>(a.playPosition - static_cast<double>(k));
                    const bool noRoom = isOn(parameterValues[kNoRoom].load());
                    float m = readInterpolated(mix, k, t, c, channels);
                    if (noRoom)
                        m -= readInterpolated(ambience, k, t, c, channels);
                    float o = readInterpolated(original, k, t, c, channels);
                    if (noRoom)
                        o *= noRoomGain;
                    const double edge = std::min(lastFrame - a.playPosition, a.playPosition) / taperFrames;
                    const float e = std::max(static_cast<float>(std::min(edge, 1.0)), 0.0f);
                    y = e * (a.smoothedGain * (a.compareAmount * o + (1.0f - a.compareAmount) * m));
                }
                const float out = a.fade * y + (1.0f - a.fade) * x;
                outputs[c][i] = out;
                inPeak = std::max(inPeak, std::fabs(x));
                outPeak = std::max(outPeak, std::fabs(out));
            }
            if (a.fade > 0.0f)
                a.playPosition = std::min(a.playPosition + ratio, static_cast<double>(F));
        }
    }

    if (active && !isOn(parameterValues[kLoop].load()) && a.playPosition >= lastFrame) {
        stopPlayback();
        a.playing = false;
    }

    const float position = result != nullptr && F >= 1
        ? static_cast<float>(std::min(a.playPosition, static_cast<double>(F)) * 100.0 / static_cast<double>(F))
        : 0.0f;
    const float duration = result != nullptr && R > 0.0 ? static_cast<float>(static_cast<double>(F) / R) : 0.0f;
    parameterValues[kPosition].store(position);
    parameterValues[kDuration].store(duration);

    resultInUse.store(nullptr);

    parameterValues[kInPeak].store(20.0f * std::log10(std::max(kPeakFloor, inPeak)));
    parameterValues[kOutPeak].store(20.0f * std::log10(std::max(kPeakFloor, outPeak)));

    reportPluginChanges();
}

END_NAMESPACE_DISTRHO
