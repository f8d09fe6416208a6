// The plug-in's "info" report, read the way the editor reads it: six numbers,
// then the free message (a warning, or the reason a job failed).
#pragma once

#include <string>

namespace morvane::cli {

struct InfoReport {
    int status = 0;         // a StatusCode value
    double progress = 0.0;  // percent
    double position = 0.0;  // percent of the result
    double duration = 0.0;  // seconds
    bool stale = true;
    double play = 0.0;
    std::string message;
};

// False when the text does not start with the six numbers.
bool parseInfoReport(const std::string& text, InfoReport& report);

} // namespace morvane::cli
