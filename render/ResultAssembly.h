// The last stage of a generation: the finished mix made about as loud as the
// imported voice, every stem kept at or below -1 dBFS with one common gain, a
// finite check, and the result's buffers, comparison copy and waveform overview.
#pragma once

#include "render/LayerSynthesis.h"

namespace morvane {

// The largest sample magnitude any stem or the mix may reach: -1 dBFS.
constexpr double kPeakCeiling = 0.89125094;

// Fills every member of `result` but the layer counts and the warning. `mix` is
// the mix with the room, `preRoom` the mix before it, `buses` the group buses
// already scaled by the dry/wet balance, result.original as written by
// mixGroups. Throws with the engine-failure message on a non-finite sample.
void assembleResult(const StereoSignal& mix, const StereoSignal& preRoom, const GroupBuses& buses,
                    const SourceAnalysis& analysis, RenderResult& result);

// The 200 peak values of a stereo buffer, each written "%.4f ".
std::string waveformOverview(const StereoBuffer& buffer);

} // namespace morvane
