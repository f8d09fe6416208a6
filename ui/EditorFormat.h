// The texts the editor composes from values: knob readouts, selector names,
// the status line, the file name line and the time line.
#pragma once

#include "model/KeyNames.h" // the selectors' names: keyName, scaleName, harmonyName

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

// The knob readout for parameter `index` at `value`, written into `buffer`
// (the editor uses 24 bytes; longer texts are cut).
void formatKnobValue(uint32_t index, float value, char* buffer, std::size_t size);

// "VARIAR / 12" on the variation selector, into a caller's buffer.
void formatVariationLabel(float seed, char* buffer, std::size_t size);

// The status line: the fixed text of the status value, or the DSP side's detail
// message for a finished generation (3) or a failed job (6) when there is one.
std::string statusLineText(float status, const std::string& detailMessage);

// The line under the action buttons: the hint while nothing is imported, else
// the imported file's name (cut to the shown length).
std::string sourceLineText(const std::string& sourcePath);

// "1.2 / 4.6 s  |  ..." from the playback position (percent) and the duration.
void formatTimeLine(float positionPercent, float durationSeconds, char* buffer, std::size_t size);

} // namespace morvane
