// Fuzzing of the decimal conversions misc::ToString and misc::FromString.
//
// The first 8 bytes are an unsigned 64-bit value: ToString must give the
// standard library's decimal form of it, and FromString must read that text
// (with a sign, surrounding space and trailing junk drawn from the input)
// back to the value where it fits 32 bits. The rest of the input becomes a
// wide text, mostly from an alphabet of signs, digits and scan white space,
// sometimes any code unit; FromString of it is compared with Reference(), a
// separate restatement of the "%d" rules that compares digit strings instead
// of accumulating a value.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "fuzz/fuzz_support.h"
#include "misc/exceptions/conversions.h"
#include "misc/exceptions/oxmiscException.h"

namespace misc::fuzz {
namespace {

constexpr std::int32_t kSentinel = 0x5EED;

bool IsScanSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The number "%d" reads from `text`; false when there is none or it does not
// fit a signed 32-bit integer.
bool Reference(const std::wstring& text, std::int32_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const std::size_t first = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == first) return false;
  std::wstring digits = text.substr(first, i - first);
  digits.erase(0, digits.find_first_not_of(L'0'));  // All zeros leaves it empty.
  const std::wstring limit = negative ? L"2147483648" : L"2147483647";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    return false;
  }
  std::int64_t magnitude = 0;
  for (const wchar_t c : digits) magnitude = magnitude * 10 + (c - L'0');
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// FromString must agree with the reference: the same value, or code 2579
// with the target left as it was.
void CheckFromString(const std::wstring& text) {
  std::int32_t expected = 0;
  std::int32_t target = kSentinel;
  if (Reference(text, expected)) {
    FromString(oxString(text), target);
    MISC_FUZZ_CHECK(target == expected);
    return;
  }
  ExpectThrow<oxmiscException>([&] { FromString(oxString(text), target); },
                               [](const oxmiscException& e) {
                                 MISC_FUZZ_CHECK(e.GetErrorCode() == error::kStringToValueFailed);
                                 MISC_FUZZ_CHECK(e.GetErrorMessage().GetWideString() ==
                                                 L"Conversion from string to value failed");
                                 MISC_FUZZ_CHECK(e.GetErrorHistory().empty());
                               },
                               "FromString must refuse what the reference refuses");
  MISC_FUZZ_CHECK(target == kSentinel);
}

// A piece of text: mostly characters that matter to the scan, sometimes any
// code unit the platform's wchar_t holds (16 bits are portable).
std::wstring DrawText(Input& in, std::size_t maxLength) {
  static constexpr wchar_t kAlphabet[] = L" \t\n\v\f\r+-0123456789000999x\x00A0\x3000";
  std::wstring text;
  while (!in.Empty() && text.size() < maxLength) {
    const std::uint8_t b = in.Byte();
    if (b >= 0xF8) {
      text += static_cast<wchar_t>(in.Bits(2));
    } else if (b == 0xF7) {
      text += L'\0';
    } else {
      text += kAlphabet[b % (sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1)];
    }
  }
  return text;
}

void CheckToString(Input& in) {
  const std::uint64_t value = in.Bits(in.Byte() % 9);
  const std::wstring text = ToString(value).GetWideString();
  MISC_FUZZ_CHECK(text == std::to_wstring(static_cast<unsigned long long>(value)));

  // Read back with a sign, leading space and a tail that cannot continue it.
  const bool negative = in.Byte() % 2 == 1;
  const std::wstring lead = std::wstring(in.Byte() % 3, L' ') + (negative ? L"-" : L"+");
  const std::wstring tail = in.Byte() % 2 == 1 ? L"x1" : L"";
  const std::wstring number = lead + text + tail;
  std::int32_t target = kSentinel;
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int32_t>::max();
  if (value <= kMaxPositive || (negative && value == kMaxPositive + 1)) {
    FromString(oxString(number), target);
    const auto magnitude = static_cast<std::int64_t>(value);
    MISC_FUZZ_CHECK(target == (negative ? -magnitude : magnitude));
  } else {
    CheckFromString(number);
  }
}

}  // namespace
}  // namespace misc::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace misc::fuzz;
  Input in(data, size);
  CheckToString(in);
  CheckFromString(DrawText(in, 4096));
  return 0;
}
