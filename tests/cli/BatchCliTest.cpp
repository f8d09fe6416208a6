// morvane-render over several voices: the same bytes whatever the number of
// inputs at once, collisions refused before anything starts, one failure that
// does not stop the others, the summary, and Ctrl-C.
#include "CliRunner.h"

#include "AudioTestKit.h"
#include "cli/CliMessages.h"
#include "model/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace morvane::test {
namespace {

using testkit::ScratchDir;

// Every file under `folder` (one level of subfolders), by relative name.
std::vector<std::pair<std::string, testkit::Bytes>> filesUnder(const std::string& folder)
{
    // Names are kept relative to `folder`, so the results for two output folders can be compared
    // directly. That comparison covers order as well, which follows `listFolder`.
    std::vector<std::pair<std::string, testkit::Bytes>> files;
    for (const std::string& name : testkit::listFolder(folder)) {
        // The structure starts zeroed, so if `stat` fails the entry does not look like a folder
        // and is read as a file.
        struct stat status {};
        ::stat((folder + "/" + name).c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            for (const std::string& inner : testkit::listFolder(folder + "/" + name))
                files.emplace_back(name + "/" + inner, testkit::readFile(folder + "/" + name + "/" + inner));
        } else {
            files.emplace_back(name, testkit::readFile(folder + "/" + name));
        }
    }
    return files;
}

TEST(BatchCli, EveryInputComesOutTheSameWhateverTheNumberAtOnce)
{
    ScratchDir dir;
    // The inputs differ from one another and one lies in a subfolder, so outputs swapped between
    // jobs would not go unnoticed.
    testkit::writeVoiceWav(dir / "uno.wav", 0.6);
    testkit::writeVoiceWav(dir / "dos.wav", 0.9, 22050);
    ASSERT_EQ(::mkdir((dir / "tomas").c_str(), 0700), 0);
    testkit::writeVoiceWav(dir / "tomas/tres.wav", 0.7);
    const std::vector<std::string> inputs = {"uno.wav", "dos.wav", "tomas/tres.wav"};

    std::vector<std::vector<std::pair<std::string, testkit::Bytes>>> outputs;
    // An empty string leaves `--jobs` out altogether and runs the program's default. The output
    // folders become `salida1`, `salida3` and `salida`, so the runs do not write over each other.
    for (const char* jobs : {"1", "3", ""}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const std::string outDir = std::string("salida") + jobs;
        std::vector<std::string> arguments = inputs;
        // The fixed seed is what makes byte-for-byte comparison between runs meaningful.
        arguments.insert(arguments.end(), {"--out-dir", outDir, "--stems", "--set", "seed=7", "--program", "4"});
        if (jobs[0] != '\0')
            arguments.insert(arguments.end(), {"--jobs", jobs});
        const CliRun run = runProgram(kRender, arguments, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::string d = outDir + "/";
        // Summary lines follow the order of the arguments, not the order of finishing, which can
        // vary with three jobs. The input's subfolder is dropped from the output name:
        // `tomas/tres.wav` becomes `tres-morvane.wav` directly in the output folder.
        EXPECT_EQ(linesOf(run.out),
                  (std::vector<std::string>{"uno.wav\tok\t" + d + "uno-morvane.wav\t" + d + "uno-pistas",
                                            "dos.wav\tok\t" + d + "dos-morvane.wav\t" + d + "dos-pistas",
                                            "tomas/tres.wav\tok\t" + d + "tres-morvane.wav\t" + d + "tres-pistas"}));
        // Plain progress lines, each led by its input.
        EXPECT_NE(run.err.find("tomas/tres.wav: 100%  Exportacion completada.\n"), std::string::npos) << run.err;
        outputs.push_back(filesUnder(dir / outDir));
    }
    // This must hold before the comparisons below, since three equally empty folders would also
    // compare equal.
    ASSERT_EQ(outputs[0].size(), 3u * 8u); // a mix and a folder of seven files per input
    EXPECT_TRUE(outputs[1] == outputs[0]);
    EXPECT_TRUE(outputs[2] == outputs[0]);

    // The same program and settings as one render of that voice alone.
    const CliRun alone =
        runProgram(kRender, {"dos.wav", "-o", "sola.wav", "--set", "seed=7", "--program", "4", "--quiet"}, dir.path());
    // `dos.wav` was second in the batch and had stems written; here it is alone and has none.
    // Equal bytes show that neither its position, its neighbours nor the stems change the mix, and
    // that the seed is not shifted per input.
    ASSERT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_TRUE(testkit::readFile(dir / "sola.wav") == testkit::readFile(dir / "salida1/dos-morvane.wav"));
}

TEST(BatchCli, OutputsThatWouldCollideAreRefusedBeforeAnythingStarts)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "voz.wav", 0.3);
    ASSERT_EQ(::mkdir((dir / "otra").c_str(), 0700), 0);
    // Same base name, but another folder and an upper-case extension. Both are lost when the
    // output name is formed, so this input and `voz.wav` both lead to `voz-morvane.wav`.
    testkit::writeVoiceWav(dir / "otra/voz.WAV", 0.3);
    ASSERT_EQ(::mkdir((dir / "hecho").c_str(), 0700), 0);
    testkit::writeVoiceWav(dir / "hecho/previa-morvane.wav", 0.3);
    testkit::writeVoiceWav(dir / "previa.wav", 0.3);
    // Taken once all inputs exist, so an output folder `nueva` created by a refused run would show
    // as a difference.
    const std::vector<std::string> before = testkit::listFolder(dir.path());

    // Three ways to collide: different inputs with one output name, the same input given twice,
    // and an output that would overwrite another input. In the last, `previa.wav` would be
    // rendered to `hecho/previa-morvane.wav`, which is itself on the list.
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"voz.wav", "otra/voz.WAV", "--out-dir", "nueva"},
         std::string(cli_text::kBatchSameOutput) + " nueva/voz-morvane.wav"},
        {{"voz.wav", "voz.wav", "--out-dir", "nueva", "--stems"},
         std::string(cli_text::kBatchSameOutput) + " nueva/voz-morvane.wav"},
        // A voice rendered before, given again as an input beside its source.
        {{"previa.wav", "hecho/previa-morvane.wav", "--out-dir", "hecho"},
         std::string(cli_text::kBatchOutputIsInput) + " hecho/previa-morvane.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const CliRun run = runProgram(kRender, c.arguments, dir.path());
        // Status 2 means the whole batch was refused; a batch that ran with some failures ends
        // with 1, as the next test shows.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.err, "morvane-render: " + c.problem + "\n");
        // No summary is printed, because no input was started.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(testkit::listFolder(dir.path()), before);
        // `before` lists names at the top level only, so the contents of `hecho` need a check of
        // their own.
        EXPECT_EQ(testkit::listFolder(dir / "hecho"), std::vector<std::string>{"previa-morvane.wav"});
    }
}

TEST(BatchCli, OneFailureDoesNotStopTheOthersAndTheSummaryNamesEach)
{
    ScratchDir dir;
    testkit::writeVoiceWav(dir / "a.wav", 0.4);
    testkit::writeVoiceWav(dir / "c.wav", 0.4);
    testkit::writeVoiceWav(dir / "d.wav", 0.4);
    // 64 bytes of text under an audio name: the file opens, then fails on its missing RIFF header.
    // `falta.wav` is not created at all, which gives a different message.
    testkit::writeFile(dir / "nota.mp3", testkit::Bytes(64, 'x'));
    ASSERT_EQ(::mkdir((dir / "salida").c_str(), 0700), 0);
    // An empty folder is enough to block the stems of `d.wav`.
    ASSERT_EQ(::mkdir((dir / "salida/d-pistas").c_str(), 0700), 0);

    const CliRun run = runProgram(
        kRender, {"a.wav", "falta.wav", "nota.mp3", "c.wav", "d.wav", "--out-dir", "salida", "--stems", "--quiet"},
        dir.path());
    // One failed input is enough for status 1, even though `a.wav` and `c.wav` are complete.
    EXPECT_EQ(run.exitStatus, 1);
    // A successful line has four fields here because stems were requested: input, `ok`, mix and
    // stems folder. A failed one has two, the input and its message. `c.wav` succeeding after two
    // failures shows that the batch carried on.
    EXPECT_EQ(linesOf(run.out),
              (std::vector<std::string>{
                  "a.wav\tok\tsalida/a-morvane.wav\tsalida/a-pistas",
                  std::string("falta.wav\t") + msg::kWavCannotOpen,
                  std::string("nota.mp3\t") + msg::kWavNotRiff,
                  "c.wav\tok\tsalida/c-morvane.wav\tsalida/c-pistas",
                  // Its stems folder exists: refused before its generation, nothing written.
                  std::string("d.wav\t") + msg::kStemsFolderExists,
              }));
    // Even with failures, `--quiet` leaves the error stream empty; the reasons are in the summary
    // on standard output.
    EXPECT_EQ(run.err, "");
    // There is no `d-morvane.wav`: a blocked stems folder holds back the mix as well.
    EXPECT_EQ(testkit::listFolder(dir / "salida"),
              (std::vector<std::string>{"a-morvane.wav", "a-pistas", "c-morvane.wav", "c-pistas", "d-pistas"}));
}

TEST(BatchCli, EverySummaryLineIsOneRecordWhateverTheNames)
{
    ScratchDir dir;
    // Each name, and the record its line must read as: the name, the outcome
    // and the path written, escaped so that printf '%b' gives them back.
    const std::string cannotOpen = msg::kWavCannotOpen;
    // Each record joins raw literals, where `\t` is a backslash and a letter, to ordinary ones,
    // where it is a real tab between fields. Unescaped, the first name would read as an input
    // `bad` with the outcome `ok.wav`. A backslash is doubled so that it cannot be taken for an
    // escape, and the accented letter passes through unchanged.
    const struct {
        std::string name;
        bool present;
        std::string record;
    } inputs[] = {
        {"bad\tok.wav", false, R"(bad\tok.wav)" "\t" + cannotOpen},
        {"new\nline.wav", true, R"(new\nline.wav)" "\tok\t" R"(salida/new\nline-morvane.wav)"},
        {"back\\slash.wav", true, R"(back\\slash.wav)" "\tok\t" R"(salida/back\\slash-morvane.wav)"},
        {"ctl\r\x1b[2J\x07\x7f.wav", false, R"(ctl\r\x1b[2J\x07\x7f.wav)" "\t" + cannotOpen},
        {"canción.wav", true, "canción.wav\tok\tsalida/canción-morvane.wav"},
    };
    std::vector<std::string> arguments, records, names;
    for (const auto& input : inputs) {
        if (input.present)
            testkit::writeVoiceWav(dir / input.name, 0.3);
        arguments.push_back(input.name);
        records.push_back(input.record);
        // An escaped name holds no real tab, so the first tab in the record is the separator and
        // the text before it is the name as it should be printed.
        names.push_back(input.record.substr(0, input.record.find('\t')));
    }
    arguments.insert(arguments.end(), {"--out-dir", "salida", "--jobs", "2"});

    const CliRun run = runProgram(kRender, arguments, dir.path());
    // The two names with no file behind them fail, hence 1 and not 0.
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(linesOf(run.out), records);
    // Escaping applies to the printed text only: on disk the outputs carry the real backslash and
    // line break.
    EXPECT_EQ(testkit::listFolder(dir / "salida"), (std::vector<std::string>{"back\\slash-morvane.wav",
                                                                             "canción-morvane.wav",
                                                                             "new\nline-morvane.wav"}));
    // The plain progress lines are each led by one escaped name.
    for (const std::string& line : linesOf(run.err)) {
        // None of the names contains a colon followed by a space, so the first one ends the name.
        // A raw line break in a name would split its line in two, and the pieces would not be
        // found in the list.
        const std::string name = line.substr(0, line.find(": "));
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << line;
    }
}

// A terminal of `rows` rows after `output`: the lines on its screen, and how
// often the output moved the cursor above the top row, to lines that had
// already scrolled away (and so drew its block again below them).
struct Screen {
    // Exactly as many entries as the terminal has rows, top row first; scrolling removes one and
    // adds one.
    std::vector<std::string> lines;
    size_t movesAboveTop = 0;
};

// Handles carriage return, line feed, cursor up and the two erase commands; other escape sequences
// are skipped without effect. Columns are counted in bytes, and a long line is not wrapped but
// grows past the width, where the caller can detect it.
Screen replay(const std::string& output, size_t rows)
{
    Screen screen;
    screen.lines.assign(rows, "");
    size_t row = 0, column = 0;
    for (size_t at = 0; at < output.size(); ++at) {
        const char c = output[at];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') { // with the line end a terminal adds by default
            column = 0;
            // On the bottom row a line feed scrolls: the top line is dropped, a blank one is added
            // and the cursor stays on the last row.
            if (++row == rows) {
                screen.lines.erase(screen.lines.begin());
                screen.lines.emplace_back();
                row = rows - 1;
            }
        } else if (c == '\x1b' && at + 1 < output.size() && output[at + 1] == '[') {
            size_t end = at + 2;
            while (end < output.size() && output[end] >= '0' && output[end] <= '9')
                ++end;
            // The number defaults to 1 when left out. For ESC [ 1 2 A starting at 0, the digits
            // begin at index 2, `end` stops at 4, and the two characters between them give 12.
            const size_t count = end > at + 2 ? std::stoul(output.substr(at + 2, end - at - 2)) : 1;
            const char command = end < output.size() ? output[end] : '\0';
            if (command == 'A') {
                // Counts moves, not rows. From row 3, a move up by 5 adds one and leaves the
                // cursor on row 0, where a real terminal would also stop.
                screen.movesAboveTop += count > row ? 1 : 0;
                row -= std::min(count, row);
            } else if (command == 'K' || command == 'J') {
                // Both commands cut the line at the cursor; the minimum keeps a shorter line from
                // being extended. J goes on to clear the rows below. A number given with either
                // one has no effect here.
                screen.lines[row].resize(std::min(column, screen.lines[row].size()));
                for (size_t below = row + 1; command == 'J' && below < rows; ++below)
                    screen.lines[below].clear();
            }
            // Leaves the index on the command letter, which the loop's increment then passes. If
            // the output ends inside a sequence, `end` is already the size and the loop finishes.
            at = end;
        } else {
            std::string& line = screen.lines[row];
            // Pads with blanks when the cursor is beyond the end of the line, and otherwise keeps
            // the length, so a shorter text written over a longer one leaves the old tail visible
            // unless it was erased.
            line.resize(std::max(line.size(), column + 1), ' ');
            line[column++] = c;
        }
    }
    return screen;
}

TEST(BatchCli, ProgressOnATerminalStaysInReachWhateverItsHeight)
{
    ScratchDir dir;
    std::vector<std::string> inputs;
    for (int i = 1; i <= 8; ++i) {
        inputs.push_back("toma" + std::to_string(i) + ".wav");
        testkit::writeVoiceWav(dir / inputs.back(), 0.3);
    }
    const std::string count = "Terminadas: 8 de 8. En curso: 0. En espera: 0.";

    // Eight inputs need eight lines: 30 rows hold them, 6 rows do not, and 2 rows are too few even
    // for the shortened block.
    const struct {
        unsigned short rows;
        const char* shows; // what the screen shows at the end
    } terminals[] = {
        {30, "a line per input"},
        {6, "the running inputs and a count"},
        {2, "plain lines"},
    };
    for (const auto& t : terminals) {
        SCOPED_TRACE(t.shows);
        std::vector<std::string> arguments = inputs;
        // Each height writes to an output folder of its own, so no run finds the files of the one
        // before.
        arguments.insert(arguments.end(), {"--out-dir", "salida" + std::to_string(t.rows), "--jobs", "2"});
        RunOptions options;
        options.terminalRows = t.rows;
        options.terminalColumns = 70;
        const CliRun run = runProgram(kRender, arguments, dir.path(), options);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The replay must use the same height the program was told, or the scrolling and the count
        // of moves above the top would not match what a user sees.
        const Screen screen = replay(run.err, t.rows);
        EXPECT_EQ(screen.movesAboveTop, 0u);
        // A line as wide as the terminal could wrap onto a second row, and moving up by the number
        // of lines would then fall short of the block's start.
        for (const std::string& line : screen.lines)
            EXPECT_LT(line.size(), 70u) << line;
        // Compares whole lines, including the two spaces before `ok`, so remains of an earlier,
        // longer progress text would make it fail.
        const auto shown = [&](const std::string& line) {
            return std::find(screen.lines.begin(), screen.lines.end(), line) != screen.lines.end();
        };
        if (t.rows == 30) {
            for (int i = 1; i <= 8; ++i)
                EXPECT_TRUE(shown("toma" + std::to_string(i) + ".wav  ok")) << i;
        } else if (t.rows == 6) {
            EXPECT_TRUE(shown(count));
        } else {
            // With no room for a block, the output must contain no escape sequence at all.
            EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
            const std::vector<std::string> lines = linesOf(run.err);
            // The lines are searched for rather than compared in sequence, because with two jobs
            // the order of finishing is not fixed.
            for (int i = 1; i <= 8; ++i) {
                const std::string done = "toma" + std::to_string(i) + ".wav: ok";
                EXPECT_NE(std::find(lines.begin(), lines.end(), done), lines.end()) << done;
            }
        }
    }
}

TEST(BatchCli, CtrlCCancelsEveryGenerationAndLeavesNoHalfWrittenFile)
{
    ScratchDir dir;
    std::vector<std::string> arguments;
    for (const char* name : {"t1.wav", "t2.wav", "t3.wav", "t4.wav"}) {
        // Far more than the 0.3 to 0.9 used in the other tests, so that the generations are still
        // running when the signal arrives.
        testkit::writeVoiceWav(dir / name, 8.0);
        arguments.push_back(name);
    }
    arguments.insert(arguments.end(), {"--out-dir", "salida", "--jobs", "2"});
    bool sent = false;
    RunOptions options;
    // Bounds the wait if the program ignores the signal; `timedOut` is checked separately below.
    options.deadlineSeconds = 120.0;
    // Waits for the same progress mark from both running inputs, so the signal hits two
    // generations at work. `sent` limits it to one signal, though the callback may run again as
    // more output arrives.
    options.onError = [&](const std::string& err, int pid) {
        // Once both running generations have begun.
        if (!sent && err.find("t1.wav:  18%") != std::string::npos && err.find("t2.wav:  18%") != std::string::npos) {
            ::kill(pid, SIGINT);
            sent = true;
        }
    };
    const CliRun run = runProgram(kRender, arguments, dir.path(), options);
    // If the mark did not appear, nothing was interrupted and the checks below would say nothing
    // about cancelling.
    ASSERT_TRUE(sent) << run.err;
    ASSERT_FALSE(run.timedOut);
    // The shell convention for a program ended by a signal: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    // The message and its line end are 14 characters. The size is tested first, since the
    // subtraction would wrap around on shorter output.
    EXPECT_TRUE(run.err.size() >= 14 && run.err.compare(run.err.size() - 14, 14, "Interrumpido.\n") == 0) << run.err;
    // The two inputs still waiting get a record as well, so the summary has one line per input
    // even after an interruption.
    EXPECT_EQ(linesOf(run.out), (std::vector<std::string>{"t1.wav\tInterrumpido.", "t2.wav\tInterrumpido.",
                                                          "t3.wav\tInterrumpido.", "t4.wav\tInterrumpido."}));
    // Neither a finished mix nor a temporary file may be left by the two cancelled inputs.
    EXPECT_TRUE(testkit::listFolder(dir / "salida").empty());
    // Percentages below 100 are padded, which puts two spaces after the colon. Finding that for
    // `t3.wav` would mean that a waiting input took the place of a cancelled one.
    EXPECT_EQ(run.err.find("t3.wav:  "), std::string::npos) << "a third input was started";
}

} // namespace
} // namespace morvane::test
