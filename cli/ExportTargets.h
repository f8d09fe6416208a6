// The files and folders one render will write, and the check that all of them
// can be written before the first one is: a job that would replace a mix and
// then fail on its stems folder is refused whole, before the generation starts.
#pragma once

#include <string>
#include <vector>

namespace morvane::cli {

// One export as the plug-in takes it: its command ("export" for the mix file,
// "stems" for the stems folder) and the target.
struct ExportStep {
    const char* command;
    std::string path;
};

// The message the first export in `steps` that cannot start would fail with,
// checked before anything is written, or nullptr when every one can start. In
// the plug-in's own order, the target must not be the input ("No sobrescribas
// la grabacion original."); a mix file needs an existing folder that takes its
// name and a path the system takes, and must not be a folder; a stems folder
// must be new, in an existing folder, with paths for its files that the system
// takes, and not the name the mix of the same run is written to.
const char* targetProblem(const std::vector<ExportStep>& steps, const std::string& input);

} // namespace morvane::cli
