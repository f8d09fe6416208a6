#include "cli/RenderCommand.h"

#include "cli/ExportName.h"
#include "cli/Interrupt.h"
#include "cli/OfflineHost.h"
#include "cli/ProgressDisplay.h"

#include "plugin/Messages.h"

#include <cstdio>
#include <string>
#include <vector>

namespace morvane::cli {

namespace {

struct ExportStep {
    const char* key; // "export" or "stems"
    std::string path;
};

std::vector<ExportStep> exportSteps(const RenderOptions& options)
{
    std::vector<ExportStep> steps;
    if (!options.output.empty())
        steps.push_back({"export", mixExportPath(options.output)});
    if (!options.stemsFolder.empty())
        steps.push_back({"stems", options.stemsFolder});
    if (steps.empty())
        steps.push_back({"export", defaultMixPath(options.input)});
    return steps;
}

// The plug-in's own message for a job that did not complete.
int reportFailure(const InfoReport& report)
{
    const std::string text = report.message.empty() ? statusText(report.status) : report.message;
    std::fprintf(stderr, "%s\n", text.c_str());
    return kExitFailure;
}

int reportInterrupted()
{
    std::fprintf(stderr, "%s\n", msg::kInterrupted);
    return kExitInterrupted;
}

} // namespace

int runRender(const RenderOptions& options)
{
    ProgressDisplay display(progressModeFor(options.quiet, stderr), stderr);
    OfflineHost host;

    // As a host restoring a project: the program first, then the user's own values.
    host.loadProgram(options.program);
    for (const ParameterSetting& setting : options.settings)
        host.setParameter(setting.index, setting.value);

    InfoReport report;
    host.command("source", options.input);
    host.command("generate", "1");
    JobOutcome outcome = host.waitForJob(true, display, report);
    display.finish();
    if (outcome == JobOutcome::Interrupted)
        return reportInterrupted();
    if (outcome == JobOutcome::Failed)
        return reportFailure(report);
    if (!report.message.empty()) // a warning about the melody; the result is usable
        std::fprintf(stderr, "%s\n", report.message.c_str());

    std::vector<std::string> written;
    for (const ExportStep& step : exportSteps(options)) {
        if (pendingInterrupt() != 0)
            return reportInterrupted();
        host.command(step.key, step.path);
        outcome = host.waitForJob(false, display, report);
        display.finish();
        if (outcome == JobOutcome::Failed)
            return reportFailure(report);
        written.push_back(step.path);
        if (outcome == JobOutcome::Interrupted)
            return reportInterrupted();
    }
    for (const std::string& path : written)
        std::printf("%s\n", path.c_str());
    return kExitOk;
}

} // namespace morvane::cli
