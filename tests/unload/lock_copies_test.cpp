// Each copy of the library, in each DLL or shared object that links it, has
// a process lock of its own; a module that exports its lock lets another
// take that one instead. Two modules built from lock_module.cpp show both.
// No wait is timed: a lock found taken or free by a try from a second thread
// proves which lock it is, and a try never blocks, so a wrong answer fails
// the test instead of hanging it.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "unload_host.h"

namespace {

struct LockModule {
  explicit LockModule(const char* file) {
    std::string error;
    handle = misc::test::LoadModule(file, error);
    EXPECT_NE(handle, nullptr) << file << ": " << error;
    if (handle == nullptr) return;
    lock = reinterpret_cast<void* (*)()>(misc::test::FindFunction(handle, "misc_lock_module_lock"));
    hold = reinterpret_cast<void (*)()>(misc::test::FindFunction(handle, "misc_lock_module_hold"));
    release =
        reinterpret_cast<void (*)()>(misc::test::FindFunction(handle, "misc_lock_module_release"));
    tryLock =
        reinterpret_cast<int (*)(void*)>(misc::test::FindFunction(handle, "misc_lock_module_try"));
  }
  ~LockModule() {
    if (handle != nullptr) {
      EXPECT_TRUE(misc::test::UnloadModule(handle));
    }
  }
  LockModule(const LockModule&) = delete;
  LockModule& operator=(const LockModule&) = delete;

  bool Ready() const { return lock && hold && release && tryLock; }

  void* handle = nullptr;
  void* (*lock)() = nullptr;
  void (*hold)() = nullptr;
  void (*release)() = nullptr;
  int (*tryLock)(void*) = nullptr;
};

// What `tryLock(target)` answers on a thread of its own.
int TryOnAnotherThread(const LockModule& module, void* target) {
  int result = -2;
  std::thread([&] { result = module.tryLock(target); }).join();
  return result;
}

TEST(ProcessLockCopies, EachCopyOfTheLibraryHasItsOwn) {
  LockModule first(MISC_LOCK_MODULE_A);
  LockModule second(MISC_LOCK_MODULE_B);
  ASSERT_TRUE(first.Ready() && second.Ready());
  EXPECT_NE(first.lock(), second.lock());

  first.hold();  // This thread now holds the first module's lock.
  // Another thread finds that lock taken, and the second module's free: it
  // takes the second module's while this thread holds the first's.
  EXPECT_EQ(TryOnAnotherThread(first, nullptr), 0);
  EXPECT_EQ(TryOnAnotherThread(second, nullptr), 1);
  first.release();
  EXPECT_EQ(TryOnAnotherThread(first, nullptr), 1);
}

TEST(ProcessLockCopies, ModulesShareOneThroughTheFunctionThatExportsIt) {
  LockModule first(MISC_LOCK_MODULE_A);
  LockModule second(MISC_LOCK_MODULE_B);
  ASSERT_TRUE(first.Ready() && second.Ready());
  void* const shared = first.lock();

  first.hold();
  // The second module, taking the lock the first exports, finds it held.
  EXPECT_EQ(TryOnAnotherThread(second, shared), 0);
  first.release();
  EXPECT_EQ(TryOnAnotherThread(second, shared), 1);
}

}  // namespace
