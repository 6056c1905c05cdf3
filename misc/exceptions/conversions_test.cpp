#include "misc/exceptions/conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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
}

TEST(FromString, RefusesTextWithoutANumberOrOutOfRange) {
  for (const wchar_t* text : {L"", L"   ", L"abc", L"-", L"+", L"- 5", L"x12", L"2147483648",
                              L"-2147483649", L"99999999999999999999999999", L"12345678901",
                              L"00000000002147483648", L"4294967296", L"4294967338", L"-4294967296",
                              // Control characters just outside the scan's white space.
                              L"\x08"
                              L"5",
                              L"\x0E"
                              L"5",
                              L"\x1F"
                              L"5"}) {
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
