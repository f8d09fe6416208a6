// What the CLAP host tests share: the built module (loaded once per test
// program), its expected identity, stereo buffers, waiting, and a stored project
// that holds a voice.
#pragma once

#include "ClapTestHost.h"

#include "AudioTestKit.h"
#include "JobStatus.h"
#include "WaitFor.h"
#include "model/ParameterTable.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace morvane::test {

using testkit::ScratchDir;
using testkit::writeVoiceWav;

// The build passes where the module is and the identity it was given.
constexpr const char* kClapId = MORVANE_CLAP_ID;
constexpr const char* kHomePage = MORVANE_HOME_PAGE;

inline const ClapModule& clapModule()
{
    static ClapModule module(MORVANE_CLAP_MODULE);
    return module;
}

// Two channels of `frames` samples of noise (seed) or silence (seed 0).
class StereoSignal {
public:
    StereoSignal(uint32_t frames, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (auto& channel : channels_) {
            channel.resize(frames);
            for (float& x : channel)
                x = seed == 0 ? 0.0f : noise(random);
        }
        refresh();
    }
    StereoSignal(const StereoSignal& other) : channels_{other.channels_[0], other.channels_[1]} { refresh(); }
    StereoSignal& operator=(const StereoSignal&) = delete;

    void fill(float value)
    {
        for (auto& channel : channels_)
            std::fill(channel.begin(), channel.end(), value);
    }
    const float* const* read() const { return readers_; }
    float* const* write() { return writers_; }
    std::vector<float>& channel(int c) { return channels_[c]; }
    bool bitEqual(const StereoSignal& other) const
    {
        for (int c = 0; c < 2; ++c)
            if (channels_[c].size() != other.channels_[c].size() ||
                std::memcmp(channels_[c].data(), other.channels_[c].data(), channels_[c].size() * sizeof(float)) != 0)
                return false;
        return true;
    }

private:
    void refresh()
    {
        for (int c = 0; c < 2; ++c) {
            readers_[c] = channels_[c].data();
            writers_[c] = channels_[c].data();
        }
    }
    std::vector<float> channels_[2];
    const float* readers_[2];
    float* writers_[2];
};

// A stored project that holds the voice at `voicePath` and nothing else: opening
// it renders the voice again in the background, the only way a plain CLAP host,
// without the editor, makes the plug-in render.
inline std::string storedProject(const std::string& voicePath)
{
    return joinStateTokens({"__dpf_state_begin__", "source", voicePath, "__dpf_state_end__", "\xfe"});
}

} // namespace morvane::test
