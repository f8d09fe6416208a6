/*
 * Keeps parameters in separate atomic cells, so reads and writes need no lock. Progress, status
 * and staleness are answered from their own members instead. A write that really changes a
 * sound-shaping value also outdates the result and stops play.
 */
#include "plugin/SharedState.h"

#include <cmath>

namespace morvane {

SharedState::SharedState()
{
    for (uint32_t i = 0; i < kParameterCount; ++i)
        parameterValues[i].exchange(kParameterTable[i].defaultValue);
}

float SharedState::parameterValue(uint32_t index) const
{
    switch (index) {
    case kProgress: return 100.0f * progress.load();
    case kStatus: return static_cast<float>(status.load());
    case kDirty: return resultStale.load() ? 1.0f : 0.0f;
    default: return index < kParameterCount ? parameterValues[index].load() : 0.0f;
    }
}

void SharedState::setParameterValue(uint32_t index, float value)
{
    if (index >= kParameterCount || isOutputParameter(index) || !std::isfinite(value))
        return;
    value = conformParameterValue(index, value);
    const float previous = parameterValues[index].exchange(value);
    if (!(previous == value) && isResultAffecting(index)) {
        // Counted before the stale mark is set: Worker::markFreshUnlessChanged clears the mark and
        // then reads the count, and relies on this order.
        changeCounter.fetch_add(1);
        resultStale.exchange(true);
        stopPlayback();
    }
}

void SharedState::stopPlayback()
{
    // The exchange returns the old value, so only the thread that really switched `play` off sets
    // the bit.
    if (parameterValues[kPlay].exchange(0.0f) != 0.0f)
        changedParameterMask.fetch_or(uint64_t{1} << kPlay);
}

ParameterSnapshot SharedState::snapshot() const
{
    ParameterSnapshot values{};
    for (uint32_t i = 0; i < kParameterCount; ++i)
        values[i] = parameterValues[i].load();
    return values;
}

} // namespace morvane
