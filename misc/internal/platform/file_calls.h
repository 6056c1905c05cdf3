// The test seam of the files of the port (file.h): each platform's file
// source (posix/, win32/) makes its system calls through one table,
// FileCalls, defined in file_calls_posix.h or file_calls_win32.h, so that a
// test can make any of them fail or count them. The table holds the real
// functions unless a test has replaced an entry; the library never changes
// it. Private to the platform layer and its tests.
//
// Typical usage, in a test (POSIX):
//   const ScopedFileCall full(&FileCalls::write,
//       [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; });

#ifndef MISC_INTERNAL_PLATFORM_FILE_CALLS_H_
#define MISC_INTERNAL_PLATFORM_FILE_CALLS_H_

#include "misc/internal/platform/scoped_call.h"

namespace misc::platform {

struct FileCalls;

// The table the file source calls through. Change it only from a test, while
// no other thread uses a file stream.
FileCalls& GetFileCalls() noexcept;

// Replaces one entry of GetFileCalls() for its own lifetime; the replacement
// may be a lambda without captures.
template <typename Function>
class ScopedFileCall : public ScopedCall<FileCalls, Function> {
 public:
  template <typename Replacement>
  ScopedFileCall(Function FileCalls::*entry, Replacement replacement) noexcept
      : ScopedCall<FileCalls, Function>(GetFileCalls(), entry, replacement) {}
};

template <typename Function, typename Replacement>
ScopedFileCall(Function FileCalls::*, Replacement) -> ScopedFileCall<Function>;

}  // namespace misc::platform

#endif  // MISC_INTERNAL_PLATFORM_FILE_CALLS_H_
