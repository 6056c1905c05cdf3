// misc::oxFileException reports a file stream's failure (misc/files): the
// file's name, what was being done and the system's reason, in one message,
//   Cannot open 'logs/today.bin' for reading: No such file or directory
// with the name and the reason also kept apart, for a caller that words its
// own message. Its code is 0 and its history empty.
//
// Ownership: a value, like every misc::oxException: it owns its texts, and
// Clone() hands out a heap copy owned by an oxSharedPtr.
//
// Thread safety: not changed after construction; any thread may read, copy,
// throw or clone one.

#ifndef MISC_FILES_OXFILEEXCEPTION_H_
#define MISC_FILES_OXFILEEXCEPTION_H_

#include <cstdint>

#include "misc/exceptions/oxException.h"
#include "misc/strings/oxString.h"

namespace misc {

class oxFileException : public oxException {
 public:
  // The message is `action`, the name in quotes, `detail`, then ": " and
  // the reason: ("Cannot open", "a.bin", " for reading", ...) gives
  // "Cannot open 'a.bin' for reading: <reason>".
  // `systemError` is the system's error number (errno on POSIX systems,
  // GetLastError() on Windows), 0 for a refusal of the stream's own (a
  // closed stream), whose words `reason` then holds.
  // THROWS std::bad_alloc if the message cannot be built.
  oxFileException(const oxString& action, const oxString& fileName, const oxString& detail,
                  std::int32_t systemError, const oxString& reason);
  oxFileException(const oxFileException& other) = default;
  oxFileException& operator=(const oxFileException&) = delete;
  ~oxFileException() override = default;

  [[noreturn]] void Throw() const override;
  oxSharedPtr<oxException> Clone() const override;

  // The file's name as the stream was given it, or the name of a standard
  // stream ("standard input").
  const oxString& GetFileName() const noexcept { return mFileName; }
  // The system's words for the failure ("No space left on device"), or the
  // stream's own ("the stream is closed").
  const oxString& GetReason() const noexcept { return mReason; }
  // The system's error number, 0 for the stream's own refusals.
  std::int32_t GetSystemError() const noexcept { return mSystemError; }

 private:
  oxString mFileName;
  oxString mReason;
  std::int32_t mSystemError;
};

}  // namespace misc

#endif  // MISC_FILES_OXFILEEXCEPTION_H_
