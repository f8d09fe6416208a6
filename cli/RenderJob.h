// One voice through the plug-in as the command line asks: its targets checked,
// the program and the settings loaded, the generation, then the exports in
// order. Used for a single render and for every input of a batch.
#pragma once

#include "MorvaneEngine.h"
#include "cli/CommandLine.h"
#include "cli/ExportTargets.h"

#include <functional>
#include <string>
#include <vector>

namespace morvane::cli {

struct RenderPlan {
    std::string input;
    uint32_t program = kDefaultProgram;
    std::vector<ParameterSetting> settings; // in command-line order
    std::vector<ExportStep> exports;        // in the order they run
};

enum class JobEnd {
    Done,
    Failed,      // `message` says why
    Interrupted, // Ctrl-C: a generation was cancelled, a running export completed
};

struct JobReport {
    JobEnd end = JobEnd::Done;
    std::string message;              // the plug-in's message for a failure
    std::vector<std::string> written; // targets completed, even when a later one failed
    bool inputFailed = false;         // the failure came from reading or rendering the input
};

// What the caller shows while the job runs.
struct JobWatch {
    std::function<void(const EngineReport&)> progress; // every look at the engine
    std::function<void(const std::string&)> warning; // about the sung melody; the result is usable
    std::function<void(const std::string&)> keyChoice; // what key=auto / scale=auto became
};

// Settings of key=auto and scale=auto take the key suggested from the input's
// own melody (the renderer's analysis of it); with no suggestion (confidence
// 0) they are skipped, keeping the values before them.
JobReport runRenderJob(const RenderPlan& plan, const JobWatch& watch);

} // namespace morvane::cli
