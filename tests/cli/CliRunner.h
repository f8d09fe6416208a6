// Runs the built morvane-render as a user's shell would: its own process, its
// arguments, its output collected, its exit status read back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvane::test {

struct CliRun {
    int exitStatus = -1; // the process's exit status, or 128 + signal when a signal ended it
    std::string out;
    std::string err;
    bool timedOut = false; // the process was still running at the deadline and was killed
};

struct RunOptions {
    // Sees the whole stderr text so far each time more arrives, with the
    // child's process id, and may signal the child.
    std::function<void(const std::string& errSoFar, int pid)> onError;
    // When set, standard output goes to this file (such as /dev/full) instead
    // of being collected.
    std::string stdoutPath;
    // A process still running this long after its start is killed: a hang
    // fails the test instead of stopping the suite.
    double deadlineSeconds = 300.0;
    // Standard output's reader is gone before anything is written, as with
    // `| true`.
    bool outputReaderGone = false;
    // Once standard error has shown this text its reader goes away too, as a
    // log pipe that closes in the middle of a run.
    std::string errorReaderGoneAfter;
    // When not 0, standard error is a terminal of this many rows (a
    // pseudo-terminal that passes the bytes through unchanged); `err` is what
    // it received.
    unsigned short terminalRows = 0;
    unsigned short terminalColumns = 80;
};

// The built morvane-render, as the build names it.
inline const std::string kRender = MORVANE_RENDER_PATH;

// Runs `program` with `arguments` in folder `workingDir`.
CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDir, const RunOptions& options = {});

// The lines of a program's output, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

} // namespace morvane::test
