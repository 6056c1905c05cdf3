#include "misc/sync/oxSharedPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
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

// Blocks are carved out of plain heap allocations. Between them the heap
// hands out allocations of every small size, so that the blocks' heap
// addresses fall at every offset from a cache line: each block must still
// start a line of its own (the lock word is atomic, and misplaced it would
// share the line), its whole width must be writable (AddressSanitizer sees an
// allocation too small) and its release must free what was allocated (the
// heap checks, and the sanitizer sees a wrong pointer).
TEST(oxSharedBlock, EachBlockStartsACacheLineOfItsOwn) {
  std::vector<oxSharedBlock*> blocks;
  std::vector<std::vector<char>> spacers;
  std::unordered_set<std::uintptr_t> offsetsOfTheHeap;
  for (std::size_t spacer = 1; spacer <= 128; ++spacer) {
    spacers.emplace_back(spacer);
    offsetsOfTheHeap.insert(reinterpret_cast<std::uintptr_t>(spacers.back().data()) % 64);
    oxSharedBlock* const block = new (std::nothrow) oxSharedBlock;
    ASSERT_NE(block, nullptr);
    SCOPED_TRACE("block after a spacer of " + std::to_string(spacer) + " bytes");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(block->mCount, 1u);
    EXPECT_TRUE(block->mOwnsObject);
    EXPECT_EQ(block->mLock.load(), 0);
    std::memset(static_cast<void*>(block), 0xA5, sizeof(oxSharedBlock));
    blocks.push_back(block);
  }
  // The placement was tried from more than one offset of the heap.
  EXPECT_GT(offsetsOfTheHeap.size(), 1u);
  // The nothrow form (a failed construction's, which no block has) frees the
  // same way.
  oxSharedBlock::operator delete(blocks.back(), std::nothrow);
  blocks.pop_back();
  for (oxSharedBlock* block : blocks) delete block;
  oxSharedBlock::operator delete(nullptr);  // As delete of a null block: nothing.
}

TEST(oxSharedPtr, EmptyHandlesHoldNothing) {
  const oxSharedPtr<Tracked> empty;
  const oxSharedPtr<Tracked> fromNull(nullptr);
  const oxSharedPtr<Tracked> fromNullObject(static_cast<Tracked*>(nullptr));  // Allocates no block.
  for (const auto* handle : {&empty, &fromNull, &fromNullObject}) {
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
    EXPECT_EQ(third.use_count(), 3L);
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

TEST(oxSharedPtr, ComparesAndHashesByObjectLikeTheStandardPointer) {
  std::atomic<int> destroyed{0};
  const oxSharedPtr<DerivedTracked> derived(new DerivedTracked(destroyed));
  const oxSharedPtr<Tracked> a(derived);  // Same object through a base handle.
  const oxSharedPtr<Tracked> other(new Tracked(destroyed));
  const oxSharedPtr<Tracked> empty = nullptr;
  const oxSharedPtr<Tracked> alsoEmpty;

  EXPECT_TRUE(a == derived && derived == a);
  EXPECT_FALSE(a != derived);
  EXPECT_TRUE(a != other && other != derived);
  EXPECT_FALSE(a == other);
  EXPECT_TRUE(empty == alsoEmpty);
  EXPECT_TRUE(empty == nullptr && nullptr == empty);
  EXPECT_FALSE(empty != nullptr || nullptr != empty);
  EXPECT_TRUE(a != nullptr && nullptr != a);
  EXPECT_FALSE(a == nullptr || nullptr == a);

  const std::hash<oxSharedPtr<Tracked>> hash;
  EXPECT_EQ(hash(a), std::hash<Tracked*>()(derived.Get()));
  EXPECT_EQ(hash(empty), std::hash<Tracked*>()(nullptr));
  std::unordered_set<oxSharedPtr<Tracked>> set{a, oxSharedPtr<Tracked>(derived), other, empty};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.count(a), 1u);
  EXPECT_EQ(derived.GetCount(), 3u);  // derived, a and the set's one copy.
}

TEST(oxSharedPtr, MakeSharedBuildsTheObjectInAHandleOfItsOwn) {
  std::atomic<int> destroyed{0};
  {
    oxSharedPtr<Tracked> made = MakeShared<DerivedTracked>(destroyed);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<DerivedTracked*>(made.Get()), nullptr);
    EXPECT_EQ(made.GetCount(), 1u);
    const auto text = MakeShared<std::string>(std::size_t{3}, 'x');  // Arguments pass through.
    EXPECT_EQ(*text, "xxx");
  }
  EXPECT_EQ(destroyed, 1);

  struct Refuses {
    explicit Refuses(int) { throw std::invalid_argument("refused"); }
  };
  EXPECT_THROW(MakeShared<Refuses>(1), std::invalid_argument);  // Nothing leaks (ASan).
}

TEST(oxSharedPtr, ResetReleasesTheHoldAndLeavesTheHandleEmpty) {
  std::atomic<int> destroyed{0};
  oxSharedPtr<Tracked> a(new Tracked(destroyed));
  oxSharedPtr<Tracked> b(a);
  b.reset();
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(b.GetCount(), 0u);
  EXPECT_EQ(a.GetCount(), 1u);
  EXPECT_EQ(destroyed, 0);
  b.reset();  // An empty handle stays empty.
  a.reset();
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(destroyed, 1);
}

// A node of a singly linked list whose links are shared handles: the handle
// being changed can be owned by the object it releases.
struct Node : Tracked {
  Node(std::atomic<int>& destroyed, int value) : Tracked(destroyed), mValue(value) {}
  // Drops the node's hold of itself: the node is destroyed while this runs,
  // together with the very handle that reset() is working on.
  void DropSelf() { mSelf.reset(); }

  int mValue;
  oxSharedPtr<Node> mNext;
  oxSharedPtr<Node> mSelf;
};

oxSharedPtr<Node> MakeList(std::atomic<int>& destroyed, int length) {
  oxSharedPtr<Node> head;
  for (int value = length; value > 0; --value) {
    oxSharedPtr<Node> node(new Node(destroyed, value));
    node->mNext = std::move(head);
    head = std::move(node);
  }
  return head;
}

TEST(oxSharedPtr, AssignmentFromAHandleOwnedByTheReleasedObject) {
  // Each step releases the node that owns the source handle, by copy and by
  // move: the new hold must be taken before the old object goes.
  struct Step {
    const char* name;
    void (*advance)(oxSharedPtr<Node>&);
  };
  const Step steps[] = {
      {"p = p->mNext", [](oxSharedPtr<Node>& p) { p = p->mNext; }},
      {"p = std::move(p->mNext)", [](oxSharedPtr<Node>& p) { p = std::move(p->mNext); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::atomic<int> destroyed{0};
    oxSharedPtr<Node> p = MakeList(destroyed, 4);
    for (int expected = 1; expected <= 3; ++expected) {
      ASSERT_EQ(p->mValue, expected);
      step.advance(p);
      EXPECT_EQ(destroyed, expected);  // Exactly the node left behind.
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p.GetCount(), 1u);  // Only p holds the new head.
    }
    EXPECT_EQ(p->mValue, 4);
    step.advance(p);  // The last node's link is empty.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(destroyed, 4);
  }
}

TEST(oxSharedPtr, SelfAssignmentKeepsTheHold) {
  std::atomic<int> destroyed{0};
  oxSharedPtr<Tracked> p(new Tracked(destroyed));
  Tracked* const object = p.Get();
  oxSharedPtr<Tracked>& same = p;
  p = same;
  EXPECT_EQ(p.Get(), object);
  EXPECT_EQ(p.GetCount(), 1u);
  p = std::move(same);
  EXPECT_EQ(p.Get(), object);
  EXPECT_EQ(p.GetCount(), 1u);
  EXPECT_EQ(destroyed, 0);
}

TEST(oxSharedPtr, ResetFromInsideTheObject) {
  std::atomic<int> destroyed{0};
  Node* node = new Node(destroyed, 1);
  node->mSelf = oxSharedPtr<Node>(node);  // The node's own handle is its last.
  node->mNext = MakeList(destroyed, 2);
  node->DropSelf();
  EXPECT_EQ(destroyed, 3);  // The node, and with it the list it held.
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

TEST(oxSharedPtr, DisownWhileOtherThreadsCopyAndReleaseTheBlock) {
  // Every thread disowns through its own handle at the same moment as the
  // others, then copies and releases handles of the block while the others
  // disown again. Under ThreadSanitizer an unlocked change of the ownership
  // flag shows as a race; everywhere, the object must outlive the block.
  constexpr int kRounds = 50;
  constexpr int kCopies = 200;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> destroyed{0};
    Tracked object(destroyed);
    StartLine start(kThreads);
    std::vector<std::thread> threads;
    {
      oxSharedPtr<Tracked> creator(&object);
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&start, handle = creator]() mutable {
          start.Arrive();
          handle.Disown();
          for (int i = 0; i < kCopies; ++i) {
            oxSharedPtr<Tracked> copy(handle);
            if (i % 16 == 0) copy.Disown();
          }
          handle.reset();
        });
      }
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(destroyed, 0) << "round " << round;  // The last release left it alone.
  }
}

}  // namespace
}  // namespace misc
