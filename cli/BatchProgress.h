// What the user sees while a batch works: on a terminal one line per input,
// each updated in place (its name, a bar, the percentage and the status
// text); in a log or a pipe one plain line, led by the input's name, each time
// an input's progress reads differently; with --quiet nothing. Notes (a
// warning, the key chosen) are printed above the block of lines.
#pragma once

#include "cli/ProgressDisplay.h"
#include "model/InfoText.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::cli {

class BatchProgress {
public:
    // `names` as the inputs were typed, in order; `columns` the terminal's width.
    BatchProgress(ProgressMode mode, std::FILE* stream, std::vector<std::string> names, size_t columns = 80);
    ~BatchProgress() { finish(); }
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // Each may be called from any job's thread.
    void show(size_t input, const InfoReport& report);
    // The input's last word in its line: "ok" or why it failed.
    void settle(size_t input, const std::string& text);
    // A line of its own, led by the input's name; shown even in quiet mode
    // when `always`.
    void note(size_t input, const std::string& text, bool always);
    // Leaves the cursor under the block.
    void finish();

    // The width of the terminal on `stream`, or 80.
    static size_t columnsOf(std::FILE* stream);

private:
    void update(size_t input, const std::string& text);
    void drawBlock(); // with `lock` held
    std::string fitted(const std::string& line) const;

    const ProgressMode mode;
    std::FILE* const stream;
    const std::vector<std::string> names;
    const size_t columns;
    std::mutex lock;
    std::vector<std::string> lines; // the text after each name
    bool blockShown = false;
};

} // namespace morvane::cli
