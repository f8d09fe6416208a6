// The 38 control values a generation works from, copied whole.
#pragma once

#include "model/ParameterTable.h"

namespace morvane {

struct ParameterSnapshot {
    float values[kParameterCount];

    float operator[](uint32_t index) const { return values[index]; }
    float& operator[](uint32_t index) { return values[index]; }

    static ParameterSnapshot defaults()
    {
        ParameterSnapshot snapshot{};
        for (uint32_t i = 0; i < kParameterCount; ++i)
            snapshot.values[i] = kParameterTable[i].defaultValue;
        return snapshot;
    }
};

} // namespace morvane
