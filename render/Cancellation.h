// The points where a generation looks at the user's cancel request, and the
// observer the tests use to press "cancel" at exactly one of them.
#pragma once

#include <atomic>
#include <functional>

namespace morvane {

enum class CancellationPoint {
    ControlsValidated,
    F0Done,
    EnvelopeDone,
    AnalysisReady,
    LayerStart,
};

struct RenderHooks {
    // Called just before the cancel flag is read; `layer` is the layer index at
    // LayerStart, -1 elsewhere. May run on any of the rendering threads.
    std::function<void(CancellationPoint point, int layer)> beforeCancellationCheck;
    // Threads that share the analysis and the layers; the result is the same
    // for any count.
    int threads = 2;
};

// Reads the cancel flag at a cancellation point; throws "Proceso cancelado." if set.
void cancellationPoint(const std::atomic<bool>& cancelFlag, const RenderHooks& hooks,
                       CancellationPoint point, int layer = -1);

// Throws "Proceso cancelado." if the flag is set (a plain atomic load).
void throwIfCancelled(const std::atomic<bool>& cancelFlag);

} // namespace morvane
