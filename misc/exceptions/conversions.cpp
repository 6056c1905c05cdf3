#include "misc/exceptions/conversions.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "misc/exceptions/oxmiscException.h"

namespace misc {
namespace {

constexpr int kMaxInt32Digits = std::numeric_limits<std::int32_t>::digits10 + 1;  // 10

bool IsScanSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The value of a decimal digit, or 10 and more for any other character. The
// arithmetic is unsigned 32-bit, so characters below '0' wrap to large values
// whether wchar_t is signed (POSIX) or not (Windows).
std::uint32_t DigitValue(wchar_t c) {
  return static_cast<std::uint32_t>(c) - static_cast<std::uint32_t>(L'0');
}

bool IsDigit(wchar_t c) { return DigitValue(c) < 10; }

// Reads up to `Pairs` pairs of digits at `p` into `magnitude`, the last pair
// possibly a single digit, and moves `p` past them. Written out pair by pair
// by the compiler, not looped, and inline: a loop's counter and branch back,
// or a call per pair, would cost as much as the pair (see FromString).
template <int Pairs>
inline void TakeDigitPairs(const wchar_t*& p, std::uint64_t& magnitude) {
  const std::uint32_t first = DigitValue(p[0]);
  if (first >= 10) return;
  const std::uint32_t second = DigitValue(p[1]);
  if (second >= 10) {
    magnitude = magnitude * 10 + first;
    ++p;
    return;
  }
  magnitude = magnitude * 100 + (first * 10 + second);
  p += 2;
  // unreached on Linux: decided at compile time; each instantiation has one side only
  if constexpr (Pairs > 1) TakeDigitPairs<Pairs - 1>(p, magnitude);
}

}  // namespace

// The digits come from std::to_chars, which stays in the library: in a
// consumer's own object it would bring its digit table as a GNU-unique symbol,
// which keeps a shared object loaded after dlclose.
//
// A short value is built by the private constructor written out here, a
// longer one by its twin out of line in oxString.cpp (rows "ToString(...) vs
// std::to_chars + std::wstring"). The written-out one is the file's only
// construction of a wide string from narrow characters, so the compiler writes
// it out rather than calling it (a second one here would make it call one
// shared copy from both), and the length check before it leaves it no
// allocation path, so ToString(std::uint64_t) makes no call for a short value
// and keeps no registers across one: such a value costs the one call into the
// library, where a caller's own std::to_chars and std::wstring cost the one
// call to the string's construction.
struct internal::DecimalText {
  static constexpr std::size_t kMaxDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;  // 20

  // Writes the digits of `value` at `first` and returns their end.
  // REQUIRES: `first` has room for kMaxDigits characters.
  static char* Digits(std::uint64_t value, char* first) {
    const std::to_chars_result result = std::to_chars(first, first + kMaxDigits, value);
    // unreached on Linux: the buffer holds every 64-bit value, a guard of the contract only
    if (result.ec != std::errc()) ThrowMiscError(error::kValueToStringFailed);
    return result.ptr;
  }

  static oxString Unsigned(std::uint64_t value) {
    char text[kMaxDigits];
    const char* const end = Digits(value, text);
    const auto size = static_cast<std::size_t>(end - text);
    // What an empty wide string holds in its own buffer, without allocating.
    if (size <= std::wstring().capacity()) return {text, end};
    return {text, size};
  }

  // "-" and the digits of `magnitude`.
  static oxString Negative(std::uint64_t magnitude) {
    char text[kMaxDigits + 1];
    text[0] = '-';
    const char* const end = Digits(magnitude, text + 1);
    return {text, static_cast<std::size_t>(end - text)};
  }
};

oxString ToString(const std::uint64_t& value) { return internal::DecimalText::Unsigned(value); }

template <typename T, std::enable_if_t<internal::kIsSignedInteger<T>, int>>
oxString ToString(const T& value) {
  // A signed char is a number here, as every other signed integer type.
  const std::int64_t wide = value;  // NOLINT(bugprone-signed-char-misuse,cert-str34-c)
  const auto bits = static_cast<std::uint64_t>(wide);
  if (wide >= 0) return ToString(bits);
  // 0 - bits is the magnitude, that of the most negative value included.
  return internal::DecimalText::Negative(0 - bits);
}

template oxString ToString(const signed char&);
template oxString ToString(const short&);
template oxString ToString(const int&);
template oxString ToString(const long&);
template oxString ToString(const long long&);

// Where the time goes: accumulating `value * 10 + digit` digit by digit chains
// a multiply and an add per digit, and a loop over the digits adds its counter
// and its branch back, which cost as much again. Taking the digits two at a
// time, `value * 100 + (first * 10 + second)`, halves the chain (the pair's own
// sum does not depend on `value`), and the five pairs that a 32-bit number can
// have are written out rather than looped. The rows "FromString(...) vs
// swscanf" of benchmarks/ratios.py compare the result with the C library's
// scan.
void FromString(const oxString& text, std::int32_t& target) {
  // The wide content ends with a zero character (std::wstring guarantees it
  // at size()), which is neither white space, a sign nor a digit, so the scan
  // stops there, or at an earlier zero character, without counting. A second
  // character is read only behind a digit, so never past that zero.
  const wchar_t* p = text.GetWideString().c_str();
  while (IsScanSpace(*p)) ++p;

  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';

  if (!IsDigit(*p)) ThrowMiscError(error::kStringToValueFailed);
  while (*p == L'0') ++p;  // Leading zeros add nothing and are not counted.

  // At most ten significant digits fit a 32-bit value; ten always fit the
  // 64-bit accumulator, and an eleventh means the number is out of range.
  std::uint64_t magnitude = 0;
  TakeDigitPairs<kMaxInt32Digits / 2>(p, magnitude);
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 31;  // |INT32_MIN|
  if (IsDigit(*p) || magnitude > kMaxMagnitude - (negative ? 0 : 1)) {
    ThrowMiscError(error::kStringToValueFailed);
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  target = static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace misc
