#include "cli/BatchProgress.h"

#include "cli/CliMessages.h"
#include "cli/FieldText.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace morvane::cli {

namespace {

// The fewest rows that hold the short block: one running input, the count,
// and the line the cursor waits on.
constexpr size_t kFewestRows = 3;

ProgressMode modeFor(ProgressMode mode, TerminalSize terminal)
{
    const bool tooShort = terminal.rows != 0 && terminal.rows < kFewestRows;
    return mode == ProgressMode::Terminal && tooShort ? ProgressMode::Lines : mode;
}

std::vector<std::string> escaped(const std::vector<std::string>& names)
{
    std::vector<std::string> shown;
    for (const std::string& name : names)
        shown.push_back(fieldText(name));
    return shown;
}

// The bars line up under names of up to 40 bytes.
size_t widthOf(const std::vector<std::string>& names)
{
    size_t width = 0;
    for (const std::string& name : names)
        width = std::max(width, name.size());
    return width > 40 ? 0 : width;
}

} // namespace

BatchProgress::BatchProgress(ProgressMode mode, std::FILE* stream, const std::vector<std::string>& names,
                             TerminalSize terminal)
    : mode(modeFor(mode, terminal)), stream(stream), names(escaped(names)), terminal(terminal),
      nameWidth(widthOf(this->names)), lines(names.size(), std::string("  0%  ") + cli_text::kWaiting),
      stages(names.size(), Stage::Waiting)
{
}

TerminalSize BatchProgress::sizeOf(std::FILE* stream)
{
    winsize size{};
    TerminalSize terminal{80, 24};
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0) {
        if (size.ws_col > 0)
            terminal.columns = size.ws_col;
        if (size.ws_row > 0)
            terminal.rows = size.ws_row;
    }
    return terminal;
}

// Cut to the terminal's width, so that no line wraps and the block keeps its
// height; never in the middle of a UTF-8 character.
std::string BatchProgress::fitted(const std::string& line) const
{
    const size_t width = terminal.columns > 1 ? terminal.columns - 1 : 1;
    if (line.size() <= width)
        return line;
    size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return line.substr(0, cut);
}

std::vector<std::string> BatchProgress::blockLines() const
{
    const auto lineOf = [&](size_t i) {
        std::string line = names[i];
        line.resize(std::max(line.size(), nameWidth), ' ');
        return line + "  " + lines[i];
    };
    std::vector<std::string> block;
    // Every input, with a row left for the cursor under them.
    if (terminal.rows == 0 || names.size() < terminal.rows) {
        for (size_t i = 0; i < names.size(); ++i)
            block.push_back(lineOf(i));
        return block;
    }
    // Only what fits: the running inputs, then how far the whole batch is.
    const auto countOf = [&](Stage stage) {
        return static_cast<size_t>(std::count(stages.begin(), stages.end(), stage));
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (stages[i] == Stage::Running && block.size() + 2 < terminal.rows)
            block.push_back(lineOf(i));
    char count[160];
    std::snprintf(count, sizeof count, cli_text::kBatchCountFormat, countOf(Stage::Settled), names.size(),
                  countOf(Stage::Running), countOf(Stage::Waiting));
    block.push_back(count);
    return block;
}

void BatchProgress::drawBlock()
{
    const std::vector<std::string> block = blockLines();
    if (blockHeight > 0)
        std::fprintf(stream, "\x1b[%zuA", blockHeight); // back to the block's first line
    for (const std::string& line : block)
        std::fprintf(stream, "\r%s\x1b[K\n", fitted(line).c_str());
    if (block.size() < blockHeight)
        std::fputs("\x1b[J", stream); // the lines a taller block left below
    blockHeight = block.size();
    std::fflush(stream);
}

void BatchProgress::update(size_t input, const std::string& text, Stage stage)
{
    if (mode == ProgressMode::Silent)
        return;
    const std::lock_guard<std::mutex> hold(lock);
    stage = std::max(stage, stages[input]); // a settled input stays settled
    if (lines[input] == text && stages[input] == stage && (blockHeight > 0 || mode == ProgressMode::Lines))
        return;
    lines[input] = text;
    stages[input] = stage;
    if (mode == ProgressMode::Terminal) {
        drawBlock();
    } else {
        std::fprintf(stream, "%s: %s\n", names[input].c_str(), text.c_str());
        std::fflush(stream);
    }
}

void BatchProgress::show(size_t input, const EngineReport& report)
{
    update(input, progressLine(report, mode == ProgressMode::Terminal), Stage::Running);
}

void BatchProgress::settle(size_t input, const std::string& text) { update(input, text, Stage::Settled); }

void BatchProgress::note(size_t input, const std::string& text, bool always)
{
    if (mode == ProgressMode::Silent && !always)
        return;
    const std::lock_guard<std::mutex> hold(lock);
    if (mode == ProgressMode::Terminal && blockHeight > 0) {
        // Up to the block, clear it, write the note, then the block again below.
        std::fprintf(stream, "\x1b[%zuA\r\x1b[J", blockHeight);
        blockHeight = 0;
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
