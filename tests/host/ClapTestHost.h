// A small CLAP host for tests, written on the CLAP headers that the plug-in
// framework ships: it loads a .clap module with dlopen, goes through its entry and
// plug-in factory, and drives an instance the way a DAW does (activate, process
// blocks with parameter events, save and load state through streams that may
// take or give only a few bytes at a time, destroy).
#pragma once

#include "clap/entry.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/timer-support.h"
#include "clap/plugin-factory.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane::test {

// One loaded module: dlopen, clap_entry, init with the module's path. The
// destructor calls deinit and closes the module.
class ClapModule {
public:
    explicit ClapModule(const std::string& path); // throws std::runtime_error
    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const clap_plugin_entry_t& entry() const { return *entry_; }
    const clap_plugin_factory_t* factory() const;

private:
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
};

// The host side of the interface: what the plug-in calls back, counted.
class ClapHost {
public:
    ClapHost();
    ClapHost(const ClapHost&) = delete;
    ClapHost& operator=(const ClapHost&) = delete;

    const clap_host_t* get() const { return &host_; }

    std::atomic<int> rescans{0};
    std::atomic<uint32_t> rescanFlags{0}; // all flags seen, or-ed
    std::atomic<int> restartRequests{0};
    std::atomic<int> callbackRequests{0};
    std::atomic<int> flushRequests{0};
    std::atomic<int> resizeRequests{0};
    // Timers the plug-in registered (main thread): the host calls on_timer for each.
    std::vector<clap_id> timers;
    clap_id nextTimer = 1;

private:
    clap_host_t host_;
};

// Parameter-value events of one block, in time order, as the host hands them in.
class InputEvents {
public:
    InputEvents();
    void add(clap_id param, double value, uint32_t time = 0);
    void clear() { events_.clear(); }
    bool empty() const { return events_.empty(); }
    const clap_input_events_t* get() const { return &list_; }

private:
    std::vector<clap_event_param_value_t> events_;
    clap_input_events_t list_;
};

// What the plug-in sends back during a block: parameter values and gestures.
class OutputEvents {
public:
    OutputEvents();
    struct Value {
        clap_id param;
        double value;
    };
    std::vector<Value> values;
    int otherEvents = 0;
    void clear()
    {
        values.clear();
        otherEvents = 0;
    }
    // The last value sent for `param`, or NaN when none was.
    double last(clap_id param) const;
    const clap_output_events_t* get() const { return &list_; }

private:
    clap_output_events_t list_;
};

// One plug-in instance, created through the factory and initialised.
class ClapInstance {
public:
    ClapInstance(const ClapModule& module, const ClapHost& host, const char* id);
    ~ClapInstance(); // stops, deactivates and destroys whatever is still running
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin_t* get() const { return plugin_; }
    const clap_plugin_params_t* params() const { return params_; }
    const clap_plugin_state_t* state() const { return state_; }
    const clap_plugin_audio_ports_t* audioPorts() const { return ports_; }

    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool active() const { return active_; }

    // One block of stereo audio; in and out may be the same buffers (in place).
    clap_process_status process(const float* const in[2], float* const out[2], uint32_t frames,
                                const InputEvents* events = nullptr, OutputEvents* output = nullptr);

    double value(clap_id param) const;
    // The whole state, written through a stream that takes at most `maxWrite`
    // bytes per call (0: everything at once). Empty when the plug-in refused.
    std::string saveState(size_t maxWrite = 0, bool* ok = nullptr) const;
    // Loads `data` through a stream that gives at most `chunk` bytes per read
    // (0: everything at once); `failAfter` bytes makes the stream fail from there.
    bool loadState(const std::string& data, size_t chunk = 0, size_t failAfter = SIZE_MAX) const;

    void destroy();

private:
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_audio_ports_t* ports_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    int64_t steadyTime_ = 0;
};

// The framework's state stream as tokens: each token ends with one 0x00 byte, the
// stream with a token that starts with 0xFE.
std::vector<std::string> splitStateTokens(const std::string& stream);
std::string joinStateTokens(const std::vector<std::string>& tokens);
// Replaces the value of `key` in the stream's states section; false when absent.
bool replaceStoredState(std::vector<std::string>& tokens, const std::string& key, const std::string& value);
// The stored value of `key` (a state key, a parameter symbol or "__dpf_program__").
std::string storedValue(const std::vector<std::string>& tokens, const std::string& key);

} // namespace morvane::test
