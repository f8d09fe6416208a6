/*
 * Runs the analysis of one voice and reports it on standard output, with optional files for the f0
 * curve and a resynthesis. runAnalyze drives everything: it checks the output paths, obtains one
 * SourceAnalysis, writes the requested files, then prints the summary and the key suggestion. The
 * helpers only read that analysis or values derived from it, and the text builders return strings
 * instead of printing. Errors travel as exceptions to a single handler, which turns them into a
 * message and an exit status.
 */
#include "cli/AnalyzeCommand.h"

#include "cli/FieldText.h"
#include "cli/Interrupt.h"
#include "cli/TextFile.h"

#include "audio/WavWriter.h"
#include "cli/CliMessages.h"
#include "model/KeyNames.h"
#include "model/Messages.h"
#include "model/StereoBuffer.h"
#include "render/AnalyzeSource.h"
#include "vocoder/Synthesis.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace morvane::cli {

namespace {

// The voice as the analysis describes it, put back together without any change:
// what every layer starts from before it is pitched and shaped.
StereoBuffer resynthesize(const SourceAnalysis& analysis)
{
    // The length comes from the source's frame count, not from f0Length, which counts analysis
    // frames. Synthesis fills this preallocated buffer through a raw pointer, so its size and the
    // length passed must agree.
    const int frames = static_cast<int>(analysis.frameCount());
    std::vector<double> voice(static_cast<size_t>(frames), 0.0);
    Synthesis(analysis.f0.data(), analysis.f0Length, analysis.envelope.rowPointers(),
              analysis.aperiodicity.rowPointers(), analysis.fftSize, kAnalysisFramePeriodMs, analysis.sampleRate,
              frames, voice.data());
    StereoBuffer out;
    out.sampleRate = analysis.sampleRate;
    // Samples are interleaved, and the mono voice goes to both channels: voice[3] lands in
    // samples[6] and samples[7].
    out.samples.resize(2 * voice.size());
    for (size_t i = 0; i < voice.size(); ++i)
        out.samples[2 * i] = out.samples[2 * i + 1] = static_cast<float>(voice[i]);
    return out;
}

// The analysis never writes over the voice it reads.
void refuseSourceAsTarget(const std::string& target, const std::string& input)
{
    // An empty target means that output was not requested.
    if (!target.empty() && isSameFile(target, input))
        throw std::runtime_error(msg::kDontOverwriteSource);
}

} // namespace

AnalysisSummary summarize(const SourceAnalysis& analysis)
{
    AnalysisSummary summary;
    summary.sampleRate = analysis.sampleRate;
    summary.frames = analysis.f0Length;
    std::vector<double> voiced;
    for (int i = 0; i < analysis.f0Length; ++i)
        if (analysis.f0[static_cast<size_t>(i)] > 0.0)
            voiced.push_back(analysis.f0[static_cast<size_t>(i)]);
    // Leaving here keeps the zero defaults. It also guards what follows: front() and back() need
    // an element, and the share divides by f0Length, which is zero for an empty analysis.
    if (voiced.empty())
        return summary;
    std::sort(voiced.begin(), voiced.end());
    const size_t n = voiced.size();
    summary.voicedShare = static_cast<double>(n) / analysis.f0Length;
    // An even count averages the two middle values: 100, 110, 120, 130 gives 115. An odd count
    // takes the middle one: 100, 110, 120 gives 110. Both rely on the sort above.
    summary.medianF0 = n % 2 == 1 ? voiced[n / 2] : 0.5 * (voiced[n / 2 - 1] + voiced[n / 2]);
    summary.lowestF0 = voiced.front();
    summary.highestF0 = voiced.back();
    return summary;
}

std::string summaryText(const AnalysisSummary& summary)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "rate_hz\t%d\nframes\t%d\nvoiced\t%.3f\nf0_median_hz\t%.1f\nf0_min_hz\t%.1f\nf0_max_hz\t%.1f\n",
                  summary.sampleRate, summary.frames, summary.voicedShare, summary.medianF0,
                  summary.lowestF0, summary.highestF0);
    return text;
}

std::string keySuggestionText(const KeySuggestion& suggestion)
{
    char text[256];
    // The dashes keep the same number of fields per line as the full form, so a reader can split
    // both alike.
    if (suggestion.confidence <= 0.0) {
        std::snprintf(text, sizeof(text), "key\t-\t-\nscale\t-\t-\nkey_confidence\t0.00\nkey_runner_up\t-\t-\t-\t-\n");
        return text;
    }
    // keyName and scaleName take a float while the suggestion holds integers; this converts once
    // for both.
    const auto name = [](int value, const char* (*names)(float)) { return names(static_cast<float>(value)); };
    std::snprintf(text, sizeof(text), "key\t%d\t%s\nscale\t%d\t%s\nkey_confidence\t%.2f\nkey_runner_up\t%d\t%s\t%d\t%s\n",
                  suggestion.best.key, name(suggestion.best.key, keyName), suggestion.best.scale,
                  name(suggestion.best.scale, scaleName), suggestion.confidence, suggestion.runnerUp.key,
                  name(suggestion.runnerUp.key, keyName), suggestion.runnerUp.scale,
                  name(suggestion.runnerUp.scale, scaleName));
    return text;
}

std::string f0Text(const SourceAnalysis& analysis)
{
    std::string text;
    // Sixteen bytes suit a usual line: "12.345", tab, "220.00" and newline make 14. Longer lines
    // only cost a reallocation.
    text.reserve(static_cast<size_t>(analysis.f0Length) * 16);
    char line[64];
    for (int i = 0; i < analysis.f0Length; ++i) {
        std::snprintf(line, sizeof(line), "%.3f\t%.2f\n", i * kAnalysisFramePeriodMs / 1000.0,
                      analysis.f0[static_cast<size_t>(i)]);
        text += line;
    }
    return text;
}

int runAnalyze(const AnalyzeOptions& options)
{
    try {
        // Both targets are checked before the analysis, so a refused path costs no work and leaves
        // no file behind.
        refuseSourceAsTarget(options.f0File, options.input);
        refuseSourceAsTarget(options.resynthFile, options.input);
        std::atomic<float> progress{0.0f};
        std::unique_ptr<SourceAnalysis> analysis;
        try {
            analysis = analyzeSource(options.input, progress, interruptFlag());
        } catch (const std::exception& error) {
            // A voice that cannot be read is named, as the user typed it.
            throw std::runtime_error(fieldText(options.input) + ": " + error.what());
        }
        // An interrupt may be pending even though the analysis returned normally; stopping here
        // keeps the output files from being started.
        if (pendingInterrupt() != 0)
            throw std::runtime_error(cli_text::kInterrupted);
        if (!options.f0File.empty())
            writeTextFile(options.f0File, f0Text(*analysis));
        if (!options.resynthFile.empty())
            writeWavFile(options.resynthFile, resynthesize(*analysis), 1.0f);
        // Files already complete stay; the run still ends as interrupted.
        if (pendingInterrupt() != 0)
            throw std::runtime_error(cli_text::kInterrupted);
        // Printed after the file writes, so a write that throws leaves no report on standard
        // output.
        std::fputs(summaryText(summarize(*analysis)).c_str(), stdout);
        std::fputs(keySuggestionText(suggestKey(*analysis)).c_str(), stdout);
        return kExitOk;
    } catch (const std::exception& error) {
        // A pending interrupt outranks the exception's own text, so whatever error the stop
        // provoked is still reported as an interruption, with its own exit status.
        if (pendingInterrupt() != 0) {
            std::fprintf(stderr, "%s\n", cli_text::kInterrupted);
            return interruptedExitStatus();
        }
        std::fprintf(stderr, "%s\n", error.what());
        return kExitFailure;
    }
}

} // namespace morvane::cli
