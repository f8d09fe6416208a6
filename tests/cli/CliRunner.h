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
};

// Runs `program` with `arguments` in folder `workingDir`. `onError`, when given,
// sees the whole stderr text so far each time more arrives, with the child's
// process id, and may signal the child.
CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDir,
                  const std::function<void(const std::string& errSoFar, int pid)>& onError = {});

} // namespace morvane::test
