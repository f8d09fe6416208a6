#include "cli/ExportName.h"

namespace morvane::cli {

std::string mixExportPath(const std::string& typed)
{
    if (typed.size() < 4 || typed.compare(typed.size() - 4, 4, ".wav") != 0)
        return typed + ".wav";
    return typed;
}

std::string defaultMixPath(const std::string& input)
{
    const size_t slash = input.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t nameEnd = input.size();
    // The extension is the last dot's part of the file name; a leading dot
    // (a hidden file such as ".toma") belongs to the name.
    const size_t dot = input.rfind('.');
    if (dot != std::string::npos && dot > nameStart)
        nameEnd = dot;
    return input.substr(0, nameEnd) + "-morvane.wav";
}

} // namespace morvane::cli
