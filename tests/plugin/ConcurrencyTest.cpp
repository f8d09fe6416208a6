// Three threads at once, as in a host: the main thread sends commands and
// parameter changes, the audio thread runs blocks, the worker generates and
// exports. Run under ThreadSanitizer and AddressSanitizer by the test command.
#include "VoiceFixture.h"

#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace morvane;
using namespace morvane::test;

namespace {

TEST(Concurrency, CommandsAudioAndWorkerTogether)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.5, 16000);

    PluginHarness h(48000.0, 256);
    h.requests.reserve(1 << 16);
    h.host().activate();

    std::atomic<bool> stop{false};
    std::atomic<long> nonFinite{0};
    std::thread audio([&] {
        std::vector<float> inL(256, 0.1f), inR(256, -0.1f), outL(256), outR(256);
        const float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        while (!stop.load()) {
            h.host().run(ins, outs, 256);
            for (size_t i = 0; i < 256; ++i)
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
                    nonFinite.fetch_add(1);
            if (h.requests.size() > 60000)
                h.requests.clear();
        }
    });

    std::mt19937 random(3);
    const uint32_t inputs[] = {kSize, kOutput, kPlay, kLoop, kCompare, kNoRoom, kSeed, kBypass, kDry};
    h.setState("source", voice.c_str());
    for (int round = 0; round < 12; ++round) {
        const std::string counter = std::to_string(round + 1);
        h.setState("generate", counter.c_str());
        for (int step = 0; step < 40; ++step) {
            const uint32_t index = inputs[random() % (sizeof(inputs) / sizeof(inputs[0]))];
            h.set(index, static_cast<float>(random() % 100) - 10.0f);
            h.set(kPlay, 1.0f);
            if (step % 9 == 0)
                h.setState("seek", "0.3");
            if (step % 13 == 0)
                h.setState("export", (folder / "mezcla-" + counter + ".wav").c_str());
            if (step == 20 && round % 3 == 0)
                h.setState("stems", (folder / "pistas-" + counter).c_str());
            if (step == 30 && round % 4 == 1)
                h.setState("cancel", "1");
            (void)h.info();
            (void)h.state("wave");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        h.waitFor([&] { return h.status() != 2 && h.status() != 4; }, 60.0);
        if (round == 5)
            h.setState("source", voice.c_str());
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
}

} // namespace
