/*
 * A text goes to a uniquely named sibling file, then fsync, close and rename follow in that order,
 * so the target never shows bytes not yet on the disk. The first error number met is kept, and it
 * later picks the message.
 */
#include "cli/TextFile.h"

#include "audio/FileSystem.h"
#include "cli/CliMessages.h"
#include "model/Messages.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::cli {

namespace {

// Tells apart names built in this process from the same clock reading.
std::atomic<long long> temporaryCounter{0};

// Same pattern as the WAV writer's temporary files, so a user who finds one
// left by a power cut recognises it.
std::string temporaryPathFor(const std::string& path)
{
    const long long ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
    return path + ".morvane-" + std::to_string(ticks) + "-" + std::to_string(++temporaryCounter) + ".tmp";
}

} // namespace

void writeTextFile(const std::string& path, const std::string& text)
{
    const std::string temporary = temporaryPathFor(path);
    // O_EXCL refuses an existing name, so the unlink below only concerns a file created here.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error(cli_text::kTextCannotWrite);
    int error = writeAll(fd, text.data(), text.size());
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Runs after a failed write too, which frees the descriptor; its own error counts only if none
    // came earlier.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        if (std::rename(temporary.c_str(), path.c_str()) == 0)
            return;
        error = errno;
    }
    ::unlink(temporary.c_str());
    // lstat does not follow links, so even a dangling link at the target counts as a kept file.
    struct stat kept {};
    throw std::runtime_error(msg::unfinishedWriteText(::lstat(path.c_str(), &kept) == 0, isNoSpace(error)));
}

} // namespace morvane::cli
