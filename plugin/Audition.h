// The audition: what the audio callback does with each block. While the user
// listens, the block carries the published result instead of the host's input,
// at the result's own rate, with short ramps so that nothing clicks; otherwise
// the input passes through. Every member belongs to the audio thread (the host
// calls activate() while no block runs); everything it shares with the other
// threads goes through SharedState. It never locks, allocates or touches files.
#pragma once

#include <cstdint>

namespace morvane {

struct SharedState;

class Audition {
public:
    explicit Audition(SharedState& shared) : shared(shared) {}

    // Playback restarts from the beginning; compare and gain keep their ramps.
    void activate();

    // One block: `frames` samples of two input and two output channels at
    // `hostRate`. Each input sample is read before the same output sample is
    // written, so they may be the same buffers. Also writes the peak meters,
    // `position` and `duration`, and turns `play` off at the end of the result.
    // The framework always hands over both channels (spare buffers where the
    // host connects fewer) and never reports a change of the channel count.
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, double hostRate);

private:
    SharedState& shared;

    double playPosition = 0.0;   // frames of the result, fractional
    uint64_t lastGeneration = 0; // the result seen in the previous block, 0 for none
    float fade = 0.0f;           // 0 = host input, 1 = result
    float compareAmount = 0.0f;  // share of the level-matched original
    float smoothedGain = 1.0f;
    bool playing = false;        // audition was active in the previous block
};

} // namespace morvane
