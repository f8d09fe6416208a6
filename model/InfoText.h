// The two report texts the DSP side writes for whoever follows it (the editor,
// the offline front end, a host that shows states): "info", six numbers and a
// message, and "wave", the waveform overview. Written and read here only, with a
// full stop as the decimal separator whatever the locale.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morvane {

// The overview of a result holds this many peaks.
inline constexpr std::size_t kWavePeakCount = 200;

// The six numbers and the message of an "info" report.
struct InfoReport {
    int status = 0;               // a StatusCode value
    float progressPercent = 0.0f;
    float positionPercent = 0.0f; // of the result
    float durationSeconds = 0.0f;
    bool stale = true;
    float play = 0.0f;
    std::string message;          // a warning, or the reason a job failed
};

// "3 100 0 4.6 0 0 message": each number followed by one blank, then the message.
std::string formatInfoText(const InfoReport& report);

// Reads the six numbers of an "info" text (integers as "%d" reads them, the others
// as "%f" does, blanks of any kind between them) and the message after the blanks
// that follow the sixth. False, leaving `report` alone, when fewer than six can
// be read.
bool parseInfoText(const char* text, InfoReport& report);

// "0.2500 0.7500 ...": each peak with four decimals and one blank after it.
std::string formatWaveText(const float* peaks, std::size_t count);

// Reads up to 200 waveform peaks, each held to 0..1, stopping at the first text
// that is not a number.
void parseWaveText(const char* text, std::vector<float>& peaks);

} // namespace morvane
