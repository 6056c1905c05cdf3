// Made-to-fail allocations across the main operations of every class: each
// operation is run once per allocation it makes, with that allocation (the
// first, the second, ...) failing, until a run completes without reaching
// the armed failure. Every failing run must end in the exception the class
// documents (misc::oxMemoryException with the size asked for where the
// library turns an allocation failure into its own exception, std::bad_alloc
// elsewhere), must leak nothing (the counting allocator compares the live
// allocations before and after), and must leave its operands as documented.
//
// Each operation prints how many allocations were made to fail and what they
// gave, e.g. "[ alloc ] oxString operator+=: 1 made to fail: std::bad_alloc 1".

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/exceptions/conversions.h"
#include "misc/exceptions/oxException.h"
#include "misc/exceptions/oxIdxRangeException.h"
#include "misc/exceptions/oxMemoryException.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/streams/internal/oxMemoryBlock.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "misc/strings/oxString.h"
#include "misc/sync/oxMutex.h"
#include "misc/sync/oxSharedPtr.h"
#include "tests/support/expect_throw.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/stream_snapshot.h"

namespace misc {
namespace {

using test::AllocationFailureHappened;
using test::DisarmAllocationFailure;
using test::ForEachAllocationFailure;

// What the failing runs of one operation ended in, by exception name. It
// allocates nothing while counting, so it does not disturb the leak check.
class Outcomes {
 public:
  explicit Outcomes(std::string operation) : mOperation(std::move(operation)) {}
  ~Outcomes() {
    std::cout << "[ alloc    ] " << mOperation << ": " << mFailed << " made to fail:";
    for (const Count& c : mCounts) {
      if (c.what != nullptr) std::cout << " " << c.what << " " << c.count;
    }
    std::cout << "\n";
  }
  Outcomes(const Outcomes&) = delete;
  Outcomes& operator=(const Outcomes&) = delete;

  // REQUIRES: `what` is a static text; at most four different ones.
  void Record(const char* what) {
    ++mFailed;
    for (Count& c : mCounts) {
      if (c.what == nullptr) c.what = what;
      if (std::strcmp(c.what, what) == 0) {
        ++c.count;
        return;
      }
    }
    ADD_FAILURE() << "too many kinds of outcome";
  }
  int Failed() const { return mFailed; }

 private:
  struct Count {
    const char* what = nullptr;
    int count = 0;
  };
  std::string mOperation;
  int mFailed = 0;
  std::array<Count, 4> mCounts{};
};

// Runs `operation` with each of its allocations failing in turn. A run in
// which the armed allocation failed must throw std::bad_alloc; a run that
// got every allocation must return normally. Around each run, with the
// allocator disarmed, `prepare()` sets up the state (so its allocations are
// neither failed nor counted as the run's), and `check(failed)` compares the
// state left behind. Returns the number of allocations made to fail; an
// operation is expected to make at least one.
int ExpectBadAllocEach(
    const std::string& name, const std::function<void()>& operation,
    const std::function<void(bool failed)>& check = [](bool) {},
    const std::function<void()>& prepare = [] {}) {
  Outcomes outcomes(name);
  const int failures = ForEachAllocationFailure([&](int n) {
    DisarmAllocationFailure();
    prepare();
    test::FailAllocationAfter(n);
    bool threw = false;
    try {
      operation();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    DisarmAllocationFailure();
    const bool failed = AllocationFailureHappened();
    EXPECT_EQ(threw, failed) << name << ", allocation " << n;
    if (threw) outcomes.Record("std::bad_alloc");
    check(failed);
  });
  EXPECT_GE(failures, 1) << name << " allocates nothing";
  return failures;
}

// Texts long enough to need heap storage on every platform.
const wchar_t kLong[] = L"a text well beyond any short-string buffer: 0123456789";
const wchar_t kOther[] = L"and another one, just as long, for the right side: abcdef";

TEST(AllocationFailure, TextValueOperations) {
  const oxString left(kLong);
  const oxString right(kOther);
  auto operandsIntact = [&](bool) {
    EXPECT_EQ(left.GetWideString(), kLong);
    EXPECT_EQ(right.GetWideString(), kOther);
  };
  ExpectBadAllocEach("oxString(const wchar_t*)", [] { oxString value(kLong); });
  ExpectBadAllocEach("oxString(const char*)",
                     [] { oxString value("narrow text converted to wide, longer than a buffer"); });
  ExpectBadAllocEach(
      "oxString copy", [&] { oxString copy(left); }, operandsIntact);
  ExpectBadAllocEach(
      "oxString operator+(oxString, oxString)", [&] { oxString sum = left + right; },
      operandsIntact);
  ExpectBadAllocEach(
      "oxString operator+(oxString, const wchar_t*)", [&] { oxString sum = left + kOther; },
      operandsIntact);
  ExpectBadAllocEach(
      "oxString operator+(const wchar_t*, oxString)", [&] { oxString sum = kLong + right; },
      operandsIntact);

  // The standard strings give the strong guarantee: a failed append or
  // assignment leaves the target's text as it was.
  // The target is made before each run and dropped after it, so the runs
  // start alike and the leak check sees only the run's own allocations.
  std::optional<oxString> target;
  auto makeTarget = [&] { target.emplace(L"short"); };
  ExpectBadAllocEach(
      "oxString operator+=", [&] { *target += right; },
      [&](bool failed) {
        EXPECT_EQ(target->GetWideString(),
                  failed ? std::wstring(L"short") : L"short" + right.GetWideString());
        target.reset();
      },
      makeTarget);
  ExpectBadAllocEach(
      "oxString copy assignment", [&] { *target = left; },
      [&](bool failed) {
        EXPECT_EQ(target->GetWideString(), failed ? L"short" : kLong);
        target.reset();
      },
      makeTarget);
  ExpectBadAllocEach(
      "oxString::GetNarrowString", [&] { target->GetNarrowString(); },
      [&](bool failed) {
        EXPECT_EQ(target->GetWideString(), kLong);
        EXPECT_EQ(target->GetNarrowCopy(), failed ? "" : oxString::ToNarrow(kLong));
        target.reset();
      },
      [&] { target.emplace(kLong); });
}

// An exception with a history of `depth` earlier errors, long messages all,
// the codes alternating in sign (the report writes a negative one with "-").
oxException WithHistory(int depth) {
  if (depth == 0) return oxException(1, kLong, nullptr);
  const oxException previous = WithHistory(depth - 1);
  const int code = 1000000 + depth;  // Long enough that its digits need heap storage.
  return oxException(depth % 2 == 0 ? code : -code, kOther, &previous);
}

TEST(AllocationFailure, ExceptionsWithALongHistory) {
  const oxException cause = WithHistory(7);
  ASSERT_EQ(cause.GetErrorHistory().size(), 7u);
  const std::wstring report = cause.GetErrorReport().GetWideString();
  auto causeIntact = [&](bool) {
    EXPECT_EQ(cause.GetErrorHistory().size(), 7u);
    EXPECT_EQ(cause.GetErrorReport().GetWideString(), report);
  };

  ExpectBadAllocEach(
      "oxException(code, message, previous with 7 causes)",
      [&] { const oxException e(9, kLong, &cause); }, causeIntact);
  ExpectBadAllocEach(
      "oxException copy", [&] { const oxException copy(cause); }, causeIntact);
  ExpectBadAllocEach(
      "oxException::GetErrorReport", [&] { cause.GetErrorReport(); }, causeIntact);
  ExpectBadAllocEach(
      "oxmiscException(code, previous)", [&] { const oxmiscException e(2018, &cause); },
      causeIntact);

  // Clone: the copy, then the shared pointer's block; a failed block deletes
  // the copy (the leak check sees it).
  ExpectBadAllocEach(
      "oxException::Clone",
      [&] {
        const oxSharedPtr<oxException> clone = cause.Clone();
        EXPECT_EQ(clone.GetCount(), 1u);
      },
      causeIntact);

  // Throw: copying into the thrown object can fail; then std::bad_alloc
  // passes instead of the exception.
  ExpectBadAllocEach(
      "oxException::Throw",
      [&] {
        try {
          cause.Throw();
        } catch (const oxException& thrown) {
          EXPECT_EQ(thrown.GetErrorHistory().size(), 7u);
        }
      },
      causeIntact);
}

TEST(AllocationFailure, ExceptionSubclasses) {
  ExpectBadAllocEach("oxMemoryException(size)",
                     [] { const oxMemoryException e(18446744073709551615u); });
  ExpectBadAllocEach("oxIdxRangeException(max, index)",
                     [] { const oxIdxRangeException<std::uint64_t> e(123456789, 9876543210); });
  const oxMemoryException memory(4096);
  ExpectBadAllocEach("oxMemoryException::Clone", [&] {
    const oxSharedPtr<oxException> clone = memory.Clone();
    EXPECT_EQ(static_cast<const oxMemoryException&>(*clone).GetSize(), 4096u);
  });
  const oxIdxRangeException<std::uint64_t> range(9, 10);
  ExpectBadAllocEach("oxIdxRangeException::Clone", [&] { range.Clone(); });
  const oxmiscException misc(2018, nullptr);
  ExpectBadAllocEach("oxmiscException::Clone", [&] { misc.Clone(); });

  // Throw copies into the thrown object; a failing copy lets std::bad_alloc
  // pass instead.
  auto throwing = [](const oxException& e) {
    return [&e] {
      try {
        e.Throw();
      } catch (const oxException& thrown) {
        EXPECT_EQ(typeid(thrown), typeid(e));
      }
    };
  };
  ExpectBadAllocEach("oxMemoryException::Throw", throwing(memory));
  ExpectBadAllocEach("oxIdxRangeException::Throw", throwing(range));
  ExpectBadAllocEach("oxmiscException::Throw", throwing(misc));

  // ThrowMiscError builds its exception; when that fails, std::bad_alloc
  // passes in its place.
  ExpectBadAllocEach("ThrowMiscError", [] {
    try {
      ThrowMiscError(error::kUnexpectedEndOfBinaryLogStream);
    } catch (const oxmiscException& e) {
      EXPECT_EQ(e.GetErrorCode(), error::kUnexpectedEndOfBinaryLogStream);
    }
  });
}

TEST(AllocationFailure, NumberConversions) {
  ExpectBadAllocEach("ToString", [] {
    EXPECT_EQ(ToString(18446744073709551615u).GetWideString(), L"18446744073709551615");
  });

  // A number is read without allocating; refusing text does allocate the
  // exception, and when that fails the target is still left as it was.
  const oxString text(L"  not a number, long enough to be stored on the heap");
  std::int32_t target = 77;
  ExpectBadAllocEach(
      "FromString refusing text",
      [&] {
        try {
          FromString(text, target);
        } catch (const oxmiscException& e) {
          EXPECT_EQ(e.GetErrorCode(), error::kStringToValueFailed);
        }
      },
      [&](bool) { EXPECT_EQ(target, 77); });

  const oxString number(L"-2147483648");
  test::FailAllocationAfter(0);
  FromString(number, target);
  DisarmAllocationFailure();
  EXPECT_FALSE(AllocationFailureHappened());
  EXPECT_EQ(target, -2147483647 - 1);
}

struct Tracked {
  explicit Tracked(std::atomic<int>& destroyed) : mDestroyed(&destroyed) {}
  virtual ~Tracked() { ++*mDestroyed; }
  std::atomic<int>* mDestroyed;
};

TEST(AllocationFailure, SharedPointerBlock) {
  // Two allocations: the object (the caller's new) and the block. A failed
  // block deletes the object before std::bad_alloc passes.
  std::atomic<int> destroyed{0};
  std::array<int, 3> destroyedAfter{-1, -1, -1};
  std::size_t run = 0;
  const int failures = ExpectBadAllocEach(
      "oxSharedPtr(T*)",
      [&] {
        const oxSharedPtr<Tracked> handle(new Tracked(destroyed));
        EXPECT_EQ(handle.GetCount(), 1u);
      },
      [&](bool) {
        if (run < destroyedAfter.size()) destroyedAfter[run] = destroyed.exchange(0);
        ++run;
      });
  EXPECT_EQ(failures, 2);
  // The object's own allocation failed: nothing to destroy. The block's
  // failed: the object was destroyed once. The last run: once, by the handle.
  EXPECT_EQ(destroyedAfter, (std::array<int, 3>{0, 1, 1}));
}

TEST(AllocationFailure, MutexThatCannotBeCreated) {
  // The system mutex is allocated with the object; without it every Lock()
  // reports the documented failure, and Unlock() and destruction are safe.
  Outcomes outcomes("oxMutex()");
  const int failures = ForEachAllocationFailure([&](int) {
    oxMutex mutex;
    DisarmAllocationFailure();
    if (!AllocationFailureHappened()) {
      oxScopedLock lock(mutex);
      return;
    }
    outcomes.Record("Lock() throws oxException");
    try {
      mutex.Lock();
      ADD_FAILURE() << "Lock() on a mutex that could not be created returned";
    } catch (const oxException& e) {
      EXPECT_EQ(e.GetErrorCode(), 0);
      EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"Error! Mutex could not be locked");
    }
    mutex.Unlock();  // Does nothing.
  });
  EXPECT_LE(failures, 1);  // The POSIX layer allocates the system mutex; Win32 gets a handle.
}

using StreamState = test::StreamSnapshot;
using test::StreamData;

TEST(AllocationFailure, MemoryStreamConstruction) {
  // The first block is the only allocation; its failure becomes
  // oxMemoryException with the step as its size, whatever new threw.
  Outcomes outcomes("oxMemoryIOStream(step)");
  const int failures = ForEachAllocationFailure([&](int) {
    try {
      const oxMemoryIOStream stream(4096);
      DisarmAllocationFailure();
      EXPECT_EQ(stream.GetCapacity(), 4096u);
    } catch (const oxMemoryException& e) {
      DisarmAllocationFailure();
      outcomes.Record("oxMemoryException");
      EXPECT_EQ(e.GetSize(), 4096u);
      EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"Allocation of 4096 bytes failed.");
    }
  });
  EXPECT_EQ(failures, 1);
}

TEST(AllocationFailure, MemoryStreamGrowthStepByStep) {
  // Twelve writes of 5 bytes into a stream of step 4, each of which must
  // enlarge the block, each run first with the new block's allocation
  // failing: that gives oxMemoryException with the new capacity and leaves
  // block, data, size, capacity and position as they were. (The allocations
  // that build the exception are made to fail where the exception is the
  // first thing allocated: the refusals below.)
  oxMemoryIOStream stream(4);
  Outcomes outcomes("oxMemoryIOStream::Write enlarging (12 writes, step 4)");
  std::string expected;
  for (int write = 0; write < 12; ++write) {
    const std::string bytes(5, static_cast<char>('a' + write));
    const std::uint64_t room = stream.GetCapacity() - stream.GetPosition();
    ASSERT_LT(room, 5u);
    const std::uint64_t grown = stream.GetCapacity() + ((5 - room) / 4 + 1) * 4;
    bool written = false;
    ForEachAllocationFailure([&](int n) {
      DisarmAllocationFailure();
      if (written) return;  // A run without failure wrote the bytes already.
      const StreamState before(stream);
      std::uint64_t count = bytes.size();
      test::FailAllocationAfter(n);
      try {
        stream.Write(bytes.data(), count);
        written = true;
      } catch (const oxMemoryException& e) {
        DisarmAllocationFailure();
        outcomes.Record("oxMemoryException");
        EXPECT_EQ(e.GetSize(), grown);
        EXPECT_TRUE(StreamState(stream) == before);
      } catch (const std::bad_alloc&) {
        DisarmAllocationFailure();
        outcomes.Record("std::bad_alloc");
        EXPECT_TRUE(StreamState(stream) == before);
      }
      EXPECT_EQ(count, bytes.size());
    });
    ASSERT_TRUE(written);
    expected += bytes;
    EXPECT_EQ(StreamData(stream), expected);
  }
  EXPECT_EQ(outcomes.Failed(), 12);
}

TEST(AllocationFailure, MemoryStreamRefusals) {
  // Each refusal builds an exception; when that fails, std::bad_alloc passes
  // and the stream is exactly as the refusal would have left it.
  oxMemoryIOStream stream(16);
  std::uint64_t count = 3;
  stream.Write("abc", count);
  const StreamState before(stream);
  ExpectBadAllocEach(
      "oxMemoryIOStream::SetPosition refused",
      [&] {
        try {
          stream.SetPosition(4);
        } catch (const oxIdxRangeException<std::uint64_t>& e) {
          EXPECT_EQ(e.GetIndex(), 4u);
        }
      },
      [&](bool) { EXPECT_TRUE(StreamState(stream) == before); });

  char memory[4] = {'w', 'x', 'y', 'z'};
  oxMemoryIOStream attached;
  attached.Attach(memory, sizeof memory);
  const StreamState attachedBefore(attached);
  ExpectBadAllocEach(
      "oxMemoryIOStream::Write past attached memory",
      [&] {
        std::uint64_t n = 5;
        try {
          attached.Write("VWXYZ", n);
        } catch (const oxException& e) {
          EXPECT_EQ(e.GetErrorCode(), 0);
        }
      },
      [&](bool) {
        EXPECT_TRUE(StreamState(attached) == attachedBefore);
        EXPECT_EQ(std::string(memory, 4), "wxyz");
      });

  // Attach(nullptr) releases the owned block first, then builds its
  // exception; only the Attach runs with the allocator armed.
  Outcomes outcomes("oxMemoryIOStream::Attach(nullptr)");
  ForEachAllocationFailure([&](int n) {
    DisarmAllocationFailure();
    oxMemoryIOStream s(32);
    test::FailAllocationAfter(n);
    try {
      s.Attach(nullptr, 32);
      ADD_FAILURE() << "Attach(nullptr) returned";
    } catch (const oxMemoryException& e) {
      EXPECT_EQ(e.GetSize(), 32u);
    } catch (const std::bad_alloc&) {
      outcomes.Record("std::bad_alloc");
    }
    DisarmAllocationFailure();
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_FALSE(s.IsAttached());
  });
  EXPECT_GE(outcomes.Failed(), 1);
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The memory stream's cases below share these: a write of all of `text`,
// and `size` bytes that differ from their neighbours and from zero.
void WriteText(oxMemoryIOStream& stream, const std::string& text) {
  std::uint64_t count = text.size();
  stream.Write(text.data(), count);
  EXPECT_EQ(count, text.size());
}

std::string Pattern(std::uint64_t size) {
  std::string text(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + (i * 7 + i / 91) % 90);
  return text;
}

// Block hooks that refuse every block and record the sizes asked for, so
// that a test sees whether, and with which size, an allocation was tried;
// the hooks in place before are put back at the end of the scope.
class RecordedBlockRequests {
 public:
  RecordedBlockRequests() : mPrevious(internal::GetBlockHooks()) {
    gAsked.clear();
    internal::SetBlockHooks(&kHooks);
  }
  ~RecordedBlockRequests() { internal::SetBlockHooks(mPrevious); }
  RecordedBlockRequests(const RecordedBlockRequests&) = delete;
  RecordedBlockRequests& operator=(const RecordedBlockRequests&) = delete;

  static const std::vector<std::uint64_t>& Asked() { return gAsked; }

 private:
  static bool Refuse(std::uint64_t size) {
    gAsked.push_back(size);
    return false;
  }
  static void Nothing() {}
  static inline std::vector<std::uint64_t> gAsked;
  static constexpr internal::BlockHooks kHooks{&Refuse, &Nothing, &Nothing};
  const internal::BlockHooks* mPrevious;
};

TEST(AllocationFailure, MemoryStreamGrowthLimitsAreCheckedBeforeAnyAllocation) {
  // One growth adds at most 2^32 - 1 steps: exactly that many is asked of the
  // allocator (which refuses here, so no gigabytes are taken), one more is
  // refused before any allocation is tried. A capacity beyond 2^64 - 1 is
  // refused the same way, reported saturated; one that fits is reported
  // exactly, for every step. The stream is full when the write comes.
  constexpr std::uint64_t k32 = std::uint64_t{1} << 32;
  const struct {
    std::uint64_t step, count, reported;
    bool tried;
  } cases[] = {
      {1, k32 - 2, k32, true},       // 2^32 - 1 steps of 1.
      {1, k32 - 1, k32 + 1, false},  // 2^32 steps.
      {1, k32, k32 + 2, false},
      {1, kMax - 1, kMax, false},
      {1, kMax, kMax, false},
      {2, 2 * k32 - 3, 2 * k32, true},       // 2^32 - 1 steps of 2.
      {2, 2 * k32 - 2, 2 * k32 + 2, false},  // 2^32 steps.
      {2, kMax - 5, kMax - 1, false},        // Exactly 2^64 - 2.
      {2, kMax - 4, kMax - 1, false},
      {2, kMax - 3, kMax, false},  // One step more: 2^64, saturated.
      {3, kMax - 8, kMax - 3, false},
      {3, kMax - 2, kMax, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << ", count " << c.count);
    oxMemoryIOStream stream(c.step);
    WriteText(stream, Pattern(c.step));
    const StreamState before(stream);
    const RecordedBlockRequests requests;
    std::uint64_t count = c.count;
    const char byte = 'b';  // Never read: the write is refused.
    const auto e = test::CatchThrown<oxMemoryException>([&] { stream.Write(&byte, count); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetSize(), c.reported);
    EXPECT_EQ(requests.Asked(),
              c.tried ? std::vector<std::uint64_t>{c.reported} : std::vector<std::uint64_t>{});
    EXPECT_EQ(StreamState(stream), before);
    EXPECT_EQ(count, c.count);
  }
}

TEST(AllocationFailure, MemoryStreamFailuresLoseNothing) {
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
    const StreamState before(stream);
    try {
      WriteText(stream, "XYZ");
    } catch (const oxMemoryException& e) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(e.GetSize(), 8u);
      EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"Allocation of 8 bytes failed.");
      EXPECT_EQ(StreamState(stream), before);
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(StreamState(stream), before);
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
  const StreamState full(large);  // Taken here: a copy of 64 KiB would be an allocation too.
  failures = test::ForEachAllocationFailure([&](int n) {
    if (large.GetSize() > 64 * 1024) return;
    try {
      WriteText(large, "q");
    } catch (const oxMemoryException& e) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(e.GetErrorMessage().GetWideString(), L"Allocation of 131072 bytes failed.");
      EXPECT_TRUE(StreamState(large) == full);
    } catch (const std::bad_alloc&) {
      EXPECT_TRUE(StreamState(large) == full);
    }
  });
  EXPECT_GE(failures, 1);
  EXPECT_EQ(large.GetCapacity(), 128u * 1024);
  EXPECT_TRUE(StreamData(large) == std::string(64 * 1024, 'p') + "q");
}

TEST(AllocationFailure, MemoryStreamGrowthFromItsOwnBytes) {
  // A write whose source lies in the stream's own block, which the write
  // must enlarge (and so release or move): when the larger block cannot be
  // had, nothing changes, and the write then succeeds without the failure.
  constexpr std::uint64_t kPaged = 64 * 1024;
  const struct {
    const char* what;
    std::uint64_t step, data, position, from, count;
  } cases[] = {
      {"full block, append of all of it", 4, 4, 4, 0, 4},
      {"full 1-byte block, append of its byte", 1, 1, 1, 0, 1},
      {"overlap that grows the block", 4, 4, 2, 1, 3},
      {"heap block to its first paged one", 40000, 40000, 40000, 0, 40000},
      {"paged block, append of all of it", kPaged, kPaged, kPaged, 0, kPaged},
      {"paged block, overlap that grows it", kPaged, kPaged, 100, 50, kPaged - 50},
      {"paged block grown by many small steps", 4096, 70000, 70000, 0, 70000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = Pattern(c.data);
    oxMemoryIOStream stream(c.step);
    WriteText(stream, data);
    stream.SetPosition(c.position);
    ASSERT_LT(stream.GetCapacity() - c.position, c.count);  // The write must grow the block.
    const std::string source = data.substr(c.from, c.count);
    const StreamState before(stream);
    test::FailAllocationAfter(0);
    std::uint64_t count = c.count;
    const auto e = test::CatchThrown<oxMemoryException>(
        [&] { stream.Write(stream.GetBuffer() + c.from, count); });
    DisarmAllocationFailure();
    ASSERT_TRUE(e);
    EXPECT_TRUE(StreamState(stream) == before);
    EXPECT_EQ(count, c.count);
    stream.Write(stream.GetBuffer() + c.from, count);
    EXPECT_TRUE(StreamData(stream).substr(c.position) == source);
  }
}

// Stored strings: a size, then 16-bit characters.
std::vector<std::uint8_t> StoredString(std::uint32_t size, std::uint32_t present) {
  std::vector<std::uint8_t> bytes = {
      static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
      static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  for (std::uint32_t i = 0; i < present; ++i) {
    bytes.push_back(static_cast<std::uint8_t>('a' + i % 26));
    bytes.push_back(0);
  }
  return bytes;
}

TEST(AllocationFailure, ReaderStrings) {
  // Short strings are sized once; strings beyond the presize limit grow as
  // their characters arrive. Each allocation failing gives std::bad_alloc
  // and leaks nothing; the bytes read before it stay consumed.
  constexpr auto kLongSize =
      static_cast<std::uint32_t>(oxCompilerBIBasicTypes::kPresizeLimit + 5000);
  const struct {
    const char* name;
    std::uint32_t size;
    std::uint32_t present;
    bool complete;
  } cases[] = {
      {"oxCompilerBIBasicTypes::Read, string of 40 characters", 40, 40, true},
      {"oxCompilerBIBasicTypes::Read, string of 70536 characters (beyond the presize limit)",
       kLongSize, kLongSize, true},
      {"oxCompilerBIBasicTypes::Read, string of 100 characters, size 2^32 - 1", 0xFFFFFFFFu, 100,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = StoredString(c.size, c.present);
    std::optional<oxMemoryIOStream> stream;
    for (const bool wide : {false, true}) {
      const std::string name =
          std::string(c.name) + (wide ? " into std::wstring" : " into oxString");
      std::optional<oxString> text;
      std::optional<std::wstring> wideText;
      ExpectBadAllocEach(
          name,
          [&] {
            oxCompilerBIBasicTypes reader(&*stream, false, true, false);
            try {
              wide ? reader.Read(*wideText) : reader.Read(*text);
            } catch (const oxmiscException& e) {
              EXPECT_FALSE(c.complete);
              EXPECT_EQ(e.GetErrorCode(), error::kUnexpectedEndOfBinaryLogStream);
            }
          },
          [&](bool failed) {
            EXPECT_GE(stream->GetPosition(), 4u);  // The size was read in every run.
            if (!failed && c.complete) {
              const std::wstring& got = wide ? *wideText : text->GetWideString();
              ASSERT_EQ(got.size(), c.size);
              EXPECT_EQ(got[c.size - 1], static_cast<wchar_t>('a' + (c.size - 1) % 26));
            }
            text.reset();
            wideText.reset();
            stream.reset();
          },
          [&] {
            stream.emplace();
            stream->Attach(bytes.data(), bytes.size());
            text.emplace(L"old");
            wideText.emplace(L"old");
          });
    }
  }
}

TEST(AllocationFailure, WriterStrings) {
  // The writer builds a string's whole stored form, then hands it to the
  // stream in one Write: a failure while building gives std::bad_alloc, a
  // failed growth of the stream oxMemoryException, and either leaves the
  // stream exactly as it was.
  const oxString text(kLong);
  const std::wstring wide(kOther);
  for (const bool asWide : {false, true}) {
    Outcomes outcomes(asWide ? "oxBasicTypesWriter::Write(std::wstring)"
                             : "oxBasicTypesWriter::Write(oxString)");
    oxMemoryIOStream stream(8);
    std::uint64_t count = 3;
    stream.Write("abc", count);
    bool written = false;
    ForEachAllocationFailure([&](int n) {
      DisarmAllocationFailure();
      if (written) return;
      const StreamState before(stream);
      oxBasicTypesWriter writer(&stream, false, true, false);
      test::FailAllocationAfter(n);
      try {
        asWide ? writer.Write(wide) : writer.Write(text);
        written = true;
      } catch (const oxMemoryException&) {
        DisarmAllocationFailure();
        outcomes.Record("oxMemoryException");
        EXPECT_TRUE(StreamState(stream) == before);
      } catch (const std::bad_alloc&) {
        DisarmAllocationFailure();
        outcomes.Record("std::bad_alloc");
        EXPECT_TRUE(StreamState(stream) == before);
      }
    });
    EXPECT_TRUE(written);
    EXPECT_GE(outcomes.Failed(), 1);
    const std::size_t units = asWide ? wide.size() : text.GetWideString().size();
    EXPECT_EQ(stream.GetSize(), 3 + 4 + 2 * units);
  }
}

TEST(AllocationFailure, ReaderNumbersAllocateNothing) {
  std::vector<std::uint8_t> bytes(64, 0x11);
  oxMemoryIOStream stream;
  stream.Attach(bytes.data(), bytes.size());
  oxCompilerBIBasicTypes reader(&stream, false, false, false);
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  std::uint16_t u16 = 0;
  std::int16_t i16 = 0;
  std::uint8_t u8 = 0;
  double d = 0;
  float f = 0;
  wchar_t w = 0;
  test::FailAllocationAfter(0);
  reader.Read(u64);
  reader.Read(i64);
  reader.Read(u32);
  reader.Read(i32);
  reader.Read(u16);
  reader.Read(i16);
  reader.Read(u8);
  reader.Read(d);
  reader.Read(f);
  reader.Read(w);
  reader.ReadSize();
  reader.ReadUInt64();
  DisarmAllocationFailure();
  EXPECT_FALSE(AllocationFailureHappened());
  EXPECT_EQ(u64, 0x1111111111111111u);
  EXPECT_EQ(stream.GetPosition(), 8u + 8 + 4 + 4 + 2 + 2 + 1 + 8 + 4 + 2 + 4 + 8);
}

}  // namespace
}  // namespace misc
