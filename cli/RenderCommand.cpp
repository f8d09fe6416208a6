#include "cli/RenderCommand.h"

#include "cli/ExportName.h"
#include "cli/FieldText.h"
#include "cli/Interrupt.h"
#include "cli/ProgressDisplay.h"
#include "cli/RenderJob.h"

#include "cli/CliMessages.h"

#include <cstdio>
#include <string>
#include <vector>

namespace morvane::cli {

namespace {

// The mix first, then the stems folder; the mix beside the voice when neither
// was named.
std::vector<ExportStep> exportSteps(const RenderOptions& options)
{
    std::vector<ExportStep> steps;
    if (!options.output.empty())
        steps.push_back({"export", mixExportPath(options.output)});
    if (!options.stemsFolder.empty())
        steps.push_back({"stems", options.stemsFolder});
    if (steps.empty())
        steps.push_back({"export", defaultMixPath(options.inputs.front())});
    return steps;
}

} // namespace

int runRender(const RenderOptions& options)
{
    // One progress line for the whole run on a terminal: generation, then exports.
    ProgressDisplay display(progressModeFor(options.quiet, stderr), stderr);
    JobWatch watch;
    watch.progress = [&](const EngineReport& report) { display.show(report); };
    watch.warning = [&](const std::string& text) {
        display.finish();
        std::fprintf(stderr, "%s\n", text.c_str());
    };
    if (!options.quiet)
        watch.keyChoice = watch.warning;

    const RenderPlan plan{options.inputs.front(), options.program, options.settings, exportSteps(options)};
    const JobReport job = runRenderJob(plan, watch);
    display.finish();

    // What was written is named even when a later step failed or was stopped.
    for (const std::string& path : job.written)
        std::printf("%s\n", path.c_str());
    switch (job.end) {
    case JobEnd::Done:
        return kExitOk;
    case JobEnd::Failed:
        // A voice that cannot be read is named, as the user typed it.
        if (job.inputFailed)
            std::fprintf(stderr, "%s: ", fieldText(plan.input).c_str());
        std::fprintf(stderr, "%s\n", job.message.c_str());
        return kExitFailure;
    case JobEnd::Interrupted:
        break;
    }
    std::fprintf(stderr, "%s\n", cli_text::kInterrupted);
    return interruptedExitStatus();
}

} // namespace morvane::cli
