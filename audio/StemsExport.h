// The aligned stems: a new folder with the mix and the five parts that add up to
// it, all starting at the same sample, plus a short guide for the user.
#pragma once

#include "model/RenderResult.h"

#include <string>

namespace morvane {

// Creates `folder` (owner only) and writes "00-Ensamble.wav" to "05-Ambiente.wav"
// and "LEEME.txt" into it. An existing folder is never reused. With `noRoom` the
// mix loses its ambience and "05-Ambiente.wav" is silent, so 01..05 still add up
// to 00. Throws std::runtime_error with a fixed message; what was written before
// a failure stays in the new folder.
void exportStems(const std::string& folder, const RenderResult& result, bool noRoom, float gain);

} // namespace morvane
