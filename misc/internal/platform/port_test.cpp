// The checks every port passes, written once against the port contract
// (platform.h, mutex.h) and run against the port the build compiles; the
// failures come from the port's own fixture (port_fixture.h). Each port keeps
// its own further cases beside its sources.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "misc/internal/platform/mutex.h"
#include "misc/internal/platform/platform.h"
#include "misc/internal/platform/port_fixture.h"

namespace misc::test {
namespace {

using platform::LockResult;
using platform::MutexHandle;
using platform::TryLockResult;

constexpr std::uint64_t kPage = 4096;  // Every page size is a multiple of it.

bool AllBytesAre(const std::uint8_t* bytes, std::uint64_t from, std::uint64_t to,
                 std::uint8_t value) {
  for (std::uint64_t i = from; i < to; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

TEST(PortContract, PagesAreWholeZeroedAndKeptWhenTheyGrow) {
  for (const std::uint64_t size : {std::uint64_t{1}, kPage, 16 * kPage + 1, 256 * kPage}) {
    SCOPED_TRACE("size " + std::to_string(size));
    auto* block = static_cast<std::uint8_t*>(platform::MapPages(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kPage, 0U);
    EXPECT_TRUE(AllBytesAre(block, 0, size, 0));
    std::memset(block, 0xA5, static_cast<std::size_t>(size));

    const std::uint64_t grown = 3 * size + kPage;
    auto* larger = static_cast<std::uint8_t*>(platform::GrowPages(block, size, size, grown));
    ASSERT_NE(larger, nullptr);
    EXPECT_TRUE(AllBytesAre(larger, 0, size, 0xA5));  // The kept bytes.
    // New pages come zeroed; past the old size the old last page may keep
    // what was written there, so only whole new pages are checked.
    const std::uint64_t firstNewPage = (size + kPage - 1) / kPage * kPage;
    EXPECT_TRUE(AllBytesAre(larger, firstNewPage, grown, 0));
    std::memset(larger, 0x5A, static_cast<std::size_t>(grown));  // All of it writable.
    platform::UnmapPages(larger, grown);
  }
  platform::UnmapPages(nullptr, kPage);  // Does nothing.
}

TEST(PortContract, RefusedPagesGiveNullAndLeaveTheBlockAsItWas) {
  const std::uint64_t size = 16 * kPage;
  auto* block = static_cast<std::uint8_t*>(platform::MapPages(size));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x3C, static_cast<std::size_t>(size));
  {
    const auto refused = RefusePages();
    EXPECT_EQ(platform::MapPages(kPage), nullptr);
    EXPECT_EQ(platform::GrowPages(block, size, size, 4096 * kPage), nullptr);
  }
  EXPECT_TRUE(AllBytesAre(block, 0, size, 0x3C));
  // Still the block it was: it grows and goes back as one.
  auto* larger = static_cast<std::uint8_t*>(platform::GrowPages(block, size, size, 2 * size));
  ASSERT_NE(larger, nullptr);
  EXPECT_TRUE(AllBytesAre(larger, 0, size, 0x3C));
  platform::UnmapPages(larger, 2 * size);
}

// What another thread's try-lock of `mutex` reports; a hold it takes is given
// back at once.
TryLockResult TryFromAnotherThread(MutexHandle mutex) {
  TryLockResult result = TryLockResult::kFailed;
  std::thread([&] {
    result = platform::TryLockMutex(mutex);
    if (result == TryLockResult::kAcquired || result == TryLockResult::kAbandoned) {
      platform::UnlockMutex(mutex);
    }
  }).join();
  return result;
}

TEST(PortContract, TheMutexIsRecursiveAndHeldUntilEveryHoldIsReleased) {
  const MutexHandle mutex = platform::MakeMutex();
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(platform::LockMutex(mutex), LockResult::kAcquired);
  EXPECT_EQ(platform::TryLockMutex(mutex), TryLockResult::kAcquired);  // Again, no wait.
  EXPECT_EQ(TryFromAnotherThread(mutex), TryLockResult::kBusy);
  // A thread that does not own it cannot release it.
  std::thread([&] { platform::UnlockMutex(mutex); }).join();
  platform::UnlockMutex(mutex);
  EXPECT_EQ(TryFromAnotherThread(mutex), TryLockResult::kBusy);  // One hold left.
  platform::UnlockMutex(mutex);
  EXPECT_EQ(TryFromAnotherThread(mutex), TryLockResult::kAcquired);
  platform::CloseMutex(mutex);
}

TEST(PortContract, ARefusedMutexIsNullAndEveryCallOnNullFails) {
  {
    const auto refused = RefuseMutexes();
    EXPECT_EQ(platform::MakeMutex(), nullptr);
  }
  EXPECT_EQ(platform::LockMutex(nullptr), LockResult::kFailed);
  EXPECT_EQ(platform::TryLockMutex(nullptr), TryLockResult::kFailed);
  platform::UnlockMutex(nullptr);  // Do nothing.
  platform::CloseMutex(nullptr);
}

TEST(PortContract, AFailedWaitOwnsNothing) {
  const MutexHandle mutex = platform::MakeMutex();
  ASSERT_NE(mutex, nullptr);
  {
    const auto failing = FailMutexWaits();
    EXPECT_EQ(platform::LockMutex(mutex), LockResult::kFailed);
    EXPECT_EQ(platform::TryLockMutex(mutex), TryLockResult::kFailed);
  }
  EXPECT_EQ(TryFromAnotherThread(mutex), TryLockResult::kAcquired);
  platform::CloseMutex(mutex);
}

TEST(PortContract, AnOwnersEndIsReportedByEveryWayOfLockingWithTheMutexTaken) {
  const MutexHandle mutex = platform::MakeMutex();
  ASSERT_NE(mutex, nullptr);
  {
    const auto ends = ReportOwnerEnds();
    if (ends == nullptr) {
      platform::CloseMutex(mutex);
      GTEST_SKIP() << "this port's mutex does not see an owner's end";
    }
    EXPECT_EQ(platform::LockMutex(mutex), LockResult::kAbandoned);
    EXPECT_EQ(TryFromAnotherThread(mutex), TryLockResult::kBusy);  // Taken, once.
    platform::UnlockMutex(mutex);
    EXPECT_EQ(TryFromAnotherThread(mutex), TryLockResult::kAbandoned);
  }
  EXPECT_EQ(TryFromAnotherThread(mutex), TryLockResult::kAcquired);  // Usable again.
  platform::CloseMutex(mutex);
}

// The calling convention of the four text conversions, on ASCII, which each
// narrow encoding holds alike.
TEST(PortContract, TextConversionsFollowOneCallingConvention) {
  struct Pair {
    const char* name;
    int (*widen)(const char*, int, wchar_t*, int) noexcept;
    int (*narrow)(const wchar_t*, int, char*, int) noexcept;
  };
  const Pair pairs[] = {{"narrow", &platform::NarrowToWide, &platform::WideToNarrow},
                        {"UTF-8", &platform::Utf8ToWide, &platform::WideToUtf8}};
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    wchar_t wide[8] = {};
    char narrow[8] = {};
    // The size asked for, with and without the terminating zero.
    EXPECT_EQ(pair.widen("abc", 3, nullptr, 0), 3);
    EXPECT_EQ(pair.widen("abc", -1, nullptr, 0), 4);
    EXPECT_EQ(pair.narrow(L"abc", 3, nullptr, 0), 3);
    EXPECT_EQ(pair.narrow(L"abc", -1, nullptr, 0), 4);
    // Converted, the zero included when -1 asks for it.
    EXPECT_EQ(pair.widen("abc", -1, wide, 8), 4);
    EXPECT_EQ(std::wstring(wide), L"abc");
    EXPECT_EQ(pair.narrow(L"abc", -1, narrow, 8), 4);
    EXPECT_EQ(std::string(narrow), "abc");
    // Too small a capacity, a length of 0 or below -1, a null input: 0.
    EXPECT_EQ(pair.widen("abc", 3, wide, 2), 0);
    EXPECT_EQ(pair.narrow(L"abc", 3, narrow, 2), 0);
    EXPECT_EQ(pair.widen("abc", 0, wide, 8), 0);
    EXPECT_EQ(pair.narrow(L"abc", 0, narrow, 8), 0);
    EXPECT_EQ(pair.widen("abc", -2, wide, 8), 0);
    EXPECT_EQ(pair.narrow(L"abc", -2, narrow, 8), 0);
    EXPECT_EQ(pair.widen(nullptr, 3, wide, 8), 0);
    EXPECT_EQ(pair.narrow(nullptr, 3, narrow, 8), 0);
  }
}

}  // namespace
}  // namespace misc::test
