// The system calls of memory_posix.cpp, reached through one table so that a
// test can make any of them fail or count them. The table holds the real
// functions unless a test has replaced an entry; the library never changes it.
// Private to the platform layer and its tests.
//
// Typical usage, in a test:
//   void* Refuse(void*, std::size_t, int, int, int, off_t) noexcept { return MAP_FAILED; }
//   ...
//   misc::platform::ScopedMemoryCall<decltype(&::mmap)> refuse(
//       &misc::platform::MemoryCalls::mmap, &Refuse);

#ifndef MISC_PLATFORM_POSIX_MEMORY_CALLS_POSIX_H_
#define MISC_PLATFORM_POSIX_MEMORY_CALLS_POSIX_H_

#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>

#include "misc/platform/scoped_call.h"

namespace misc::platform {

struct MemoryCalls {
  decltype(&::mmap) mmap;
  // Grows the mapping at `block` from `oldLength` to `newLength` bytes, moving
  // it if it must, as mremap with MREMAP_MAYMOVE does; returns MAP_FAILED and
  // leaves the mapping as it was when it cannot. Null on systems without such
  // a call: a block then grows by a new mapping and one copy of its bytes.
  void* (*remap)(void* block, std::size_t oldLength, std::size_t newLength);
  decltype(&::munmap) munmap;
};

// The table memory_posix.cpp calls through. Change it only from a test, while
// no other thread maps pages.
MemoryCalls& SystemMemoryCalls() noexcept;

// Replaces one entry of SystemMemoryCalls() for the length of a scope.
template <typename Call>
class ScopedMemoryCall : public ScopedCall<MemoryCalls, Call> {
 public:
  ScopedMemoryCall(Call MemoryCalls::*entry, Call replacement) noexcept
      : ScopedCall<MemoryCalls, Call>(SystemMemoryCalls(), entry, replacement) {}
};

}  // namespace misc::platform

#endif  // MISC_PLATFORM_POSIX_MEMORY_CALLS_POSIX_H_
