// The process mutex on POSIX systems: a process-private pthread mutex that is
// recursive (the owner may lock it again) and robust (a lock whose owner ended
// without unlocking reports EOWNERDEAD instead of waiting for ever).

#include <pthread.h>

#include <cerrno>
#include <new>

#include "misc/platform/platform.h"

namespace misc::platform {
namespace {

pthread_mutex_t* AsMutex(MutexHandle handle) { return static_cast<pthread_mutex_t*>(handle); }

// Sets up `mutex` as recursive and robust; returns false if the system refuses.
bool Initialise(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool ready = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                     pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                     pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return ready;
}

}  // namespace

MutexHandle MakeMutex() noexcept {
  auto* mutex = new (std::nothrow) pthread_mutex_t;
  if (mutex != nullptr && !Initialise(mutex)) {
    delete mutex;
    mutex = nullptr;
  }
  return mutex;
}

void CloseMutex(MutexHandle handle) noexcept {
  if (handle == nullptr) return;
  pthread_mutex_destroy(AsMutex(handle));
  delete AsMutex(handle);
}

LockResult LockMutex(MutexHandle handle) noexcept {
  if (handle == nullptr) return LockResult::kFailed;
  switch (pthread_mutex_lock(AsMutex(handle))) {
    case 0:
      return LockResult::kAcquired;
    case EOWNERDEAD:
      // The caller owns the mutex now. Marking it consistent keeps it usable
      // after the caller unlocks it; otherwise it would become unrecoverable.
      pthread_mutex_consistent(AsMutex(handle));
      return LockResult::kAbandoned;
    default:
      return LockResult::kFailed;
  }
}

void UnlockMutex(MutexHandle handle) noexcept {
  // A recursive, robust mutex checks its owner: a non-owner gets EPERM, which
  // the contract asks us to ignore.
  if (handle != nullptr) pthread_mutex_unlock(AsMutex(handle));
}

}  // namespace misc::platform
