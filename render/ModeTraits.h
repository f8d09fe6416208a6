// What each of the eight modes ("Modo") makes of the layers, one row a mode:
// every stage of the renderer that treats a mode differently reads its row here.
#pragma once

#include <algorithm>

namespace morvane {

struct ModeTraits {
    // How many layers the mode stacks at 50 % "Capas", how far the formants
    // wander (the envelope stretch of a layer lies between these two), and how
    // wide the detune and the delays spread across the layers.
    int baseCount;
    double formantLow;
    double formantHigh;
    double detuneSpreadCents;
    double delaySpreadSeconds;
    // Layer i sings octavePattern[i % octavePeriod] octaves away from the voice.
    int octavePeriod;
    int octavePattern[6];
    // The sung pitch is snapped to the nearest semitone before the layers move it.
    bool snapsToSemitones;
    // The room adds its long tail of damped combs.
    bool longRoomTail;
};

inline constexpr int kModeCount = 8;

inline constexpr ModeTraits kModeTraits[kModeCount] = {
    {2, 0.99, 1.01, 6.0, 0.032, 1, {0}, false, false},
    {6, 0.975, 1.03, 13.0, 0.032, 1, {0}, false, false},
    // "Ensamble oscuro": every fourth layer an octave down.
    {8, 0.87, 0.96, 15.0, 0.032, 4, {0, 0, 0, -1}, false, false},
    {8, 1.06, 1.15, 16.0, 0.032, 1, {0}, false, false},
    {12, 0.93, 1.07, 23.0, 0.054, 1, {0}, false, false},
    // "Octavas": one layer an octave down and one up in every six.
    {6, 0.98, 1.04, 11.0, 0.032, 6, {0, 0, -1, 0, 1, 0}, false, false},
    // "Sala grande".
    {10, 0.96, 1.045, 17.0, 0.032, 1, {0}, false, true},
    // "Electronico".
    {6, 0.83, 1.18, 3.0, 0.032, 1, {0}, true, false},
};

// The row of a mode; a value outside 0-7 reads the nearest end.
inline const ModeTraits& modeTraits(int mode)
{
    return kModeTraits[std::clamp(mode, 0, kModeCount - 1)];
}

} // namespace morvane
