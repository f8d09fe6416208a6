#include "cli/RenderJob.h"

#include "cli/Interrupt.h"
#include "cli/OfflineHost.h"

#include "model/Messages.h"

namespace morvane::cli {

namespace {

// The plug-in's message for a job that did not complete.
std::string failureText(const InfoReport& report)
{
    return report.message.empty() ? statusLineText(report.status, "") : report.message;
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

    OfflineHost host;
    // As a host restoring a project: the program first, then the user's own values.
    host.loadProgram(plan.program);
    for (const ParameterSetting& setting : plan.settings)
        host.setParameter(setting.index, setting.value);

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
