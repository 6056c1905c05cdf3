// A module that links misc, and with it a copy of the library and of its
// process lock of its own. The build makes two modules of this file; the
// test shows that their locks are two, and that one module can take the
// other's through the function that exports it (docs/dll.md).

#include "misc/sync/oxMutex.h"

extern "C" {

// This module's process lock (a misc::oxMutex), exported so that another
// module can share it. The C interface passes it as void*: the host names no
// type of the library.
void* misc_lock_module_lock();

// Takes, or gives back one hold of, this module's process lock.
void misc_lock_module_hold();
void misc_lock_module_release();

// Whether the calling thread can take `lock` (this module's own when null)
// without waiting: 1 when it could (the hold is given back at once), 0 when
// another thread holds it, -1 when taking it failed.
int misc_lock_module_try(void* lock);

void* misc_lock_module_lock() { return &misc::GetProcessLock(); }

void misc_lock_module_hold() { misc::GetProcessLock().Lock(); }

void misc_lock_module_release() { misc::GetProcessLock().Unlock(); }

int misc_lock_module_try(void* lock) {
  misc::oxMutex& target =
      lock != nullptr ? *static_cast<misc::oxMutex*>(lock) : misc::GetProcessLock();
  try {
    if (!target.try_lock()) return 0;
  } catch (...) {
    return -1;
  }
  target.Unlock();
  return 1;
}

}  // extern "C"
