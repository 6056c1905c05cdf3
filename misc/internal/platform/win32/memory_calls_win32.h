// The system calls of memory_win32.cpp, the entries of the table that
// misc/internal/platform/memory_calls.h describes. Private to the platform layer and
// its tests.

#ifndef MISC_INTERNAL_PLATFORM_WIN32_MEMORY_CALLS_WIN32_H_
#define MISC_INTERNAL_PLATFORM_WIN32_MEMORY_CALLS_WIN32_H_

#include <windows.h>

#include "misc/internal/platform/memory_calls.h"

namespace misc::platform {

struct MemoryCalls {
  decltype(&::VirtualAlloc) virtualAlloc;  // Reserves ranges and commits pages.
  decltype(&::VirtualFree) virtualFree;    // Releases whole ranges.
};

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_WIN32_MEMORY_CALLS_WIN32_H_
