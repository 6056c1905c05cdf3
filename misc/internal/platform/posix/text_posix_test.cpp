// The POSIX text conversions: UTF-8 <-> one code point per wchar_t, with the
// calling convention of misc/internal/platform/platform.h. Decoding replaces each
// maximal ill-formed subpart with one U+FFFD; encoding replaces every value
// that is no Unicode scalar value.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "misc/internal/platform/platform.h"

namespace misc::platform {
namespace {

constexpr wchar_t kBad = 0xFFFD;

std::wstring Decode(const std::string& bytes) {
  const int length = static_cast<int>(bytes.size());
  const int needed = NarrowToWide(bytes.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(needed), L'?');
  const int written = NarrowToWide(bytes.data(), length, out.data(), needed);
  EXPECT_EQ(written, needed) << "the size query and the conversion disagree";
  return out;
}

std::string Encode(const std::wstring& text) {
  const int length = static_cast<int>(text.size());
  const int needed = WideToNarrow(text.data(), length, nullptr, 0);
  std::string out(static_cast<std::size_t>(needed), '?');
  const int written = WideToNarrow(text.data(), length, out.data(), needed);
  EXPECT_EQ(written, needed) << "the size query and the conversion disagree";
  return out;
}

std::wstring Units(std::initializer_list<std::uint32_t> values) {
  std::wstring s;
  for (const std::uint32_t v : values) s += static_cast<wchar_t>(v);
  return s;
}

TEST(TextPosix, DecodesWellFormedUtf8AtEveryBoundary) {
  const struct {
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"A", Units({0x41})},
      {"\x7F", Units({0x7F})},
      {"\xC2\x80", Units({0x80})},
      {"\xC3\xA9", Units({0xE9})},
      {"\xDF\xBF", Units({0x7FF})},
      {"\xE0\xA0\x80", Units({0x800})},
      {"\xE2\x82\xAC", Units({0x20AC})},
      {"\xED\x9F\xBF", Units({0xD7FF})},
      {"\xEE\x80\x80", Units({0xE000})},
      {"\xEF\xBF\xBF", Units({0xFFFF})},
      {"\xF0\x90\x80\x80", Units({0x10000})},
      {"\xF0\x9F\x98\x80", Units({0x1F600})},
      {"\xF4\x8F\xBF\xBF", Units({0x10FFFF})},
      {std::string("a\0b", 3), Units({0x61, 0, 0x62})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Decode(c.bytes), c.text);
    EXPECT_EQ(Encode(c.text), c.bytes);
  }
}

TEST(TextPosix, ReplacesEachMaximalIllFormedSubpart) {
  const struct {
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"\x80", Units({kBad})},  // A lone continuation byte.
      {"\xBF"
       "A",
       Units({kBad, 0x41})},
      {"\xC0\xAF", Units({kBad, kBad})},  // C0 and C1 never start a sequence.
      {"\xC1\xBF", Units({kBad, kBad})},
      {"\xF5\x80", Units({kBad, kBad})},  // Nor do F5 to FF.
      {"\xFF", Units({kBad})},
      {"\xE0\x9F\x80", Units({kBad, kBad, kBad})},            // Overlong three-byte form.
      {"\xED\xA0\x80", Units({kBad, kBad, kBad})},            // A surrogate.
      {"\xF0\x8F\xBF\xBF", Units({kBad, kBad, kBad, kBad})},  // Overlong four-byte form.
      {"\xF4\x90\x80\x80", Units({kBad, kBad, kBad, kBad})},  // Above U+10FFFF.
      {"\xE2\x82", Units({kBad})},                            // Cut short by the end.
      {"\xE2\x82"
       "A",
       Units({kBad, 0x41})},  // Cut short by another character.
      {"\xF0\x9F\x98", Units({kBad})},
      {"\xC3"
       "\xC3\xA9",
       Units({kBad, 0xE9})},  // The offending byte starts anew.
      // Just outside the continuation range 80..BF, at every position.
      {"\xC3\x7F", Units({kBad, 0x7F})},
      {"\xE2\x7F", Units({kBad, 0x7F})},
      {"\xE2\x82\x7F", Units({kBad, 0x7F})},
      {"\xF0\x9F\x98\x7F", Units({kBad, 0x7F})},
      {"\xC3\xC0", Units({kBad, kBad})},
      {"\xE2\x82\xC0", Units({kBad, kBad})},
      {"\xF0\x9F\xC0\x80", Units({kBad, kBad, kBad})},
      {"\xF0\x9F\x98\xC0", Units({kBad, kBad})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Decode(c.bytes), c.text);
  }
}

TEST(TextPosix, EncodesEveryScalarValueAndReplacesTheRest) {
  // Every scalar value survives the trip; surrogates, negative values and
  // values above U+10FFFF become U+FFFD (EF BF BD).
  std::wstring all;
  for (std::uint32_t v = 1; v <= 0x10FFFF; ++v) {
    if (v < 0xD800 || v > 0xDFFF) all += static_cast<wchar_t>(v);
  }
  EXPECT_EQ(Decode(Encode(all)), all);
  const std::string replaced = "\xEF\xBF\xBD";
  EXPECT_EQ(Encode(Units({0xD800})), replaced);
  EXPECT_EQ(Encode(Units({0xDFFF})), replaced);
  EXPECT_EQ(Encode(Units({0x110000})), replaced);
  EXPECT_EQ(Encode(std::wstring(1, static_cast<wchar_t>(-1))), replaced);
}

TEST(TextPosix, FollowsTheCallingConvention) {
  // -1 converts up to and including the terminator, which is counted.
  wchar_t wide[4] = {L'?', L'?', L'?', L'?'};
  EXPECT_EQ(NarrowToWide("ab", -1, nullptr, 0), 3);
  EXPECT_EQ(NarrowToWide("ab", -1, wide, 4), 3);
  EXPECT_EQ(std::wstring(wide, 4), std::wstring(L"ab\0?", 4));
  char narrow[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(WideToNarrow(L"\u00E9", -1, nullptr, 0), 3);
  EXPECT_EQ(WideToNarrow(L"\u00E9", -1, narrow, 4), 3);
  EXPECT_EQ(std::string(narrow, 4), std::string("\xC3\xA9\0?", 4));

  // Too little room: 0, and nothing beyond the room is written.
  wchar_t small[2] = {L'?', L'?'};
  EXPECT_EQ(NarrowToWide("abc", 3, small, 1), 0);
  EXPECT_EQ(small[1], L'?');
  char tight[3] = {'?', '?', '?'};
  EXPECT_EQ(WideToNarrow(L"a\u00E9", 2, tight, 2), 0);  // Needs 3: the two bytes of é don't fit.
  EXPECT_EQ(tight[2], '?');

  // A buffer with a capacity of 0 is no buffer: the call is a size query.
  wchar_t untouchedWide = L'?';
  char untouchedNarrow = '?';
  EXPECT_EQ(NarrowToWide("abc", 3, &untouchedWide, 0), 3);
  EXPECT_EQ(WideToNarrow(L"\u00E9", 1, &untouchedNarrow, 0), 2);
  EXPECT_EQ(untouchedWide, L'?');
  EXPECT_EQ(untouchedNarrow, '?');

  // Lengths and inputs the convention refuses.
  for (const int length : {0, -2, -100}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(NarrowToWide("abc", length, nullptr, 0), 0);
    EXPECT_EQ(WideToNarrow(L"abc", length, nullptr, 0), 0);
  }
  EXPECT_EQ(NarrowToWide(nullptr, 3, nullptr, 0), 0);
  EXPECT_EQ(WideToNarrow(nullptr, -1, nullptr, 0), 0);
}

}  // namespace
}  // namespace misc::platform
