// The process mutex on POSIX systems: a process-private pthread mutex that is
// recursive (the owner may lock it again). On Linux it is also robust (a lock
// whose owner ended without unlocking reports EOWNERDEAD instead of waiting
// for ever); elsewhere robust mutexes are missing or not dependable, and the
// mutex is a plain recursive one (see misc/internal/platform/mutex.h). The uncontended
// lock and unlock are inline, in that header.

#include <pthread.h>

#include <cerrno>
#include <new>

#include "misc/internal/platform/mutex.h"
#include "misc/internal/platform/posix/mutex_calls_posix.h"

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#define MISC_ROBUST_PROCESS_MUTEX 1
#else
#define MISC_ROBUST_PROCESS_MUTEX 0
#endif

namespace misc::platform {
namespace {

#if MISC_ROBUST_PROCESS_MUTEX
constexpr auto kSetRobust = &::pthread_mutexattr_setrobust;
constexpr auto kConsistent = &::pthread_mutex_consistent;
#else
constexpr int (*kSetRobust)(pthread_mutexattr_t*, int) = nullptr;
constexpr int (*kConsistent)(pthread_mutex_t*) = nullptr;
#endif

pthread_mutex_t* AsMutex(MutexHandle handle) { return static_cast<pthread_mutex_t*>(handle); }

// Sets up `mutex` as recursive (and robust where it can be); returns false if
// the system refuses, with nothing left to destroy.
bool Initialise(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  if (gMutexCalls.attrInit(&attributes) != 0) return false;
  bool ready = gMutexCalls.attrSetType(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0;
#if MISC_ROBUST_PROCESS_MUTEX
  ready = ready && gMutexCalls.attrSetRobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0;
#endif
  ready = ready && gMutexCalls.init(mutex, &attributes) == 0;
  gMutexCalls.attrDestroy(&attributes);
  return ready;
}

}  // namespace

MutexCalls gMutexCalls = {
    &::pthread_mutexattr_init,
    &::pthread_mutexattr_settype,
    kSetRobust,
    &::pthread_mutexattr_destroy,
    &::pthread_mutex_init,
    &::pthread_mutex_destroy,
    &::pthread_mutex_lock,
    &::pthread_mutex_trylock,
    &::pthread_mutex_unlock,
    kConsistent,
};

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
  gMutexCalls.destroy(AsMutex(handle));
  delete AsMutex(handle);
}

LockResult LockMutexError(MutexHandle handle, int error) noexcept {
#if MISC_ROBUST_PROCESS_MUTEX
  if (error == EOWNERDEAD) {
    // The caller owns the mutex now. Marking it consistent keeps it usable
    // after the caller unlocks it; otherwise it would become unrecoverable.
    gMutexCalls.consistent(AsMutex(handle));
    return LockResult::kAbandoned;
  }
#else
  static_cast<void>(handle);
  static_cast<void>(error);
#endif
  return LockResult::kFailed;
}

TryLockResult TryLockMutexError(MutexHandle handle, int error) noexcept {
  if (error == EBUSY) return TryLockResult::kBusy;
  return LockMutexError(handle, error) == LockResult::kAbandoned ? TryLockResult::kAbandoned
                                                                 : TryLockResult::kFailed;
}

bool MutexDetectsAbandonment() noexcept {
#if MISC_ROBUST_PROCESS_MUTEX
  // The kernel registers each thread's robust-mutex list through this call;
  // a length that is not its list head's is refused with EINVAL by a kernel
  // that has the call, and with ENOSYS where the call is missing (qemu-user
  // does not emulate it, so an owner's end is never seen there).
  // unreached on Linux: ENOSYS only where the kernel lacks the call (qemu-user)
  return syscall(SYS_set_robust_list, nullptr, 0) == 0 || errno != ENOSYS;
#else
  return false;
#endif
}

}  // namespace misc::platform
