// How long importing and exporting the longest phrase takes: a 30-second,
// 48 kHz stereo file read in each accepted encoding, and the 24-bit export of
// a result of that length (temporary file, flush to disk and rename included).
#include "audio/WavReader.h"
#include "audio/WavWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using morvane::StereoBuffer;

constexpr int32_t kRate = 48000;
// 30 * 48000 is 1,440,000 frames, so an interleaved stereo buffer of the phrase holds 2,880,000
// floats.
constexpr size_t kFrames = 30 * kRate;

// The static makes the folder on the first call and returns the same path on each later one, so
// fixtures, output and the final removal in main all agree on it.
std::string scratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X's in place, so
        // the pattern has to be a writable string and is itself the result.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvane-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

StereoBuffer phrase() {
    StereoBuffer audio;
    audio.sampleRate = kRate;
    audio.samples.resize(2 * kFrames);
    // Samples are interleaved, left at 2 * i and right at 2 * i + 1, with a different pitch and
    // level in each.
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        audio.samples[2 * i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 220.0 * t));
        audio.samples[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 331.0 * t));
    }
    return audio;
}

void putLe(std::vector<char>& out, uint64_t v, int bytes) {
    // Low byte first whatever the host's byte order: 0x112233 in 3 bytes comes out as 33, 22, 11.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A stereo file of the phrase with `bits` bits, integer or float.
std::string fixture(int bits, bool isFloat) {
    const std::string path = scratchFolder() + "/in-" + std::to_string(bits) + (isFloat ? "f" : "i") + ".wav";
    const StereoBuffer audio = phrase();
    const int bytes = bits / 8;
    std::vector<char> file;
    const uint64_t dataBytes = audio.samples.size() * bytes;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the fmt chunk and 8
    // of the data header make 36, plus the samples.
    putLe(file, 36 + dataBytes, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(file, 16, 4);
    // Format tag 3 is IEEE float, 1 is integer PCM.
    putLe(file, isFloat ? 3 : 1, 2);
    putLe(file, 2, 2);
    putLe(file, kRate, 4);
    // Bytes per second, then bytes per frame: at 24 bits, 48000 * 2 * 3 = 288000 and 6.
    putLe(file, kRate * 2 * bytes, 4);
    putLe(file, 2 * bytes, 2);
    putLe(file, bits, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    putLe(file, dataBytes, 4);
    for (float s : audio.samples) {
        uint64_t word;
        if (isFloat && bits == 32) {
            uint32_t b;
            std::memcpy(&b, &s, 4);
            word = b;
        } else if (isFloat) {
            const double d = s;
            std::memcpy(&word, &d, 8);
        } else {
            // Scaled to just under full scale: at 16 bits a sample of 0.5 becomes 16220. Going
            // through a signed integer keeps negative values in two's complement, so their low
            // bytes are the PCM sample.
            word = static_cast<uint64_t>(static_cast<int64_t>(std::lround(s * std::ldexp(1.0, bits - 1) * 0.99)));
        }
        putLe(file, word, bytes);
    }
    // The temporary stream closes at the end of this statement, so the file is flushed before its
    // path is handed to the reader.
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    return path;
}

void readPhrase(benchmark::State& state, int bits, bool isFloat) {
    // Built before the loop, so making the fixture is not timed.
    const std::string path = fixture(bits, isFloat);
    for (auto _ : state) {
        StereoBuffer audio = morvane::readWavFile(path);
        benchmark::DoNotOptimize(audio.samples.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kFrames * (bits / 8)));
}

void writePhrase(benchmark::State& state) {
    const StereoBuffer audio = phrase();
    const std::string path = scratchFolder() + "/out.wav";
    for (auto _ : state) morvane::writeWavFile(path, audio, 0.8f);
    // Counts the 3-byte samples alone, without the header: 8,640,000 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kFrames * 3));
}

BENCHMARK_CAPTURE(readPhrase, pcm16, 16, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPhrase, pcm24, 24, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPhrase, pcm32, 32, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPhrase, float32, 32, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readPhrase, float64, 64, true)->Unit(benchmark::kMillisecond);
BENCHMARK(writePhrase)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing. If no benchmark used the
    // folder, this call creates it and removes it again.
    std::filesystem::remove_all(scratchFolder(), ec);
    return 0;
}
