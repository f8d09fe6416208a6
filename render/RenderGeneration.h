// One press of GENERAR: the imported voice and a snapshot of the controls in, a
// finished layered arrangement with its stems out.
#pragma once

#include "model/ParameterSnapshot.h"
#include "model/RenderResult.h"
#include "render/Cancellation.h"
#include "render/SourceAnalysis.h"

#include <atomic>
#include <memory>
#include <string>

namespace morvane {

// Renders one generation on the calling (worker) thread. `cacheSlot` keeps the
// analysis of the last file between generations and is replaced after a fresh
// analysis; `progress` rises from 0.01 to 1.0 by atomic exchange; `cancelFlag`
// stops the generation at its cancellation points. Throws std::runtime_error
// with a fixed user message; nothing is returned on failure.
RenderResult renderGeneration(std::unique_ptr<SourceAnalysis>& cacheSlot, const std::string& sourcePath,
                              ParameterSnapshot snapshot, std::atomic<float>& progress,
                              const std::atomic<bool>& cancelFlag, const RenderHooks& hooks = RenderHooks());

// Checks every control is a finite number and clamps it to its range; throws
// "Control invalido." otherwise.
void validateControls(ParameterSnapshot& snapshot);

} // namespace morvane
