#include "cli/RenderJob.h"

#include "cli/Interrupt.h"
#include "cli/KeySuggestion.h"

#include "cli/CliMessages.h"
#include "model/KeyNames.h"
#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "render/AnalyzeSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>

namespace morvane::cli {

namespace {

// How often the progress is shown and Ctrl-C looked for while a job runs; the
// end of the job itself is seen at once.
constexpr auto kPollInterval = std::chrono::milliseconds(25);

enum class JobOutcome {
    Done,        // Ready after a generation, Exported after an export
    Failed,      // Failed or Cancelled: the message says why
    Interrupted, // a signal arrived; a generation was cancelled, an export completed
};

// Waits until the job started by the last command ends (the engine is idle
// again), handing each report to `show` (when set). `generation` says whether
// an interrupt may cancel it.
JobOutcome waitForJob(MorvaneEngine& engine, bool generation,
                      const std::function<void(const EngineReport&)>& show, EngineReport& last)
{
    bool interrupted = false;
    for (;;) {
        last = engine.report();
        if (show)
            show(last);
        if (generation && interrupted)
            return JobOutcome::Interrupted;
        if (!last.busy) {
            if (interrupted)
                return JobOutcome::Interrupted;
            const StatusCode done = generation ? StatusCode::Ready : StatusCode::Exported;
            return last.status == done ? JobOutcome::Done : JobOutcome::Failed;
        }

        if (!interrupted && pendingInterrupt() != 0) {
            interrupted = true;
            // A generation is cancelled; its worker is joined when the engine
            // goes. An export cannot be stopped halfway: it is left to finish so
            // that the file is either complete or not there at all.
            if (generation)
                engine.command("cancel", "1");
            continue;
        }
        engine.waitUntilIdle(kPollInterval);
    }
}

// The plug-in's message for a job that did not complete.
std::string failureText(const EngineReport& report)
{
    return report.message.empty() ? statusLineText(statusValue(report.status), "") : report.message;
}

bool asksForSuggestion(const RenderPlan& plan)
{
    return std::any_of(plan.settings.begin(), plan.settings.end(),
                       [](const ParameterSetting& setting) { return setting.automatic; });
}

// "key=9 (La), scale=2 (MENOR NATURAL)": the values now set for the
// parameters the user left to the suggestion.
std::string automaticValuesText(const RenderPlan& plan, const MorvaneEngine& engine)
{
    std::string text;
    for (uint32_t index : {static_cast<uint32_t>(kKey), static_cast<uint32_t>(kScale)}) {
        const bool automatic = std::any_of(plan.settings.begin(), plan.settings.end(),
                                           [&](const ParameterSetting& s) { return s.automatic && s.index == index; });
        if (!automatic)
            continue;
        const float value = engine.parameterValue(index);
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
        EngineReport analysing;
        analysing.status = StatusCode::Processing;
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

    MorvaneEngine engine;
    // As a host restoring a project: the program first, then the user's own values.
    engine.loadProgram(plan.program);
    for (const ParameterSetting& setting : plan.settings) {
        if (!setting.automatic)
            engine.setParameterValue(setting.index, setting.value);
        else if (suggestion.confidence > 0.0)
            engine.setParameterValue(setting.index, static_cast<float>(setting.index == kKey ? suggestion.best.key
                                                                                           : suggestion.best.scale));
    }
    if (asksForSuggestion(plan) && watch.keyChoice)
        watch.keyChoice(keyChoiceText(suggestion, automaticValuesText(plan, engine)));

    EngineReport report;
    engine.command("source", plan.input.c_str());
    engine.command("generate", "1");
    JobOutcome outcome = waitForJob(engine, true, watch.progress, report);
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
        engine.command(step.command, step.path.c_str());
        outcome = waitForJob(engine, false, watch.progress, report);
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
