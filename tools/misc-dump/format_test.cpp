#include "tools/misc-dump/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace misc::dump {
namespace {

TEST(Format, QuoteTextMakesEveryCodeUnitVisible) {
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {L"", "\"\""},
      {L"plain text 123", "\"plain text 123\""},
      {L"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {L"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::wstring(L"\0\x01\x1F ~\x7F", 6), "\"\\u0000\\u0001\\u001F ~\\u007F\""},
      {L"caf\u00E9 \u20AC \uFFFF", "\"caf\\u00E9 \\u20AC \\uFFFF\""},
      {L"\xD800", "\"\\uD800\""},  // A lone surrogate is a unit like any other.
  };
  for (const auto& [text, quoted] : cases) {
    SCOPED_TRACE(quoted);
    EXPECT_EQ(QuoteText(text), quoted);
  }
}

// Integers at every change of digit count, both signs, against the
// standard library's own decimal digits.
TEST(Format, IntegersOfEveryLengthMatchToChars) {
  const auto expected = [](auto value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  };
  std::uint64_t power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    for (const std::uint64_t value : {power - 1, power, power + 1, power + power / 2 + 7}) {
      EXPECT_EQ(FormatValue(Value{value}, false), expected(value));
      const auto signedValue = static_cast<std::int64_t>(value);
      EXPECT_EQ(FormatValue(Value{signedValue}, true), expected(signedValue));
      EXPECT_EQ(FormatValue(Value{-signedValue}, false), expected(-signedValue));
    }
    if (digits < 20) power *= 10;
  }
  // Every digit different, so that no pair or block lands out of place; and
  // the extremes.
  for (const std::uint64_t value :
       {std::uint64_t{12345678901234567890U}, std::uint64_t{9876543210987654321U},
        std::uint64_t{123456789}, std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_EQ(FormatValue(Value{value}, false), expected(value));
  }
  for (const std::int64_t value : {std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max(), std::int64_t{-1}}) {
    EXPECT_EQ(FormatValue(Value{value}, false), expected(value));
  }
}

TEST(Format, ValuesAsTextAndJson) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value value;
    std::string text;
    std::string json;
  };
  const std::vector<Case> cases = {
      {std::uint64_t{0}, "0", "0"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615", "18446744073709551615"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808", "-9223372036854775808"},
      {0.1F, "0.1", "0.1"},  // The shortest form of the float, not of the double it widens to.
      {3.14159, "3.14159", "3.14159"},
      {-0.0, "-0", "-0"},
      {0.0, "0", "0"},
      {1e300, "1e+300", "1e+300"},
      // Plain for decimal exponents -6 to 20, scientific outside.
      {100000.0, "100000", "100000"},
      {1e20, "100000000000000000000", "100000000000000000000"},
      {1e21, "1e+21", "1e+21"},
      {123456789012345680000.0, "123456789012345680000", "123456789012345680000"},
      {0.000001, "0.000001", "0.000001"},
      {0.0000012345, "0.0000012345", "0.0000012345"},
      {1e-7, "1e-07", "1e-07"},
      {-1.5e-7, "-1.5e-07", "-1.5e-07"},
      {-0.001, "-0.001", "-0.001"},
      {1234.5, "1234.5", "1234.5"},
      {0.30000000000000004, "0.30000000000000004", "0.30000000000000004"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324", "5e-324"},
      {16777216.0F, "16777216", "16777216"},
      {std::numeric_limits<float>::max(), "3.4028235e+38", "3.4028235e+38"},
      {inf, "inf", "\"inf\""},
      {-inf, "-inf", "\"-inf\""},
      {std::numeric_limits<float>::quiet_NaN(), "nan", "\"nan\""},
      {std::wstring(L"x\"y"), "\"x\\\"y\"", "\"x\\\"y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatValue(c.value, false), c.text);
    EXPECT_EQ(FormatValue(c.value, true), c.json);
  }
}

// Whatever the value, the text has the digits of to_chars' shortest form,
// reads back to the same double or float, and is plain exactly when the
// decimal exponent lies in [-6, 20]: powers of ten and their neighbours
// across the switches (plain/scientific, and where integers stop being
// exact), everyday values of a few digits, and a spread of bit patterns.
template <typename Float>
void ExpectShortestText(Float value) {
  const std::string text = FormatValue(Value{value}, false);
  SCOPED_TRACE(text);
  Float back = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(result.ec, std::errc());
  EXPECT_EQ(result.ptr, text.data() + text.size());
  EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
  // The significant digits and the exponent of the shortest scientific form.
  char shortest[64];
  const char* end =
      std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
  const char* e = std::find(static_cast<const char*>(shortest), end, 'e');
  std::string digits;
  for (const char* c = shortest; c != e; ++c) {
    if (*c >= '0' && *c <= '9') digits += *c;
  }
  const int exponent = std::atoi(std::string(e + 1, end).c_str());
  const bool plain = text.find('e') == std::string::npos;
  EXPECT_EQ(plain, value == 0 || (exponent >= -6 && exponent <= 20));
  std::string mine;
  for (const char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9') mine += c;
  }
  mine.erase(0, mine.find_first_not_of('0'));  // Leading zeros of 0.000x.
  if (plain && text.find('.') == std::string::npos) {
    mine.erase(mine.find_last_not_of('0') + 1);  // Trailing zeros of 1e20.
  }
  if (value == 0) mine = "0";
  EXPECT_EQ(mine, digits);
  EXPECT_EQ(FormatValue(Value{value}, true), text) << "text and JSON agree";
}

TEST(Format, FloatingPointTextReadsBackToTheSameValue) {
  std::vector<double> doubles = {0.0,
                                 -0.0,
                                 9007199254740991.0,
                                 9007199254740992.0,
                                 9007199254740993.0,
                                 123456789012345678.0,
                                 4503599627370496.5};
  for (int e = -30; e <= 30; ++e) {
    const double p = std::pow(10.0, e);
    doubles.insert(doubles.end(),
                   {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), -p * 3, p * 1.25});
  }
  std::uint64_t bits = 0x9E3779B97F4A7C15ULL;
  const auto next = [&bits] {
    bits = bits * 6364136223846793005ULL + 1442695040888963407ULL;
    return bits;
  };
  for (int i = 0; i < 2000; ++i) {
    double d = 0;
    const std::uint64_t pattern = next();
    std::memcpy(&d, &pattern, sizeof d);
    if (std::isfinite(d)) doubles.push_back(d);
    // A number of one to nine digits at a decimal exponent from -9 to 17.
    const auto mantissa = static_cast<double>((next() >> 11) % 1000000000);
    doubles.push_back(mantissa * std::pow(10.0, static_cast<int>(next() % 27) - 17));
  }
  for (const double d : doubles) ExpectShortestText(d);

  std::vector<float> floats = {0.1F,        1e-7F,       3.4e38F,     1.17549435e-38F,
                               16777215.0F, 16777216.0F, 16777218.0F, 123.456F,
                               -0.0F,       1e-6F,       9.99999e-7F};
  for (int i = 0; i < 2000; ++i) {
    floats.push_back(static_cast<float>((next() >> 40) % 100000) *
                     std::pow(10.0F, static_cast<float>(static_cast<int>(next() % 20) - 12)));
  }
  for (const float f : floats) ExpectShortestText(f);
}

TEST(Format, RecordLines) {
  const Layout layout = ParseLayout("id:u32 delta:i32 name:str ratio:f64");
  const std::vector<Value> values = {std::uint64_t{42}, std::int64_t{-3}, std::wstring(L"Ann\n"),
                                     2.5};
  EXPECT_EQ(FormatRecordText(7, 120, layout, values),
            "record 7 @120: id=42 delta=-3 name=\"Ann\\n\" ratio=2.5");
  EXPECT_EQ(FormatRecordJson(7, 120, layout, values),
            "{\"record\":7,\"offset\":120,\"fields\":{\"id\":42,\"delta\":-3,\"name\":\"Ann\\n\","
            "\"ratio\":2.5}}");
}

// I-JSON keeps what every parser reads alike: surrogate pairs stay, lone
// halves become U+FFFD, and integers beyond +-(2^53 - 1) become strings; the
// exact JSON form and the text keep everything as it is.
TEST(RecordForm, IJsonReplacesLoneSurrogatesAndQuotesLargeIntegers) {
  const Layout layout = ParseLayout("s:wstr u:u64 i:i64 v:u64[2]");
  const std::vector<Value> values = {
      std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'a',
                   static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800)},
      std::uint64_t{9007199254740993},
      std::int64_t{-9007199254740992},
      ArrayCount{2},
      std::uint64_t{9007199254740991},
      std::uint64_t{9007199254740992}};
  EXPECT_EQ(RecordForm(layout, true, false, true).Format(1, 0, values),
            "{\"record\":1,\"offset\":0,\"fields\":{\"s\":\"\\uD83D\\uDE00a\\uFFFD\\uFFFD\","
            "\"u\":\"9007199254740993\",\"i\":\"-9007199254740992\","
            "\"v\":[9007199254740991,\"9007199254740992\"]}}");
  EXPECT_EQ(RecordForm(layout, true).Format(1, 0, values),
            "{\"record\":1,\"offset\":0,\"fields\":{\"s\":\"\\uD83D\\uDE00a\\uDC00\\uD800\","
            "\"u\":9007199254740993,\"i\":-9007199254740992,"
            "\"v\":[9007199254740991,9007199254740992]}}");
  const Layout flat = ParseLayout("a:i64 b:wstr");
  EXPECT_EQ(
      RecordForm(flat, true, false, true)
          .Format(2, 8,
                  {std::int64_t{-9007199254740991}, std::wstring{static_cast<wchar_t>(0xDBFF)}}),
      "{\"record\":2,\"offset\":8,\"fields\":{\"a\":-9007199254740991,\"b\":\"\\uFFFD\"}}");
  EXPECT_EQ(RecordForm(flat, false, false, true)
                .Format(2, 8, {std::int64_t{-9007199254740993}, std::wstring{}}),
            "record 2 @8: a=-9007199254740993 b=\"\"")
      << "text is never I-JSON";
}

}  // namespace
}  // namespace misc::dump
