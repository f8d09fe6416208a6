// The DSP side of Morvane Corlinde without any plug-in framework: the parameter
// store and the programs, the commands of a running session, the worker that
// renders and exports, the audition of the result, and a report of where all of
// it stands. The plug-in formats wrap it (MorvanePlugin.hpp); the command line
// and the tests drive it as it is.
//
// It owns three parts, one per meeting of threads: the state the threads share
// (plugin/SharedState.h, every cross-thread touch), the worker thread with its
// request desk (plugin/Worker.h), and the audition that the audio thread runs
// (plugin/Audition.h).
#pragma once

#include "model/Messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvane {

struct SharedState;
class Audition;
class Worker;
struct RenderHooks;

// Where the engine stands, read whole at one moment.
struct EngineReport {
    StatusCode status = StatusCode::AwaitingVoice;
    float progress = 0.0f; // percent of the running generation
    float position = 0.0f; // percent of the result played
    float duration = 0.0f; // seconds of the published result
    // The published result no longer matches the controls, or there is none:
    // it is neither played nor exported.
    bool dirty = true;
    bool playing = false;
    // A job waits or runs: what it comes to is still to be reported.
    bool busy = false;
    std::string message; // a warning about the result, or why a job failed
};

class MorvaneEngine {
public:
    // Every parameter at its default; starts the worker thread.
    MorvaneEngine();
    // For tests: `hooks` go to every generation, `whilePublishing` runs as a
    // finished generation is published (plugin/Worker.h).
    MorvaneEngine(const RenderHooks& hooks, std::function<void()> whilePublishing);
    // Stops the worker: a running generation is discarded at its next
    // cancellation point, a running export completes first.
    ~MorvaneEngine();
    MorvaneEngine(const MorvaneEngine&) = delete;
    MorvaneEngine& operator=(const MorvaneEngine&) = delete;

    // ---- The parameter store, from any thread. Inputs are clamped and
    // rounded as the table says; outputs and unknown indices are ignored; a
    // changed sound-shaping control makes the result stale and stops play.
    float parameterValue(uint32_t index) const;
    void setParameterValue(uint32_t index, float value);
    // Sets the program's values; an unknown program is ignored.
    void loadProgram(uint32_t index);

    // ---- Host's main thread.
    // The commands of a running session, from the editor and the command line;
    // never part of a stored project. Keys and values as the editor sends them:
    //   "source"   the path of the voice the user imported (GENERAR renders it)
    //   "generate" any non-empty text: render the voice with the controls now
    //   "export"   a WAV path for the mix; "stems" the path of a new stems folder
    //   "cancel"   stop the running generation
    //   "seek"     a fraction 0..1 of the result to move playback to
    // An empty or malformed value, or any other key, is ignored.
    void command(const char* key, const char* value);
    // The voice's path as a project, a preset or a host's own state write hands
    // it over: a new path is imported and rendered again in the background once
    // the restored controls have come in (a reopened project plays as it was
    // saved); the path in use is no change. A path longer than any the system
    // can open comes from a damaged project and is ignored.
    void restoreSource(const char* path);
    // The path of the voice in use: what a project stores.
    std::string sourcePath() const;

    EngineReport report() const;
    // The report as the "info" text the editor reads, and the published
    // result's waveform overview as the "wave" text (model/InfoText.h).
    std::string infoText() const;
    std::string waveText() const;
    // Waits until no job waits or runs, or `atMost` has passed; true when none does.
    bool waitUntilIdle(std::chrono::milliseconds atMost) const;

    // ---- Audio thread.
    // Before processing starts (no block runs meanwhile): playback restarts
    // from the beginning.
    void activate();
    // One block: pass-through, or the published result while the user listens.
    // `frames` samples of two input and two output channels (they may be the
    // same buffers) at `hostRate`.
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, double hostRate);
    // The parameters the engine changed by itself since the last call (bit i
    // for parameter i; in practice `play` switched off), which the host must be
    // told about. Called by whoever runs the blocks.
    uint64_t takeChangedParameters();

private:
    std::unique_ptr<SharedState> shared;
    std::unique_ptr<Audition> audition;
    std::unique_ptr<Worker> worker; // made last: it starts the thread
};

} // namespace morvane
