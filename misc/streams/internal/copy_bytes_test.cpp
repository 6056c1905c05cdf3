#include "misc/streams/internal/copy_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace misc::internal {
namespace {

// A buffer whose bytes differ from their neighbours, so that a byte copied
// from the wrong place, or twice, or not at all, shows.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
  return bytes;
}

constexpr std::uint64_t kSizes[] = {0,    1,    2,    15,   16,   17,   31,       32,
                                    33,   63,   64,   65,   127,  128,  2047,     2048,
                                    2049, 2111, 4095, 4096, 4097, 8191, 65536 + 3};

// Both copies run on a buffer of their own, with room around the ranges, and
// the whole buffers are compared: the bytes around the destination must stay.
void ExpectAsMemmove(std::size_t destination, std::size_t source, std::uint64_t count,
                     std::size_t bufferSize) {
  std::vector<std::uint8_t> expected = Pattern(bufferSize);
  std::vector<std::uint8_t> got = expected;
  std::memmove(expected.data() + destination, expected.data() + source,
               static_cast<std::size_t>(count));
  CopyBytes(got.data() + destination, got.data() + source, count);
  ASSERT_TRUE(got == expected) << "own loop: "
                               << CopyTakesOwnLoop(got.data() + destination, got.data() + source,
                                                   count);
}

// Runs a test body with the wide (AVX2) loop, where the processor has it, and
// with the SSE2 loop.
template <typename Body>
void WithEachLoop(const Body& body) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "widest loop" : "SSE2 loop");
    const bool previous = AllowWideCopy(wide);
    body();
    AllowWideCopy(previous);
  }
}

TEST(CopyBytes, DisjointRangesAtEveryRelativeAlignment) {
  // The distances between the ranges include some just past a multiple of
  // 4 KiB, which the wide loop copies backward.
  constexpr std::size_t kOffsets[] = {0, 1, 8, 15, 16, 31, 32, 48, 63};
  WithEachLoop([&] {
    for (const std::uint64_t count : kSizes) {
      const auto n = static_cast<std::size_t>(count);
      for (const std::size_t from : kOffsets) {
        for (const std::size_t to : kOffsets) {
          SCOPED_TRACE(::testing::Message()
                       << "count " << count << ", source +" << from << ", destination +" << to);
          // Source first, destination behind it, and the other way round.
          ExpectAsMemmove(n + 64 + to, from, count, 2 * n + 256);
          ExpectAsMemmove(to, n + 64 + from, count, 2 * n + 256);
          ExpectAsMemmove(4096 + to, from, count, n + 4096 + 64);
        }
      }
    }
  });
}

TEST(CopyBytes, OverlappingRangesGiveMemmovesResult) {
  constexpr std::int64_t kShifts[] = {-4097, -2049, -64, -48, -17, -16,  -1,  0,
                                      1,     15,    16,  31,  64,  2049, 4097};
  WithEachLoop([&] {
    for (const std::uint64_t count : kSizes) {
      const auto n = static_cast<std::size_t>(count);
      for (const std::int64_t shift : kShifts) {
        SCOPED_TRACE(::testing::Message() << "count " << count << ", destination at source "
                                          << (shift < 0 ? "" : "+") << shift);
        const std::size_t source = 5000 + 3;  // Unaligned on purpose.
        const auto destination =
            static_cast<std::size_t>(static_cast<std::int64_t>(source) + shift);
        ExpectAsMemmove(destination, source, count, source + n + 5000);
      }
    }
  });
}

TEST(CopyBytes, CountZeroTouchesNothing) {
  CopyBytes(nullptr, nullptr, 0);
  std::uint8_t byte = 7;
  CopyBytes(&byte, nullptr, 0);
  EXPECT_EQ(byte, 7);
}

// Which ranges the own loop takes: 2 KiB and more, a distance between the
// ranges that is not a multiple of the 64-byte cache line, and no overlap;
// memmove takes the rest. The copy tests above pass whichever loop runs, so
// the boundary of the domain is pinned here. Processors without SSE2 never
// take the own loop: there every case must say no.
TEST(CopyBytes, OwnLoopTakesLongDisjointRangesThatAreNotCoAligned) {
  struct Case {
    std::size_t destination, source;
    std::uint64_t count;
    bool ownLoop;
  };
  constexpr Case kCases[] = {
      {8192 + 1, 0, 2048, true},    // The shortest count it takes.
      {8192 + 1, 0, 2047, false},   // One byte shorter.
      {0, 8192 + 1, 2048, true},    // The destination before the source.
      {8192 + 63, 0, 4096, true},   // One byte short of co-aligned.
      {8192 + 64, 0, 4096, false},  // Co-aligned, a cache line apart.
      {8192, 0, 4096, false},       // Co-aligned, 8 KiB apart.
      {2048 + 1, 0, 2048, true},    // The destination starts just past the source.
      {2048 - 1, 0, 2048, false},   // The last source byte is the first destination byte.
      {0, 2048 - 1, 2048, false},   // The same, the other way round.
      {1, 0, 4096, false},          // Overlapping by all but one byte.
  };
  std::vector<std::uint8_t> buffer(16384);
  const bool hasOwnLoop = CopyTakesOwnLoop(buffer.data() + 8192 + 1, buffer.data(), 2048);
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "destination +" << c.destination << ", source +"
                                      << c.source << ", count " << c.count);
    EXPECT_EQ(CopyTakesOwnLoop(buffer.data() + c.destination, buffer.data() + c.source, c.count),
              c.ownLoop && hasOwnLoop);
  }
}

}  // namespace
}  // namespace misc::internal
