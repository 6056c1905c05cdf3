// The POSIX page layer seen through the memory stream, with its system calls
// counted and made to fail through the table of memory_calls_posix.h: every
// page mapped is given back when the stream lets a block go, a refused call
// leaves the stream as it was, and the growth without mremap (other POSIX
// systems) keeps the bytes and unmaps the block it leaves.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "misc/exceptions/oxMemoryException.h"
#include "misc/internal/platform/platform.h"
#include "misc/internal/platform/posix/memory_calls_posix.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tests/support/expect_throw.h"
#include "tests/support/stream_snapshot.h"

namespace misc::platform {
namespace {

constexpr std::uint64_t kPaged = 64 * 1024;  // The first block size taken by pages.

using MmapCall = decltype(&::mmap);
using RemapCall = void* (*)(void*, std::size_t, std::size_t);
using MunmapCall = decltype(&::munmap);

// Counts the bytes mapped through the table, calling through to the entries
// it replaces; `remap` null selects the growth without mremap.
class CountedPages {
 public:
  explicit CountedPages(bool remap)
      : mMmap(&MemoryCalls::mmap, &CountingMmap),
        mRemap(&MemoryCalls::remap,
               remap && GetMemoryCalls().remap != nullptr ? &CountingRemap : nullptr),
        mMunmap(&MemoryCalls::munmap, &CountingMunmap) {
    gMapped = 0;
    gRealMmap = mMmap.Previous();
    gRealRemap = mRemap.Previous();
    gRealMunmap = mMunmap.Previous();
  }

  static std::int64_t Mapped() { return gMapped; }

 private:
  static void* CountingMmap(void* at, std::size_t length, int prot, int flags, int fd,
                            off_t offset) noexcept {
    void* block = gRealMmap(at, length, prot, flags, fd, offset);
    if (block != MAP_FAILED) gMapped += static_cast<std::int64_t>(length);
    return block;
  }
  static void* CountingRemap(void* block, std::size_t oldLength, std::size_t newLength) {
    void* grown = gRealRemap(block, oldLength, newLength);
    if (grown != MAP_FAILED) {
      gMapped += static_cast<std::int64_t>(newLength) - static_cast<std::int64_t>(oldLength);
    }
    return grown;
  }
  static int CountingMunmap(void* block, std::size_t length) noexcept {
    const int result = gRealMunmap(block, length);
    if (result == 0) gMapped -= static_cast<std::int64_t>(length);
    return result;
  }

  static inline std::int64_t gMapped = 0;
  static inline MmapCall gRealMmap = nullptr;
  static inline RemapCall gRealRemap = nullptr;
  static inline MunmapCall gRealMunmap = nullptr;

  ScopedMemoryCall<MmapCall> mMmap;
  ScopedMemoryCall<RemapCall> mRemap;
  ScopedMemoryCall<MunmapCall> mMunmap;
};

void* RefuseMmap(void*, std::size_t, int, int, int, off_t) noexcept { return MAP_FAILED; }
void* RefuseRemap(void*, std::size_t, std::size_t) { return MAP_FAILED; }

std::int64_t PagesOf(std::uint64_t size) {
  const std::uint64_t page = 4096;
  return static_cast<std::int64_t>((size + page - 1) / page * page);
}

void WriteBytes(oxMemoryIOStream& stream, std::uint64_t count, char byte) {
  const std::string bytes(count, byte);
  std::uint64_t n = count;
  stream.Write(bytes.data(), n);
}

TEST(PagesPosix, EveryPageIsGivenBackWhenTheStreamLetsABlockGo) {
  for (const bool remap : {true, false}) {
    SCOPED_TRACE(remap ? "with mremap" : "without mremap");
    const CountedPages pages(remap);
    {  // The destructor.
      oxMemoryIOStream stream(kPaged);
      WriteBytes(stream, kPaged + 1, 'a');
      EXPECT_EQ(CountedPages::Mapped(), PagesOf(2 * kPaged));
    }
    EXPECT_EQ(CountedPages::Mapped(), 0);

    {  // Attach, to caller memory and to none.
      char memory[4] = {};
      oxMemoryIOStream stream(kPaged);
      stream.Attach(memory, sizeof memory);
      EXPECT_EQ(CountedPages::Mapped(), 0);
      WriteBytes(stream, 1, 'b');
      oxMemoryIOStream other(3 * kPaged);
      const auto e = test::CatchThrown<oxMemoryException>([&] { other.Attach(nullptr, 1); });
      EXPECT_TRUE(e);
      EXPECT_EQ(CountedPages::Mapped(), 0);
    }

    {  // Growths that move the block: only the current block stays mapped.
      oxMemoryIOStream stream(1000);
      std::string expected;
      for (const std::uint64_t write : {70000u, 1000u, 200000u, 5u, 400000u}) {
        const char byte = static_cast<char>('c' + expected.size() % 20);
        WriteBytes(stream, write, byte);
        expected.append(write, byte);
        EXPECT_EQ(CountedPages::Mapped(), PagesOf(stream.GetCapacity()));
      }
      EXPECT_TRUE(test::StreamData(stream) == expected);
    }
    EXPECT_EQ(CountedPages::Mapped(), 0);
  }
}

// The process's address space in bytes, as a memory tool reports it (the
// first figure of /proc/self/statm, in pages), or -1 where there is no such
// file.
std::int64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = -1;
  if (!(statm >> pages)) return -1;
  return pages * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

TEST(PagesPosix, AddressSpaceComesBackAfterManyPagedStreams) {
  // Each round takes 8 MiB blocks and lets them go by each way the stream
  // has: a growth that moves the block (without mremap, or when mremap
  // cannot grow it in place), Attach and the destructor. A block kept would
  // add at least 16 MiB of address space per round.
  if (AddressSpaceInUse() < 0) GTEST_SKIP() << "no /proc/self/statm on this system";
  constexpr std::uint64_t kStep = std::uint64_t{8} << 20;
  const std::string bytes(kStep + 1, 'x');
  char memory[1] = {};
  for (const bool remap : {true, false}) {
    SCOPED_TRACE(remap ? "with mremap" : "without mremap");
    const ScopedMemoryCall<RemapCall> growth(&MemoryCalls::remap,
                                             remap ? GetMemoryCalls().remap : nullptr);
    const auto round = [&] {
      oxMemoryIOStream stream(kStep);
      std::uint64_t count = bytes.size();
      stream.Write(bytes.data(), count);
      stream.Attach(memory, sizeof memory);
      const oxMemoryIOStream other(kStep);
    };
    round();
    const std::int64_t before = AddressSpaceInUse();
    for (int i = 0; i < 32; ++i) round();
    EXPECT_LT(AddressSpaceInUse(), before + static_cast<std::int64_t>(kStep));
  }
}

TEST(PagesPosix, RefusedCallsLeaveTheStreamAsItWas) {
  // Each call refused in turn where a stream needs it; the exception names
  // the capacity asked for, nothing stays mapped that the stream does not
  // hold, and the same write succeeds once the system agrees.
  enum class Refused { kMmap, kRemap };
  const struct {
    const char* what;
    bool remap;
    Refused refused;
    std::uint64_t step, before, write, capacity;
  } cases[] = {
      {"first paged block of a heap stream", true, Refused::kMmap, 40000, 40000, 1, 80000},
      {"paged block grown by mremap", true, Refused::kRemap, kPaged, kPaged, 1, 2 * kPaged},
      {"paged block grown without mremap", false, Refused::kMmap, kPaged, kPaged, kPaged,
       3 * kPaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CountedPages pages(c.remap);
    oxMemoryIOStream stream(c.step);
    WriteBytes(stream, c.before, 'p');
    stream.SetPosition(c.before / 2);
    const std::int64_t mapped = CountedPages::Mapped();
    const test::StreamSnapshot before(stream);
    {
      const ScopedMemoryCall<MmapCall> mmap(
          &MemoryCalls::mmap, c.refused == Refused::kMmap ? &RefuseMmap : GetMemoryCalls().mmap);
      const ScopedMemoryCall<RemapCall> remap(&MemoryCalls::remap, c.refused == Refused::kRemap
                                                                       ? &RefuseRemap
                                                                       : GetMemoryCalls().remap);
      const auto e = test::CatchThrown<oxMemoryException>(
          [&] { WriteBytes(stream, c.write + c.before / 2, 'q'); });
      ASSERT_TRUE(e);
      EXPECT_EQ(e->GetSize(), c.capacity);
      EXPECT_TRUE(test::StreamSnapshot(stream) == before);
      EXPECT_EQ(CountedPages::Mapped(), mapped);
    }
    WriteBytes(stream, c.write + c.before / 2, 'q');
    EXPECT_TRUE(test::StreamData(stream) ==
                std::string(c.before / 2, 'p') + std::string(c.write + c.before / 2, 'q'));
    EXPECT_EQ(stream.GetCapacity(), c.capacity);
    EXPECT_EQ(CountedPages::Mapped(), PagesOf(c.capacity));
  }

  // The first block itself.
  const CountedPages pages(true);
  const ScopedMemoryCall<MmapCall> refuse(&MemoryCalls::mmap, &RefuseMmap);
  const auto e = test::CatchThrown<oxMemoryException>([] { oxMemoryIOStream stream(kPaged); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetSize(), kPaged);
  EXPECT_EQ(CountedPages::Mapped(), 0);
}

// A size of zero, or one whose whole pages do not fit the address space, is
// refused without a mapping; a refused growth keeps the block; null is not
// unmapped.
TEST(PagesPosix, SizesNoMappingHoldsAreRefusedAndTheBlockKept) {
  const CountedPages pages(true);
  constexpr std::uint64_t kMax = UINT64_MAX;
  EXPECT_EQ(MapPages(0), nullptr);
  EXPECT_EQ(MapPages(kMax), nullptr);
  EXPECT_EQ(CountedPages::Mapped(), 0);
  void* const block = MapPages(kPaged);
  ASSERT_NE(block, nullptr);
  static_cast<char*>(block)[kPaged - 1] = 'k';
  EXPECT_EQ(GrowPages(block, kPaged, kPaged, kMax), nullptr);
  EXPECT_EQ(CountedPages::Mapped(), PagesOf(kPaged));
  EXPECT_EQ(static_cast<char*>(block)[kPaged - 1], 'k');
  UnmapPages(nullptr, kPaged);
  EXPECT_EQ(CountedPages::Mapped(), PagesOf(kPaged));
  UnmapPages(block, kPaged);
  EXPECT_EQ(CountedPages::Mapped(), 0);
}

}  // namespace
}  // namespace misc::platform
