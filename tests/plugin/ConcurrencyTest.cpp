// Three threads at once, as in a host: the main thread sends commands and
// parameter changes, the audio thread runs blocks, the worker generates and
// exports. Run under ThreadSanitizer and AddressSanitizer by the test command.
#include "VoiceFixture.h"

#include "audio/WavReader.h"
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace morvane;
using namespace morvane::test;

namespace {

using testkit::listFolder;

const std::vector<std::string> kStemsFolder = {"00-Ensamble.wav", "01-Original.wav", "02-Graves.wav",
                                               "03-Medias.wav",   "04-Agudas.wav",   "05-Ambiente.wav",
                                               "LEEME.txt"};

// Every file the exports left is whole: a mix or a stems folder that reads back
// at the result's rate, and no temporary file anywhere.
void expectCompleteExports(const ScratchDir& folder)
{
    auto expectWav = [](const std::string& path) {
        SCOPED_TRACE(path);
        StereoBuffer audio;
        EXPECT_NO_THROW(audio = readWavFile(path));
        EXPECT_EQ(audio.sampleRate, 16000);
    };
    for (const std::string& name : listFolder(folder.path())) {
        if (name == "voz.wav")
            continue;
        const std::string path = folder / name;
        if (name.rfind("pistas-", 0) == 0) {
            EXPECT_EQ(listFolder(path), kStemsFolder) << name;
            for (const std::string& stem : kStemsFolder)
                if (stem != "LEEME.txt")
                    expectWav(path + "/" + stem);
        } else {
            EXPECT_EQ(name.rfind("mezcla-", 0), 0u) << name;
            EXPECT_EQ(name.substr(name.size() - 4), ".wav") << name;
            expectWav(path);
        }
    }
}

TEST(Concurrency, CommandsAudioAndWorkerTogether)
{
    ScratchDir folder;
    const std::string voice = folder / "voz.wav";
    writeVoiceWav(voice, 0.5, 16000);

    EngineHarness h(48000.0);
    h.activate();

    std::atomic<bool> stop{false};
    std::atomic<long> nonFinite{0};
    std::thread audio([&] {
        std::vector<float> inL(256, 0.1f), inR(256, -0.1f), outL(256), outR(256);
        const float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        while (!stop.load()) {
            h.run(ins, outs, 256);
            for (size_t i = 0; i < 256; ++i)
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
                    nonFinite.fetch_add(1);
        }
    });

    std::mt19937 random(3);
    const uint32_t inputs[] = {kSize, kOutput, kPlay, kLoop, kCompare, kNoRoom, kSeed, kBypass, kDry};
    h.command("source", voice.c_str());
    for (int round = 0; round < 12; ++round) {
        const std::string counter = std::to_string(round + 1);
        h.command("generate", counter.c_str());
        for (int step = 0; step < 40; ++step) {
            const uint32_t index = inputs[random() % (sizeof(inputs) / sizeof(inputs[0]))];
            h.set(index, static_cast<float>(random() % 100) - 10.0f);
            h.set(kPlay, 1.0f);
            if (step % 9 == 0)
                h.command("seek", "0.3");
            if (step % 13 == 0)
                h.command("export", (folder / "mezcla-" + counter + ".wav").c_str());
            if (step == 20 && round % 3 == 0)
                h.command("stems", (folder / "pistas-" + counter).c_str());
            if (step == 30 && round % 4 == 1)
                h.command("cancel", "1");
            (void)h.info();
            (void)h.wave();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(h.waitFor([&] { return h.status() != StatusCode::Generating && h.status() != StatusCode::Processing; },
                              60.0))
            << "round " << round << ": " << h.info();
        if (round == 5)
            h.command("source", voice.c_str());
    }
    // A last round with nothing changing meanwhile, while the audio thread keeps
    // running: it publishes a fresh result, and both exports write it. An
    // export of the rounds before may still be queued behind the generation
    // (a status alone cannot tell whose it is), so each job is awaited by what
    // it leaves: the fresh result, then the mix file, then the stems guide,
    // which is written last.
    h.command("generate", "13");
    ASSERT_TRUE(h.waitFor([&] { return h.get(kDirty) == 0.0f; }, 60.0)) << h.info();
    h.command("export", (folder / "mezcla-final.wav").c_str());
    ASSERT_TRUE(h.waitFor([&] { return testkit::exists(folder / "mezcla-final.wav"); }, 60.0)) << h.info();
    h.command("stems", (folder / "pistas-final").c_str());
    ASSERT_TRUE(h.waitFor(
        [&] { return testkit::exists(folder / "pistas-final/LEEME.txt") && h.status() != StatusCode::Processing; },
        60.0))
        << h.info();
    EXPECT_EQ(h.status(), StatusCode::Exported) << h.info();
    EXPECT_EQ(reportedMessage(h), "");
    EXPECT_EQ(h.get(kDirty), 0.0f);

    stop.store(true);
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
    expectCompleteExports(folder);
}

} // namespace
