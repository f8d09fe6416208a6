// morvane-render from a shell: listings, exit statuses, where the mix goes, a
// render whose stems add up to its mix, failures with the plug-in's own message,
// and Ctrl-C in the middle of a generation.
#include "CliRunner.h"

#include "AudioTestKit.h"
#include "audio/WavWriter.h"
#include "cli/CliMessages.h"
#include "model/KeyNames.h"
#include "model/Messages.h"
#include "model/ParameterTable.h"
#include "model/Presets.h"
#include "testvoice/TestVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace morvane::test {
namespace {

using testkit::ScratchDir;

// The size test comes first because the subtraction is unsigned: a text shorter than `end` would
// otherwise wrap round to a huge position. An empty `end` matches any text.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The scratch folder is handed over as the run's folder, so plain names in the arguments, such as
// "voz.wav", mean files in it. Tests that need a deadline, a redirected stream or a callback call
// runProgram themselves with RunOptions.
CliRun render(const ScratchDir& dir, std::vector<std::string> arguments)
{
    return runProgram(kRender, arguments, dir.path());
}

// Splits a listing into rows and tab-separated fields for the tests to index. Empty fields are
// kept, so a column keeps its number: "a\t\tb" gives three fields. An empty line gives a row with
// one empty field, and the newline that ends the text adds no row.
std::vector<std::vector<std::string>> tabRows(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t at = 0;
        // `at` is the start of the current field and moves past each tab. For "0\tDo" the first
        // pass stores "0" and sets `at` to 2; the next search finds no tab, and the line after the
        // loop stores "Do".
        for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            fields.push_back(line.substr(at, tab - at));
        // The last field has no tab behind it. It is stored even when empty, which is how a
        // parameter without value names still gives nine fields.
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
    // An assertion and not an expectation: the loop indexes `rows` up to kProgramCount, so a
    // shorter listing has to stop the test here.
    ASSERT_EQ(rows.size(), kProgramCount);
    for (uint32_t i = 0; i < kProgramCount; ++i)
        EXPECT_EQ(rows[i], (std::vector<std::string>{std::to_string(i), kProgramNames[i]}));
}

// Checks the listing row by row against kParameterTable, then one row and several name lists
// against literal text. The literals also catch a change in the table itself, which the comparison
// with the table would let through.
TEST(RenderCli, ListsTheParametersWithRangesDirectionAndValueNames)
{
    ScratchDir dir;
    const CliRun run = render(dir, {"--list-parameters"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const auto rows = tabRows(run.out);
    // One row more than there are parameters, because the listing begins with a heading; parameter
    // i is therefore found in row i + 1.
    ASSERT_EQ(rows.size(), kParameterCount + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"index", "symbol", "name", "unit", "min", "max", "default",
                                                 "direction", "value_names"}));
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterRow& p = kParameterTable[i];
        const std::vector<std::string>& row = rows[i + 1];
        ASSERT_EQ(row.size(), 9u) << i;
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[1], p.symbol);
        EXPECT_EQ(row[2], p.name);
        EXPECT_EQ(row[3], p.unit);
        // The numbers are compared exactly after parsing, so the listing must print enough digits
        // for each limit to read back as the same float.
        EXPECT_EQ(std::stof(row[4]), p.minimum) << p.symbol;
        EXPECT_EQ(std::stof(row[5]), p.maximum) << p.symbol;
        EXPECT_EQ(std::stof(row[6]), p.defaultValue) << p.symbol;
        EXPECT_EQ(row[7], isOutputParameter(i) ? "output" : "input") << p.symbol;
    }
    // This row is spelled out as text because the parsed comparisons above accept "100.0" as well
    // as "100". It also pins kTimbre to index 3 and shows that no value names means an empty last
    // field.
    EXPECT_EQ(rows[1 + kTimbre],
              (std::vector<std::string>{"3", "timbre", "Timbre", "%", "-100", "100", "0", "input", ""}));
    // The names as --set takes them, for each value that has one.
    const struct {
        uint32_t index;
        const char* names;
    } named[] = {
        {kMode, "0=Doble cercano, 1=Ensamble suave, 2=Ensamble oscuro, 3=Ensamble brillante, 4=Grupo amplio, "
                "5=Octavas, 6=Sala grande, 7=Electronico"},
        {kKey, "0=Do, 1=Do#, 2=Re, 3=Re#, 4=Mi, 5=Fa, 6=Fa#, 7=Sol, 8=Sol#, 9=La, 10=La#, 11=Si"},
        {kScale, "0=SIN ARMONIA, 1=MAYOR, 2=MENOR NATURAL"},
        {kHarmony, "0=UNISONO, 1=TERCERAS, 2=QUINTAS, 3=TRIADA, 4=QUINTA INFERIOR"},
        {kVoices, "0=AUTO"},
        {kTimbreVar, "-1=LEGADO"},
        {kMidGain, "-60=MUTE"},
    };
    // Field 8 is value_names, the last of the nine columns. A list may name a single special
    // value, such as "-60=MUTE", and say nothing of the others.
    for (const auto& n : named)
        EXPECT_EQ(rows[1 + n.index][8], n.names) << kParameterTable[n.index].symbol;
}

// The text is matched whole, newline included, so this line has to change together with the
// program's version.
TEST(RenderCli, PrintsItsVersion)
{
    ScratchDir dir;
    const CliRun run = render(dir, {"--version"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Morvane Corlinde 0.2.2\n");
}

// Bad arguments end with status 2, while a run that was understood but failed ends with 1, as the
// failure tests below expect. A script can tell the two apart by the status alone.
TEST(RenderCli, UsageErrorsExitTwoWithAShortUsageAndWriteNothing)
{
    ScratchDir dir;
    // The voice exists and can be read, so in the cases that name it the refusal can come only
    // from the other arguments.
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{}, cli_text::kUsageMissingInput},
        {{"voz.wav", "--bogus"}, std::string(cli_text::kUsageUnknownOption) + " --bogus"},
        {{"voz.wav", "--set", "nope=1"}, std::string(cli_text::kUsageUnknownSymbol) + " nope"},
        {{"voz.wav", "--set", "size=mucho"}, std::string(cli_text::kUsageBadNumber) + " size=mucho"},
        {{"voz.wav", "--program", "12"}, std::string(cli_text::kUsageBadProgram) + " 12"},
        {{"voz.wav", "-o"}, std::string(cli_text::kUsageMissingValue) + " -o"},
        // A repeated option is refused, not half obeyed: the batch would go to
        // one folder and the mix to one name without a word about the other.
        {{"voz.wav", "--out-dir", "a", "--out-dir", "b"}, std::string(cli_text::kUsageRepeatedOption) + " --out-dir"},
        {{"voz.wav", "-o", "a.wav", "-o", "b.wav"}, std::string(cli_text::kUsageRepeatedOption) + " -o"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const CliRun run = render(dir, c.arguments);
        EXPECT_EQ(run.exitStatus, 2) << run.err;
        // rfind with position 0 looks only at the start of the text, so the result is 0 exactly
        // when the message is a prefix. The problem comes first, then an empty line, then the
        // usage; the rest of the usage text is left free to change.
        EXPECT_EQ(run.err.rfind("morvane-render: " + c.problem + "\n\nUso: morvane-render", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Checked once after all the cases: a folder "a", a file "a.wav" or a mix left by any of them
    // would show up here.
    EXPECT_EQ(testkit::listFolder(dir.path()), std::vector<std::string>{"voz.wav"});

    // Help that was asked for is an answer and not an error, so it goes to standard output with
    // status 0.
    const CliRun help = render(dir, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("--list-parameters"), std::string::npos);
}

TEST(RenderCli, PutsTheMixBesideTheVoiceWhenNoExportIsNamed)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "toma.wav", 0.6);
    // The bytes are kept from before the run, to prove afterwards that rendering beside the voice
    // did not touch it.
    const testkit::Bytes voice = testkit::readFile(dir / "toma.wav");

    const CliRun run = render(dir, {"toma.wav"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "toma-morvane.wav\n");
    // The list is in byte order: '-' (0x2D) sorts before '.' (0x2E), so the mix comes ahead of its
    // voice.
    EXPECT_EQ(testkit::listFolder(dir.path()), (std::vector<std::string>{"toma-morvane.wav", "toma.wav"}));
    EXPECT_EQ(testkit::readFile(dir / "toma.wav"), voice);
    // `values` holds both channels, so its size is twice the number of frames. A voice of 0.6 s at
    // 16 kHz has 9600 frames and the 1.8 s tail has 28800, which makes 2 * 38400 = 76800 values.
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

    // Program 0 with two exact voices, and the output level far below its range:
    // clamped to -24 dB like a host change.
    const CliRun run = render(dir, {"voz.wav", "--program", "0", "--set", "voices=2", "--set", "output=-40",
                                    "-o", "mezcla", "--stems", "pistas", "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The mix named "mezcla" gets ".wav" added, while the stems folder keeps its name as typed.
    // Standard output names each export on its own line, mix first, even with --quiet.
    EXPECT_EQ(run.out, "mezcla.wav\npistas\n");
    EXPECT_EQ(run.err, "");

    const char* stems[] = {"01-Original.wav", "02-Graves.wav", "03-Medias.wav", "04-Agudas.wav", "05-Ambiente.wav"};
    // 00-Ensamble.wav is the whole arrangement as written with the stems. The five parts are added
    // up against it, and the separate mix is compared with it too.
    const testkit::Pcm24File whole = testkit::readPcm24(dir / "pistas/00-Ensamble.wav");
    const testkit::Pcm24File mix = testkit::readPcm24(dir / "mezcla.wav");
    // The loops below use one index for all the files, so differing lengths must stop the test
    // before anything is read.
    ASSERT_EQ(mix.values.size(), whole.values.size());
    std::vector<int64_t> sum(whole.values.size(), 0);
    for (const char* stem : stems) {
        const testkit::Pcm24File part = testkit::readPcm24(dir / (std::string("pistas/") + stem));
        ASSERT_EQ(part.values.size(), whole.values.size()) << stem;
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += part.values[i];
    }
    // Only the largest gaps are kept and judged once after the loop. The stem limit of 3 follows
    // from the rounding: five stems off by up to 0.5 each, plus 0.5 for the whole file, make 5 *
    // 0.5 + 0.5 = 3 steps.
    int64_t worstStemGap = 0, worstMixGap = 0, loudest = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
        worstStemGap = std::max<int64_t>(worstStemGap, std::llabs(sum[i] - whole.values[i]));
        worstMixGap = std::max<int64_t>(worstMixGap, std::llabs(mix.values[i] - whole.values[i]));
        loudest = std::max<int64_t>(loudest, std::llabs(whole.values[i]));
    }
    // Each of the five stems is rounded to 24 bits on its own.
    EXPECT_LE(worstStemGap, 3);
    // Guards against an empty success: files full of zeros would add up perfectly and pass both
    // gap checks.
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
    // Peaks are enough here, because the two renders share the arrangement and differ by a
    // constant gain.
    int64_t referencePeak = 0, mixPeak = 0;
    for (size_t i = 0; i < mix.values.size(); ++i) {
        referencePeak = std::max<int64_t>(referencePeak, std::llabs(reference.values[i]));
        mixPeak = std::max<int64_t>(mixPeak, std::llabs(mix.values[i]));
    }
    // 0.0630957 is 10^(-24/20). Had the -40 dB been used as typed, the ratio would be 10^(-40/20)
    // = 0.01, far outside the tolerance.
    EXPECT_NEAR(static_cast<double>(mixPeak) / static_cast<double>(referencePeak), 0.0630957, 0.0005);
}

TEST(RenderCli, FailuresGiveThePluginsMessageStatusOneAndNoFile)
{
    ScratchDir dir;
    // This file opens without trouble but starts with "ID3" and not with "RIFF", so it leads to a
    // different message than a file that is absent.
    testkit::writeFile(dir / "nota.mp3", testkit::Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    // The folder is empty and still has to be refused as a stems target; the last check of this
    // test makes sure nothing was put in it.
    ASSERT_EQ(::mkdir((dir / "ya").c_str(), 0700), 0);
    // Taken once the inputs are in place, so the comparison after the loop shows any file a failed
    // run left behind.
    const std::vector<std::string> before = testkit::listFolder(dir.path());

    // A voice that cannot be read is named before the message; a refused
    // target goes with the message alone.
    const struct {
        std::vector<std::string> arguments;
        // The message as it must stand on the last line of standard error. For "falta\n.wav" the
        // newline in the name is expected as a backslash and an n, which keeps the message on one
        // line. "./voz.wav" must be recognised as the source although it is spelled differently.
        std::string message;
    } cases[] = {
        {{"falta.wav"}, std::string("falta.wav: ") + msg::kWavCannotOpen},
        {{"nota.mp3", "-o", "m.wav"}, std::string("nota.mp3: ") + msg::kWavNotRiff},
        {{"nota.mp3", "--set", "key=auto"}, std::string("nota.mp3: ") + msg::kWavNotRiff},
        {{"voz.wav", "-o", "voz.wav"}, msg::kDontOverwriteSource},
        {{"voz.wav", "--stems", "ya"}, msg::kStemsFolderExists},
        {{"analyze", "voz.wav", "--f0", "./voz.wav"}, msg::kDontOverwriteSource},
        {{"analyze", "nota.mp3"}, std::string("nota.mp3: ") + msg::kWavNotRiff},
        {{"analyze", "falta\n.wav"}, std::string("falta\\n.wav: ") + msg::kWavCannotOpen},
    };
    const testkit::Bytes voice = testkit::readFile(dir / "voz.wav");
    for (const auto& c : cases) {
        const CliRun run = render(dir, c.arguments);
        EXPECT_EQ(run.exitStatus, 1) << c.arguments[0];
        // Progress lines may come before the message, so it may be all of standard error or only
        // its last line. The "\n" put before it makes sure that it starts a line of its own.
        EXPECT_TRUE(run.err == c.message + "\n" || endsWith(run.err, "\n" + c.message + "\n")) << run.err;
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
    // Rows are indexed by position from here on, so the number of rows is asserted first. The
    // order of the names is part of what is tested.
    ASSERT_EQ(summary.size(), 10u) << run.out;
    const char* names[] = {"rate_hz",   "frames", "voiced", "f0_median_hz",   "f0_min_hz",
                           "f0_max_hz", "key",    "scale",  "key_confidence", "key_runner_up"};
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(summary[i][0], names[i]);
    EXPECT_EQ(summary[0][1], "16000");
    EXPECT_EQ(summary[1][1], "201"); // trunc(1000 * 16000 / 16000 / 5) + 1

    // The summary describes the sung phrase: its voiced share and its median pitch
    // as the generator made them, within what the tracker may miss at the edges
    // of the notes.
    TestVoiceOptions options;
    // The same length as voz.wav, so that the generator's own pitch and voicing curves can serve
    // as the truth for the file analysed above.
    options.seconds = 1.0;
    const TestVoice truth = makeTestVoice(16000, options);
    std::vector<double> sung;
    // Only voiced frames count towards the median. The loop stops at 201, the number of frames in
    // the report, or earlier if the generator's curve is shorter.
    for (size_t j = 0; j < 201 && j < truth.f0.size(); ++j)
        if (truth.voiced[j])
            sung.push_back(truth.f0[j]);
    // The median below reads sung[size / 2], which would lie outside an empty vector.
    ASSERT_FALSE(sung.empty());
    std::sort(sung.begin(), sung.end());
    // The voiced share may be off by 0.15, about 30 of the 201 frames. The median may be off by 3
    // %, roughly half a semitone, since a semitone is close to 6 %.
    EXPECT_NEAR(std::stod(summary[2][1]), static_cast<double>(sung.size()) / 201.0, 0.15);
    EXPECT_NEAR(std::stod(summary[3][1]), sung[sung.size() / 2], 0.03 * sung[sung.size() / 2]);
    // The lowest and highest pitch are only checked for order around the median, because single
    // frames at the edges of notes can move them.
    EXPECT_LE(std::stod(summary[4][1]), std::stod(summary[3][1]));
    EXPECT_GE(std::stod(summary[5][1]), std::stod(summary[3][1]));

    const testkit::Bytes f0File = testkit::readFile(dir / "f0.txt");
    const auto curve = tabRows(std::string(f0File.begin(), f0File.end()));
    // One row for each frame, with the time in seconds first. Frames are 5 ms apart, so row 200
    // stands at 200 * 0.005 = 1.000 s, and both ends of the voice are included.
    ASSERT_EQ(curve.size(), 201u);
    EXPECT_EQ(curve[0][0], "0.000");
    EXPECT_EQ(curve[200][0], "1.000");

    // The resynthesis keeps the name it was given (no ".wav" added): it is a
    // check file, written at the analysis rate, as long as the voice.
    const testkit::Pcm24File resynth = testkit::readPcm24(dir / "re");
    EXPECT_EQ(resynth.sampleRate, 16000);
    // 16000 frames in two channels. Unlike a mix, the resynthesis has no 1.8 s tail added.
    EXPECT_EQ(resynth.values.size(), 2u * 16000);
    // Both channels must carry the same signal. The assertion ends the test at the first
    // difference, where an expectation could report thousands of them.
    for (size_t i = 0; i < resynth.values.size(); i += 2)
        ASSERT_EQ(resynth.values[i], resynth.values[i + 1]);
}

// A WAV of the generator singing `notes` at 16 kHz.
void writeMelodyWav(const std::string& path, const std::vector<TestNote>& notes)
{
    TestVoiceOptions options;
    options.notes = notes;
    const TestVoice voice = makeTestVoice(16000, options);
    StereoBuffer audio;
    audio.sampleRate = voice.sampleRate;
    for (double sample : voice.samples) {
        // The generator gives one channel; each sample is stored twice, as left and right of an
        // interleaved stereo frame.
        audio.samples.push_back(static_cast<float>(sample));
        audio.samples.push_back(static_cast<float>(sample));
    }
    writeWavFile(path, audio, 1.0f);
}

// Turns note numbers into notes of equal length. Numbers follow MIDI, where 69 is 440 Hz and 12
// steps are an octave: 57 gives 440 * 2^(-12/12) = 220 Hz. Fractions are allowed and detune the
// note.
std::vector<TestNote> melody(const std::vector<double>& noteNumbers, double seconds)
{
    std::vector<TestNote> notes;
    for (size_t i = 0; i < noteNumbers.size(); ++i) {
        TestNote note;
        note.hz = 440.0 * std::pow(2.0, (noteNumbers[i] - 69.0) / 12.0);
        note.seconds = seconds;
        // Indexes 3, 7, 11 and so on carry a gap of 0.2 s, which divides the tune into phrases of
        // four notes.
        note.gapSeconds = i % 4 == 3 ? 0.2 : 0.0;
        notes.push_back(note);
    }
    return notes;
}

TEST(RenderCli, AnalyzeSuggestsTheKeyAndAutoRendersWithIt)
{
    ScratchDir dir;
    // A minor: A C E D | C B A E | F E D C | B C B A, sung 25 cents flat.
    std::vector<double> tune = {57, 60, 64, 62, 60, 59, 57, 52, 53, 52, 50, 48, 47, 48, 47, 45};
    // Moves the tune up an octave and down a quarter of a semitone. The first note, 57, becomes
    // 68.75 or about 433.7 Hz, so the key has to be found although no note lies on standard pitch.
    for (double& note : tune)
        note += 12.0 - 0.25;
    writeMelodyWav(dir / "la.wav", melody(tune, 0.45));
    // The same pitch four times fits many keys equally well, so this voice is the case where no
    // key can be suggested.
    writeMelodyWav(dir / "nota.wav", melody({57, 57, 57, 57}, 0.8));

    const CliRun analysis = render(dir, {"analyze", "la.wav"});
    ASSERT_EQ(analysis.exitStatus, 0) << analysis.err;
    const auto rows = tabRows(analysis.out);
    ASSERT_EQ(rows.size(), 10u);
    // The number is the value that --set takes and the word is its name; the automatic render
    // below is compared with one that has exactly these numbers typed in.
    EXPECT_EQ(rows[6], (std::vector<std::string>{"key", "9", "La"}));
    EXPECT_EQ(rows[7], (std::vector<std::string>{"scale", "2", "MENOR NATURAL"}));
    EXPECT_GT(std::stod(rows[8][1]), 0.3);
    EXPECT_LE(std::stod(rows[8][1]), 1.0);
    EXPECT_EQ(rows[9].size(), 5u);

    // One note says it cannot decide.
    const CliRun undecided = render(dir, {"analyze", "nota.wav"});
    ASSERT_EQ(undecided.exitStatus, 0) << undecided.err;
    const auto none = tabRows(undecided.out);
    ASSERT_EQ(none.size(), 10u);
    // Without a suggestion the row keeps its three fields and puts "-" in the last two, so a
    // reader can still split it by column.
    EXPECT_EQ(none[6], (std::vector<std::string>{"key", "-", "-"}));
    EXPECT_EQ(none[8], (std::vector<std::string>{"key_confidence", "0.00"}));

    // auto renders exactly what the suggested values typed by hand render; the
    // choice is told on standard error, except with --quiet.
    const CliRun automatic = render(dir, {"la.wav", "--program", "8", "--set", "harmony=1", "--set", "key=auto",
                                          "--set", "scale=auto", "-o", "auto.wav"});
    ASSERT_EQ(automatic.exitStatus, 0) << automatic.err;
    // The search text stops before the confidence, whose digits are not fixed by this test.
    EXPECT_NE(automatic.err.find("Tonalidad sugerida: La MENOR NATURAL (confianza "), std::string::npos)
        << automatic.err;
    EXPECT_NE(automatic.err.find("se usa key=9 (La), scale=2 (MENOR NATURAL).\n"), std::string::npos);
    const CliRun typed =
        render(dir, {"la.wav", "--program", "8", "--set", "harmony=1", "--set", "key=9", "--set", "scale=2", "-o",
                     "typed.wav", "--quiet"});
    ASSERT_EQ(typed.exitStatus, 0) << typed.err;
    // The files are compared inside EXPECT_TRUE, so a difference is reported as a plain failure
    // and not by printing two whole files of audio.
    EXPECT_TRUE(testkit::readFile(dir / "auto.wav") == testkit::readFile(dir / "typed.wav"));
    // A value typed after auto wins without an analysis or a word about a key.
    const CliRun later = render(dir, {"la.wav", "--program", "8", "--set", "harmony=1", "--set", "key=auto",
                                      "--set", "scale=auto", "--set", "key=9", "--set", "scale=2", "-o", "later.wav"});
    // Options apply from left to right and the last value for a symbol wins. Here both autos are
    // overruled, so the analysis must not even be mentioned.
    ASSERT_EQ(later.exitStatus, 0) << later.err;
    EXPECT_EQ(later.err.find("Tonalidad"), std::string::npos) << later.err;
    EXPECT_TRUE(testkit::readFile(dir / "later.wav") == testkit::readFile(dir / "typed.wav"));
    const CliRun quiet = render(dir, {"la.wav", "--set", "key=auto", "-o", "q.wav", "--quiet"});
    ASSERT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");

    // No suggestion: the program's values stay (or the ones typed before
    // auto), and it says so.
    const CliRun kept = render(dir, {"nota.wav", "--program", "8", "--set", "key=auto", "--set", "scale=auto", "-o",
                                     "kept.wav"});
    ASSERT_EQ(kept.exitStatus, 0) << kept.err;
    char expected[200];
    // The expected sentence is built from the program's own format. snprintf cuts it at 199
    // characters, so a much longer format needs a larger buffer for the whole sentence to be
    // compared.
    std::snprintf(expected, sizeof expected, cli_text::kKeyKeptFormat, "key=0 (Do), scale=0 (SIN ARMONIA)");
    EXPECT_NE(kept.err.find(expected), std::string::npos) << kept.err;
    // Key 3 was typed before auto, so it is what remains when nothing is suggested; the second
    // auto must not make the program forget it. Only the key was left to auto, so the expected
    // message lists no scale.
    const CliRun fallback = render(dir, {"nota.wav", "--set", "key=3", "--set", "key=auto", "--set", "key=auto",
                                         "-o", "fallback.wav"});
    ASSERT_EQ(fallback.exitStatus, 0) << fallback.err;
    std::snprintf(expected, sizeof expected, cli_text::kKeyKeptFormat,
                  (std::string("key=3 (") + keyName(3.0f) + ")").c_str());
    EXPECT_NE(fallback.err.find(expected), std::string::npos) << fallback.err;
    const CliRun plain = render(dir, {"nota.wav", "--program", "8", "-o", "plain.wav", "--quiet"});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    // With no suggestion, auto must change nothing: the result has to equal a render of program 8
    // without the two options, byte for byte.
    EXPECT_TRUE(testkit::readFile(dir / "kept.wav") == testkit::readFile(dir / "plain.wav"));
}

// Whether the plain progress lines show a generation that has begun (1 % or more).
bool generatingPastStart(const std::string& err)
{
    std::istringstream lines(err);
    // atoi skips leading spaces and stops at the percent sign, so "12%  Generando" gives 12 and
    // passes, while a line at 0 % does not count as begun.
    for (std::string line; std::getline(lines, line);)
        if (line.find("%  Generando") != std::string::npos && std::atoi(line.c_str()) >= 1)
            return true;
    return false;
}

TEST(RenderCli, CtrlCAtAnyMomentExitsAndLeavesOnlyWholeFiles)
{
    const struct {
        const char* moment;
        // Tells from the text on standard error whether the moment for the signal has come. The
        // progress lines are the only view the test has into the running program.
        std::function<bool(const std::string&)> reached;
    } moments[] = {
        {"as soon as it reports anything", [](const std::string&) { return true; }},
        {"inside the generation", generatingPastStart},
        {"while an export runs", [](const std::string& err) { return err.find("Procesando") != std::string::npos; }},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        ScratchDir dir;
        // Ten seconds of voice give the generation enough work for the signal to land in the
        // middle of it.
        testkit::writeVoiceWav(dir / "larga.wav", 10.0);
        bool sent = false;
        std::chrono::steady_clock::time_point sentAt;
        RunOptions options;
        options.deadlineSeconds = 120.0;
        options.onError = [&](const std::string& err, int pid) {
            // The callback may run many times; `sent` makes sure that the program gets a single
            // Ctrl-C.
            if (!sent && m.reached(err)) {
                ::kill(pid, SIGINT);
                sent = true;
                sentAt = std::chrono::steady_clock::now();
            }
        };
        const CliRun run =
            runProgram(kRender, {"larga.wav", "-o", "mezcla.wav", "--stems", "pistas"}, dir.path(), options);
        // If the moment never came, no signal was sent and the checks below would say nothing
        // about interruption, so the test stops here.
        ASSERT_TRUE(sent) << run.err;
        ASSERT_FALSE(run.timedOut);
        std::printf("%s: exit %d, %.2f s after Ctrl-C\n", m.moment, run.exitStatus,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count());
        // An export in progress completes, so a late Ctrl-C may find the job done.
        if (run.exitStatus == 0)
            continue;
        // 130 is the shell's convention for a process ended by Ctrl-C: 128 plus 2, the number of
        // SIGINT.
        EXPECT_EQ(run.exitStatus, 130) << run.err;
        EXPECT_TRUE(endsWith(run.err, "Interrumpido.\n")) << run.err;
        // Whatever was written is named on standard output and is whole; nothing
        // else (no temporary file) is left.
        std::vector<std::string> expected = {"larga.wav"};
        // Standard output decides what the folder must hold. A file that was written but not named
        // fails the comparison below, and so does a name without its file.
        for (const std::string& path : linesOf(run.out)) {
            expected.push_back(path);
            if (path == "mezcla.wav") {
                // A whole mix of this voice has 10 s * 16000 = 160000 frames plus the tail of
                // 28800, in two channels: 377600 values.
                EXPECT_EQ(testkit::readPcm24(dir / path).values.size(), 2u * (160000 + 28800));
            }
        }
        // Exports are named in the order they finish, while the folder listing is in name order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(testkit::listFolder(dir.path()), expected);
        // The first two moments fall before any export, so nothing may have been written or
        // announced as ready. The moment is recognised by its text: rewording it in the table
        // above means changing it here as well.
        if (std::string(m.moment) != "while an export runs") {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.find("Audio listo."), std::string::npos) << run.err;
        }
    }
}

TEST(RenderCli, AVoiceThatIsNoRegularFileFailsAtOnce)
{
    ScratchDir dir;
    // Opening a named pipe for reading normally waits until a writer appears. A program that
    // simply opened it would hang, and the deadline below would catch that.
    ASSERT_EQ(::mkfifo((dir / "tubo.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "carpeta.wav").c_str(), 0700), 0);
    // A link to the pipe, so that a voice reached through a link has to be refused as well.
    ASSERT_EQ(::symlink((dir / "tubo.wav").c_str(), (dir / "enlace.wav").c_str()), 0);
    // The socket stays open during the loop and is closed only after it. Its entry in the folder
    // is part of `before`, so it must still be there at the end.
    const int listener = testkit::listeningSocket(dir / "zocalo.wav");
    ASSERT_GE(listener, 0);
    const std::vector<std::string> before = testkit::listFolder(dir.path());

    RunOptions options;
    options.deadlineSeconds = 30.0;
    // /dev/zero never ends, so reading it to its end would never finish, and /proc/self/status
    // reports a size of 0 although it has content. Each input is tried with both a render and an
    // analysis.
    for (const char* input : {"tubo.wav", "enlace.wav", "/dev/zero", "zocalo.wav", "carpeta.wav", "/proc/self/status"}) {
        for (const char* mode : {"render", "analyze"}) {
            SCOPED_TRACE(std::string(mode) + " " + input);
            const std::vector<std::string> arguments = std::string(mode) == "analyze"
                ? std::vector<std::string>{"analyze", input}
                : std::vector<std::string>{input, "-o", "mezcla.wav", "--quiet"};
            const CliRun run = runProgram(kRender, arguments, dir.path(), options);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.exitStatus, 1);
            // The whole of standard error is compared, so the refusal must come before any
            // progress line, also in the analysis, which runs without --quiet.
            EXPECT_EQ(run.err, std::string(input) + ": " + msg::kWavCannotOpen + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
    ::close(listener);
    EXPECT_EQ(testkit::listFolder(dir.path()), before);
}

TEST(RenderCli, EveryTargetIsCheckedBeforeTheGenerationStarts)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    // A mix that already exists under the name the first four cases give to -o. Its four bytes
    // show whether a run replaced it before finding out that the stems were refused.
    const testkit::Bytes kept = {'k', 'e', 'e', 'p'};
    testkit::writeFile(dir / "keep.wav", kept);
    ASSERT_EQ(::mkdir((dir / "pistas").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "carpeta.wav").c_str(), 0700), 0);
    const std::vector<std::string> before = testkit::listFolder(dir.path());
    // File names on common Linux file systems may have 255 bytes, and this one has 256. The long
    // mix name in the table reaches the same length with 252 + 4.
    const std::string tooLong(256, 'x');

    const struct {
        // The options only; the loop puts the voice in front of them.
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        // The mix would be replaced, then the stems refused: neither happens.
        {{"-o", "keep.wav", "--stems", "pistas"}, msg::kStemsFolderExists},
        {{"-o", "keep.wav", "--stems", "falta/pistas"}, msg::kStemsParentMissing},
        {{"-o", "keep.wav", "--stems", tooLong}, msg::kStemsNameTooLong},
        {{"-o", "keep.wav", "--stems", "./voz.wav"}, msg::kDontOverwriteSource},
        // The mix written first would take the stems folder's name.
        {{"-o", "nueva.wav", "--stems", "./nueva.wav"}, msg::kStemsFolderExists},
        {{"-o", "falta/mezcla.wav", "--stems", "nuevas"}, msg::kExportCannotCreate},
        {{"-o", std::string(252, 'x') + ".wav"}, msg::kExportCannotCreate},
        {{"-o", "carpeta.wav"}, msg::kExportTargetIsFolder},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"voz.wav"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The second argument is the name given to -o, cut to 40 characters so that the overlong
        // one does not flood the report.
        SCOPED_TRACE(c.arguments[1].substr(0, 40));
        const CliRun run = render(dir, arguments);
        EXPECT_EQ(run.exitStatus, 1);
        // Refused before the generation: no progress at all, only the message.
        EXPECT_EQ(run.err, std::string(c.message) + "\n");
        EXPECT_EQ(run.out, "");
        // Checked inside the loop, so that a leftover is blamed on the case that made it and does
        // not alter the start of the next one.
        EXPECT_EQ(testkit::listFolder(dir.path()), before);
        EXPECT_EQ(testkit::readFile(dir / "keep.wav"), kept);
        EXPECT_TRUE(testkit::listFolder(dir / "pistas").empty());
    }
}

TEST(RenderCli, LongestNamesForTheMixAndTheStemsFolder)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    // 255 bytes each, the longest a folder takes; an upper-case ending is kept.
    const std::string mix = std::string(251, 'm') + ".WAV";
    // A name of full length leaves no room to add anything: a temporary name made by lengthening
    // it would be refused by the file system.
    const std::string stems(255, 'p');
    const CliRun run = render(dir, {"voz.wav", "-o", mix, "--stems", stems, "--quiet"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, mix + "\n" + stems + "\n");
    EXPECT_EQ(testkit::readPcm24(dir / mix).values.size(), 2u * (8000 + 28800));
    // The six WAV files, 00-Ensamble.wav to 05-Ambiente.wav, and one more entry.
    EXPECT_EQ(testkit::listFolder(dir / stems).size(), 7u);
    EXPECT_EQ(testkit::listFolder(dir.path()), (std::vector<std::string>{mix, stems, "voz.wav"}));
}

TEST(RenderCli, AFullDiskLeavesNoHalfStemsFolderAndARetrySucceeds)
{
    testkit::SmallDisk disk(2 * 1024 * 1024);
    // Mounting needs rights that some machines do not give, so there the test is skipped and does
    // not count as a failure.
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a private tmpfs here";
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    // Each file of this voice takes 54 pages of 4 KB: the room left holds the
    // mix and one stem, not a second.
    const std::string filler = disk / "relleno";
    // The disk has 2 MB / 4 KB = 512 pages and the filler takes 376 of them, leaving 136. Two
    // files use 2 * 54 = 108, and the 28 pages that remain are too few for a third. A longer voice
    // or tail changes these figures.
    testkit::writeFile(filler, testkit::Bytes(2 * 1024 * 1024 - 136 * 4096, 'r'));
    const std::vector<std::string> arguments = {"voz.wav", "-o", disk / "keep.wav", "--stems", disk / "st", "--quiet"};

    const CliRun full = render(dir, arguments);
    // One failed export is enough for status 1, even though the mix before it succeeded.
    EXPECT_EQ(full.exitStatus, 1);
    // The mix was written and is named; of the stems nothing is left.
    EXPECT_EQ(full.out, disk / "keep.wav\n");
    EXPECT_EQ(full.err, std::string(msg::kStemsDiskFull) + "\n");
    EXPECT_EQ(testkit::readPcm24(disk / "keep.wav").values.size(), 2u * (8000 + 28800));
    // Neither the stems folder nor a temporary name may remain. A leftover folder would also make
    // the retry below fail, since an existing stems folder is refused.
    EXPECT_EQ(testkit::listFolder(disk.path()), (std::vector<std::string>{"keep.wav", "relleno"}));

    // Removing the filler gives back its 376 pages. The mix and the six stem files need 7 * 54 =
    // 378 of the 512, so the same command now has room.
    ASSERT_EQ(::unlink(filler.c_str()), 0);
    const CliRun retry = render(dir, arguments);
    EXPECT_EQ(retry.exitStatus, 0) << retry.err;
    // The retry uses the same arguments, so it also shows that an existing mix is accepted as a
    // target while an existing stems folder is not.
    EXPECT_EQ(retry.out, disk / "keep.wav\n" + disk / "st\n");
    EXPECT_EQ(testkit::listFolder(disk / "st").size(), 7u);
    EXPECT_EQ(testkit::listFolder(disk.path()), (std::vector<std::string>{"keep.wav", "st"}));
}

TEST(RenderCli, AnF0CurveThatDoesNotFitSaysTheDiskIsFullAndLeavesNothing)
{
    // One page of disk; the curve of a three-second voice is longer.
    testkit::SmallDisk disk(4096);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a private tmpfs here";
    ScratchDir dir;
    // Three seconds at one row every 5 ms make 601 rows. At only eight bytes a row that is already
    // 4808 bytes, more than the 4096 of the disk.
    testkit::writeVoiceWav(dir / "voz.wav", 3.0);
    const CliRun run = render(dir, {"analyze", "voz.wav", "--f0", disk / "f0.txt"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, std::string(msg::kExportDiskFull) + "\n");
    // The part of the curve that did fit must be removed too, not left as a file that looks
    // complete.
    EXPECT_TRUE(testkit::listFolder(disk.path()).empty());
}

TEST(RenderCli, AFullStandardOutputMakesTheRunFail)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 0.5);
    RunOptions toFullDisk;
    // Linux lets /dev/full be opened like a normal file but answers every write with "no space
    // left". Buffered output may therefore fail only when it is flushed, and the program has to
    // notice it even then.
    toFullDisk.stdoutPath = "/dev/full";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"voz.wav", "--quiet"}, std::vector<std::string>{"--list-programs"},
          std::vector<std::string>{"analyze", "voz.wav"}}) {
        SCOPED_TRACE(arguments[0]);
        const CliRun run = runProgram(kRender, arguments, dir.path(), toFullDisk);
        EXPECT_EQ(run.exitStatus, 1);
        // The message is all there is on standard error in each of the three kinds of run: a quiet
        // render, a listing and an analysis.
        EXPECT_EQ(run.err, std::string(cli_text::kStdoutFailed) + "\n");
    }
    // The mix itself was written; only its name could not be reported.
    EXPECT_TRUE(testkit::exists(dir / "voz-morvane.wav"));
}

// Every file under `folder`, by its path from there, subfolders included.
std::vector<std::string> filesUnder(const std::string& folder, const std::string& prefix = "")
{
    std::vector<std::string> files;
    for (const std::string& name : testkit::listFolder(folder)) {
        // The structure starts as zeros, so an entry that lstat cannot read counts as a file and
        // still appears in the result. Since lstat does not follow links, a link to a folder is
        // listed and not entered.
        struct stat status {};
        ::lstat((folder + "/" + name).c_str(), &status);
        if (!S_ISDIR(status.st_mode)) {
            files.push_back(prefix + name);
            continue;
        }
        // The prefix grows with each level, so voz-morvane.wav inside "lote" is returned as
        // "lote/voz-morvane.wav". A folder without files leaves no trace in the result.
        for (const std::string& inner : filesUnder(folder + "/" + name, prefix + name + "/"))
            files.push_back(inner);
    }
    // Sorted again by whole path, the order in which the tests sort what they expect.
    std::sort(files.begin(), files.end());
    return files;
}

// Writing to a pipe that nobody reads raises SIGPIPE, which by default ends the process on the
// spot. The cases require an ordinary exit status and finished files instead, both when the
// results cannot be delivered and when only the progress cannot.
TEST(RenderCli, AReaderThatGoesAwayNeverStopsAnExportHalfWay)
{
    const size_t halfSecondMix = 2u * (8000 + 28800);
    const std::vector<std::string> voices = {"otra.wav", "tercera.wav", "voz.wav"};
    std::vector<std::string> batch = voices;
    // Two jobs at a time for three voices, so exports can overlap while the stream is being lost.
    batch.insert(batch.end(), {"--out-dir", "lote", "--jobs", "2"});
    std::vector<std::string> quietBatch = batch;
    quietBatch.push_back("--quiet");
    const std::vector<std::string> batchMixes = {"lote/otra-morvane.wav", "lote/tercera-morvane.wav",
                                                 "lote/voz-morvane.wav"};
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        bool outputGone; // else the progress's reader goes once an export runs
        // A lost standard output counts as a failure because the answer did not arrive; lost
        // progress does not, so that case ends with 0.
        int exitStatus;
        std::vector<std::string> mixes;
    } cases[] = {
        {"render | true", {"voz.wav", "-o", "mezcla.wav", "--quiet"}, true, 1, {"mezcla.wav"}},
        {"batch | true", quietBatch, true, 1, batchMixes},
        {"listing | true", {"--list-parameters"}, true, 1, {}},
        // Only the progress is lost: the run and its answer are whole.
        {"batch 2>&1 | head", batch, false, 0, batchMixes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // All three voices are written for each case, also when the command uses one or none, so
        // the expected folder content can start from the same list.
        for (const std::string& voice : voices)
            testkit::writeVoiceWav(dir / voice, 0.5);
        RunOptions options;
        options.deadlineSeconds = 120.0;
        options.outputReaderGone = c.outputGone;
        // The reader leaves only after the text that marks an export has appeared, so the broken
        // stream meets a file being written.
        if (!c.outputGone)
            options.errorReaderGoneAfter = "Procesando";
        const CliRun run = runProgram(kRender, c.arguments, dir.path(), options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        // With the output gone the cases print no progress, so the message must be all of standard
        // error. Otherwise the batch's answer is checked: voice, "ok" and mix for each voice, in
        // the order they were given even though two jobs ran.
        if (c.outputGone)
            EXPECT_EQ(run.err, std::string(cli_text::kStdoutFailed) + "\n");
        else
            EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{"otra.wav\tok\tlote/otra-morvane.wav",
                                                                  "tercera.wav\tok\tlote/tercera-morvane.wav",
                                                                  "voz.wav\tok\tlote/voz-morvane.wav"}));
        // Every export completed, and no temporary file is left beside one.
        for (const std::string& mix : c.mixes)
            EXPECT_EQ(testkit::readPcm24(dir / mix).values.size(), halfSecondMix) << mix;
        std::vector<std::string> expected = voices;
        expected.insert(expected.end(), c.mixes.begin(), c.mixes.end());
        std::sort(expected.begin(), expected.end());
        // Subfolders are included, so a temporary file inside "lote" would be found as well as one
        // beside the voices.
        EXPECT_EQ(filesUnder(dir.path()), expected);
    }
}

} // namespace
} // namespace morvane::test
