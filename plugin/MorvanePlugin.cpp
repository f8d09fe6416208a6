// Identity, descriptor tables, the parameter store and the programs.
#include "plugin/MorvanePlugin.hpp"

#include "model/Presets.h"
#include "render/SourceAnalysis.h"

#include <cmath>

START_NAMESPACE_DISTRHO

using namespace morvane;

namespace {

struct StateRow {
    const char* key;
    uint32_t hints;
};

constexpr StateRow kStateTable[] = {
    {"source", kStateIsFilenamePath},
    {"generate", 0},
    {"export", 0},
    {"info", kStateIsOnlyForUI | kStateIsHostReadable},
    {"stems", 0},
    {"seek", 0},
    {"wave", kStateIsOnlyForUI | kStateIsHostReadable},
    {"cancel", 0},
};
constexpr uint32_t kStateCount = sizeof(kStateTable) / sizeof(kStateTable[0]);

constexpr const char* kHomePageSetting = MORVANE_HOME_PAGE;

} // namespace

MorvanePlugin::MorvanePlugin()
    : Plugin(kParameterCount, kProgramCount, kStateCount)
{
    for (uint32_t i = 0; i < kParameterCount; ++i)
        parameterValues[i].exchange(kParameterTable[i].defaultValue);
    // Last: from here on the worker may touch every member.
    workerThread = std::thread(&MorvanePlugin::workerLoop, this);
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

uint32_t MorvanePlugin::getVersion() const { return d_version(0, 2, 2); }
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
    state.key = kStateTable[index].key;
    state.label = kStateTable[index].key;
    state.defaultValue = "";
    state.hints = kStateTable[index].hints;
}

float MorvanePlugin::getParameterValue(uint32_t index) const
{
    switch (index) {
    case kProgress: return 100.0f * progress.load();
    case kStatus: return static_cast<float>(status.load());
    case kDirty: return resultStale.load() ? 1.0f : 0.0f;
    default: return index < kParameterCount ? parameterValues[index].load() : 0.0f;
    }
}

void MorvanePlugin::setParameterValue(uint32_t index, float value)
{
    if (index >= kParameterCount || isOutputParameter(index) || !std::isfinite(value))
        return;
    value = conformParameterValue(index, value);
    const float previous = parameterValues[index].exchange(value);
    if (!(previous == value) && isResultAffecting(index)) {
        changeCounter.fetch_add(1);
        resultStale.exchange(true);
        stopPlayback();
    }
}

void MorvanePlugin::stopPlayback()
{
    if (parameterValues[kPlay].exchange(0.0f) != 0.0f)
        changedParameterMask.fetch_or(uint64_t{1} << kPlay);
}

void MorvanePlugin::loadProgram(uint32_t index)
{
    if (index >= kProgramCount)
        return;
    for (uint32_t parameter : kProgramParameterOrder)
        setParameterValue(parameter, programValue(index, parameter));
}

void MorvanePlugin::activate()
{
    audition.playing = false;
    audition.playPosition = 0.0;
    audition.lastResult = nullptr;
    audition.fade = 0.0f;
}

Plugin* createPlugin()
{
    return new MorvanePlugin();
}

END_NAMESPACE_DISTRHO
