#include "misc/exceptions/conversions.h"

#include <charconv>
#include <limits>
#include <system_error>
#include <string>

#include "misc/exceptions/oxmiscException.h"

namespace misc {
namespace {

constexpr int kMaxDigits = std::numeric_limits<std::uint64_t>::digits10 + 1;  // 20

bool IsScanSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

oxString ToString(const std::uint64_t& value) {
  char digits[kMaxDigits];
  const std::to_chars_result result = std::to_chars(digits, digits + kMaxDigits, value);
  // The buffer holds every 64-bit value, so this guards the contract only.
  if (result.ec != std::errc()) ThrowMiscError(error::kValueToStringFailed);
  return oxString(std::wstring(digits, result.ptr));  // ASCII digits widen unchanged.
}

void FromString(const oxString& text, std::int32_t& target) {
  const std::wstring& s = text.GetWideString();
  std::size_t i = 0;
  while (i < s.size() && IsScanSpace(s[i])) ++i;

  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';

  // Accumulate the magnitude in 64 bits; stop counting once it is out of range
  // of any 32-bit result, so no digit string can overflow the accumulator.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  const std::size_t firstDigit = i;
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (s[i] - L'0');
  }
  if (i == firstDigit) ThrowMiscError(error::kStringToValueFailed);

  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    ThrowMiscError(error::kStringToValueFailed);
  }
  target = static_cast<std::int32_t>(value);
}

}  // namespace misc
