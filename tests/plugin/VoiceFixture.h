// Helpers that run the plug-in's commands to the end as the editor would, on
// the engine (EngineHarness) or through the framework (PluginHarness).
#pragma once

#include "EngineHarness.h"
#include "PluginHarness.h"

#include "AudioTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::test {

using testkit::ScratchDir;
using testkit::writeVoiceWav;

// A short voice and a long one (long enough to interrupt its generation), written
// once for the whole suite.
class TwoVoices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new ScratchDir();
        voicePath = *folder / "voz.wav";
        writeVoiceWav(voicePath, 1.0, 16000);
        longVoicePath = *folder / "larga.wav";
        writeVoiceWav(longVoicePath, 12.0, 22050);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static inline ScratchDir* folder = nullptr;
    static inline std::string voicePath;
    static inline std::string longVoicePath;
};

// Sends "generate" and waits until the worker has published or failed.
template <typename Harness>
StatusCode generate(Harness& h, const char* counter = "1")
{
    h.command("generate", counter);
    h.waitFor([&] { return settled(h.status()); }, 120.0);
    return h.status();
}

template <typename Harness>
StatusCode exportTo(Harness& h, const char* key, const std::string& path)
{
    h.command(key, path.c_str());
    h.waitFor([&] { return h.status() != StatusCode::Processing; }, 120.0);
    return h.status();
}

// The message that goes with the status: a warning, or why a job failed.
template <typename Harness>
std::string reportedMessage(Harness& h)
{
    return h.report().message;
}

} // namespace morvane::test
