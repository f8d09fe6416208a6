/*
 * Starts a program in a child process, collects what it writes to standard output and standard
 * error, and returns both texts with its exit status. Pipes, or a pseudo-terminal for standard
 * error, are opened before the fork; the child puts them on descriptors 1 and 2 and becomes the
 * program. The parent first polls the read ends until both streams have ended, then waits for the
 * process. Both loops check the same deadline, so neither a silent program nor one that has closed
 * its output can hold up the caller.
 */
#include "CliRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace morvane::test {

namespace {

// A pseudo-terminal of the asked size: `ends[0]` the side we read, `ends[1]`
// the terminal the program writes to, passing its bytes through unchanged (no
// carriage return added before each line feed).
bool openTerminal(const RunOptions& options, int ends[2])
{
    // O_NOCTTY keeps this from becoming the test process's controlling terminal.
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0)
        return false;
    const char* name = ::ptsname(ends[0]);
    ends[1] = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (ends[1] < 0)
        return false;
    winsize size{};
    size.ws_row = options.terminalRows;
    size.ws_col = options.terminalColumns;
    termios modes{};
    if (::ioctl(ends[1], TIOCSWINSZ, &size) != 0 || ::tcgetattr(ends[1], &modes) != 0)
        return false;
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    return ::tcsetattr(ends[1], TCSANOW, &modes) == 0;
}

} // namespace

CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingDir, const RunOptions& options)
{
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Either way the read end lands in `errPipe[0]` and the write end in `errPipe[1]`, so the code
    // below needs no second case.
    if (options.terminalRows == 0 ? ::pipe2(errPipe, O_CLOEXEC) != 0 : !openTerminal(options, errPipe))
        throw std::runtime_error("no pipe or terminal for standard error");
    // Closed before the fork, so that neither process holds a read end and the program's first
    // write meets a broken pipe.
    if (options.outputReaderGone) {
        ::close(outPipe[0]);
        outPipe[0] = -1;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The copies made by dup2 do not inherit close-on-exec, so only 1 and 2 reach the program.
    // Exit status 127 is what a shell reports for a command it could not run.
    if (pid == 0) {
        if (options.stdoutPath.empty()) {
            ::dup2(outPipe[1], 1);
        } else {
            const int file = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (file < 0)
                ::_exit(127);
            ::dup2(file, 1);
        }
        ::dup2(errPipe[1], 2);
        // As a shell starts it, whatever this test process does with SIGPIPE.
        ::signal(SIGPIPE, SIG_DFL);
        // The output file is already open, so a relative `stdoutPath` starts from the caller's
        // folder, but a relative `program` from `workingDir`.
        if (::chdir(workingDir.c_str()) != 0)
            ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]); // a terminal reads as ended once the program has closed it

    CliRun run;
    auto keepDeadline = [&] {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!run.timedOut && elapsed > options.deadlineSeconds) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
        }
    };
    // poll skips a negative descriptor, so a finished stream keeps its slot.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = outPipe[0] < 0 ? 1 : 2;
    char buffer[4096];
    while (open > 0) {
        keepDeadline();
        // Waits 200 ms at most, so the deadline is checked even while nothing arrives.
        const int ready = ::poll(fds, 2, 200);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            // A pipe ends with 0; a Linux pseudo-terminal ends with an error instead.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            if (i == 1 && options.onError)
                options.onError(run.err, pid);
            // Searches all the text so far, since the marker may be split between two reads.
            if (i == 1 && !options.errorReaderGoneAfter.empty()
                && run.err.find(options.errorReaderGoneAfter) != std::string::npos) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }

    // The deadline holds also for a process that no longer writes to us.
    int status = 0;
    for (pid_t ended; (ended = ::waitpid(pid, &status, WNOHANG)) != pid;) {
        if (ended < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        keepDeadline();
        ::usleep(20000);
    }
    // A process ended by SIGKILL, signal 9, gives 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::vector<std::string> linesOf(const std::string& text)
{
    // "a\n\nb\n" gives "a", "" and "b"; empty text gives no lines.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace morvane::test
