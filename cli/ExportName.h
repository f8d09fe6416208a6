// Where the rendered mix goes: the name the user typed, completed with ".wav"
// when it has no such ending, or a name made from the imported voice.
#pragma once

#include <string>

namespace morvane::cli {

// ".wav" appended unless the path already ends in it, in any case: "mezcla"
// gains it, "mezcla.wav" and "mezcla.WAV" stay as they are. (The editor's save
// dialog keeps its own rule, lower case only.)
std::string mixExportPath(const std::string& typed);

// The voice's name with its extension replaced by "-morvane.wav", in the voice's
// own folder: "tomas/voz.wav" becomes "tomas/voz-morvane.wav". Never the voice's
// own name.
std::string defaultMixPath(const std::string& input);

// The voice's file name without its folder and extension: "tomas/voz.wav" is
// "voz", ".toma" is ".toma".
std::string voiceName(const std::string& input);

// Where a batch puts one voice's mix and stems folder: "DIR/NAME-morvane.wav"
// and "DIR/NAME-pistas".
std::string batchMixPath(const std::string& outDir, const std::string& input);
std::string batchStemsPath(const std::string& outDir, const std::string& input);

} // namespace morvane::cli
