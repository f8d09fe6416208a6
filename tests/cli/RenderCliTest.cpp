// morvane-render from a shell: listings, exit statuses, where the mix goes, a
// render whose stems add up to its mix, failures with the plug-in's own message,
// and Ctrl-C in the middle of a generation.
#include "CliRunner.h"

#include "AudioTestKit.h"
#include "audio/WavWriter.h"
#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "vocoder/TestVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace morvane::test {
namespace {

using testkit::ScratchDir;

const std::string kRender = MORVANE_RENDER_PATH;


bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

CliRun render(const ScratchDir& dir, std::vector<std::string> arguments)
{
    return runProgram(kRender, arguments, dir.path());
}

std::vector<std::vector<std::string>> tabRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t at = 0;
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, tab - at));
        fields.push_back(line.substr(at));
        rows.push_back(fields);
    }
    return rows;
}

TEST(RenderCli, ListsTheProgramsAsIndexTabName)
{
    ScratchDir dir;
    const CliRun run = render(dir, {"--list-programs"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto rows = tabRows(run.out);
    ASSERT_EQ(rows.size(), kProgramCount);
    for (uint32_t i = 0; i < kProgramCount; ++i)
        EXPECT_EQ(rows[i], (std::vector<std::string>{std::to_string(i), kProgramNames[i]}));
}

TEST(RenderCli, ListsTheParametersWithRangesAndDirection)
{
    ScratchDir dir;
    const CliRun run = render(dir, {"--list-parameters"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto rows = tabRows(run.out);
    ASSERT_EQ(rows.size(), kParameterCount);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterRow& p = kParameterTable[i];
        ASSERT_EQ(rows[i].size(), 8u) << i;
        EXPECT_EQ(rows[i][0], std::to_string(i));
        EXPECT_EQ(rows[i][1], p.symbol);
        EXPECT_EQ(rows[i][2], p.name);
        EXPECT_EQ(rows[i][3], p.unit);
        EXPECT_EQ(std::stof(rows[i][4]), p.minimum) << p.symbol;
        EXPECT_EQ(std::stof(rows[i][5]), p.maximum) << p.symbol;
        EXPECT_EQ(std::stof(rows[i][6]), p.defaultValue) << p.symbol;
        EXPECT_EQ(rows[i][7], isOutputParameter(i) ? "output" : "input") << p.symbol;
    }
    EXPECT_EQ(rows[3], (std::vector<std::string>{"3", "timbre", "Timbre", "%", "-100", "100", "0", "input"}));
}

TEST(RenderCli, PrintsItsVersion)
{
    ScratchDir dir;
    const CliRun run = render(dir, {"--version"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Morvane Corlinde 0.2.2\n");
}

TEST(RenderCli, UsageErrorsExitTwoWithAShortUsageAndWriteNothing)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    const std::vector<std::string> cases[] = {
        {},
        {"voz.wav", "--bogus"},
        {"voz.wav", "--set", "nope=1"},
        {"voz.wav", "--set", "size=mucho"},
        {"voz.wav", "--program", "12"},
        {"voz.wav", "-o"},
    };
    for (const auto& arguments : cases) {
        const CliRun run = render(dir, arguments);
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        EXPECT_NE(run.err.find("Uso: morvane-render"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(testkit::listFolder(dir.path()), std::vector<std::string>{"voz.wav"});

    const CliRun help = render(dir, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("--list-parameters"), std::string::npos);
}

TEST(RenderCli, PutsTheMixBesideTheVoiceWhenNoExportIsNamed)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "toma.wav", 0.6);
    const testkit::Bytes voice = testkit::readFile(dir / "toma.wav");

    const CliRun run = render(dir, {"toma.wav"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "toma-morvane.wav\n");
    EXPECT_EQ(testkit::listFolder(dir.path()), (std::vector<std::string>{"toma-morvane.wav", "toma.wav"}));
    EXPECT_EQ(testkit::readFile(dir / "toma.wav"), voice);
    const testkit::Pcm24File mix = testkit::readPcm24(dir / "toma-morvane.wav");
    EXPECT_EQ(mix.sampleRate, 16000);
    // The source plus the 1.8 s that carry the delayed layers and the room's decay.
    EXPECT_EQ(mix.values.size(), 2u * (9600 + 28800));
    // The plain-line progress ends with the finished export.
    EXPECT_NE(run.err.find("100%  Exportacion completada.\n"), std::string::npos) << run.err;
}

TEST(RenderCli, StemsAddUpToTheMixAndTheOptionsReachThePlugin)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 0.8);

    // Program 0 with one exact voice count raised to the smallest legal one, and
    // the output level far below its range: clamped to -24 dB like a host change.
    const CliRun run = render(dir, {"voz.wav", "--program", "0", "--set", "voices=1", "--set", "output=-40",
                                    "-o", "mezcla", "--stems", "pistas", "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "mezcla.wav\npistas\n");
    EXPECT_EQ(run.err, "");

    const char* stems[] = {"01-Original.wav", "02-Graves.wav", "03-Medias.wav", "04-Agudas.wav", "05-Ambiente.wav"};
    const testkit::Pcm24File whole = testkit::readPcm24(dir / "pistas/00-Ensamble.wav");
    const testkit::Pcm24File mix = testkit::readPcm24(dir / "mezcla.wav");
    ASSERT_EQ(mix.values.size(), whole.values.size());
    std::vector<int64_t> sum(whole.values.size(), 0);
    for (const char* stem : stems) {
        const testkit::Pcm24File part = testkit::readPcm24(dir / (std::string("pistas/") + stem));
        ASSERT_EQ(part.values.size(), whole.values.size()) << stem;
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += part.values[i];
    }
    int64_t worstStemGap = 0, worstMixGap = 0, loudest = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
        worstStemGap = std::max<int64_t>(worstStemGap, std::llabs(sum[i] - whole.values[i]));
        worstMixGap = std::max<int64_t>(worstMixGap, std::llabs(mix.values[i] - whole.values[i]));
        loudest = std::max<int64_t>(loudest, std::llabs(whole.values[i]));
    }
    // Each of the five stems is rounded to 24 bits on its own.
    EXPECT_LE(worstStemGap, 3);
    EXPECT_GT(loudest, 1000);
    // Stems and mix were both exported at -24 dB: the same signal at the same gain.
    EXPECT_LE(worstMixGap, 1);
    // Nothing but the two exports and the voice.
    EXPECT_EQ(testkit::listFolder(dir.path()), (std::vector<std::string>{"mezcla.wav", "pistas", "voz.wav"}));

    // The same arrangement at the full output level: the clamped -24 dB is all
    // that differs.
    const CliRun full = render(dir, {"voz.wav", "--program", "0", "--set", "voices=2", "-o", "llena.wav", "--quiet"});
    ASSERT_EQ(full.exitStatus, 0) << full.err;
    const testkit::Pcm24File reference = testkit::readPcm24(dir / "llena.wav");
    ASSERT_EQ(reference.values.size(), mix.values.size());
    int64_t referencePeak = 0, mixPeak = 0;
    for (size_t i = 0; i < mix.values.size(); ++i) {
        referencePeak = std::max<int64_t>(referencePeak, std::llabs(reference.values[i]));
        mixPeak = std::max<int64_t>(mixPeak, std::llabs(mix.values[i]));
    }
    EXPECT_NEAR(static_cast<double>(mixPeak) / static_cast<double>(referencePeak), 0.0630957, 0.0005);
}

TEST(RenderCli, FailuresGiveThePluginsMessageStatusOneAndNoFile)
{
    ScratchDir dir;
    testkit::writeFile(dir / "nota.mp3", testkit::Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    ASSERT_EQ(::mkdir((dir / "ya").c_str(), 0700), 0);
    const std::vector<std::string> before = testkit::listFolder(dir.path());

    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"falta.wav"}, msg::kWavCannotOpen},
        {{"nota.mp3", "-o", "m.wav"}, msg::kWavNotRiff},
        {{"voz.wav", "-o", "voz.wav"}, msg::kDontOverwriteSource},
        {{"voz.wav", "--stems", "ya"}, msg::kStemsFolderExists},
        {{"analyze", "voz.wav", "--f0", "./voz.wav"}, msg::kDontOverwriteSource},
        {{"analyze", "nota.mp3"}, msg::kWavNotRiff},
    };
    const testkit::Bytes voice = testkit::readFile(dir / "voz.wav");
    for (const auto& c : cases) {
        const CliRun run = render(dir, c.arguments);
        EXPECT_EQ(run.exitStatus, 1) << c.arguments[0];
        EXPECT_TRUE(run.err == std::string(c.message) + "\n" || endsWith(run.err, std::string("\n") + c.message + "\n"))
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(testkit::listFolder(dir.path()), before);
    EXPECT_EQ(testkit::readFile(dir / "voz.wav"), voice);
    EXPECT_TRUE(testkit::listFolder(dir / "ya").empty());
}

TEST(RenderCli, AnalyzeReportsTheVoiceAndWritesItsCurveAndResynthesis)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 1.0);
    const CliRun run = render(dir, {"analyze", "voz.wav", "--f0", "f0.txt", "--resynth", "re"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    const auto summary = tabRows(run.out);
    ASSERT_EQ(summary.size(), 6u) << run.out;
    const char* names[] = {"rate_hz", "frames", "voiced", "f0_median_hz", "f0_min_hz", "f0_max_hz"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(summary[i][0], names[i]);
    EXPECT_EQ(summary[0][1], "16000");
    EXPECT_EQ(summary[1][1], "201"); // trunc(1000 * 16000 / 16000 / 5) + 1

    // The summary describes the sung phrase: its voiced share and its median pitch
    // as the generator made them, within what the tracker may miss at the edges
    // of the notes.
    TestVoiceOptions options;
    options.seconds = 1.0;
    const TestVoice truth = makeTestVoice(16000, options);
    std::vector<double> sung;
    for (size_t j = 0; j < 201 && j < truth.f0.size(); ++j)
        if (truth.voiced[j])
            sung.push_back(truth.f0[j]);
    ASSERT_FALSE(sung.empty());
    std::sort(sung.begin(), sung.end());
    EXPECT_NEAR(std::stod(summary[2][1]), static_cast<double>(sung.size()) / 201.0, 0.15);
    EXPECT_NEAR(std::stod(summary[3][1]), sung[sung.size() / 2], 0.03 * sung[sung.size() / 2]);
    EXPECT_LE(std::stod(summary[4][1]), std::stod(summary[3][1]));
    EXPECT_GE(std::stod(summary[5][1]), std::stod(summary[3][1]));

    const testkit::Bytes f0File = testkit::readFile(dir / "f0.txt");
    const auto curve = tabRows(std::string(f0File.begin(), f0File.end()));
    ASSERT_EQ(curve.size(), 201u);
    EXPECT_EQ(curve[0][0], "0.000");
    EXPECT_EQ(curve[200][0], "1.000");

    // The resynthesis keeps the name it was given (no ".wav" added): it is a
    // check file, written at the analysis rate, as long as the voice.
    const testkit::Pcm24File resynth = testkit::readPcm24(dir / "re");
    EXPECT_EQ(resynth.sampleRate, 16000);
    EXPECT_EQ(resynth.values.size(), 2u * 16000);
    for (size_t i = 0; i < resynth.values.size(); i += 2)
        ASSERT_EQ(resynth.values[i], resynth.values[i + 1]);
}

// Whether the plain progress lines show a generation that has begun (1 % or more).
bool generatingPastStart(const std::string& err)
{
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.find("%  Generando") != std::string::npos && std::atoi(line.c_str()) >= 1)
            return true;
    return false;
}

TEST(RenderCli, CtrlCDuringAGenerationCancelsWaitsAndLeavesNothing)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "larga.wav", 10.0);
    bool sent = false;
    std::chrono::steady_clock::time_point sentAt;
    const CliRun run = runProgram(kRender, {"larga.wav", "-o", "mezcla.wav", "--stems", "pistas"}, dir.path(),
                                  [&](const std::string& err, int pid) {
                                      // Once the worker is inside the generation.
                                      if (!sent && generatingPastStart(err)) {
                                          ::kill(pid, SIGINT);
                                          sent = true;
                                          sentAt = std::chrono::steady_clock::now();
                                      }
                                  });
    ASSERT_TRUE(sent) << run.err;
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("Audio listo."), std::string::npos) << run.err;
    EXPECT_TRUE(endsWith(run.err, "Interrumpido.\n")) << run.err;
    EXPECT_EQ(testkit::listFolder(dir.path()), std::vector<std::string>{"larga.wav"});
    std::printf("exit %.2f s after Ctrl-C\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count());
}

} // namespace
} // namespace morvane::test
