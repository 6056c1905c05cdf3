#include "misc/streams/internal/oxMemoryBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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
const struct Growth {
  std::uint64_t oldSize, keep, newSize;
} kGrowths[] = {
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
  for (const Growth& g : kGrowths) {
    SCOPED_TRACE(::testing::Message() << g.oldSize << " -> " << g.newSize);
    std::uint8_t* block = AllocateBlock(g.oldSize);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    Fill(block, g.oldSize);
    block = EnlargeBlock(block, g.oldSize, g.keep, g.newSize);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(FirstMismatch(block, g.keep), g.keep);
    // Every byte of the new size is the caller's to write and read back.
    Fill(block, g.newSize);
    EXPECT_EQ(FirstMismatch(block, g.newSize), g.newSize);
    ReleaseBlock(block, g.newSize);
  }
}

TEST(oxMemoryBlock, RefusedRequestsLeaveTheBlockAsItWas) {
  const std::int64_t liveBefore = test::LiveAllocations();
  for (const Growth& g : kGrowths) {
    SCOPED_TRACE(::testing::Message() << g.oldSize << " -> " << g.newSize);
    test::FailAllocationAfter(0);
    EXPECT_EQ(AllocateBlock(g.oldSize), nullptr);
    EXPECT_TRUE(test::AllocationFailureHappened());

    std::uint8_t* const block = AllocateBlock(g.oldSize);
    ASSERT_NE(block, nullptr);
    Fill(block, g.oldSize);
    test::FailAllocationAfter(0);
    EXPECT_EQ(EnlargeBlock(block, g.oldSize, g.keep, g.newSize), nullptr);
    EXPECT_TRUE(test::AllocationFailureHappened());
    EXPECT_EQ(FirstMismatch(block, g.oldSize), g.oldSize);  // Every byte, not only those kept.

    std::uint8_t* const grown = EnlargeBlock(block, g.oldSize, g.keep, g.newSize);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(FirstMismatch(grown, g.keep), g.keep);
    ReleaseBlock(grown, g.newSize);
  }
  test::DisarmAllocationFailure();
  EXPECT_EQ(test::LiveAllocations(), liveBefore);  // Blocks count as allocations.
}

TEST(oxMemoryBlock, EnlargingNoBlockAllocatesOne) {
  for (const std::uint64_t size : {std::uint64_t{1}, kPaged - 1, kPaged, 5 * kPaged}) {
    SCOPED_TRACE(size);
    const std::int64_t liveBefore = test::LiveAllocations();
    std::uint8_t* const block = EnlargeBlock(nullptr, 0, 0, size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(test::LiveAllocations(), liveBefore + 1);
    Fill(block, size);
    EXPECT_EQ(FirstMismatch(block, size), size);
    ReleaseBlock(block, size);
    EXPECT_EQ(test::LiveAllocations(), liveBefore);
  }
}

}  // namespace
}  // namespace misc::internal
