// The worker thread: takes one request at a time under jobMutex, runs it with no
// lock held, hands finished results to the audio thread without locks, frees the
// replaced ones once the audio thread has let go of them, and turns every failure
// into a status and a message.
#include "plugin/MorvanePlugin.hpp"

#include "plugin/ExportJob.h"
#include "render/RenderGeneration.h"
#include "render/SourceAnalysis.h"

#include <chrono>
#include <exception>
#include <stdexcept>

START_NAMESPACE_DISTRHO

using namespace morvane;

MorvanePlugin::~MorvanePlugin()
{
    shutdownRequested.exchange(true);
    cancelFlag.exchange(true);
    jobCondition.notify_all(); // a missed wake-up is bounded by the 100 ms deadline
    if (workerThread.joinable())
        workerThread.join();
    delete currentResult.exchange(nullptr);
    retiredResults.clear();
    analysisCache.reset();
}

void MorvanePlugin::workerLoop()
{
    while (!shutdownRequested.load()) {
        JobRequest request;
        {
            std::unique_lock<std::mutex> lock(jobMutex);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            jobCondition.wait_until(lock, deadline, [this] {
                return shutdownRequested.load() || generateRequested || exportRequested;
            });
            if (shutdownRequested.load())
                return;
            if (generateRequested) {
                generateRequested = false;
                cancelFlag.exchange(false);
                request.kind = JobKind::Generate;
                request.sourcePath = sourcePath;
                request.snapshot = parameterSnapshot;
                request.dropAnalysis = sourceChanged;
                sourceChanged = false;
                request.startCounter = changeCounter.load();
            } else if (exportRequested) {
                exportRequested = false;
                request.kind = exportAsStems ? JobKind::ExportStems : JobKind::ExportMix;
                request.exportPath = exportPath;
                request.sourcePath = sourcePath;
                request.gain = exportGain;
                request.noRoom = exportNoRoom;
            }
        }

        releaseRetiredResults();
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
        releaseRetiredResults();
    }
}

void MorvanePlugin::runGenerate(const JobRequest& request)
{
    storeStatus(StatusCode::Generating);
    if (request.dropAnalysis)
        analysisCache.reset();

    auto result = std::make_unique<RenderResult>(
        renderGeneration(analysisCache, request.sourcePath, request.snapshot, progress, cancelFlag));

    std::unique_lock<std::mutex> lock(jobMutex);
    if (shutdownRequested.load() || cancelFlag.load()) {
        lock.unlock();
        return; // discarded: the command that interrupted it has set the status
    }
    waveformText = result->waveformText;
    statusMessage = result->warning;
    const double frames = static_cast<double>(result->mix.samples.size() / 2);
    const double seconds = result->mix.sampleRate > 0 ? frames / result->mix.sampleRate : 0.0;
    parameterValues[kDuration].exchange(static_cast<float>(seconds));
    parameterValues[kPosition].exchange(0.0f);
    if (RenderResult* previous = currentResult.exchange(result.release()))
        retiredResults.emplace_back(previous);
    resultStale.exchange(changeCounter.load() != request.startCounter);
    stopPlayback();
    storeStatus(StatusCode::Ready);
}

void MorvanePlugin::runExport(const JobRequest& request)
{
    // Only this thread replaces the published result, so it cannot go away here.
    const RenderResult* result = currentResult.load();
    runExportJob(result, resultStale.load(), request.exportPath, request.sourcePath, request.gain,
                 request.noRoom, request.kind == JobKind::ExportStems);
    storeStatus(StatusCode::Exported);
}

void MorvanePlugin::failJob(const char* message)
{
    {
        std::lock_guard<std::mutex> lock(jobMutex);
        statusMessage = message != nullptr ? message : msg::kInternalError;
    }
    const bool cancelled = message != nullptr && cancelFlag.load();
    storeStatus(cancelled ? StatusCode::Cancelled : StatusCode::Failed);
}

// A retired result is freed only once the audio thread is not reading it.
void MorvanePlugin::releaseRetiredResults()
{
    for (auto it = retiredResults.begin(); it != retiredResults.end();) {
        if (it->get() != resultInUse.load())
            it = retiredResults.erase(it);
        else
            ++it;
    }
}

END_NAMESPACE_DISTRHO
