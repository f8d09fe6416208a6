#include "render/RenderGeneration.h"

#include "model/Messages.h"
#include "render/AnalyzeSource.h"
#include "render/LayerPitch.h"
#include "render/LayerPlan.h"
#include "render/LayerSynthesis.h"
#include "render/ResultAssembly.h"
#include "render/Room.h"
#include "render/SideBySide.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace morvane {

namespace {

constexpr float kProgressControlsValidated = 0.01f;
constexpr float kProgressAnalysisReady = 0.32f;
constexpr double kLayerProgressSpan = 0.55;

// Harmonies follow the sung melody: with fewer than one voiced frame in
// kNoMelodyFraction there is none to follow, with fewer than one in
// kWeakMelodyFraction the result carries a warning.
constexpr int kNoMelodyFraction = 20;
constexpr int kWeakMelodyFraction = 2;

float layerDoneProgress(int i, int n)
{
    return static_cast<float>(0.32 + kLayerProgressSpan * (i + 1) / n);
}

void renderLayerInto(const SourceAnalysis& analysis, const LayerPlan& plan, const LayerSpec& layer,
                     LayerWorkspace& workspace)
{
    layerF0(analysis, plan, layer, workspace.f0.data());
    renderLayerSignal(analysis, plan, layer, workspace);
}

void renderLayersInOrder(const SourceAnalysis& analysis, const LayerPlan& plan, GroupBuses& buses,
                         std::atomic<float>& progress, const std::atomic<bool>& cancelFlag,
                         const RenderHooks& hooks, LayerWorkspace& workspace)
{
    buses.allocate(outputLength(analysis));
    workspace.prepare(analysis);
    for (const LayerSpec& layer : plan.layers) {
        cancellationPoint(cancelFlag, hooks, CancellationPoint::LayerStart, layer.index);
        renderLayerInto(analysis, plan, layer, workspace);
        addLayerToBuses(layer, workspace.placed.data(), buses);
        progress.exchange(layerDoneProgress(layer.index, plan.layerCount));
    }
}

// Layers rendered on several threads at once and committed to the buses strictly
// in index order, so the sums (and every bit of the result) are those of the
// sequential order. The start of every layer is a cancellation point as it is
// sequentially: each thread checks before it begins a layer, and the committing
// thread checks again where the next layer would have started in sequence.
// The second thread sets up the buses while the first renders layer 0, and the
// first thread to run out of layers runs `whenIdle` while the other finishes.
template <class WhenIdle>
void renderLayersInParallel(const SourceAnalysis& analysis, const LayerPlan& plan, GroupBuses& buses,
                            std::atomic<float>& progress, const std::atomic<bool>& cancelFlag,
                            const RenderHooks& hooks, std::vector<LayerWorkspace>& workspaces,
                            WhenIdle whenIdle)
{
    const int threadCount = static_cast<int>(workspaces.size());
    const int n = plan.layerCount;
    std::atomic<int> nextLayer{0};
    std::mutex commitMutex;
    std::condition_variable commitTurn;
    int committed = 0;
    bool busesReady = false;
    bool stopped = false;
    std::atomic<bool> idleWorkTaken{false};
    std::exception_ptr firstError;
    int firstErrorLayer = INT_MAX;

    auto fail = [&](int layer, std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(commitMutex);
        if (layer < firstErrorLayer) {
            firstErrorLayer = layer;
            firstError = error;
        }
        stopped = true;
        commitTurn.notify_all();
    };

    // Each thread prepares its own workspace, so the memory is set up on both
    // cores at once.
    auto work = [&](LayerWorkspace& workspace, bool preparesBuses) {
        int i = -1;
        try {
            workspace.prepare(analysis);
            if (preparesBuses) {
                buses.allocate(outputLength(analysis));
                std::lock_guard<std::mutex> lock(commitMutex);
                busesReady = true;
                commitTurn.notify_all();
            }
            for (;;) {
                i = nextLayer.fetch_add(1);
                if (i >= n) {
                    if (!idleWorkTaken.exchange(true))
                        whenIdle();
                    return;
                }
                {
                    std::lock_guard<std::mutex> lock(commitMutex);
                    if (stopped)
                        return;
                }
                const LayerSpec& layer = plan.layers[static_cast<size_t>(i)];
                cancellationPoint(cancelFlag, hooks, CancellationPoint::LayerStart, i);
                renderLayerInto(analysis, plan, layer, workspace);
                {
                    std::unique_lock<std::mutex> lock(commitMutex);
                    commitTurn.wait(lock, [&] { return (committed == i && busesReady) || stopped; });
                    if (stopped)
                        return;
                }
                // Only the thread whose turn it is touches the buses.
                addLayerToBuses(layer, workspace.placed.data(), buses);
                progress.exchange(layerDoneProgress(i, n));
                if (i + 1 < n)
                    throwIfCancelled(cancelFlag);
                std::lock_guard<std::mutex> lock(commitMutex);
                ++committed;
                commitTurn.notify_all();
            }
        } catch (...) {
            fail(i < 0 ? 0 : i, std::current_exception());
        }
    };

    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < threadCount; ++t)
            helpers.emplace_back(work, std::ref(workspaces[static_cast<size_t>(t)]), t == 1);
    } catch (...) {
        fail(0, std::current_exception());
    }
    work(workspaces[0], false);
    for (std::thread& helper : helpers)
        helper.join();
    if (firstError)
        std::rethrow_exception(firstError);
}

// All seven result buffers silent, at the analysis rate, 2 * length values.
void prepareResultBuffers(RenderResult& result, int sampleRate, size_t length)
{
    for (StereoBuffer* buffer : {&result.mix, &result.original, &result.lowGroup, &result.midGroup,
                                 &result.highGroup, &result.ambience, &result.compareOriginal}) {
        buffer->sampleRate = sampleRate;
        buffer->samples.assign(2 * length, 0.0f);
    }
}

bool asksForHarmony(const LayerPlan& plan, double harmony)
{
    return plan.scale > 0.0 && harmony > 0.0;
}

} // namespace

void validateControls(ParameterSnapshot& snapshot)
{
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const float value = snapshot[i];
        if (!std::isfinite(value))
            throw std::runtime_error(msg::kInvalidControl);
        snapshot[i] = std::max(std::min(value, kParameterTable[i].maximum), kParameterTable[i].minimum);
    }
}

RenderResult renderGeneration(std::unique_ptr<SourceAnalysis>& cacheSlot, const std::string& sourcePath,
                              ParameterSnapshot snapshot, std::atomic<float>& progress,
                              const std::atomic<bool>& cancelFlag, const RenderHooks& hooks)
{
    validateControls(snapshot);
    progress.exchange(kProgressControlsValidated);
    cancellationPoint(cancelFlag, hooks, CancellationPoint::ControlsValidated);

    const LayerPlan plan = planLayers(snapshot);
    std::vector<LayerWorkspace> workspaces(static_cast<size_t>(std::clamp(hooks.threads, 1, plan.layerCount)));
    GroupBuses buses;

    // Changing only controls re-uses the analysis of the same path; the worker
    // empties the slot after a new import.
    if (!cacheSlot || cacheSlot->path != sourcePath) {
        StereoBuffer source = readSourceAtAnalysisRate(sourcePath);
        const int rate = source.sampleRate;
        const size_t frames = source.frameCount();
        // While the first core tracks the pitch, the second also sets up the
        // memory the layers will need.
        runSideBySide(
            workspaces.size() > 1,
            [&] {
                if (frames == 0)
                    return;
                const AnalysisShape shape = analysisShape(rate, frames);
                const size_t length = outputLength(frames, rate);
                for (LayerWorkspace& workspace : workspaces)
                    workspace.prepare(shape.f0Length, shape.fftSize, length);
                buses.allocate(length);
            },
            [&] {
                cacheSlot = analyzeStereo(sourcePath, rate, std::move(source.samples), progress, cancelFlag, hooks);
            });
    }
    progress.exchange(kProgressAnalysisReady);
    cancellationPoint(cancelFlag, hooks, CancellationPoint::AnalysisReady);
    const SourceAnalysis& analysis = *cacheSlot;

    const double harmony = snapshot[kHarmony];
    const long voicedFrames = static_cast<long>(std::count_if(analysis.f0.begin(), analysis.f0.end(),
                                                              [](double f) { return f > 0.0; }));
    if (asksForHarmony(plan, harmony) && voicedFrames < analysis.f0Length / kNoMelodyFraction)
        throw std::runtime_error(msg::kNoMelody);

    const size_t length = outputLength(analysis);
    RenderResult result;
    if (workspaces.size() > 1) {
        // The result's memory is set up by whichever thread has no layer left.
        renderLayersInParallel(analysis, plan, buses, progress, cancelFlag, hooks, workspaces,
                               [&] { prepareResultBuffers(result, analysis.sampleRate, length); });
    } else {
        renderLayersInOrder(analysis, plan, buses, progress, cancelFlag, hooks, workspaces[0]);
        prepareResultBuffers(result, analysis.sampleRate, length);
    }

    // The layer signals' memory is already in use by this process; the mix
    // stages take it over rather than asking for more.
    StereoSignal preRoom{std::move(workspaces[0].voice), std::move(workspaces[0].placed)};
    StereoSignal mix;
    if (workspaces.size() > 1)
        mix = StereoSignal{std::move(workspaces[1].voice), std::move(workspaces[1].placed)};
    workspaces.clear();

    result.compareGainNoRoom = 1.0f;
    if (asksForHarmony(plan, harmony) && voicedFrames < analysis.f0Length / kWeakMelodyFraction)
        result.warning = msg::kWeakMelodyWarning;
    result.layerCount = plan.layerCount;
    for (int g = 0; g < 3; ++g)
        result.groupLayerCount[g] = plan.groupLayerCount(static_cast<LayerGroup>(g));

    mixGroups(analysis, buses, snapshot[kDry], result, preRoom);
    // The room's two sides do not depend on each other.
    const int mode = plan.mode;
    const double room = snapshot[kRoom];
    runSideBySide(
        hooks.threads > 1,
        [&] {
            mix.right = preRoom.right;
            addRoomToSide(preRoom, mix.right, RoomSide::Right, analysis.sampleRate, mode, room);
        },
        [&] {
            mix.left = preRoom.left;
            addRoomToSide(preRoom, mix.left, RoomSide::Left, analysis.sampleRate, mode, room);
        });
    assembleResult(mix, preRoom, buses, analysis, result);
    progress.exchange(1.0f);
    return result;
}

} // namespace morvane
