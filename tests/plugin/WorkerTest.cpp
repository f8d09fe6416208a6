// The worker and the result hand-over driven directly, without the framework:
// the analysis cache, destruction in the middle of a generation, and the
// lock-free road of results to the audio thread.
#include "AudioTestKit.h"
#include "JobStatus.h"
#include "WaitFor.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "plugin/ResultHandOver.h"
#include "plugin/SharedState.h"
#include "plugin/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace morvane;
using morvane::test::waitFor;
using testkit::ScratchDir;
using testkit::writeVoiceWav;

namespace {

StatusCode statusOf(const SharedState& shared)
{
    return static_cast<StatusCode>(shared.status.load());
}

class WorkerJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new ScratchDir();
        voicePath = *folder / "voz.wav";
        writeVoiceWav(voicePath, 1.0, 16000);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    // "generate", as the editor sends it, and the wait for the worker to settle.
    static StatusCode generate(SharedState& shared, Worker& worker)
    {
        worker.recordGenerate();
        waitFor([&] { return statusOf(shared) != StatusCode::Generating; }, 60.0);
        return statusOf(shared);
    }

    static ScratchDir* folder;
    static std::string voicePath;
};

ScratchDir* WorkerJobs::folder = nullptr;
std::string WorkerJobs::voicePath;

TEST_F(WorkerJobs, SameSourceAgainIsAnalysedAgainAndCacheHitsSkipAnalysis)
{
    // The pitch tracker's end is seen once per analysis and never otherwise.
    std::atomic<int> analyses{0};
    RenderHooks hooks;
    hooks.beforeCancellationCheck = [&](CancellationPoint point, int) {
        if (point == CancellationPoint::F0Done)
            analyses.fetch_add(1);
    };
    SharedState shared;
    Worker worker(shared, hooks);

    worker.recordSource(voicePath.c_str());
    ASSERT_EQ(generate(shared, worker), StatusCode::Ready) << worker.report().message;
    EXPECT_EQ(analyses.load(), 1);

    // Only controls changed: the analysis is reused and the result still renders.
    shared.setParameterValue(kSeed, 7.0f);
    ASSERT_EQ(generate(shared, worker), StatusCode::Ready) << worker.report().message;
    EXPECT_EQ(analyses.load(), 1);

    // The same path imported again is read and analysed again.
    worker.recordSource(voicePath.c_str());
    ASSERT_EQ(generate(shared, worker), StatusCode::Ready) << worker.report().message;
    EXPECT_EQ(analyses.load(), 2);
}

TEST_F(WorkerJobs, DestroyingDuringAGenerationReturnsPromptly)
{
    // Held at one stage of the generation until shutdown cancels it, so the
    // worker is destroyed while that stage is in progress.
    struct Stage {
        CancellationPoint point;
        int layer;
    };
    const Stage stages[] = {
        {CancellationPoint::F0Done, -1},
        {CancellationPoint::EnvelopeDone, -1},
        {CancellationPoint::AnalysisReady, -1},
        {CancellationPoint::LayerStart, 2},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(static_cast<int>(stage.point));
        auto shared = std::make_unique<SharedState>();
        std::atomic<bool> reached{false};
        RenderHooks hooks;
        hooks.beforeCancellationCheck = [&](CancellationPoint point, int layer) {
            if (point != stage.point || layer != stage.layer)
                return;
            reached.store(true);
            while (!shared->cancelFlag.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        auto worker = std::make_unique<Worker>(*shared, hooks);
        worker->recordSource(voicePath.c_str());
        worker->recordGenerate();
        ASSERT_TRUE(waitFor([&] { return reached.load(); }, 60.0));
        EXPECT_EQ(statusOf(*shared), StatusCode::Generating);

        const auto start = std::chrono::steady_clock::now();
        worker.reset();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Bounded by one analysis call at worst; normally a layer.
        EXPECT_LT(seconds, 30.0);

        // The thread is gone: nothing was published, the result is still stale.
        EXPECT_EQ(shared->results.current(), nullptr);
        EXPECT_TRUE(shared->resultStale.load());
    }
}

// A control that changes while the worker publishes (no lock on the host's side)
// must leave the result stale: played or exported, it would not match the knobs.
TEST_F(WorkerJobs, AControlChangedWhileAResultIsPublishedLeavesItStale)
{
    SharedState shared;
    std::atomic<int> publications{0};
    Worker worker(shared, RenderHooks(), [&] {
        if (publications.fetch_add(1) == 0)
            shared.setParameterValue(kSeed, 42.0f);
    });
    worker.recordSource(voicePath.c_str());
    ASSERT_EQ(generate(shared, worker), StatusCode::Ready) << worker.report().message;
    EXPECT_TRUE(shared.resultStale.load());
    EXPECT_EQ(shared.parameterValue(kDirty), 1.0f);

    // Untouched while publishing, the next one is fresh.
    ASSERT_EQ(generate(shared, worker), StatusCode::Ready) << worker.report().message;
    EXPECT_FALSE(shared.resultStale.load());
}

// A result of `frames` silent frames, told apart from the others by its layer count.
std::unique_ptr<RenderResult> numberedResult(int number, size_t frames = 16)
{
    auto result = std::make_unique<RenderResult>();
    result->layerCount = number;
    result->mix.sampleRate = 48000;
    result->mix.samples.assign(2 * frames, 0.0f);
    return result;
}

TEST(ResultHandOver, EveryPublicationIsANewGenerationEvenWhenItsSlotWasUsedBefore)
{
    ResultHandOver handOver;
    ResultHandOver::Reading none = handOver.acquire();
    EXPECT_EQ(none.result, nullptr);
    EXPECT_EQ(none.generation, 0u);
    handOver.release();

    uint64_t previous = 0;
    for (int number = 1; number <= 10; ++number) {
        handOver.publish(numberedResult(number));
        handOver.releaseRetired();
        const ResultHandOver::Reading reading = handOver.acquire();
        ASSERT_NE(reading.result, nullptr);
        EXPECT_EQ(reading.result->layerCount, number);
        EXPECT_GT(reading.generation, previous);
        EXPECT_EQ(handOver.current(), reading.result);
        previous = reading.generation;
        handOver.release();
    }
}

TEST(ResultHandOver, AReplacedResultLivesUntilTheAudioThreadLetsGoOfIt)
{
    ResultHandOver handOver;
    handOver.publish(numberedResult(1));
    const ResultHandOver::Reading playing = handOver.acquire(); // the audio thread's block

    // Two more results arrive during that block; the one being read stays.
    handOver.publish(numberedResult(2));
    handOver.releaseRetired();
    EXPECT_TRUE(handOver.holdsRetired());
    handOver.publish(numberedResult(3));
    handOver.releaseRetired();
    EXPECT_TRUE(handOver.holdsRetired());
    EXPECT_EQ(playing.result->layerCount, 1);
    EXPECT_EQ(playing.result->mix.samples.size(), 32u);

    // The block ends: the next release frees it, the next block reads the newest.
    handOver.release();
    handOver.releaseRetired();
    EXPECT_FALSE(handOver.holdsRetired());
    const ResultHandOver::Reading next = handOver.acquire();
    EXPECT_EQ(next.result->layerCount, 3);
    EXPECT_NE(next.generation, playing.generation);
    handOver.release();
}

} // namespace
