// The mix of a result as one 24-bit WAV, with or without its room.
#pragma once

#include "audio/ExportOptions.h"
#include "model/RenderResult.h"
#include "model/StereoBuffer.h"

#include <string>

namespace morvane {

// Writes the result's mix to `path` with the options' gain applied, through the
// safe replace of writeWavFile; with `noRoom` the ambience is taken out first.
// Throws std::runtime_error with the fixed message of whatever failed.
void exportMix(const std::string& path, const RenderResult& result, const ExportOptions& options);

// The layered mix with its ambience taken out value by value, for exports made
// with the room muted.
StereoBuffer mixWithoutRoom(const RenderResult& result);

} // namespace morvane
