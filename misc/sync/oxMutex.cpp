#include "misc/sync/oxMutex.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "misc/exceptions/oxException.h"
#include "misc/internal/platform/mutex.h"
#include "misc/internal/platform/platform.h"

namespace misc {
namespace {

[[noreturn]] void ThrowLockFailure() {
  throw oxException(0, L"Error! Mutex could not be locked", nullptr);
}

// The end of a Lock() or try_lock() that did not cleanly take `handle`. An
// owner's end has made this thread the owner: that is given back, so that the
// mutex is not left owned by a caller that was told the lock failed. Kept out
// of the callers, whose fast path is then the system call alone.
[[noreturn]] void LockFailed(platform::MutexHandle handle, bool abandoned) {
  if (abandoned) platform::UnlockMutex(handle);
  ThrowLockFailure();
}

// The process lock is built by hand in static storage rather than as a
// function-local static: the thread-safe guard of such a static goes through
// the runtime's thread library, which (MinGW's POSIX-threads runtime, linked
// statically into a DLL) then makes a descriptor with an event and a thread
// handle for the loading thread that no unload frees. Nothing below needs
// code to run before it: the storage is zero-initialised and the state is a
// lock-free atomic, so another static initialiser may call GetProcessLock()
// at any point of the load.
alignas(oxMutex) unsigned char gProcessLockStorage[sizeof(oxMutex)];

enum ProcessLockState : int { kNotMade, kBeingMade, kMade };
std::atomic<int> gProcessLockState{kNotMade};

oxMutex* ProcessLock() { return std::launder(reinterpret_cast<oxMutex*>(gProcessLockStorage)); }

// Registered when the lock is made, so it runs at exit or unload after the
// destructors of every static object constructed after that moment, and
// before those constructed earlier.
// unreached on Linux: runs at exit, after the profile runtime has written its counts
void CloseProcessLock() { ProcessLock()->~oxMutex(); }

// Created during static initialisation, so the process lock exists before the
// users of the library run, whatever the order of the library's own objects.
[[maybe_unused]] oxMutex& gProcessLockAtLoad = GetProcessLock();

}  // namespace

oxMutex::oxMutex() noexcept : mHandle(platform::MakeMutex()) {}

oxMutex::~oxMutex() { platform::CloseMutex(mHandle); }

void oxMutex::Lock() {
  void* const handle = mHandle;  // Read once: the fast path keeps nothing else.
  const platform::LockResult result = platform::LockMutex(handle);
  if (result != platform::LockResult::kAcquired) {
    LockFailed(handle, result == platform::LockResult::kAbandoned);
  }
}

void oxMutex::Unlock() noexcept { platform::UnlockMutex(mHandle); }

bool oxMutex::try_lock() {
  void* const handle = mHandle;
  const platform::TryLockResult result = platform::TryLockMutex(handle);
  if (result == platform::TryLockResult::kAcquired) return true;
  if (result == platform::TryLockResult::kBusy) return false;
  LockFailed(handle, result == platform::TryLockResult::kAbandoned);
}

oxMutex& GetProcessLock() noexcept {
  if (gProcessLockState.load(std::memory_order_acquire) != kMade) {
    int expected = kNotMade;
    // unreached on Linux: the same race: the first call of static initialisation always wins
    if (gProcessLockState.compare_exchange_strong(expected, kBeingMade,
                                                  std::memory_order_acq_rel)) {
      ::new (static_cast<void*>(gProcessLockStorage)) oxMutex;
      // Should the registration fail, the mutex stays open until the process
      // ends: a lock closed too early would be worse.
      static_cast<void>(std::atexit(CloseProcessLock));
      gProcessLockState.store(kMade, std::memory_order_release);
      // unreached on Linux: another thread making the process lock at the same moment; static
      // initialisation runs on one thread
    } else {
      // Another thread is making it; that takes one system call.
      while (gProcessLockState.load(std::memory_order_acquire) != kMade) platform::YieldThread();
    }
  }
  return *ProcessLock();
}

}  // namespace misc
