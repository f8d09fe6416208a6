#include "audio/StemsExport.h"

#include "audio/FileSystem.h"
#include "audio/MixExport.h"
#include "audio/WavWriter.h"
#include "model/Messages.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane {

namespace {

// Read by the user beside the stems; five lines, 522 bytes.
static constexpr char kGuideText[] =
    "Morvane Corlinde 0.2.0\n"
    "Importa todos los WAV en el mismo inicio, a ganancia 0 dB, sin normalizar individualmente.\n"
    "01 Original + 02 Graves + 03 Medias + 04 Agudas + 05 Ambiente reconstruyen 00 Ensamble "
    "(salvo redondeo PCM24).\n"
    "Graves, Medias y Agudas son grupos de capas sinteticas, no cantantes reales separados. "
    "En unisono se distribuyen por capas; en octavas y armonias se agrupan segun el registro.\n"
    "Si un grupo esta vacio o silenciado, su WAV contiene silencio. No sumes 00 a las pistas "
    "01-05: duplicarias el resultado.\n";
static constexpr size_t kGuideBytes = sizeof kGuideText - 1;
static_assert(kGuideBytes == 522, "the stems guide is 522 bytes");

// The longest path inside a stems folder, after the folder's own: every file
// of the folder must stay reachable by its whole path.
static constexpr char kLongestStemFile[] = "/05-Ambiente.wav";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Opens the folder that the stems folder `folder` goes in as `parent` and
// checks the new folder's name there. Returns the refusal, or nullptr.
const char* openPlace(const std::string& folder, Descriptor& parent, std::string& name) {
    // "pistas/" names the folder "pistas".
    size_t end = folder.size();
    while (end > 1 && folder[end - 1] == '/') --end;
    const TargetPlace place = placeOf(folder.substr(0, end));
    name = place.name;
    // "/" (or nothing at all) is no new folder.
    if (name.empty()) return msg::kStemsFolderExists;
    if (end + std::strlen(kLongestStemFile) > PATH_MAX - 1) return msg::kStemsNameTooLong;
    parent.fd = ::open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent.fd < 0) return errno == EACCES ? msg::kStemsCannotCreate : msg::kStemsParentMissing;
    if (name.size() > nameLimitOf(parent.fd)) return msg::kStemsNameTooLong;
    struct stat taken {};
    if (::fstatat(parent.fd, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return msg::kStemsFolderExists;
    if (errno != ENOENT || ::faccessat(AT_FDCWD, place.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return msg::kStemsCannotCreate;
    return nullptr;
}

// The folder the stems are written into, beside where they go and owner only
// like the folder it becomes. Unless it has taken its name, it is removed with
// everything in it: a stems folder is there whole or not at all.
class TemporaryFolder {
public:
    TemporaryFolder(int parent, const std::string& target) : parent_(parent) {
        const size_t nameLimit = nameLimitOf(parent);
        // The name is unique in this process; another program could still
        // have taken it, so try again with the next one.
        for (int attempt = 0;; ++attempt) {
            name_ = temporaryNameFor(target, nameLimit).name;
            if (::mkdirat(parent, name_.c_str(), 0700) == 0) break;
            if (errno != EEXIST || attempt == 2)
                fail(isNoSpace(errno) ? msg::kStemsDiskFull : msg::kStemsCannotCreate);
        }
        fd_ = ::openat(parent, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) {
            ::unlinkat(parent, name_.c_str(), AT_REMOVEDIR);
            fail(msg::kStemsCannotCreate);
        }
    }

    ~TemporaryFolder() {
        if (!published_) removeEverything();
        ::close(fd_);
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    int fd() const { return fd_; }

    // Gives the complete folder the name `target`, never over anything that
    // took that name meanwhile.
    void publish(const std::string& target) {
        // The files' names must be on the disk before the folder is the
        // user's, or a power cut could leave it empty.
        if (::fsync(fd_) != 0) fail(isNoSpace(errno) ? msg::kStemsDiskFull : msg::kStemsNotSaved);
        int renamed = ::renameat2(parent_, name_.c_str(), parent_, target.c_str(), RENAME_NOREPLACE);
        int error = errno;
        if (renamed != 0 && (error == EINVAL || error == ENOSYS)) {
            // A file system that cannot refuse to replace (some network
            // shares): look first. The plain rename could then only replace
            // an empty folder made in between, never a file or anything in one.
            struct stat taken {};
            if (::fstatat(parent_, target.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                error = EEXIST;
            } else {
                renamed = ::renameat(parent_, name_.c_str(), parent_, target.c_str());
                error = errno;
            }
        }
        if (renamed == 0) {
            published_ = true;
            return;
        }
        if (error == EEXIST || error == ENOTEMPTY || error == ENOTDIR || error == EISDIR)
            fail(msg::kStemsFolderExists);
        fail(isNoSpace(error) ? msg::kStemsDiskFull : msg::kStemsNotSaved);
    }

private:
    void removeEverything() {
        // Everything in it was written by this export; list it whole before
        // removing, so the listing is never read while it changes.
        std::vector<std::string> names;
        const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr) {
            while (const dirent* entry = ::readdir(folder))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            ::closedir(folder);
        } else if (listing >= 0) {
            ::close(listing);
        }
        for (const std::string& name : names) ::unlinkat(fd_, name.c_str(), 0);
        ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    }

    int parent_;
    std::string name_;
    int fd_ = -1;
    bool published_ = false;
};

void writeGuide(int folder) {
    const int fd = ::openat(folder, "LEEME.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(msg::kStemsGuideCreate);
    ssize_t written;
    do {
        written = ::write(fd, kGuideText, kGuideBytes);
    } while (written < 0 && errno == EINTR);
    bool complete = written == static_cast<ssize_t>(kGuideBytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) complete = false;
    if (!complete) fail(msg::kStemsGuideIncomplete);
}

// Every file of the folder, in the order the user reads them. `dryMix`, the
// mix without its room when `noRoom` is set, is freed once it is written.
void writeStems(int folder, const RenderResult& result, StereoBuffer dryMix, const ExportOptions& options) {
    writeWavFileIn(folder, "00-Ensamble.wav", options.noRoom ? dryMix : result.mix, options.gain);
    dryMix = StereoBuffer();
    writeWavFileIn(folder, "01-Original.wav", result.original, options.gain);
    writeWavFileIn(folder, "02-Graves.wav", result.lowGroup, options.gain);
    writeWavFileIn(folder, "03-Medias.wav", result.midGroup, options.gain);
    writeWavFileIn(folder, "04-Agudas.wav", result.highGroup, options.gain);
    if (options.noRoom) {
        // The room stem stays full length so the folder still lines up and adds up.
        StereoBuffer silence;
        silence.sampleRate = result.ambience.sampleRate;
        silence.samples.assign(result.ambience.samples.size(), 0.0f);
        writeWavFileIn(folder, "05-Ambiente.wav", silence, options.gain);
    } else {
        writeWavFileIn(folder, "05-Ambiente.wav", result.ambience, options.gain);
    }
    writeGuide(folder);
}

} // namespace

const char* stemsFolderProblem(const std::string& folder) {
    Descriptor parent{-1};
    std::string name;
    return openPlace(folder, parent, name);
}

void exportStems(const std::string& folder, const RenderResult& result, const ExportOptions& options) {
    // Taking the room out can refuse a malformed result; do it before anything is made.
    StereoBuffer dryMix;
    if (options.noRoom) dryMix = mixWithoutRoom(result);

    Descriptor parent{-1};
    std::string name;
    if (const char* problem = openPlace(folder, parent, name)) fail(problem);

    TemporaryFolder temporary(parent.fd, name);
    try {
        writeStems(temporary.fd(), result, std::move(dryMix), options);
    } catch (const WriteFailure& failure) {
        // In words about the stems: no stem was kept, whatever the writer
        // would say about a single file.
        fail(failure.noSpace ? msg::kStemsDiskFull : msg::kStemsNotSaved);
    }
    temporary.publish(name);
}

} // namespace morvane
