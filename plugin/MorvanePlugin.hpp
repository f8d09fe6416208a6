// The DSP side of Morvane Corlinde: the object the host creates. It keeps the
// parameters, answers the named-state commands, plays the published result in
// the audio callback and owns the one worker thread that does every slow job.
//
// Threads meet in few places, all listed here: the atomics below, and the
// request fields guarded by jobMutex (see Commands.cpp and Worker.cpp).
#pragma once

#include "DistrhoPlugin.hpp"

#include "model/Messages.h"
#include "model/ParameterSnapshot.h"
#include "model/ParameterTable.h"
#include "model/RenderResult.h"
#include "plugin/Audition.h"
#include "plugin/Worker.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace morvane {
struct SourceAnalysis;
}

START_NAMESPACE_DISTRHO

class MorvanePlugin : public Plugin {
public:
    MorvanePlugin();
    ~MorvanePlugin() override;

    // The editor polls these through direct access; each returns a copy made under jobMutex.
    std::string getInfoText() const;
    std::string getWaveText() const;

protected:
    // Identity, read by the host once after creation.
    const char* getName() const override;
    const char* getLabel() const override;
    const char* getDescription() const override;
    const char* getMaker() const override;
    const char* getHomePage() const override;
    const char* getLicense() const override;
    uint32_t getVersion() const override;
    int64_t getUniqueId() const override;

    // Descriptor callbacks, called once after construction.
    void initAudioPort(bool input, uint32_t index, AudioPort& port) override;
    void initParameter(uint32_t index, Parameter& parameter) override;
    void initProgramName(uint32_t index, String& programName) override;
    void initState(uint32_t index, State& state) override;

    // Parameter store: host automation, editor edits, programs and project restore.
    float getParameterValue(uint32_t index) const override;
    void setParameterValue(uint32_t index, float value) override;
    void loadProgram(uint32_t index) override;

    // Named states: the editor's commands and the "info" / "wave" reports.
    String getState(const char* key) const override;
    void setState(const char* key, const char* value) override;

    // Called before processing starts: playback restarts from the beginning.
    void activate() override;

    // The audio callback: pass-through or audition of the published result.
    void run(const float** inputs, float** outputs, uint32_t frames) override;

private:
    void storeStatus(morvane::StatusCode code) { status.exchange(static_cast<int32_t>(code)); }
    void stopPlayback(); // play off, reported to the host at the next block
    std::string buildInfoText() const;
    void reportPluginChanges();

    void workerLoop();
    void runGenerate(const morvane::JobRequest& request);
    void runExport(const morvane::JobRequest& request);
    void releaseRetiredResults();
    void failJob(const char* message);

    std::atomic<uint64_t> changedParameterMask{0};
    std::atomic<float> parameterValues[morvane::kParameterCount];
    std::atomic<bool> shutdownRequested{false};
    std::atomic<bool> cancelFlag{false};
    std::atomic<bool> resultStale{true};
    std::atomic<morvane::RenderResult*> currentResult{nullptr};
    std::atomic<morvane::RenderResult*> resultInUse{nullptr};
    std::list<std::unique_ptr<morvane::RenderResult>> retiredResults; // worker only
    std::atomic<float> seekRequest{-1.0f};
    std::thread workerThread;

    mutable std::mutex jobMutex;
    std::condition_variable jobCondition;
    // Guarded by jobMutex.
    std::string sourcePath;
    std::string exportPath;
    std::string statusMessage;
    std::string waveformText;
    bool generateRequested = false;
    bool exportRequested = false;
    bool exportAsStems = false;
    bool sourceChanged = true;
    float exportGain = 1.0f;
    bool exportNoRoom = false;
    morvane::ParameterSnapshot parameterSnapshot = morvane::ParameterSnapshot::defaults();

    uint32_t channelCount = 2;
    std::atomic<int32_t> changeCounter{0};
    std::unique_ptr<morvane::SourceAnalysis> analysisCache; // worker only
    std::atomic<float> progress{0.0f};
    std::atomic<int32_t> status{static_cast<int32_t>(morvane::StatusCode::AwaitingVoice)};
    morvane::AuditionState audition; // audio thread only

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvanePlugin)
};

END_NAMESPACE_DISTRHO
