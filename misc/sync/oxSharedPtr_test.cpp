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
    oxSharedPtr<Tracked> copy(*handle);  // Copying and destroying do nothing.
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(copy.GetCount(), 0u);
  }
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
  c = c;  // Self-assignment changes nothing.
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

TEST(oxSharedPtr, ThreadsCopyingOneBlockKeepTheCount) {
  std::atomic<int> destroyed{0};
  oxSharedPtr<Tracked> root(new Tracked(destroyed));
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&root] {
      for (int i = 0; i < kRounds; ++i) {
        oxSharedPtr<Tracked> a(root);
        oxSharedPtr<Tracked> b(a);
        b = a;
        oxSharedPtr<Tracked> c(std::move(b));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(root.GetCount(), 1u);
  EXPECT_EQ(destroyed, 0);
  root = oxSharedPtr<Tracked>();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace misc
