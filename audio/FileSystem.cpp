/*
 * Supports writing under a temporary name: the folder's name limit decides that name's form, and
 * failed writes come back as errno values, not exceptions.
 */
#include "audio/FileSystem.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include <unistd.h>

namespace morvane {

namespace {

// Two writers in one process never share a temporary name.
std::atomic<int64_t> temporaryCounter{0};

} // namespace

Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

size_t nameLimitOf(int folder) {
    // -1 means either an error or no fixed limit; both fall back to 255.
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

int writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Zero progress sets no errno and would loop forever, so it counts as an I/O error.
        if (n == 0) return EIO;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

TemporaryName temporaryNameFor(const std::string& name, size_t nameLimit) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    const long long nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(ticks).count();
    const long long serial = ++temporaryCounter;
    const std::string stamp = "morvane-" + std::to_string(nanoseconds) + "-" + std::to_string(serial) + ".tmp";
    // The 1 is the joining dot: with limit 255 and a 40-byte stamp, names up to 214 bytes stay.
    if (name.size() + 1 + stamp.size() <= nameLimit) return {name + "." + stamp, false};
    return {stamp, true};
}

} // namespace morvane
