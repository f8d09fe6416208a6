// "analyze": the renderer's own reading, resampling and analysis of a voice (the
// very calls a generation makes), summarised, and optionally the f0 curve and the
// unchanged resynthesis written out, for checking what the vocoder hears.
#pragma once

#include "cli/CommandLine.h"
#include "cli/KeySuggestion.h"
#include "render/SourceAnalysis.h"

#include <string>

namespace morvane::cli {

struct AnalysisSummary {
    int sampleRate = 0;
    int frames = 0;
    double voicedShare = 0.0; // fraction of frames with f0 > 0
    double medianF0 = 0.0;    // over the voiced frames; 0 when none
    double lowestF0 = 0.0;
    double highestF0 = 0.0;
};

AnalysisSummary summarize(const SourceAnalysis& analysis);

// "frames", "voiced", "f0_median_hz", "f0_min_hz", "f0_max_hz", "rate_hz", one
// tab-separated name and value a line.
std::string summaryText(const AnalysisSummary& summary);

// The key suggestion, four tab-separated lines: "key" with the `key` value and
// its name, "scale" with the `scale` value and its name, "key_confidence" (two
// decimals), "key_runner_up" with both values and names. With confidence 0
// the key, scale and runner-up fields are "-".
std::string keySuggestionText(const KeySuggestion& suggestion);

// One line per 5 ms frame: the frame's time in seconds, tab, f0 in Hz (0 unvoiced).
std::string f0Text(const SourceAnalysis& analysis);

// Returns the exit status: kExitOk, kExitFailure (message on stderr) or, after
// Ctrl-C, interruptedExitStatus().
int runAnalyze(const AnalyzeOptions& options);

} // namespace morvane::cli
