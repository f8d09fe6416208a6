// What more than one thread of the DSP side touches without a lock, in one
// place. Three threads meet: the host's main thread (commands, reports,
// programs, project save and restore), the host's audio thread (the audio
// callback and automation; setParameterValue may come from either host thread)
// and the worker thread. They meet in three ways:
//  - the atomics here, written by exchange, readable from any thread; the audio
//    thread touches nothing else but the result hand-over;
//  - the result hand-over here, the lock-free road of finished results from
//    the worker to the audio thread;
//  - the request desk under jobMutex, which the commands fill and the worker
//    takes, with the two report texts the worker writes back: private to the
//    worker (plugin/Worker.h), never reached by the audio thread.
#pragma once

#include "model/Messages.h"
#include "model/ParameterSnapshot.h"
#include "model/ParameterTable.h"
#include "plugin/ResultHandOver.h"

#include <atomic>
#include <cstdint>

namespace morvane {

// The seek request when none is pending.
inline constexpr float kNoSeek = -1.0f;

struct SharedState {
    SharedState();

    // The parameter store, from any thread. Outputs read through their members
    // (progress, status, dirty) or their cells; inputs are clamped and rounded,
    // and a changed sound-shaping control makes the result stale and stops play.
    float parameterValue(uint32_t index) const;
    void setParameterValue(uint32_t index, float value);
    bool isParameterOn(uint32_t index) const { return parameterValues[index].load() > kSwitchOnAbove; }

    // `play` off, reported to the host by the audio callback's next drain.
    void stopPlayback();
    // The current value of every parameter, in table order.
    ParameterSnapshot snapshot() const;
    void storeStatus(StatusCode code) { status.exchange(static_cast<int32_t>(code)); }

    // ---- Atomics ----
    // Inputs: written by the host threads. Outputs: the peaks by the audio
    // thread; `position` and `duration` by the audio thread and by the worker
    // when it publishes; `play` switched off by any of the three.
    std::atomic<float> parameterValues[kParameterCount];
    // Bit i: parameter i was changed by the plug-in itself. Set by any thread
    // (only bit kPlay in practice), drained by the audio thread.
    std::atomic<uint64_t> changedParameterMask{0};
    // Set by "cancel", "source", "generate" and shutdown; cleared by the worker
    // when it takes a generation; read by the renderer at its cancellation points.
    std::atomic<bool> cancelFlag{false};
    // The published result no longer matches the settings ("dirty"). Set by the
    // host threads; written by the worker when it publishes; read by the audio
    // thread and the export job.
    std::atomic<bool> resultStale{true};
    // Counts result-affecting changes (host threads); the worker compares it
    // before and after a generation.
    std::atomic<int32_t> changeCounter{0};
    // Fraction 0..1 of the running generation: reset by "generate", raised by
    // the renderer on the worker thread.
    std::atomic<float> progress{0.0f};
    // The current StatusCode: written by the commands and the worker.
    std::atomic<int32_t> status{static_cast<int32_t>(StatusCode::AwaitingVoice)};
    // Fraction 0..1 to move the playhead to, or kNoSeek: written by "seek",
    // consumed by the audio thread.
    std::atomic<float> seekRequest{kNoSeek};

    // ---- Result hand-over: worker to audio thread ----
    ResultHandOver results;
};

} // namespace morvane
