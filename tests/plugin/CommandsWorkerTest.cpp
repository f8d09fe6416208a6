// The road of one generation through the commands and the worker, the reports
// the editor reads, and the races users will hit.
#include "VoiceFixture.h"

#include "audio/WavReader.h"
#include "model/Messages.h"
#include "model/NumberText.h"
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane;
using namespace morvane::test;

namespace {

using CommandsWorker = TwoVoices;

// The framework's states answer the reports as the engine writes them.
TEST(Reports, NewObjectInfoTextAndEmptyWave)
{
    PluginHarness h;
    EXPECT_EQ(h.info(), "0 0 0 0 1 0 ");
    EXPECT_EQ(h.state("info"), "0 0 0 0 1 0 ");
    EXPECT_EQ(h.state("wave"), "");
    EXPECT_EQ(h.state("source"), "");
    EXPECT_EQ(h.state("seek"), "");
}

TEST(Reports, NumbersPrintLikePercentGInTheCLocale)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"}, {87.5, "87.5"}, {100.0 / 3.0, "33.3333"}, {1e-5, "1e-05"}, {100.0, "100"}, {4.6, "4.6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatGeneral(c.first), c.second);
}

TEST(Commands, SeekParsesTheLeadingNumber)
{
    struct Case {
        const char* text;
        bool parsed;
        double value;
    };
    const Case cases[] = {
        {"0.25", true, 0.25}, {"2", true, 2.0},    {"-1", true, -1.0}, {" 0.5", true, 0.5},
        {"0.5abc", true, 0.5}, {"abc", false, 0.0}, {"", false, 0.0},
    };
    for (const Case& c : cases) {
        double value = -7.0;
        EXPECT_EQ(parseLeadingNumber(c.text, value), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    double value = 0.0;
    EXPECT_TRUE(parseLeadingNumber("inf", value));
    EXPECT_TRUE(std::isinf(value));
    EXPECT_TRUE(parseLeadingNumber("nan", value));
    EXPECT_TRUE(std::isnan(value));
}

// The commands on the editor's road, the report keys on the framework's.
TEST(Commands, EmptyValuesAndReportKeysChangeNothing)
{
    PluginHarness h;
    h.command("generate", "");
    h.command("export", "");
    h.command("stems", "");
    h.setState("info", "3 100 0 0 0 0 hola");
    h.setState("wave", "0.5 ");
    h.setState("nonsense", "1");
    EXPECT_EQ(h.info(), "0 0 0 0 1 0 ");
    EXPECT_EQ(h.state("wave"), "");
}

TEST(Commands, SourceAndCancelOnAnIdleObject)
{
    EngineHarness h;
    h.command("source", "");
    EXPECT_EQ(h.status(), StatusCode::Imported);
    EXPECT_EQ(h.source(), "");
    h.command("source", "/ruta/con espacios/voz.wav");
    EXPECT_EQ(h.source(), "/ruta/con espacios/voz.wav");

    h.command("cancel", "");
    EXPECT_EQ(h.status(), StatusCode::Cancelled);
    EXPECT_EQ(h.get(kDirty), 1.0f);

    // An export after a cancel is refused, and reports Cancelled with its own message.
    ScratchDir out;
    EXPECT_EQ(exportTo(h, "export", out / "mezcla.wav"), StatusCode::Cancelled);
    EXPECT_EQ(reportedMessage(h), msg::kGenerateFirst);
    EXPECT_FALSE(std::filesystem::exists(out / "mezcla.wav"));
}

TEST_F(CommandsWorker, OneGenerationFromImportToExport)
{
    EngineHarness h;
    h.command("source", voicePath.c_str());
    EXPECT_EQ(h.status(), StatusCode::Imported);
    ASSERT_EQ(generate(h), StatusCode::Ready) << h.info();

    // 1 s of source plus 1.8 s of tail: 2.8 s, fresh, not playing, no message.
    EXPECT_EQ(h.info(), "3 100 0 2.8 0 0 ");
    EXPECT_EQ(h.get(kDirty), 0.0f);
    EXPECT_EQ(h.get(kDuration), 2.8f);

    const std::string wave = h.wave();
    std::istringstream values(wave);
    int count = 0;
    for (double v; values >> v; ++count)
        EXPECT_TRUE(v >= 0.0 && v <= 1.0);
    EXPECT_EQ(count, 200);
    EXPECT_EQ(wave.back(), ' ');

    ScratchDir out;
    h.set(kOutput, -6.0f);
    ASSERT_EQ(exportTo(h, "export", out / "mezcla.wav"), StatusCode::Exported) << h.info();
    h.set(kOutput, 0.0f); // changes after the command do not reach the queued export
    const StereoBuffer mix = readWavFile(out / "mezcla.wav");
    EXPECT_EQ(mix.sampleRate, 16000);
    EXPECT_EQ(mix.frameCount(), 16000u + 28800u);

    ASSERT_EQ(exportTo(h, "stems", out / "pistas"), StatusCode::Exported) << h.info();
    for (const char* name : {"00-Ensamble.wav", "01-Original.wav", "02-Graves.wav", "03-Medias.wav",
                             "04-Agudas.wav", "05-Ambiente.wav", "LEEME.txt"})
        EXPECT_TRUE(std::filesystem::exists(out / (std::string("pistas/") + name))) << name;
}

TEST_F(CommandsWorker, InfoNumbersKeepTheFullStopUnderACommaLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    const char* commaLocales[] = {"de_DE.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : commaLocales)
        if ((chosen = std::setlocale(LC_ALL, name)) != nullptr)
            break;
    ASSERT_NE(chosen, nullptr) << "no locale with a decimal comma is installed (package locales-all)";
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5");

    EngineHarness h;
    h.command("source", voicePath.c_str());
    const StatusCode status = generate(h);
    const std::string info = h.info();
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(status, StatusCode::Ready) << info;
    EXPECT_EQ(info, "3 100 0 2.8 0 0 ");
}

TEST_F(CommandsWorker, FailuresBecomeFailedWithTheirMessageAndKeepThePreviousResult)
{
    EngineHarness h;
    h.command("source", voicePath.c_str());
    ASSERT_EQ(generate(h), StatusCode::Ready);

    h.command("source", (*folder / "no-existe.wav").c_str());
    EXPECT_EQ(generate(h, "2"), StatusCode::Failed);
    EXPECT_EQ(reportedMessage(h), msg::kWavCannotOpen);
    EXPECT_EQ(h.get(kDirty), 1.0f);

    // The previous result stays published but stale: it is neither exported nor played.
    ScratchDir out;
    EXPECT_EQ(exportTo(h, "export", out / "x.wav"), StatusCode::Failed);
    EXPECT_EQ(reportedMessage(h), msg::kGenerateFirst);

    // Exporting over the imported recording is refused, even through another path form.
    h.command("source", voicePath.c_str());
    ASSERT_EQ(generate(h, "3"), StatusCode::Ready);
    const std::string sameFile = folder->path() + "/./voz.wav";
    EXPECT_EQ(exportTo(h, "export", sameFile), StatusCode::Failed);
    EXPECT_EQ(reportedMessage(h), msg::kDontOverwriteSource);
}

TEST_F(CommandsWorker, ControlChangesDuringAGenerationPublishAStaleResult)
{
    struct Case {
        uint32_t index;
        float value;
        bool stale;
    };
    const Case cases[] = {{kSize, 60.0f, true}, {kOutput, -3.0f, false}, {kLoop, 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EngineHarness h;
        h.command("source", longVoicePath.c_str());
        h.command("generate", "1");
        ASSERT_TRUE(h.waitFor([&] { return h.get(kProgress) > 1.5f; }));
        h.set(c.index, c.value);
        ASSERT_TRUE(h.waitFor([&] { return h.status() != StatusCode::Generating; }, 120.0));
        EXPECT_EQ(h.status(), StatusCode::Ready);
        EXPECT_EQ(h.get(kDirty), c.stale ? 1.0f : 0.0f);
    }
}

TEST_F(CommandsWorker, CancelOrNewSourceDuringAGeneration)
{
    const char* interruptions[] = {"cancel", "source"};
    for (const char* key : interruptions) {
        SCOPED_TRACE(key);
        EngineHarness h;
        h.command("source", longVoicePath.c_str());
        h.command("generate", "1");
        ASSERT_TRUE(h.waitFor([&] { return h.get(kProgress) > 1.5f; }));
        h.command(key, key[0] == 'c' ? "1" : voicePath.c_str());
        // The renderer stops at its next cancellation point with its message; the
        // flag is still set, so the status is Cancelled whichever command set it.
        ASSERT_TRUE(h.waitFor([&] { return reportedMessage(h) == msg::kCancelled; }, 120.0)) << h.info();
        EXPECT_EQ(h.status(), StatusCode::Cancelled);
        EXPECT_EQ(h.wave(), "");
        EXPECT_EQ(h.get(kDirty), 1.0f);
    }
}

TEST_F(CommandsWorker, TwoGeneratesAndAnExportQueuedBehindAGeneration)
{
    EngineHarness h;
    h.command("source", voicePath.c_str());
    h.command("generate", "1");
    h.command("generate", "2");
    ScratchDir out;
    h.command("export", (out / "cola.wav").c_str());
    // The generation goes first and publishes; the export then writes the new result.
    ASSERT_TRUE(h.engine().waitUntilIdle(std::chrono::seconds(120))) << h.info();
    EXPECT_EQ(h.status(), StatusCode::Exported) << h.info();
    EXPECT_TRUE(std::filesystem::exists(out / "cola.wav"));
    EXPECT_EQ(h.get(kDirty), 0.0f);
}

// What the command line waits on: busy from the command on, whether the job is
// still queued, waits for a reopened project's controls or runs, and idle once
// its status and message are in.
TEST_F(CommandsWorker, BusyFromTheCommandUntilTheJobHasReported)
{
    EngineHarness h;
    EXPECT_FALSE(h.report().busy);
    EXPECT_TRUE(h.engine().waitUntilIdle(std::chrono::milliseconds(0)));
    h.command("source", longVoicePath.c_str());
    EXPECT_FALSE(h.report().busy) << "an import alone starts no job";

    h.command("generate", "1");
    EXPECT_TRUE(h.report().busy);
    EXPECT_FALSE(h.engine().waitUntilIdle(std::chrono::milliseconds(50)));
    h.command("cancel", "1");
    ASSERT_TRUE(h.engine().waitUntilIdle(std::chrono::seconds(120)));
    EXPECT_FALSE(h.report().busy);
    EXPECT_EQ(h.status(), StatusCode::Cancelled);

    EngineHarness reopened;
    reopened.restore(voicePath.c_str());
    EXPECT_TRUE(reopened.report().busy);
    ASSERT_TRUE(reopened.engine().waitUntilIdle(std::chrono::seconds(120)));
    EXPECT_EQ(reopened.status(), StatusCode::Ready);
}

TEST_F(CommandsWorker, ANamedPipeOrDeviceAsTheSourceFailsAndNeverHoldsTheWorker)
{
    ScratchDir dir;
    const std::string pipe = dir / "voz.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& source : {pipe, std::string("/dev/zero")}) {
        SCOPED_TRACE(source);
        auto h = std::make_unique<EngineHarness>();
        h->command("source", source.c_str());
        h->command("generate", "1");
        // A host closing its session right away, while the worker takes the file.
        std::promise<void> gone;
        std::future<void> destroyed = gone.get_future();
        std::thread host([&] {
            h->waitFor([&] { return settled(h->status()); }, 10.0);
            EXPECT_EQ(h->status(), StatusCode::Failed);
            EXPECT_EQ(reportedMessage(*h), msg::kWavCannotOpen);
            h.reset();
            gone.set_value();
        });
        const bool prompt = destroyed.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
        if (!prompt) {
            // Release a worker stuck in the open so that the test ends.
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        host.join();
        EXPECT_TRUE(prompt);
    }
}

} // namespace
