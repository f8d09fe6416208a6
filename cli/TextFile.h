// Text written by morvane-render (the f0 curve of "analyze") lands like every
// audio file of this system: complete, or not at all.
#pragma once

#include <string>

namespace morvane::cli {

// Writes `text` to a temporary file beside `path` and renames it over `path`
// once it is complete and on the disk. Throws std::runtime_error with a fixed
// message; on failure an existing file at `path` is left as it was and the
// temporary file is removed.
void writeTextFile(const std::string& path, const std::string& text);

} // namespace morvane::cli
