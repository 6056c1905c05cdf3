// Test helper of the platform layer: replaces one entry of a table of system
// calls (memory_calls_posix.h, memory_calls_win32.h) for the length of a scope,
// so that a test can make a call fail or count it, and puts the previous entry
// back at the end. Private to the platform layer and its tests.
//
// Typical usage, in a test:
//   const ScopedCall<MemoryCalls, decltype(&::munmap)> counted(
//       SystemMemoryCalls(), &MemoryCalls::munmap, &CountingMunmap);

#ifndef MISC_PLATFORM_SCOPED_CALL_H_
#define MISC_PLATFORM_SCOPED_CALL_H_

namespace misc::platform {

template <typename Table, typename Call>
class ScopedCall {
 public:
  ScopedCall(Table& table, Call Table::*entry, Call replacement) noexcept
      : mTable(table), mEntry(entry), mPrevious(table.*entry) {
    mTable.*mEntry = replacement;
  }
  ~ScopedCall() { mTable.*mEntry = mPrevious; }
  ScopedCall(const ScopedCall&) = delete;
  ScopedCall& operator=(const ScopedCall&) = delete;

  // The entry that was in the table before, to call through to it.
  Call Previous() const noexcept { return mPrevious; }

 private:
  Table& mTable;
  Call Table::*mEntry;
  Call mPrevious;
};

}  // namespace misc::platform

#endif  // MISC_PLATFORM_SCOPED_CALL_H_
