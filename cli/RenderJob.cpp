#include "cli/RenderJob.h"

#include "cli/Interrupt.h"
#include "cli/KeySuggestion.h"
#include "cli/OfflineHost.h"

#include "cli/CliMessages.h"
#include "model/KeyNames.h"
#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "render/AnalyzeSource.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>

namespace morvane::cli {

namespace {

// The plug-in's message for a job that did not complete.
std::string failureText(const InfoReport& report)
{
    return report.message.empty() ? statusLineText(report.status, "") : report.message;
}

bool asksForSuggestion(const RenderPlan& plan)
{
    return std::any_of(plan.settings.begin(), plan.settings.end(),
                       [](const ParameterSetting& setting) { return setting.automatic; });
}

// "key=9 (La), scale=2 (MENOR NATURAL)": the values now set for the
// parameters the user left to the suggestion.
std::string automaticValuesText(const RenderPlan& plan, OfflineHost& host)
{
    std::string text;
    for (uint32_t index : {static_cast<uint32_t>(kKey), static_cast<uint32_t>(kScale)}) {
        const bool automatic = std::any_of(plan.settings.begin(), plan.settings.end(),
                                           [&](const ParameterSetting& s) { return s.automatic && s.index == index; });
        if (!automatic)
            continue;
        const float value = host.parameter(index);
        char part[64];
        std::snprintf(part, sizeof part, "%s=%d (%s)", kParameterTable[index].symbol, static_cast<int>(value),
                      index == kKey ? keyName(value) : scaleName(value));
        text += (text.empty() ? "" : ", ") + std::string(part);
    }
    return text;
}

std::string keyChoiceText(const KeySuggestion& suggestion, const std::string& values)
{
    char text[256];
    if (suggestion.confidence > 0.0)
        std::snprintf(text, sizeof text, cli_text::kKeyChosenFormat,
                      keyName(static_cast<float>(suggestion.best.key)),
                      scaleName(static_cast<float>(suggestion.best.scale)), suggestion.confidence, values.c_str());
    else
        std::snprintf(text, sizeof text, cli_text::kKeyKeptFormat, values.c_str());
    return text;
}

} // namespace

JobReport runRenderJob(const RenderPlan& plan, const JobWatch& watch)
{
    JobReport job;
    if (const char* problem = targetProblem(plan.exports, plan.input)) {
        job.end = JobEnd::Failed;
        job.message = problem;
        return job;
    }

    // The suggestion comes from the same reading and analysis a generation
    // makes of the voice; a voice that cannot be read fails here with the
    // generation's own message.
    KeySuggestion suggestion;
    if (asksForSuggestion(plan)) {
        InfoReport analysing;
        analysing.status = static_cast<int>(StatusCode::Processing);
        if (watch.progress)
            watch.progress(analysing);
        try {
            std::atomic<float> progress{0.0f};
            suggestion = suggestKey(*analyzeSource(plan.input, progress, interruptFlag()));
        } catch (const std::exception& error) {
            job.end = pendingInterrupt() != 0 ? JobEnd::Interrupted : JobEnd::Failed;
            job.message = job.end == JobEnd::Failed ? error.what() : "";
            job.inputFailed = job.end == JobEnd::Failed;
            return job;
        }
    }

    OfflineHost host;
    // As a host restoring a project: the program first, then the user's own values.
    host.loadProgram(plan.program);
    for (const ParameterSetting& setting : plan.settings) {
        if (!setting.automatic)
            host.setParameter(setting.index, setting.value);
        else if (suggestion.confidence > 0.0)
            host.setParameter(setting.index, static_cast<float>(setting.index == kKey ? suggestion.best.key
                                                                                     : suggestion.best.scale));
    }
    if (asksForSuggestion(plan) && watch.keyChoice)
        watch.keyChoice(keyChoiceText(suggestion, automaticValuesText(plan, host)));

    InfoReport report;
    host.command("source", plan.input);
    host.command("generate", "1");
    JobOutcome outcome = host.waitForJob(true, watch.progress, report);
    if (outcome == JobOutcome::Interrupted) {
        job.end = JobEnd::Interrupted;
        return job;
    }
    if (outcome == JobOutcome::Failed) {
        job.end = JobEnd::Failed;
        job.message = failureText(report);
        job.inputFailed = true;
        return job;
    }
    if (!report.message.empty() && watch.warning)
        watch.warning(report.message);

    for (const ExportStep& step : plan.exports) {
        if (pendingInterrupt() != 0) {
            job.end = JobEnd::Interrupted;
            return job;
        }
        host.command(step.command, step.path);
        outcome = host.waitForJob(false, watch.progress, report);
        if (outcome == JobOutcome::Failed) {
            job.end = JobEnd::Failed;
            job.message = failureText(report);
            return job;
        }
        job.written.push_back(step.path);
        if (outcome == JobOutcome::Interrupted) {
            job.end = JobEnd::Interrupted;
            return job;
        }
    }
    return job;
}

} // namespace morvane::cli
