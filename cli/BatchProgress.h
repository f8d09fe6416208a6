// What the user sees while a batch works: on a terminal one line per input,
// each updated in place (its name, a bar, the percentage and the status
// text); in a log or a pipe one plain line, led by the input's name, each time
// an input's progress reads differently; with --quiet nothing. Notes (a
// warning, the key chosen) are printed above the block of lines. Names are
// shown escaped (cli/FieldText.h), so each stays on its one line.
#pragma once

#include "cli/ProgressDisplay.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::cli {

struct TerminalSize {
    size_t columns = 80;
    size_t rows = 0; // 0: as many as the block needs
};

class BatchProgress {
public:
    // `names` as the inputs were typed, in order. A terminal with fewer rows
    // than the inputs need shows the running inputs and a count of the whole
    // batch instead, so that the block never scrolls out of reach; one too
    // small even for that gets plain lines.
    BatchProgress(ProgressMode mode, std::FILE* stream, const std::vector<std::string>& names,
                  TerminalSize terminal = {});
    ~BatchProgress() { finish(); }
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // Each may be called from any job's thread.
    void show(size_t input, const EngineReport& report);
    // The input's last word in its line: "ok" or why it failed.
    void settle(size_t input, const std::string& text);
    // A line of its own, led by the input's name; shown even in quiet mode
    // when `always`.
    void note(size_t input, const std::string& text, bool always);
    // Leaves the cursor under the block.
    void finish();

    // The size of the terminal on `stream`; 80 columns and 24 rows where it
    // does not say.
    static TerminalSize sizeOf(std::FILE* stream);

private:
    enum class Stage { Waiting, Running, Settled };

    void update(size_t input, const std::string& text, Stage stage);
    std::vector<std::string> blockLines() const; // with `lock` held
    void drawBlock();                            // with `lock` held
    std::string fitted(const std::string& line) const;

    const ProgressMode mode;
    std::FILE* const stream;
    const std::vector<std::string> names; // escaped
    const TerminalSize terminal;
    const size_t nameWidth;
    std::mutex lock;
    std::vector<std::string> lines; // the text after each name
    std::vector<Stage> stages;
    size_t blockHeight = 0; // lines of the block on screen now
};

} // namespace morvane::cli
