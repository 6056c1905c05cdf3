#include "misc/sync/oxMutex.h"

#include "misc/exceptions/oxException.h"
#include "misc/platform/platform.h"

namespace misc {
namespace {

[[noreturn]] void ThrowLockFailure() {
  throw oxException(0, L"Error! Mutex could not be locked", nullptr);
}

// Created during static initialisation, so the process lock exists before the
// users of the library run, whatever the order of the library's own objects.
[[maybe_unused]] oxMutex& gProcessLockAtLoad = GetProcessLock();

}  // namespace

oxMutex::oxMutex() noexcept : mHandle(platform::MakeMutex()) {}

oxMutex::~oxMutex() { platform::CloseMutex(mHandle); }

void oxMutex::Lock() {
  switch (platform::LockMutex(mHandle)) {
    case platform::LockResult::kAcquired:
      return;
    case platform::LockResult::kAbandoned:
      // The wait made this thread the owner; give that back so the mutex is
      // not left owned by a caller that was told the lock failed.
      platform::UnlockMutex(mHandle);
      ThrowLockFailure();
    case platform::LockResult::kFailed:
      break;
  }
  ThrowLockFailure();
}

void oxMutex::Unlock() noexcept { platform::UnlockMutex(mHandle); }

oxMutex& GetProcessLock() noexcept {
  // A function-local static is constructed on first use, so another static
  // initialiser may call this safely; it is destroyed after every static
  // object whose construction completed after it, at exit or unload.
  static oxMutex processLock;
  return processLock;
}

}  // namespace misc
