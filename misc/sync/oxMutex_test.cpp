#include "misc/sync/oxMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "misc/exceptions/oxException.h"
#include "misc/internal/platform/mutex.h"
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

// Where the system cannot see an owner's end (qemu-user lacks the robust-futex
// call), a lock whose owner ended waits for ever: those tests are skipped.
#define MISC_SKIP_UNLESS_ABANDONMENT_IS_SEEN()                                        \
  if (!platform::MutexDetectsAbandonment())                                           \
  GTEST_SKIP() << "this system does not report a mutex whose owner ended (no robust " \
                  "mutexes, or an emulator without the set_robust_list call), so a "  \
                  "lock of an abandoned mutex would wait for ever"

TEST(oxMutex, AbandonedOwnerMakesTheNextLockThrowOnce) {
  MISC_SKIP_UNLESS_ABANDONMENT_IS_SEEN();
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
  MISC_SKIP_UNLESS_ABANDONMENT_IS_SEEN();
  oxMutex mutex;
  std::thread([&mutex] { mutex.Lock(); }).join();  // Abandoned.
  EXPECT_TRUE(test::CatchThrown<oxException>([&] { oxScopedLock lock(mutex); }));
  Contender other(mutex);
  other.Join();
  EXPECT_TRUE(other.Acquired());
}

TEST(oxMutex, WorksWithTheStandardLockHolders) {
  oxMutex mutex;
  oxMutex other;
  std::unique_ptr<Contender> contender;
  {
    std::lock_guard<oxMutex> guard(mutex);
    std::unique_lock<oxMutex> again(mutex);  // Recursive through lock() too.
    contender = std::make_unique<Contender>(mutex);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(contender->Acquired());
    again.unlock();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(contender->Acquired());  // The guard still holds it.
  }
  contender->Join();
  EXPECT_TRUE(contender->Acquired());

  std::unique_ptr<Contender> first;
  std::unique_ptr<Contender> second;
  {
    std::scoped_lock both(mutex, other);  // std::lock's try_lock() path.
    first = std::make_unique<Contender>(mutex);
    second = std::make_unique<Contender>(other);
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(first->Acquired());
    EXPECT_FALSE(second->Acquired());
  }
  first->Join();
  second->Join();
  EXPECT_TRUE(first->Acquired());
  EXPECT_TRUE(second->Acquired());
}

TEST(oxMutex, TryLockTakesAFreeOrOwnMutexAndRefusesAnotherOwners) {
  oxMutex mutex;
  ASSERT_TRUE(mutex.try_lock());
  ASSERT_TRUE(mutex.try_lock());  // The owner may take it again.
  bool takenElsewhere = true;
  std::thread([&] { takenElsewhere = mutex.try_lock(); }).join();
  EXPECT_FALSE(takenElsewhere);
  mutex.unlock();
  std::thread([&] { takenElsewhere = mutex.try_lock(); }).join();
  EXPECT_FALSE(takenElsewhere);  // One hold is left.
  mutex.unlock();
  Contender other(mutex);
  other.Join();
  EXPECT_TRUE(other.Acquired());
}

TEST(oxMutex, AbandonmentThrowsThroughEveryWayOfLocking) {
  MISC_SKIP_UNLESS_ABANDONMENT_IS_SEEN();
  struct Way {
    const char* name;
    void (*take)(oxMutex&);
  };
  const Way ways[] = {
      {"lock()", [](oxMutex& m) { m.lock(); }},
      {"try_lock()", [](oxMutex& m) { static_cast<void>(m.try_lock()); }},
      {"std::lock_guard", [](oxMutex& m) { std::lock_guard<oxMutex> guard(m); }},
      {"std::scoped_lock of two",
       [](oxMutex& m) {
         oxMutex free;
         std::scoped_lock both(free, m);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    oxMutex mutex;
    std::thread([&mutex] { mutex.Lock(); }).join();  // Ends without unlocking.
    const auto e = test::CatchThrown<oxException>([&] { way.take(mutex); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetErrorCode(), 0);
    EXPECT_EQ(e->GetErrorMessage().GetWideString(), L"Error! Mutex could not be locked");
    // Neither an owned nor a stuck mutex is left behind.
    Contender other(mutex);
    other.Join();
    EXPECT_TRUE(other.Acquired());
  }
}

// Another static initialiser may take the process lock, whichever of the
// library's and this file's initialisation runs first.
bool TakeProcessLockDuringStaticInitialisation() {
  try {
    oxScopedLock lock(GetProcessLock());
    return &GetProcessLock() == &GetProcessLock();
  } catch (const oxException&) {
    return false;
  }
}
const bool gProcessLockTakenDuringStaticInitialisation =
    TakeProcessLockDuringStaticInitialisation();

TEST(ProcessLock, CanBeTakenByAStaticInitialiser) {
  EXPECT_TRUE(gProcessLockTakenDuringStaticInitialisation);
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
