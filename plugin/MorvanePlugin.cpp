// Identity, descriptor tables, the parameter store, the programs and the named
// states, forwarded to the shared state, the worker and the audition.
#include "plugin/MorvanePlugin.hpp"

#include "model/NumberText.h"
#include "model/Presets.h"
#include "model/Version.h"
#include "plugin/Audition.h"
#include "plugin/SharedState.h"
#include "plugin/Worker.h"

#include <climits>
#include <cmath>
#include <cstring>

START_NAMESPACE_DISTRHO

using namespace morvane;

namespace {

// The stored state: the voice the project works on. The reports and the
// commands are no states: a restore hands over only what the user made.
constexpr uint32_t kStateCount = 1;
constexpr const char* kSourceKey = "source";

constexpr const char* kHomePageSetting = MORVANE_HOME_PAGE;

bool isKey(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// A path the system could open at all; a longer one comes from a damaged project.
bool isPathLength(const char* path) { return ::strnlen(path, PATH_MAX) < PATH_MAX; }

} // namespace

MorvanePlugin::MorvanePlugin()
    : Plugin(kParameterCount, kProgramCount, kStateCount),
      shared(std::make_unique<SharedState>()),
      audition(std::make_unique<Audition>(*shared)),
      worker(std::make_unique<Worker>(*shared))
{
}

MorvanePlugin::~MorvanePlugin()
{
    worker.reset(); // joins the thread before the state it works on goes
}

const char* MorvanePlugin::getName() const { return "Morvane Corlinde"; }
const char* MorvanePlugin::getLabel() const { return "MorvaneCorlinde"; }

const char* MorvanePlugin::getDescription() const
{
    return "Morvane Corlinde: vocal layers, scale-aware harmonies, groups and aligned WAV export. "
           "Local WORLD synthesis.";
}

const char* MorvanePlugin::getMaker() const { return "Morvane"; }
const char* MorvanePlugin::getHomePage() const { return kHomePageSetting; }

const char* MorvanePlugin::getLicense() const
{
    return "GPL-3.0-or-later; see the notices of the vocoder (our own, on FFTW3, GPL-2.0-or-later) "
           "and of the DPF plug-in framework (ISC).";
}

uint32_t MorvanePlugin::getVersion() const { return d_version(kVersionMajor, kVersionMinor, kVersionPatch); }
int64_t MorvanePlugin::getUniqueId() const { return d_cconst('M', 'v', 'c', '1'); }

void MorvanePlugin::initAudioPort(bool input, uint32_t index, AudioPort& port)
{
    port.groupId = kPortGroupStereo;
    Plugin::initAudioPort(input, index, port);
}

void MorvanePlugin::initParameter(uint32_t index, Parameter& parameter)
{
    if (index >= kParameterCount)
        return;
    const ParameterRow& row = kParameterTable[index];
    parameter.hints = row.hints;
    parameter.name = row.name;
    parameter.symbol = row.symbol;
    parameter.unit = row.unit;
    parameter.ranges.def = row.defaultValue;
    parameter.ranges.min = row.minimum;
    parameter.ranges.max = row.maximum;
    if (index == kBypass)
        parameter.designation = kParameterDesignationBypass;
}

void MorvanePlugin::initProgramName(uint32_t index, String& programName)
{
    if (index < kProgramCount)
        programName = kProgramNames[index];
}

void MorvanePlugin::initState(uint32_t index, State& state)
{
    if (index >= kStateCount)
        return;
    state.key = kSourceKey;
    state.label = kSourceKey;
    state.defaultValue = "";
    state.hints = kStateIsFilenamePath;
}

float MorvanePlugin::getParameterValue(uint32_t index) const
{
    return shared->parameterValue(index);
}

void MorvanePlugin::setParameterValue(uint32_t index, float value)
{
    shared->setParameterValue(index, value);
}

void MorvanePlugin::loadProgram(uint32_t index)
{
    if (index >= kProgramCount)
        return;
    for (uint32_t parameter : kProgramParameterOrder)
        shared->setParameterValue(parameter, programValue(index, parameter));
}

// Commands only record a request (the worker does the work); a malformed or
// empty value is ignored, and no command ever fails.
void MorvanePlugin::command(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return;
    const bool empty = value[0] == '\0';
    if (isKey(key, kSourceKey)) {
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

void MorvanePlugin::setState(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr || !isKey(key, kSourceKey) || !isPathLength(value))
        return;
    worker->recordRestoredSource(value);
}

String MorvanePlugin::getState(const char* key) const
{
    if (key == nullptr)
        return String();
    if (isKey(key, "info"))
        return String(worker->infoText().c_str());
    if (isKey(key, "wave"))
        return String(worker->waveText().c_str());
    if (isKey(key, kSourceKey))
        return String(worker->sourcePath().c_str());
    return String();
}

std::string MorvanePlugin::getInfoText() const { return worker->infoText(); }
std::string MorvanePlugin::getWaveText() const { return worker->waveText(); }

void MorvanePlugin::activate()
{
    audition->activate();
}

void MorvanePlugin::run(const float** inputs, float** outputs, uint32_t frames)
{
    reportPluginChanges();
    audition->process(inputs, outputs, frames, getSampleRate());
    // Again, so that `play` switched off at the end of the result reaches the
    // host in the same block.
    reportPluginChanges();
}

void MorvanePlugin::reportPluginChanges()
{
    uint64_t mask = shared->changedParameterMask.exchange(0);
    for (uint32_t i = 0; mask != 0 && i < kParameterCount; ++i) {
        if (mask & (uint64_t{1} << i)) {
            requestParameterValueChange(i, shared->parameterValue(i));
            mask &= ~(uint64_t{1} << i);
        }
    }
}

Plugin* createPlugin()
{
    return new MorvanePlugin();
}

END_NAMESPACE_DISTRHO
