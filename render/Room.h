// "Ambiente": a short, dark room of six cross-fed early reflections through a
// 5 kHz low-pass, and in a mode with a long tail ("Sala grande") eight damped
// feedback combs, added to the whole pre-room mix.
#pragma once

#include "render/LayerSynthesis.h"

namespace morvane {

// One output side of the room (the sides do not depend on each other, so a
// generation adds them on two cores): adds to `out`, which holds that side of
// the pre-room mix `preRoom` on entry. `room` is the "Ambiente" amount in percent.
enum class RoomSide { Left, Right };
void addRoomToSide(const StereoSignal& preRoom, std::vector<double>& out, RoomSide side, int sampleRate,
                   int mode, double room);

} // namespace morvane
