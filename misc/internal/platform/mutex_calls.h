// The test seam of the process mutex: each platform's mutex file (posix/,
// win32/) makes its system calls through one table, MutexCalls, defined in
// mutex_calls_posix.h or mutex_calls_win32.h, so that a test can make any of
// them fail. Private to the platform layer and its tests.

#ifndef MISC_INTERNAL_PLATFORM_MUTEX_CALLS_H_
#define MISC_INTERNAL_PLATFORM_MUTEX_CALLS_H_

#include "misc/internal/platform/scoped_call.h"

namespace misc::platform {

struct MutexCalls;

// The table in use (inline on POSIX, where the inline lock reads it).
MutexCalls& GetMutexCalls() noexcept;

// Replaces one entry of GetMutexCalls() for its own lifetime; the replacement
// may be a lambda without captures.
template <typename Function>
class ScopedMutexCall : public ScopedCall<MutexCalls, Function> {
 public:
  template <typename Replacement>
  ScopedMutexCall(Function MutexCalls::*entry, Replacement replacement) noexcept
      : ScopedCall<MutexCalls, Function>(GetMutexCalls(), entry, replacement) {}
};

template <typename Function, typename Replacement>
ScopedMutexCall(Function MutexCalls::*, Replacement) -> ScopedMutexCall<Function>;

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_MUTEX_CALLS_H_
