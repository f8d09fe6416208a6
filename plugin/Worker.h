// The one thread that does every slow job (analysing and rendering a generation,
// writing the mix or the stems), and the desk where the host's main thread
// leaves requests for it. The desk is private to this class, so every use of
// jobMutex is here.
#pragma once

#include "audio/ExportOptions.h"
#include "model/ParameterSnapshot.h"
#include "plugin/MorvaneEngine.h"
#include "plugin/RestoreRegeneration.h"
#include "render/Cancellation.h"
#include "render/SourceAnalysis.h"

#include <chrono>
#include <condition_variable>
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
    EngineReport report() const;
    std::string waveText() const;                  // "wave"
    std::string currentSource() const;             // "source"
    // Waits until no request waits and no job runs, or `atMost` has passed;
    // true when none does. Woken as each job ends.
    bool waitUntilIdle(std::chrono::milliseconds atMost) const;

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
    bool busy() const; // under jobMutex

    SharedState& shared;
    const RenderHooks hooks;
    const std::function<void()> whilePublishing;
    // The analysis of the last imported file, kept between generations so that
    // changing controls alone does not analyse again. Worker thread only.
    std::unique_ptr<SourceAnalysis> analysisCache;
    RestoreSettle settle;

    // ---- The request desk: what the commands leave and the worker takes, and
    // the texts it reports back. Guarded by jobMutex, which is held only to copy
    // these, never while rendering, writing files or freeing results, and never
    // by the audio thread.
    mutable std::mutex jobMutex;
    std::condition_variable jobCondition;          // the worker waits on it
    mutable std::condition_variable idleCondition; // waitUntilIdle waits on it
    bool shutdownRequested = false;
    bool jobRunning = false;
    std::string sourcePath;    // the imported voice
    std::string exportPath;    // target of the pending export
    std::string statusMessage; // a warning about the result, or why a job failed
    std::string waveformText;  // the "wave" report
    bool generateRequested = false;
    // A reopened project's voice to render again once its controls have come in
    // (plugin/RestoreRegeneration.h): set by a restored "source", dropped by
    // "generate", "cancel" and an imported "source".
    bool restoreRequested = false;
    // How many more times that regeneration starts again because a control
    // changed while it rendered (the host still handing the project over).
    int restoreRestartsLeft = 0;
    bool exportRequested = false;
    bool exportAsStems = false;
    bool sourceChanged = true;   // the next generation drops the cached analysis
    ExportOptions exportOptions; // captured by the export command
    ParameterSnapshot parameterSnapshot = ParameterSnapshot::defaults();

    std::thread thread;
};

} // namespace morvane
