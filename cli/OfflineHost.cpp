#include "cli/OfflineHost.h"

#include "cli/Interrupt.h"

#include "DistrhoPluginInternal.hpp"
#include "MorvanePlugin.hpp"
#include "model/Messages.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace morvane::cli {

namespace {

// Often enough for a smooth bar, rarely enough to leave the worker alone.
constexpr auto kPollInterval = std::chrono::milliseconds(25);

// The plug-in asks its host to take parameter changes only from the audio
// callback, which never runs here; there is nothing to forward.
bool acceptParameterRequest(void*, uint32_t, float) { return true; }

bool isStatus(int status, StatusCode code) { return status == static_cast<int>(code); }

} // namespace

OfflineHost::OfflineHost()
{
    // The framework reads these process-wide values when it constructs the
    // plug-in; no audio runs, so they only have to be plausible.
    static std::mutex constructing;
    const std::lock_guard<std::mutex> lock(constructing);
    DISTRHO::d_nextBufferSize = 512;
    DISTRHO::d_nextSampleRate = 48000.0;
    DISTRHO::d_nextCanRequestParameterValueChanges = true;
    exporter = std::make_unique<DISTRHO::PluginExporter>(this, nullptr, acceptParameterRequest, nullptr);
}

OfflineHost::~OfflineHost() = default;

void OfflineHost::loadProgram(uint32_t program) { exporter->loadProgram(program); }

void OfflineHost::setParameter(uint32_t index, float value) { exporter->setParameterValue(index, value); }

float OfflineHost::parameter(uint32_t index) { return exporter->getParameterValue(index); }

void OfflineHost::command(const char* key, const std::string& value) { instance().command(key, value.c_str()); }

InfoReport OfflineHost::info()
{
    InfoReport report;
    parseInfoText(instance().getInfoText().c_str(), report);
    return report;
}

DISTRHO::MorvanePlugin& OfflineHost::instance()
{
    return *static_cast<DISTRHO::MorvanePlugin*>(exporter->getInstancePointer());
}

JobOutcome OfflineHost::waitForJob(bool generation, const std::function<void(const InfoReport&)>& show,
                                   InfoReport& last)
{
    bool interrupted = false;
    for (;;) {
        last = info();
        if (show)
            show(last);
        const int status = last.status;
        if (generation && interrupted)
            return JobOutcome::Interrupted;
        if (isStatus(status, generation ? StatusCode::Ready : StatusCode::Exported))
            return interrupted ? JobOutcome::Interrupted : JobOutcome::Done;
        if (isStatus(status, StatusCode::Failed) || isStatus(status, StatusCode::Cancelled))
            return interrupted ? JobOutcome::Interrupted : JobOutcome::Failed;

        if (!interrupted && pendingInterrupt() != 0) {
            interrupted = true;
            // A generation is cancelled; its worker is joined when the plug-in
            // goes. An export cannot be stopped halfway: it is left to finish so
            // that the file is either complete or not there at all.
            if (generation)
                command("cancel", "1");
            continue;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string OfflineHost::versionText()
{
    const uint32_t version = exporter->getVersion();
    return std::string(exporter->getName()) + " " + std::to_string(version >> 16) + "."
        + std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

} // namespace morvane::cli
