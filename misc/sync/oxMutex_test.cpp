#include "misc/sync/oxMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "misc/exceptions/oxException.h"
#include "tests/support/expect_throw.h"

namespace misc {
namespace {

using std::chrono_literals::operator""ms;

// Starts a thread that takes `mutex` and records when it holds it; the thread
// releases it again before it ends.
class Contender {
 public:
  explicit Contender(oxMutex& mutex)
      : mThread([this, &mutex] {
          mutex.Lock();
          mAcquired = true;
          mutex.Unlock();
        }) {}
  ~Contender() {
    if (mThread.joinable()) mThread.join();
  }
  // True once the thread held the mutex. A false answer after a pause shows
  // that it was kept waiting (a slow start reads false too, never the reverse).
  bool Acquired() const { return mAcquired; }
  void Join() { mThread.join(); }

 private:
  std::atomic<bool> mAcquired{false};
  std::thread mThread;
};

TEST(oxMutex, SecondThreadWaitsForTheMatchingUnlock) {
  oxMutex mutex;
  mutex.Lock();
  mutex.Lock();  // The owner may lock again...
  Contender other(mutex);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(other.Acquired());
  mutex.Unlock();  // ...and must unlock as often.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(other.Acquired());
  mutex.Unlock();
  other.Join();
  EXPECT_TRUE(other.Acquired());
}

TEST(oxMutex, UnlockByANonOwnerIsIgnored) {
  oxMutex mutex;
  mutex.Lock();
  std::thread([&mutex] { mutex.Unlock(); }).join();
  Contender other(mutex);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(other.Acquired());  // The owner's hold is unchanged.
  mutex.Unlock();
  other.Join();
  EXPECT_TRUE(other.Acquired());
}

TEST(oxMutex, AbandonedOwnerMakesTheNextLockThrowOnce) {
  oxMutex mutex;
  std::thread([&mutex] { mutex.Lock(); }).join();  // Ends without unlocking.

  const auto e = test::CatchThrown<oxException>([&] { mutex.Lock(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetErrorCode(), 0);
  EXPECT_EQ(e->GetErrorMessage().GetWideString(), L"Error! Mutex could not be locked");
  EXPECT_TRUE(e->GetErrorHistory().empty());

  // The failed Lock() left nothing owned: another thread gets the mutex.
  Contender other(mutex);
  other.Join();
  EXPECT_TRUE(other.Acquired());
  mutex.Lock();
  mutex.Unlock();
}

TEST(oxScopedLock, ReleasesOnEveryWayOutOfTheScope) {
  oxMutex mutex;
  { oxScopedLock lock(mutex); }
  {
    Contender other(mutex);
    other.Join();
    EXPECT_TRUE(other.Acquired());
  }
  EXPECT_THROW(
      {
        oxScopedLock lock(mutex);
        throw std::runtime_error("leaves the scope");
      },
      std::runtime_error);
  Contender other(mutex);
  other.Join();
  EXPECT_TRUE(other.Acquired());
}

TEST(oxScopedLock, LockThatThrowsLeavesNoScopedLock) {
  oxMutex mutex;
  std::thread([&mutex] { mutex.Lock(); }).join();  // Abandoned.
  EXPECT_TRUE(test::CatchThrown<oxException>([&] { oxScopedLock lock(mutex); }));
  Contender other(mutex);
  other.Join();
  EXPECT_TRUE(other.Acquired());
}

TEST(ProcessLock, IsOneRecursiveMutexForTheWholeProcess) {
  oxMutex& lock = GetProcessLock();
  EXPECT_EQ(&lock, &GetProcessLock());
  std::unique_ptr<Contender> other;
  {
    oxScopedLock outer(lock);
    oxScopedLock inner(GetProcessLock());
    other = std::make_unique<Contender>(lock);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(other->Acquired());
  }
  other->Join();
  EXPECT_TRUE(other->Acquired());
}

TEST(ProcessLock, GuardsAPlainCounter) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  long counter = 0;  // Deliberately not atomic: the lock alone keeps it right.
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      --waiting;  // Start together, so the updates overlap.
      while (waiting.load() > 0) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        oxScopedLock lock(GetProcessLock());
        const long seen = counter;
        if (i % 2 == 0) {
          oxScopedLock again(GetProcessLock());  // Recursive: still one owner.
          counter = seen + 1;
        } else {
          std::this_thread::yield();  // Invite another thread into a lost update.
          counter = seen + 1;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

}  // namespace
}  // namespace misc
