// The test seam of the page layer: each platform's page file (posix/,
// win32/) makes its system calls through one table, MemoryCalls, defined in
// memory_calls_posix.h or memory_calls_win32.h, so that a test can make any
// of them fail or count them. The table holds the real functions unless a
// test has replaced an entry; the library never changes it. Private to the
// platform layer and its tests.
//
// Typical usage, in a test (POSIX):
//   void* Refuse(void*, std::size_t, int, int, int, off_t) noexcept { return MAP_FAILED; }
//   ...
//   const ScopedMemoryCall<decltype(&::mmap)> refuse(&MemoryCalls::mmap, &Refuse);

#ifndef MISC_INTERNAL_PLATFORM_MEMORY_CALLS_H_
#define MISC_INTERNAL_PLATFORM_MEMORY_CALLS_H_

#include "misc/internal/platform/scoped_call.h"

namespace misc::platform {

struct MemoryCalls;

// The table the page file calls through. Change it only from a test, while no
// other thread maps pages.
MemoryCalls& GetMemoryCalls() noexcept;

// Replaces one entry of GetMemoryCalls() for its own lifetime; the replacement
// may be a lambda without captures.
template <typename Function>
class ScopedMemoryCall : public ScopedCall<MemoryCalls, Function> {
 public:
  template <typename Replacement>
  ScopedMemoryCall(Function MemoryCalls::*entry, Replacement replacement) noexcept
      : ScopedCall<MemoryCalls, Function>(GetMemoryCalls(), entry, replacement) {}
};

template <typename Function, typename Replacement>
ScopedMemoryCall(Function MemoryCalls::*, Replacement) -> ScopedMemoryCall<Function>;

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_MEMORY_CALLS_H_
