// One arrangement from the command line: the plug-in is set up as the user asked,
// generates on its worker, and exports the mix and/or the stems.
#pragma once

#include "cli/CommandLine.h"

namespace morvane::cli {

// Returns the exit status: kExitOk, kExitFailure (the plug-in's message went to
// stderr) or, after Ctrl-C, interruptedExitStatus().
int runRender(const RenderOptions& options);

} // namespace morvane::cli
