// The DSP side of Morvane Corlinde as the plug-in formats see it: the object the
// host creates through the framework, and the one header of the plug-in that
// the editor sees.
//
// This class is the framework glue: identity, descriptor tables, the stored
// state and the audio callback, each forwarded to the engine that does the work
// (MorvaneEngine.h). The editor reaches that engine through engine().
#pragma once

#include "DistrhoPlugin.hpp"
#include "MorvaneEngine.h"

START_NAMESPACE_DISTRHO

class MorvanePlugin : public Plugin {
public:
    MorvanePlugin();

    // The editor's road, through the framework's direct access: the commands of
    // a running session and the "info" and "wave" reports it polls.
    morvane::MorvaneEngine& engine() { return engine_; }

protected:
    // Identity, read by the host once after creation.
    const char* getName() const override;
    const char* getLabel() const override;
    const char* getDescription() const override;
    const char* getMaker() const override;
    const char* getHomePage() const override;
    const char* getLicense() const override;
    uint32_t getVersion() const override;
    int64_t getUniqueId() const override;

    // Descriptor callbacks, called once after construction.
    void initAudioPort(bool input, uint32_t index, AudioPort& port) override;
    void initParameter(uint32_t index, Parameter& parameter) override;
    void initProgramName(uint32_t index, String& programName) override;
    void initState(uint32_t index, State& state) override;

    // Parameter store: host automation, editor edits, programs and project restore.
    float getParameterValue(uint32_t index) const override;
    void setParameterValue(uint32_t index, float value) override;
    void loadProgram(uint32_t index) override;

    // The one stored state, "source": what a project, a preset or a host's own
    // state write hands over. A new path is imported and rendered again in the
    // background (a reopened project plays as it was saved); the path in use is
    // no change, so the editor's import, which the framework then stores, does
    // not render. Every other key is ignored: restoring never acts. getState
    // also answers the "info" and "wave" reports.
    String getState(const char* key) const override;
    void setState(const char* key, const char* value) override;

    // Called before processing starts: playback restarts from the beginning.
    void activate() override;

    // The audio callback: pass-through or audition of the published result.
    void run(const float** inputs, float** outputs, uint32_t frames) override;

private:
    // Tells the host about values the engine changed by itself (in practice `play` off).
    void reportEngineChanges();

    morvane::MorvaneEngine engine_;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvanePlugin)
};

END_NAMESPACE_DISTRHO
