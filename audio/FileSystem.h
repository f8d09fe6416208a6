// The few file-system steps that the writers of files share: holding a
// folder open, the longest name it takes, the temporary names under which a
// file or a folder is made before it takes the user's name, and a whole write.
#pragma once

#include <cerrno>
#include <string>

namespace morvane {

// Closes a descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// The longest file name the folder open as `folder` takes.
size_t nameLimitOf(int folder);

// A temporary name beside `name`: the name with ".morvane-TICKS-SERIAL.tmp"
// added, or, for a name too long to take that, "morvane-TICKS-SERIAL.tmp" on
// its own. Either is unique in this process; the short one is shared by every
// long name in the folder, so it must be created exclusively.
struct TemporaryName {
    std::string name;
    bool shortForm;
};
TemporaryName temporaryNameFor(const std::string& name, size_t nameLimit);

// Writes every byte of `data` (0), or says why not: a write cut short by a
// signal is resumed; a full disk or an I/O error ends it.
int writeAll(int fd, const void* data, size_t size);

// Whether a failed step ran out of room: the disk, or the user's share of it.
inline bool isNoSpace(int error) { return error == ENOSPC || error == EDQUOT; }

} // namespace morvane
