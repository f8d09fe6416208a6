// Writing audio to disk as 24-bit stereo PCM WAV so that the chosen path never
// holds a half-written file, where a target lies, and the guard that keeps an
// export off the recording the user imported.
#pragma once

#include "model/StereoBuffer.h"

#include <stdexcept>
#include <string>

namespace morvane {

// Writes `audio` scaled by `gain` to a temporary file beside `path` and renames
// it over `path` only once it is complete and closed. A folder at `path` is
// never replaced. Throws std::runtime_error with one of the fixed export
// messages; on every failure an existing file at `path` is left exactly as it
// was and the temporary file is removed, and the message says the previous
// file was kept only when there was one.
void writeWavFile(const std::string& path, const StereoBuffer& audio, float gain);

// The same into the folder open as `folder`, under `name`: for an export that
// holds a folder of its own (the stems, written into a temporary folder).
void writeWavFileIn(int folder, const std::string& name, const StereoBuffer& audio, float gain);

// What the writer throws once it has tried to make the file and could not
// complete it: the fixed message, and whether the disk was full, for a caller
// that tells the user in its own words.
class WriteFailure : public std::runtime_error {
public:
    WriteFailure(const char* message, bool noSpace) : std::runtime_error(message), noSpace(noSpace) {}
    bool noSpace;
};

// The folder a target lies in and its name there: "a/b/mix.wav" is "a/b" and
// "mix.wav", "mix.wav" is "." and "mix.wav", "/mix.wav" is "/" and "mix.wav".
struct TargetPlace {
    std::string folder;
    std::string name;
};
TargetPlace placeOf(const std::string& path);

// True when both paths name one file: the same string, or the same device and
// inode (another spelling of the path, a symbolic link or a hard link). A path
// that cannot be opened is never the same file.
bool isSameFile(const std::string& a, const std::string& b);

} // namespace morvane
