#include "render/Room.h"

#include "render/ModeTraits.h"

#include <cmath>
#include <vector>

namespace morvane {

namespace {

// One early reflection: when it arrives, how loud, and whether each output side
// hears its own channel or the opposite one (the reflections alternate sides).
struct Reflection {
    double seconds;
    double gain;
    bool crossed;
};

static constexpr Reflection kReflections[6] = {
    {0.031, 0.3, false},  {0.047, 0.22, true},  {0.071, 0.17, false},
    {0.113, 0.11, true},  {0.173, 0.065, false}, {0.251, 0.035, true},
};

// Loop times of the tail's combs; the right side's are 3 ms longer so the tail
// decorrelates between the ears.
static constexpr double kCombSeconds[4] = {0.043, 0.059, 0.071, 0.089};
constexpr double kRightCombExtraSeconds = 0.003;
// Each comb's loop darkens by this one-pole step and feeds back this much; the
// tail enters the mix at this share of the room amount.
constexpr double kCombDamping = 0.25;
constexpr double kCombFeedback = 0.72;
constexpr double kTailShare = 0.2;
// The reflections pass a one-pole low-pass at 5 kHz.
constexpr double kDarkeningRadiansPerSecond = 31415.9265; // 2 pi x 5000 Hz

// A damped feedback comb read from `input` and added to `output` at `amount`.
void addComb(const std::vector<double>& input, std::vector<double>& output, size_t delay,
             double amount)
{
    std::vector<double> buffer(delay, 0.0);
    size_t index = 0;
    double damped = 0.0;
    for (size_t n = 0; n < output.size(); ++n) {
        const double v = buffer[index];
        damped += (v - damped) * kCombDamping;
        buffer[index] = kCombFeedback * damped + input[n];
        if (++index == delay)
            index = 0;
        output[n] += amount * v;
    }
}

} // namespace

void addRoomToSide(const StereoSignal& preRoom, std::vector<double>& out, RoomSide side, int sampleRate,
                   int mode, double room)
{
    const double fs = sampleRate;
    const double amount = room / 100.0;
    const bool right = side == RoomSide::Right;
    // This side's own channel, and the opposite one that the crossed taps read.
    const std::vector<double>& own = right ? preRoom.right : preRoom.left;
    const std::vector<double>& opposite = right ? preRoom.left : preRoom.right;
    const size_t length = own.size();

    size_t delays[6];
    for (int t = 0; t < 6; ++t)
        delays[t] = static_cast<size_t>(std::trunc(kReflections[t].seconds * fs));
    const double darkening = 1.0 - std::exp(-kDarkeningRadiansPerSecond / fs);
    double lp = 0.0;
    for (size_t n = 0; n < length; ++n) {
        double y = 0.0;
        for (int t = 0; t < 6; ++t) {
            if (n < delays[t])
                continue;
            const size_t m = n - delays[t];
            const Reflection& r = kReflections[t];
            y += r.gain * (r.crossed ? opposite[m] : own[m]);
        }
        lp += (y - lp) * darkening;
        out[n] += amount * lp;
    }

    if (!modeTraits(mode).longRoomTail || !(amount > 0.0))
        return;
    const double tailAmount = amount * kTailShare;
    const double extra = right ? kRightCombExtraSeconds : 0.0;
    for (double seconds : kCombSeconds)
        addComb(own, out, static_cast<size_t>(std::trunc((seconds + extra) * fs)), tailAmount);
}

} // namespace morvane
