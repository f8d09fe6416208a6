#include "cli/ExportName.h"

namespace morvane::cli {

namespace {

bool endsInWav(const std::string& name)
{
    if (name.size() < 4)
        return false;
    static constexpr char kLower[] = ".wav";
    for (size_t i = 0; i < 4; ++i) {
        char c = name[name.size() - 4 + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kLower[i])
            return false;
    }
    return true;
}

} // namespace

std::string mixExportPath(const std::string& typed)
{
    return endsInWav(typed) ? typed : typed + ".wav";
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
