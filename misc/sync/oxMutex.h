// misc::oxMutex is a process-private, recursive kernel mutex (an unnamed Win32
// mutex on Windows, a robust recursive pthread mutex elsewhere), and
// misc::oxScopedLock holds one locked for the length of a scope.
//
// The library keeps one oxMutex with static lifetime, the process lock
// (GetProcessLock()): code that must keep the threads of the process from
// running a piece of work at the same time takes it through an oxScopedLock.
// There is one process lock for each copy of the library: every DLL or shared
// object that links misc statically has its own, and two modules that each
// take theirs exclude nothing from each other (docs/dll.md shows how modules
// share one).
//
// Ownership: an oxMutex owns its system mutex alone and is neither copied nor
// assigned. An oxScopedLock refers to a mutex it does not own.
//
// Thread safety: any thread may call Lock() and Unlock() on one oxMutex at any
// time. The owning thread may lock it again, and must unlock it once for every
// Lock() before another thread's Lock() returns.
//
// oxMutex also meets the standard Lockable requirements (lock(), try_lock(),
// unlock()), so std::lock_guard, std::unique_lock and std::scoped_lock work
// with it; the lower-case names behave as Lock() and Unlock(), abandonment
// included.
//
// Typical usage:
//   {
//     misc::oxScopedLock lock(misc::GetProcessLock());
//     ...  // Runs on one thread at a time, of those that take this copy's lock.
//   }      // Released here, on a normal exit and when an exception leaves.

#ifndef MISC_SYNC_OXMUTEX_H_
#define MISC_SYNC_OXMUTEX_H_

namespace misc {

class oxMutex {
 public:
  // Creates a mutex that no thread owns. A failure to create it is not
  // reported here: every Lock() on such a mutex then throws.
  oxMutex() noexcept;
  // Closes the mutex. REQUIRES: no thread owns it or waits for it.
  ~oxMutex();

  oxMutex(const oxMutex&) = delete;
  oxMutex& operator=(const oxMutex&) = delete;

  // Waits, without a time limit, until the calling thread owns the mutex; a
  // thread that owns it already adds one to its hold.
  // THROWS misc::oxException, code 0, "Error! Mutex could not be locked", when
  // the wait fails or the previous owner ended without unlocking. In the
  // second case the ownership that the wait handed over is released before
  // the throw, so the caller owns nothing and the next Lock() works.
  void Lock();

  // Releases one hold of the calling thread. A call by a thread that does not
  // own the mutex changes nothing and reports nothing.
  void Unlock() noexcept;

  // The standard library's names, for std::lock_guard and its kin.
  // lock() is Lock() (it throws as Lock() does); unlock() is Unlock().
  void lock() { Lock(); }
  void unlock() noexcept { Unlock(); }

  // Takes the mutex if that needs no wait: returns true when the calling
  // thread now owns it (once more, if it owned it already), false when
  // another thread owns it.
  // THROWS misc::oxException, code 0, "Error! Mutex could not be locked", as
  // Lock() does, when the previous owner ended without unlocking (the
  // ownership handed over is released first) or the system call fails; so an
  // abandoned mutex is never reported as merely busy nor as cleanly taken.
  bool try_lock();

 private:
  void* mHandle;  // The system mutex, opaque here; owned.
};

class oxScopedLock {
 public:
  // Locks `mutex`; if Lock() throws, no scoped lock exists and nothing will
  // be released for it.
  explicit oxScopedLock(oxMutex& mutex) : mMutex(&mutex) { mMutex->Lock(); }
  ~oxScopedLock() { mMutex->Unlock(); }

  oxScopedLock(const oxScopedLock&) = delete;
  oxScopedLock& operator=(const oxScopedLock&) = delete;

 private:
  oxMutex* mMutex;  // Not owned.
};

// The process lock. It is created during the library's static initialisation
// (or earlier, by the first call from another static initialiser) and closed
// when the library is unloaded, after every static object whose construction
// completed after that first call (a static initialiser that takes the lock
// may use it in its destructor too). Reaching it takes no runtime lock and
// no thread-safe static guard, so loading and unloading a module that links
// the library leaves no handle of the runtime's thread library behind.
oxMutex& GetProcessLock() noexcept;

}  // namespace misc

#endif  // MISC_SYNC_OXMUTEX_H_
