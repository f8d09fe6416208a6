#include "cli/BatchProgress.h"

#include "cli/CliMessages.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace morvane::cli {

BatchProgress::BatchProgress(ProgressMode mode, std::FILE* stream, std::vector<std::string> names, size_t columns)
    : mode(mode), stream(stream), names(std::move(names)), columns(columns),
      lines(this->names.size(), std::string("  0%  ") + cli_text::kWaiting)
{
}

size_t BatchProgress::columnsOf(std::FILE* stream)
{
    winsize size{};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Cut to the terminal's width, so that no line wraps and the block keeps its
// height; never in the middle of a UTF-8 character.
std::string BatchProgress::fitted(const std::string& line) const
{
    const size_t width = columns > 1 ? columns - 1 : 1;
    if (line.size() <= width)
        return line;
    size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return line.substr(0, cut);
}

void BatchProgress::drawBlock()
{
    // The bars line up under names of up to 40 bytes.
    size_t nameWidth = 0;
    for (const std::string& name : names)
        nameWidth = std::max(nameWidth, name.size());
    if (nameWidth > 40)
        nameWidth = 0;
    if (blockShown)
        std::fprintf(stream, "\x1b[%zuA", names.size()); // back to the block's first line
    for (size_t i = 0; i < names.size(); ++i) {
        std::string line = names[i];
        line.resize(std::max(line.size(), nameWidth), ' ');
        std::fprintf(stream, "\r%s\x1b[K\n", fitted(line + "  " + lines[i]).c_str());
    }
    blockShown = true;
    std::fflush(stream);
}

void BatchProgress::update(size_t input, const std::string& text)
{
    if (mode == ProgressMode::Silent)
        return;
    const std::lock_guard<std::mutex> hold(lock);
    if (lines[input] == text && (blockShown || mode == ProgressMode::Lines))
        return;
    lines[input] = text;
    if (mode == ProgressMode::Terminal) {
        drawBlock();
    } else {
        std::fprintf(stream, "%s: %s\n", names[input].c_str(), text.c_str());
        std::fflush(stream);
    }
}

void BatchProgress::show(size_t input, const InfoReport& report)
{
    update(input, progressLine(report, mode == ProgressMode::Terminal));
}

void BatchProgress::settle(size_t input, const std::string& text) { update(input, text); }

void BatchProgress::note(size_t input, const std::string& text, bool always)
{
    if (mode == ProgressMode::Silent && !always)
        return;
    const std::lock_guard<std::mutex> hold(lock);
    if (mode == ProgressMode::Terminal && blockShown) {
        // Up to the block, clear it, write the note, then the block again below.
        std::fprintf(stream, "\x1b[%zuA\r\x1b[J", names.size());
        blockShown = false;
    }
    std::fprintf(stream, "%s: %s\n", names[input].c_str(), text.c_str());
    if (mode == ProgressMode::Terminal)
        drawBlock();
    std::fflush(stream);
}

void BatchProgress::finish()
{
    const std::lock_guard<std::mutex> hold(lock);
    std::fflush(stream);
}

} // namespace morvane::cli
