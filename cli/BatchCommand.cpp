/*
 * Renders many inputs with shared settings on a small pool of threads, then prints one result line
 * per input. runBatch first refuses clashing paths and prepares the output folder; workers then
 * draw input indexes from a shared atomic counter and store each result in that input's own slot.
 * Progress goes to stderr while jobs run, and the summary is printed after the threads have
 * joined. A failed input does not stop the others, but an interrupt stops new ones from starting.
 */
#include "cli/BatchCommand.h"

#include "cli/BatchProgress.h"
#include "cli/CliMessages.h"
#include "cli/ExportName.h"
#include "cli/FieldText.h"
#include "cli/Interrupt.h"
#include "cli/RenderJob.h"

#include "audio/WavWriter.h"
#include "model/Messages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <thread>

#include <sys/stat.h>

namespace morvane::cli {

namespace {

// batchCollision and runOne both take their paths from here, so the paths checked are the paths
// rendered. A new kind of output belongs here, or it would escape the collision check.
std::vector<ExportStep> batchSteps(const RenderOptions& options, const std::string& input)
{
    std::vector<ExportStep> steps = {{"export", batchMixPath(options.outDir, input)}};
    if (options.batchStems)
        steps.push_back({"stems", batchStemsPath(options.outDir, input)});
    return steps;
}

// The output folder, made when missing (owner only, like a stems folder).
bool makeOutDir(const std::string& folder)
{
    // mkdir creates just the last component, so a missing parent makes this fail.
    if (::mkdir(folder.c_str(), 0700) == 0)
        return true;
    struct stat status {};
    // EEXIST alone is not enough, since a plain file may hold the name. errno is tested before
    // stat, which could overwrite it. stat follows links, so a link to a folder is accepted.
    return errno == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One input's job on a batch thread; nothing it throws escapes the thread.
JobReport runOne(const RenderOptions& options, size_t i, BatchProgress& progress)
{
    // The callbacks capture by reference and tag each report with index i, which tells concurrent
    // jobs apart in the shared progress display.
    const std::string& input = options.inputs[i];
    JobWatch watch;
    watch.progress = [&](const EngineReport& report) { progress.show(i, report); };
    watch.warning = [&](const std::string& text) { progress.note(i, text, true); };
    watch.keyChoice = [&](const std::string& text) { progress.note(i, text, false); };
    try {
        return runRenderJob({input, options.program, options.settings, batchSteps(options, input)}, watch);
    } catch (const std::exception& error) {
        return {JobEnd::Failed, error.what(), {}};
    } catch (...) {
        return {JobEnd::Failed, msg::kInternalError, {}};
    }
}

// The input's last word: "ok", why it failed, or that it was stopped.
std::string outcomeText(const JobReport& job)
{
    return job.end == JobEnd::Done ? cli_text::kDone
        : job.end == JobEnd::Failed ? job.message : cli_text::kInterrupted;
}

// One record per input, whatever bytes its name or paths hold.
std::string summaryLine(const std::string& input, const JobReport& job)
{
    // Fields are escaped one by one before joining, so the tabs added here remain the separators.
    std::string line = fieldText(input) + "\t" + fieldText(outcomeText(job));
    for (const std::string& path : job.written)
        line += "\t" + fieldText(path);
    return line;
}

} // namespace

std::string batchCollision(const RenderOptions& options)
{
    std::map<std::string, size_t> owner;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        for (const ExportStep& step : batchSteps(options, options.inputs[i])) {
            // emplace fails when the path is already taken, as when a/voice.wav and b/voice.wav
            // both map to voice-morvane.wav in the one folder.
            if (!owner.emplace(step.path, i).second)
                return std::string(cli_text::kBatchSameOutput) + " " + fieldText(step.path);
            // Each output is compared with every input, not just its own, because another job may
            // still have to read that file.
            for (const std::string& input : options.inputs)
                if (isSameFile(step.path, input))
                    return std::string(cli_text::kBatchOutputIsInput) + " " + fieldText(step.path);
        }
    }
    return std::string();
}

// hardware_concurrency may return 0 when the count is unknown; that and a single core both halve
// to 0 and are raised to 1. Eight gives 4.
unsigned defaultJobs() { return std::max(1u, std::thread::hardware_concurrency() / 2); }

int runBatch(const RenderOptions& options)
{
    // Checked before the folder is made, so a refused batch leaves nothing on disk.
    const std::string collision = batchCollision(options);
    if (!collision.empty()) {
        std::fprintf(stderr, "morvane-render: %s\n", collision.c_str());
        return kExitUsage;
    }
    if (!makeOutDir(options.outDir)) {
        std::fprintf(stderr, "%s %s\n", cli_text::kOutDirCannotCreate, fieldText(options.outDir).c_str());
        return kExitFailure;
    }

    const size_t count = options.inputs.size();
    // Zero in options.jobs selects the default. The count caps it: 3 inputs with 8 jobs asked use
    // 3 workers.
    const size_t jobs = std::min<size_t>(count, options.jobs != 0 ? options.jobs : defaultJobs());
    const ProgressMode mode = progressModeFor(options.quiet, stderr);
    BatchProgress progress(mode, stderr, options.inputs,
                           mode == ProgressMode::Terminal ? BatchProgress::sizeOf(stderr) : TerminalSize{});

    // Inputs are handed out in order; after Ctrl-C none is started.
    std::vector<JobReport> reports(count, JobReport{JobEnd::Interrupted, "", {}});
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The interrupt is tested before an index is taken. fetch_add gives each worker a
        // different i, so slots in reports need no lock, and the vector must not be resized
        // meanwhile. Indexes never taken keep their initial Interrupted report.
        for (size_t i; pendingInterrupt() == 0 && (i = next.fetch_add(1)) < count;) {
            reports[i] = runOne(options, i, progress);
            progress.settle(i, outcomeText(reports[i]));
        }
    };
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread is a worker too: 4 jobs mean 3 extra
    // threads.
    for (size_t t = 1; t < jobs; ++t)
        threads.emplace_back(worker);
    worker();
    // Joining makes every report complete before it is read below, and keeps the locals captured
    // by the workers alive until they finish.
    for (std::thread& thread : threads)
        thread.join();
    progress.finish();

    bool failed = false;
    // Lines follow the order of the inputs, not the order in which jobs ended.
    for (size_t i = 0; i < count; ++i) {
        std::printf("%s\n", summaryLine(options.inputs[i], reports[i]).c_str());
        failed = failed || reports[i].end == JobEnd::Failed;
    }
    // An interrupt decides the exit status even when some input also failed.
    if (pendingInterrupt() != 0) {
        std::fprintf(stderr, "%s\n", cli_text::kInterrupted);
        return interruptedExitStatus();
    }
    return failed ? kExitFailure : kExitOk;
}

} // namespace morvane::cli
