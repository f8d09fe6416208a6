// What the user asked morvane-render to do, read from its arguments. Reading the
// arguments touches nothing on disk and creates no plug-in: a wrong command line
// is refused before any work starts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace morvane::cli {

// Exit statuses that scripts rely on; a run ended by a signal exits with
// interruptedExitStatus() (cli/Interrupt.h): 130 after Ctrl-C.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr uint32_t kDefaultProgram = 1; // "02 - Ensamble suave"

// A command line that cannot be run: the short problem (a fixed text and the
// offending argument); the caller adds the usage text and exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Action { Render, Batch, Analyze, ListPrograms, ListParameters, Version, Help };

// One --set: the input parameter's index and the value as typed (unclamped: the
// plug-in clamps and rounds it like any host change), or, for `key` and
// `scale` only, "auto": the suggestion from the voice's own melody.
struct ParameterSetting {
    uint32_t index = 0;
    float value = 0.0f;
    bool automatic = false;
};

// The most inputs a batch renders at once.
constexpr unsigned kMostJobs = 64;

struct RenderOptions {
    std::vector<std::string> inputs;        // one; several in a batch
    uint32_t program = kDefaultProgram;
    // In command-line order; of two for one parameter only the later, except
    // that a value before "auto" stays as what no suggestion keeps.
    std::vector<ParameterSetting> settings;
    std::string output;                     // -o as typed; empty: none asked
    std::string stemsFolder;                // --stems FOLDER; empty: no stems
    std::string outDir;                     // --out-dir: a batch into this folder
    bool batchStems = false;                // --stems in a batch: a stems folder per input
    unsigned jobs = 0;                      // --jobs in a batch; 0: as many as the cores allow
    bool quiet = false;
};

struct AnalyzeOptions {
    std::string input;
    std::string f0File;      // empty: none
    std::string resynthFile; // empty: none
};

struct CommandLine {
    Action action = Action::Help;
    RenderOptions render;
    AnalyzeOptions analyze;
};

// Throws UsageError for an unknown option, a missing or extra argument, a bad
// number, a program out of range, a symbol that names no input parameter, an
// option that takes one value given twice, or an option that does not go with
// (or only goes with) --out-dir.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The full text printed with --help, and the short one after a usage error.
const char* usageText();
const char* shortUsageText();

} // namespace morvane::cli
