// The one thread that does every slow job (analysing and rendering a generation,
// writing the mix or the stems), and the desk where the host's main thread
// leaves requests for it. Every use of jobMutex is in this class.
#pragma once

#include "audio/ExportOptions.h"
#include "model/ParameterSnapshot.h"
#include "plugin/RestoreRegeneration.h"
#include "render/Cancellation.h"
#include "render/SourceAnalysis.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace morvane {

struct SharedState;

enum class JobKind { None, Generate, ExportMix, ExportStems };

// The worker's private copy of one request, filled under jobMutex.
struct JobRequest {
    JobKind kind = JobKind::None;
    std::string sourcePath;
    std::string exportPath;
    ParameterSnapshot snapshot = ParameterSnapshot::defaults();
    bool dropAnalysis = false;
    bool restored = false; // a reopened project's regeneration
    int32_t startCounter = 0;
    ExportOptions options;
};

class Worker {
public:
    // Starts the thread, as the last step. `hooks` go to every generation (the
    // tests watch the renderer's cancellation points through them);
    // `whilePublishing` runs as a finished generation is published, between
    // marking it fresh and the last look at the change counter (the tests change
    // a control exactly there).
    explicit Worker(SharedState& shared, RenderHooks hooks = RenderHooks(),
                    std::function<void()> whilePublishing = {});
    // Signals shutdown under the lock, cancels a running generation (it stops at
    // its next cancellation point and is discarded; a running export completes)
    // and joins the thread.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // ---- Host's main thread: the commands, the restored source and the reports.
    // Each holds jobMutex for its whole duration.
    void recordSource(const char* path);           // "source" imported by the user
    // "source" from a restored project, preset or host: a new path is imported
    // and rendered again in the background; the path in use already is no change.
    void recordRestoredSource(const char* path);
    void recordGenerate();                         // "generate"
    void recordExport(const char* path, bool asStems); // "export", "stems"
    void recordCancel();                           // "cancel"
    std::string infoText() const;                  // "info"
    std::string waveText() const;                  // "wave"
    std::string sourcePath() const;                // "source"

private:
    // ---- Worker thread.
    void loop();
    void waitForWork(std::unique_lock<std::mutex>& lock);
    void waitForRestoredControls(std::unique_lock<std::mutex>& lock);
    void storeSource(const char* path); // under jobMutex
    JobRequest takeRequest(); // under jobMutex
    void runGenerate(const JobRequest& request);
    void markFreshUnlessChanged(int32_t startCounter); // under jobMutex
    void runExport(const JobRequest& request);
    void failJob(const char* message);
    std::string buildInfoText() const; // under jobMutex

    SharedState& shared;
    const RenderHooks hooks;
    const std::function<void()> whilePublishing;
    // The analysis of the last imported file, kept between generations so that
    // changing controls alone does not analyse again. Worker thread only.
    std::unique_ptr<SourceAnalysis> analysisCache;
    RestoreSettle settle;
    std::thread thread;
};

} // namespace morvane
