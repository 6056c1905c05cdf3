// oxmiscException is the exception of the library's own numbered errors. A
// raiser gives only the code (and, where there is one, the exception that
// caused the error); the message comes from a fixed catalogue of codes and
// English texts built into the library. A code without a row keeps its
// number and gets the message "Unknown error.".
//
// The catalogue is constant: it is neither loaded nor initialised at run
// time, so any number of threads may use it, and construct, copy, throw and
// clone these exceptions, at once.
//
// Typical usage:
//   if (count != expected) misc::ThrowMiscError(misc::error::kUnexpectedEndOfBinaryLogStream);
//   ...
//   catch (const misc::oxException& e) { Log(e.GetErrorReport()); }

#ifndef MISC_EXCEPTIONS_OXMISCEXCEPTION_H_
#define MISC_EXCEPTIONS_OXMISCEXCEPTION_H_

#include <cstddef>
#include <cstdint>

#include "misc/exceptions/oxException.h"

namespace misc {

// The codes of the catalogue, by area.
namespace error {
// Binary streams and conversions between values and text.
inline constexpr std::int32_t kUnexpectedEndOfBinaryLogStream = 2018;
inline constexpr std::int32_t kUnexpectedEndOfOutputStream = 2149;
inline constexpr std::int32_t kConversion64To32BitFailed = 2157;
inline constexpr std::int32_t kValueToStringFailed = 2576;
inline constexpr std::int32_t kStringTooBig = 2578;
inline constexpr std::int32_t kStringToValueFailed = 2579;
// Message resources.
inline constexpr std::int32_t kMessageNotFound = 3600;
inline constexpr std::int32_t kFileNotLoaded = 3601;
inline constexpr std::int32_t kResourceUnloadFailed = 3602;
inline constexpr std::int32_t kResourceLockFailed = 3603;
inline constexpr std::int32_t kResourceLoadFailed = 3604;
inline constexpr std::int32_t kResourceNotFound = 3605;
inline constexpr std::int32_t kInvalidMessageMapEntry = 3606;
inline constexpr std::int32_t kResourceDllNotInitialized = 3607;
// Containers.
inline constexpr std::int32_t kNoContainerAvailable = 5503;
// A break requested by the user.
inline constexpr std::int32_t kUserBreak = 6000;
// Parsing.
inline constexpr std::int32_t kParserNotImplemented = 6252;
inline constexpr std::int32_t kUnknownKeyword = 6253;
// Vector and matrix arithmetic.
inline constexpr std::int32_t kUndefinedMathException = 7100;
inline constexpr std::int32_t kDivisionByZero = 7101;
inline constexpr std::int32_t kIncompatibleVectors = 7103;
inline constexpr std::int32_t kIncompatibleMatrices = 7104;
inline constexpr std::int32_t kIncompatibleMatrixAndVector = 7105;
inline constexpr std::int32_t kIncompatibleMatrixPair = 7109;
inline constexpr std::int32_t kMatrixNotSquare = 7110;
inline constexpr std::int32_t kInvalidMatrixParameters = 7111;
inline constexpr std::int32_t kInvalidVectorParameters = 7112;
inline constexpr std::int32_t kZeroDeterminant = 7113;
// Action strings.
inline constexpr std::int32_t kUnrecognizedActionString = 8000;
inline constexpr std::int32_t kActionStringInUse = 8001;
inline constexpr std::int32_t kActionNotFound = 8002;
inline constexpr std::int32_t kNoActionStringForKeyword = 8003;
inline constexpr std::int32_t kNoKeywordForActionString = 8004;
inline constexpr std::int32_t kKeywordAlreadyAssigned = 8005;
inline constexpr std::int32_t kValueOutOfRange = 8006;
inline constexpr std::int32_t kUtf8NotSupported = 8007;
// General errors.
inline constexpr std::int32_t kUnknownFileFormat = 10008;
inline constexpr std::int32_t kDuplicateMessageIds = 10009;
inline constexpr std::int32_t kIndexOutOfBounds = 10011;
inline constexpr std::int32_t kUnexpectedEndOfInputStream = 10012;
inline constexpr std::int32_t kConversionToAsciiFailed = 10013;
}  // namespace error

// One row of the catalogue. Both texts are static.
struct oxErrorCatalogueRow {
  std::int32_t code;
  const wchar_t* message;
  const char* name;  // The code's constant in misc::error, e.g. "kUserBreak".
};

// The rows of the catalogue, in ascending order of code.
struct oxErrorCatalogue {
  const oxErrorCatalogueRow* begin() const noexcept { return first; }
  const oxErrorCatalogueRow* end() const noexcept { return first + size; }

  const oxErrorCatalogueRow* first;
  std::size_t size;
};
oxErrorCatalogue GetErrorCatalogue() noexcept;

// The catalogue's text for `code` (exact, signed comparison), or
// "Unknown error." when the code has no row (0 and negative codes among them).
// The text is static.
const wchar_t* GetCatalogueMessage(std::int32_t code) noexcept;

// Throws oxmiscException(code, nullptr). Out of line, for cold paths.
[[noreturn]] void ThrowMiscError(std::int32_t code);

}  // namespace misc

class oxmiscException : public misc::oxException {
 public:
  // The code as given, the catalogue's message for it, and the history of
  // `previous` as misc::oxException builds it.
  // THROWS std::bad_alloc; nothing leaks.
  oxmiscException(std::int32_t code, const misc::oxException* previous);
  oxmiscException(const oxmiscException& other) = default;
  oxmiscException& operator=(const oxmiscException&) = delete;
  ~oxmiscException() override = default;

  [[noreturn]] void Throw() const override;
  misc::oxSharedPtr<misc::oxException> Clone() const override;
};

namespace misc {

// The same class under the library's namespace. oxmiscException itself stands
// in the global namespace; the two names are one type, so either may be
// thrown, caught or named in a using-declaration.
using oxmiscException = ::oxmiscException;

}  // namespace misc

#endif  // MISC_EXCEPTIONS_OXMISCEXCEPTION_H_
