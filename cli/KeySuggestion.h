// "What key am I singing in?": the key and scale that best explain the notes a
// voice holds, worked out from the renderer's own f0 track (one value per 5 ms
// analysis frame, 0 where unvoiced), for the scale-aware harmonies.
#pragma once

#include "render/SourceAnalysis.h"

#include <vector>

namespace morvane::cli {

// A key as the plug-in's parameters name it.
struct KeyChoice {
    int key = 0;   // `key`: the tonic's pitch class in semitones above C
    int scale = 1; // `scale`: 1 "MAYOR", 2 "MENOR NATURAL"
};

struct KeySuggestion {
    KeyChoice best;
    KeyChoice runnerUp;
    // 0 to 1. Exactly 0 when the voice holds too few steady notes to decide
    // (speech, one note, mostly unvoiced): then `best` is no answer.
    double confidence = 0.0;
    // Sung time that held a note steadily enough to vote, and its share of
    // the voiced time.
    double stableSeconds = 0.0;
    double stableShare = 0.0;
    // The singer's own reference against A = 440 Hz, in cents (-30: the whole
    // line sits 30 cents flat); the notes are read against it.
    double tuningCents = 0.0;
    // The votes per pitch class, C first: seconds of steady singing, each
    // frame weighted by how still its pitch is.
    double pitchClassSeconds[12] = {};
};

// The suggestion for an f0 track with frames `framePeriodSeconds` apart.
KeySuggestion suggestKey(const std::vector<double>& f0, double framePeriodSeconds);

// The suggestion for a voice as the renderer analysed it.
KeySuggestion suggestKey(const SourceAnalysis& analysis);

} // namespace morvane::cli
