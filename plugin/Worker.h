// What the worker thread takes from the request fields at each turn of its loop.
#pragma once

#include "model/ParameterSnapshot.h"

#include <cstdint>
#include <string>

namespace morvane {

enum class JobKind { None, Generate, ExportMix, ExportStems };

// The worker's private copy of one request, filled under jobMutex.
struct JobRequest {
    JobKind kind = JobKind::None;
    std::string sourcePath;
    std::string exportPath;
    ParameterSnapshot snapshot = ParameterSnapshot::defaults();
    bool dropAnalysis = false;
    int32_t startCounter = 0;
    float gain = 1.0f;
    bool noRoom = false;
};

} // namespace morvane
