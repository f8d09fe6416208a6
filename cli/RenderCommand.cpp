#include "cli/RenderCommand.h"

#include "cli/ExportName.h"
#include "cli/Interrupt.h"
#include "cli/OfflineHost.h"
#include "cli/ProgressDisplay.h"

#include "cli/CliMessages.h"
#include "model/Messages.h"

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

// The plug-in's own message for a job that did not complete, on a line of its own.
int reportFailure(ProgressDisplay& display, const InfoReport& report)
{
    display.finish();
    const std::string text =
        report.message.empty() ? statusLineText(report.status, "") : report.message;
    std::fprintf(stderr, "%s\n", text.c_str());
    return kExitFailure;
}

int reportInterrupted(ProgressDisplay& display)
{
    display.finish();
    std::fprintf(stderr, "%s\n", cli_text::kInterrupted);
    return interruptedExitStatus();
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

    // One progress line for the whole run on a terminal: generation, then exports.
    InfoReport report;
    host.command("source", options.input);
    host.command("generate", "1");
    JobOutcome outcome = host.waitForJob(true, display, report);
    if (outcome == JobOutcome::Interrupted)
        return reportInterrupted(display);
    if (outcome == JobOutcome::Failed)
        return reportFailure(display, report);
    if (!report.message.empty()) { // a warning about the melody; the result is usable
        display.finish();
        std::fprintf(stderr, "%s\n", report.message.c_str());
    }

    std::vector<std::string> written;
    for (const ExportStep& step : exportSteps(options)) {
        if (pendingInterrupt() != 0)
            return reportInterrupted(display);
        host.command(step.key, step.path);
        outcome = host.waitForJob(false, display, report);
        if (outcome == JobOutcome::Failed)
            return reportFailure(display, report);
        written.push_back(step.path);
        if (outcome == JobOutcome::Interrupted)
            return reportInterrupted(display);
    }
    display.finish();
    for (const std::string& path : written)
        std::printf("%s\n", path.c_str());
    return kExitOk;
}

} // namespace morvane::cli
