#include "plugin/RestoreRegeneration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace morvane {

void RestoreSettle::begin(int32_t counter, Clock::time_point now)
{
    waiting_ = true;
    counter_ = counter;
    quietSince_ = now;
    latest_ = now + kAtMost;
}

bool RestoreSettle::settled(int32_t counter, Clock::time_point now)
{
    if (counter != counter_) {
        counter_ = counter;
        quietSince_ = now;
    }
    return now >= quietSince_ + kQuiet || now >= latest_;
}

RestoreSettle::Clock::time_point RestoreSettle::nextLook() const
{
    return std::min(quietSince_ + kQuiet, latest_);
}

bool storedVoiceReachable(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    // A folder, a pipe or a device is there: the reader says what is wrong with it.
    return !S_ISREG(status.st_mode) || ::access(path.c_str(), R_OK) == 0;
}

} // namespace morvane
