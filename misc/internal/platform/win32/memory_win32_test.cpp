// The Win32 page layer seen through the memory stream, with its system calls
// counted and made to fail through the table of memory_calls_win32.h: every
// range reserved is released when the stream lets a block go, the address
// space in use comes back to where it was as a user would measure it, and a
// refused reserve or commit leaves the stream as it was.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "misc/exceptions/oxMemoryException.h"
#include "misc/internal/platform/win32/memory_calls_win32.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tests/support/expect_throw.h"
#include "tests/support/stream_snapshot.h"

namespace misc::platform {
namespace {

constexpr std::uint64_t kPaged = 64 * 1024;  // The first block size taken by pages.

using AllocCall = decltype(&::VirtualAlloc);
using FreeCall = decltype(&::VirtualFree);

// Counts the ranges reserved through the table, calling through to the
// entries it replaces, and refuses the calls whose allocation type has a bit
// of Refuse()'s mask (MEM_RESERVE, MEM_COMMIT) as the system does when it is
// out of memory.
class CountedRanges {
 public:
  CountedRanges()
      : mAlloc(&MemoryCalls::virtualAlloc, &CountingAlloc),
        mFree(&MemoryCalls::virtualFree, &CountingFree) {
    gReserved = 0;
    gRefused = 0;
    gRealAlloc = mAlloc.Previous();
    gRealFree = mFree.Previous();
  }
  ~CountedRanges() { gRefused = 0; }
  CountedRanges(const CountedRanges&) = delete;
  CountedRanges& operator=(const CountedRanges&) = delete;

  static int Reserved() { return gReserved; }
  static void Refuse(DWORD types) { gRefused = types; }

 private:
  static LPVOID WINAPI CountingAlloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    if ((type & gRefused) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    LPVOID block = gRealAlloc(at, size, type, protect);
    if (block != nullptr && (type & MEM_RESERVE) != 0) ++gReserved;
    return block;
  }
  static BOOL WINAPI CountingFree(LPVOID block, SIZE_T size, DWORD type) {
    const BOOL freed = gRealFree(block, size, type);
    if (freed && type == MEM_RELEASE) --gReserved;
    return freed;
  }

  static inline int gReserved = 0;
  static inline DWORD gRefused = 0;
  static inline AllocCall gRealAlloc = nullptr;
  static inline FreeCall gRealFree = nullptr;

  ScopedMemoryCall<AllocCall> mAlloc;
  ScopedMemoryCall<FreeCall> mFree;
};

void WriteBytes(oxMemoryIOStream& stream, std::uint64_t count, char byte) {
  const std::string bytes(count, byte);
  std::uint64_t n = count;
  stream.Write(bytes.data(), n);
}

// The bytes of the process's address space that are reserved or committed,
// as a memory tool reports them: every region that is not free.
std::uint64_t AddressSpaceInUse() {
  std::uint64_t used = 0;
  std::uintptr_t at = 0;
  MEMORY_BASIC_INFORMATION region;
  while (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) == sizeof region) {
    if (region.State != MEM_FREE) used += region.RegionSize;
    const std::uintptr_t next =
        reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return used;
}

TEST(PagesWin32, EveryRangeIsReleasedWhenTheStreamLetsABlockGo) {
  const CountedRanges ranges;
  {  // The destructor.
    oxMemoryIOStream stream(kPaged);
    WriteBytes(stream, kPaged + 1, 'a');
    EXPECT_EQ(CountedRanges::Reserved(), 1);
  }
  EXPECT_EQ(CountedRanges::Reserved(), 0);

  {  // Attach, to caller memory and to none.
    char memory[4] = {};
    oxMemoryIOStream stream(kPaged);
    stream.Attach(memory, sizeof memory);
    EXPECT_EQ(CountedRanges::Reserved(), 0);
    oxMemoryIOStream other(3 * kPaged);
    const auto e = test::CatchThrown<oxMemoryException>([&] { other.Attach(nullptr, 1); });
    EXPECT_TRUE(e);
    EXPECT_EQ(CountedRanges::Reserved(), 0);
  }

  {  // Growths inside the range and out of it: one range stays reserved.
    oxMemoryIOStream stream(1000);
    std::string expected;
    for (const std::uint64_t write : {70000u, 1000u, 200000u, 5u, 400000u, 300000u}) {
      const char byte = static_cast<char>('c' + expected.size() % 20);
      WriteBytes(stream, write, byte);
      expected.append(write, byte);
      EXPECT_EQ(CountedRanges::Reserved(), 1);
    }
    EXPECT_TRUE(test::StreamData(stream) == expected);
  }
  EXPECT_EQ(CountedRanges::Reserved(), 0);
}

TEST(PagesWin32, AddressSpaceComesBackAfterManyPagedStreams) {
  // Each round takes 8 MiB blocks and lets them go by each way the stream
  // has: a growth that moves the block, Attach and the destructor. A block
  // kept would add 32 MiB of address space per round.
  constexpr std::uint64_t kStep = std::uint64_t{8} << 20;
  const std::string bytes(kStep + 1, 'x');
  char memory[1] = {};
  const auto round = [&] {
    oxMemoryIOStream stream(kStep);
    std::uint64_t count = bytes.size();
    stream.Write(bytes.data(), count);  // Moves to a 16 MiB range.
    stream.Attach(memory, sizeof memory);
    const oxMemoryIOStream other(kStep);
  };
  round();
  const std::uint64_t before = AddressSpaceInUse();
  for (int i = 0; i < 32; ++i) round();
  EXPECT_LT(AddressSpaceInUse(), before + kStep);
}

TEST(PagesWin32, RefusedCallsLeaveTheStreamAsItWas) {
  // Each call refused in turn where a stream needs it; the exception names
  // the capacity asked for, no range stays reserved that the stream does not
  // hold, and the same write succeeds once the system agrees.
  const struct {
    const char* what;
    DWORD refused;
    std::uint64_t step, before, write, capacity;
  } cases[] = {
      {"first paged block of a heap stream, reserve", MEM_RESERVE, 40000, 40000, 1, 80000},
      {"first paged block of a heap stream, commit", MEM_COMMIT, 40000, 40000, 1, 80000},
      {"growth inside the range, commit", MEM_COMMIT, kPaged, 2 * kPaged, kPaged + 1, 4 * kPaged},
      {"growth out of the range, reserve", MEM_RESERVE, kPaged, kPaged, 1, 2 * kPaged},
      {"growth out of the range, commit", MEM_COMMIT, kPaged, kPaged, 1, 2 * kPaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CountedRanges ranges;
    oxMemoryIOStream stream(c.step);
    WriteBytes(stream, c.before, 'p');
    stream.SetPosition(c.before / 2);
    const int reserved = CountedRanges::Reserved();
    const test::StreamSnapshot before(stream);
    CountedRanges::Refuse(c.refused);
    const auto e = test::CatchThrown<oxMemoryException>(
        [&] { WriteBytes(stream, c.write + c.before / 2, 'q'); });
    CountedRanges::Refuse(0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetSize(), c.capacity);
    EXPECT_TRUE(test::StreamSnapshot(stream) == before);
    EXPECT_EQ(CountedRanges::Reserved(), reserved);

    WriteBytes(stream, c.write + c.before / 2, 'q');
    EXPECT_TRUE(test::StreamData(stream) ==
                std::string(c.before / 2, 'p') + std::string(c.write + c.before / 2, 'q'));
    EXPECT_EQ(stream.GetCapacity(), c.capacity);
    EXPECT_EQ(CountedRanges::Reserved(), 1);
  }

  // The first block itself.
  for (const DWORD refused : {DWORD{MEM_RESERVE}, DWORD{MEM_COMMIT}}) {
    SCOPED_TRACE(refused);
    const CountedRanges ranges;
    CountedRanges::Refuse(refused);
    const auto e = test::CatchThrown<oxMemoryException>([] { oxMemoryIOStream stream(kPaged); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetSize(), kPaged);
    EXPECT_EQ(CountedRanges::Reserved(), 0);
  }
}

}  // namespace
}  // namespace misc::platform
