// The aligned stems: a new folder with the mix and the five parts that add up to
// it, all starting at the same sample, plus a short guide for the user.
#pragma once

#include "audio/ExportOptions.h"
#include "model/RenderResult.h"

#include <string>

namespace morvane {

// Creates `folder` (owner only) with "00-Ensamble.wav" to "05-Ambiente.wav" and
// "LEEME.txt" in it. The files are written into a temporary folder beside it,
// which takes the folder's name only once every file is complete: a failure
// leaves nothing behind, and an existing folder (or one that appears
// meanwhile) is never reused or replaced. Every file takes the options' gain;
// with `noRoom` the mix loses its ambience and "05-Ambiente.wav" is silent, so
// 01..05 still add up to 00. Throws std::runtime_error with a fixed message
// that says what failed.
void exportStems(const std::string& folder, const RenderResult& result, const ExportOptions& options);

// The message a stems export to `folder` is refused with before anything is
// written, or nullptr when it can start: the name is taken, the folder it goes
// in is missing or takes no new folder, or the name or the paths of the files
// in it are too long.
const char* stemsFolderProblem(const std::string& folder);

} // namespace morvane
