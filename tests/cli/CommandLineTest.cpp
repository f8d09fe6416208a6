// What morvane-render makes of its arguments, the names it writes to, and how
// it reads and shows the plug-in's progress.
#include "cli/BatchProgress.h"
#include "cli/CommandLine.h"
#include "cli/ExportName.h"
#include "cli/ProgressDisplay.h"
#include "model/InfoText.h"
#include "model/Messages.h"
#include "model/ParameterTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace morvane::cli {
namespace {

using Args = std::vector<std::string>;

// Options stand on both sides of the one input, so their place must not matter. Program 0 differs
// from the default of 1 that the next test pins down, so an ignored --program would show here.
TEST(CommandLine, ReadsARenderWithEveryOption)
{
    const CommandLine line = parseCommandLine({"--program", "0", "voz.wav", "--set", "size=70", "--set",
                                               "timbre=-12.5", "--set", "seed=+3", "-o", "mezcla",
                                               "--stems", "pistas", "--quiet"});
    ASSERT_EQ(line.action, Action::Render);
    EXPECT_EQ(line.render.inputs, Args{"voz.wav"});
    EXPECT_EQ(line.render.program, 0u);
    // Asserted rather than expected, because the checks below index three elements: with fewer,
    // the test stops here instead of reading past the end. The settings keep the order of the
    // command line.
    ASSERT_EQ(line.render.settings.size(), 3u);
    EXPECT_EQ(line.render.settings[0].index, static_cast<uint32_t>(kSize));
    // An exact comparison works for these values: 70, -12.5 and 3 all have an exact float form.
    EXPECT_EQ(line.render.settings[0].value, 70.0f);
    EXPECT_EQ(line.render.settings[1].index, static_cast<uint32_t>(kTimbre));
    EXPECT_EQ(line.render.settings[1].value, -12.5f);
    EXPECT_EQ(line.render.settings[2].index, static_cast<uint32_t>(kSeed));
    EXPECT_EQ(line.render.settings[2].value, 3.0f);
    EXPECT_EQ(line.render.output, "mezcla");
    EXPECT_EQ(line.render.stemsFolder, "pistas");
    EXPECT_TRUE(line.render.quiet);
}

// Programs count from 0, so 1 is the second. An empty `output` stands for "none named"; it cannot
// be mistaken for a typed name, because `-o` with an empty value is refused as a missing value.
TEST(CommandLine, DefaultsToTheSecondProgramAndNoExportNamed)
{
    const CommandLine line = parseCommandLine({"voz.wav"});
    ASSERT_EQ(line.action, Action::Render);
    EXPECT_EQ(line.render.program, 1u);
    EXPECT_TRUE(line.render.settings.empty());
    EXPECT_TRUE(line.render.output.empty());
    EXPECT_TRUE(line.render.stemsFolder.empty());
    EXPECT_FALSE(line.render.quiet);
}

TEST(CommandLine, ReadsTheOtherActions)
{
    // Help is also taken after an input has been read, as in the row with `-h`, so a user can add
    // it to a line already typed. `analyze` is a plain word in first place, not an option.
    const struct {
        Args args;
        Action action;
    } cases[] = {
        {{"--list-programs"}, Action::ListPrograms},
        {{"--list-parameters"}, Action::ListParameters},
        {{"--version"}, Action::Version},
        {{"--help"}, Action::Help},
        {{"voz.wav", "-h"}, Action::Help},
        {{"analyze", "voz.wav"}, Action::Analyze},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args).action, c.action) << c.args[0];

    // The analysis fills its own part of the result, `line.analyze`, and has its own options:
    // `--quiet`, which a render accepts, is refused after `analyze` in the table of refusals.
    const CommandLine line = parseCommandLine({"analyze", "voz.wav", "--f0", "f0.txt", "--resynth", "r.wav"});
    EXPECT_EQ(line.analyze.input, "voz.wav");
    EXPECT_EQ(line.analyze.f0File, "f0.txt");
    EXPECT_EQ(line.analyze.resynthFile, "r.wav");
}

TEST(CommandLine, ReadsEveryNumberByOneRule)
{
    // The same texts mean the same numbers for --set and --program: a sign at
    // most once, a decimal with a full stop, an exponent; values too small for
    // a float read as zero instead of being refused.
    const struct {
        // 1e-320 still fits a double but lies far below the smallest float, and 1e-400 is too
        // small even for a double; both must come out as 0. At the other end, 3.4e38 is just under
        // the largest float, about 3.4028e38, while 3.5e38 is refused. Negative zero equals 0.0f,
        // so these rows pass whichever sign the zero carries.
        const char* text;
        float value;
    } cases[] = {
        {"+5", 5.0f},     {"-0", 0.0f},      {"5.", 5.0f},          {".5", 0.5f},   {"1e1", 10.0f},
        {"1E+1", 10.0f},  {"1e-320", 0.0f},  {"1e-400", 0.0f},      {"-1e-400", 0.0f},
        {"3.4e38", 3.4e38f}, {"0.000001", 1e-6f}, {"00012.50", 12.5f},
    };
    // `room` has no value names, so whatever follows the equals sign can only be read as a number.
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine({"voz.wav", "--set", std::string("room=") + c.text});
        ASSERT_EQ(line.render.settings.size(), 1u) << c.text;
        EXPECT_EQ(line.render.settings[0].value, c.value) << c.text;
    }
    // A program number may be written as a decimal or with an exponent as long as its value is
    // whole: "1e1" is program 10, while "1.5" is refused. 11 is the highest accepted.
    const struct {
        const char* text;
        uint32_t program;
    } programs[] = {{"+1", 1}, {"1.0", 1}, {"1e1", 10}, {"-0", 0}, {"11", 11}};
    for (const auto& p : programs)
        EXPECT_EQ(parseCommandLine({"voz.wav", "--program", p.text}).render.program, p.program) << p.text;
}

// With `--out-dir` on the line, `--stems` is a bare switch, so the "b.wav" after it is an input
// and not a folder. Here `--out-dir` comes later than `--stems`, so the meaning of `--stems`
// depends on the whole line and cannot be settled from the words before it.
TEST(CommandLine, ReadsABatchWhereStemsTakesNoFolder)
{
    const CommandLine line = parseCommandLine({"a.wav", "--stems", "b.wav", "--out-dir", "salida", "--jobs", "3",
                                               "--set", "key=auto", "--set", "scale=auto", "--", "-c.wav"});
    ASSERT_EQ(line.action, Action::Batch);
    EXPECT_EQ(line.render.inputs, (Args{"a.wav", "b.wav", "-c.wav"}));
    EXPECT_EQ(line.render.outDir, "salida");
    EXPECT_TRUE(line.render.batchStems);
    EXPECT_EQ(line.render.stemsFolder, "");
    EXPECT_EQ(line.render.jobs, 3u);
    // For `auto` only the flag and the index are checked; no number was given, so `value` has
    // nothing to be compared with.
    ASSERT_EQ(line.render.settings.size(), 2u);
    EXPECT_TRUE(line.render.settings[0].automatic);
    EXPECT_EQ(line.render.settings[0].index, static_cast<uint32_t>(kKey));
    EXPECT_TRUE(line.render.settings[1].automatic);
    EXPECT_EQ(line.render.settings[1].index, static_cast<uint32_t>(kScale));

    // One input is enough for a batch: `--out-dir` decides the action, not the count of inputs. 0
    // jobs can only mean that `--jobs` was not given, since typing 0 is refused.
    const CommandLine one = parseCommandLine({"--out-dir", "salida", "a.wav"});
    EXPECT_EQ(one.action, Action::Batch);
    EXPECT_EQ(one.render.jobs, 0u);
    EXPECT_FALSE(one.render.batchStems);
}

// A number drops every earlier setting of its parameter, `auto` included, and takes its place at
// the end. An `auto` drops an earlier `auto` but leaves an earlier number standing. So 3, 5, auto,
// auto becomes 5, auto: the 5 removed the 3, and just one `auto` is left.
TEST(CommandLine, ALaterSettingOfAParameterReplacesTheEarlierOnes)
{
    // Each setting as "symbol=value" in the order kept.
    const struct {
        Args sets;
        Args kept;
    } cases[] = {
        // A value after "auto" wins, and no key is suggested at all.
        {{"key=auto", "key=5"}, {"key=5"}},
        {{"key=auto", "scale=auto", "key=5"}, {"scale=auto", "key=5"}},
        // A value before "auto" stays: it is kept when no key can be suggested.
        {{"key=5", "key=auto"}, {"key=5", "key=auto"}},
        {{"key=5", "key=auto", "key=7"}, {"key=7"}},
        {{"key=3", "key=5", "key=auto", "key=auto"}, {"key=5", "key=auto"}},
        {{"room=10", "size=20", "room=30"}, {"size=20", "room=30"}},
    };
    for (const auto& c : cases) {
        // Each case is expanded into a full command line, with one `--set` before every setting,
        // so the rule is tested through the parser itself.
        Args arguments = {"voz.wav"};
        for (const std::string& set : c.sets)
            arguments.insert(arguments.end(), {"--set", set});
        // The parsed settings are turned back into text through the symbol in the parameter table,
        // which lets a failure print readable lists. The cast to int loses nothing, because the
        // numbers used in these cases are whole.
        Args kept;
        for (const ParameterSetting& setting : parseCommandLine(arguments).render.settings)
            kept.push_back(std::string(kParameterTable[setting.index].symbol) + "="
                           + (setting.automatic ? "auto" : std::to_string(static_cast<int>(setting.value))));
        EXPECT_EQ(kept, c.kept) << c.sets.back();
    }
}

// Names and numbers lead to the same stored value: "La", "la" and 9 all give 9. A name containing
// blanks has to arrive as a single argument, as it does here.
TEST(CommandLine, TakesTheValueNamesTheEditorShowsBesideNumbers)
{
    // Each name as shown, in any case of its letters (the refused near misses
    // are in the table of refusals below).
    const struct {
        const char* setting;
        float value;
    } cases[] = {
        {"key=La", 9.0f},
        {"key=la", 9.0f},
        {"key=DO#", 1.0f},
        {"key=Si", 11.0f},
        {"key=9", 9.0f},
        {"scale=MENOR NATURAL", 2.0f},
        {"scale=menor natural", 2.0f},
        {"scale=SIN ARMONIA", 0.0f},
        {"harmony=TERCERAS", 1.0f},
        {"harmony=Quinta Inferior", 4.0f},
        {"mode=Doble cercano", 0.0f},
        {"mode=SALA GRANDE", 6.0f},
        {"mode=Electronico", 7.0f},
        {"voices=AUTO", 0.0f},
        {"pitch_var=legado", -1.0f},
        {"high_gain=MUTE", -60.0f},
    };
    // `AUTO` for `voices` is an ordinary value name that stands for 0, unlike `auto` for `key`,
    // which sets the flag. That is why each case also checks that `automatic` stays false.
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine({"voz.wav", "--set", c.setting});
        ASSERT_EQ(line.render.settings.size(), 1u) << c.setting;
        EXPECT_EQ(line.render.settings[0].value, c.value) << c.setting;
        EXPECT_FALSE(line.render.settings[0].automatic) << c.setting;
    }
}

TEST(CommandLine, TakesAnInputThatLooksLikeAnOptionAfterTheDoubleDash)
{
    // The leading dash would otherwise mark the word as an option. `--quiet` comes before the
    // double dash and is still read as one.
    EXPECT_EQ(parseCommandLine({"--quiet", "--", "-toma.wav"}).render.inputs, Args{"-toma.wav"});
}

// Each row holds the complete message, which in most cases ends with the argument at fault. A text
// that is no number and a number out of range get different messages: "uno" is not valid, "12" is
// outside 0 to 11. The very large program number must also get the range message and not wrap
// round to an accepted one.
TEST(CommandLine, RefusesWhatItCannotRunWithTheProblemNamed)
{
    // An empty value counts as a missing one, as the row with `-o` and "" shows. The two spellings
    // `-o` and `--output` are one option, so using both is a repeat even when the values agree;
    // the message names the spelling that came second.
    const struct {
        Args args;
        const char* problem;
    } cases[] = {
        {{}, "Falta el WAV de entrada."},
        {{"--quiet"}, "Falta el WAV de entrada."},
        {{"analyze"}, "Falta el WAV de entrada."},
        {{"voz.wav", "--bogus"}, "Opcion desconocida: --bogus"},
        {{"analyze", "voz.wav", "--quiet"}, "Opcion desconocida: --quiet"},
        {{"voz.wav", "--program"}, "Falta el valor de la opcion: --program"},
        {{"voz.wav", "-o", ""}, "Falta el valor de la opcion: -o"},
        {{"analyze", "voz.wav", "--f0"}, "Falta el valor de la opcion: --f0"},
        {{"voz.wav", "--program", "12"}, "El programa va de 0 a 11: 12"},
        {{"voz.wav", "--program", "99999999999"}, "El programa va de 0 a 11: 99999999999"},
        {{"voz.wav", "--program", "1.5"}, "El programa va de 0 a 11: 1.5"},
        {{"voz.wav", "--program", "-1"}, "El programa va de 0 a 11: -1"},
        {{"voz.wav", "--program", "+-1"}, "Numero no valido: +-1"},
        {{"voz.wav", "--program", "uno"}, "Numero no valido: uno"},
        {{"voz.wav", "--set", "nope=1"}, "Parametro de entrada desconocido: nope"},
        {{"voz.wav", "--set", "status=3"}, "Parametro de entrada desconocido: status"},
        {{"voz.wav", "--set", "size"}, "Escribe el ajuste como SIMBOLO=VALOR: size"},
        {{"voz.wav", "--set", "=4"}, "Escribe el ajuste como SIMBOLO=VALOR: =4"},
        {{"voz.wav", "--set", "size=abc"}, "Numero no valido: size=abc"},
        {{"voz.wav", "--set", "size="}, "Numero no valido: size="},
        {{"voz.wav", "--set", "size=12x"}, "Numero no valido: size=12x"},
        {{"voz.wav", "--set", "size=12,5"}, "Numero no valido: size=12,5"},
        {{"voz.wav", "--set", "size=nan"}, "Numero no valido: size=nan"},
        {{"voz.wav", "--set", "size=inf"}, "Numero no valido: size=inf"},
        {{"voz.wav", "--set", "size=1e300"}, "Numero no valido: size=1e300"},
        {{"voz.wav", "--set", "room=+-1"}, "Numero no valido: room=+-1"},
        {{"voz.wav", "--set", "room=--1"}, "Numero no valido: room=--1"},
        {{"voz.wav", "--set", "room=0x10"}, "Numero no valido: room=0x10"},
        {{"voz.wav", "--set", "room= 5"}, "Numero no valido: room= 5"},
        {{"voz.wav", "--set", "room=5e"}, "Numero no valido: room=5e"},
        {{"voz.wav", "--set", "room=."}, "Numero no valido: room=."},
        {{"voz.wav", "--set", "room=3.5e38"}, "Numero no valido: room=3.5e38"},
        {{"voz.wav", "otra.wav"}, "Sobra un argumento: otra.wav"},
        {{"voz.wav", "--set", "size=auto"}, "Numero no valido: size=auto"},
        // A parameter with value names: a name of another parameter, a part
        // of a name, a name with a blank or the preset's full name.
        {{"voz.wav", "--set", "key=AUTO"}, "Valor no valido (un numero o un nombre de --list-parameters): key=AUTO"},
        {{"voz.wav", "--set", "key=Lab"}, "Valor no valido (un numero o un nombre de --list-parameters): key=Lab"},
        {{"voz.wav", "--set", "key= La"}, "Valor no valido (un numero o un nombre de --list-parameters): key= La"},
        {{"voz.wav", "--set", "scale=MENOR"},
         "Valor no valido (un numero o un nombre de --list-parameters): scale=MENOR"},
        {{"voz.wav", "--set", "harmony=MAYOR"},
         "Valor no valido (un numero o un nombre de --list-parameters): harmony=MAYOR"},
        {{"voz.wav", "--set", "mode=07 - Sala grande"},
         "Valor no valido (un numero o un nombre de --list-parameters): mode=07 - Sala grande"},
        {{"voz.wav", "--set", "timing=AUTO"},
         "Valor no valido (un numero o un nombre de --list-parameters): timing=AUTO"},
        {{"voz.wav", "--set", "room=MUTE"}, "Numero no valido: room=MUTE"},
        {{"voz.wav", "--jobs", "2"}, "Esta opcion solo va con --out-dir: --jobs"},
        {{"a.wav", "--out-dir", "s", "-o", "m.wav"}, "Esta opcion no va con --out-dir: -o"},
        {{"a.wav", "--out-dir", "s", "--jobs", "0"}, "Las entradas a la vez van de 1 a 64: 0"},
        {{"a.wav", "--out-dir", "s", "--jobs", "65"}, "Las entradas a la vez van de 1 a 64: 65"},
        {{"a.wav", "--out-dir", "s", "--jobs", "1.5"}, "Las entradas a la vez van de 1 a 64: 1.5"},
        {{"a.wav", "--out-dir", "s", "--jobs", "dos"}, "Numero no valido: dos"},
        {{"a.wav", "--out-dir"}, "Falta el valor de la opcion: --out-dir"},
        {{"--out-dir", "s"}, "Falta el WAV de entrada."},
        {{"--list-programs", "voz.wav"}, "Sobra un argumento: voz.wav"},
        {{"--version", "--quiet"}, "Sobra un argumento: --quiet"},
        // An option that takes one value goes once; neither value is dropped silently.
        {{"voz.wav", "--program", "3", "--program", "4"}, "Esta opcion va una sola vez: --program"},
        {{"voz.wav", "-o", "a.wav", "--output", "b.wav"}, "Esta opcion va una sola vez: --output"},
        {{"voz.wav", "--output", "a.wav", "-o", "a.wav"}, "Esta opcion va una sola vez: -o"},
        {{"voz.wav", "--stems", "p", "--stems", "q"}, "Esta opcion va una sola vez: --stems"},
        {{"a.wav", "--out-dir", "a", "--out-dir", "b"}, "Esta opcion va una sola vez: --out-dir"},
        {{"a.wav", "--out-dir", "s", "--jobs", "2", "--jobs", "3"}, "Esta opcion va una sola vez: --jobs"},
        {{"analyze", "voz.wav", "--f0", "a.txt", "--f0", "b.txt"}, "Esta opcion va una sola vez: --f0"},
        {{"analyze", "voz.wav", "--resynth", "a.wav", "--resynth", "b.wav"},
         "Esta opcion va una sola vez: --resynth"},
    };
    for (const auto& c : cases) {
        // Stays as it is when the parser throws nothing, so a line wrongly accepted fails with
        // "(accepted)" against the expected message.
        std::string problem = "(accepted)";
        try {
            parseCommandLine(c.args);
        } catch (const UsageError& error) {
            // Only a `UsageError` counts as a refusal; an exception outside that type leaves the
            // loop and fails the test.
            problem = error.what();
        }
        // The first case has no arguments at all, and calling back() on an empty vector is
        // undefined, hence the separate label.
        EXPECT_EQ(problem, c.problem) << (c.args.empty() ? std::string("(none)") : c.args.back());
    }
}

// The ending is added, never exchanged: "mezcla.wa" becomes "mezcla.wa.wav". The dot is part of
// what is looked for, so "wav" is completed while ".wav" stays as typed, and the case of an ending
// already there is kept.
TEST(ExportName, CompletesTheMixNameUnlessItEndsInWavInAnyCase)
{
    const struct {
        const char* typed;
        const char* path;
    } cases[] = {
        {"mezcla", "mezcla.wav"},
        {"mezcla.wav", "mezcla.wav"},
        {"mezcla.WAV", "mezcla.WAV"},
        {"mezcla.Wav", "mezcla.Wav"},
        {"mezcla.wAV", "mezcla.wAV"},
        {"mezcla.wa", "mezcla.wa.wav"},
        {"out/mezcla.wave", "out/mezcla.wave.wav"},
        {"wav", "wav.wav"},
        {".wav", ".wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mixExportPath(c.typed), c.path) << c.typed;
}

// Only the last ending of the file name is taken off before "-morvane.wav" is added, so
// "voz.final.wav" keeps its ".final". A dot in a folder name or at the start of the file name
// begins no ending. An input that already carries the suffix gets it a second time, which keeps
// the mix from landing on its own input.
TEST(ExportName, PutsTheDefaultMixBesideTheVoiceUnderItsOwnName)
{
    const struct {
        const char* input;
        const char* path;
    } cases[] = {
        {"voz.wav", "voz-morvane.wav"},
        {"tomas/voz.WAV", "tomas/voz-morvane.wav"},
        {"tomas/voz", "tomas/voz-morvane.wav"},
        {"tomas.v2/voz", "tomas.v2/voz-morvane.wav"},
        {"a/voz.final.wav", "a/voz.final-morvane.wav"},
        {".toma", ".toma-morvane.wav"},
        {"voz-morvane.wav", "voz-morvane-morvane.wav"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultMixPath(c.input), c.path) << c.input;
}

// The folder of the input is dropped and its bare name is put under the output folder. An output
// folder that ends in a slash, the root included, gets no second one. The mix and the stems folder
// share the same stem: "voz.final.WAV" gives "voz.final-morvane.wav" and "voz.final-pistas".
TEST(ExportName, NamesTheBatchOutputsAfterTheVoice)
{
    const struct {
        const char* outDir;
        const char* input;
        const char* mix;
        const char* stems;
    } cases[] = {
        {"salida", "tomas/voz.wav", "salida/voz-morvane.wav", "salida/voz-pistas"},
        {"salida/", "voz.final.WAV", "salida/voz.final-morvane.wav", "salida/voz.final-pistas"},
        {"/", ".toma", "/.toma-morvane.wav", "/.toma-pistas"},
        {"s", "tomas.v2/voz", "s/voz-morvane.wav", "s/voz-pistas"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batchMixPath(c.outDir, c.input), c.mix);
        EXPECT_EQ(batchStemsPath(c.outDir, c.input), c.stems);
    }
}

TEST(ProgressDisplay, ShowsBarPercentAndTheTextTheEditorWouldShow)
{
    // The bar has 24 cells and counts only full ones: 40 % of 24 is 9.6, so 9 are filled. The
    // percent is padded to three digits, which keeps the text after it in the same column from 0
    // to 100.
    EngineReport generating;
    generating.status = StatusCode::Generating;
    generating.progress = 40.0f;
    EXPECT_EQ(progressLine(generating, true), "[#########---------------]  40%  Generando en segundo plano...");
    EXPECT_EQ(progressLine(generating, false), " 40%  Generando en segundo plano...");

    // A message in the report takes the place of the status text; it is not added to it.
    EngineReport warned;
    warned.status = StatusCode::Ready;
    warned.progress = 100.0f;
    warned.message = "Poca voz afinada detectada: revisa las armonias.";
    EXPECT_EQ(progressLine(warned, false), "100%  Poca voz afinada detectada: revisa las armonias.");

    // With no message and no progress set, the line falls back to the text of the status and to 0
    // %.
    EngineReport failed;
    failed.status = StatusCode::Failed;
    EXPECT_EQ(progressLine(failed, false), "  0%  Error.");

    // A progress mark of 53 % whose float falls just below it still reads 53 %.
    EngineReport mark;
    mark.status = StatusCode::Generating;
    mark.progress = 100.0f * 0.53f;
    EXPECT_EQ(progressLine(mark, false), " 53%  Generando en segundo plano...");
}

// The whole output of a display fed with these reports.
std::string displayed(ProgressMode mode, const std::vector<double>& percents)
{
    // The memory stream allocates the buffer itself and stores its address and length in these two
    // variables. They are only dependable after a flush or a close, and the caller has to free the
    // buffer.
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    {
        // The inner block ends the display's life while the stream is still open, so anything it
        // writes on its way out is part of the result.
        ProgressDisplay display(mode, stream);
        EngineReport report;
        report.status = StatusCode::Generating;
        for (double percent : percents) {
            report.progress = static_cast<float>(percent);
            display.show(report);
        }
    }
    // The order matters: closing brings `text` and `size` up to date, the string copies the bytes,
    // and only then may the buffer be freed.
    std::fclose(stream);
    std::string result(text, size);
    std::free(text);
    return result;
}

// Five reports give three outputs, because a report that would show the same line again writes
// nothing. On a terminal each update returns to the start of the row and clears what is left of
// the old text; the single line feed comes at the very end, so later output starts on a fresh row.
// Elsewhere each update is a line of its own, without the bar.
TEST(ProgressDisplay, UpdatesOneLineOnATerminalAndWritesLinesElsewhere)
{
    const std::vector<double> percents = {0, 0, 18, 18, 100};
    const std::string terminal = displayed(ProgressMode::Terminal, percents);
    EXPECT_EQ(terminal,
              "\r[------------------------]   0%  Generando en segundo plano...\x1b[K"
              "\r[####--------------------]  18%  Generando en segundo plano...\x1b[K"
              "\r[########################] 100%  Generando en segundo plano...\x1b[K\n");
    EXPECT_EQ(displayed(ProgressMode::Lines, percents),
              "  0%  Generando en segundo plano...\n"
              " 18%  Generando en segundo plano...\n"
              "100%  Generando en segundo plano...\n");
    EXPECT_EQ(displayed(ProgressMode::Silent, percents), "");
}

// The whole output of a batch display for two inputs fed these steps.
std::string batchDisplayed(ProgressMode mode)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    {
        // The first display calls concern input 1, "b.wav", so input 0 has to be shown as waiting
        // although nothing has been reported for it. The block's long lines are cut at 59
        // characters, one less than the 60 passed here: a line that wrapped would take two rows
        // and upset the count of rows to move up.
        BatchProgress display(mode, stream, {"a.wav", "b.wav"}, {60, 0});
        EngineReport report;
        report.status = StatusCode::Generating;
        report.progress = 18.0f;
        display.show(1, report);
        // The same report once more: it must leave no trace in the output of any mode.
        display.show(1, report);
        display.note(0, "Tonalidad sugerida: Do MAYOR", false);
        display.settle(0, "ok");
    }
    std::fclose(stream);
    std::string result(text, size);
    std::free(text);
    return result;
}

// The terminal output has three parts, one for each call that changed something: the first report,
// the note and the settled result. A waiting input shows its percent without a bar, and a settled
// one shows just the given text.
TEST(BatchProgress, KeepsOneLinePerInputOnATerminalAndWritesNamedLinesElsewhere)
{
    // Moves the cursor up two rows, one for each input. Every row of the block ends in a line
    // feed, so the cursor rests just below the block and this brings it back to the first row.
    // Before a note the screen is also cleared from there down, as the note pushes the block one
    // row lower.
    const std::string up = "\x1b[2A";
    EXPECT_EQ(batchDisplayed(ProgressMode::Terminal),
              // The block appears with the first report...
              "\ra.wav    0%  En espera.\x1b[K\n"
              "\rb.wav  [####--------------------]  18%  Generando en segund\x1b[K\n"
              // ...a note goes above it: up, clear, the note, the block again...
              + up + "\r\x1b[Ja.wav: Tonalidad sugerida: Do MAYOR\n"
              "\ra.wav    0%  En espera.\x1b[K\n"
              "\rb.wav  [####--------------------]  18%  Generando en segund\x1b[K\n"
              // ...and each change redraws the block in place.
              + up + "\ra.wav  ok\x1b[K\n"
              "\rb.wav  [####--------------------]  18%  Generando en segund\x1b[K\n");
    // Without a terminal nothing can be redrawn, so each change is written once with the name of
    // its input in front. The waiting input gets no line, and the text is not cut to a width.
    EXPECT_EQ(batchDisplayed(ProgressMode::Lines),
              "b.wav:  18%  Generando en segundo plano...\n"
              "a.wav: Tonalidad sugerida: Do MAYOR\n"
              "a.wav: ok\n");
    // Silent mode drops the note and the final result along with the progress.
    EXPECT_EQ(batchDisplayed(ProgressMode::Silent), "");
}

} // namespace
} // namespace morvane::cli
