// Helpers that run the plug-in's commands to the end as the editor would.
#pragma once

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

inline bool settled(int status)
{
    return status == 3 || status == 5 || status == 6 || status == 9;
}

// Sends "generate" and waits until the worker has published or failed.
inline int generate(PluginHarness& h, const char* counter = "1")
{
    h.command("generate", counter);
    h.waitFor([&] { return settled(h.status()) && h.get(15) != 2.0f; }, 120.0);
    return h.status();
}

inline int exportTo(PluginHarness& h, const char* key, const std::string& path)
{
    h.command(key, path.c_str());
    h.waitFor([&] { return h.status() != 4; }, 120.0);
    return h.status();
}

// The message at the end of the "info" text.
inline std::string infoMessage(PluginHarness& h)
{
    const std::string info = h.info();
    size_t at = 0;
    for (int field = 0; field < 6; ++field)
        at = info.find(' ', at) + 1;
    return info.substr(at);
}

} // namespace morvane::test
