// The process mutex of the port contract (see platform.h for the rest): a
// process-private, unnamed, recursive mutex. The owning thread may lock it
// again and must unlock it as often as it locked it. The handle is opaque to
// the portable code.
//
// Which mutex: an unnamed Win32 mutex on Windows; on Linux a robust recursive
// pthread mutex (an owner's end is seen through the kernel's robust-futex
// list); on other POSIX systems, whose robust mutexes are not relied on, a
// plain recursive pthread mutex, which never reports kAbandoned: a lock whose
// owner ended waits for ever there. MutexDetectsAbandonment() says which.
//
// Why this is a header of its own: on POSIX systems an uncontended lock and
// unlock of a pthread mutex are so cheap that the calls of an out-of-line
// port function in between show in the row "Process lock Lock/Unlock,
// uncontended, vs the robust recursive pthread mutex it is built on" of
// benchmarks/ratios.py (LockOx against LockRobustPthread). So
// there LockMutex, TryLockMutex and UnlockMutex are inline, below, going
// straight to the pthread call through the table of posix/mutex_calls_posix.h
// (what a call's error means is settled out of line), and only the code that
// uses the mutex includes this header and so <pthread.h>. On Windows each of them is a system
// call that dwarfs a function call, and they stay out of line, keeping
// <windows.h> out of the portable code.
//
// Private to the library and never installed, as platform.h. Every function
// is safe to call from any thread; none throws.

#ifndef MISC_INTERNAL_PLATFORM_MUTEX_H_
#define MISC_INTERNAL_PLATFORM_MUTEX_H_

namespace misc::platform {

using MutexHandle = void*;

enum class LockResult {
  kAcquired,   // The calling thread owns the mutex.
  kAbandoned,  // The previous owner ended without unlocking; the calling thread
               // now owns the mutex (once) and the mutex is usable again.
  kFailed,     // The wait failed (an invalid handle, for one); nothing is owned.
};

enum class TryLockResult {
  kAcquired,   // As LockResult::kAcquired.
  kBusy,       // Another thread owns the mutex; nothing changed.
  kAbandoned,  // As LockResult::kAbandoned: the calling thread now owns it.
  kFailed,     // As LockResult::kFailed.
};

// Creates a mutex that no thread owns (the name avoids the Win32 macros). Returns null when it
// cannot be created; every operation below accepts null and then fails or does nothing.
MutexHandle MakeMutex() noexcept;

// Destroys a mutex made by MakeMutex. Its result, if any, is not reported.
// REQUIRES: no thread waits for the mutex.
void CloseMutex(MutexHandle mutex) noexcept;

// Whether this process sees an owner's end: true when a lock whose owner ended
// without unlocking reports kAbandoned, false when it would wait for ever (the
// fallback mutex above, or a system that lacks the robust-futex call, as a
// user-mode emulator may).
bool MutexDetectsAbandonment() noexcept;

// Waits without a time limit until the calling thread owns the mutex.
LockResult LockMutex(MutexHandle mutex) noexcept;

// Takes the mutex if that needs no wait.
TryLockResult TryLockMutex(MutexHandle mutex) noexcept;

// Releases one hold of the calling thread. A call by a thread that does not
// own the mutex changes nothing and reports nothing.
void UnlockMutex(MutexHandle mutex) noexcept;

}  // namespace misc::platform

// The three above: out of line on Windows (win32/mutex_win32.cpp), inline
// below on POSIX systems.
#if !defined(_WIN32)

#include <pthread.h>

#include "misc/internal/platform/posix/mutex_calls_posix.h"

namespace misc::platform {

// What LockMutex and TryLockMutex report for a non-zero result `error` of
// pthread_mutex_lock or pthread_mutex_trylock on `mutex`; an owner's end is
// dealt with there (the mutex is made consistent again). In mutex_posix.cpp.
LockResult LockMutexError(MutexHandle mutex, int error) noexcept;
TryLockResult TryLockMutexError(MutexHandle mutex, int error) noexcept;

inline LockResult LockMutex(MutexHandle mutex) noexcept {
  if (mutex == nullptr) return LockResult::kFailed;
  const int error = gMutexCalls.lock(static_cast<pthread_mutex_t*>(mutex));
  return error == 0 ? LockResult::kAcquired : LockMutexError(mutex, error);
}

inline TryLockResult TryLockMutex(MutexHandle mutex) noexcept {
  if (mutex == nullptr) return TryLockResult::kFailed;
  const int error = gMutexCalls.tryLock(static_cast<pthread_mutex_t*>(mutex));
  return error == 0 ? TryLockResult::kAcquired : TryLockMutexError(mutex, error);
}

inline void UnlockMutex(MutexHandle mutex) noexcept {
  // A recursive mutex checks its owner: a non-owner gets EPERM, which the
  // contract asks us to ignore.
  if (mutex != nullptr) gMutexCalls.unlock(static_cast<pthread_mutex_t*>(mutex));
}

}  // namespace misc::platform

#endif

#endif  // MISC_INTERNAL_PLATFORM_MUTEX_H_
