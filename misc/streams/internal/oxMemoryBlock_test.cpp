#include "misc/streams/internal/oxMemoryBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "tests/support/failing_allocator.h"

namespace misc::internal {
namespace {

constexpr std::uint64_t kPaged = kPagedBlockSize;

// A byte pattern that differs from one offset to the next and from zero.
std::uint8_t PatternAt(std::uint64_t i) { return static_cast<std::uint8_t>(i * 131 + 7); }

void Fill(std::uint8_t* block, std::uint64_t size) {
  for (std::uint64_t i = 0; i < size; ++i) block[i] = PatternAt(i);
}

// The offset of the first byte of [0, size) that does not hold the pattern,
// or `size` when all do.
std::uint64_t FirstMismatch(const std::uint8_t* block, std::uint64_t size) {
  for (std::uint64_t i = 0; i < size; ++i) {
    if (block[i] != PatternAt(i)) return i;
  }
  return size;
}

// Enlargements inside the heap, across into pages, inside one page, across
// pages, far across, and of a block whose data is only partly kept.
const struct Enlargement {
  std::uint64_t oldSize, keep, newSize;
} kEnlargements[] = {
    {1, 1, 2},
    {100, 60, 5000},
    {kPaged - 1, kPaged - 1, kPaged},
    {kPaged - 1, 10, 3 * kPaged + 5},
    {kPaged, kPaged, kPaged + 1},
    {kPaged + 1, kPaged + 1, kPaged + 100},
    {kPaged + 100, kPaged, 20 * kPaged},
    {20 * kPaged, 20 * kPaged, 300 * kPaged + 3},
};

TEST(oxMemoryBlock, EnlargingKeepsTheKeptBytesAndAlignment) {
  for (const Enlargement& g : kEnlargements) {
    SCOPED_TRACE(::testing::Message() << g.oldSize << " -> " << g.newSize);
    Block block = AllocateBlock(g.oldSize);
    ASSERT_NE(block.bytes, nullptr);
    EXPECT_EQ(block.capacity, g.oldSize);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 64, 0u);
    Fill(block.bytes, g.oldSize);
    block = EnlargeBlock(block, g.keep, g.newSize);
    ASSERT_NE(block.bytes, nullptr);
    EXPECT_EQ(block.capacity, g.newSize);  // Exactly what was asked, whatever the pages hold.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 64, 0u);
    EXPECT_EQ(FirstMismatch(block.bytes, g.keep), g.keep);
    // Every byte of the new size is the caller's to write and read back.
    Fill(block.bytes, g.newSize);
    EXPECT_EQ(FirstMismatch(block.bytes, g.newSize), g.newSize);
    ReleaseBlock(block);
  }
}

TEST(oxMemoryBlock, RefusedRequestsLeaveTheBlockAsItWas) {
  const std::int64_t liveBefore = test::LiveAllocations();
  for (const Enlargement& g : kEnlargements) {
    SCOPED_TRACE(::testing::Message() << g.oldSize << " -> " << g.newSize);
    test::FailAllocationAfter(0);
    const Block refused = AllocateBlock(g.oldSize);
    EXPECT_EQ(refused.bytes, nullptr);
    EXPECT_EQ(refused.capacity, 0u);
    EXPECT_TRUE(test::AllocationFailureHappened());

    const Block block = AllocateBlock(g.oldSize);
    ASSERT_NE(block.bytes, nullptr);
    Fill(block.bytes, g.oldSize);
    test::FailAllocationAfter(0);
    const Block notGrown = EnlargeBlock(block, g.keep, g.newSize);
    EXPECT_EQ(notGrown.bytes, nullptr);
    EXPECT_EQ(notGrown.capacity, 0u);
    EXPECT_TRUE(test::AllocationFailureHappened());
    EXPECT_EQ(FirstMismatch(block.bytes, g.oldSize),
              g.oldSize);  // Every byte, not only those kept.

    const Block grown = EnlargeBlock(block, g.keep, g.newSize);
    ASSERT_NE(grown.bytes, nullptr);
    EXPECT_EQ(FirstMismatch(grown.bytes, g.keep), g.keep);
    ReleaseBlock(grown);
  }
  test::DisarmAllocationFailure();
  EXPECT_EQ(test::LiveAllocations(), liveBefore);  // Blocks count as allocations.
}

TEST(oxMemoryBlock, EnlargingNoBlockAllocatesOne) {
  for (const std::uint64_t size : {std::uint64_t{1}, kPaged - 1, kPaged, 5 * kPaged}) {
    SCOPED_TRACE(size);
    const std::int64_t liveBefore = test::LiveAllocations();
    const Block block = EnlargeBlock(Block{}, 0, size);
    ASSERT_NE(block.bytes, nullptr);
    EXPECT_EQ(block.capacity, size);
    EXPECT_EQ(test::LiveAllocations(), liveBefore + 1);
    Fill(block.bytes, size);
    EXPECT_EQ(FirstMismatch(block.bytes, size), size);
    ReleaseBlock(block);
    EXPECT_EQ(test::LiveAllocations(), liveBefore);
    ReleaseBlock(Block{});  // No block: nothing to release.
    EXPECT_EQ(test::LiveAllocations(), liveBefore);
  }
}

TEST(oxMemoryBlock, GrowthForAddsWholeStepsUpToTheLimits) {
  // Rows: the block's capacity, the write's position and count, the step;
  // the capacity the write needs (or the size to report), and whether it is
  // refused before anything is allocated.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t k32 = std::uint64_t{1} << 32;
  const struct {
    std::uint64_t capacity, position, count, step, needed;
    bool refused;
  } rows[] = {
      {0, 0, 0, 1, 0, false},     // No block and nothing to write: nothing needed.
      {0, 0, 3, 1, 4, false},     // An empty stream's first write: one byte to spare.
      {4, 3, 1, 1, 4, false},     // Exactly the room left.
      {4, 4, 1, 1, 6, false},     // A shortfall of one step still adds two.
      {8, 0, 9, 8, 16, false},    // One byte short: one step.
      {8, 8, 8, 8, 24, false},    // A shortfall of exactly one step: two steps.
      {8, 8, 7, 8, 16, false},    // One byte less: one step.
      {8, 3, 22, 8, 32, false},   // The room counts from the position, not from the data.
      {24, 0, 24, 8, 24, false},  // Fits from the start.
      {8, 2, 0, 8, 8, false},     // A write of nothing fits anywhere.
      {1000, 1000, 7777, 1000, 9000, false},
      {1, 1, k32 - 2, 1, k32, false},     // 2^32 - 1 steps: the most one growth adds.
      {1, 1, k32 - 1, 1, k32 + 1, true},  // 2^32 steps, reported exactly.
      {1, 1, k32, 1, k32 + 2, true},
      {2, 2, 2 * k32 - 3, 2, 2 * k32, false},
      {2, 2, 2 * k32 - 2, 2, 2 * k32 + 2, true},
      {1, 1, kMax - 1, 1, kMax, true},  // Exactly 2^64 - 1, but too many steps.
      {1, 1, kMax, 1, kMax, true},      // 2^64: saturated.
      {0, 0, kMax, 1, kMax, true},      // 2^64 - 1 steps of 1 from no block.
      {2, 2, kMax - 5, 2, kMax - 1, true},
      {2, 2, kMax - 3, 2, kMax, true},  // One step more than fits in 64 bits.
      {3, 3, kMax - 8, 3, kMax - 3, true},
      {3, 3, kMax - 2, 3, kMax, true},
      {kMax - 10, kMax - 10, 7, 8, kMax - 2, false},  // Near the top: one step still fits.
      {kMax - 10, kMax - 10, 8, 8, kMax, true},       // Two steps do not.
      {kMax - 1, kMax - 1, 2, kMax / 2, kMax, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "capacity " << r.capacity << ", position " << r.position
                                      << ", count " << r.count << ", step " << r.step);
    const Growth growth = GrowthFor(r.capacity, r.position, r.count, r.step);
    EXPECT_EQ(growth.capacity, r.needed);
    EXPECT_EQ(growth.refused, r.refused);
  }
}

}  // namespace
}  // namespace misc::internal
