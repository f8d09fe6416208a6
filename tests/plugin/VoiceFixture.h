// A short sung test voice written to a temporary folder, and helpers that run the
// plug-in's commands to the end as the editor would.
#pragma once

#include "PluginHarness.h"

#include "audio/WavWriter.h"
#include "vocoder/TestVoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace morvane::test {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-plugin-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes `seconds` of the sung phrase at `rate` as a 24-bit stereo WAV.
inline void writeVoice(const std::string& path, double seconds = 1.0, int rate = 16000)
{
    TestVoiceOptions options;
    options.seconds = seconds;
    const TestVoice voice = makeTestVoice(rate, options);
    StereoBuffer buffer;
    buffer.sampleRate = rate;
    buffer.samples.reserve(voice.samples.size() * 2);
    for (double s : voice.samples) {
        buffer.samples.push_back(static_cast<float>(s));
        buffer.samples.push_back(static_cast<float>(s));
    }
    writeWavFile(path, buffer, 1.0f);
}

inline bool settled(int status)
{
    return status == 3 || status == 5 || status == 6 || status == 9;
}

// Sends "generate" and waits until the worker has published or failed.
inline int generate(PluginHarness& h, const char* counter = "1")
{
    h.setState("generate", counter);
    h.waitFor([&] { return settled(h.status()) && h.get(15) != 2.0f; }, 120.0);
    return h.status();
}

inline int exportTo(PluginHarness& h, const char* key, const std::string& path)
{
    h.setState(key, path.c_str());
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
