// Ctrl-C (and a polite request to stop from the system) while morvane-render
// works: the signal is only noted here; the main loop sees it, cancels the
// generation, waits for the worker and leaves nothing half-written.
#pragma once

#include <atomic>

namespace morvane::cli {

// Notes SIGINT, SIGTERM and SIGHUP instead of dying on them.
void catchInterrupts();

// The signal that arrived, or 0.
int pendingInterrupt();

// The shell's status for a run ended by that signal: 130 for Ctrl-C.
int interruptedExitStatus();

// Set by the same signals; for work that watches a cancel flag itself.
std::atomic<bool>& interruptFlag();

} // namespace morvane::cli
