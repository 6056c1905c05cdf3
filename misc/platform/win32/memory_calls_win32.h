// The system calls of memory_win32.cpp, reached through one table so that a
// test can make any of them fail or count them. The table holds the real
// functions unless a test has replaced an entry; the library never changes it.
// Private to the platform layer and its tests.
//
// Typical usage, in a test:
//   LPVOID WINAPI Refuse(LPVOID, SIZE_T, DWORD, DWORD) { return nullptr; }
//   ...
//   misc::platform::ScopedMemoryCall<decltype(&::VirtualAlloc)> refuse(
//       &misc::platform::MemoryCalls::virtualAlloc, &Refuse);

#ifndef MISC_PLATFORM_WIN32_MEMORY_CALLS_WIN32_H_
#define MISC_PLATFORM_WIN32_MEMORY_CALLS_WIN32_H_

#include <windows.h>

#include "misc/platform/scoped_call.h"

namespace misc::platform {

struct MemoryCalls {
  decltype(&::VirtualAlloc) virtualAlloc;  // Reserves ranges and commits pages.
  decltype(&::VirtualFree) virtualFree;    // Releases whole ranges.
};

// The table memory_win32.cpp calls through. Change it only from a test, while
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

#endif  // MISC_PLATFORM_WIN32_MEMORY_CALLS_WIN32_H_
