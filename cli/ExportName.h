// Where the rendered mix goes: the name the user typed, completed exactly as the
// editor's export dialog completes it, or a name made from the imported voice.
#pragma once

#include <string>

namespace morvane::cli {

// ".wav" appended unless the path's last four bytes are exactly ".wav" (lower
// case): "mezcla" and "mezcla.WAV" gain it, "mezcla.wav" stays as it is.
std::string mixExportPath(const std::string& typed);

// The voice's name with its extension replaced by "-morvane.wav", in the voice's
// own folder: "tomas/voz.wav" becomes "tomas/voz-morvane.wav". Never the voice's
// own name.
std::string defaultMixPath(const std::string& input);

} // namespace morvane::cli
