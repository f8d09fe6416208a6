// The named states: commands from the editor ("source", "generate", "export",
// "stems", "seek", "cancel") and the two reports it polls ("info", "wave").
// Every command only records a request under jobMutex and wakes the worker.
#include "plugin/MorvanePlugin.hpp"

#include "model/InfoText.h"
#include "model/Levels.h"
#include "model/NumberText.h"

#include <cmath>
#include <cstring>

START_NAMESPACE_DISTRHO

using namespace morvane;

// The chain handles one key per call and ignores unknown keys. The lock covers the whole call, so
// a job's flags, path and options change together for whoever else takes jobMutex.
void MorvanePlugin::setState(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;
    std::lock_guard<std::mutex> lock(jobMutex);

    if (std::strcmp(key, "source") == 0) {
        cancelFlag.exchange(true);
        sourceChanged = true;
        sourcePath = value;
        storeStatus(StatusCode::Imported);
        // Audition::process treats a stale result as inactive, so the output fades back to the
        // host's input.
        resultStale.exchange(true);
        changeCounter.fetch_add(1);
        stopPlayback();
        waveformText.clear();
    } else if (std::strcmp(key, "generate") == 0) {
        // Leaving before the first flag is touched keeps the present result playable.
        if (value[0] == '\0')
            return;
        cancelFlag.exchange(true);
        // Knob moves after this loop change parameterValues but not the snapshot.
        for (uint32_t i = 0; i < kParameterCount; ++i)
            parameterSnapshot[i] = parameterValues[i].load();
        generateRequested = true;
        resultStale.exchange(true);
        storeStatus(StatusCode::Generating);
        progress.exchange(0.0f);
        stopPlayback();
        statusMessage.clear();
        jobCondition.notify_one();
    } else if (std::strcmp(key, "export") == 0 || std::strcmp(key, "stems") == 0) {
        if (value[0] == '\0')
            return;
        exportPath = value;
        // There is one request slot: a second export command overwrites the path, kind, gain and
        // room choice of one still waiting.
        exportAsStems = std::strcmp(key, "stems") == 0;
        exportGain = decibelsToGain(parameterValues[kOutput].load());
        exportNoRoom = parameterValues[kNoRoom].load() > 0.5f;
        exportRequested = true;
        storeStatus(StatusCode::Processing);
        statusMessage.clear();
        jobCondition.notify_one();
    } else if (std::strcmp(key, "cancel") == 0) {
        cancelFlag.exchange(true);
        // Withdraws a generation that is still waiting; exportRequested is left as it is.
        generateRequested = false;
        storeStatus(StatusCode::Cancelled);
        resultStale.exchange(true);
    } else if (std::strcmp(key, "seek") == 0) {
        double parsed = 0.0;
        // NaN has to be refused here, because fmin(NaN, 1) gives 1 and would jump to the end.
        if (!parseLeadingNumber(value, parsed) || !std::isfinite(parsed))
            return;
        // "1.7" becomes 1 and "-0.2" becomes 0. A negative number must not get through, since
        // Audition::process takes it as no seek.
        const float fraction = std::fmax(std::fmin(static_cast<float>(parsed), 1.0f), 0.0f);
        seekRequest.exchange(fraction);
    }
}

String MorvanePlugin::getState(const char* key) const
{
    if (key == nullptr)
        return String();
    std::lock_guard<std::mutex> lock(jobMutex);
    if (std::strcmp(key, "info") == 0)
        return String(buildInfoText().c_str());
    if (std::strcmp(key, "wave") == 0)
        return String(waveformText.c_str());
    if (std::strcmp(key, "source") == 0)
        return String(sourcePath.c_str());
    // "generate", "export" and "stems" read back as empty, which setState ignores for those keys,
    // so restoring saved states starts no job.
    return String();
}

// The caller must hold jobMutex, which guards statusMessage. Locking again here would be
// undefined, as std::mutex is not recursive.
std::string MorvanePlugin::buildInfoText() const
{
    InfoReport report;
    report.status = status.load();
    // The fraction becomes a percentage: 0.25 is reported as 25.
    report.progressPercent = 100.0f * progress.load();
    report.positionPercent = parameterValues[kPosition].load();
    report.durationSeconds = parameterValues[kDuration].load();
    report.stale = resultStale.load();
    report.play = parameterValues[kPlay].load();
    report.message = statusMessage;
    return formatInfoText(report);
}

std::string MorvanePlugin::getInfoText() const
{
    std::lock_guard<std::mutex> lock(jobMutex);
    return buildInfoText();
}

std::string MorvanePlugin::getWaveText() const
{
    std::lock_guard<std::mutex> lock(jobMutex);
    return waveformText;
}

END_NAMESPACE_DISTRHO
