// misc::oxException is the root of the library's exception classes. Every
// failure of the library is thrown by value as an oxException or one of its
// subclasses; callers catch a reference to misc::oxException. It does not
// derive from std::exception, so a handler for standard exceptions does not
// catch it.
//
// Each exception carries a signed 32-bit code, a message and an error
// history: the codes and messages of the earlier exceptions that led to it,
// the immediate cause first and the oldest last. Code 0 means that the raiser
// wrote the message itself; other codes are rows of the library's catalogue
// (oxmiscException).
//
// Ownership: an exception owns its message and its history outright. The
// history holds copies, so a previous exception may be destroyed as soon as a
// new one has been constructed from it.
//
// Thread safety: an exception is not changed after construction, so any
// number of threads may read, copy, throw and clone one at once.
//
// Typical usage:
//   try {
//     reader.Read(value);
//   } catch (const misc::oxException& cause) {
//     misc::oxException(0, L"Cannot read the header", &cause).Throw();
//   }

#ifndef MISC_EXCEPTIONS_OXEXCEPTION_H_
#define MISC_EXCEPTIONS_OXEXCEPTION_H_

#include <cstdint>
#include <vector>

#include "misc/strings/oxString.h"
#include "misc/sync/oxSharedPtr.h"

namespace misc {

// One entry of an exception's error history.
struct oxErrorRecord {
  oxErrorRecord(std::int32_t code, const oxString& message) : mCode(code), mMessage(message) {}

  std::int32_t mCode;  // The code of the earlier exception.
  oxString mMessage;   // Its message; the narrow copy is empty after every copy.
};

class oxException {
 public:
  // Takes `code` and a copy of `message`. When `previous` is not null, the
  // history becomes its history with its own code and message inserted at the
  // front; only those three are taken from it, whatever its class.
  // THROWS std::bad_alloc when the copies cannot be allocated; nothing leaks.
  oxException(std::int32_t code, const oxString& message, const oxException* previous);

  // Copies message, code and history, entry by entry in the same order.
  oxException(const oxException& other) = default;
  // An exception is not changed after construction.
  oxException& operator=(const oxException&) = delete;

  virtual ~oxException() = default;

  // Throws a copy of this object, of its most-derived type. Never returns.
  [[noreturn]] virtual void Throw() const { throw oxException(*this); }

  // A heap copy of this object, of its most-derived type, owned by a new
  // handle with a count of 1.
  // THROWS std::bad_alloc.
  virtual oxSharedPtr<oxException> Clone() const;

  // The stored message; the reference lives as long as the exception.
  const oxString& GetErrorMessage() const noexcept { return mMessage; }
  std::int32_t GetErrorCode() const noexcept { return mCode; }
  // The earlier errors, the immediate cause first; never this exception's own.
  const std::vector<oxErrorRecord>& GetErrorHistory() const noexcept { return mHistory; }

  // The whole story in one text, one line per error, newest first:
  //   code 0: Cannot read the header
  //     caused by code 2018: Unexpected end of binary log stream!
  oxString GetErrorReport() const;

 private:
  oxString mMessage;                    // The text that describes the error.
  std::int32_t mCode;                   // 0, or a row of the catalogue.
  std::vector<oxErrorRecord> mHistory;  // The causes, newest first.
};

}  // namespace misc

#endif  // MISC_EXCEPTIONS_OXEXCEPTION_H_
