// Waiting in a test for something another thread does, with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace morvane::test {

// Waits until `done` holds or `seconds` have passed, looking every 2 ms; true when it held.
inline bool waitFor(const std::function<bool()>& done, double seconds = 120.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace morvane::test
