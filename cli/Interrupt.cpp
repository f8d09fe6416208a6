#include "cli/Interrupt.h"

#include <csignal>
#include <initializer_list>

namespace morvane::cli {

namespace {

// Lock-free atomics are the only shared state a signal handler may touch.
std::atomic<int> arrivedSignal{0};
std::atomic<bool> stopRequested{false};
// The shell's status for a process ended by signal N is this plus N.
constexpr int kSignalExitBase = 128;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void noteSignal(int signal)
{
    int none = 0;
    arrivedSignal.compare_exchange_strong(none, signal);
    stopRequested.store(true);
}

} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int pendingInterrupt() { return arrivedSignal.load(); }

int interruptedExitStatus()
{
    const int signal = arrivedSignal.load();
    return kSignalExitBase + (signal != 0 ? signal : SIGINT);
}

std::atomic<bool>& interruptFlag() { return stopRequested; }

} // namespace morvane::cli
