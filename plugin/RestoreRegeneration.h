// The regeneration of a reopened project: when it may render its voice again,
// and whether the voice is still there. Worker thread only.
//
// Hosts hand a project's controls over after its states: VST3 and CLAP in the
// same call, LV2 with its next audio block, and some send the values once more
// as parameter changes. So the regeneration that a restored "source" asks for
// waits until the controls have been quiet a short while, and never longer than
// a bound, so that a host playing automation cannot hold it back for good.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace morvane {

class RestoreSettle {
public:
    using Clock = std::chrono::steady_clock;

    // Quiet this long after the last result-affecting change: the host is done.
    static constexpr auto kQuiet = std::chrono::milliseconds(250);
    // Renders with what it has this long after the restore, quiet or not.
    static constexpr auto kAtMost = std::chrono::seconds(2);

    // A restored source asks to render; `counter` is the change counter now.
    void begin(int32_t counter, Clock::time_point now);
    // Whether the controls have settled; a moved counter starts the quiet anew.
    bool settled(int32_t counter, Clock::time_point now);
    // When to look again if not settled.
    Clock::time_point nextLook() const;
    bool waiting() const { return waiting_; }
    void end() { waiting_ = false; }

private:
    bool waiting_ = false;
    int32_t counter_ = 0;
    Clock::time_point quietSince_{};
    Clock::time_point latest_{};
};

// Whether a stored voice can be read at all; false for a file that is gone or
// that the user may not read. Anything else about it is the WAV reader's to say.
bool storedVoiceReachable(const std::string& path);

} // namespace morvane
