// What the worker runs for "export" and "stems": the checks that protect the
// user's recording and keep a stale result from being exported, then the mix
// file or the stems folder.
#pragma once

#include "audio/ExportOptions.h"
#include "model/RenderResult.h"

#include <string>

namespace morvane {

// Refuses a missing or stale result ("Genera de nuevo antes de exportar.") and a
// target that is the imported recording ("No sobrescribas la grabacion
// original."), both before anything touches the disk; then writes the mix to
// `exportPath` (`asStems` false) or the stems folder at `exportPath`, with the
// level and room of `options`. Throws std::runtime_error with the fixed message
// of whatever failed.
void runExportJob(const RenderResult* result, bool resultStale, const std::string& exportPath,
                  const std::string& sourcePath, const ExportOptions& options, bool asStems);

} // namespace morvane
