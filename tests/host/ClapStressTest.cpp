// The host-style stress of the plug-in, through the CLAP entry and the framework's
// CLAP binding instead of the host-less exporter: a hundred instances in a row
// (some destroyed while generating), every input automated with random, extreme
// and non-finite values in the audio thread's events while the main thread reads
// values and texts and saves and restores state, every host rate and block size,
// hostile stored states read in small chunks while audio runs, and
// activate/deactivate cycles. The test command runs it again under
// AddressSanitizer and ThreadSanitizer. Every output sample must stay finite and
// the audio thread must keep completing blocks.
#include "ClapFixture.h"
#include "HostStress.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr uint32_t kMaxBlock = 4096;

// One host audio thread: its buffers (noise with the odd non-finite or huge sample)
// and the events it hands in.
class AudioThread {
public:
    explicit AudioThread(uint32_t seed) : random(seed), in(kMaxBlock, seed + 1), out(kMaxBlock, 0) {}

    // Runs one block; returns how many output samples were not finite.
    long run(ClapInstance& p, uint32_t frames, const InputEvents* events = nullptr, OutputEvents* reports = nullptr)
    {
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                in.channel(c)[i] = noise(random);
        if (frames > 3 && random() % 4 == 0) {
            static constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(), -FLT_MAX, 1e30f, FLT_MIN / 4};
            in.channel(random() % 2)[random() % frames] = kOdd[random() % (sizeof(kOdd) / sizeof(kOdd[0]))];
        }
        OutputEvents ownReports;
        OutputEvents* r = reports != nullptr ? reports : &ownReports;
        if (p.process(in.read(), out.write(), frames, events, r) != CLAP_PROCESS_CONTINUE)
            return static_cast<long>(frames) * 2;
        long bad = 0;
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                bad += std::isfinite(out.channel(c)[i]) ? 0 : 1;
        for (const OutputEvents::Value& v : r->values)
            bad += std::isfinite(v.value) ? 0 : 1;
        return bad;
    }

    std::mt19937 random;

private:
    StereoSignal in, out;
};

void expectSaneValues(const ClapInstance& p, const std::string& when)
{
    expectSaneParameters([&](uint32_t index) { return p.value(index); }, when);
}

// The host's audio thread, stopped and joined however the test ends.
class AudioThreadRunner {
public:
    AudioThreadRunner(std::atomic<bool>& stop, std::function<void()> body) : stop_(stop), thread_(std::move(body)) {}
    ~AudioThreadRunner() { join(); }
    void join()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool>& stop_;
    std::thread thread_;
};

TEST(ClapStress, HundredInstancesCreatedAndDestroyedSomeWhileGenerating)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 1.0, 16000);

    AudioThread audio(1);
    const int generateEvery = kSanitized ? 10 : 5;
    int destroyedWhileGenerating = 0;
    for (int i = 0; i < 100; ++i) {
        ClapHost host;
        auto p = std::make_unique<ClapInstance>(clapModule(), host, kClapId);
        ASSERT_TRUE(p->activate(i % 2 ? 44100 : 48000, 1, 512));
        EXPECT_EQ(audio.run(*p, 512), 0) << "instance " << i;
        if (i % generateEvery == 0) {
            ASSERT_TRUE(p->loadState(storedProject(voice)));
            waitFor([&] { return p->value(kProgress) > 0 || p->value(kStatus) != 2; }, 60.0);
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(audio.run(*p, 512), 0) << "instance " << i;
            if (p->value(kStatus) == 2)
                ++destroyedWhileGenerating;
        }
        if (i % 3 == 0)
            p->deactivate();
        p.reset(); // destroy joins the worker; a leaked result or thread shows under the sanitizers
    }
    EXPECT_GT(destroyedWhileGenerating, 0);
}

// Automation comes in the audio thread's events (the only place a CLAP host may
// send it while processing); meanwhile the main thread does what hosts do there:
// reads values and their texts, saves the state and restores it.
TEST(ClapStress, EveryInputAutomatedWhileTheMainThreadReadsSavesAndRestores)
{
    // Two voices in turn, so that every round's project brings a voice to render.
    ScratchDir folder;
    const std::string voices[] = {folder / "voz.wav", folder / "otra.wav"};
    writeVoiceWav(voices[0], 0.6, 16000);
    writeVoiceWav(voices[1], 0.5, 16000);

    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.activate(48000, 1, kMaxBlock));

    enum Phase { Quiet, AuditionOnly, Everything };
    std::atomic<int> phase{Quiet};
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0}, auditionBlocks{0};
    static constexpr uint32_t kAudition[] = {kOutput, kPlay, kBypass, kLoop, kCompare, kNoRoom};

    AudioThreadRunner audioThread(stop, [&] {
        AudioThread audio(2);
        InputEvents events;
        static constexpr uint32_t kSizes[] = {1, 2, 3, 16, 64, 100, 256, 511, 1024, 4096};
        while (!stop.load()) {
            events.clear();
            const int ph = phase.load();
            for (int k = 0; ph != Quiet && k < 4; ++k) {
                const uint32_t index = ph == AuditionOnly ? kAudition[audio.random() % 6] : randomInput(audio.random);
                events.add(index, hostileValue<double>(index, audio.random), 0);
            }
            if (ph == AuditionOnly && audio.random() % 3 == 0)
                events.add(kPlay, 1.0);
            const uint32_t frames = kSizes[audio.random() % (sizeof(kSizes) / sizeof(kSizes[0]))];
            nonFinite += audio.run(p, frames, &events);
            if (p.value(kPlay) > 0.5 && p.value(kDirty) < 0.5)
                ++auditionBlocks;
            ++blocks;
        }
    });

    std::mt19937 random(5);
    const int rounds = scaled(6);
    const int steps = scaled(300);
    for (int round = 0; round < rounds; ++round) {
        phase = Quiet;
        expectAudioKeepsRunning(blocks, "the quiet phase");
        const std::string& voice = voices[round % 2];
        ASSERT_TRUE(p.loadState(storedProject(voice), 1 + random() % 64));
        ASSERT_EQ(waitForSettledStatus(p), 3) << "round " << round;
        ASSERT_EQ(p.value(kDirty), 0) << "round " << round;

        for (int ph : {AuditionOnly, Everything}) {
            phase = ph;
            for (int step = 0; step < steps; ++step) {
                char text[256];
                const uint32_t index = random() % kParameterCount;
                p.params()->value_to_text(p.get(), index, p.value(index), text, sizeof(text));
                if (step % 10 == 0) {
                    const std::string saved = p.saveState(1 + random() % 100);
                    ASSERT_FALSE(saved.empty());
                    EXPECT_EQ(storedValue(splitStateTokens(saved), "source"), voice);
                }
                if (step % 50 == 0)
                    expectAudioKeepsRunning(blocks, ph == AuditionOnly ? "audition automation" : "automation");
            }
            // A restore while the automation goes on: the same voice, so nothing renders.
            const std::string saved = p.saveState();
            ASSERT_TRUE(p.loadState(saved, 1 + random() % 600));
            expectSaneValues(p, "after automation and a restore");
        }
    }
    audioThread.join();

    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(auditionBlocks.load(), 0) << "the result was never auditioned";
    expectSaneValues(p, "at the end");
}

TEST(ClapStress, EveryHostRateAndBlockSizePlaysTheResultAtItsOwnSpeed)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.6, 22050);

    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.loadState(storedProject(voice)));
    ASSERT_EQ(waitForSettledStatus(p), 3);
    const double duration = p.value(kDuration);
    ASSERT_GT(duration, 0.5);

    const double seconds = kSanitized ? 0.05 : 0.2;
    AudioThread audio(3);
    InputEvents play;
    play.add(kLoop, 0);
    play.add(kPlay, 1);
    for (double rate : kHostRates) {
        for (uint32_t size : kHostBlockSizes) {
            if (size > kMaxBlock)
                continue;
            ASSERT_TRUE(p.activate(rate, 1, size)); // playback starts again from the beginning
            const uint32_t total = static_cast<uint32_t>(rate * seconds);
            long bad = 0;
            for (uint32_t done = 0; done < total;) {
                const uint32_t frames = std::min(size, total - done);
                bad += audio.run(p, frames, done == 0 ? &play : nullptr);
                done += frames;
            }
            EXPECT_EQ(bad, 0) << rate << " Hz, blocks of " << size;
            // One second of host time plays one second of the result, whatever the rates.
            EXPECT_NEAR(p.value(kPosition), 100.0 * total / rate / duration, 1e-3) << rate << " Hz, blocks of " << size;
            EXPECT_FLOAT_EQ(static_cast<float>(p.value(kDuration)), static_cast<float>(duration));
            EXPECT_EQ(p.value(kPlay), 1.0);
            p.deactivate();
        }
    }
}

// Bytes 0x01 to 0xFD: the stream separates tokens with 0x00, cannot carry 0xFF and
// ends at the byte 0xFE.
constexpr unsigned kHighestStreamByte = 0xFD;

// Every value of a stored state replaced by `text`: the program, the source and each input.
std::string hostileStoredState(const std::vector<std::string>& model, const std::string& text)
{
    std::vector<std::string> tokens = model;
    tokens.at(1) = text;
    replaceStoredState(tokens, "source", text);
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (!isOutputParameter(i))
            replaceStoredState(tokens, kParameterTable[i].symbol, text);
    return joinStateTokens(tokens);
}

TEST(ClapStress, HostileStoredStatesLeaveAUsablePlugIn)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.5, 16000);

    std::mt19937 random(13);
    std::vector<std::string> texts = hostileTexts();
    texts.insert(texts.end(), {"\xfd\xfc", "__dpf_program__", "__dpf_state_end__", std::string(1 << 16, 'a'),
                               "../../../../etc/passwd", "%s%n%d"});
    for (int i = 0; i < scaled(30); ++i)
        texts.push_back(randomBytes(random, 1 + random() % 300, kHighestStreamByte));

    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.activate(48000, 1, 512));
    const std::vector<std::string> model = splitStateTokens(p.saveState());

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0};
    AudioThreadRunner audioThread(stop, [&] {
        AudioThread audio(4);
        while (!stop.load()) {
            nonFinite += audio.run(p, 256);
            ++blocks;
        }
    });

    // Streams a broken host or a damaged file may hand over: values, then raw bytes,
    // cut streams, sections out of order and a stream that fails while reading.
    std::vector<std::string> streams;
    for (const std::string& text : texts)
        streams.push_back(hostileStoredState(model, text));
    for (int i = 0; i < scaled(20); ++i)
        streams.push_back(randomBytes(random, 1 + random() % 2000, kHighestStreamByte));
    const std::string whole = joinStateTokens(model);
    for (size_t cut : {size_t{1}, size_t{16}, whole.size() / 2, whole.size() - 2})
        streams.push_back(whole.substr(0, cut));
    streams.push_back(joinStateTokens({"__dpf_parameters_begin__", "mode", "3", "__dpf_parameters_end__",
                                       "__dpf_state_begin__", "source", "x", "__dpf_state_end__",
                                       "__dpf_program__", "4", "\xfe"}));

    for (size_t s = 0; s < streams.size(); ++s) {
        const std::string& stream = streams[s];
        const size_t chunk = random() % 3 == 0 ? 0 : 1 + random() % 700;
        const size_t failAfter = s % 7 == 3 ? stream.size() / 2 : SIZE_MAX;
        p.loadState(stream, chunk, failAfter); // refusing is fine; crashing or hanging is not
        const std::string shown = "stream " + std::to_string(s);
        expectSaneValues(p, shown);
        const double status = p.value(kStatus);
        EXPECT_TRUE(status >= 0 && status <= 9) << shown;
        expectAudioKeepsRunning(blocks, "hostile restores");
    }
    // A source passes through byte for byte (the stream's own separators aside); one
    // longer than any path is ignored.
    for (const std::string& text : texts) {
        if (text.find("__dpf_") == 0)
            continue;
        const std::string before = storedValue(splitStateTokens(p.saveState()), "source");
        ASSERT_TRUE(p.loadState(hostileStoredState(model, text), 1 + random() % 700));
        EXPECT_EQ(storedValue(splitStateTokens(p.saveState()), "source"), text.size() < PATH_MAX ? text : before)
            << text.substr(0, 24);
    }

    // Every restore above only ever rendered the stored voice (there is none), and the
    // plug-in still renders a project with one.
    ASSERT_TRUE(p.loadState(storedProject(voice)));
    EXPECT_EQ(waitForSettledStatus(p), 3);
    audioThread.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

TEST(ClapStress, ActivateDeactivateCyclesRestartPlaybackAndKeepOutputsFinite)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.4, 16000);

    ClapHost host;
    ClapInstance p(clapModule(), host, kClapId);
    ASSERT_TRUE(p.loadState(storedProject(voice)));
    ASSERT_EQ(waitForSettledStatus(p), 3);
    const double duration = p.value(kDuration);

    std::mt19937 random(17);
    AudioThread audio(5);
    static constexpr double kRates[] = {22050, 44100, 48000, 96000, 192000};
    static constexpr uint32_t kBufferSizes[] = {16, 128, 1024, 4096};
    double rate = 44100;
    uint32_t bufferSize = kMaxBlock;
    for (int cycle = 0; cycle < scaled(400); ++cycle) {
        ASSERT_TRUE(p.activate(rate, 1, bufferSize));
        InputEvents events;
        events.add(kPlay, 1);
        events.add(kLoop, cycle % 2);
        const uint32_t first = 1 + random() % bufferSize;
        EXPECT_EQ(audio.run(p, first, &events), 0) << "cycle " << cycle;
        // Activation starts playback from the beginning again.
        EXPECT_NEAR(p.value(kPosition), 100.0 * first / rate / duration, 1e-3) << "cycle " << cycle;
        for (uint32_t b = random() % 6; b > 0; --b)
            EXPECT_EQ(audio.run(p, 1 + random() % bufferSize), 0) << "cycle " << cycle;
        p.deactivate();
        // Hosts change the rate and the block size only while the plug-in is inactive.
        if (cycle % 7 == 0) {
            rate = kRates[random() % 5];
            bufferSize = kBufferSizes[random() % 4];
        }
    }
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(p.activate(rate, 1, bufferSize));
        p.deactivate();
    }
    expectSaneValues(p, "after the cycles");
}

} // namespace
