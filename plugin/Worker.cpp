// The worker: the commands leave a request under jobMutex and wake it; it takes
// one request at a time, runs it with no lock held, publishes a finished
// generation to the audio thread through the result hand-over, frees replaced
// results once the audio thread has let go of them, and turns every failure
// into a status and a message.
#include "plugin/Worker.h"

#include "model/Levels.h"
#include "plugin/ExportJob.h"
#include "plugin/SharedState.h"
#include "render/RenderGeneration.h"

#include <chrono>
#include <exception>
#include <stdexcept>

namespace morvane {

namespace {

// How soon the worker looks again at a replaced result that the audio thread
// was still reading: that block ends within milliseconds.
constexpr auto kRetiredRecheck = std::chrono::milliseconds(5);

// A reopened project's regeneration starts again at most this often when a
// control changes while it renders; after that a changing control (automation)
// leaves its result out of date, as for any generation.
constexpr int kRestoreRestarts = 3;

} // namespace

Worker::Worker(SharedState& shared, RenderHooks hooks, std::function<void()> whilePublishing)
    : shared(shared), hooks(std::move(hooks)), whilePublishing(std::move(whilePublishing))
{
    // Last: from here on the thread works on the shared state.
    thread = std::thread(&Worker::loop, this);
}

Worker::~Worker()
{
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        shutdownRequested = true;
        shared.cancelFlag.exchange(true);
    }
    jobCondition.notify_all();
    thread.join();
}

// ---- Host's main thread ----

void Worker::recordSource(const char* path)
{
    std::lock_guard<std::mutex> lock(jobMutex);
    // The user imported a voice: it renders when they press GENERAR.
    restoreRequested = false;
    storeSource(path);
    idleCondition.notify_all(); // a regeneration still to come is dropped
}

void Worker::recordRestoredSource(const char* path)
{
    std::lock_guard<std::mutex> lock(jobMutex);
    // The editor lets the framework keep the path it has just imported: no change.
    if (sourcePath == path)
        return;
    storeSource(path);
    if (sourcePath.empty())
        return;
    // The project sounded as it was saved: render it again, once its controls are in.
    restoreRequested = true;
    restoreRestartsLeft = kRestoreRestarts;
    shared.storeStatus(StatusCode::Generating);
    shared.progress.exchange(0.0f);
    statusMessage.clear();
    jobCondition.notify_one();
}

void Worker::storeSource(const char* path)
{
    shared.cancelFlag.exchange(true);
    sourceChanged = true;
    sourcePath = path;
    shared.storeStatus(StatusCode::Imported);
    shared.resultStale.exchange(true);
    shared.changeCounter.fetch_add(1);
    shared.stopPlayback();
    waveformText.clear();
    // A request already pending stays pending and will use the new path.
}

void Worker::recordGenerate()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    shared.cancelFlag.exchange(true); // stops a generation still running
    parameterSnapshot = shared.snapshot();
    generateRequested = true;
    restoreRequested = false;
    shared.resultStale.exchange(true);
    shared.storeStatus(StatusCode::Generating);
    shared.progress.exchange(0.0f);
    shared.stopPlayback();
    statusMessage.clear();
    jobCondition.notify_one();
}

void Worker::recordExport(const char* path, bool asStems)
{
    std::lock_guard<std::mutex> lock(jobMutex);
    exportPath = path;
    exportAsStems = asStems;
    // The output level and the room switch as they are now, whatever happens
    // to them before the worker gets there.
    exportOptions.gain = decibelsToGain(shared.parameterValues[kOutput].load());
    exportOptions.noRoom = shared.isParameterOn(kNoRoom);
    exportRequested = true;
    shared.storeStatus(StatusCode::Processing);
    statusMessage.clear();
    jobCondition.notify_one();
}

void Worker::recordCancel()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    shared.cancelFlag.exchange(true);
    generateRequested = false; // a generation not yet taken is dropped
    restoreRequested = false;
    shared.storeStatus(StatusCode::Cancelled);
    shared.resultStale.exchange(true);
    idleCondition.notify_all(); // with no job running, nothing is on its way any more
}

EngineReport Worker::report() const
{
    std::lock_guard<std::mutex> lock(jobMutex);
    EngineReport report;
    report.status = static_cast<StatusCode>(shared.status.load());
    report.progress = 100.0f * shared.progress.load();
    report.position = shared.parameterValues[kPosition].load();
    report.duration = shared.parameterValues[kDuration].load();
    report.dirty = shared.resultStale.load();
    report.playing = shared.isParameterOn(kPlay);
    report.busy = busy();
    report.message = statusMessage;
    return report;
}

std::string Worker::waveText() const
{
    std::lock_guard<std::mutex> lock(jobMutex);
    return waveformText;
}

std::string Worker::currentSource() const
{
    std::lock_guard<std::mutex> lock(jobMutex);
    return sourcePath;
}

bool Worker::waitUntilIdle(std::chrono::milliseconds atMost) const
{
    std::unique_lock<std::mutex> lock(jobMutex);
    return idleCondition.wait_for(lock, atMost, [this] { return !busy(); });
}

bool Worker::busy() const
{
    return jobRunning || generateRequested || exportRequested || restoreRequested;
}

// ---- Worker thread ----

void Worker::loop()
{
    for (;;) {
        JobRequest request;
        {
            std::unique_lock<std::mutex> lock(jobMutex);
            waitForWork(lock);
            if (shutdownRequested)
                return;
            request = takeRequest(); // none when it only woke to free a result
        }

        shared.results.releaseRetired();
        if (request.kind == JobKind::None)
            continue;

        try {
            if (request.kind == JobKind::Generate)
                runGenerate(request);
            else
                runExport(request);
        } catch (const std::exception& error) {
            failJob(error.what());
        } catch (...) {
            failJob(nullptr);
        }
        {
            // The job's status and message are in: whoever waits for it may look.
            std::lock_guard<std::mutex> lock(jobMutex);
            jobRunning = false;
        }
        idleCondition.notify_all();
        shared.results.releaseRetired();
    }
}

// Sleeps until a request or shutdown arrives. Only while a replaced result is
// still held (the audio thread was reading it) does it wake on its own, to free
// that result once the block has ended; at rest it never wakes.
void Worker::waitForWork(std::unique_lock<std::mutex>& lock)
{
    const auto hasWork = [this] {
        return shutdownRequested || generateRequested || exportRequested || restoreRequested;
    };
    if (shared.results.holdsRetired())
        jobCondition.wait_for(lock, kRetiredRecheck, hasWork);
    else
        jobCondition.wait(lock, hasWork);
    waitForRestoredControls(lock);
}

// A reopened project renders once its controls have come in; a user's
// generation, a cancel and shutdown do not wait for that.
void Worker::waitForRestoredControls(std::unique_lock<std::mutex>& lock)
{
    const auto stopWaiting = [this] {
        return shutdownRequested || generateRequested || !restoreRequested;
    };
    while (!stopWaiting()) {
        const auto now = RestoreSettle::Clock::now();
        if (!settle.waiting())
            settle.begin(shared.changeCounter.load(), now);
        else if (settle.settled(shared.changeCounter.load(), now))
            return;
        jobCondition.wait_until(lock, settle.nextLook(), stopWaiting);
    }
    settle.end();
}

// A generation goes before an export pending at the same time; the export
// stays requested and then writes the new result.
JobRequest Worker::takeRequest()
{
    JobRequest request;
    if (generateRequested) {
        generateRequested = false;
        shared.cancelFlag.exchange(false);
        request.kind = JobKind::Generate;
        request.sourcePath = sourcePath;
        request.snapshot = parameterSnapshot;
        request.dropAnalysis = sourceChanged;
        sourceChanged = false;
        request.startCounter = shared.changeCounter.load();
    } else if (restoreRequested) {
        // As "generate" does, with the controls as they stand now that they have settled.
        restoreRequested = false;
        settle.end();
        shared.cancelFlag.exchange(false);
        request.kind = JobKind::Generate;
        request.restored = true;
        request.sourcePath = sourcePath;
        request.snapshot = shared.snapshot();
        request.dropAnalysis = sourceChanged;
        sourceChanged = false;
        request.startCounter = shared.changeCounter.load();
        shared.progress.exchange(0.0f);
    } else if (exportRequested) {
        exportRequested = false;
        request.kind = exportAsStems ? JobKind::ExportStems : JobKind::ExportMix;
        request.exportPath = exportPath;
        request.sourcePath = sourcePath;
        request.options = exportOptions;
    }
    jobRunning = request.kind != JobKind::None;
    return request;
}

void Worker::runGenerate(const JobRequest& request)
{
    shared.storeStatus(StatusCode::Generating);
    if (request.restored && !storedVoiceReachable(request.sourcePath))
        throw std::runtime_error(msg::kStoredVoiceMissing + request.sourcePath);
    if (request.dropAnalysis)
        analysisCache.reset();

    auto result = std::make_unique<RenderResult>(renderGeneration(
        analysisCache, request.sourcePath, request.snapshot, shared.progress, shared.cancelFlag, hooks));

    std::lock_guard<std::mutex> lock(jobMutex);
    // Discarded: the command that interrupted it has set the status. The result
    // is freed after the lock is released.
    if (shutdownRequested || shared.cancelFlag.load())
        return;
    // The host was still handing the reopened project's controls over: render
    // again with them, so that the project sounds as it was saved.
    if (request.restored && shared.changeCounter.load() != request.startCounter
        && restoreRestartsLeft > 0) {
        --restoreRestartsLeft;
        restoreRequested = true;
        return;
    }
    waveformText = result->waveformText;
    statusMessage = result->warning;
    const double seconds = static_cast<double>(result->mix.frameCount()) / result->mix.sampleRate;
    shared.parameterValues[kDuration].exchange(static_cast<float>(seconds));
    shared.parameterValues[kPosition].exchange(0.0f);
    shared.results.publish(std::move(result));
    markFreshUnlessChanged(request.startCounter);
    shared.stopPlayback();
    shared.storeStatus(StatusCode::Ready);
}

// The result is stale if a sound-shaping control changed after the request was
// taken. A control change (host threads, no lock) counts first and then sets the
// stale mark, so the mark is cleared before the count is read: a change that
// lands anywhere in between is seen by the read or sets the mark again after it.
void Worker::markFreshUnlessChanged(int32_t startCounter)
{
    if (shared.changeCounter.load() != startCounter) {
        shared.resultStale.exchange(true);
        return;
    }
    shared.resultStale.exchange(false);
    if (whilePublishing)
        whilePublishing();
    if (shared.changeCounter.load() != startCounter)
        shared.resultStale.exchange(true);
}

void Worker::runExport(const JobRequest& request)
{
    runExportJob(shared.results.current(), shared.resultStale.load(), request.exportPath,
                 request.sourcePath, request.options, request.kind == JobKind::ExportStems);
    shared.storeStatus(StatusCode::Exported);
}

void Worker::failJob(const char* message)
{
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        statusMessage = message != nullptr ? message : msg::kInternalError;
    }
    const bool cancelled = message != nullptr && shared.cancelFlag.load();
    shared.storeStatus(cancelled ? StatusCode::Cancelled : StatusCode::Failed);
}

} // namespace morvane
