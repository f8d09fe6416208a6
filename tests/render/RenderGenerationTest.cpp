/*
 * Runs whole renders through renderGeneration, from a WAV file on disk to the finished mix, stems
 * and comparison signal. The fixture holds what a caller keeps between renders: a cache slot for
 * the analysis, a progress value and a cancel flag. A render fills the cache slot, and a later one
 * for the same path reuses it, which many tests rely on or check by pointer. Recorder hooks into
 * the cancellation points to log progress or to press cancel at a chosen moment. Failures arrive
 * as exceptions, and their texts are compared with the message constants.
 */
#include "render/RenderGeneration.h"

#include "RenderTestKit.h"
#include "model/Messages.h"
#include "render/AnalyzeSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

using namespace morvane;
using namespace morvane::rendertest;

namespace {

constexpr int kRate = 16000;

// Interleaves a mono signal as two equal channels, left sample first, which is the layout of
// stereo WAV data and of the analysis.
std::vector<float> duplicated(const std::vector<float>& mono)
{
    std::vector<float> stereo(2 * mono.size());
    for (size_t n = 0; n < mono.size(); ++n)
        stereo[2 * n] = stereo[2 * n + 1] = mono[n];
    return stereo;
}

// One scratch folder with the files the tests render from.
class RenderGeneration : public testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one voice file. The folder is a static
    // pointer because it has to be created and deleted by these two hooks and not by each test's
    // fixture.
    static void SetUpTestSuite()
    {
        files = new ScratchDir();
        voicePath = *files / "voz.wav";
        writeFloatWav(voicePath, kRate, 1, sungVoice(kRate, 0.8, 0.3));
    }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }

    RenderResult generate(const ParameterSnapshot& snapshot, const RenderHooks& hooks = RenderHooks())
    {
        return renderGeneration(cache, voicePath, snapshot, progress, cancel, hooks);
    }

    // Returns the message of the failure so that tests can compare it directly. A render that
    // succeeds gives a text that matches no message, and an exception not derived from
    // std::runtime_error is not caught here and fails the test.
    std::string failureOf(const std::string& path, const ParameterSnapshot& snapshot,
                          const RenderHooks& hooks = RenderHooks())
    {
        try {
            renderGeneration(cache, path, snapshot, progress, cancel, hooks);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no failure)";
    }

    static ScratchDir* files;
    static std::string voicePath;
    // googletest builds a new fixture for each test, so the cache starts empty, progress at 0 and
    // cancel unset every time. Within one test they carry over from render to render.
    std::unique_ptr<SourceAnalysis> cache;
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancel{false};
};

ScratchDir* RenderGeneration::files = nullptr;
std::string RenderGeneration::voicePath;

// Compares samples with exact equality, so the callers claim identical results and not merely
// similar sound.
void expectSameAudio(const RenderResult& a, const RenderResult& b)
{
    EXPECT_EQ(a.layerCount, b.layerCount);
    EXPECT_EQ(a.mix.samples, b.mix.samples);
    EXPECT_EQ(a.original.samples, b.original.samples);
    EXPECT_EQ(a.lowGroup.samples, b.lowGroup.samples);
    EXPECT_EQ(a.midGroup.samples, b.midGroup.samples);
    EXPECT_EQ(a.highGroup.samples, b.highGroup.samples);
    EXPECT_EQ(a.ambience.samples, b.ambience.samples);
    EXPECT_EQ(a.compareOriginal.samples, b.compareOriginal.samples);
    EXPECT_EQ(a.waveformText, b.waveformText);
    EXPECT_EQ(a.compareGainNoRoom, b.compareGainNoRoom);
}

// Records the progress seen at every cancellation point, and presses cancel at
// one chosen point.
struct Recorder {
    // The hook keeps a pointer to this object and to both atomics, so the recorder has to outlive
    // the render that uses it.
    std::atomic<float>* progress = nullptr;
    std::atomic<bool>* cancel = nullptr;
    CancellationPoint cancelAt = CancellationPoint::ControlsValidated;
    // The marker cannot be -1, because the tests use -1 as the layer when they cancel at a point
    // outside the layer loop.
    int cancelLayer = -2; // -2: never cancel
    std::mutex mutex;
    std::vector<std::pair<CancellationPoint, float>> seen;

    RenderHooks hooks(int threads)
    {
        RenderHooks h;
        h.threads = threads;
        h.beforeCancellationCheck = [this](CancellationPoint point, int layer) {
            // With several threads the hook can run concurrently. Progress is read under the same
            // lock that guards the list, so entries are stored in the order in which their values
            // were read.
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(point, progress->load());
            // The layer number counts only at LayerStart; at the other points a match on the point
            // alone presses cancel.
            if (cancelLayer != -2 && point == cancelAt && (point != CancellationPoint::LayerStart || layer == cancelLayer))
                cancel->store(true);
        };
        return h;
    }
};

} // namespace

TEST_F(RenderGeneration, ResultShapeLevelsAndStems)
{
    ParameterSnapshot controls = programSnapshot(6); // "07 - Sala grande": 10 layers, comb room
    const RenderResult r = generate(controls);
    ASSERT_TRUE(cache);
    const size_t sourceFrames = cache->frameCount();
    // The output runs on for 1.8 s after the source, 28800 frames at this rate, to hold delays and
    // reverberation.
    const size_t length = sourceFrames + static_cast<size_t>(1.8 * kRate);
    EXPECT_EQ(r.layerCount, 10);
    EXPECT_EQ(r.groupLayerCount[0] + r.groupLayerCount[1] + r.groupLayerCount[2], 10);
    for (const StereoBuffer* b : {&r.mix, &r.original, &r.lowGroup, &r.midGroup, &r.highGroup, &r.ambience,
                                  &r.compareOriginal}) {
        EXPECT_EQ(b->sampleRate, kRate);
        ASSERT_EQ(b->samples.size(), 2 * length);
        // The ceiling equals 10^(-1/20), one decibel below full scale, and it has to hold for each
        // stem as well as for the mix.
        for (float x : b->samples)
            ASSERT_LE(std::fabs(x), 0.89125094f);
    }
    // The five stems must add up to the mix, so any gain applied to the mix has to be applied to
    // them too. The tolerance covers rounding, since each signal is stored as float.
    for (size_t i = 0; i < 2 * length; ++i) {
        const double sum = double(r.original.samples[i]) + r.lowGroup.samples[i] + r.midGroup.samples[i]
            + r.highGroup.samples[i] + r.ambience.samples[i];
        ASSERT_NEAR(sum, r.mix.samples[i], 2e-6) << i;
    }
    // The quiet voice (peak 0.3) leaves room to match its loudness exactly.
    const double sourceEnergy = energy(cache->stereo, sourceFrames);
    // Energy is compared over the source frames only, because the original has nothing to match in
    // the tail.
    EXPECT_NEAR(energy(r.mix.samples, sourceFrames) / sourceEnergy, 1.0, 1e-3);
    EXPECT_NEAR(energy(r.compareOriginal.samples, sourceFrames) / sourceEnergy, 1.0, 1e-3);
    EXPECT_TRUE(r.warning.empty());
    EXPECT_NE(r.compareGainNoRoom, 1.0f);
    double tail = 0.0;
    // Counting starts one second after the voice ends and covers the remaining 0.8 s. Both bounds
    // are doubled because the samples are interleaved.
    for (size_t i = 2 * (sourceFrames + kRate); i < 2 * length; ++i)
        tail += std::fabs(r.ambience.samples[i]);
    EXPECT_GT(tail, 0.0) << "the comb room still sounds a second after the voice";
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);

    // With the room at 0 the ambience stem must still have its full length but hold exact zeros.
    // This render reuses the analysis cached by the first one.
    controls[kRoom] = 0;
    const RenderResult dry = generate(controls);
    for (float x : dry.ambience.samples)
        ASSERT_EQ(x, 0.0f);
}

TEST_F(RenderGeneration, SameControlsSameResultOnAnyThreadCount)
{
    ParameterSnapshot controls = programSnapshot(4);
    controls[kVoices] = 5; // an odd count: the threads take turns unevenly
    RenderHooks one;
    one.threads = 1;
    const RenderResult sequential = generate(controls, one);
    const RenderResult parallel = generate(controls);
    // Floating-point sums depend on their order, so equal samples mean that layers are combined in
    // an order that does not follow which thread finishes first.
    expectSameAudio(sequential, parallel);

    // An empty slot forces the file to be analysed again, so this also shows that the analysis
    // itself is repeatable.
    std::unique_ptr<SourceAnalysis> fresh;
    const RenderResult again = renderGeneration(fresh, voicePath, controls, progress, cancel);
    expectSameAudio(sequential, again);
}

TEST_F(RenderGeneration, CachedAnalysisSkipsToThirtyTwoPercentAndMatchesAFreshOne)
{
    Recorder first;
    first.progress = &progress;
    first.cancel = &cancel;
    // One thread makes the sequence of recorded points predictable, which the indexed checks below
    // depend on.
    generate(programSnapshot(1), first.hooks(1));
    ASSERT_GE(first.seen.size(), 4u);
    EXPECT_EQ(first.seen[0], std::make_pair(CancellationPoint::ControlsValidated, 0.01f));
    EXPECT_EQ(first.seen[1], std::make_pair(CancellationPoint::F0Done, 0.18f));
    EXPECT_EQ(first.seen[2], std::make_pair(CancellationPoint::EnvelopeDone, 0.26f));
    EXPECT_EQ(first.seen[3], std::make_pair(CancellationPoint::AnalysisReady, 0.32f));
    // The address is remembered to tell whether the cached object itself survives the next render;
    // equal contents would not prove that.
    const SourceAnalysis* analysed = cache.get();

    ParameterSnapshot changed = programSnapshot(1);
    changed[kVoices] = 5;
    changed[kSeed] = 3;
    Recorder second;
    second.progress = &progress;
    second.cancel = &cancel;
    const RenderResult cached = generate(changed, second.hooks(1));
    EXPECT_EQ(cache.get(), analysed) << "the same path is not analysed again";
    // The two analysis steps are gone, which leaves the control check, the ready analysis and one
    // entry for each of the five layers.
    ASSERT_EQ(second.seen.size(), 2u + 5u);
    EXPECT_EQ(second.seen[0], std::make_pair(CancellationPoint::ControlsValidated, 0.01f));
    EXPECT_EQ(second.seen[1], std::make_pair(CancellationPoint::AnalysisReady, 0.32f));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(second.seen[2 + i].first, CancellationPoint::LayerStart);
        // Rendering the layers spans 0.32 to 0.87 in equal shares, and a layer's start shows the
        // share of those already done. With five layers, layer 1 starts at 0.43 and layer 4 at
        // 0.76.
        EXPECT_FLOAT_EQ(second.seen[2 + i].second, i == 0 ? 0.32f : static_cast<float>(0.32 + 0.55 * i / 5));
    }

    std::unique_ptr<SourceAnalysis> fresh;
    expectSameAudio(cached, renderGeneration(fresh, voicePath, changed, progress, cancel));

    // The front end's analysis is the one the generation keeps.
    std::atomic<float> scratch{0.0f};
    const std::unique_ptr<SourceAnalysis> alone = analyzeSource(voicePath, scratch, cancel);
    EXPECT_EQ(alone->path, cache->path);
    EXPECT_EQ(alone->sampleRate, cache->sampleRate);
    EXPECT_EQ(alone->stereo, cache->stereo);
    EXPECT_EQ(alone->mono, cache->mono);
    EXPECT_EQ(alone->f0, cache->f0);
    EXPECT_EQ(alone->framePositions, cache->framePositions);
    // This one asserts because the loops below take their bin range from it, and a mismatch could
    // index past the cached rows.
    ASSERT_EQ(alone->fftSize, cache->fftSize);
    for (int j = 0; j < alone->f0Length; ++j)
        for (int k = 0; k <= alone->fftSize / 2; ++k) {
            ASSERT_EQ(alone->envelope[j][k], cache->envelope[j][k]) << j << " " << k;
            ASSERT_EQ(alone->aperiodicity[j][k], cache->aperiodicity[j][k]) << j << " " << k;
        }
}

TEST_F(RenderGeneration, ProgressRisesLayerByLayerOnTwoThreads)
{
    Recorder recorder;
    recorder.progress = &progress;
    recorder.cancel = &cancel;
    ParameterSnapshot controls = programSnapshot(10);
    controls[kVoices] = 7;
    generate(controls, recorder.hooks(2));
    float last = 0.0f;
    int layers = 0;
    for (const auto& [point, value] : recorder.seen) {
        // Equal neighbours are allowed: with two threads a second layer can start before the first
        // has finished and moved the progress on.
        EXPECT_GE(value, last);
        last = value;
        layers += point == CancellationPoint::LayerStart;
    }
    EXPECT_EQ(layers, 7);
    EXPECT_EQ(progress.load(), 1.0f);
}

TEST_F(RenderGeneration, CancelAtEveryPointStopsAndKeepsTheCacheUsable)
{
    const ParameterSnapshot controls = programSnapshot(1); // 6 layers
    // The reference has a slot of its own, so the fixture's cache can be dropped or replaced for
    // each case while this analysis stays available for copying.
    std::unique_ptr<SourceAnalysis> reference;
    const RenderResult uncancelled = renderGeneration(reference, voicePath, controls, progress, cancel);

    struct Case {
        CancellationPoint point;
        int layer;
        bool analysisKept;
    };
    // The analysis is stored before the AnalysisReady check, so cancelling there already keeps it,
    // while any earlier cancel leaves the slot empty. Layers 0, 3 and 5 are the first, a middle
    // and the last of the six.
    static constexpr Case kCases[] = {
        {CancellationPoint::ControlsValidated, -1, false},
        {CancellationPoint::F0Done, -1, false},
        {CancellationPoint::EnvelopeDone, -1, false},
        {CancellationPoint::AnalysisReady, -1, true},
        {CancellationPoint::LayerStart, 0, true},
        {CancellationPoint::LayerStart, 3, true},
        {CancellationPoint::LayerStart, 5, true},
    };
    for (int threads : {1, 2}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "point " << int(c.point) << " layer " << c.layer << " threads " << threads);
            // Cancels in the layer loop start from the cached analysis.
            if (c.point == CancellationPoint::LayerStart)
                cache = std::make_unique<SourceAnalysis>(*reference);
            else
                cache.reset();
            // The flag stays set after a cancelled render, so it has to be cleared before each new
            // one, or that render would stop as well.
            cancel = false;
            Recorder recorder;
            recorder.progress = &progress;
            recorder.cancel = &cancel;
            recorder.cancelAt = c.point;
            recorder.cancelLayer = c.layer;
            EXPECT_EQ(failureOf(voicePath, controls, recorder.hooks(threads)), msg::kCancelled);
            EXPECT_EQ(static_cast<bool>(cache), c.analysisKept);
            // 0.87 is reached only once all the layers are done, so a cancelled render must stay
            // below it. Before the last of six layers a single thread stands at 0.32 + 0.55 * 5 /
            // 6, about 0.78.
            EXPECT_LT(progress.load(), 0.87f);
            cancel = false;
            // A full render from the kept analysis must equal the uncancelled one, which shows
            // that the interrupted run left nothing half changed in it. This runs for each kept
            // case on two threads, and on one thread only after the cancel at layer 3.
            if (c.analysisKept && (threads == 2 || c.layer == 3))
                expectSameAudio(generate(controls), uncancelled);
        }
    }
}

TEST_F(RenderGeneration, ACancelledLayerLoopLeavesThePreviousCacheInPlace)
{
    generate(programSnapshot(0));
    const SourceAnalysis* kept = cache.get();
    // Cancel is set before the call, so the render stops although the analysis it needs is already
    // cached.
    cancel = true;
    EXPECT_EQ(failureOf(voicePath, programSnapshot(0)), msg::kCancelled);
    EXPECT_EQ(cache.get(), kept);
    // A cancel during a fresh analysis of another file keeps the old entry too.
    cancel = false;
    const std::string other = *files / "otra.wav";
    writeFloatWav(other, kRate, 1, sungVoice(kRate, 0.5));
    Recorder recorder;
    recorder.progress = &progress;
    recorder.cancel = &cancel;
    // The cancel comes while the new file's analysis is still incomplete. The old entry may be
    // replaced only by a finished one, so the pointer must not change.
    recorder.cancelAt = CancellationPoint::EnvelopeDone;
    recorder.cancelLayer = -1;
    EXPECT_EQ(failureOf(other, programSnapshot(0), recorder.hooks(2)), msg::kCancelled);
    EXPECT_EQ(cache.get(), kept);
}

TEST_F(RenderGeneration, InvalidControlsFailBeforeAnythingIsLoaded)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        for (uint32_t index : {uint32_t(kMode), uint32_t(kHighPan), uint32_t(kDirty)}) {
            ParameterSnapshot controls = programSnapshot(1);
            controls[index] = bad;
            progress = 0.0f;
            // The file does not exist either, and loading it would fail with the reader's message.
            // Getting the control message instead shows that the controls are checked first.
            EXPECT_EQ(failureOf(*files / "no-existe.wav", controls), msg::kInvalidControl);
            // Progress does not even reach the 0.01 that a render with valid controls reports
            // first.
            EXPECT_EQ(progress.load(), 0.0f);
            EXPECT_FALSE(cache);
        }
    }
}

TEST_F(RenderGeneration, OutOfRangeControlsAreClamped)
{
    ParameterSnapshot wild = programSnapshot(1);
    wild[kVoices] = 40;
    wild[kDry] = 250;       // unclamped, the layers would come back inverted
    wild[kRoom] = 0;
    wild[kStatus] = 1e9f;   // outputs are clamped like the rest
    // Voices 40 is held at 16 and dry 250 at 100, so the layers are scaled by 1 - 1 = 0. Unclamped
    // the factor would be 1 - 2.5 = -1.5.
    const RenderResult a = generate(wild);
    EXPECT_EQ(a.layerCount, 16);
    for (const StereoBuffer* group : {&a.lowGroup, &a.midGroup, &a.highGroup})
        for (float x : group->samples)
            ASSERT_EQ(x, 0.0f);
    // With silent layers and no room, only the original voice is left in the mix. The next check
    // rules out that both are equal merely because they are silent.
    EXPECT_EQ(a.mix.samples, a.original.samples);
    EXPECT_NE(a.mix.samples, std::vector<float>(a.mix.samples.size(), 0.0f));
}

TEST_F(RenderGeneration, ReaderMessagesPassThrough)
{
    // The reader's text has to reach the caller unchanged, with no prefix and no general message
    // in its place.
    EXPECT_EQ(failureOf(*files / "no-existe.wav", programSnapshot(1)), msg::kWavCannotOpen);
    EXPECT_FALSE(cache);
}

TEST_F(RenderGeneration, SilenceAndCancellingChannelsAreRefused)
{
    const std::string silent = *files / "silencio.wav";
    writeFloatWav(silent, kRate, 1, std::vector<float>(kRate / 2, 0.0f));
    EXPECT_EQ(failureOf(silent, programSnapshot(1)), msg::kSilentSource);

    const std::string inverted = *files / "invertido.wav";
    std::vector<float> stereo = duplicated(sungVoice(kRate, 0.5));
    // The right channel becomes the exact negative of the left. Each channel is loud on its own,
    // but their sum is zero in every frame, so the check has to look at the mono signal.
    for (size_t n = 0; n < stereo.size(); n += 2)
        stereo[n + 1] = -stereo[n];
    writeFloatWav(inverted, kRate, 2, stereo);
    EXPECT_EQ(failureOf(inverted, programSnapshot(1)), msg::kSilentSource);
    EXPECT_FALSE(cache);
}

TEST_F(RenderGeneration, MelodyChecksForHarmonies)
{
    // The analysis of the voice with only a share of its frames left voiced,
    // placed in the cache as the renderer would keep it.
    std::atomic<float> scratch{0.0f};
    const std::unique_ptr<SourceAnalysis> analysed = analyzeSource(voicePath, scratch, cancel);
    auto voicedShare = [&](double share) {
        // Works on a copy so that each case starts from the full analysis. The copy keeps the
        // path, which makes the renderer accept it as cached instead of analysing the file again
        // and undoing the edited f0.
        auto a = std::make_unique<SourceAnalysis>(*analysed);
        // The count is cut to a whole frame, so the real share can be slightly below the one asked
        // for. The shares in the table keep clear of the limits for that reason.
        const int keep = static_cast<int>(share * a->f0Length);
        for (int j = 0; j < a->f0Length; ++j)
            a->f0[j] = j < keep ? 220.0 : 0.0;
        return a;
    };
    ParameterSnapshot thirds = programSnapshot(1);
    thirds[kVoices] = 2;
    thirds[kScale] = 1;
    thirds[kHarmony] = 1;
    // Both variants are copied after thirds is complete, so each differs from it in one control
    // only. Either one alone switches the harmony off, and with it the need for a melody.
    ParameterSnapshot noScale = thirds;
    noScale[kScale] = 0;
    ParameterSnapshot unison = thirds;
    unison[kHarmony] = 0;

    struct Case {
        double share;
        const ParameterSnapshot* controls;
        const char* failure; // nullptr: renders
        bool warns;
    };
    // Between 4 % and 6 % voiced a harmony goes from refused to rendered with a warning, and
    // between 45 % and 55 % the warning goes away. In unison or without a scale even a source with
    // no voiced frame renders without one.
    const Case kCases[] = {
        {0.0, &thirds, msg::kNoMelody, false},  {0.04, &thirds, msg::kNoMelody, false},
        {0.06, &thirds, nullptr, true},         {0.45, &thirds, nullptr, true},
        {0.55, &thirds, nullptr, false},        {0.0, &noScale, nullptr, false},
        {0.0, &unison, nullptr, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "voiced " << c.share << " scale " << (*c.controls)[kScale]
                                        << " harmony " << (*c.controls)[kHarmony]);
        cache = voicedShare(c.share);
        // A refused case has no result to inspect, so it ends here and the warning column matters
        // only for cases that render.
        if (c.failure) {
            EXPECT_EQ(failureOf(voicePath, *c.controls), c.failure);
            continue;
        }
        const RenderResult r = generate(*c.controls);
        EXPECT_EQ(r.warning, c.warns ? msg::kWeakMelodyWarning : "");
    }
}

TEST_F(RenderGeneration, HighRatesAreRenderedAt48kAndOthersAtTheirOwn)
{
    struct Case {
        int fileRate;
        double seconds;
        int analysisRate;
        size_t sourceFrames;
    };
    // The 96 kHz file holds 28800 frames, and resampling to 48 kHz halves them to 14400. The other
    // two keep their rate, so their frame count is simply rate times seconds.
    static constexpr Case kCases[] = {{96000, 0.3, 48000, 14400}, {44100, 0.4, 44100, 17640}, {22050, 0.5, 22050, 11025}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fileRate);
        const std::string path = *files / ("rate" + std::to_string(c.fileRate) + ".wav");
        writeFloatWav(path, c.fileRate, 2, duplicated(sungVoice(c.fileRate, c.seconds)));
        // Each case has its own empty slot, so rate and frame count are read from this file's
        // analysis alone.
        std::unique_ptr<SourceAnalysis> slot;
        ParameterSnapshot controls = programSnapshot(0);
        const RenderResult r = renderGeneration(slot, path, controls, progress, cancel);
        EXPECT_EQ(slot->sampleRate, c.analysisRate);
        EXPECT_EQ(slot->frameCount(), c.sourceFrames);
        EXPECT_EQ(slot->fftSize, c.analysisRate >= 32000 ? 2048 : 1024);
        // The tail is counted at the analysis rate and not at the file's. The 96 kHz case
        // therefore gets 14400 + 86400 = 100800 frames, and each buffer holds twice as many
        // samples.
        const size_t length = c.sourceFrames + static_cast<size_t>(std::trunc(1.8 * c.analysisRate));
        for (const StereoBuffer* b : {&r.mix, &r.original, &r.lowGroup, &r.midGroup, &r.highGroup, &r.ambience,
                                      &r.compareOriginal}) {
            EXPECT_EQ(b->sampleRate, c.analysisRate);
            EXPECT_EQ(b->samples.size(), 2 * length);
        }
    }
}
