// The system calls behind the Win32 process mutex (mutex_win32.cpp), reached
// through one table of function pointers so that tests can make any of them
// fail (mutex_win32_test.cpp). The table holds the real functions unless a
// test has replaced an entry; the library itself never changes it.
//
// Typical usage, in a test:
//   misc::platform::ScopedMutexCall fail(&misc::platform::MutexCalls::wait,
//                                        [](HANDLE, DWORD) -> DWORD { return WAIT_FAILED; });
//   ...  // Every lock of a process mutex fails until `fail` goes.
//
// A replacement is seen by every thread; install and remove it while no other
// thread uses a process mutex.

#ifndef MISC_INTERNAL_PLATFORM_WIN32_MUTEX_CALLS_WIN32_H_
#define MISC_INTERNAL_PLATFORM_WIN32_MUTEX_CALLS_WIN32_H_

#include <windows.h>

#include "misc/internal/platform/mutex_calls.h"

namespace misc::platform {

struct MutexCalls {
  decltype(&::CreateMutexW) create;
  decltype(&::WaitForSingleObject) wait;
  decltype(&::ReleaseMutex) release;
  decltype(&::CloseHandle) close;
};

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_WIN32_MUTEX_CALLS_WIN32_H_
