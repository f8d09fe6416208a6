// The worker's two guards on an export, for the mix and the stems alike: no
// export from a missing or stale result, and never over the imported recording.
#include "AudioTestKit.h"

#include "model/Messages.h"
#include "plugin/ExportJob.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace morvane {
namespace {

using namespace testkit;

TEST(ExportJob, RefusesWithoutAFreshResultBeforeWritingAnything) {
    ScratchDir dir;
    const std::string voice = dir / "voice.wav";
    writeFile(voice, pcm16Wav(1, 16000, 1600));
    const RenderResult result = makeResult(2000);
    struct Case {
        const char* name;
        const RenderResult* result;
        bool stale;
        std::string target;
    };
    const Case cases[] = {
        {"before the first generation", nullptr, false, dir / "mix.wav"},
        {"after a new source", &result, true, dir / "mix.wav"},
        // Even aimed at the recording itself, the stale result is what is reported.
        {"stale and aimed at the recording", &result, true, voice},
    };
    for (const Case& c : cases) {
        for (bool stems : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (stems ? " (stems)" : " (mix)"));
            EXPECT_EQ(messageOf([&] { runExportJob(c.result, c.stale, c.target, voice, {}, stems); }),
                      msg::kGenerateFirst);
            EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"voice.wav"});
        }
    }
}

TEST(ExportJob, RefusesToOverwriteTheImportedRecording) {
    ScratchDir dir;
    const std::string voice = dir / "voice.wav";
    const Bytes recording = pcm16Wav(1, 16000, 1600);
    writeFile(voice, recording);
    ASSERT_EQ(::symlink(voice.c_str(), (dir / "link.wav").c_str()), 0);
    ASSERT_EQ(::link(voice.c_str(), (dir / "hard.wav").c_str()), 0);
    const std::vector<std::string> before = listFolder(dir.path());
    const RenderResult result = makeResult(2000);
    for (const std::string& target :
         {voice, dir.path() + "/./voice.wav", dir.path() + "//voice.wav", dir / "link.wav", dir / "hard.wav"}) {
        for (bool stems : {false, true}) {
            SCOPED_TRACE(target + (stems ? " (stems)" : " (mix)"));
            EXPECT_EQ(messageOf([&] { runExportJob(&result, false, target, voice, {}, stems); }),
                      msg::kDontOverwriteSource);
            EXPECT_EQ(readFile(voice), recording);
            EXPECT_EQ(listFolder(dir.path()), before);
        }
    }
}

} // namespace
} // namespace morvane
