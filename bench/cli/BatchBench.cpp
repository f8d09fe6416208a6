// Times a batch the way a user runs one: eight voices of 10 s at 48 kHz (the
// generator's four melodies, each at two pitches) rendered by morvane-render
// into one folder, with --jobs 1 and with the default, each run in its own
// process and timed on the wall clock.
//
//   batch_bench [runs] [extra --jobs value...]
//
// Prints one line per run and the best time of each setting.
#include "audio/WavWriter.h"
#include "model/StereoBuffer.h"
#include "testvoice/TestVoice.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. render passes it on so that the child inherits
// this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

void writeVoice(const std::string& path, TestMelody melody, double transpose, std::uint64_t seed)
{
    TestVoiceOptions options;
    options.melody = melody;
    options.seconds = 10.0;
    options.seed = seed;
    options.transposeSemitones = transpose;
    const TestVoice voice = makeTestVoice(48000, options);
    morvane::StereoBuffer audio;
    audio.sampleRate = voice.sampleRate;
    // The generated voice has one channel; each sample is pushed twice to make an interleaved
    // stereo frame with equal sides.
    for (double sample : voice.samples) {
        audio.samples.push_back(static_cast<float>(sample));
        audio.samples.push_back(static_cast<float>(sample));
    }
    morvane::writeWavFile(path, audio, 1.0f);
}

// Runs morvane-render with `arguments` (output discarded); its exit status.
int render(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    const std::string program = MORVANE_RENDER_PATH;
    // posix_spawn takes pointers to non-const char, hence the casts. The strings are not copied
    // here, so program and arguments must outlive the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The argument list must end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child only, as its standard output and error, so this process's own table
    // stays readable.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno. The -1 cannot be mistaken for
    // a child's result, which is never negative.
    if (started != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 128 plus its number, as shells do: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, and the max turns that into one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    std::vector<std::string> settings = {"1", ""}; // "" is the default
    for (int i = 2; i < argc; ++i)
        settings.push_back(argv[i]);

    // The process id keeps benches running at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("morvane-batch-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const TestMelody melodies[] = {TestMelody::SungPhrase, TestMelody::LowVoice, TestMelody::HighVoice,
                                   TestMelody::Leaps};
    std::vector<std::string> inputs;
    for (int i = 0; i < 8; ++i) {
        const std::string path = (folder / ("voz" + std::to_string(i + 1) + ".wav")).string();
        // The first four files are the melodies as they are, the next four the same ones 2
        // semitones up: i = 5 is voz6.wav, LowVoice, transposed, seed 6.
        writeVoice(path, melodies[i % 4], i < 4 ? 0.0 : 2.0, static_cast<std::uint64_t>(i + 1));
        inputs.push_back(path);
    }

    std::printf("8 inputs of 10 s at 48 kHz, %u hardware threads\n", std::thread::hardware_concurrency());
    std::printf("%-10s %4s %10s\n", "--jobs", "run", "wall s");
    std::vector<double> best(settings.size(), 1e30);
    for (int run = 0; run < runs; ++run) {
        // Settings alternate within each run instead of being timed in blocks, so a slow drift in
        // the machine's load falls on all of them.
        for (size_t s = 0; s < settings.size(); ++s) {
            const fs::path out = folder / "salida";
            // Every run starts without an output folder, and clearing the last one stays outside
            // the timed span.
            fs::remove_all(out);
            std::vector<std::string> arguments = inputs;
            arguments.insert(arguments.end(), {"--out-dir", out.string(), "--quiet"});
            // The default is measured by leaving --jobs out altogether.
            if (!settings[s].empty())
                arguments.insert(arguments.end(), {"--jobs", settings[s]});
            // The span covers starting the process, the whole batch and waiting for its exit.
            const auto start = std::chrono::steady_clock::now();
            const int status = render(arguments);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::string label = settings[s].empty() ? "default" : settings[s];
            std::printf("%-10s %4d %10.2f%s\n", label.c_str(), run + 1, seconds,
                        status == 0 ? "" : "  (failed)");
            best[s] = std::min(best[s], seconds);
        }
    }
    std::printf("best:\n");
    for (size_t s = 0; s < settings.size(); ++s)
        std::printf("%-10s %15.2f\n", settings[s].empty() ? "default" : settings[s].c_str(), best[s]);
    fs::remove_all(folder);
    return 0;
}
