// What hosts and plug-in validators do to a plug-in, as one suite of tests over
// a driver of one plug-in instance: the engine as the command line drives it
// (tests/plugin) and the built CLAP module in our CLAP test host (tests/host).
// A hundred instances created and destroyed in a row (some while a generation
// runs), every input automated with random, extreme and non-finite values
// while blocks run and the host's main thread does its own work, every sample
// rate and block size a host may choose, hostile stored states while audio
// runs, and activate/deactivate cycles. Every output sample and every value
// reported to the host must stay finite, the stored values sane, and the audio
// thread must keep completing blocks whatever the main thread is doing. The
// test command runs both again under AddressSanitizer and ThreadSanitizer,
// which see leaks, overruns and races, and where long loops shrink.
#pragma once

#include "JobStatus.h"
#include "WaitFor.h"

#include "model/ParameterTable.h"

#include "AudioTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace morvane::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The sanitizers run many times slower: long loops shrink there, never below one.
constexpr int scaled(int count)
{
    return kSanitized ? std::max(1, count / 3) : count;
}

// Every sample rate a host may run at, and block sizes it may hand over (odd ones
// included), in ascending order.
inline constexpr double kHostRates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
inline constexpr uint32_t kHostBlockSizes[] = {1, 2, 3, 17, 64, 441, 512, 1000, 4096, 8192};

// The controls of the audition, which never make the result stale.
inline constexpr uint32_t kAuditionControls[] = {kOutput, kPlay, kBypass, kLoop, kCompare, kNoRoom};

// A value a careless host or a fuzzing validator may send to input `index`, as the
// host's own number type T: non-finite, huge, subnormal, the range's ends, halves
// and anything up to twice the range beyond either end.
template <typename T>
T hostileValue(uint32_t index, std::mt19937& random)
{
    const ParameterRow& row = kParameterTable[index];
    const T span = row.maximum - row.minimum;
    switch (random() % 12) {
    case 0: return std::numeric_limits<T>::quiet_NaN();
    case 1: return std::numeric_limits<T>::infinity();
    case 2: return -std::numeric_limits<T>::infinity();
    case 3: return std::numeric_limits<T>::max();
    case 4: return -std::numeric_limits<T>::max();
    case 5: return row.minimum;
    case 6: return row.maximum;
    case 7: return T(-0.0);
    case 8: return std::numeric_limits<T>::min() / 8; // subnormal
    case 9: return std::floor(row.minimum + span * T(random() % 1000) / T(1000)) + T(0.5);
    default: {
        std::uniform_real_distribution<T> wide(row.minimum - 2 * span, row.maximum + 2 * span);
        return wide(random);
    }
    }
}

// Any input parameter, never an output.
inline uint32_t randomInput(std::mt19937& random)
{
    for (;;) {
        const uint32_t index = random() % kParameterCount;
        if (!isOutputParameter(index))
            return index;
    }
}

// `length` bytes from 0x01 to `highest`, in random order.
inline std::string randomBytes(std::mt19937& random, size_t length, unsigned highest)
{
    std::string text(length, ' ');
    for (char& c : text)
        c = static_cast<char>(1 + random() % highest);
    return text;
}

// Texts a damaged or hostile project may hold where a number or a path belongs:
// numbers beyond any range, non-finite ones, other notations and a control byte.
inline std::vector<std::string> hostileTexts()
{
    return {"", "1e309", "-1e309", "nan", "-nan", "inf", "-inf", "-0", "-1", "0x1F", " 0.5", "1,5", "4294967296",
            "99999999999999999999999", "12", "7.5", "\x01"};
}

// Every input within its range and whole where it must be, the voice count never 1,
// and every output a finite number; `value(index)` reads a parameter as the host does.
template <typename Read>
void expectSaneParameters(Read value, const std::string& when)
{
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const auto v = value(i);
        ASSERT_TRUE(std::isfinite(v)) << when << ": parameter " << i;
        if (isOutputParameter(i))
            continue;
        EXPECT_GE(v, kParameterTable[i].minimum) << when << ": parameter " << i;
        EXPECT_LE(v, kParameterTable[i].maximum) << when << ": parameter " << i;
        if (isIntegerParameter(i)) {
            EXPECT_EQ(v, std::round(v)) << when << ": parameter " << i;
        }
    }
    using Value = decltype(value(kVoices));
    EXPECT_NE(value(kVoices), Value(1)) << when;
}

// Waits until the audio thread has completed a few more blocks: an audio thread stuck
// behind the main thread's work never gets there.
inline void expectAudioKeepsRunning(const std::atomic<long>& blocks, const char* during)
{
    const long seen = blocks.load();
    EXPECT_TRUE(waitFor([&] { return blocks.load() >= seen + 3; }, 60.0))
        << "the audio thread stopped completing blocks during " << during;
}

// ---- The suite ----
//
// A driver drives one plug-in instance the way one kind of host does; the suite
// is instantiated once per driver, in the test program of its road
// (INSTANTIATE_TYPED_TEST_SUITE_P). A driver offers:
//   Value                    the host's number type for parameter values
//   kMaxBlock                the largest block its host hands over
//   kHostChores              main-thread steps per phase of automation
//   kHighestTextByte         the highest byte a stored text can hold
//   storable(text)           whether a stored value can hold `text` at all
//   activate(rate, maxBlock) starts (again) from an inactive instance
//   deactivate()
//   startRendering(voice)    the voice renders in the background, as that host
//                            makes it (GENERAR, or a reopened project)
//   value(index)             a parameter as the host reads it, as a double
// on the audio thread:
//   automate(index, value)   a change for the next block
//   process(in, out, frames) one block; returns how many of the values it
//                            reported to the host were not finite (a refused
//                            block counts all its samples)
// on the main thread, while the audio thread runs:
//   hostChore(auditionOnly, step, random)  what the host does there meanwhile
//   reopen(random)           the project saved now, opened again: same voice
//   hostileStates(texts, random)  stored states: first one per text, every value
//                            of it the text, then any damaged ones of its own
//   restore(state, random, failing)  opens one (`failing`: the host's stream
//                            breaks halfway); false when refused
//   storedSource()           the voice's path as a project stores it now
//   expectReadableReports(when)  what the host shows of the values still reads
template <typename Driver>
class HostStress : public ::testing::Test {
protected:
    // Writes a voice of `seconds` at `rate` and has `driver` render it; the
    // result's duration, 0 when it did not render.
    double rendered(Driver& driver, double seconds, int rate)
    {
        const std::string voice = folder / "voz.wav";
        testkit::writeVoiceWav(voice, seconds, rate);
        driver.startRendering(voice);
        const StatusCode status = waitForSettledStatus(driver);
        EXPECT_EQ(status, StatusCode::Ready);
        return status == StatusCode::Ready ? driver.value(kDuration) : 0.0;
    }

    testkit::ScratchDir folder;
};
TYPED_TEST_SUITE_P(HostStress);

// One host audio thread's buffers. The input is noise with the odd non-finite or
// huge sample, as a broken upstream plug-in may send.
template <typename Driver>
class HostAudio {
public:
    explicit HostAudio(uint32_t seed) : random(seed)
    {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(Driver::kMaxBlock);
            out[c].resize(Driver::kMaxBlock);
        }
    }

    // Runs one block; returns how many output samples and reported values were not finite.
    long run(Driver& driver, uint32_t frames)
    {
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                in[c][i] = noise(random);
        if (frames > 3 && random() % 4 == 0) {
            static constexpr float kOdd[] = {std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity(), 1e30f, -FLT_MAX, FLT_MIN / 4};
            in[random() % 2][random() % frames] = kOdd[random() % (sizeof(kOdd) / sizeof(kOdd[0]))];
        }
        const float* const ins[2] = {in[0].data(), in[1].data()};
        float* const outs[2] = {out[0].data(), out[1].data()};
        long bad = driver.process(ins, outs, frames);
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                bad += std::isfinite(out[c][i]) ? 0 : 1;
        return bad;
    }

    std::mt19937 random;

private:
    std::vector<float> in[2], out[2];
};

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

template <typename Driver>
void expectSaneValues(const Driver& driver, const std::string& when)
{
    expectSaneParameters([&](uint32_t index) { return driver.value(index); }, when);
}

TYPED_TEST_P(HostStress, HundredInstancesCreatedAndDestroyedSomeWhileGenerating)
{
    const std::string voice = this->folder / "voz.wav";
    testkit::writeVoiceWav(voice, 1.0, 16000);

    HostAudio<TypeParam> audio(1);
    const int generateEvery = kSanitized ? 10 : 5;
    int destroyedWhileGenerating = 0;
    for (int i = 0; i < 100; ++i) {
        auto d = std::make_unique<TypeParam>();
        ASSERT_TRUE(d->activate(i % 2 ? 44100 : 48000, 512));
        EXPECT_EQ(audio.run(*d, 512), 0) << "instance " << i;
        if (i % generateEvery == 0) {
            d->startRendering(voice);
            // Into the generation: the renderer has raised its progress.
            waitFor([&] { return d->value(kProgress) > 0 || settled(statusOf(*d)); }, 60.0);
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(audio.run(*d, 512), 0) << "instance " << i;
            if (statusOf(*d) == StatusCode::Generating)
                ++destroyedWhileGenerating;
        }
        if (i % 3 == 0)
            d->deactivate();
        d.reset(); // joins the worker; a leaked result or thread shows under the sanitizers
    }
    EXPECT_GT(destroyedWhileGenerating, 0);
}

// Automation comes on the audio thread, before each block (where sample-accurate
// hosts hand it over); meanwhile the host's main thread does its own work.
TYPED_TEST_P(HostStress, EveryInputAutomatedWhileTheMainThreadWorks)
{
    // Two voices in turn, so that every round renders a voice anew.
    const std::string voices[] = {this->folder / "voz.wav", this->folder / "otra.wav"};
    testkit::writeVoiceWav(voices[0], 0.6, 16000);
    testkit::writeVoiceWav(voices[1], 0.5, 16000);

    TypeParam d;
    ASSERT_TRUE(d.activate(48000, TypeParam::kMaxBlock));

    // What the audio thread automates: nothing while a generation runs (its result must
    // stay current), the audition controls only, or every input.
    enum Phase { Quiet, AuditionOnly, Everything };
    std::atomic<int> phase{Quiet};
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0}, auditionBlocks{0};
    AudioThreadRunner audioThread(stop, [&] {
        HostAudio<TypeParam> audio(2);
        static constexpr uint32_t kSizes[] = {1, 2, 3, 16, 64, 100, 256, 511, 1024, 4096, 8192};
        while (!stop.load()) {
            const int p = phase.load();
            for (int k = 0; p != Quiet && k < 4; ++k) {
                const uint32_t index = p == AuditionOnly ? kAuditionControls[audio.random() % 6] : randomInput(audio.random);
                d.automate(index, hostileValue<typename TypeParam::Value>(index, audio.random));
            }
            if (p == AuditionOnly && audio.random() % 3 == 0)
                d.automate(kPlay, 1);
            const uint32_t frames = kSizes[audio.random() % (sizeof(kSizes) / sizeof(kSizes[0]))];
            nonFinite += audio.run(d, std::min(frames, TypeParam::kMaxBlock));
            if (d.value(kPlay) > 0.5 && d.value(kDirty) < 0.5)
                ++auditionBlocks;
            ++blocks;
        }
    });

    std::mt19937 random(5);
    for (int round = 0; round < scaled(6); ++round) {
        phase = Quiet;
        expectAudioKeepsRunning(blocks, "the quiet phase"); // it has seen the phase change
        d.startRendering(voices[round % 2]);
        ASSERT_EQ(waitForSettledStatus(d), StatusCode::Ready) << "round " << round;
        ASSERT_EQ(d.value(kDirty), 0) << "round " << round;

        for (const int p : {AuditionOnly, Everything}) {
            phase = p;
            for (int step = 0; step < scaled(TypeParam::kHostChores); ++step) {
                d.hostChore(p == AuditionOnly, step, random);
                if (step % (TypeParam::kHostChores / 6) == 0)
                    expectAudioKeepsRunning(blocks, p == AuditionOnly ? "audition automation" : "automation");
            }
            // A reopened project while the automation goes on: the same voice, so nothing renders.
            d.reopen(random);
            expectSaneValues(d, "after automation and a reopened project");
        }
    }
    audioThread.join();

    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(auditionBlocks.load(), 0) << "the result was never auditioned";
    expectSaneValues(d, "at the end");
}

TYPED_TEST_P(HostStress, EveryHostRateAndBlockSizePlaysTheResultAtItsOwnSpeed)
{
    TypeParam d;
    const double duration = this->rendered(d, 0.6, 22050);
    ASSERT_GT(duration, 0.5);

    // Host time played per case: short enough to stay inside the result.
    const double seconds = kSanitized ? 0.05 : 0.2;
    HostAudio<TypeParam> audio(3);
    for (double rate : kHostRates) {
        for (uint32_t size : kHostBlockSizes) {
            if (size > TypeParam::kMaxBlock)
                continue;
            ASSERT_TRUE(d.activate(rate, size)); // playback starts again from the beginning
            d.automate(kLoop, 0);
            d.automate(kPlay, 1);
            const uint32_t total = static_cast<uint32_t>(rate * seconds);
            long bad = 0;
            for (uint32_t done = 0; done < total;) {
                const uint32_t frames = std::min(size, total - done);
                bad += audio.run(d, frames);
                done += frames;
            }
            EXPECT_EQ(bad, 0) << rate << " Hz, blocks of " << size;
            // One second of host time plays one second of the result, whatever the rates.
            EXPECT_NEAR(d.value(kPosition), 100.0 * total / rate / duration, 1e-3) << rate << " Hz, blocks of " << size;
            EXPECT_FLOAT_EQ(static_cast<float>(d.value(kDuration)), static_cast<float>(duration));
            EXPECT_TRUE(std::isfinite(d.value(kInPeak)) && std::isfinite(d.value(kOutPeak)));
            EXPECT_EQ(d.value(kPlay), 1);
            d.deactivate();
        }
    }
}

TYPED_TEST_P(HostStress, HostileStoredStatesLeaveAUsablePlugIn)
{
    const std::string voice = this->folder / "voz.wav";
    testkit::writeVoiceWav(voice, 0.5, 16000);

    std::mt19937 random(13);
    const unsigned highest = TypeParam::kHighestTextByte;
    std::vector<std::string> texts = hostileTexts();
    texts.insert(texts.end(), {std::string{static_cast<char>(highest), static_cast<char>(highest - 1)},
                               "__dpf_program__", "__dpf_state_end__", std::string(1 << 16, 'a'),
                               std::string(4096, static_cast<char>(highest)), "../../../../etc/passwd", "%s%n%d"});
    // Any byte the stored text can hold; none holds 0x00, which ends a text.
    for (int i = 0; i < scaled(40); ++i)
        texts.push_back(randomBytes(random, 1 + random() % 300, highest));
    texts.push_back(randomBytes(random, 1 << 16, highest));

    TypeParam d;
    ASSERT_TRUE(d.activate(48000, 512));
    // Hosts restore projects while the engine runs.
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0};
    AudioThreadRunner audioThread(stop, [&] {
        HostAudio<TypeParam> audio(4);
        while (!stop.load()) {
            nonFinite += audio.run(d, 256);
            ++blocks;
        }
    });

    const std::vector<std::string> states = d.hostileStates(texts, random);
    for (size_t s = 0; s < states.size(); ++s) {
        d.restore(states[s], random, s % 7 == 3); // refusing is fine; crashing or hanging is not
        const std::string shown = "state " + std::to_string(s);
        expectSaneValues(d, shown);
        const StatusCode status = statusOf(d);
        EXPECT_TRUE(statusValue(status) >= 0 && statusValue(status) <= 9) << shown << ": " << status;
        d.expectReadableReports(shown);
        expectAudioKeepsRunning(blocks, "hostile restores");
    }
    // A path passes through byte for byte; one longer than any path is ignored.
    for (size_t t = 0; t < texts.size(); ++t) {
        if (!TypeParam::storable(texts[t]))
            continue;
        const std::string before = d.storedSource();
        ASSERT_TRUE(d.restore(states[t], random, false)) << texts[t].substr(0, 24);
        EXPECT_EQ(d.storedSource(), texts[t].size() < PATH_MAX ? texts[t] : before) << texts[t].substr(0, 24);
    }

    // Every restore above only ever rendered the stored voice (there is none), and the
    // plug-in still renders a voice.
    d.startRendering(voice);
    EXPECT_EQ(waitForSettledStatus(d), StatusCode::Ready);
    audioThread.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

TYPED_TEST_P(HostStress, ActivateDeactivateCyclesRestartPlaybackAndKeepOutputsFinite)
{
    TypeParam d;
    const double duration = this->rendered(d, 0.4, 16000);
    ASSERT_GT(duration, 0.3);

    std::mt19937 random(17);
    HostAudio<TypeParam> audio(5);
    static constexpr double kRates[] = {22050, 44100, 48000, 96000, 192000};
    static constexpr uint32_t kBufferSizes[] = {16, 128, 1024, TypeParam::kMaxBlock};
    double rate = 44100;
    uint32_t bufferSize = TypeParam::kMaxBlock;
    for (int cycle = 0; cycle < scaled(400); ++cycle) {
        ASSERT_TRUE(d.activate(rate, bufferSize));
        d.automate(kPlay, 1);
        d.automate(kLoop, cycle % 2);
        const uint32_t first = 1 + random() % bufferSize;
        EXPECT_EQ(audio.run(d, first), 0) << "cycle " << cycle;
        // Activation starts playback from the beginning again.
        EXPECT_NEAR(d.value(kPosition), 100.0 * first / rate / duration, 1e-3) << "cycle " << cycle;
        for (uint32_t b = random() % 6; b > 0; --b)
            EXPECT_EQ(audio.run(d, 1 + random() % bufferSize), 0) << "cycle " << cycle;
        d.deactivate();
        // Hosts change the rate and the block size only while the plug-in is inactive.
        if (cycle % 7 == 0) {
            rate = kRates[random() % 5];
            bufferSize = kBufferSizes[random() % 4];
        }
    }
    // Activating and deactivating without any block in between is harmless too.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(d.activate(rate, bufferSize));
        d.deactivate();
    }
    expectSaneValues(d, "after the cycles");
}

REGISTER_TYPED_TEST_SUITE_P(HostStress, HundredInstancesCreatedAndDestroyedSomeWhileGenerating,
                            EveryInputAutomatedWhileTheMainThreadWorks,
                            EveryHostRateAndBlockSizePlaysTheResultAtItsOwnSpeed,
                            HostileStoredStatesLeaveAUsablePlugIn,
                            ActivateDeactivateCyclesRestartPlaybackAndKeepOutputsFinite);

} // namespace morvane::test
