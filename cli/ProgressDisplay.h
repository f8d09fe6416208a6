// What the user sees while the plug-in works: on a terminal one line that keeps
// updating (a bar, the percentage and the status text); in a log or a pipe one
// plain line per step; with --quiet nothing.
#pragma once

#include "MorvaneEngine.h"

#include <cstdio>
#include <string>

namespace morvane::cli {

enum class ProgressMode { Silent, Terminal, Lines };

// Terminal when `stream` is one and the user did not ask for quiet.
ProgressMode progressModeFor(bool quiet, std::FILE* stream);

// "[########------------]  40%  Generando en segundo plano..." for a terminal,
// "40%  Generando en segundo plano..." for plain lines. The text is the one the
// editor's status line shows: the status message, or the free message when the
// status is Ready or Failed and has one.
std::string progressLine(const EngineReport& report, bool withBar);

class ProgressDisplay {
public:
    ProgressDisplay(ProgressMode mode, std::FILE* stream) : mode(mode), stream(stream) {}
    ~ProgressDisplay() { finish(); }
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Shows the report if it reads differently from the last one shown.
    void show(const EngineReport& report);
    // Ends the updating line, so that what follows starts on a line of its own.
    void finish();

private:
    ProgressMode mode;
    std::FILE* stream;
    std::string shown;
    bool lineOpen = false;
};

} // namespace morvane::cli
