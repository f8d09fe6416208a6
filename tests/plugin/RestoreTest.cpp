// What a reopened project, a preset or a host's own state write may do: restore
// the voice's path and render it again with the restored controls (the engine's
// restoreSource, which the framework's setState reaches), and nothing else. The
// editor's commands act only on the direct road.
#include "VoiceFixture.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

using namespace morvane;
using namespace morvane::test;

namespace {

class Restore : public TwoVoices {
protected:
    // Longer than the controls of a restore take to settle.
    static void afterSettling() { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }
};

// The controls of the project below: a program, then the user's own values.
void applyControls(EngineHarness& h)
{
    h.loadProgram(6);
    h.set(kSeed, 12.0f);
    h.set(kSize, 70.0f);
}

// Through the framework, which hands a stored state's keys over one by one.
TEST_F(Restore, StoredCommandsAndReportsNeverAct)
{
    PluginHarness h;
    h.command("source", voicePath.c_str());
    ASSERT_EQ(generate(h), StatusCode::Ready) << h.info();
    const std::string info = h.info();

    ScratchDir out;
    const std::string kept = out / "mezcla.wav";
    testkit::writeFile(kept, testkit::Bytes{'t', 'e', 'x', 't', 'o'});
    struct Case {
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {"generate", "1"}, {"export", kept},          {"export", out / "nueva.wav"}, {"stems", out / "pistas"},
        {"cancel", "1"},   {"seek", "0.5"},            {"info", "6 0 0 0 1 0 hola"},  {"wave", "0.5 0.5 "},
        {"unknown", "1"},
    };
    for (const Case& c : cases)
        h.setState(c.key, c.value.c_str());
    afterSettling();

    EXPECT_EQ(h.info(), info) << "still the finished, current result";
    EXPECT_EQ(testkit::readFile(kept), (testkit::Bytes{'t', 'e', 'x', 't', 'o'}));
    EXPECT_FALSE(std::filesystem::exists(out / "nueva.wav"));
    EXPECT_FALSE(std::filesystem::exists(out / "pistas"));
    // No seek was left for the audio thread either.
    float in[2][64] = {}, outBlock[2][64] = {};
    const float* ins[2] = {in[0], in[1]};
    float* outs[2] = {outBlock[0], outBlock[1]};
    h.host().activate();
    h.host().run(ins, outs, 64);
    EXPECT_EQ(h.get(kPosition), 0.0f);
}

// However the host hands the controls over, the voice renders with them: the same
// file, byte for byte, as a generation the user started with those controls.
TEST_F(Restore, ARestoredVoiceRendersAgainWithTheRestoredControls)
{
    ScratchDir out;
    EngineHarness reference;
    reference.command("source", voicePath.c_str());
    applyControls(reference);
    ASSERT_EQ(generate(reference), StatusCode::Ready) << reference.info();
    ASSERT_EQ(exportTo(reference, "export", out / "referencia.wav"), StatusCode::Exported) << reference.info();

    struct Case {
        const char* host;
        std::chrono::milliseconds controlsLater;
    };
    const Case cases[] = {{"VST3 and CLAP: in the same call", std::chrono::milliseconds(0)},
                          {"LV2: with the next audio block", std::chrono::milliseconds(120)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EngineHarness h;
        h.restore(voicePath.c_str());
        EXPECT_EQ(h.status(), StatusCode::Generating) << "the status says a generation is coming";
        std::this_thread::sleep_for(c.controlsLater);
        applyControls(h);
        ASSERT_TRUE(h.waitFor([&] { return settled(h.status()); }, 120.0));
        ASSERT_EQ(h.status(), StatusCode::Ready) << h.info();
        EXPECT_EQ(h.get(kDirty), 0.0f);
        const std::string file = out / (std::string("reabierto-") + std::to_string(c.controlsLater.count()) + ".wav");
        ASSERT_EQ(exportTo(h, "export", file), StatusCode::Exported) << h.info();
        EXPECT_EQ(testkit::readFile(file), testkit::readFile(out / "referencia.wav"));
    }
}

// A control that still arrives while the regeneration renders starts it again, so its
// result matches the controls; a user generation would be published out of date.
TEST_F(Restore, AControlArrivingDuringTheRegenerationRendersAgain)
{
    EngineHarness h;
    h.restore(longVoicePath.c_str());
    ASSERT_TRUE(h.waitFor([&] { return h.get(kProgress) > 1.5f; }, 60.0));
    h.set(kSize, 60.0f);
    ASSERT_TRUE(h.waitFor([&] { return settled(h.status()); }, 240.0));
    EXPECT_EQ(h.status(), StatusCode::Ready) << h.info();
    EXPECT_EQ(h.get(kDirty), 0.0f);
}

// The editor imports through its direct road and then lets the framework store the
// same path: no generation starts, the user presses GENERAR. Restoring the path in
// use keeps the result.
TEST_F(Restore, ThePathInUseIsNoChange)
{
    EngineHarness h;
    h.command("source", voicePath.c_str());
    h.restore(voicePath.c_str());
    afterSettling();
    EXPECT_EQ(h.info(), "1 0 0 0 1 0 ");

    ASSERT_EQ(generate(h), StatusCode::Ready);
    const std::string ready = h.info();
    h.restore(voicePath.c_str());
    afterSettling();
    EXPECT_EQ(h.info(), ready);

    // A project saved without a voice leaves a new instance waiting for one.
    EngineHarness fresh;
    fresh.restore("");
    EXPECT_EQ(fresh.info(), "0 0 0 0 1 0 ");
}

TEST_F(Restore, AMissingVoiceIsNamedOnTheStatusLine)
{
    EngineHarness h;
    const std::string lost = *folder / "carpeta movida/voz perdida.wav";
    h.restore(lost.c_str());
    ASSERT_TRUE(h.waitFor([&] { return settled(h.status()); }, 60.0));
    EXPECT_EQ(h.status(), StatusCode::Failed);
    EXPECT_EQ(reportedMessage(h), msg::kStoredVoiceMissing + lost);
    EXPECT_EQ(h.source(), lost) << "kept, so that the project still names it";
}

// A path longer than the system's limit comes from a damaged project: ignored on both
// roads, so it is neither imported nor saved back.
TEST_F(Restore, APathLongerThanAnyPathIsIgnored)
{
    EngineHarness h;
    h.command("source", voicePath.c_str());
    const std::string huge(PATH_MAX, 'a');
    h.restore(huge.c_str());
    h.command("source", huge.c_str());
    EXPECT_EQ(h.source(), voicePath);
    EXPECT_EQ(h.status(), StatusCode::Imported);
    const std::string longest(PATH_MAX - 1, 'a');
    h.command("source", longest.c_str());
    EXPECT_EQ(h.source(), longest);
}

} // namespace
