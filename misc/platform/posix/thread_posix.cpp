/*
 * Gives up the calling thread's turn through sched_yield, ignoring its result.
 */
#include <sched.h>

#include "misc/platform/platform.h"

namespace misc::platform {

void YieldThread() noexcept { sched_yield(); }

}  // namespace misc::platform
