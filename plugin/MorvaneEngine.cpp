// The parameter store, the programs and the commands, forwarded to the shared
// state, the worker and the audition.
#include "plugin/MorvaneEngine.h"

#include "model/InfoText.h"
#include "model/NumberText.h"
#include "model/Presets.h"
#include "plugin/Audition.h"
#include "plugin/SharedState.h"
#include "plugin/Worker.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace morvane {

namespace {

bool isKey(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// A path the system could open at all; a longer one comes from a damaged project.
bool isPathLength(const char* path) { return ::strnlen(path, PATH_MAX) < PATH_MAX; }

} // namespace

MorvaneEngine::MorvaneEngine() : MorvaneEngine(RenderHooks(), {}) {}

MorvaneEngine::MorvaneEngine(const RenderHooks& hooks, std::function<void()> whilePublishing)
    : shared(std::make_unique<SharedState>()),
      audition(std::make_unique<Audition>(*shared)),
      worker(std::make_unique<Worker>(*shared, hooks, std::move(whilePublishing)))
{
}

MorvaneEngine::~MorvaneEngine()
{
    worker.reset(); // joins the thread before the state it works on goes
}

float MorvaneEngine::parameterValue(uint32_t index) const
{
    return shared->parameterValue(index);
}

void MorvaneEngine::setParameterValue(uint32_t index, float value)
{
    shared->setParameterValue(index, value);
}

void MorvaneEngine::loadProgram(uint32_t index)
{
    if (index >= kProgramCount)
        return;
    for (uint32_t parameter : kProgramParameterOrder)
        shared->setParameterValue(parameter, programValue(index, parameter));
}

// Commands only record a request (the worker does the work); a malformed or
// empty value is ignored, and no command ever fails.
void MorvaneEngine::command(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;
    const bool empty = value[0] == '\0';
    if (isKey(key, "source")) {
        if (isPathLength(value))
            worker->recordSource(value);
    } else if (isKey(key, "generate")) {
        if (!empty)
            worker->recordGenerate();
    } else if (isKey(key, "export") || isKey(key, "stems")) {
        if (!empty)
            worker->recordExport(value, isKey(key, "stems"));
    } else if (isKey(key, "cancel")) {
        worker->recordCancel();
    } else if (isKey(key, "seek")) {
        double parsed = 0.0;
        if (!parseLeadingNumber(value, parsed) || !std::isfinite(parsed))
            return;
        shared->seekRequest.exchange(std::fmax(std::fmin(static_cast<float>(parsed), 1.0f), 0.0f));
    }
}

void MorvaneEngine::restoreSource(const char* path)
{
    if (path != nullptr && isPathLength(path))
        worker->recordRestoredSource(path);
}

std::string MorvaneEngine::sourcePath() const { return worker->currentSource(); }

EngineReport MorvaneEngine::report() const { return worker->report(); }

std::string MorvaneEngine::infoText() const
{
    const EngineReport now = report();
    InfoReport info;
    info.status = statusValue(now.status);
    info.progressPercent = now.progress;
    info.positionPercent = now.position;
    info.durationSeconds = now.duration;
    info.stale = now.dirty;
    info.play = now.playing ? 1.0f : 0.0f;
    info.message = now.message;
    return formatInfoText(info);
}

std::string MorvaneEngine::waveText() const { return worker->waveText(); }

bool MorvaneEngine::waitUntilIdle(std::chrono::milliseconds atMost) const { return worker->waitUntilIdle(atMost); }

void MorvaneEngine::activate() { audition->activate(); }

void MorvaneEngine::process(const float* const* inputs, float* const* outputs, uint32_t frames, double hostRate)
{
    audition->process(inputs, outputs, frames, hostRate);
}

uint64_t MorvaneEngine::takeChangedParameters() { return shared->changedParameterMask.exchange(0); }

} // namespace morvane
