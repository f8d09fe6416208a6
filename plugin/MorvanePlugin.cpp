// Identity, descriptor tables, the stored state and the audio callback, in the
// framework's terms, forwarded to the engine.
#include "plugin/MorvanePlugin.hpp"

#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "model/Version.h"

#include <cstring>

// Passes the host's calls on to one engine object and keeps no parameter values or voice path of
// its own. Values and program numbers go through unchecked, because the engine ignores unknown
// indices itself. Restoring state accepts a single key, while reading state also answers two
// report texts built at the moment of the call. Each audio block is framed by two drains of the
// engine's changed-parameter mask.
START_NAMESPACE_DISTRHO

using namespace morvane;

namespace {

// The stored state: the voice the project works on. The reports and the
// commands are no states: a restore hands over only what the user made.
constexpr uint32_t kStateCount = 1;
constexpr const char* kSourceKey = "source";

constexpr const char* kHomePageSetting = MORVANE_HOME_PAGE;

bool isKey(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

} // namespace

// The three counts tell the framework how many parameters, programs and states to ask the init
// callbacks about.
MorvanePlugin::MorvanePlugin() : Plugin(kParameterCount, kProgramCount, kStateCount) {}

const char* MorvanePlugin::getName() const { return DISTRHO_PLUGIN_NAME; }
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
// Hosts recognise the plug-in by this number, so a changed one would make it a different plug-in
// to them.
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
    // SharedState fills its store from the same rows, so the default announced here is the value
    // the engine starts with.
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
    // setState and getState match this same constant; with another key, the voice path in projects
    // already saved would be ignored.
    state.key = kSourceKey;
    state.label = kSourceKey;
    state.defaultValue = "";
    state.hints = kStateIsFilenamePath;
}

float MorvanePlugin::getParameterValue(uint32_t index) const
{
    return engine_.parameterValue(index);
}

void MorvanePlugin::setParameterValue(uint32_t index, float value)
{
    engine_.setParameterValue(index, value);
}

void MorvanePlugin::loadProgram(uint32_t index)
{
    engine_.loadProgram(index);
}

void MorvanePlugin::setState(const char* key, const char* value)
{
    // strcmp cannot take a null key, so that is stopped here; a null value may pass, since
    // restoreSource checks for it.
    if (key != nullptr && isKey(key, kSourceKey))
        engine_.restoreSource(value);
}

String MorvanePlugin::getState(const char* key) const
{
    if (key == nullptr)
        return String();
    // String copies the characters before the temporary std::string is destroyed at the end of the
    // statement.
    if (isKey(key, "info"))
        return String(engine_.infoText().c_str());
    if (isKey(key, "wave"))
        return String(engine_.waveText().c_str());
    if (isKey(key, kSourceKey))
        return String(engine_.sourcePath().c_str());
    return String();
}

void MorvanePlugin::activate()
{
    engine_.activate();
}

void MorvanePlugin::run(const float** inputs, float** outputs, uint32_t frames)
{
    // Reports what other threads switched off since the last block, such as `play` cleared by a
    // new voice or a generation.
    reportEngineChanges();
    engine_.process(inputs, outputs, frames, getSampleRate());
    // Again, so that `play` switched off at the end of the result reaches the
    // host in the same block.
    reportEngineChanges();
}

void MorvanePlugin::reportEngineChanges()
{
    // Taking the mask also clears it in one atomic step, so a bit set while the loop runs is kept
    // for the next call.
    uint64_t mask = engine_.takeChangedParameters();
    // Stops as soon as no bit is left: a mask of 4 passes i = 0 and 1, reports parameter 2 and
    // ends. The shift needs kParameterCount to be at most 64.
    for (uint32_t i = 0; mask != 0 && i < kParameterCount; ++i) {
        if (mask & (uint64_t{1} << i)) {
            // Reads the value now, not as it was when the bit was set, so the host gets the latest
            // one.
            requestParameterValueChange(i, engine_.parameterValue(i));
            mask &= ~(uint64_t{1} << i);
        }
    }
}

Plugin* createPlugin()
{
    return new MorvanePlugin();
}

END_NAMESPACE_DISTRHO
