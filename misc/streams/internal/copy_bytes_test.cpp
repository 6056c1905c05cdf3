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

// Whether this processor has the own loop, as the build says (x86-64).
constexpr bool kHasOwnLoop = MISC_TEST_COPY_HAS_OWN_LOOP != 0;

// Runs a test body with the wide (AVX2) loop, where the processor has it, and
// with the SSE2 loop, each taking the largest blocks too.
template <typename Body>
void WithEachLoop(const Body& body) {
  const bool slow = AssumeSlowSkewedMemmove(true);
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "widest loop" : "SSE2 loop");
    const bool previous = AllowWideCopy(wide);
    body();
    AllowWideCopy(previous);
  }
  AssumeSlowSkewedMemmove(slow);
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

// Which ranges the own loop takes: 64 bytes and more (the stream sends it
// only its large moves), a distance between the ranges that is not a multiple
// of the 64-byte cache line, and no overlap; and above 16 KiB only where the C
// library's copy is slow between such ranges. memmove takes the rest. The
// copy tests above pass whichever loop runs, so the boundary of the domain is
// pinned here. Processors without SSE2 never take the own loop.
TEST(CopyBytes, OwnLoopTakesDisjointRangesThatAreNotCoAligned) {
  constexpr std::uint64_t k16K = 16 * 1024;
  constexpr std::uint64_t k64K = 64 * 1024;
  struct Case {
    std::size_t destination, source;
    std::uint64_t count;
    bool ownLoop;        // Where the C library's copy is not slow for them.
    bool ownLoopIfSlow;  // Where it is.
  };
  constexpr Case kCases[] = {
      {8192 + 1, 0, 64, true, true},       // The shortest count it takes.
      {8192 + 1, 0, 63, false, false},     // One byte shorter.
      {0, 8192 + 1, 2048, true, true},     // The destination before the source.
      {8192 + 63, 0, 4096, true, true},    // One byte short of co-aligned.
      {8192 + 64, 0, 4096, false, false},  // Co-aligned, a cache line apart.
      {8192, 0, 4096, false, false},       // Co-aligned, 8 KiB apart.
      {2048 + 1, 0, 2048, true, true},     // The destination starts just past the source.
      {2048 - 1, 0, 2048, false, false},   // The last source byte is the first destination byte.
      {0, 2048 - 1, 2048, false, false},   // The same, the other way round.
      {1, 0, 4096, false, false},          // Overlapping by all but one byte.
      {k16K + 16, 0, k16K, true, true},    // The largest it takes in any case.
      {k16K + 16, 0, k16K + 1, false, true},
      {0, 3 * k64K + 48, 3 * k64K, false, true},
      {3 * k64K + 64, 0, 3 * k64K, false, false},  // Co-aligned: never.
  };
  std::vector<std::uint8_t> buffer(8 * k64K);
  const bool measured = AssumeSlowSkewedMemmove(false);
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow memmove" : "fast memmove");
    AssumeSlowSkewedMemmove(slow);
    for (const Case& c : kCases) {
      SCOPED_TRACE(::testing::Message() << "destination +" << c.destination << ", source +"
                                        << c.source << ", count " << c.count);
      EXPECT_EQ(CopyTakesOwnLoop(buffer.data() + c.destination, buffer.data() + c.source, c.count),
                (slow ? c.ownLoopIfSlow : c.ownLoop) && kHasOwnLoop);
    }
  }
  AssumeSlowSkewedMemmove(measured);
}

TEST(CopyBytes, LargeRangesAreCopiedRightByMemmoveToo) {
  // Where the C library's copy is not slow, it takes the largest ranges; the
  // results are memmove's either way.
  const bool measured = AssumeSlowSkewedMemmove(false);
  constexpr std::uint64_t kLarge = 64 * 1024 + 3;
  const auto n = static_cast<std::size_t>(kLarge);
  for (const std::size_t skew : {std::size_t{0}, std::size_t{16}, std::size_t{48}}) {
    SCOPED_TRACE(skew);
    ExpectAsMemmove(n + 64 + skew, 0, kLarge, 2 * n + 256);
    ExpectAsMemmove(skew, n + 64, kLarge, 2 * n + 256);
  }
  AssumeSlowSkewedMemmove(measured);
}

TEST(CopyBytes, OwnLoopCopiesCoAlignedRangesTooWhenAskedTo) {
  // The benchmarks set the own loop beside memcpy between co-aligned ranges,
  // which CopyBytes itself gives to memmove.
  WithEachLoop([] {
    for (const std::size_t count : {std::size_t{64}, std::size_t{4096 + 3}}) {
      for (const std::size_t skew : {std::size_t{0}, std::size_t{16}}) {
        SCOPED_TRACE(::testing::Message() << "count " << count << ", destination +" << skew);
        std::vector<std::uint8_t> expected = Pattern(2 * count + 256);
        std::vector<std::uint8_t> got = expected;
        std::memcpy(expected.data() + count + 64 + skew, expected.data(), count);
        CopyWithOwnLoop(got.data() + count + 64 + skew, got.data(), count);
        EXPECT_TRUE(got == expected);
      }
    }
  });
}

// The seams report the state that they set: a test that puts back what it
// found relies on that.
TEST(CopyBytes, SeamsReportTheirPreviousSetting) {
  const bool wide = AllowWideCopy(false);
  EXPECT_FALSE(AllowWideCopy(false));  // Off since the call before.
  EXPECT_FALSE(AllowWideCopy(true));
  EXPECT_EQ(AllowWideCopy(true), wide);  // On again where the processor has the wide loop.
  AllowWideCopy(wide);

  const bool measured = AssumeSlowSkewedMemmove(true);
  EXPECT_EQ(AssumeSlowSkewedMemmove(false), kHasOwnLoop);  // Never slow without the own loop.
  EXPECT_FALSE(AssumeSlowSkewedMemmove(true));
  EXPECT_EQ(AssumeSlowSkewedMemmove(measured), kHasOwnLoop);
  EXPECT_TRUE(kHasOwnLoop || !measured);
}

}  // namespace
}  // namespace misc::internal
