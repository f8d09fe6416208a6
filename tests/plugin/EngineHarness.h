// Drives the plug-in's engine as the plug-in formats and the command line do,
// with no framework in between: parameter changes and programs, the editor's
// commands, a restored "source", the reports and blocks of audio at a host rate.
#pragma once

#include "MorvaneEngine.h"

#include "JobStatus.h"
#include "WaitFor.h"
#include "model/ParameterTable.h"

#include <cstdint>
#include <functional>
#include <string>

namespace morvane::test {

class EngineHarness {
public:
    explicit EngineHarness(double sampleRate = 48000.0) : rate(sampleRate) {}

    MorvaneEngine& engine() { return engine_; }

    float get(uint32_t index) const { return engine_.parameterValue(index); }
    void set(uint32_t index, float value) { engine_.setParameterValue(index, value); }
    void loadProgram(uint32_t program) { engine_.loadProgram(program); }
    // The editor's commands of a running session.
    void command(const char* key, const char* value) { engine_.command(key, value); }
    // What a reopened project, a preset or a host's state write hands over.
    void restore(const char* path) { engine_.restoreSource(path); }
    std::string source() const { return engine_.sourcePath(); }

    EngineReport report() const { return engine_.report(); }
    StatusCode status() const { return report().status; }
    std::string info() const { return engine_.infoText(); }
    std::string wave() const { return engine_.waveText(); }

    // What a host does around its audio blocks: a new rate while inactive, then
    // activation, then blocks. The parameters the engine changed by itself in
    // the blocks pile up in `changed` (bit i for parameter i), as the host is
    // told of them.
    void setSampleRate(double sampleRate) { rate = sampleRate; }
    void activate() { engine_.activate(); }
    void run(const float* const* inputs, float* const* outputs, uint32_t frames)
    {
        engine_.process(inputs, outputs, frames, rate);
        changed |= engine_.takeChangedParameters();
    }
    bool changedByEngine(uint32_t index) const { return (changed & (uint64_t{1} << index)) != 0; }
    uint64_t changed = 0; // audio thread

    // Waits until `done` holds or the time runs out; true when it held.
    bool waitFor(const std::function<bool()>& done, double seconds = 60.0) { return test::waitFor(done, seconds); }

private:
    double rate;
    MorvaneEngine engine_;
};

} // namespace morvane::test
