/*
 * Yields the processor to another ready thread, returning at once if none.
 */
#include <windows.h>

#include "misc/internal/platform/platform.h"

namespace misc::platform {

void YieldThread() noexcept { SwitchToThread(); }

}  // namespace misc::platform
