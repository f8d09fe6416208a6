// A host without audio: creates the real MorvanePlugin through the framework's
// own plug-in exporter and drives it exactly as a DAW and the editor do, with
// programs, parameter changes and the editor's commands (import, generate,
// export, cancel), polling its "info" report while the worker generates and
// exports.
#pragma once

#include "model/InfoText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace DISTRHO {
class PluginExporter;
class MorvanePlugin;
}

namespace morvane::cli {

enum class JobOutcome {
    Done,        // Ready after a generation, Exported after an export
    Failed,      // Failed or Cancelled: the message says why
    Interrupted, // a signal arrived; a generation was cancelled, an export completed
};

class OfflineHost {
public:
    // Several hosts may be made on different threads at once (a batch).
    OfflineHost();
    // Destroying the plug-in stops and joins its worker: a cancelled generation
    // ends at its next cancellation point, a running export completes first.
    ~OfflineHost();
    OfflineHost(const OfflineHost&) = delete;
    OfflineHost& operator=(const OfflineHost&) = delete;

    DISTRHO::PluginExporter& plugin() { return *exporter; }

    void loadProgram(uint32_t program);
    void setParameter(uint32_t index, float value);
    float parameter(uint32_t index);
    // One of the editor's commands ("source", "generate", "export", "stems",
    // "cancel"), through the plug-in's direct road as the editor sends it.
    void command(const char* key, const std::string& value);
    InfoReport info();

    // Polls "info" until the job started by the last command ends, handing each
    // report to `show` (when set). `generation` says whether an interrupt may
    // cancel it.
    JobOutcome waitForJob(bool generation, const std::function<void(const InfoReport&)>& show,
                          InfoReport& last);

    // "Morvane Corlinde 0.2.2", from the plug-in's own name and version.
    std::string versionText();

private:
    DISTRHO::MorvanePlugin& instance();

    std::unique_ptr<DISTRHO::PluginExporter> exporter;
};

} // namespace morvane::cli
