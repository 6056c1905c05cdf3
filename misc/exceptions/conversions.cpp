#include "misc/exceptions/conversions.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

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

constexpr std::size_t kMaxDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;  // 20

// The two digits of each number below 100, "00" to "99", one after the other.
constexpr char kDigitPairs[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

// Writes the decimal digits of `value` to end before `end`, two at a time, and
// returns the first of them. REQUIRES: kMaxDigits characters of room.
wchar_t* WriteDigits(std::uint64_t value, wchar_t* end) {
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    *--end = static_cast<wchar_t>(kDigitPairs[pair + 1]);
    *--end = static_cast<wchar_t>(kDigitPairs[pair]);
  }
  if (value >= 10) {
    const auto pair = static_cast<std::size_t>(value) * 2;
    *--end = static_cast<wchar_t>(kDigitPairs[pair + 1]);
    *--end = static_cast<wchar_t>(kDigitPairs[pair]);
  } else {
    *--end = static_cast<wchar_t>(L'0' + static_cast<wchar_t>(value));
  }
  return end;
}

}  // namespace

// The digits are written straight as wide characters and the value is made
// from them in one step, the wide string's own construction from a counted
// text: no narrow buffer widened character by character, no second string
// moved in (benchmark rows "ToString(...) vs std::to_chars + std::wstring").
oxString ToString(const std::uint64_t& value) {
  wchar_t text[kMaxDigits];
  wchar_t* const end = text + kMaxDigits;
  const wchar_t* const first = WriteDigits(value, end);
  return oxString(std::wstring_view(first, static_cast<std::size_t>(end - first)));
}

template <typename T, std::enable_if_t<internal::kIsSignedInteger<T>, int>>
oxString ToString(const T& value) {
  // A signed char is a number here, as every other signed integer type.
  const std::int64_t wide = value;  // NOLINT(bugprone-signed-char-misuse,cert-str34-c)
  // The magnitude of INT64_MIN does not fit an int64, but does fit a uint64.
  const std::uint64_t magnitude =
      wide < 0 ? 0 - static_cast<std::uint64_t>(wide) : static_cast<std::uint64_t>(wide);
  wchar_t text[kMaxDigits + 1];
  wchar_t* const end = text + kMaxDigits + 1;
  wchar_t* first = WriteDigits(magnitude, end);
  if (wide < 0) *--first = L'-';
  return oxString(std::wstring_view(first, static_cast<std::size_t>(end - first)));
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
