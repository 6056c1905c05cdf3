#include "misc/streams/oxMemoryIOStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "misc/exceptions/oxIdxRangeException.h"
#include "misc/exceptions/oxMemoryException.h"
#include "tests/support/expect_throw.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/stream_snapshot.h"

namespace misc {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr const wchar_t* kAttachedFull =
    L"oxMemoryIOStream::Write -> Attempt to write beyond attached memory!";

void WriteText(oxMemoryIOStream& stream, const std::string& text) {
  std::uint64_t count = text.size();
  stream.Write(text.data(), count);
  EXPECT_EQ(count, text.size());  // Write leaves the count as it was.
}

std::string ReadText(oxMemoryIOStream& stream, std::uint64_t asked) {
  std::string got(asked, '\0');
  std::uint64_t count = asked;
  stream.Read(got.data(), count);
  got.resize(count);
  return got;
}

using Snapshot = test::StreamSnapshot;
using test::StreamData;

// `size` bytes that differ from their neighbours and from zero.
std::string Pattern(std::uint64_t size) {
  std::string text(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + (i * 7 + i / 91) % 90);
  return text;
}

// What writing `count` bytes taken from offset `from` of `data` at `position`
// leaves: memmove's result, the data growing to cover the write.
std::string MovedWithin(std::string data, std::uint64_t position, std::uint64_t from,
                        std::uint64_t count) {
  const std::string source = data.substr(from, count);
  if (data.size() < position + count) data.resize(position + count);
  data.replace(position, count, source);
  return data;
}

TEST(oxMemoryIOStream, EmptyStreamHasNoBlock) {
  oxMemoryIOStream stream;
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetBuffer(), nullptr);
  EXPECT_EQ(stream.GetPosition(), 0u);
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.GetIncreaseStep(), 1u);
  EXPECT_FALSE(stream.IsAttached());
  EXPECT_EQ(ReadText(stream, 4), "");
}

TEST(oxMemoryIOStream, WriteGrowsByWholeSteps) {
  // Capacity after each write, for the default step 1 and for step 8.
  const struct {
    std::uint64_t step;  // 0: the default constructor.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writesAndCapacities;
  } cases[] = {
      {0, {{3, 4}, {1, 4}, {1, 6}, {0, 6}, {5, 11}}},
      {8, {{9, 16}}},
      {8, {{8, 8}, {8, 24}, {1, 24}, {8, 32}}},
      {8, {{3, 8}, {5, 8}, {17, 32}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    oxMemoryIOStream stream = c.step == 0 ? oxMemoryIOStream() : oxMemoryIOStream(c.step);
    EXPECT_EQ(stream.GetCapacity(), c.step);
    std::uint64_t size = 0;
    for (const auto& [bytes, capacity] : c.writesAndCapacities) {
      const std::string old = StreamData(stream);
      WriteText(stream, std::string(bytes, 'x'));
      size += bytes;
      EXPECT_EQ(stream.GetCapacity(), capacity) << "after writing " << bytes;
      EXPECT_EQ(stream.GetSize(), size);
      EXPECT_EQ(stream.GetPosition(), size);
      EXPECT_EQ(StreamData(stream), old + std::string(bytes, 'x'));  // Growing kept the data.
    }
  }
}

TEST(oxMemoryIOStream, LargeStreamsGrowByTheSameSteps) {
  // Blocks of 64 KiB and more are grown by pages rather than by copying; the
  // capacities, and the data, are the same as for small blocks. Steps that are
  // not a multiple of a page, and writes larger than a step, included.
  const struct {
    std::uint64_t step, write, total;
  } cases[] = {
      {1000, 7777, 300 * 1024},
      {64 * 1024, 64 * 1024, 1024 * 1024},
      {64 * 1024 + 3, 100, 200 * 1024},
      {1024 * 1024, 3 * 1024 * 1024 + 1, 8 * 1024 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << ", writes of " << c.write);
    oxMemoryIOStream stream(c.step);
    std::string expected;
    std::uint64_t capacity = c.step;
    for (std::uint64_t written = 0; written < c.total; written += c.write) {
      const std::string chunk(c.write, static_cast<char>('a' + written / c.write % 26));
      const std::uint64_t room = capacity - expected.size();
      if (room < c.write) capacity += ((c.write - room) / c.step + 1) * c.step;
      WriteText(stream, chunk);
      expected += chunk;
      ASSERT_EQ(stream.GetCapacity(), capacity) << "after " << expected.size() << " bytes";
    }
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_TRUE(StreamData(stream) ==
                expected);  // Not EXPECT_EQ: a mismatch would print megabytes.
  }
}

TEST(oxMemoryIOStream, ReadsBackOnlyAfterSettingThePosition) {
  oxMemoryIOStream stream(8);
  WriteText(stream, "abc");
  EXPECT_EQ(ReadText(stream, 3), "");
  stream.SetPosition(0);
  EXPECT_EQ(ReadText(stream, 3), "abc");
  EXPECT_EQ(ReadText(stream, 3), "");
  stream.SetPosition(1);
  EXPECT_EQ(ReadText(stream, 10), "bc");  // Asks for more than is left.
  EXPECT_EQ(stream.GetPosition(), 3u);
}

TEST(oxMemoryIOStream, OverwritesInsideAndAppendsAtTheEnd) {
  oxMemoryIOStream stream(8);
  WriteText(stream, "abcdef");
  stream.SetPosition(2);
  WriteText(stream, "XY");
  EXPECT_EQ(StreamData(stream), "abXYef");
  EXPECT_EQ(stream.GetPosition(), 4u);

  stream.SetPosition(6);
  WriteText(stream, "gh");
  EXPECT_EQ(StreamData(stream), "abXYefgh");
  EXPECT_EQ(stream.GetSize(), 8u);
}

TEST(oxMemoryIOStream, WriteRunningPastTheEndKeepsEveryByte) {
  // Pins the chosen behaviour: the data grows to cover the whole write, so no
  // written byte is lost and the position never passes the data.
  oxMemoryIOStream stream(8);
  WriteText(stream, "abc");
  stream.SetPosition(1);
  WriteText(stream, "WXYZ");
  EXPECT_EQ(stream.GetSize(), 5u);
  EXPECT_EQ(stream.GetPosition(), 5u);
  stream.SetPosition(0);
  EXPECT_EQ(ReadText(stream, 10), "aWXYZ");

  stream.SetPosition(4);  // And across a growth of the block.
  WriteText(stream, std::string(10, 'q'));
  EXPECT_EQ(StreamData(stream), "aWXY" + std::string(10, 'q'));
  EXPECT_EQ(stream.GetCapacity(), 16u);
}

TEST(oxMemoryIOStream, SetPositionAcceptsUpToTheDataSize) {
  const struct {
    std::string data;
    std::uint64_t refused;
    std::uint64_t maxIndex;
  } cases[] = {
      {"abc", 4, 2}, {"abc", kMax, 2}, {"", 1, kMax},  // Unsigned: the size minus one wraps.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    oxMemoryIOStream stream;
    WriteText(stream, c.data);
    stream.SetPosition(c.data.size());  // The end is accepted.
    stream.SetPosition(0);
    const Snapshot before(stream);
    const auto e = test::CatchThrown<oxIdxRangeException<std::uint64_t>>(
        [&] { stream.SetPosition(c.refused); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetErrorCode(), 0);
    EXPECT_EQ(e->GetMaxIndex(), c.maxIndex);
    EXPECT_EQ(e->GetIndex(), c.refused);
    EXPECT_EQ(e->GetErrorMessage().GetWideString(),
              L"Index out of bounds. Max index accepted: " + ToString(c.maxIndex).GetWideString() +
                  L", index given: " + ToString(c.refused).GetWideString() + L".");
    EXPECT_TRUE(e->GetErrorHistory().empty());
    EXPECT_EQ(Snapshot(stream), before);
  }
}

TEST(oxMemoryIOStream, ZeroStepIsRefused) {
  const auto e = test::CatchThrown<oxException>([] { oxMemoryIOStream stream(0); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetErrorCode(), 0);
  EXPECT_EQ(e->GetErrorMessage().GetWideString(), L"mIncreaseStep should be greater than zero");
  EXPECT_TRUE(e->GetErrorHistory().empty());
}

TEST(oxMemoryIOStream, AttachedMemoryIsReadAndOverwrittenInPlace) {
  char memory[] = {'w', 'x', 'y', 'z'};
  oxMemoryIOStream stream(8);  // The owned block is released by Attach.
  stream.Attach(memory, 4);
  EXPECT_TRUE(stream.IsAttached());
  EXPECT_EQ(stream.GetSize(), 4u);
  EXPECT_EQ(stream.GetCapacity(), 4u);
  EXPECT_EQ(stream.GetPosition(), 0u);
  EXPECT_EQ(stream.GetBuffer(), reinterpret_cast<std::uint8_t*>(memory));
  EXPECT_EQ(ReadText(stream, 4), "wxyz");

  stream.SetPosition(0);
  WriteText(stream, "AB");
  EXPECT_EQ(std::string(memory, 4), "AByz");
  EXPECT_EQ(stream.GetSize(), 4u);

  const Snapshot before(stream);
  const auto e = test::CatchThrown<oxException>([&] { WriteText(stream, "CDE"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetErrorCode(), 0);
  EXPECT_EQ(e->GetErrorMessage().GetWideString(), kAttachedFull);
  EXPECT_TRUE(e->GetErrorHistory().empty());
  EXPECT_EQ(Snapshot(stream), before);
  EXPECT_EQ(std::string(memory, 4), "AByz");

  WriteText(stream, "CD");  // Exactly the room left is fine.
  EXPECT_EQ(std::string(memory, 4), "ABCD");
}

TEST(oxMemoryIOStream, AttachMovesBetweenCallerBlocksAndReleasesNothing) {
  std::vector<char> first(3, 'f');
  std::vector<char> second(2, 's');
  {
    oxMemoryIOStream stream;
    stream.Attach(first.data(), first.size());
    stream.Attach(second.data(), second.size());
    EXPECT_EQ(StreamData(stream), "ss");
    WriteText(stream, "S");
  }  // Destroying an attached stream leaves the memory alone.
  EXPECT_EQ(std::string(first.begin(), first.end()), "fff");
  EXPECT_EQ(std::string(second.begin(), second.end()), "Ss");
}

TEST(oxMemoryIOStream, AttachToNullLeavesTheStreamEmpty) {
  // Any size: null memory "reaching into" the owned block is still null.
  for (const std::uint64_t size : {std::uint64_t{16}, kMax}) {
    SCOPED_TRACE(size);
    oxMemoryIOStream stream(8);
    WriteText(stream, "data");
    const auto e = test::CatchThrown<oxMemoryException>([&] { stream.Attach(nullptr, size); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetSize(), size);
    EXPECT_EQ(e->GetErrorMessage().GetWideString(),
              L"Allocation of " + ToString(size).GetWideString() + L" bytes failed.");
    EXPECT_TRUE(e->GetErrorHistory().empty());
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetCapacity(), 0u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_FALSE(stream.IsAttached());
    WriteText(stream, "again");  // Usable as an owned stream once more.
    EXPECT_EQ(StreamData(stream), "again");
  }
}

// The source of a Write, and the destination of a Read, may lie in the
// stream's own block: the result is memmove's, also when the write enlarges
// the block (which releases or moves the old one before the copy). That a
// failed enlargement from its own bytes changes nothing is checked with the
// other allocation failures (tests/allocation/allocation_failure_test.cpp).
TEST(oxMemoryIOStream, WriteFromItsOwnBytesIsAMemmove) {
  constexpr std::uint64_t kPaged = 64 * 1024;
  const struct {
    const char* what;
    std::uint64_t step, data, position, from, count;
    bool attached;
  } cases[] = {
      {"forward overlap", 8, 6, 0, 1, 5, false},
      {"backward overlap", 8, 6, 1, 0, 5, false},
      {"onto itself", 8, 6, 2, 2, 3, false},
      {"append of all the data, room left", 16, 6, 6, 0, 6, false},
      {"full block, append of all of it", 4, 4, 4, 0, 4, false},
      {"full 1-byte block, append of its byte", 1, 1, 1, 0, 1, false},
      {"overlap that grows the block", 4, 4, 2, 1, 3, false},
      {"heap block to its first paged one", 40000, 40000, 40000, 0, 40000, false},
      {"paged block, append of all of it", kPaged, kPaged, kPaged, 0, kPaged, false},
      {"paged block, overlap that grows it", kPaged, kPaged, 100, 50, kPaged - 50, false},
      {"paged block grown by many small steps", 4096, 70000, 70000, 0, 70000, false},
      {"large, disjoint, skewed, no growth", 16384, 9000, 3000, 0, 2500, false},
      {"large, overlapping, no growth", 16384, 9000, 16, 0, 5000, false},
      {"large, overlapping backward", 16384, 9000, 0, 48, 8000, false},
      {"attached, forward overlap", 0, 6, 0, 1, 5, true},
      {"attached, backward overlap", 0, 6, 1, 0, 5, true},
      {"attached, large, skewed", 0, 9000, 4000, 16, 4500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = Pattern(c.data);
    std::string memory = data;  // The caller's block of the attached cases.
    oxMemoryIOStream stream = c.attached ? oxMemoryIOStream() : oxMemoryIOStream(c.step);
    if (c.attached) {
      stream.Attach(memory.data(), memory.size());
    } else {
      WriteText(stream, data);
    }
    stream.SetPosition(c.position);
    std::uint64_t count = c.count;
    stream.Write(stream.GetBuffer() + c.from, count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(stream.GetPosition(), c.position + c.count);
    const std::string expected = MovedWithin(data, c.position, c.from, c.count);
    ASSERT_EQ(stream.GetSize(), expected.size());
    EXPECT_TRUE(StreamData(stream) == expected);  // Not EXPECT_EQ: could print 200 KiB.
    if (c.attached) {
      EXPECT_EQ(stream.GetBuffer(), reinterpret_cast<std::uint8_t*>(memory.data()));
    }
  }
}

TEST(oxMemoryIOStream, WriteFromBytesBehindTheDataThatGrowsTheBlock) {
  // The source may reach behind the data into the rest of the block (a Read
  // into the block put bytes there); those are carried over too.
  oxMemoryIOStream stream(8);
  WriteText(stream, "abcdef");
  stream.SetPosition(0);
  std::uint64_t two = 2;
  stream.Read(stream.GetBuffer() + 6, two);  // Bytes 6 and 7: "ab", behind the data.
  stream.SetPosition(6);
  std::uint64_t count = 4;
  stream.Write(stream.GetBuffer() + 4, count);  // "efab", growing the block to 16.
  EXPECT_EQ(stream.GetCapacity(), 16u);
  EXPECT_EQ(StreamData(stream), "abcdefefab");
}

TEST(oxMemoryIOStream, ReadIntoItsOwnBytesIsAMemmove) {
  const struct {
    const char* what;
    std::uint64_t data, position, to, asked;
  } cases[] = {
      {"forward overlap", 8, 1, 0, 5},
      {"backward overlap", 8, 0, 1, 5},
      {"onto itself", 8, 2, 2, 4},
      {"asks for more than is left", 8, 5, 4, 10},
      {"large, overlapping", 10000, 16, 0, 6000},
      {"large, overlapping backward", 10000, 0, 48, 6000},
      {"large, disjoint, skewed", 10000, 5016, 0, 4096},
      {"paged, overlapping", 200000, 3, 0, 150000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = Pattern(c.data);
    for (const bool attached : {false, true}) {
      SCOPED_TRACE(attached ? "attached" : "owned");
      std::string memory = data;
      oxMemoryIOStream stream;
      if (attached) {
        stream.Attach(memory.data(), memory.size());
      } else {
        WriteText(stream, data);
      }
      stream.SetPosition(c.position);
      const std::uint64_t moved = std::min(c.asked, c.data - c.position);
      std::uint64_t count = c.asked;
      stream.Read(stream.GetBuffer() + c.to, count);
      EXPECT_EQ(count, moved);
      EXPECT_EQ(stream.GetPosition(), c.position + moved);
      EXPECT_EQ(stream.GetSize(), c.data);
      EXPECT_TRUE(StreamData(stream) == MovedWithin(data, c.to, c.position, moved));
    }
  }
}

TEST(oxMemoryIOStream, CountsAndSizesMayLieInItsOwnBlock) {
  // A count or size passed by reference that lives in the block: each is
  // taken on entry, before the block is written, moved or released.
  std::uint64_t value = 6;
  oxMemoryIOStream stream(8);
  std::uint64_t eight = sizeof value;
  stream.Write(&value, eight);  // The block is aligned: its first 8 bytes can hold a count.
  WriteText(stream, "abcdefgh");
  auto* const held = reinterpret_cast<std::uint64_t*>(stream.GetBuffer());

  // Read: the bytes read overwrite the count; on return it holds the number read.
  stream.SetPosition(8);
  stream.Read(stream.GetBuffer(), *held);
  EXPECT_EQ(*held, 6u);
  EXPECT_EQ(stream.GetPosition(), 14u);
  EXPECT_EQ(StreamData(stream).substr(8), "abcdefgh");

  // Write: a count in the block that the write enlarges, and so releases.
  *held = 16;
  stream.SetPosition(16);
  const std::string more = Pattern(16);
  stream.Write(more.data(), *reinterpret_cast<std::uint64_t*>(stream.GetBuffer()));
  EXPECT_EQ(stream.GetSize(), 32u);
  EXPECT_EQ(StreamData(stream).substr(16), more);

  // Attach: a size in the owned block that Attach releases.
  std::string memory = "caller memory";
  *reinterpret_cast<std::uint64_t*>(stream.GetBuffer()) = memory.size();
  stream.Attach(memory.data(), *reinterpret_cast<std::uint64_t*>(stream.GetBuffer()));
  EXPECT_EQ(StreamData(stream), memory);
}

TEST(oxMemoryIOStream, AttachRefusesMemoryInsideItsOwnBlock) {
  // The stream would release the block and then work on freed memory. A
  // 1-byte block (full) is checked like the larger ones.
  for (const std::uint64_t step : {std::uint64_t{1}, std::uint64_t{16}, std::uint64_t{64 * 1024}}) {
    SCOPED_TRACE(step);
    const std::string data = Pattern(std::min<std::uint64_t>(step, 10));
    oxMemoryIOStream stream(step);
    WriteText(stream, data);
    ASSERT_EQ(stream.GetCapacity(), step);
    const auto end = static_cast<std::int64_t>(step);
    const struct {
      std::int64_t offset;
      std::uint64_t size;
    } cases[] = {{0, data.size()}, {2, 4},        {0, 0},
                 {end - 1, 1},     {3, step * 2}, {-1, 2},  // From just before the block into it.
                 {end, 0}};  // The empty range at the block's end, which dangles once released.
    for (const auto& c : cases) {
      if (c.offset >= end && c.size != 0) continue;  // Past a 1-byte block: not its memory.
      SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", size " << c.size);
      const Snapshot before(stream);
      const auto e = test::CatchThrown<oxException>(
          [&] { stream.Attach(stream.GetBuffer() + c.offset, c.size); });
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetErrorCode(), 0);
      EXPECT_EQ(e->GetErrorMessage().GetWideString(),
                L"oxMemoryIOStream::Attach -> Memory lies inside the stream's own block!");
      EXPECT_TRUE(e->GetErrorHistory().empty());
      EXPECT_EQ(Snapshot(stream), before);
    }
    WriteText(stream, "still usable");
    EXPECT_EQ(StreamData(stream), data + "still usable");
  }
}

TEST(oxMemoryIOStream, AttachOfMemoryAlreadyAttached) {
  // The same memory again rewinds and resizes; a part of it is attached as
  // memory of its own. Nothing is released, since nothing is the stream's.
  std::string memory = "abcdefgh";
  oxMemoryIOStream stream;
  stream.Attach(memory.data(), memory.size());
  WriteText(stream, "XY");
  stream.Attach(memory.data(), memory.size());
  EXPECT_EQ(stream.GetPosition(), 0u);
  EXPECT_EQ(StreamData(stream), "XYcdefgh");
  stream.Attach(stream.GetBuffer() + 2, 3);
  EXPECT_EQ(StreamData(stream), "cde");
  EXPECT_TRUE(stream.IsAttached());
  const auto e = test::CatchThrown<oxException>([&] { WriteText(stream, "1234"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(memory, "XYcdefgh");
}

// Moves. A stream in each of its three states: owning a block (with data
// and a position inside it), attached to caller memory, and empty.
enum class Kind { kOwned, kAttached, kEmpty };
constexpr Kind kKinds[] = {Kind::kOwned, Kind::kAttached, Kind::kEmpty};

const char* Name(Kind kind) {
  return kind == Kind::kOwned ? "owned" : kind == Kind::kAttached ? "attached" : "empty";
}

// A stream of `kind`, returned by value (so moved out of this function).
// `memory` is an attached stream's caller memory, which must outlive it.
oxMemoryIOStream MakeStream(Kind kind, std::string& memory) {
  if (kind == Kind::kOwned) {
    oxMemoryIOStream owned(16);
    WriteText(owned, "owned data");
    owned.SetPosition(3);
    return owned;
  }
  oxMemoryIOStream other(8);
  if (kind == Kind::kAttached) {
    other.Attach(memory.data(), memory.size());
    other.SetPosition(2);
  } else {
    other = oxMemoryIOStream();
  }
  return other;
}

static_assert(std::is_nothrow_move_constructible_v<oxMemoryIOStream>);
static_assert(std::is_nothrow_move_assignable_v<oxMemoryIOStream>);
static_assert(!std::is_copy_constructible_v<oxMemoryIOStream>);
static_assert(!std::is_copy_assignable_v<oxMemoryIOStream>);

// A moved-from stream: empty, not attached, its step kept, and usable.
void ExpectMovedFrom(oxMemoryIOStream& stream, std::uint64_t step) {
  EXPECT_EQ(stream.GetBuffer(), nullptr);
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.GetPosition(), 0u);
  EXPECT_EQ(stream.GetIncreaseStep(), step);
  EXPECT_FALSE(stream.IsAttached());
  EXPECT_EQ(ReadText(stream, 4), "");
  WriteText(stream, "reused");
  EXPECT_EQ(StreamData(stream), "reused");
  EXPECT_FALSE(stream.IsAttached());
}

TEST(oxMemoryIOStream, MoveConstructionTakesTheBlockAsItIs) {
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    const std::int64_t liveBefore = test::LiveAllocations();
    {
      std::string memory = "caller";
      oxMemoryIOStream source = MakeStream(kind, memory);
      const Snapshot before(source);  // The same block, not a copy of it.
      const std::uint64_t step = source.GetIncreaseStep();
      oxMemoryIOStream moved(std::move(source));
      EXPECT_EQ(Snapshot(moved), before);
      EXPECT_EQ(moved.GetIncreaseStep(), step);
      ExpectMovedFrom(source, step);  // What a move leaves is pinned.

      WriteText(moved, "++");  // Where the position was, in the same block.
      EXPECT_EQ(StreamData(moved).substr(before.position, 2), "++");
      if (kind == Kind::kAttached) {
        EXPECT_EQ(memory, "ca++er");
        const auto e = test::CatchThrown<oxException>([&] { WriteText(moved, "past"); });
        EXPECT_TRUE(e);  // Still attached: the caller's memory does not grow.
      }
    }
    EXPECT_EQ(test::LiveAllocations(), liveBefore);  // Each block released once.
  }
}

TEST(oxMemoryIOStream, MoveAssignmentReleasesOnlyTheTargetsOwnBlock) {
  for (const Kind targetKind : kKinds) {
    for (const Kind sourceKind : kKinds) {
      SCOPED_TRACE(::testing::Message() << Name(sourceKind) << " into " << Name(targetKind));
      const std::int64_t liveBefore = test::LiveAllocations();
      std::string targetMemory = "target memory";
      std::string sourceMemory = "source memory";
      {
        oxMemoryIOStream target = MakeStream(targetKind, targetMemory);
        oxMemoryIOStream source = MakeStream(sourceKind, sourceMemory);
        const Snapshot before(source);
        const std::uint64_t step = source.GetIncreaseStep();
        const std::int64_t live = test::LiveAllocations();
        target = std::move(source);
        EXPECT_EQ(test::LiveAllocations(), live - (targetKind == Kind::kOwned ? 1 : 0));
        EXPECT_EQ(Snapshot(target), before);
        EXPECT_EQ(target.GetIncreaseStep(), step);
        ExpectMovedFrom(source, step);
        EXPECT_EQ(targetMemory, "target memory");
        EXPECT_EQ(sourceMemory, "source memory");
      }
      EXPECT_EQ(test::LiveAllocations(), liveBefore);
      EXPECT_EQ(targetMemory, "target memory");  // Attached memory is never released or written.
    }
  }
}

TEST(oxMemoryIOStream, SelfMoveAssignmentChangesNothing) {
  for (const Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    std::string memory = "caller";
    oxMemoryIOStream stream = MakeStream(kind, memory);
    const Snapshot before(stream);
    oxMemoryIOStream& alias = stream;  // Self-move through a reference, as a swap may do.
    stream = std::move(alias);
    EXPECT_EQ(Snapshot(stream), before);
    WriteText(stream, "ok");  // The block is still the stream's, not released.
    EXPECT_EQ(StreamData(stream).substr(before.position, 2), "ok");
  }
}

TEST(oxMemoryIOStream, MoveAssignmentOfAStreamAttachedToTheTargetsBlock) {
  // A stream attached to memory inside the target's own block: releasing
  // that block would leave the target on freed memory, so the two streams
  // exchange their states and the block stays alive in the source. The
  // empty range at the block's end counts as its memory too.
  const struct {
    std::uint64_t offset, size;
    const char* data;
  } cases[] = {{2, 4, "cdef"}, {0, 16, "abcdefghijklmnop"}, {16, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", size " << c.size);
    const std::int64_t liveBefore = test::LiveAllocations();
    {
      oxMemoryIOStream owner(16);
      WriteText(owner, "abcdefghijklmnop");
      oxMemoryIOStream view;
      view.Attach(owner.GetBuffer() + c.offset, c.size);
      const Snapshot ownerBefore(owner);
      const Snapshot viewBefore(view);
      const std::int64_t live = test::LiveAllocations();
      owner = std::move(view);
      EXPECT_EQ(test::LiveAllocations(), live);  // Nothing released.
      EXPECT_EQ(Snapshot(owner), viewBefore);
      EXPECT_EQ(Snapshot(view), ownerBefore);
      EXPECT_EQ(StreamData(owner), c.data);
      if (c.size >= 2) {
        WriteText(owner, "XY");  // Writes into the block that `view` now owns.
        EXPECT_EQ(StreamData(view).substr(c.offset, 2), "XY");
      }
    }
    EXPECT_EQ(test::LiveAllocations(), liveBefore);
  }

  // The other way round nothing dangles: the attached stream releases
  // nothing and takes the block its memory lies in.
  oxMemoryIOStream owner(16);
  WriteText(owner, "abcdefgh");
  oxMemoryIOStream view;
  view.Attach(owner.GetBuffer() + 2, 4);
  const Snapshot ownerBefore(owner);
  view = std::move(owner);
  EXPECT_EQ(Snapshot(view), ownerBefore);
  ExpectMovedFrom(owner, 16);
}

// A stream made and filled by a function, as a user returns one.
oxMemoryIOStream Numbered(int i) {
  oxMemoryIOStream stream(8);
  WriteText(stream, "stream " + std::to_string(i));
  return stream;
}

TEST(oxMemoryIOStream, StreamsAreReturnedAndKeptInAVector) {
  // The vector moves its streams when it grows (their moves are noexcept)
  // and when one is erased: each keeps its block, its bytes and, attached,
  // the caller's memory.
  const std::int64_t liveBefore = test::LiveAllocations();
  std::string memory = "attached";
  {
    std::vector<oxMemoryIOStream> streams;
    std::vector<const std::uint8_t*> blocks;
    for (int i = 0; i < 40; ++i) {
      streams.push_back(Numbered(i));
      blocks.push_back(streams.back().GetBuffer());
    }
    streams.emplace_back().Attach(memory.data(), memory.size());
    streams.erase(streams.begin());
    ASSERT_EQ(streams.size(), 40u);
    for (int i = 1; i < 40; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(StreamData(streams[static_cast<std::size_t>(i - 1)]),
                "stream " + std::to_string(i));
      EXPECT_EQ(streams[static_cast<std::size_t>(i - 1)].GetBuffer(),
                blocks[static_cast<std::size_t>(i)]);
    }
    EXPECT_TRUE(streams.back().IsAttached());
    EXPECT_EQ(streams.back().GetBuffer(), reinterpret_cast<std::uint8_t*>(memory.data()));
  }
  EXPECT_EQ(test::LiveAllocations(), liveBefore);
  EXPECT_EQ(memory, "attached");
}

}  // namespace
}  // namespace misc
