/*
 * Cancels by exception: the hook runs before the flag is loaded, so a hook that sets the flag
 * stops the work at that very point.
 */
#include "render/Cancellation.h"

#include "model/Messages.h"

#include <stdexcept>

namespace morvane {

void throwIfCancelled(const std::atomic<bool>& cancelFlag)
{
    if (cancelFlag.load())
        throw std::runtime_error(msg::kCancelled);
}

void cancellationPoint(const std::atomic<bool>& cancelFlag, const RenderHooks& hooks,
                       CancellationPoint point, int layer)
{
    if (hooks.beforeCancellationCheck)
        hooks.beforeCancellationCheck(point, layer);
    throwIfCancelled(cancelFlag);
}

} // namespace morvane
