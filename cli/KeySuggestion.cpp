#include "cli/KeySuggestion.h"

#include <algorithm>
#include <cmath>

namespace morvane::cli {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sung pitch is read through a running median about one vibrato cycle
// long: the vibrato's swing cancels out, while the step from one note to the
// next stays a step.
constexpr double kMedianHalfSeconds = 0.09;
// A frame votes only while that median pitch moves less than this much over
// the frames kSlopeSeconds either side of it: a held note does, a glide or a
// scoop into a note does not.
constexpr double kSlopeSeconds = 0.02;
constexpr double kSteadyLimitSemitones = 0.2;
// A held stretch shorter than this is a passing tone of a glide, not a note.
constexpr double kShortestNoteSeconds = 0.08;

// Deciding needs this much steady singing, this share of the voiced time held
// on notes (speech glides almost all the time), and this many different notes
// with a real share of the votes.
constexpr double kLeastStableSeconds = 1.0;
constexpr double kLeastStableShare = 0.3;
constexpr int kLeastPitchClasses = 3;
constexpr double kPitchClassShare = 0.04;
// A best key this far ahead of the runner-up (in correlation) is a clear one.
constexpr double kClearLead = 0.15;

// Krumhansl and Kessler's probe-tone ratings: how well each degree above the
// tonic fits a major and a minor key.
constexpr double kMajorProfile[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr double kMinorProfile[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
// The harmonies' own scales (semitones of the seven degrees above the tonic).
// A key loses this much of its score for every bit of the votes that falls
// outside its scale: a line that sings E is not in B flat major, however well
// its other notes fit.
constexpr int kMajorDegrees[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinorDegrees[7] = {0, 2, 3, 5, 7, 8, 10};
constexpr double kOutsidePenalty = 1.0;

double noteNumber(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

// The median of the note numbers within `half` frames of each frame of one
// voiced run [first, last).
void runningMedian(const std::vector<double>& notes, size_t first, size_t last, size_t half,
                   std::vector<double>& median)
{
    std::vector<double> window;
    for (size_t j = first; j < last; ++j) {
        const size_t from = j >= first + half ? j - half : first;
        const size_t to = std::min(last, j + half + 1);
        window.assign(notes.begin() + static_cast<std::ptrdiff_t>(from),
                      notes.begin() + static_cast<std::ptrdiff_t>(to));
        const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
        std::nth_element(window.begin(), middle, window.end());
        median[j] = *middle;
    }
}

// How steady each frame of a voiced run is: 1 for a pitch that does not move,
// down to 0 at the steadiness limit, 0 beyond it and at the run's edges.
void steadiness(const std::vector<double>& median, size_t first, size_t last, size_t reach,
                std::vector<double>& weight)
{
    for (size_t j = first; j < last; ++j) {
        if (j < first + reach || j + reach >= last) {
            weight[j] = 0.0;
            continue;
        }
        const double movement = std::fabs(median[j + reach] - median[j - reach]);
        weight[j] = std::max(0.0, 1.0 - movement / kSteadyLimitSemitones);
    }
}

// Clears the votes of steady stretches too short to be notes.
void dropPassingTones(size_t first, size_t last, size_t shortest, std::vector<double>& weight)
{
    size_t start = first;
    while (start < last) {
        if (weight[start] <= 0.0) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < last && weight[end] > 0.0)
            ++end;
        if (end - start < shortest)
            std::fill(weight.begin() + static_cast<std::ptrdiff_t>(start),
                      weight.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
        start = end;
    }
}

// The share of the votes that falls outside the scale `degrees` above `tonic`.
double outsideShare(const double* votes, int tonic, const int* degrees)
{
    double inside = 0.0, total = 0.0;
    for (int pc = 0; pc < 12; ++pc)
        total += votes[pc];
    for (int d = 0; d < 7; ++d)
        inside += votes[(tonic + degrees[d]) % 12];
    return total > 0.0 ? 1.0 - inside / total : 0.0;
}

// Pearson correlation of the votes, read from `tonic` up, with a key profile.
double correlation(const double* votes, int tonic, const double* profile)
{
    double meanVotes = 0.0, meanProfile = 0.0;
    for (int i = 0; i < 12; ++i) {
        meanVotes += votes[(tonic + i) % 12] / 12.0;
        meanProfile += profile[i] / 12.0;
    }
    double both = 0.0, votesSquared = 0.0, profileSquared = 0.0;
    for (int i = 0; i < 12; ++i) {
        const double v = votes[(tonic + i) % 12] - meanVotes;
        const double p = profile[i] - meanProfile;
        both += v * p;
        votesSquared += v * v;
        profileSquared += p * p;
    }
    return votesSquared > 0.0 ? both / std::sqrt(votesSquared * profileSquared) : 0.0;
}

} // namespace

KeySuggestion suggestKey(const std::vector<double>& f0, double framePeriodSeconds)
{
    KeySuggestion suggestion;
    if (!(framePeriodSeconds > 0.0))
        return suggestion;
    const size_t frames = f0.size();
    const auto framesOf = [&](double seconds) {
        return static_cast<size_t>(std::lround(seconds / framePeriodSeconds));
    };

    std::vector<double> notes(frames, 0.0), median(frames, 0.0), weight(frames, 0.0);
    size_t voicedFrames = 0;
    for (size_t j = 0; j < frames; ++j)
        if (f0[j] > 0.0) {
            notes[j] = noteNumber(f0[j]);
            ++voicedFrames;
        }

    // Each voiced run on its own: a breath ends every note.
    for (size_t first = 0; first < frames;) {
        if (f0[first] <= 0.0) {
            ++first;
            continue;
        }
        size_t last = first;
        while (last < frames && f0[last] > 0.0)
            ++last;
        runningMedian(notes, first, last, framesOf(kMedianHalfSeconds), median);
        steadiness(median, first, last, std::max<size_t>(1, framesOf(kSlopeSeconds)), weight);
        dropPassingTones(first, last, framesOf(kShortestNoteSeconds), weight);
        first = last;
    }

    // The singer's reference: the weighted circular mean of where the held
    // notes sit between two semitones, so a line sung flat throughout is read
    // as the notes it means.
    double sine = 0.0, cosine = 0.0, totalWeight = 0.0;
    for (size_t j = 0; j < frames; ++j) {
        if (weight[j] <= 0.0)
            continue;
        const double angle = 2.0 * kPi * (median[j] - std::round(median[j]));
        sine += weight[j] * std::sin(angle);
        cosine += weight[j] * std::cos(angle);
        totalWeight += weight[j];
    }
    const double offset = totalWeight > 0.0 ? std::atan2(sine, cosine) / (2.0 * kPi) : 0.0;
    suggestion.tuningCents = 100.0 * offset;

    for (size_t j = 0; j < frames; ++j) {
        if (weight[j] <= 0.0)
            continue;
        const long note = std::lround(median[j] - offset);
        suggestion.pitchClassSeconds[((note % 12) + 12) % 12] += weight[j] * framePeriodSeconds;
    }
    size_t steadyFrames = 0;
    for (size_t j = 0; j < frames; ++j)
        steadyFrames += weight[j] > 0.0 ? 1 : 0;
    suggestion.stableSeconds = static_cast<double>(steadyFrames) * framePeriodSeconds;
    suggestion.stableShare = voicedFrames > 0 ? static_cast<double>(steadyFrames) / voicedFrames : 0.0;

    // Every key against the votes: how well the tonal hierarchy of the key fits
    // them, less what its scale leaves out. The best two are the answer.
    double scores[24];
    for (int tonic = 0; tonic < 12; ++tonic) {
        scores[tonic] = correlation(suggestion.pitchClassSeconds, tonic, kMajorProfile)
            - kOutsidePenalty * outsideShare(suggestion.pitchClassSeconds, tonic, kMajorDegrees);
        scores[12 + tonic] = correlation(suggestion.pitchClassSeconds, tonic, kMinorProfile)
            - kOutsidePenalty * outsideShare(suggestion.pitchClassSeconds, tonic, kMinorDegrees);
    }
    int first = 0, second = 1;
    if (scores[second] > scores[first])
        std::swap(first, second);
    for (int k = 2; k < 24; ++k) {
        if (scores[k] > scores[first]) {
            second = first;
            first = k;
        } else if (scores[k] > scores[second]) {
            second = k;
        }
    }
    suggestion.best = {first % 12, first < 12 ? 1 : 2};
    suggestion.runnerUp = {second % 12, second < 12 ? 1 : 2};

    double votes = 0.0;
    for (double seconds : suggestion.pitchClassSeconds)
        votes += seconds;
    int pitchClasses = 0;
    for (double seconds : suggestion.pitchClassSeconds)
        pitchClasses += votes > 0.0 && seconds >= kPitchClassShare * votes ? 1 : 0;
    const bool decidable = suggestion.stableSeconds >= kLeastStableSeconds
        && suggestion.stableShare >= kLeastStableShare && pitchClasses >= kLeastPitchClasses;
    if (decidable) {
        const double fit = std::clamp(scores[first], 0.0, 1.0);
        const double lead = std::min(1.0, (scores[first] - scores[second]) / kClearLead);
        suggestion.confidence = fit * lead;
    }
    return suggestion;
}

KeySuggestion suggestKey(const SourceAnalysis& analysis)
{
    // The frame positions are the analysis's own clock, in seconds.
    const std::vector<double>& times = analysis.framePositions;
    const double period = times.size() >= 2 ? times[1] - times[0] : 0.005;
    return suggestKey(analysis.f0, period);
}

} // namespace morvane::cli
