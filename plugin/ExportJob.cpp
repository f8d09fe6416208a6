/*
 * Turns an export request into one mix file or a stems folder, after two checks that throw before
 * either exporter is called.
 */
#include "plugin/ExportJob.h"

#include "audio/MixExport.h"
#include "audio/StemsExport.h"
#include "audio/WavWriter.h"
#include "model/Messages.h"

#include <stdexcept>

namespace morvane {

void runExportJob(const RenderResult* result, bool resultStale, const std::string& exportPath,
                  const std::string& sourcePath, const ExportOptions& options, bool asStems)
{
    // This must stay first, because both exporters below are handed *result.
    if (result == nullptr || resultStale)
        throw std::runtime_error(msg::kGenerateFirst);
    if (isSameFile(exportPath, sourcePath))
        throw std::runtime_error(msg::kDontOverwriteSource);

    if (asStems)
        exportStems(exportPath, *result, options);
    else
        exportMix(exportPath, *result, options);
}

} // namespace morvane
