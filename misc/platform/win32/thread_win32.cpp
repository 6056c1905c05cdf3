/*
 * Yields only to a thread ready on the current processor, otherwise returns at once.
 */
#include <windows.h>

#include "misc/platform/platform.h"

namespace misc::platform {

void YieldThread() noexcept { SwitchToThread(); }

}  // namespace misc::platform
