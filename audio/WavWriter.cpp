#include "audio/WavWriter.h"

#include "audio/FileSystem.h"
#include "model/Messages.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

constexpr size_t kHeaderBytes = 44;
constexpr size_t kMaxValues = 70000000;
constexpr size_t kBlockValues = 4096; // 2048 whole stereo frames
constexpr size_t kBlockBytes = kBlockValues * 3;
// Just short of full scale, so a file never touches the converter's rail.
constexpr double kClampLimit = 0.999999;
constexpr double kScale = 8388607.0;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

void putU16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* p, uint32_t v) {
    putU16(p, v);
    putU16(p + 2, v >> 16);
}

void fillHeader(unsigned char* h, uint32_t sampleRate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    putU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    putU32(h + 16, 16);
    putU16(h + 20, 1); // integer PCM
    putU16(h + 22, 2); // stereo
    putU32(h + 24, sampleRate);
    putU32(h + 28, sampleRate * 6);
    putU16(h + 32, 6);
    putU16(h + 34, 24);
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, dataBytes);
}

// One float to the 24-bit integer the file stores: clamp just inside full scale,
// then round halves away from zero. No dither.
int32_t toPcm24(float sample, double gain) {
    double x = static_cast<double>(sample) * gain;
    if (x > kClampLimit) x = kClampLimit;
    if (x < -kClampLimit) x = -kClampLimit;
    return static_cast<int32_t>(std::round(x * kScale));
}

void putPcm24(unsigned char* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
}

void checkAudio(const StereoBuffer& audio, float gain) {
    const size_t n = audio.samples.size();
    // The header's byte rate is six bytes per frame in 32 bits; a rate of zero
    // or one that overflows it would describe a file no player can use.
    const bool rateUsable =
        audio.sampleRate > 0 &&
        static_cast<uint64_t>(audio.sampleRate) <= std::numeric_limits<uint32_t>::max() / 6;
    if (n < 2 || n > kMaxValues || n % 2 != 0 || !std::isfinite(gain) || gain < 0.0f || !rateUsable)
        fail(msg::kExportBadInput);
    for (float s : audio.samples)
        if (!std::isfinite(s)) fail(msg::kExportBadSamples);
}

// The temporary file is gone; say what failed and what the user finds at the
// target. Only a file that is still there was kept.
[[noreturn]] void failUnfinished(int folder, const std::string& name, int error) {
    const bool noSpace = isNoSpace(error);
    // A folder took the name between the first look and the rename.
    if (error == EISDIR) throw WriteFailure(msg::kExportTargetIsFolder, noSpace);
    struct stat kept {};
    const bool fileKept = ::fstatat(folder, name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0;
    throw WriteFailure(msg::unfinishedWriteText(fileKept, noSpace), noSpace);
}

// The checked audio to a temporary file in `folder`, renamed to `name` once it
// is complete and on the disk.
void writeInto(int folder, const std::string& name, const StereoBuffer& audio, float gain) {
    // A path that ends in a slash, or a folder (or a link to one) under the
    // name, is never replaced by a file.
    struct stat existing {};
    if (name.empty() || (::fstatat(folder, name.c_str(), &existing, 0) == 0 && S_ISDIR(existing.st_mode)))
        fail(msg::kExportTargetIsFolder);
    const size_t nameLimit = nameLimitOf(folder);
    // A name the folder cannot hold could never become the target.
    if (name.size() > nameLimit) fail(msg::kExportCannotCreate);
    const TemporaryName temporary = temporaryNameFor(name, nameLimit);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (temporary.shortForm ? O_EXCL : O_TRUNC);
    const int fd = ::openat(folder, temporary.name.c_str(), flags, 0666);
    if (fd < 0) throw WriteFailure(msg::kExportCannotCreate, isNoSpace(errno));

    const size_t n = audio.samples.size();
    unsigned char header[kHeaderBytes];
    fillHeader(header, static_cast<uint32_t>(audio.sampleRate), static_cast<uint32_t>(3 * n));
    int error = writeAll(fd, header, kHeaderBytes);

    unsigned char block[kBlockBytes];
    const double g = gain;
    for (size_t start = 0; error == 0 && start < n; start += kBlockValues) {
        const size_t count = std::min(kBlockValues, n - start);
        for (size_t i = 0; i < count; ++i) putPcm24(block + 3 * i, toPcm24(audio.samples[start + i], g));
        error = writeAll(fd, block, 3 * count);
    }

    // The data must be on the disk before the rename makes it the target, or a
    // power cut could leave an empty file where the old export was.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) {
        if (::renameat(folder, temporary.name.c_str(), folder, name.c_str()) == 0) return;
        error = errno;
    }
    ::unlinkat(folder, temporary.name.c_str(), 0);
    failUnfinished(folder, name, error);
}

} // namespace

void writeWavFile(const std::string& path, const StereoBuffer& audio, float gain) {
    checkAudio(audio, gain);
    // Everything happens relative to the target's folder, so that a path close
    // to the system's length limit still has room for the temporary file.
    const TargetPlace place = placeOf(path);
    const Descriptor folder{::open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0) fail(msg::kExportCannotCreate);
    writeInto(folder.fd, place.name, audio, gain);
}

void writeWavFileIn(int folder, const std::string& name, const StereoBuffer& audio, float gain) {
    checkAudio(audio, gain);
    writeInto(folder, name, audio, gain);
}

TargetPlace placeOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool isSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Non-blocking so that a named pipe among the paths cannot stall the worker.
    const int fa = ::open(a.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fa < 0) return false;
    const int fb = ::open(b.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    bool same = false;
    if (fb >= 0) {
        struct stat sa {}, sb {};
        if (::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0)
            same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
        ::close(fb);
    }
    ::close(fa);
    return same;
}

} // namespace morvane
