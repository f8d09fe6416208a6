// Two independent pieces of work on the two cores: one on a helper thread, one
// on the calling thread. Both always finish before this returns; a failure of
// the calling thread's piece wins over the helper's.
#pragma once

#include <exception>
#include <thread>

namespace morvane {

template <class Beside, class Here>
void runSideBySide(bool useSecondCore, Beside&& beside, Here&& here)
{
    if (!useSecondCore) {
        here();
        beside();
        return;
    }
    std::exception_ptr besideError;
    std::thread helper([&] {
        try {
            beside();
        } catch (...) {
            besideError = std::current_exception();
        }
    });
    try {
        here();
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (besideError)
        std::rethrow_exception(besideError);
}

} // namespace morvane
