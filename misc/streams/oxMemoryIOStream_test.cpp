#include "misc/streams/oxMemoryIOStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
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
  oxMemoryIOStream stream(8);
  WriteText(stream, "data");
  const auto e = test::CatchThrown<oxMemoryException>([&] { stream.Attach(nullptr, 16); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetSize(), 16u);
  EXPECT_EQ(e->GetErrorMessage().GetWideString(), L"Allocation of 16 bytes failed.");
  EXPECT_TRUE(e->GetErrorHistory().empty());
  EXPECT_EQ(stream.GetBuffer(), nullptr);
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.GetPosition(), 0u);
  EXPECT_FALSE(stream.IsAttached());
  WriteText(stream, "again");  // Usable as an owned stream once more.
  EXPECT_EQ(StreamData(stream), "again");
}

TEST(oxMemoryIOStream, ImpossibleGrowthIsRefusedWithoutChange) {
  // A growth of more than 2^32 - 1 steps is refused before any allocation,
  // with the capacity asked for (saturated at 2^64 - 1) as the size.
  const struct {
    std::uint64_t count;
    std::uint64_t reported;
  } cases[] = {
      {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 2},  // 1 + (2^32 + 1) steps of 1.
      {kMax - 1, kMax},
      {kMax, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    oxMemoryIOStream stream(1);
    WriteText(stream, "a");  // Capacity 1, full.
    const Snapshot before(stream);
    std::uint64_t count = c.count;
    const char byte = 'b';
    const auto e = test::CatchThrown<oxMemoryException>([&] { stream.Write(&byte, count); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetSize(), c.reported);
    EXPECT_EQ(Snapshot(stream), before);
    EXPECT_EQ(count, c.count);
  }
}

TEST(oxMemoryIOStream, FailedAllocationsLoseNothing) {
  // Construction: the block is the only allocation the stream makes itself;
  // its failure becomes oxMemoryException with the step.
  int failures = test::ForEachAllocationFailure([](int n) {
    try {
      oxMemoryIOStream stream(64);
      WriteText(stream, "fits");
    } catch (const oxMemoryException& e) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(e.GetSize(), 64u);
    } catch (const std::bad_alloc&) {
      EXPECT_GT(n, 0);  // Building the exception's message ran out too.
    }
  });
  EXPECT_GE(failures, 1);

  // Growth: a failed enlargement keeps the old block, data, size, capacity
  // and position, and a retry without the failure succeeds.
  oxMemoryIOStream stream(4);
  WriteText(stream, "abcd");
  stream.SetPosition(2);
  failures = test::ForEachAllocationFailure([&](int n) {
    if (stream.GetSize() > 4) return;  // The write went through in an earlier run.
    const Snapshot before(stream);
    try {
      WriteText(stream, "XYZ");
    } catch (const oxMemoryException& e) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(e.GetSize(), 8u);
      EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"Allocation of 8 bytes failed.");
      EXPECT_EQ(Snapshot(stream), before);
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(Snapshot(stream), before);
    }
  });
  EXPECT_GE(failures, 1);
  EXPECT_EQ(StreamData(stream), "abXYZ");
  EXPECT_EQ(stream.GetCapacity(), 8u);
  EXPECT_EQ(stream.GetPosition(), 5u);

  // The same for a block grown by pages: the first 64 KiB block is full, and
  // the write of one more byte cannot have the next step.
  oxMemoryIOStream large(64 * 1024);
  WriteText(large, std::string(64 * 1024, 'p'));
  const Snapshot full(large);  // Taken here: a copy of 64 KiB would be an allocation too.
  failures = test::ForEachAllocationFailure([&](int n) {
    if (large.GetSize() > 64 * 1024) return;
    try {
      WriteText(large, "q");
    } catch (const oxMemoryException& e) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"Allocation of 131072 bytes failed.");
      EXPECT_TRUE(Snapshot(large) == full);
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(Snapshot(large) == full);
    }
  });
  EXPECT_GE(failures, 1);
  EXPECT_EQ(large.GetCapacity(), 128u * 1024);
  EXPECT_TRUE(StreamData(large) == std::string(64 * 1024, 'p') + "q");
}

}  // namespace
}  // namespace misc
