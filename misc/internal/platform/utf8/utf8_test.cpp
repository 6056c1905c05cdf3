// The library's UTF-8 codec over every form of wide text, on every platform:
// 16-bit units (UTF-16: char16_t, and wchar_t on Windows) and 32-bit units
// (char32_t, and wchar_t on POSIX systems). The expected texts of the
// ill-formed cases are those of Python's codecs with errors='replace', which
// follow the same maximal-subpart rule.

#include "misc/internal/platform/utf8/utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "misc/internal/platform/platform.h"

namespace misc::platform::utf8 {
namespace {

constexpr char32_t kBad = 0xFFFD;

// Code points as wide text of Unit: a surrogate pair for each code point above
// U+FFFF in 16-bit units. A value given here as a surrogate stays one unit.
template <typename Unit>
void Append(std::basic_string<Unit>& text, char32_t c) {
  if (sizeof(Unit) == 2 && c >= 0x10000) {
    text += static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
    text += static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    text += static_cast<Unit>(c);
  }
}

template <typename Unit>
std::basic_string<Unit> Text(std::initializer_list<char32_t> codePoints) {
  std::basic_string<Unit> text;
  for (const char32_t c : codePoints) Append(text, c);
  return text;
}

template <typename Unit>
std::basic_string<Unit> DecodeAll(const std::string& bytes) {
  const int length = static_cast<int>(bytes.size());
  const int needed = Decode<Unit>(bytes.data(), length, nullptr, 0, INT_MAX);
  std::basic_string<Unit> out(static_cast<std::size_t>(needed), Unit{'?'});
  const int written = Decode<Unit>(bytes.data(), length, out.data(), needed, INT_MAX);
  EXPECT_EQ(written, needed) << "the size query and the conversion disagree";
  return out;
}

template <typename Unit>
std::string EncodeAll(const std::basic_string<Unit>& text) {
  const int length = static_cast<int>(text.size());
  const int needed = Encode<Unit>(text.data(), length, nullptr, 0, INT_MAX);
  std::string out(static_cast<std::size_t>(needed), '?');
  const int written = Encode<Unit>(text.data(), length, out.data(), needed, INT_MAX);
  EXPECT_EQ(written, needed) << "the size query and the conversion disagree";
  return out;
}

template <typename Unit>
class Utf8 : public testing::Test {};

using UnitTypes = testing::Types<wchar_t, char16_t, char32_t>;

// Names the cases by their unit: Utf8/wchar_t.Case, Utf8/char16_t.Case.
struct UnitName {
  template <typename Unit>
  static std::string GetName(int) {
    if (std::is_same_v<Unit, char16_t>) return "char16_t";
    if (std::is_same_v<Unit, char32_t>) return "char32_t";
    return "wchar_t";
  }
};

TYPED_TEST_SUITE(Utf8, UnitTypes, UnitName);

TYPED_TEST(Utf8, DecodesWellFormedTextAtEveryBoundary) {
  using Unit = TypeParam;
  const struct {
    std::string bytes;
    std::initializer_list<char32_t> text;
  } cases[] = {
      {"A", {0x41}},
      {"\x7F", {0x7F}},
      {"\xC2\x80", {0x80}},
      {"\xC3\xA9", {0xE9}},
      {"\xDF\xBF", {0x7FF}},
      {"\xE0\xA0\x80", {0x800}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xED\x9F\xBF", {0xD7FF}},
      {"\xEE\x80\x80", {0xE000}},
      {"\xEF\xBF\xBF", {0xFFFF}},
      {"\xF0\x90\x80\x80", {0x10000}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {std::string("a\0b", 3), {0x61, 0, 0x62}},
      {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80Z", {0x41, 0xE9, 0x20AC, 0x1F600, 0x5A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DecodeAll<Unit>(c.bytes), Text<Unit>(c.text));
    EXPECT_EQ(EncodeAll<Unit>(Text<Unit>(c.text)), c.bytes);
  }
}

TYPED_TEST(Utf8, ReplacesEachMaximalIllFormedSubpart) {
  using Unit = TypeParam;
  const struct {
    std::string bytes;
    std::initializer_list<char32_t> text;
  } cases[] = {
      // Sequences cut short, by the end or by a character that follows: one
      // U+FFFD, and what follows is kept.
      {"\xC3", {kBad}},
      {"\xE2\x82", {kBad}},
      {"\xF0\x9F\x98", {kBad}},
      {"\xE2\x41", {kBad, 0x41}},
      {"\xE2\x82\x41", {kBad, 0x41}},
      {"\xF0\x9F\x41", {kBad, 0x41}},
      {"\xF0\x9F\x98\x41", {kBad, 0x41}},
      {"\xC3\x7F", {kBad, 0x7F}},
      {"\xF0\x9F\x98\x7F", {kBad, 0x7F}},
      {"\xC3\xC3\xA9", {kBad, 0xE9}},  // The offending byte starts anew.
      {"\xE2\x82\xE2\x82\xAC", {kBad, 0x20AC}},
      {"\xE2\x82\xC0", {kBad, kBad}},
      {"\xF0\x9F\xC0\x80", {kBad, kBad, kBad}},
      {"\xF0\x9F\x98\xC0", {kBad, kBad}},
      {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", {kBad, kBad, kBad, kBad, 0x41}},
      // Bytes that start no sequence: one U+FFFD each.
      {"\x80", {kBad}},
      {"\x80\x80", {kBad, kBad}},
      {"\xBF"
       "A",
       {kBad, 0x41}},
      {"\xC0\x80", {kBad, kBad}},  // C0 and C1 would be overlong.
      {"\xC1\xBF", {kBad, kBad}},
      {"\xF5\x80\x80\x80", {kBad, kBad, kBad, kBad}},  // Nor do F5..FF.
      {"\xF8\x88\x80\x80\x80", {kBad, kBad, kBad, kBad, kBad}},
      {"\xFF\xFE", {kBad, kBad}},
      // A second byte outside the range its lead allows: the lead alone is
      // the subpart, and each byte behind it one more.
      {"\xE0\x80\x80", {kBad, kBad, kBad}},            // Overlong three-byte form.
      {"\xE0\x9F\xBF", {kBad, kBad, kBad}},            // The longest such.
      {"\xF0\x80\x80\x80", {kBad, kBad, kBad, kBad}},  // Overlong four-byte form.
      {"\xF0\x8F\xBF\xBF", {kBad, kBad, kBad, kBad}},  // The longest such.
      {"\xED\xA0\x80", {kBad, kBad, kBad}},            // An encoded surrogate.
      {"\xED\xBF\xBF", {kBad, kBad, kBad}},            // The last one.
      {"\xED\xA0\x80\xED\xB0\x80", {kBad, kBad, kBad, kBad, kBad, kBad}},  // A pair of them.
      {"\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},                      // Above U+10FFFF.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DecodeAll<Unit>(c.bytes), Text<Unit>(c.text));
  }
}

TYPED_TEST(Utf8, EncodesEveryScalarValueAndReplacesTheRest) {
  using Unit = TypeParam;
  std::basic_string<Unit> all;
  for (char32_t v = 1; v <= 0x10FFFF; ++v) {
    if (v < 0xD800 || v > 0xDFFF) Append(all, v);
  }
  EXPECT_EQ(DecodeAll<Unit>(EncodeAll(all)), all);

  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::initializer_list<std::uint32_t> units;
    std::string bytes;
  };
  const auto check = [](const Case& c) {
    std::basic_string<Unit> text;
    for (const std::uint32_t u : c.units) text += static_cast<Unit>(u);
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(EncodeAll(text), c.bytes);
  };
  if constexpr (sizeof(Unit) == 2) {
    // UTF-16: a pair is one scalar value; a half without its other is none.
    for (const Case& c : {
             Case{{0xD800}, bad},
             Case{{0xDC00}, bad},
             Case{{0xD800, 0x41}, bad + "A"},
             Case{{0xDBFF, 0xE000}, bad + "\xEE\x80\x80"},  // Just past the low halves.
             Case{{0x41, 0xDBFF}, "A" + bad},
             Case{{0xDC00, 0xD800}, bad + bad},  // The halves in the wrong order.
             Case{{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
             Case{{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
             Case{{0xD800, 0xD83D, 0xDE00}, bad + "\xF0\x9F\x98\x80"},
             Case{{0xD83D, 0xDE00, 0xDC00}, "\xF0\x9F\x98\x80" + bad},
             Case{{0xFFFF}, "\xEF\xBF\xBF"},
         }) {
      check(c);
    }
    // The counted length ends after a high half; its low half lies beyond.
    const Unit cut[] = {Unit{0x41}, Unit{0xD83D}, Unit{0xDE00}};
    char out[8];
    ASSERT_EQ(Encode<Unit>(cut, 2, out, 8, INT_MAX), 4);
    EXPECT_EQ(std::string(out, 4), "A" + bad);
  } else {
    // One code point per unit: a surrogate is none, paired or not, and
    // neither is a value above U+10FFFF or, in a signed wchar_t, below 0.
    for (const Case& c : {
             Case{{0xD800}, bad},
             Case{{0xDFFF}, bad},
             Case{{0xD83D, 0xDE00}, bad + bad},
             Case{{0x110000}, bad},
             Case{{0xFFFFFFFF}, bad},
             Case{{0x10FFFF}, "\xF4\x8F\xBF\xBF"},
         }) {
      check(c);
    }
  }
}

TYPED_TEST(Utf8, FollowsTheCallingConvention) {
  using Unit = TypeParam;
  // -1 converts up to and including the terminator, which is counted.
  Unit wide[4] = {Unit{'?'}, Unit{'?'}, Unit{'?'}, Unit{'?'}};
  EXPECT_EQ(Decode<Unit>("ab", -1, nullptr, 0, INT_MAX), 3);
  EXPECT_EQ(Decode<Unit>("ab", -1, wide, 4, INT_MAX), 3);
  EXPECT_EQ(std::basic_string<Unit>(wide, 4), Text<Unit>({'a', 'b', 0, '?'}));
  char narrow[4] = {'?', '?', '?', '?'};
  const std::basic_string<Unit> acute = Text<Unit>({0xE9});
  EXPECT_EQ(Encode<Unit>(acute.c_str(), -1, nullptr, 0, INT_MAX), 3);
  EXPECT_EQ(Encode<Unit>(acute.c_str(), -1, narrow, 4, INT_MAX), 3);
  EXPECT_EQ(std::string(narrow, 4), std::string("\xC3\xA9\0?", 4));

  // Too little room: 0, and nothing beyond the room is written.
  Unit small[2] = {Unit{'?'}, Unit{'?'}};
  EXPECT_EQ(Decode<Unit>("abc", 3, small, 1, INT_MAX), 0);
  EXPECT_EQ(small[1], Unit{'?'});
  // A code point above U+FFFF needs two units of UTF-16, one otherwise.
  Unit one[2] = {Unit{'?'}, Unit{'?'}};
  EXPECT_EQ(Decode<Unit>("\xF0\x9F\x98\x80", 4, one, 1, INT_MAX), sizeof(Unit) == 2 ? 0 : 1);
  EXPECT_EQ(one[1], Unit{'?'});
  char tight[3] = {'?', '?', '?'};
  const std::basic_string<Unit> aAcute = Text<Unit>({'a', 0xE9});
  EXPECT_EQ(Encode<Unit>(aAcute.data(), 2, tight, 2, INT_MAX), 0);  // Needs 3.
  EXPECT_EQ(tight[2], '?');

  // A buffer with a capacity of 0 is no buffer: the call is a size query.
  Unit untouchedWide = Unit{'?'};
  char untouchedNarrow = '?';
  EXPECT_EQ(Decode<Unit>("abc", 3, &untouchedWide, 0, INT_MAX), 3);
  EXPECT_EQ(Encode<Unit>(acute.data(), 1, &untouchedNarrow, 0, INT_MAX), 2);
  EXPECT_EQ(untouchedWide, Unit{'?'});
  EXPECT_EQ(untouchedNarrow, '?');

  // Lengths and inputs the convention refuses.
  const std::basic_string<Unit> abc = Text<Unit>({'a', 'b', 'c'});
  for (const int length : {0, -2, -100}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Decode<Unit>("abc", length, nullptr, 0, INT_MAX), 0);
    EXPECT_EQ(Encode<Unit>(abc.c_str(), length, nullptr, 0, INT_MAX), 0);
  }
  EXPECT_EQ(Decode<Unit>(nullptr, 3, nullptr, 0, INT_MAX), 0);
  EXPECT_EQ(Encode<Unit>(nullptr, -1, nullptr, 0, INT_MAX), 0);
}

// The platform passes INT_MAX as the largest count: a text of exactly that
// many units is taken, one more is refused. Shown with a small limit.
TYPED_TEST(Utf8, TakesCountsUpToTheLimitAndNoFurther) {
  using Unit = TypeParam;
  const std::basic_string<Unit> abcd = Text<Unit>({'a', 'b', 'c', 'd'});
  Unit wide[8];
  char narrow[8];
  // -1: four characters and the terminator are five units.
  EXPECT_EQ(Decode<Unit>("abcd", -1, nullptr, 0, 5), 5);
  EXPECT_EQ(Decode<Unit>("abcd", -1, wide, 8, 5), 5);
  EXPECT_EQ(Decode<Unit>("abcd", -1, nullptr, 0, 4), 0);
  EXPECT_EQ(Encode<Unit>(abcd.c_str(), -1, nullptr, 0, 5), 5);
  EXPECT_EQ(Encode<Unit>(abcd.c_str(), -1, narrow, 8, 5), 5);
  EXPECT_EQ(Encode<Unit>(abcd.c_str(), -1, nullptr, 0, 4), 0);
  // A counted length.
  EXPECT_EQ(Decode<Unit>("abcd", 4, wide, 8, 4), 4);
  EXPECT_EQ(Decode<Unit>("abcd", 4, nullptr, 0, 3), 0);
  EXPECT_EQ(Encode<Unit>(abcd.data(), 4, narrow, 8, 4), 4);
  EXPECT_EQ(Encode<Unit>(abcd.data(), 4, nullptr, 0, 3), 0);
  // The output counts too: two units of input give four bytes.
  const std::basic_string<Unit> acutes = Text<Unit>({0xE9, 0xE9});
  EXPECT_EQ(Encode<Unit>(acutes.data(), 2, nullptr, 0, 4), 4);
  EXPECT_EQ(Encode<Unit>(acutes.data(), 2, narrow, 8, 4), 4);
  EXPECT_EQ(std::string(narrow, 4), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(Encode<Unit>(acutes.data(), 2, nullptr, 0, 3), 0);
  EXPECT_EQ(Encode<Unit>(acutes.data(), 2, narrow, 8, 3), 0);
}

// The platform's Utf8 pair is this codec with the limit of its 32-bit counts.
TEST(Utf8Platform, TheUtf8PairIsTheCodec) {
  const std::string bytes = "\xE2\x41\xE0\x80\x80\xF0\x9F\x98\x80";
  wchar_t wide[16];
  const int units = Utf8ToWide(bytes.data(), static_cast<int>(bytes.size()), wide, 16);
  EXPECT_EQ(std::wstring(wide, static_cast<std::size_t>(units)), DecodeAll<wchar_t>(bytes));
  const std::wstring text = Text<wchar_t>({0xD800, 0x41, 0x1F600});
  char narrow[16];
  const int count = WideToUtf8(text.data(), static_cast<int>(text.size()), narrow, 16);
  EXPECT_EQ(std::string(narrow, static_cast<std::size_t>(count)), EncodeAll(text));
  EXPECT_EQ(std::string(narrow, static_cast<std::size_t>(count)),
            "\xEF\xBF\xBD"
            "A\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace misc::platform::utf8
