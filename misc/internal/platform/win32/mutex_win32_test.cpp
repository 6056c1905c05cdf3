// The Win32 process mutex when its system calls fail, provoked through the
// table of mutex_calls_win32.h: what oxMutex then promises (the lock failure
// exception, nothing owned, no handle left open), and WAIT_ABANDONED reported
// by every way of locking.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <thread>

#include "misc/exceptions/oxException.h"
#include "misc/internal/platform/mutex.h"
#include "misc/internal/platform/win32/mutex_calls_win32.h"
#include "misc/sync/oxMutex.h"
#include "tests/support/expect_throw.h"

namespace misc::platform {
namespace {

// The real calls, saved before a test replaces any, and what went through the
// counting wrappers below.
MutexCalls gReal;
struct Counts {
  int creates = 0;   // Mutexes made.
  int closes = 0;    // CloseHandle on one of them.
  int releases = 0;  // ReleaseMutex, successful or not.
} gCounts;

class MutexCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReal = GetMutexCalls();
    gCounts = Counts{};
    MutexCalls& calls = GetMutexCalls();
    calls.create = [](LPSECURITY_ATTRIBUTES a, BOOL owned, LPCWSTR name) -> HANDLE {
      HANDLE mutex = gReal.create(a, owned, name);
      if (mutex != nullptr) ++gCounts.creates;
      return mutex;
    };
    calls.close = [](HANDLE h) -> BOOL {
      ++gCounts.closes;
      return gReal.close(h);
    };
    calls.release = [](HANDLE h) -> BOOL {
      ++gCounts.releases;
      return gReal.release(h);
    };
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

TEST_F(MutexCallsTest, AMutexTheSystemRefusedToMakeThrowsOnEveryLock) {
  GetMutexCalls().create = [](LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR) -> HANDLE {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  };
  {
    oxMutex mutex;
    ExpectLockFailure([&] { mutex.Lock(); });
    ExpectLockFailure([&] { static_cast<void>(mutex.try_lock()); });
    mutex.Unlock();  // Changes nothing and reports nothing.
  }
  EXPECT_EQ(gCounts.closes, 0);  // No handle, so none to close.
  EXPECT_EQ(gCounts.releases, 0);
}

TEST_F(MutexCallsTest, EveryMutexMadeIsClosed) {
  { oxMutex mutex; }
  EXPECT_EQ(gCounts.creates, 1);
  EXPECT_EQ(gCounts.closes, 1);
}

TEST_F(MutexCallsTest, AFailedWaitThrowsAndLeavesTheMutexUsable) {
  oxMutex mutex;
  GetMutexCalls().wait = [](HANDLE, DWORD) -> DWORD {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  };
  ExpectLockFailure([&] { mutex.Lock(); });
  ExpectLockFailure([&] { static_cast<void>(mutex.try_lock()); });
  EXPECT_EQ(gCounts.releases, 0);  // Nothing was taken, so nothing is given back.
  GetMutexCalls().wait = gReal.wait;
  EXPECT_TRUE(FreeForAnotherThread(mutex));
  mutex.Lock();
  EXPECT_FALSE(FreeForAnotherThread(mutex));
  mutex.Unlock();
  EXPECT_TRUE(FreeForAnotherThread(mutex));
}

TEST_F(MutexCallsTest, AnAbandonedWaitIsReleasedAndReportedByEveryLock) {
  // The system hands the mutex over with WAIT_ABANDONED: the caller owns it.
  GetMutexCalls().wait = [](HANDLE h, DWORD timeout) -> DWORD {
    const DWORD result = gReal.wait(h, timeout);
    return result == WAIT_OBJECT_0 ? WAIT_ABANDONED : result;
  };
  oxMutex mutex;
  ExpectLockFailure([&] { mutex.Lock(); });
  EXPECT_EQ(gCounts.releases, 1);
  ExpectLockFailure([&] { static_cast<void>(mutex.try_lock()); });
  EXPECT_EQ(gCounts.releases, 2);
  GetMutexCalls().wait = gReal.wait;
  EXPECT_TRUE(FreeForAnotherThread(mutex));  // Neither hold was kept.
}

TEST_F(MutexCallsTest, AFailedReleaseIsNotReported) {
  oxMutex mutex;
  mutex.Lock();
  GetMutexCalls().release = [](HANDLE) -> BOOL {
    ++gCounts.releases;
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  };
  mutex.Unlock();  // Refused by the system: the hold stays, nothing is thrown.
  EXPECT_EQ(gCounts.releases, 1);
  GetMutexCalls().release = gReal.release;
  EXPECT_FALSE(FreeForAnotherThread(mutex));
  mutex.Unlock();
  EXPECT_TRUE(FreeForAnotherThread(mutex));
}

}  // namespace
}  // namespace misc::platform
