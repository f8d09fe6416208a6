#include "cli/ProgressDisplay.h"

#include "model/Messages.h"
#include "model/NumberText.h"

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace morvane::cli {

namespace {

constexpr int kBarWidth = 24;

// The percentage to six significant digits, as the "info" report writes it for
// the editor: a progress mark such as 0.53 then reads 53 % however its float
// falls (52.9999962).
double reportedPercent(float progress)
{
    double percent = 0.0;
    parseLeadingNumber(formatGeneral(progress).c_str(), percent);
    return percent;
}

} // namespace

ProgressMode progressModeFor(bool quiet, std::FILE* stream)
{
    if (quiet)
        return ProgressMode::Silent;
    return isatty(fileno(stream)) ? ProgressMode::Terminal : ProgressMode::Lines;
}

std::string progressLine(const EngineReport& report, bool withBar)
{
    const double percent = std::clamp(reportedPercent(report.progress), 0.0, 100.0);
    const int whole = static_cast<int>(std::floor(percent));

    std::string line;
    if (withBar) {
        const int filled = static_cast<int>(std::floor(percent * kBarWidth / 100.0));
        line += '[';
        line.append(static_cast<size_t>(filled), '#');
        line.append(static_cast<size_t>(kBarWidth - filled), '-');
        line += "] ";
    }
    char number[8];
    std::snprintf(number, sizeof(number), "%3d%%", whole);
    line += number;
    line += "  ";
    line += statusLineText(statusValue(report.status), report.message.c_str());
    return line;
}

void ProgressDisplay::show(const EngineReport& report)
{
    if (mode == ProgressMode::Silent)
        return;
    const std::string line = progressLine(report, mode == ProgressMode::Terminal);
    if (line == shown)
        return;
    shown = line;
    if (mode == ProgressMode::Terminal) {
        // Back to the start of the line, then clear what the last one left.
        std::fprintf(stream, "\r%s\x1b[K", line.c_str());
        lineOpen = true;
    } else {
        std::fprintf(stream, "%s\n", line.c_str());
    }
    std::fflush(stream);
}

void ProgressDisplay::finish()
{
    if (lineOpen) {
        std::fputc('\n', stream);
        std::fflush(stream);
        lineOpen = false;
    }
    shown.clear();
}

} // namespace morvane::cli
