#include "audio/ExportJob.h"

#include "audio/StemsExport.h"
#include "audio/WavWriter.h"
#include "plugin/Messages.h"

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

void runExportJob(const RenderResult* result, bool resultStale, const std::string& exportPath,
                  const std::string& sourcePath, float gain, bool noRoom, bool asStems) {
    if (!result || resultStale) throw std::runtime_error(msg::kGenerateFirst);
    if (isSameFile(exportPath, sourcePath)) throw std::runtime_error(msg::kDontOverwriteSource);

    if (asStems) {
        exportStems(exportPath, *result, noRoom, gain);
    } else if (noRoom) {
        writeWavFile(exportPath, mixWithoutRoom(*result), gain);
    } else {
        writeWavFile(exportPath, result->mix, gain);
    }
}

} // namespace morvane
