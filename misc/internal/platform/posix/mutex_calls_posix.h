// The system calls behind the POSIX process mutex (misc/internal/platform/mutex.h and
// mutex_posix.cpp), reached through one table of function pointers so that tests can make any of
// them fail (mutex_posix_test.cpp). The table holds the real functions unless a test has replaced
// an entry; the library itself never changes it.
//
// Typical usage, in a test:
//   misc::platform::ScopedMutexCall fail(&misc::platform::MutexCalls::lock,
//                                        [](pthread_mutex_t*) { return EINVAL; });
//   ...  // Every lock of a process mutex fails until `fail` goes.
//
// A replacement is seen by every thread; install and remove it while no other
// thread uses a process mutex.

#ifndef MISC_INTERNAL_PLATFORM_POSIX_MUTEX_CALLS_POSIX_H_
#define MISC_INTERNAL_PLATFORM_POSIX_MUTEX_CALLS_POSIX_H_

#include <pthread.h>

#include "misc/internal/platform/mutex_calls.h"

namespace misc::platform {

struct MutexCalls {
  decltype(&::pthread_mutexattr_init) attrInit;
  decltype(&::pthread_mutexattr_settype) attrSetType;
  // Null where the process mutex is not robust (see platform.h).
  int (*attrSetRobust)(pthread_mutexattr_t*, int);
  decltype(&::pthread_mutexattr_destroy) attrDestroy;
  decltype(&::pthread_mutex_init) init;
  decltype(&::pthread_mutex_destroy) destroy;
  decltype(&::pthread_mutex_lock) lock;
  decltype(&::pthread_mutex_trylock) tryLock;
  decltype(&::pthread_mutex_unlock) unlock;
  // Null where the process mutex is not robust.
  int (*consistent)(pthread_mutex_t*);
};

// The table in use. A global rather than a function's static, so that the
// inline lock and unlock of misc/internal/platform/mutex.h reach it with one load.
extern MutexCalls gMutexCalls;
inline MutexCalls& GetMutexCalls() noexcept { return gMutexCalls; }

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_POSIX_MUTEX_CALLS_POSIX_H_
