#include "cli/ExportName.h"

#include <utility>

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

namespace {

// Where the voice's file name starts and where its extension does (the end
// when it has none). The extension is the last dot's part of the file name; a
// leading dot (a hidden file such as ".toma") belongs to the name.
std::pair<size_t, size_t> nameSpan(const std::string& input)
{
    const size_t slash = input.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = input.rfind('.');
    return {nameStart, dot != std::string::npos && dot > nameStart ? dot : input.size()};
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

std::string defaultMixPath(const std::string& input)
{
    return input.substr(0, nameSpan(input).second) + "-morvane.wav";
}

std::string voiceName(const std::string& input)
{
    const auto [start, end] = nameSpan(input);
    return input.substr(start, end - start);
}

std::string batchMixPath(const std::string& outDir, const std::string& input)
{
    return inFolder(outDir, voiceName(input) + "-morvane.wav");
}

std::string batchStemsPath(const std::string& outDir, const std::string& input)
{
    return inFolder(outDir, voiceName(input) + "-pistas");
}

} // namespace morvane::cli
