#include "audio/WavReader.h"

#include "model/Messages.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace morvane {

namespace {

constexpr int64_t kMinFileBytes = 44;
constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;
constexpr int32_t kMinSampleRate = 16000;
constexpr int32_t kMaxSampleRate = 96000;
// Louder than this is not a voice recording but a broken or hostile file; the
// renderer's arithmetic stays well inside range below it.
constexpr double kMaxMagnitude = 8.0;

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

enum class SampleKind { Int16, Int24, Int32, Float32, Float64 };

struct SampleFormat {
    uint16_t formatCode;
    uint16_t bitsPerSample;
    SampleKind kind;
};

// The only sample encodings a voice may arrive in.
static constexpr SampleFormat kAcceptedFormats[] = {
    {kFormatPcm, 16, SampleKind::Int16},
    {kFormatPcm, 24, SampleKind::Int24},
    {kFormatPcm, 32, SampleKind::Int32},
    {kFormatFloat, 32, SampleKind::Float32},
    {kFormatFloat, 64, SampleKind::Float64},
};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t readU64(const unsigned char* p) {
    return static_cast<uint64_t>(readU32(p)) | (static_cast<uint64_t>(readU32(p + 4)) << 32);
}

// The integer scales are exact powers of two, so full negative scale is exactly
// -1.0 and integer audio can never go beyond it.
double decodeSample(const unsigned char* p, SampleKind kind) {
    switch (kind) {
    case SampleKind::Int16:
        return static_cast<int16_t>(readU16(p)) / 32768.0;
    case SampleKind::Int24: {
        // Sign-extend from bit 23 without shifting into the sign bit.
        int32_t v = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        if (v & 0x800000) v -= 0x1000000;
        return v / 8388608.0;
    }
    case SampleKind::Int32:
        return static_cast<int32_t>(readU32(p)) / 2147483648.0;
    case SampleKind::Float32: {
        uint32_t bits = readU32(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case SampleKind::Float64: {
        uint64_t bits = readU64(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    }
    return 0.0; // not reached: every kind returns above; the compiler cannot know
}

// Closes the file on every way out of the reading step.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Every byte of a regular file of `size` bytes; false if fewer arrived.
bool readAll(int fd, unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Whether the status describes a recording kept on a disk: a regular file,
// and not one of the kernel's reports under /proc or /sys, which look like
// files but have no byte count and are made up as they are read.
bool isStoredFile(const struct stat& status, const struct statfs& system) {
    static constexpr decltype(system.f_type) kReportSystems[] = {
        PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEBUGFS_MAGIC,       TRACEFS_MAGIC,
        SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    };
    if (!S_ISREG(status.st_mode)) return false;
    for (auto type : kReportSystems)
        if (system.f_type == type) return false;
    return true;
}

// The whole file in memory, or one of the first three refusals. The file is
// opened without waiting, so that a named pipe or a device given as the voice
// can never hold the worker, and anything but a stored file (after links are
// followed) is refused as a file that cannot be opened: a folder, a pipe, a
// device, a socket or a kernel report.
std::vector<unsigned char> loadWholeFile(const std::string& path) {
    // A first look by name spares devices even the opening (some act on it);
    // the open file's own status below is what decides.
    struct stat named {};
    struct statfs namedSystem {};
    if (::stat(path.c_str(), &named) == 0 && ::statfs(path.c_str(), &namedSystem) == 0 &&
        !isStoredFile(named, namedSystem))
        fail(msg::kWavCannotOpen);

    FileCloser handle{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (handle.fd < 0) fail(msg::kWavCannotOpen);
    struct stat status {};
    struct statfs system {};
    if (::fstat(handle.fd, &status) != 0 || ::fstatfs(handle.fd, &system) != 0 || !isStoredFile(status, system))
        fail(msg::kWavCannotOpen);

    const int64_t size = status.st_size;
    if (size < kMinFileBytes || size > kMaxFileBytes) fail(msg::kWavSize);

    std::vector<unsigned char> bytes(static_cast<size_t>(size), 0);
    const bool complete = readAll(handle.fd, bytes.data(), bytes.size());
    ::close(handle.fd);
    handle.fd = -1;

    if (!complete || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        fail(msg::kWavNotRiff);
    return bytes;
}

struct WaveLayout {
    uint16_t formatCode = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    bool hasData = false;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
};

// Walks every chunk after the RIFF header. A later "fmt " or "data" chunk wins;
// unknown chunks (LIST, bext, cue ...) are skipped with their pad byte.
WaveLayout walkChunks(const std::vector<unsigned char>& bytes) {
    WaveLayout layout;
    const uint64_t fileSize = bytes.size();
    uint64_t header = 12;
    while (header + 8 <= fileSize) {
        const unsigned char* chunk = bytes.data() + header;
        const uint64_t size = readU32(chunk + 4);
        const uint64_t dataStart = header + 8;
        if (size > fileSize - dataStart) fail(msg::kWavTruncated);
        const unsigned char* data = bytes.data() + dataStart;

        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            layout.formatCode = readU16(data);
            layout.channels = readU16(data + 2);
            layout.sampleRate = readU32(data + 4);
            layout.blockAlign = readU16(data + 12);
            layout.bitsPerSample = readU16(data + 14);
            if (size >= 40 && layout.formatCode == kFormatExtensible)
                layout.formatCode = readU16(data + 24); // first two bytes of the SubFormat GUID
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            layout.hasData = true;
            layout.dataOffset = dataStart;
            layout.dataSize = size;
        }
        header = dataStart + size + (size & 1);
    }
    return layout;
}

const SampleFormat* findFormat(uint16_t formatCode, uint16_t bitsPerSample) {
    for (const SampleFormat& format : kAcceptedFormats)
        if (format.formatCode == formatCode && format.bitsPerSample == bitsPerSample) return &format;
    return nullptr;
}

} // namespace

StereoBuffer readWavFile(const std::string& path) {
    const std::vector<unsigned char> bytes = loadWholeFile(path);
    const WaveLayout layout = walkChunks(bytes);

    const SampleFormat* format = findFormat(layout.formatCode, layout.bitsPerSample);
    if (!layout.hasData || layout.dataSize == 0 || (layout.channels != 1 && layout.channels != 2) ||
        layout.sampleRate < static_cast<uint32_t>(kMinSampleRate) ||
        layout.sampleRate > static_cast<uint32_t>(kMaxSampleRate) || !format ||
        layout.blockAlign != layout.channels * layout.bitsPerSample / 8 ||
        layout.dataSize % layout.blockAlign != 0)
        fail(msg::kWavUnsupported);

    const uint64_t frames = layout.dataSize / layout.blockAlign;
    if (frames < layout.sampleRate / 10 || frames > 30ull * layout.sampleRate) fail(msg::kWavLength);

    StereoBuffer out;
    out.sampleRate = static_cast<int32_t>(layout.sampleRate);
    out.samples.assign(2 * frames, 0.0f);

    const size_t bytesPerSample = layout.bitsPerSample / 8;
    const size_t secondChannel = layout.channels == 2 ? bytesPerSample : 0;
    const unsigned char* frame = bytes.data() + layout.dataOffset;
    for (uint64_t i = 0; i < frames; ++i, frame += layout.blockAlign) {
        for (size_t side = 0; side < 2; ++side) {
            const double value = decodeSample(frame + side * secondChannel, format->kind);
            if (!std::isfinite(value) || std::fabs(value) > kMaxMagnitude) fail(msg::kWavBadValues);
            out.samples[2 * i + side] = static_cast<float>(value);
        }
    }
    return out;
}

} // namespace morvane
