#include "misc/exceptions/conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "misc/exceptions/oxmiscException.h"
#include "tests/support/expect_throw.h"

namespace misc {
namespace {

TEST(ToString, WritesPlainDecimalDigits) {
  const struct {
    std::uint64_t value;
    const wchar_t* text;
  } cases[] = {
      {0, L"0"},
      {7, L"7"},
      {10, L"10"},
      {1000000, L"1000000"},
      {4294967295u, L"4294967295"},
      {4294967296u, L"4294967296"},
      {std::numeric_limits<std::uint64_t>::max(), L"18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const oxString text = ToString(c.value);
    EXPECT_EQ(text.GetWideString(), c.text);
    EXPECT_EQ(text.GetNarrowCopy(), "");
  }
  // Every power of ten and its neighbours.
  for (std::uint64_t p = 1; p <= 1000000000000000000u; p *= 10) {
    for (std::uint64_t v : {p - 1, p, p + 1}) {
      EXPECT_EQ(ToString(v).GetWideString(), std::to_wstring(v));
    }
  }
}

// Each signed integer type at its ends and around zero, against the standard
// library's own signed conversion.
template <typename T>
void ExpectSignedDigits() {
  for (const T value :
       {std::numeric_limits<T>::min(), static_cast<T>(std::numeric_limits<T>::min() + 1), T{-100},
        T{-10}, T{-9}, T{-1}, T{0}, T{1}, T{42}, std::numeric_limits<T>::max()}) {
    SCOPED_TRACE(static_cast<long long>(value));
    const oxString text = ToString(value);
    EXPECT_EQ(text.GetWideString(), std::to_wstring(static_cast<long long>(value)));
    EXPECT_EQ(text.GetNarrowCopy(), "");
  }
}

TEST(ToString, SignedIntegersKeepTheirSign) {
  ExpectSignedDigits<signed char>();
  ExpectSignedDigits<short>();
  ExpectSignedDigits<int>();
  ExpectSignedDigits<long>();
  ExpectSignedDigits<long long>();
  EXPECT_EQ(ToString(-1).GetWideString(), L"-1");
  EXPECT_EQ(ToString(std::numeric_limits<std::int64_t>::min()).GetWideString(),
            L"-9223372036854775808");
  EXPECT_EQ(ToString(std::int32_t{-2147483647 - 1}).GetWideString(), L"-2147483648");

  // Unsigned types, and the character types, which are no signed integer
  // types, give the digits of their value as an unsigned 64-bit integer.
  EXPECT_EQ(ToString(42).GetWideString(), L"42");
  EXPECT_EQ(ToString(42u).GetWideString(), L"42");
  EXPECT_EQ(ToString(static_cast<unsigned char>(255)).GetWideString(), L"255");
  EXPECT_EQ(ToString(static_cast<unsigned short>(65535)).GetWideString(), L"65535");
  EXPECT_EQ(ToString(4294967295u).GetWideString(), L"4294967295");
  EXPECT_EQ(ToString(18446744073709551615ull).GetWideString(), L"18446744073709551615");
  EXPECT_EQ(ToString(std::size_t{7}).GetWideString(), L"7");
  EXPECT_EQ(ToString('A').GetWideString(), L"65");
  EXPECT_EQ(ToString(true).GetWideString(), L"1");
}

// Whether ToString takes a value of type T (an lvalue, as a variable is).
template <typename T, typename = void>
constexpr bool kToStringTakes = false;
template <typename T>
constexpr bool kToStringTakes<T, std::void_t<decltype(ToString(std::declval<T&>()))>> = true;

struct ConvertsToInt {
  operator int() const { return -5; }  // NOLINT(google-explicit-constructor): the case tested.
};
enum PlainEnum { kMinusFive = -5 };
enum class ScopedEnum : int { kMinusFive = -5 };

// The types whose value would reach the unsigned form with its sign or
// fraction lost are refused at compile time; the others are taken.
static_assert(kToStringTakes<int> && kToStringTakes<const int> && kToStringTakes<unsigned>);
static_assert(kToStringTakes<const volatile unsigned> && kToStringTakes<bool>);
static_assert(kToStringTakes<char> && kToStringTakes<wchar_t> && kToStringTakes<char32_t>);
static_assert(!kToStringTakes<volatile int> && !kToStringTakes<const volatile long>);
static_assert(!kToStringTakes<ConvertsToInt> && !kToStringTakes<std::reference_wrapper<int>>);
static_assert(!kToStringTakes<PlainEnum> && !kToStringTakes<ScopedEnum>);
static_assert(!kToStringTakes<double> && !kToStringTakes<float>);

TEST(FromString, ReadsANumberAsPercentDDoes) {
  const struct {
    const wchar_t* text;
    std::int32_t value;
  } cases[] = {
      {L"42", 42},
      {L" 42", 42},
      {L"\t\n\v\f\r 42", 42},
      {L"-7", -7},
      {L"+7", 7},
      {L"12abc", 12},
      {L"12 34", 12},
      {L"007", 7},
      {L"-0", 0},
      {L"2147483647", 2147483647},
      {L"-2147483648", INT32_MIN},
      {L"00000000000000000000000000000012", 12},
      {L"02147483647", 2147483647},
      {L"-0002147483648", INT32_MIN},
      {L"1234567890", 1234567890},
      {L"0", 0},
      {L"9", 9},
      // The characters just past '9' and just before '0' end a number.
      {L"1:", 1},
      {L"1/", 1},
      {L"12:", 12},
      {L"1234567891:", 1234567891},
      {L"-2147483648:", INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.text)));
    std::int32_t value = 99;
    FromString(oxString(c.text), value);
    EXPECT_EQ(value, c.value);
  }
  // A zero character inside the text ends the number like any other
  // character that cannot continue it.
  std::int32_t value = 99;
  FromString(oxString(std::wstring(L"4\0"
                                   L"2",
                                   3)),
             value);
  EXPECT_EQ(value, 4);

  // Every count of digits from 1 to 10, each ending in either way the scan
  // can stop (an odd count ends on the first digit of a pair, an even one on
  // the second), checked against the C library's own reading.
  const std::wstring digits = L"1987654321";
  for (std::size_t n = 1; n <= digits.size(); ++n) {
    for (const wchar_t* tail : {L"", L":", L"/", L" 9"}) {
      const std::wstring number = digits.substr(0, n) + tail;
      SCOPED_TRACE(::testing::PrintToString(number));
      const auto expected = static_cast<std::int32_t>(std::wcstol(number.c_str(), nullptr, 10));
      std::int32_t read = 99;
      FromString(oxString(number), read);
      EXPECT_EQ(read, expected);
      FromString(oxString(L"-" + number), read);
      EXPECT_EQ(read, -expected);
    }
  }
}

TEST(FromString, RefusesTextWithoutANumberOrOutOfRange) {
  for (const wchar_t* text : {L"", L"   ", L"abc", L"-", L"+", L"- 5", L"x12", L"2147483648",
                              L"-2147483649", L"99999999999999999999999999", L"12345678901",
                              L"00000000002147483648", L"4294967296", L"4294967338", L"-4294967296",
                              // Past '9' is no digit; long enough to wrap 64 bits (2^64 and
                              // 2^64 + 7, which wrap to 0 and 7), eleven digits of either parity.
                              L":1", L"18446744073709551616", L"18446744073709551623",
                              L"-18446744073709551616", L"21474836470", L"10000000000",
                              // Control characters just outside the scan's white space.
                              L"\x08"
                              L"5",
                              L"\x0E"
                              L"5",
                              L"\x1F"
                              L"5",
                              // Spaces beyond ASCII, which some C libraries' %d skip.
                              L"\u00A0"
                              L"7",
                              L"\u2003"
                              L"7",
                              L"\u3000"
                              L"7"}) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(text)));
    std::int32_t value = 99;
    const auto e = test::CatchThrown<oxmiscException>([&] { FromString(oxString(text), value); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetErrorCode(), 2579);
    EXPECT_EQ(e->GetErrorMessage().GetWideString(), L"Conversion from string to value failed");
    EXPECT_TRUE(e->GetErrorHistory().empty());
    EXPECT_EQ(value, 99);
  }
}

}  // namespace
}  // namespace misc
