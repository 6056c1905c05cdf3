#include "misc/sync/oxSharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace misc {
namespace {

// Counts its destructions, so tests see when and how often the object goes.
struct Tracked {
  explicit Tracked(std::atomic<int>& destroyed) : mDestroyed(&destroyed) {}
  virtual ~Tracked() { ++*mDestroyed; }
  std::atomic<int>* mDestroyed;
};

struct DerivedTracked : Tracked {
  using Tracked::Tracked;
};

TEST(oxSharedPtr, EmptyHandlesHoldNothing) {
  const oxSharedPtr<Tracked> empty;
  const oxSharedPtr<Tracked> fromNull(nullptr);
  for (const auto* handle : {&empty, &fromNull}) {
    EXPECT_EQ(handle->Get(), nullptr);
    EXPECT_FALSE(*handle);
    EXPECT_EQ(handle->GetCount(), 0u);
    oxSharedPtr<Tracked> copy(*handle);  // Copying, disowning and destroying do nothing.
    copy.Disown();
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(copy.GetCount(), 0u);
  }
  const oxSharedPtr<DerivedTracked> emptyDerived;
  const oxSharedPtr<Tracked> base(emptyDerived);  // Through the converting constructor.
  EXPECT_EQ(base.Get(), nullptr);
  EXPECT_EQ(base.GetCount(), 0u);
}

TEST(oxSharedPtr, LastReleaseDestroysTheObjectOnce) {
  std::atomic<int> destroyed{0};
  auto* object = new Tracked(destroyed);
  auto first = std::make_unique<oxSharedPtr<Tracked>>(object);
  EXPECT_EQ(first->Get(), object);
  EXPECT_EQ(first->GetCount(), 1u);
  {
    oxSharedPtr<Tracked> second(*first);
    oxSharedPtr<Tracked> third(second);
    EXPECT_EQ(third.GetCount(), 3u);
    EXPECT_EQ(third.Get(), object);
    first.reset();
    EXPECT_EQ(second.GetCount(), 2u);
  }  // Here the last two go, the object with them.
  EXPECT_EQ(destroyed, 1);
}

TEST(oxSharedPtr, DisownLeavesTheObjectAlive) {
  std::atomic<int> destroyed{0};
  Tracked object(destroyed);
  {
    oxSharedPtr<Tracked> handle(&object);
    oxSharedPtr<Tracked> copy(handle);
    copy.Disown();
    EXPECT_EQ(handle.GetCount(), 2u);
  }
  EXPECT_EQ(destroyed, 0);
}

TEST(oxSharedPtr, AssignmentAndMoveKeepTheCountRight) {
  std::atomic<int> destroyedA{0};
  std::atomic<int> destroyedB{0};
  oxSharedPtr<Tracked> a(new Tracked(destroyedA));
  oxSharedPtr<Tracked> b(new Tracked(destroyedB));

  oxSharedPtr<Tracked> c(a);
  const oxSharedPtr<Tracked>& same = c;
  c = same;  // Self-assignment changes nothing.
  EXPECT_EQ(a.GetCount(), 2u);
  c = b;  // Moves c's hold from a's block to b's.
  EXPECT_EQ(a.GetCount(), 1u);
  EXPECT_EQ(b.GetCount(), 2u);

  oxSharedPtr<Tracked> moved(std::move(c));
  EXPECT_FALSE(c);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty.
  EXPECT_EQ(c.GetCount(), 0u);
  EXPECT_EQ(b.GetCount(), 2u);

  a = std::move(moved);  // Releases a's object, the last hold of it.
  EXPECT_EQ(destroyedA, 1);
  EXPECT_EQ(a.GetCount(), 2u);
  a = oxSharedPtr<Tracked>();
  b = oxSharedPtr<Tracked>();
  EXPECT_EQ(destroyedB, 1);
}

TEST(oxSharedPtr, BaseHandleSharesTheBlockAndDestroysTheWhole) {
  std::atomic<int> destroyed{0};
  oxSharedPtr<DerivedTracked> derived(new DerivedTracked(destroyed));
  {
    oxSharedPtr<Tracked> base(derived);
    EXPECT_EQ(base.Get(), derived.Get());
    EXPECT_EQ(derived.GetCount(), 2u);
    derived = oxSharedPtr<DerivedTracked>();
  }
  EXPECT_EQ(destroyed, 1);
}

// Holds threads at a line until all have reached it, so their work overlaps.
class StartLine {
 public:
  explicit StartLine(int threads) : mWaiting(threads) {}
  void Arrive() {
    --mWaiting;
    while (mWaiting.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> mWaiting;
};

constexpr int kThreads = 8;

TEST(oxSharedPtr, ThreadsCopyingOneBlockKeepTheCount) {
  std::atomic<int> destroyed{0};
  oxSharedPtr<Tracked> root(new Tracked(destroyed));
  constexpr int kRounds = 10000;
  StartLine start(kThreads);
  std::atomic<bool> countTooLow{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.Arrive();
      for (int i = 0; i < kRounds; ++i) {
        oxSharedPtr<Tracked> a(root);
        oxSharedPtr<Tracked> b(a);
        b = a;
        oxSharedPtr<Tracked> c(std::move(b));
        oxSharedPtr<Tracked> d;
        d = c;
        if (d.GetCount() < 3) countTooLow = true;  // root, a, c and d hold it.
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(countTooLow);
  EXPECT_EQ(root.GetCount(), 1u);
  EXPECT_EQ(destroyed, 0);
  root = oxSharedPtr<Tracked>();
  EXPECT_EQ(destroyed, 1);
}

TEST(oxSharedPtr, ThreadsReleasingTheLastHandlesDestroyTheObjectOnce) {
  // Each round hands every thread a handle and drops the creator's own, so
  // the threads race for the last release: exactly one of them destroys the
  // object, and only after every other handle is gone.
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> destroyed{0};
    std::atomic<int> released{0};
    std::atomic<bool> destroyedEarly{false};
    StartLine start(kThreads);  // Outlives the threads, which wait at it.
    std::vector<std::thread> threads;
    {
      oxSharedPtr<Tracked> creator(new Tracked(destroyed));
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, handle = creator]() mutable {
          start.Arrive();
          oxSharedPtr<Tracked> copy(handle);
          handle = oxSharedPtr<Tracked>();
          if (destroyed != 0) destroyedEarly = true;  // This thread still holds a copy.
          ++released;
        });
      }
    }  // The creator's handle goes here, perhaps before the threads start.
    for (auto& thread : threads) thread.join();
    ASSERT_FALSE(destroyedEarly) << "round " << round;
    ASSERT_EQ(released, kThreads);
    ASSERT_EQ(destroyed, 1) << "round " << round;
  }
}

}  // namespace
}  // namespace misc
