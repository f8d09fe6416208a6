// "Ambiente": a short, dark room of six cross-fed early reflections through a
// 5 kHz low-pass, and in mode 6 ("Sala grande") a longer tail of eight damped
// feedback combs, added to the whole pre-room mix.
#pragma once

#include "render/LayerSynthesis.h"

namespace morvane {

// Adds the room to `mix` in place; `room` is the "Ambiente" amount in percent.
void addRoom(StereoSignal& mix, int sampleRate, int mode, double room);

// The same, reading the reflections from `preRoom` (equal to `mix` on entry)
// instead of from a private copy.
void addRoom(const StereoSignal& preRoom, StereoSignal& mix, int sampleRate, int mode, double room);

// One output side of the room alone (the sides do not depend on each other):
// adds to `out`, which holds that side of the pre-room mix on entry.
enum class RoomSide { Left, Right };
void addRoomToSide(const StereoSignal& preRoom, std::vector<double>& out, RoomSide side, int sampleRate,
                   int mode, double room);

} // namespace morvane
