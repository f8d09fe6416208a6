// Several voices rendered the same way: every input with the same program and
// settings into one folder (NAME-morvane.wav, and with --stems a new folder
// NAME-pistas), several at once, each through its own engine.
#pragma once

#include "cli/CommandLine.h"

#include <string>
#include <vector>

namespace morvane::cli {

// The problem that refuses the whole batch before anything starts (two inputs
// whose outputs share a name, an output that is one of the inputs), or an
// empty text.
std::string batchCollision(const RenderOptions& options);

// As many inputs at once as the machine's cores allow, each generation taking
// two of them; at least one.
unsigned defaultJobs();

// Returns the exit status: kExitUsage for a collision (nothing started),
// kExitFailure when any input failed (the others still ran), kExitOk, or after
// Ctrl-C kExitInterrupted. A summary line per input goes to standard output:
// the input, a tab, "ok" or its message, then a tab before each path written,
// each field escaped (cli/FieldText.h).
int runBatch(const RenderOptions& options);

} // namespace morvane::cli
