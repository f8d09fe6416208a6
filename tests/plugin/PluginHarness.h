// Drives the real MorvanePlugin through the framework's own plug-in exporter, as
// a host binding does: no host and no mock of the framework. For what the
// framework glue adds to the engine: the descriptor the host reads, the stored
// state's road, the values reported back to the host, the whole audio callback.
#pragma once

#include "DistrhoPluginInternal.hpp"
#include "MorvanePlugin.hpp"

#include "JobStatus.h"
#include "WaitFor.h"
#include "model/ParameterTable.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane::test {

class PluginHarness {
public:
    explicit PluginHarness(double sampleRate = 48000.0, uint32_t bufferSize = 512)
    {
        DISTRHO::d_nextBufferSize = bufferSize;
        DISTRHO::d_nextSampleRate = sampleRate;
        DISTRHO::d_nextCanRequestParameterValueChanges = true;
        exporter = std::make_unique<DISTRHO::PluginExporter>(this, nullptr, &PluginHarness::onRequest, nullptr);
    }

    DISTRHO::PluginExporter& host() { return *exporter; }
    MorvaneEngine& engine()
    {
        return static_cast<DISTRHO::MorvanePlugin*>(exporter->getInstancePointer())->engine();
    }

    float get(uint32_t index) { return exporter->getParameterValue(index); }
    void set(uint32_t index, float value) { exporter->setParameterValue(index, value); }
    // The framework's road: a restored project, preset or host state write.
    void setState(const char* key, const char* value) { exporter->setState(key, value); }
    // The editor's direct road: the commands of a running session.
    void command(const char* key, const char* value) { engine().command(key, value); }
    std::string state(const char* key) { return exporter->getStateValue(key).buffer(); }
    EngineReport report() { return engine().report(); }
    std::string info() { return engine().infoText(); }
    StatusCode status() { return statusFromValue(get(kStatus)); }

    // Parameter changes the plug-in asked the host to take, in order (audio thread).
    std::vector<std::pair<uint32_t, float>> requests;

    // Waits until `done` holds or the time runs out; true when it held.
    bool waitFor(const std::function<bool()>& done, double seconds = 60.0) { return test::waitFor(done, seconds); }

private:
    static bool onRequest(void* self, uint32_t index, float value)
    {
        static_cast<PluginHarness*>(self)->requests.emplace_back(index, value);
        return true;
    }

    std::unique_ptr<DISTRHO::PluginExporter> exporter;
};

} // namespace morvane::test
