// Small helpers shared by the audio-file tests: scratch folders, WAV fixtures
// built byte by byte, decoding of the files we write, and real file-system
// faults (a tiny private tmpfs, a read-only folder that root cannot bypass).
#pragma once

#include "model/RenderResult.h"
#include "model/StereoBuffer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvane::testkit {

using Bytes = std::vector<uint8_t>;

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// ---- files
// `seconds` of the sung test phrase at `rate` as a 24-bit stereo WAV (both
// channels equal), written with the system's own writer.
void writeVoiceWav(const std::string& path, double seconds, int rate = 16000);
void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool exists(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string& path);
// A Unix socket listening at `path`, where a file could stand: its descriptor, for
// the caller to close, or -1 after failing the current test.
int listeningSocket(const std::string& path);

// ---- WAV fixtures, little-endian throughout
void putU16(Bytes& out, uint32_t v);
void putU32(Bytes& out, uint32_t v);
void putTag(Bytes& out, const char* fourChars);

// One chunk: identifier, payload, and the size field (the payload size unless
// `declaredSize` says otherwise); odd payloads get their pad byte.
Bytes chunk(const char* id, const Bytes& payload, int64_t declaredSize = -1, bool pad = true);
// A plain 16-byte "fmt " chunk; blockAlign 0 means channels × bits / 8.
Bytes fmtChunk(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign = 0);
// A WAVE_FORMAT_EXTENSIBLE "fmt " chunk of `size` bytes (40 normally) whose
// SubFormat GUID starts with `subCode`.
Bytes extensibleFmtChunk(uint16_t subCode, uint16_t channels, uint32_t rate, uint16_t bits,
                         uint32_t size = 40);
// "RIFF" size "WAVE" followed by the chunks.
Bytes riffWave(const std::vector<Bytes>& chunks);
// `frames` × `channels` samples of `bytesPerSample` bytes, each filled with a
// repeating ramp so the data is not all zeros.
Bytes rampData(size_t frames, unsigned channels, unsigned bytesPerSample);
// A complete 16-bit file of `frames` frames of a ramp.
Bytes pcm16Wav(uint16_t channels, uint32_t rate, size_t frames);

// ---- results
// A stereo tone of `frames` frames: a sine on the left, a faster cosine on the right.
StereoBuffer tone(size_t frames, int32_t rate, double level, double cyclesPerFrame, double phase);
// Five stems that add up to the mix, as the renderer hands them over; the high
// group can be left without layers.
RenderResult makeResult(size_t frames, int32_t rate = 48000, bool highGroupEmpty = false);

// ---- the files this system writes
struct Pcm24File {
    int32_t sampleRate = 0;
    std::vector<int32_t> values; // interleaved left, right
};
// Decodes a 44-byte-header 24-bit stereo file; fails the current test on any
// other layout.
Pcm24File readPcm24(const std::string& path);
// What the writer must store for one sample at one gain.
int32_t expectedPcm24(double value);

// ---- faults
// Set up once in main(): a private mount namespace (so tests may mount small
// tmpfs file systems that vanish with the process) and, when running as root,
// the permission override dropped so a read-only folder really is read-only.
void setUpFaultEnvironment();
bool canMountTmpfs();
bool permissionBitsEnforced();

// A tmpfs of `bytes` bytes (and at most `inodes` files and folders when
// non-zero) mounted on a fresh folder for the lifetime of the object.
class SmallDisk {
public:
    explicit SmallDisk(size_t bytes, size_t inodes = 0);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return scratch_.path(); }
    std::string operator/(const std::string& name) const { return scratch_ / name; }

private:
    ScratchDir scratch_;
    bool mounted_ = false;
};

// The message of the std::runtime_error that `action` throws, or "" when it
// returns normally.
std::string messageOf(const std::function<void()>& action);

} // namespace morvane::testkit
