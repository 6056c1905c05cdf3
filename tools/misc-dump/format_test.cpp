#include "tools/misc-dump/format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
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
      {1e300, "1e+300", "1e+300"},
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

}  // namespace
}  // namespace misc::dump
