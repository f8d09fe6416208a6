// What hosts and plug-in validators do to a plug-in, through the framework's own
// exporter: a hundred instances created and destroyed in a row (some while a
// generation runs), every input automated with random, extreme and non-finite
// values while blocks run, every sample rate and block size a host may choose,
// hostile stored states, and activate/deactivate cycles. The test command runs it
// again under AddressSanitizer and ThreadSanitizer, which see leaks, overruns and
// races; here every output sample must stay finite and the audio thread must keep
// completing blocks whatever the main thread is doing.
#include "HostStress.h"
#include "VoiceFixture.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr uint32_t kMaxBlock = 8192;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One host audio thread's buffers. The input is noise with the odd non-finite or
// huge sample, as a broken upstream plug-in may send.
class AudioBlock {
public:
    explicit AudioBlock(uint32_t seed) : random(seed)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kMaxBlock);
            out[c].resize(kMaxBlock);
        }
    }

    // Runs one block; returns how many output samples were not finite.
    long run(PluginHarness& h, uint32_t frames)
    {
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                in[c][i] = noise(random);
        if (frames > 3 && random() % 4 == 0) {
            static constexpr float kOdd[] = {kNaN, kInf, -kInf, 1e30f, -FLT_MAX, FLT_MIN / 4};
            in[random() % 2][random() % frames] = kOdd[random() % (sizeof(kOdd) / sizeof(kOdd[0]))];
        }
        const float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        h.host().run(ins, outs, frames);
        // The plug-in's own parameter reports pile up in the harness: drop them here, on
        // the thread that writes them.
        if (h.requests.size() > 4096)
            h.requests.clear();
        long bad = 0;
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                bad += std::isfinite(out[c][i]) ? 0 : 1;
        return bad;
    }

private:
    std::mt19937 random;
    std::vector<float> in[2], out[2];
};

void expectSaneStore(PluginHarness& h, const std::string& when)
{
    expectSaneParameters([&](uint32_t index) { return h.get(index); }, when);
}

TEST(HostStress, HundredInstancesCreatedAndDestroyedSomeWhileGenerating)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 1.0, 16000);

    AudioBlock block(1);
    const int generateEvery = kSanitized ? 10 : 5;
    int destroyedWhileGenerating = 0;
    for (int i = 0; i < 100; ++i) {
        auto h = std::make_unique<PluginHarness>(i % 2 ? 44100.0 : 48000.0, 512);
        h->host().activate();
        EXPECT_EQ(block.run(*h, 512), 0) << "instance " << i;
        if (i % generateEvery == 0) {
            h->command("source", voice.c_str());
            h->command("generate", "1");
            // Into the generation: the renderer has raised its progress.
            h->waitFor([&] { return h->get(kProgress) > 0.0f || settled(h->status()); }, 60.0);
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(block.run(*h, 512), 0) << "instance " << i;
            if (h->status() == StatusCode::Generating)
                ++destroyedWhileGenerating;
        }
        if (i % 3 == 0)
            h->host().deactivate();
        h.reset(); // joins the worker; a leaked result or thread shows under the sanitizers
    }
    EXPECT_GT(destroyedWhileGenerating, 0);
}

TEST(HostStress, EveryInputAutomatedWithRandomExtremeAndNonFiniteValuesWhileBlocksRun)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.6, 16000);

    PluginHarness h(48000.0, kMaxBlock);
    h.requests.reserve(8192);
    h.command("source", voice.c_str());
    h.host().activate();

    // What the audio thread automates: nothing while a generation runs (its result must
    // stay current), the audition controls only, or every input.
    enum Phase { Quiet, AuditionOnly, Everything };
    std::atomic<int> phase{Quiet};
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0}, auditionBlocks{0};
    static constexpr uint32_t kAudition[] = {kOutput, kPlay, kBypass, kLoop, kCompare, kNoRoom};

    std::thread audio([&] {
        AudioBlock block(2);
        std::mt19937 random(7);
        static constexpr uint32_t kSizes[] = {1, 2, 3, 16, 64, 100, 256, 511, 1024, 4096, 8192};
        while (!stop.load()) {
            // Sample-accurate hosts hand automation to the plug-in on the audio thread.
            const int p = phase.load();
            for (int k = 0; p != Quiet && k < 3; ++k) {
                const uint32_t index = p == AuditionOnly ? kAudition[random() % 6] : randomInput(random);
                h.set(index, hostileValue<float>(index, random));
            }
            if (p == AuditionOnly && random() % 3 == 0)
                h.set(kPlay, 1.0f);
            nonFinite += block.run(h, kSizes[random() % (sizeof(kSizes) / sizeof(kSizes[0]))]);
            if (h.get(kPlay) > 0.5f && h.get(kDirty) < 0.5f)
                ++auditionBlocks;
            ++blocks;
        }
    });

    std::mt19937 random(5);
    const int rounds = scaled(6);
    const int steps = scaled(3000);
    for (int round = 0; round < rounds; ++round) {
        phase = Quiet;
        expectAudioKeepsRunning(blocks, "the quiet phase"); // it has seen the phase change
        ASSERT_EQ(generate(h, std::to_string(round + 1).c_str()), StatusCode::Ready) << "round " << round;
        ASSERT_EQ(h.get(kDirty), 0.0f) << "round " << round;

        // The host's user-interface thread automates the audition controls too.
        phase = AuditionOnly;
        for (int step = 0; step < steps; ++step) {
            const uint32_t index = kAudition[random() % 6];
            h.set(index, hostileValue<float>(index, random));
            if (step % 500 == 0)
                expectAudioKeepsRunning(blocks, "audition automation");
        }
        expectSaneStore(h, "after audition automation");

        phase = Everything;
        for (int step = 0; step < steps; ++step) {
            const uint32_t index = randomInput(random);
            h.set(index, hostileValue<float>(index, random));
            if (step % 500 == 0)
                expectAudioKeepsRunning(blocks, "automation of every input");
        }
        expectSaneStore(h, "after automation of every input");
    }
    stop = true;
    audio.join();

    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(auditionBlocks.load(), 0) << "the result was never auditioned";
    expectSaneStore(h, "at the end");
}

TEST(HostStress, EveryHostRateAndBlockSizePlaysTheResultAtItsOwnSpeed)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.6, 22050);

    PluginHarness h(48000.0, kMaxBlock);
    h.requests.reserve(8192);
    h.command("source", voice.c_str());
    ASSERT_EQ(generate(h), StatusCode::Ready);
    const double duration = h.get(kDuration);
    ASSERT_GT(duration, 0.5);

    // Host time played per case: short enough to stay inside the result.
    const double seconds = kSanitized ? 0.05 : 0.2;
    AudioBlock block(3);
    for (double rate : kHostRates) {
        h.host().deactivateIfNeeded();
        h.host().setSampleRate(rate, true);
        for (uint32_t size : kHostBlockSizes) {
            h.host().activate(); // playback starts again from the beginning
            h.set(kLoop, 0.0f);
            h.set(kPlay, 1.0f);
            const uint32_t total = static_cast<uint32_t>(rate * seconds);
            long bad = 0;
            for (uint32_t done = 0; done < total;) {
                const uint32_t frames = std::min(size, total - done);
                bad += block.run(h, frames);
                done += frames;
            }
            EXPECT_EQ(bad, 0) << rate << " Hz, blocks of " << size;
            // One second of host time plays one second of the result, whatever the rates.
            EXPECT_NEAR(h.get(kPosition), 100.0 * total / rate / duration, 1e-3)
                << rate << " Hz, blocks of " << size;
            EXPECT_FLOAT_EQ(h.get(kDuration), static_cast<float>(duration));
            EXPECT_TRUE(std::isfinite(h.get(kInPeak)) && std::isfinite(h.get(kOutPeak)));
            EXPECT_EQ(h.get(kPlay), 1.0f);
            h.host().deactivate();
        }
    }
}

// Applies `text` to everything a stored project holds, the way the VST3 binding
// restores one: the program (a whole number, skipped when negative), the states in key
// order (an old project's commands among them), then every input parsed as the binding
// parses it (whole numbers for integer inputs, decimal numbers in the C locale for the
// others).
void restoreEverything(PluginHarness& h, const std::string& text)
{
    const int program = std::atoi(text.c_str());
    if (program >= 0 && static_cast<uint32_t>(program) < h.host().getProgramCount())
        h.host().loadProgram(static_cast<uint32_t>(program));
    for (const char* key : {"cancel", "export", "generate", "info", "seek", "source", "stems", "wave", "unknown"})
        h.setState(key, text.c_str());
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (isOutputParameter(i))
            continue;
        const double value = isIntegerParameter(i) ? std::atoi(text.c_str()) : std::atof(text.c_str());
        h.set(i, static_cast<float>(value));
    }
}

TEST(HostStress, HostileStoredStatesLeaveAUsablePlugin)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.5, 16000);

    std::mt19937 random(13);
    std::vector<std::string> texts = hostileTexts();
    texts.insert(texts.end(), {"\xff\xfe\xfd", "__dpf_program__", std::string(1 << 20, 'a'),
                               std::string(4096, '\xff'), "../../../../etc/passwd", "%s%n%d"});
    // Any byte but 0x00, which ends a text.
    for (int i = 0; i < scaled(40); ++i)
        texts.push_back(randomBytes(random, 1 + random() % 300, 0xFF));
    texts.push_back(randomBytes(random, 1 << 16, 0xFF));

    PluginHarness h(48000.0, 512);
    h.requests.reserve(8192);
    h.host().activate();
    // Hosts restore projects while the engine runs.
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0};
    std::thread audio([&] {
        AudioBlock block(4);
        while (!stop.load()) {
            nonFinite += block.run(h, 256);
            ++blocks;
        }
    });

    std::string source;
    for (const std::string& text : texts) {
        const std::string shown = text.substr(0, 24);
        restoreEverything(h, text);
        expectSaneStore(h, "after restoring \"" + shown + "\"");
        // A path passes through byte for byte; one longer than any path is ignored.
        if (text.size() < PATH_MAX)
            source = text;
        EXPECT_EQ(h.state("source"), source) << shown;
        // The report still reads as the editor reads it.
        int status = -1, stale = -1, offset = -1;
        float progress = -1, position = -1, duration = -1, play = -1;
        const std::string info = h.info();
        ASSERT_EQ(std::sscanf(info.c_str(), "%d %f %f %f %d %f %n", &status, &progress, &position, &duration,
                              &stale, &play, &offset),
                  6)
            << info.substr(0, 80);
        EXPECT_GE(offset, 0);
        EXPECT_TRUE(status >= 0 && status <= 9) << status;
        expectAudioKeepsRunning(blocks, "hostile restores");
    }

    // The worker refuses every hostile job (there is no result to export). An export
    // request to our own folder replaces a hostile one still pending, so that the real
    // generation below cannot be exported to a hostile path.
    h.command("export", (folder / "nada.wav").c_str());
    EXPECT_TRUE(h.waitFor([&] { return settled(h.status()); }, 60.0));
    h.command("source", voice.c_str());
    h.host().loadProgram(5);
    EXPECT_EQ(generate(h, "9"), StatusCode::Ready);
    stop = true;
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

TEST(HostStress, ActivateDeactivateCyclesRestartPlaybackAndKeepOutputsFinite)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.4, 16000);

    PluginHarness h(44100.0, kMaxBlock);
    h.requests.reserve(8192);
    h.command("source", voice.c_str());
    ASSERT_EQ(generate(h), StatusCode::Ready);
    const double duration = h.get(kDuration);

    std::mt19937 random(17);
    AudioBlock block(5);
    static constexpr double kRates[] = {22050, 44100, 48000, 96000, 192000};
    static constexpr uint32_t kBufferSizes[] = {16, 128, 1024, 8192};
    double rate = 44100.0;
    uint32_t bufferSize = kMaxBlock;
    for (int cycle = 0; cycle < scaled(400); ++cycle) {
        h.host().activate();
        h.set(kPlay, 1.0f);
        h.set(kLoop, static_cast<float>(cycle % 2));
        const uint32_t first = 1 + random() % bufferSize;
        EXPECT_EQ(block.run(h, first), 0) << "cycle " << cycle;
        // activate starts playback from the beginning again.
        EXPECT_NEAR(h.get(kPosition), 100.0 * first / rate / duration, 1e-3) << "cycle " << cycle;
        for (uint32_t b = random() % 6; b > 0; --b)
            EXPECT_EQ(block.run(h, 1 + random() % bufferSize), 0) << "cycle " << cycle;
        h.host().deactivate();
        // Hosts change the rate and the block size only while the plug-in is inactive.
        if (cycle % 7 == 0) {
            rate = kRates[random() % 5];
            bufferSize = kBufferSizes[random() % 4];
            h.host().setSampleRate(rate, true);
            h.host().setBufferSize(bufferSize, true);
        }
    }
    // Deactivating and activating without any block in between is harmless too.
    for (int i = 0; i < 50; ++i) {
        h.host().activate();
        h.host().deactivate();
    }
    expectSaneStore(h, "after the cycles");
}

} // namespace
