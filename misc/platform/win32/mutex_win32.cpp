// The process mutex on Windows: an unnamed Win32 mutex, which is recursive and
// reports an owner that ended without releasing it as WAIT_ABANDONED.

#include <windows.h>

#include "misc/platform/platform.h"

namespace misc::platform {

MutexHandle MakeMutex() noexcept { return CreateMutexW(nullptr, FALSE, nullptr); }

void CloseMutex(MutexHandle handle) noexcept {
  if (handle != nullptr) CloseHandle(handle);
}

LockResult LockMutex(MutexHandle handle) noexcept {
  if (handle == nullptr) return LockResult::kFailed;
  switch (WaitForSingleObject(handle, INFINITE)) {
    case WAIT_OBJECT_0:
      return LockResult::kAcquired;
    case WAIT_ABANDONED:
      return LockResult::kAbandoned;
    default:
      return LockResult::kFailed;
  }
}

void UnlockMutex(MutexHandle handle) noexcept {
  if (handle != nullptr) ReleaseMutex(handle);
}

}  // namespace misc::platform
