// The POSIX process mutex when its system calls fail, provoked through the
// table of mutex_calls_posix.h: what oxMutex then promises (the lock failure
// exception, nothing owned, nothing leaked) and what the platform layer does
// with an owner's end (EOWNERDEAD), which a test can report even where the
// system cannot see one.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "misc/exceptions/oxException.h"
#include "misc/internal/platform/mutex.h"
#include "misc/internal/platform/posix/mutex_calls_posix.h"
#include "misc/sync/oxMutex.h"
#include "tests/support/expect_throw.h"

namespace misc::platform {
namespace {

// The real calls, saved before a test replaces any, and what went through the
// counting wrappers below.
MutexCalls gReal;
struct Counts {
  int attrInits = 0;     // Successful pthread_mutexattr_init.
  int attrDestroys = 0;  // pthread_mutexattr_destroy.
  int inits = 0;         // Successful pthread_mutex_init.
  int destroys = 0;      // pthread_mutex_destroy.
  int consistent = 0;    // pthread_mutex_consistent.
  int unlocks = 0;       // pthread_mutex_unlock, successful or not.
} gCounts;

class MutexCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReal = GetMutexCalls();
    gCounts = Counts{};
    MutexCalls& calls = GetMutexCalls();
    calls.attrInit = [](pthread_mutexattr_t* a) noexcept {
      const int result = gReal.attrInit(a);
      if (result == 0) ++gCounts.attrInits;
      return result;
    };
    calls.attrDestroy = [](pthread_mutexattr_t* a) noexcept {
      ++gCounts.attrDestroys;
      return gReal.attrDestroy(a);
    };
    calls.init = [](pthread_mutex_t* m, const pthread_mutexattr_t* a) noexcept {
      const int result = gReal.init(m, a);
      if (result == 0) ++gCounts.inits;
      return result;
    };
    calls.destroy = [](pthread_mutex_t* m) noexcept {
      ++gCounts.destroys;
      return gReal.destroy(m);
    };
    calls.unlock = [](pthread_mutex_t* m) noexcept {
      ++gCounts.unlocks;
      return gReal.unlock(m);
    };
    if (gReal.consistent != nullptr) {
      calls.consistent = [](pthread_mutex_t* m) noexcept {
        ++gCounts.consistent;
        return gReal.consistent(m);
      };
    }
  }
  void TearDown() override { GetMutexCalls() = gReal; }
};

// Whether another thread can take `mutex` now (and give it back).
bool FreeForAnotherThread(oxMutex& mutex) {
  bool taken = false;
  std::thread([&] {
    taken = mutex.try_lock();
    if (taken) mutex.unlock();
  }).join();
  return taken;
}

void ExpectLockFailure(const std::function<void()>& take) {
  const auto e = test::CatchThrown<oxException>(take);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetErrorCode(), 0);
  EXPECT_EQ(e->GetErrorMessage().GetWideString(), L"Error! Mutex could not be locked");
}

TEST_F(MutexCallsTest, AMutexTheSystemRefusedToMakeThrowsOnEveryLockAndLeaksNothing) {
  struct Case {
    const char* call;
    bool (*refuse)(MutexCalls&);  // False where this system makes no such call.
  };
  const Case cases[] = {
      {"pthread_mutexattr_init",
       [](MutexCalls& c) {
         c.attrInit = [](pthread_mutexattr_t*) noexcept { return ENOMEM; };
         return true;
       }},
      {"pthread_mutexattr_settype",
       [](MutexCalls& c) {
         c.attrSetType = [](pthread_mutexattr_t*, int) noexcept { return EINVAL; };
         return true;
       }},
      {"pthread_mutexattr_setrobust",
       [](MutexCalls& c) {
         if (c.attrSetRobust == nullptr) return false;
         c.attrSetRobust = [](pthread_mutexattr_t*, int) noexcept { return ENOTSUP; };
         return true;
       }},
      {"pthread_mutex_init",
       [](MutexCalls& c) {
         c.init = [](pthread_mutex_t*, const pthread_mutexattr_t*) noexcept { return EAGAIN; };
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const MutexCalls counting = GetMutexCalls();
    if (!c.refuse(GetMutexCalls())) continue;
    {
      oxMutex mutex;
      GetMutexCalls() = counting;  // Only the making fails.
      ExpectLockFailure([&] { mutex.Lock(); });
      ExpectLockFailure([&] { static_cast<void>(mutex.try_lock()); });
      mutex.Unlock();  // Changes nothing and reports nothing.
    }
    // Every attribute object made was destroyed, and no mutex was left
    // initialised (the memory itself is checked by the leak checker).
    EXPECT_EQ(gCounts.attrDestroys, gCounts.attrInits);
    EXPECT_EQ(gCounts.destroys, gCounts.inits);
    EXPECT_EQ(gCounts.inits, 0);
    gCounts = Counts{};
  }
  // The counting itself sees a mutex made and closed.
  { oxMutex mutex; }
  EXPECT_EQ(gCounts.attrInits, 1);
  EXPECT_EQ(gCounts.attrDestroys, 1);
  EXPECT_EQ(gCounts.inits, 1);
  EXPECT_EQ(gCounts.destroys, 1);
}

TEST_F(MutexCallsTest, AFailedLockThrowsAndLeavesTheMutexUsable) {
  oxMutex mutex;
  GetMutexCalls().lock = [](pthread_mutex_t*) noexcept { return EAGAIN; };  // Too many holds.
  GetMutexCalls().tryLock = [](pthread_mutex_t*) noexcept { return EINVAL; };
  ExpectLockFailure([&] { mutex.Lock(); });
  ExpectLockFailure([&] { static_cast<void>(mutex.try_lock()); });
  EXPECT_EQ(gCounts.unlocks, 0);  // Nothing was taken, so nothing is given back.
  GetMutexCalls().lock = gReal.lock;
  GetMutexCalls().tryLock = gReal.tryLock;
  EXPECT_TRUE(FreeForAnotherThread(mutex));
  mutex.Lock();
  EXPECT_FALSE(FreeForAnotherThread(mutex));
  mutex.Unlock();
  EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST_F(MutexCallsTest, AnOwnersEndIsMadeConsistentReleasedAndReportedByEveryLock) {
  if (gReal.consistent == nullptr) GTEST_SKIP() << "this system's process mutex is not robust";
  // The system hands the mutex over with EOWNERDEAD: the caller owns it.
  GetMutexCalls().lock = [](pthread_mutex_t* m) noexcept {
    const int result = gReal.lock(m);
    return result == 0 ? EOWNERDEAD : result;
  };
  GetMutexCalls().tryLock = [](pthread_mutex_t* m) noexcept {
    const int result = gReal.tryLock(m);
    return result == 0 ? EOWNERDEAD : result;
  };
  oxMutex mutex;
  ExpectLockFailure([&] { mutex.Lock(); });
  EXPECT_EQ(gCounts.consistent, 1);
  EXPECT_EQ(gCounts.unlocks, 1);
  ExpectLockFailure([&] { static_cast<void>(mutex.try_lock()); });
  EXPECT_EQ(gCounts.consistent, 2);
  EXPECT_EQ(gCounts.unlocks, 2);
  GetMutexCalls() = gReal;
  EXPECT_TRUE(FreeForAnotherThread(mutex));  // Neither hold was kept.
}

TEST_F(MutexCallsTest, FailuresOfUnlockAndDestroyAreNotReported) {
  GetMutexCalls().unlock = [](pthread_mutex_t*) noexcept { return EPERM; };
  GetMutexCalls().destroy = [](pthread_mutex_t*) noexcept {
    ++gCounts.destroys;
    return EBUSY;
  };
  {
    oxMutex mutex;
    mutex.Lock();
    mutex.Unlock();  // Refused by the system: the hold stays, nothing is thrown.
    GetMutexCalls().unlock = gReal.unlock;
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    mutex.Unlock();
  }  // The destructor's failed destroy is not reported; the memory still goes.
  EXPECT_EQ(gCounts.destroys, 1);
}

}  // namespace
}  // namespace misc::platform
