// The DSP side of Morvane Corlinde: the object the host creates, and the one
// header of the plug-in that the editor and the offline front end see.
//
// This class is the framework glue: identity, descriptor tables, the parameter
// store and the named states forwarded to what does the work, and the audio
// callback. The work is done by three parts it owns, one per meeting of threads:
// the state the threads share (plugin/SharedState.h, every cross-thread touch),
// the worker thread with its request desk (plugin/Worker.h), and the audition
// that the audio thread runs (plugin/Audition.h).
#pragma once

#include "DistrhoPlugin.hpp"

#include <memory>
#include <string>

namespace morvane {
struct SharedState;
class Audition;
class Worker;
} // namespace morvane

START_NAMESPACE_DISTRHO

class MorvanePlugin : public Plugin {
public:
    MorvanePlugin();
    ~MorvanePlugin() override;

    // The commands of a running session, from the editor through direct access
    // and from the offline front end; never part of a stored project. Host's
    // main thread. Keys and values as the editor sends them:
    //   "source"   the path of the voice the user imported (GENERAR renders it)
    //   "generate" any non-empty text: render the voice with the controls now
    //   "export"   a WAV path for the mix; "stems" the path of a new stems folder
    //   "cancel"   stop the running generation
    //   "seek"     a fraction 0..1 of the result to move playback to
    // An empty or malformed value, or any other key, is ignored.
    void command(const char* key, const char* value);

    // The editor polls these through direct access; each returns a copy made under jobMutex.
    std::string getInfoText() const;
    std::string getWaveText() const;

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
    // Tells the host about values the plug-in changed by itself (in practice `play` off).
    void reportPluginChanges();

    std::unique_ptr<morvane::SharedState> shared;
    std::unique_ptr<morvane::Audition> audition;
    std::unique_ptr<morvane::Worker> worker; // made last: it starts the thread

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorvanePlugin)
};

END_NAMESPACE_DISTRHO
