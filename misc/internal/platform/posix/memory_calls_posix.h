// The system calls of memory_posix.cpp, the entries of the table that
// misc/internal/platform/memory_calls.h describes. Private to the platform layer and
// its tests.

#ifndef MISC_INTERNAL_PLATFORM_POSIX_MEMORY_CALLS_POSIX_H_
#define MISC_INTERNAL_PLATFORM_POSIX_MEMORY_CALLS_POSIX_H_

#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>

#include "misc/internal/platform/memory_calls.h"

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

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_POSIX_MEMORY_CALLS_POSIX_H_
