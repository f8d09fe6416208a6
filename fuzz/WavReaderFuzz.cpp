// libFuzzer target for the WAV import: any byte string handed over as a file
// must end in a StereoBuffer or one of the fixed refusals, never in a crash, a
// leak or undefined behaviour.
#include "audio/WavReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file, rewritten for every input, so the fuzzer never waits on
// the disk; the reader opens it by path like any other file.
struct MemoryFile {
    int fd = ::memfd_create("morvane-fuzz.wav", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    if (file.fd < 0 || ::ftruncate(file.fd, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    try {
        const morvane::StereoBuffer audio = morvane::readWavFile(file.path);
        // What comes back is what the renderer relies on.
        if (audio.samples.empty() || audio.samples.size() % 2 != 0 || audio.sampleRate < 16000 ||
            audio.sampleRate > 96000)
            std::abort();
        for (float s : audio.samples)
            if (!std::isfinite(s) || std::fabs(s) > 8.0f) std::abort();
    } catch (const std::runtime_error&) {
        // A refusal with its message is the expected answer to most inputs.
    }
    return 0;
}
