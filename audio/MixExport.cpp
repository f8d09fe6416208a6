#include "audio/MixExport.h"

#include "audio/WavWriter.h"
#include "model/Messages.h"

#include <stdexcept>

namespace morvane {

StereoBuffer mixWithoutRoom(const RenderResult& result) {
    // The renderer makes every buffer of a result equally long; a result that
    // breaks this must not make the subtraction read past the ambience.
    if (result.ambience.samples.size() != result.mix.samples.size())
        throw std::runtime_error(msg::kExportBadInput);
    StereoBuffer dry = result.mix;
    for (size_t i = 0; i < dry.samples.size(); ++i) dry.samples[i] -= result.ambience.samples[i];
    return dry;
}

void exportMix(const std::string& path, const RenderResult& result, const ExportOptions& options) {
    if (options.noRoom)
        writeWavFile(path, mixWithoutRoom(result), options.gain);
    else
        writeWavFile(path, result.mix, options.gain);
}

} // namespace morvane
