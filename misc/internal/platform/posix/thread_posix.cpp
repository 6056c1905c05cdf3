/*
 * Lets the calling thread offer its processor to others.
 */
#include <sched.h>

#include "misc/internal/platform/platform.h"

namespace misc::platform {

// The result is dropped; callers learn of no failure.
void YieldThread() noexcept { sched_yield(); }

}  // namespace misc::platform
