// The one replacement class behind the platform layer's test seams: each
// seam (the pages in memory_calls.h, the process mutex in mutex_calls.h, the
// files in file_calls.h, the Win32 text conversions in
// win32/text_calls_win32.h) makes its system calls through a table of
// function pointers, XxxCalls, reached through GetXxxCalls(), and a test
// swaps one entry for the length of a scope with ScopedXxxCall(&XxxCalls::entry,
// replacement). Private to the platform layer and its tests; the library never
// changes a table.

#ifndef MISC_INTERNAL_PLATFORM_SCOPED_CALL_H_
#define MISC_INTERNAL_PLATFORM_SCOPED_CALL_H_

namespace misc::platform {

// Puts `replacement` in `table.*entry` and the previous entry back when it
// goes. The tables are not synchronised: install and remove a replacement
// while no other thread makes the calls it replaces.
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

#endif  // MISC_INTERNAL_PLATFORM_SCOPED_CALL_H_
