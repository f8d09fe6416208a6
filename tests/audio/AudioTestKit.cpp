/*
 * Builds WAV fixtures byte by byte, decodes 24-bit files back to integers and arranges real
 * file-system faults. The fixture builders nest: the little-endian writers fill a payload, chunk()
 * wraps it with its identifier and size, and riffWave() joins the chunks. setUpFaultEnvironment
 * has to run before the first SmallDisk and before the two capability queries, because it sets the
 * flags they read. It should also run before other threads start, since Linux refuses a new user
 * namespace to a multithreaded process and changes capabilities per thread.
 */
#include "AudioTestKit.h"

#include "audio/WavWriter.h"
#include "testvoice/TestVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace morvane::testkit {

namespace fs = std::filesystem;

namespace {

// Both flags stay false until setUpFaultEnvironment has tried the real operations.
bool tmpfsAvailable = false;
bool permissionsEnforced = false;

std::string scratchRoot() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return tmp && *tmp ? tmp : "/tmp";
}

bool writeText(const char* path, const std::string& text) {
    // There is no O_CREAT because the targets are /proc entries that already exist.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The text goes out in a single write, since the kernel accepts an id map only once and whole;
    // a short write counts as failure.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A private mount namespace, so the small file systems of the fault tests are
// seen by this process only and disappear with it.
bool enterPrivateMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace of our own gives the same, where the kernel allows it.
        const uid_t uid = ::geteuid();
        // Both ids are read before the new user namespace exists; inside it they would show as the
        // overflow id until mapped.
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // Without privileges the kernel accepts a gid map only after setgroups has been denied, so
        // this comes before gid_map.
        writeText("/proc/self/setgroups", "deny");
        // Maps one id to itself: user 1000 writes "1000 1000 1".
        if (!writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n"))
            return false;
        writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
    }
    // Marks every mount private, recursively, so a tmpfs mounted later does not propagate to the
    // namespace this one was copied from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Root (CI runs as root) ignores permission bits; without these two
// capabilities a folder without write permission refuses new files to us too.
void dropPermissionOverride() {
    // Process id 0 means the calling thread. Version 3 splits each capability set over two 32-bit
    // words, hence the array of two.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    // Dividing by 32 picks the word and the remainder picks the bit. The two capabilities are
    // numbers 1 and 2, so bits 1 and 2 of word 0 are cleared, in the effective set only.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
    ::syscall(SYS_capset, &header, data);
}

// Tests the behaviour instead of the user id: if a file cannot be created in a folder of mode
// 0500, permission bits count.
bool probePermissions() {
    ScratchDir dir;
    const std::string locked = dir / "locked";
    ::mkdir(locked.c_str(), 0500);
    const std::string probe = locked + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ::chmod(locked.c_str(), 0700);
    return fd < 0;
}

} // namespace

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string; it
    // then holds the real path.
    std::string pattern = scratchRoot() + "/morvane-audio-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error-code overloads keep the destructor from throwing. In the loop each folder gets its
    // permissions back before increment() opens it, and symbolic links are skipped because chmod
    // would follow them to a target outside.
    std::error_code ec;
    // Restore write permission that a test took away, then remove everything.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    ::chmod(path_.c_str(), 0700);
    fs::remove_all(path_, ec);
}

void writeVoiceWav(const std::string& path, double seconds, int rate) {
    TestVoiceOptions options;
    options.seconds = seconds;
    const TestVoice voice = makeTestVoice(rate, options);
    // The phrase may hold fewer samples than asked for; 1.5 seconds at 16000 Hz gives at most
    // 24000 frames.
    const size_t frames = std::min(voice.samples.size(), static_cast<size_t>(seconds * rate));
    StereoBuffer buffer;
    buffer.sampleRate = rate;
    buffer.samples.resize(2 * frames);
    for (size_t n = 0; n < frames; ++n)
        buffer.samples[2 * n] = buffer.samples[2 * n + 1] = static_cast<float>(voice.samples[n]);
    writeWavFile(path, buffer, 1.0f);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, as the stream then stays in its failed state through the
    // write.
    if (!out) throw std::runtime_error("cannot write fixture " + path);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty; readPcm24 then rejects it by its size.
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(path, ec)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int listeningSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused as well, because strcpy also needs room for the terminating zero.
    if (path.size() >= sizeof address.sun_path) {
        ADD_FAILURE() << "socket path too long: " << path;
        return -1;
    }
    std::strcpy(address.sun_path, path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        ADD_FAILURE() << "socket: " << std::strerror(errno);
        return -1;
    }
    // bind() creates the socket's entry at the path, so it fails if something already stands
    // there.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) {
        ADD_FAILURE() << "listening at " << path << ": " << std::strerror(errno);
        ::close(listener);
        return -1;
    }
    return listener;
}

void putU16(Bytes& out, uint32_t v) {
    // Low byte first: 0x1234 becomes 0x34, 0x12. Higher bits are dropped, which lets putU32 pass
    // its whole value for the low half.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(Bytes& out, uint32_t v) {
    putU16(out, v);
    putU16(out, v >> 16);
}

// Copies exactly four bytes without a terminator, so shorter identifiers need their trailing
// space, as in "fmt ".
void putTag(Bytes& out, const char* fourChars) { out.insert(out.end(), fourChars, fourChars + 4); }

Bytes chunk(const char* id, const Bytes& payload, int64_t declaredSize, bool pad) {
    Bytes out;
    putTag(out, id);
    // A given size is written as it is, even if it contradicts the payload, so a fixture can claim
    // more or less than it holds. The pad byte is not counted: a 3-byte payload has size 3 but
    // takes 12 bytes in all.
    putU32(out, static_cast<uint32_t>(declaredSize < 0 ? static_cast<int64_t>(payload.size()) : declaredSize));
    out.insert(out.end(), payload.begin(), payload.end());
    if (pad && payload.size() % 2 == 1) out.push_back(0);
    return out;
}

Bytes fmtChunk(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign) {
    if (blockAlign == 0) blockAlign = static_cast<uint16_t>(channels * bits / 8);
    Bytes p;
    putU16(p, code);
    putU16(p, channels);
    putU32(p, rate);
    // The byte rate follows an overridden blockAlign too. For 16-bit stereo at 48000 Hz the
    // defaults give 4 and 192000.
    putU32(p, rate * blockAlign);
    putU16(p, blockAlign);
    putU16(p, bits);
    return chunk("fmt ", p);
}

Bytes extensibleFmtChunk(uint16_t subCode, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size) {
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
    Bytes p;
    putU16(p, 0xFFFE);
    putU16(p, channels);
    putU32(p, rate);
    putU32(p, rate * blockAlign);
    putU16(p, blockAlign);
    putU16(p, bits);
    // The 22 bytes are valid bits (2), channel mask (4) and the GUID (16).
    putU16(p, 22);                      // extension size
    putU16(p, bits);                    // valid bits
    putU32(p, channels == 1 ? 4u : 3u); // channel mask
    putU16(p, subCode);                 // SubFormat GUID, first two bytes ...
    static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    p.insert(p.end(), kGuidTail, kGuidTail + 14);
    // The fields add up to 40 bytes; a smaller size cuts the end off and a larger one adds zeros.
    // A size of 24 ends just before the GUID, while the extension size field still says 22.
    p.resize(size, 0);
    return chunk("fmt ", p);
}

Bytes riffWave(const std::vector<Bytes>& chunks) {
    Bytes body;
    putTag(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out;
    putTag(out, "RIFF");
    // The RIFF size covers "WAVE" and the chunks but not the first eight bytes, so it is the file
    // size minus 8.
    putU32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes rampData(size_t frames, unsigned channels, unsigned bytesPerSample) {
    Bytes out(frames * channels * bytesPerSample);
    // The mask keeps each byte at 63 or below (index 9 gives 63, index 10 gives 6), so the top bit
    // is never set and signed samples stay non-negative.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i * 7) & 0x3F);
    return out;
}

Bytes pcm16Wav(uint16_t channels, uint32_t rate, size_t frames) {
    return riffWave({fmtChunk(1, channels, rate, 16), chunk("data", rampData(frames, channels, 2))});
}

StereoBuffer tone(size_t frames, int32_t rate, double level, double cyclesPerFrame, double phase) {
    StereoBuffer b;
    b.sampleRate = rate;
    b.samples.resize(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = 2.0 * M_PI * cyclesPerFrame * static_cast<double>(i);
        b.samples[2 * i] = static_cast<float>(level * std::sin(t + phase));
        // The right channel runs at 1.3 times the left's frequency, so the two carry different
        // data.
        b.samples[2 * i + 1] = static_cast<float>(level * std::cos(1.3 * t + phase));
    }
    return b;
}

RenderResult makeResult(size_t frames, int32_t rate, bool highGroupEmpty) {
    RenderResult r;
    r.original = tone(frames, rate, 0.20, 0.010, 0.0);
    r.lowGroup = tone(frames, rate, 0.15, 0.003, 1.0);
    r.midGroup = tone(frames, rate, 0.15, 0.021, 2.0);
    // Level 0 gives a silent buffer of full length, not an empty one.
    r.highGroup = tone(frames, rate, highGroupEmpty ? 0.0 : 0.10, 0.043, 3.0);
    r.ambience = tone(frames, rate, 0.12, 0.017, 4.0);
    r.mix = r.original;
    // The stem levels sum to at most 0.72, so the mix stays below full scale. Adding in double
    // rounds to float only once per sample.
    for (size_t i = 0; i < r.mix.samples.size(); ++i)
        r.mix.samples[i] = static_cast<float>(static_cast<double>(r.original.samples[i]) + r.lowGroup.samples[i] +
                                              r.midGroup.samples[i] + r.highGroup.samples[i] +
                                              r.ambience.samples[i]);
    r.compareOriginal = r.original;
    return r;
}

Pcm24File readPcm24(const std::string& path) {
    const Bytes b = readFile(path);
    Pcm24File out;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    // The size test comes first because the later ones index into the header and rely on it to
    // stop the evaluation. A block of 6 bytes is two channels of three bytes each.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVEfmt ", 8) != 0 ||
        u32(16) != 16 || u16(20) != 1 || u16(22) != 2 || u16(32) != 6 || u16(34) != 24 ||
        std::memcmp(&b[36], "data", 4) != 0 || u32(40) != b.size() - 44 || u32(4) != b.size() - 8) {
        ADD_FAILURE() << path << " is not the 44-byte-header 24-bit stereo layout";
        return out;
    }
    out.sampleRate = static_cast<int32_t>(u32(24));
    out.values.resize((b.size() - 44) / 3);
    for (size_t i = 0; i < out.values.size(); ++i) {
        const size_t at = 44 + 3 * i;
        int32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
        // Extends the sign of the 24-bit value: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
        if (v & 0x800000) v -= 0x1000000;
        out.values[i] = v;
    }
    return out;
}

int32_t expectedPcm24(double value) {
    // The value already includes the gain. Full scale is clamped just short of the limit, so 1.0
    // gives 8388599, and 0.5 rounds away from zero to 4194304.
    const double clamped = std::min(0.999999, std::max(-0.999999, value));
    return static_cast<int32_t>(std::round(clamped * 8388607.0));
}

void setUpFaultEnvironment() {
    if (enterPrivateMounts()) {
        ScratchDir probe;
        // Having the namespace does not prove that tmpfs may be mounted, so one trial mount
        // decides.
        tmpfsAvailable = ::mount("tmpfs", probe.path().c_str(), "tmpfs", 0, "size=64k") == 0;
        if (tmpfsAvailable) ::umount2(probe.path().c_str(), MNT_DETACH);
    }
    dropPermissionOverride();
    // Probing comes after the capabilities are dropped; before that, root would still pass the
    // folder's permission bits.
    permissionsEnforced = probePermissions();
}

bool canMountTmpfs() { return tmpfsAvailable; }
bool permissionBitsEnforced() { return permissionsEnforced; }

SmallDisk::SmallDisk(size_t bytes, size_t inodes) {
    // Without tmpfs the object is an ordinary scratch folder with no size limit, and mounted()
    // stays false.
    if (!tmpfsAvailable) return;
    std::string options = "size=" + std::to_string(bytes);
    // For 65536 bytes and 10 inodes the options read "size=65536,nr_inodes=10"; 0 leaves the
    // second one out.
    if (inodes) options += ",nr_inodes=" + std::to_string(inodes);
    mounted_ = ::mount("tmpfs", scratch_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // This runs before scratch_ is destroyed, so the folder is no longer a busy mount point when
    // it is removed. MNT_DETACH works even while files on it are still open.
    if (mounted_) ::umount2(scratch_.path().c_str(), MNT_DETACH);
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    } catch (const std::exception& e) {
        // The prefix keeps another exception type from passing for the expected message. Anything
        // not derived from std::exception goes through to the caller.
        return std::string("unexpected exception: ") + e.what();
    }
    return "";
}

} // namespace morvane::testkit
