// Playback state owned by the audio thread.
#pragma once

namespace morvane {

struct RenderResult;

struct AuditionState {
    double playPosition = 0.0;             // frames of the result, fractional
    const RenderResult* lastResult = nullptr; // identity only, never dereferenced
    float fade = 0.0f;                     // 0 = host input, 1 = result
    float compareAmount = 0.0f;            // share of the level-matched original
    float smoothedGain = 1.0f;
    bool playing = false;
};

} // namespace morvane
