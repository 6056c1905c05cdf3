// misc::oxException is the root of the library's exception classes. The
// library's own errors are thrown by value as an oxException or one of its
// subclasses; callers catch a reference to misc::oxException. It does not
// derive from std::exception, so a handler for standard exceptions does not
// catch it. Two standard exceptions pass besides: std::bad_alloc from any
// operation that allocates (building a library exception's message included),
// and std::length_error from the few operations that say so; each header's
// THROWS lines name them, and the README lists them class by class.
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
// number of threads may read, copy, throw and clone one at once. The one
// exception is a non-const rvalue (a temporary, or std::move(e)): its
// GetErrorMessage() and GetErrorHistory() move the message and the history
// out, so only the code that owns that object may call them so.
//
// Typical usage:
//   try {
//     reader.Read(value);
//   } catch (const misc::oxException& cause) {
//     misc::oxException(0, L"Cannot read the header", &cause).Throw();
//   }
//
// An exception that no handler catches ends the program through
// std::terminate, which knows nothing of GetErrorReport(). A program that
// wants the report printed then installs its own terminate handler, early in
// main(), with <cstdio>, <cstdlib> and <exception> (a DLL or shared object
// needs the recipe of docs/dll.md instead, which gives the handler back at
// unload):
//   std::set_terminate([] {
//     if (const std::exception_ptr uncaught = std::current_exception()) {
//       try {
//         std::rethrow_exception(uncaught);
//       } catch (const misc::oxException& error) {
//         misc::oxString report = error.GetErrorReport();
//         std::fprintf(stderr, "uncaught %s\n", report.GetNarrowString().c_str());
//       } catch (...) {
//       }
//     }
//     std::abort();
//   });

#ifndef MISC_EXCEPTIONS_OXEXCEPTION_H_
#define MISC_EXCEPTIONS_OXEXCEPTION_H_

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "misc/strings/oxString.h"
#include "misc/sync/oxSharedPtr.h"

namespace misc {

// One entry of an exception's error history. Copies and assignments copy the
// code and the message as oxString does (the narrow copy empty afterwards);
// assigning a record to itself, or from a copy of any record of any history,
// leaves a sound record.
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
  // Defined in the library, with the copy of the history it instantiates, so
  // that a module that copies an exception (every Throw() does) makes no copy
  // of the standard library's function templates for the records, which it
  // would export. The members below that copy or destroy the history are
  // defined there too, and the inline ones move with casts, not std::move.
  // THROWS std::bad_alloc; nothing leaks.
  oxException(const oxException& other);
  // An exception is not changed after construction.
  oxException& operator=(const oxException&) = delete;

  // Defined in the library, with the destruction of the history it
  // instantiates (see the copy constructor).
  virtual ~oxException();

  // Throws a copy of this object, of its most-derived type. Never returns.
  [[noreturn]] virtual void Throw() const { throw oxException(*this); }

  // A heap copy of this object, of its most-derived type, owned by a new
  // handle with a count of 1.
  // THROWS std::bad_alloc.
  virtual oxSharedPtr<oxException> Clone() const;

  // The stored message. Called on an exception the caller holds, it returns a
  // reference, no copy, that lives as long as the exception. Called on a
  // temporary, it returns the message as a value of its own (moved out of a
  // non-const temporary), so that a reference bound to the result, as in
  //   const misc::oxString& m = MakeError().GetErrorMessage();
  // never refers into an exception that is gone.
  const oxString& GetErrorMessage() const& noexcept { return mMessage; }
  oxString GetErrorMessage() && noexcept { return static_cast<oxString&&>(mMessage); }
  oxString GetErrorMessage() const&&;  // THROWS std::bad_alloc.

  std::int32_t GetErrorCode() const noexcept { return mCode; }

  // The earlier errors, the immediate cause first; never this exception's own.
  // A reference, or for a temporary a value of its own, as GetErrorMessage()
  // gives them, so that a range-for over MakeError().GetErrorHistory() walks
  // records that are still there.
  const std::vector<oxErrorRecord>& GetErrorHistory() const& noexcept { return mHistory; }
  std::vector<oxErrorRecord> GetErrorHistory() && noexcept {
    return static_cast<std::vector<oxErrorRecord>&&>(mHistory);
  }
  std::vector<oxErrorRecord> GetErrorHistory() const&&;  // THROWS std::bad_alloc.

  // The whole story in one text, one line per error, newest first:
  //   code 0: Cannot read the header
  //     caused by code 2018: Unexpected end of binary log stream!
  // A new value each call: keep it in a variable of its own before taking a
  // reference into it (GetNarrowString() of the result itself would refer into
  // a temporary that ends with the statement).
  // THROWS std::bad_alloc.
  oxString GetErrorReport() const;

 private:
  oxString mMessage;                    // The text that describes the error.
  std::int32_t mCode;                   // 0, or a row of the catalogue.
  std::vector<oxErrorRecord> mHistory;  // The causes, newest first.
};

// Writes error.GetErrorReport() to `out`, as oxString's operators write text
// (wide to a wide stream, ToNarrow() of it to a narrow one), with no line
// break after it:
//   std::wcerr << error << L'\n';
// An exception of any subclass writes its own report through a reference to
// this class. What the stream does on failure is the stream's own.
// THROWS std::bad_alloc; the narrow form also what ToNarrow() throws.
std::wostream& operator<<(std::wostream& out, const oxException& error);
std::ostream& operator<<(std::ostream& out, const oxException& error);

}  // namespace misc

#endif  // MISC_EXCEPTIONS_OXEXCEPTION_H_
