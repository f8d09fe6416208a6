// Statuses in tests: shown by name when a check fails, whether a job has come
// to an end, and waiting for that as a host does, through the `status` output.
#pragma once

#include "WaitFor.h"

#include "model/Messages.h"
#include "model/ParameterTable.h"

#include <cmath>
#include <ostream>

namespace morvane {

// GoogleTest prints a StatusCode through this: "Ready (3)".
inline std::ostream& operator<<(std::ostream& out, StatusCode status)
{
    const char* name = "unknown";
    switch (status) {
    case StatusCode::AwaitingVoice: name = "AwaitingVoice"; break;
    case StatusCode::Imported: name = "Imported"; break;
    case StatusCode::Generating: name = "Generating"; break;
    case StatusCode::Ready: name = "Ready"; break;
    case StatusCode::Processing: name = "Processing"; break;
    case StatusCode::Exported: name = "Exported"; break;
    case StatusCode::Failed: name = "Failed"; break;
    case StatusCode::Busy: name = "Busy"; break;
    case StatusCode::Cancelled: name = "Cancelled"; break;
    }
    return out << name << " (" << statusValue(status) << ")";
}

namespace test {

// The status a host reads from the `status` output.
inline StatusCode statusFromValue(double value)
{
    return static_cast<StatusCode>(static_cast<int>(std::lround(value)));
}

// A job has come to an end: its result published or written, or it failed or
// was cancelled.
inline bool settled(StatusCode status)
{
    return status == StatusCode::Ready || status == StatusCode::Exported || status == StatusCode::Failed
        || status == StatusCode::Cancelled;
}

// The status of anything that reads parameters as a host does: value(index).
template <typename Instance>
StatusCode statusOf(const Instance& instance)
{
    return statusFromValue(instance.value(kStatus));
}

// Waits until the job has published or failed; the status it ended with.
template <typename Instance>
StatusCode waitForSettledStatus(const Instance& instance, double seconds = 120.0)
{
    waitFor([&] { return settled(statusOf(instance)); }, seconds);
    return statusOf(instance);
}

} // namespace test
} // namespace morvane
