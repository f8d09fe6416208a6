// morvane-render: the arrangement from a shell, through the plug-in's own engine.
#include "DistrhoPluginInfo.h"
#include "cli/AnalyzeCommand.h"
#include "cli/BatchCommand.h"
#include "cli/CliMessages.h"
#include "cli/CommandLine.h"
#include "cli/Interrupt.h"
#include "cli/Listings.h"
#include "cli/RenderCommand.h"
#include "model/Messages.h"
#include "model/Version.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

using namespace morvane::cli;

namespace {

int run(const CommandLine& line)
{
    try {
        switch (line.action) {
        case Action::Help:
            std::fputs(usageText(), stdout);
            return kExitOk;
        case Action::Version:
            std::printf("%s %s\n", DISTRHO_PLUGIN_NAME, MORVANE_VERSION_STRING);
            return kExitOk;
        case Action::ListPrograms:
            listPrograms(stdout);
            return kExitOk;
        case Action::ListParameters:
            listParameters(stdout);
            return kExitOk;
        case Action::Analyze:
            return runAnalyze(line.analyze);
        case Action::Render:
            return runRender(line.render);
        case Action::Batch:
            return runBatch(line.render);
        }
    } catch (const std::exception& error) {
        // The engine could not even be set up (no worker thread, no memory).
        std::fprintf(stderr, "%s\n", error.what());
        return kExitFailure;
    } catch (...) {
        std::fprintf(stderr, "%s\n", morvane::msg::kInternalError);
        return kExitFailure;
    }
    return kExitUsage; // not reached: every action returns above; the compiler cannot know
}

} // namespace

int main(int argc, char** argv)
{
    // A reader that goes away early (`| head`, a closed log pipe) must not kill
    // the run in the middle of an export and leave a temporary file behind:
    // writes to it fail instead, the exports complete, and a lost answer on
    // standard output still ends the run with status 1 below.
    std::signal(SIGPIPE, SIG_IGN);

    CommandLine line;
    try {
        line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "morvane-render: %s\n\n%s", error.what(), shortUsageText());
        return kExitUsage;
    }

    catchInterrupts();
    const int status = run(line);
    // The paths and listings are the answer a script reads: losing them (a full
    // disk behind a redirection) makes the run a failure, whatever else happened.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s\n", morvane::cli_text::kStdoutFailed);
        return status == kExitOk ? kExitFailure : status;
    }
    return status;
}
