// The process mutex on Windows: an unnamed Win32 mutex, which is recursive and
// reports an owner that ended without releasing it as WAIT_ABANDONED.

#include <windows.h>

#include "misc/internal/platform/mutex.h"
#include "misc/internal/platform/win32/mutex_calls_win32.h"

namespace misc::platform {
namespace {

MutexCalls gCalls = {&::CreateMutexW, &::WaitForSingleObject, &::ReleaseMutex, &::CloseHandle};

}  // namespace

MutexCalls& GetMutexCalls() noexcept { return gCalls; }

// Created unowned (FALSE), so the first lock takes it. A refused creation gives null, which the
// functions below accept.
MutexHandle MakeMutex() noexcept { return gCalls.create(nullptr, FALSE, nullptr); }

void CloseMutex(MutexHandle handle) noexcept {
  if (handle != nullptr) gCalls.close(handle);
}

LockResult LockMutex(MutexHandle handle) noexcept {
  if (handle == nullptr) return LockResult::kFailed;
  switch (gCalls.wait(handle, INFINITE)) {
    case WAIT_OBJECT_0:
      return LockResult::kAcquired;
    // The wait has made the caller the owner here too, so this result needs an UnlockMutex just as
    // kAcquired does.
    case WAIT_ABANDONED:
      return LockResult::kAbandoned;
    default:
      return LockResult::kFailed;
  }
}

TryLockResult TryLockMutex(MutexHandle handle) noexcept {
  if (handle == nullptr) return TryLockResult::kFailed;
  // A zero timeout returns at once: WAIT_TIMEOUT means another thread holds the mutex, while its
  // owner gets kAcquired again.
  switch (gCalls.wait(handle, 0)) {
    case WAIT_OBJECT_0:
      return TryLockResult::kAcquired;
    case WAIT_TIMEOUT:
      return TryLockResult::kBusy;
    case WAIT_ABANDONED:
      return TryLockResult::kAbandoned;
    default:
      return TryLockResult::kFailed;
  }
}

void UnlockMutex(MutexHandle handle) noexcept {
  // Undoes one successful lock; a refusal, as when the caller is not the owner, is dropped.
  if (handle != nullptr) gCalls.release(handle);
}

bool MutexDetectsAbandonment() noexcept { return true; }

}  // namespace misc::platform
