#include "misc/strings/oxString.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "misc/strings/internal/text_pieces.h"

namespace misc {
namespace {

// A value whose narrow copy holds text, to show what passes on and what not.
oxString WithNarrowCopy(const wchar_t* text) {
  oxString value(text);
  EXPECT_FALSE(value.GetNarrowString().empty());
  return value;
}

TEST(oxString, ConstructorsTakeTheTextBeforeTheTerminator) {
  EXPECT_EQ(oxString().GetWideString(), L"");
  EXPECT_EQ(oxString(L"wide").GetWideString(), L"wide");
  EXPECT_EQ(oxString("narrow").GetWideString(), L"narrow");
  EXPECT_EQ(oxString(static_cast<const char*>(nullptr)).GetWideString(), L"");
  EXPECT_EQ(oxString("").GetWideString(), L"");
  // The terminating zero converted by ToWide(text, -1) is not part of the text.
  EXPECT_EQ(oxString("abc").GetWideString().size(), 3u);
}

TEST(oxString, ToWideCountsBytesExactly) {
  EXPECT_EQ(oxString::ToWide(nullptr, 5), L"");
  EXPECT_EQ(oxString::ToWide("abc", 0), L"");
  EXPECT_EQ(oxString::ToWide("abc", -2), L"");
  EXPECT_EQ(oxString::ToWide("abc", 2), L"ab");
  EXPECT_EQ(oxString::ToWide("a", 1), L"a");  // A result of one unit loses nothing.
  EXPECT_EQ(oxString::ToWide("", -1), L"");
  // A positive length converts zero bytes like any other and drops nothing.
  const char bytes[] = {'a', '\0', 'b'};
  EXPECT_EQ(oxString::ToWide(bytes, 3), std::wstring(L"a\0b", 3));
  // With -1 the conversion stops at the first zero, which is not kept.
  EXPECT_EQ(oxString::ToWide(bytes, -1), L"a");
}

TEST(oxString, NarrowCopyNeverPassesToAnotherValue) {
  oxString source = WithNarrowCopy(L"text");

  oxString copy(source);
  EXPECT_EQ(copy.GetWideString(), L"text");
  EXPECT_EQ(copy.GetNarrowCopy(), "");
  EXPECT_EQ(source.GetNarrowCopy(), "text");  // The source keeps its own.

  oxString assigned = WithNarrowCopy(L"old");
  assigned = source;
  EXPECT_EQ(assigned.GetWideString(), L"text");
  EXPECT_EQ(assigned.GetNarrowCopy(), "");

  EXPECT_EQ((source + source).GetNarrowCopy(), "");

  oxString moved(std::move(source));
  EXPECT_EQ(moved.GetWideString(), L"text");
  EXPECT_EQ(moved.GetNarrowCopy(), "");
  EXPECT_EQ(source.GetNarrowCopy(), "");   // NOLINT(bugprone-use-after-move): documented empty.
  EXPECT_EQ(source.GetWideString(), L"");  // NOLINT(bugprone-use-after-move)
}

TEST(oxString, SelfAssignmentKeepsTheText) {
  oxString value = WithNarrowCopy(L"same");
  const oxString& alias = value;
  value = alias;
  EXPECT_EQ(value.GetWideString(), L"same");
  EXPECT_EQ(value.GetNarrowCopy(), "");
  oxString& same = value;  // Through a reference, so compilers do not flag the self-move.
  value = std::move(same);
  EXPECT_EQ(value.GetWideString(), L"same");
}

TEST(oxString, MoveAssignmentTakesTheTextAndEmptiesTheSource) {
  oxString source = WithNarrowCopy(L"moved text");
  oxString target = WithNarrowCopy(L"old");
  target = std::move(source);
  EXPECT_EQ(target.GetWideString(), L"moved text");
  EXPECT_EQ(target.GetNarrowCopy(), "");
  EXPECT_EQ(source.GetWideString(), L"");  // NOLINT(bugprone-use-after-move): documented empty.
  EXPECT_EQ(source.GetNarrowCopy(), "");   // NOLINT(bugprone-use-after-move)
}

TEST(oxString, AppendAndConcatenate) {
  oxString value(L"ab");
  value += oxString(L"cd");
  value += L"ef";
  value += std::wstring(L"g\0h", 3);
  value += std::wstring_view(L"ij");
  EXPECT_EQ(value.GetWideString(), std::wstring(L"abcdefg\0hij", 11));

  const oxString left(L"left");
  const oxString right(L"right");
  EXPECT_EQ((left + right).GetWideString(), L"leftright");
  EXPECT_EQ((left + L"!").GetWideString(), L"left!");
  EXPECT_EQ((L"<" + right).GetWideString(), L"<right");
  EXPECT_EQ((left + left).GetWideString(), L"leftleft");
  EXPECT_EQ((left + oxString()).GetWideString(), L"left");
  EXPECT_EQ((oxString() + right).GetWideString(), L"right");
  EXPECT_EQ(left.GetWideString(), L"left");
  EXPECT_EQ(right.GetWideString(), L"right");
}

TEST(oxString, ChangesEmptyTheNarrowCopy) {
  oxString value = WithNarrowCopy(L"ab");
  value += L"c";
  EXPECT_EQ(value.GetNarrowCopy(), "");
  EXPECT_EQ(value.GetNarrowString(), "abc");
  value += oxString(L"d");
  EXPECT_EQ(value.GetNarrowCopy(), "");
  EXPECT_EQ(value.GetNarrowString(), "abcd");
  value.GetMutableWideString() += L'e';
  EXPECT_EQ(value.GetNarrowCopy(), "");
  EXPECT_EQ(value.GetNarrowString(), "abcde");
}

// A second fill of an unchanged value keeps the first one's characters where
// they are (a caller may hold c_str() or a view of them); a change made through
// a reference kept from GetMutableWideString() is still seen by the next fill.
TEST(oxString, NarrowStringStaysPutWhileTheValueIsUnchanged) {
  oxString value(L"a text longer than any short-string buffer holds");
  const char* const first = value.GetNarrowString().c_str();
  EXPECT_EQ(value.GetNarrowString().c_str(), first);
  EXPECT_STREQ(first, "a text longer than any short-string buffer holds");

  std::wstring& wide = value.GetMutableWideString();
  EXPECT_EQ(value.GetNarrowString(), "a text longer than any short-string buffer holds");
  wide += L"!";
  EXPECT_EQ(value.GetNarrowString(), "a text longer than any short-string buffer holds!");
}

TEST(oxString, ToNarrowConvertsWithoutTouchingAValue) {
  EXPECT_EQ(oxString::ToNarrow(L""), "");
  EXPECT_EQ(oxString::ToNarrow(L"plain ascii"), "plain ascii");
  EXPECT_EQ(oxString::ToNarrow(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

TEST(oxString, ComparesByWideContent) {
  EXPECT_EQ(oxString(L"x"), oxString("x"));
  EXPECT_NE(oxString(L"x"), oxString(L"y"));
  oxString withNarrow = WithNarrowCopy(L"x");
  EXPECT_EQ(withNarrow, oxString(L"x"));
}

TEST(oxString, StandardVocabulary) {
  const std::wstring withZero(L"a\0b", 3);
  EXPECT_EQ(oxString(std::wstring_view(withZero)).GetWideString(), withZero);
  EXPECT_EQ(oxString(std::wstring_view(L"abcdef", 2)).GetWideString(), L"ab");
  EXPECT_EQ(oxString(withZero).GetWideString(), withZero);

  EXPECT_TRUE(oxString().empty());
  EXPECT_FALSE(oxString(withZero).empty());
  EXPECT_EQ(oxString(withZero).size(), 3u);
  EXPECT_EQ(oxString().size(), 0u);

  // The order of the code units, as a std::map key.
  std::map<oxString, int> keyed;
  keyed[oxString(L"b")] = 2;
  keyed[oxString(L"ab")] = 1;
  keyed[oxString(L"b")] = 3;
  keyed[oxString(L"")] = 0;
  ASSERT_EQ(keyed.size(), 3u);
  auto it = keyed.begin();
  EXPECT_EQ((it++)->first, oxString(L""));
  EXPECT_EQ((it++)->first, oxString(L"ab"));
  EXPECT_EQ(it->first, oxString(L"b"));
  EXPECT_EQ(it->second, 3);
  EXPECT_TRUE(oxString(L"a") < oxString(L"b"));
  EXPECT_FALSE(oxString(L"b") < oxString(L"a"));
  EXPECT_FALSE(oxString(L"a") < oxString(L"a"));
  EXPECT_TRUE(oxString(L"b") > oxString(L"a"));
  EXPECT_TRUE(oxString(L"a") <= oxString(L"a"));
  EXPECT_FALSE(oxString(L"b") <= oxString(L"a"));
  EXPECT_TRUE(oxString(L"a") >= oxString(L"a"));
  EXPECT_FALSE(oxString(L"a") >= oxString(L"b"));

  // Equal values hash alike, whatever their narrow copies hold.
  oxString filled = WithNarrowCopy(L"key");
  EXPECT_EQ(std::hash<oxString>{}(filled), std::hash<oxString>{}(oxString(L"key")));
  std::unordered_set<oxString> set{oxString(L"one"), oxString(L"two")};
  EXPECT_EQ(set.count(oxString(L"one")), 1u);
  EXPECT_EQ(set.count(oxString(L"three")), 0u);

  std::wostringstream wide;
  wide << oxString(L"w") << oxString(withZero);
  EXPECT_EQ(wide.str(), L"w" + withZero);
  std::ostringstream narrow;
  narrow << oxString(L"n") << oxString(withZero);
  EXPECT_EQ(narrow.str(), "n" + std::string("a\0b", 3));
}

TEST(oxString, IteratesOverItsWideUnits) {
  const oxString text(std::wstring(L"a\0\u00E9", 3));
  std::wstring seen;
  for (const wchar_t c : text) seen += c;
  EXPECT_EQ(seen, text.GetWideString());
  EXPECT_EQ(text.end() - text.begin(), 3);
  EXPECT_EQ(&*text.begin(), text.GetWideString().data());  // The content itself, no copy.
  const oxString empty;
  EXPECT_EQ(empty.begin(), empty.end());
  static_assert(std::is_same_v<decltype(*std::declval<oxString&>().begin()), const wchar_t&>,
                "read-only: a change through an iterator would keep a stale narrow copy");
}

TEST(oxString, ConstructsFromStandardNarrowText) {
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(oxString(withZero).GetWideString(), std::wstring(L"a\0b", 3));
  EXPECT_EQ(oxString(std::string_view("abcdef", 2)).GetWideString(), L"ab");
  EXPECT_EQ(oxString(std::string()).GetWideString(), L"");
  EXPECT_EQ(oxString(std::string_view()).GetWideString(), L"");
  // The same conversion as from a narrow C string, whatever the narrow
  // encoding, ill-formed bytes included.
  for (const char* text : {"plain", "caf\xC3\xA9", "\xE2\x41\xE0\x80\x80", "\xFF"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    EXPECT_EQ(oxString(std::string(text)).GetWideString(), oxString(text).GetWideString());
    EXPECT_EQ(oxString(std::string_view(text)).GetWideString(), oxString(text).GetWideString());
    EXPECT_EQ(oxString(std::string(text)).GetNarrowCopy(), "");
  }
}

TEST(oxString, ComparesAndConcatenatesWithStandardWideText) {
  const oxString ab(L"ab");
  const std::wstring abString = L"ab";
  const std::wstring_view abView = L"ab";
  const wchar_t* const abPointer = L"ab";
  // Equal, and ordered against a smaller and a larger text, in both orders
  // and through each standard form.
  EXPECT_TRUE(ab == abString && abString == ab && ab == abView && abView == ab && ab == abPointer &&
              abPointer == ab);
  EXPECT_FALSE(ab != abString || abString != ab || ab != abView || abView != ab ||
               ab != abPointer || abPointer != ab);
  EXPECT_FALSE(ab < abString || abString < ab || ab < abView || abView < ab || ab < abPointer ||
               abPointer < ab);
  for (const wchar_t* other : {L"aa", L"a", L""}) {  // Each before "ab".
    SCOPED_TRACE(::testing::PrintToString(std::wstring(other)));
    const std::wstring otherString = other;
    const std::wstring_view otherView = other;
    EXPECT_TRUE(ab != otherString && otherString != ab && ab != otherView && otherView != ab &&
                ab != other && other != ab);
    EXPECT_FALSE(ab == otherString || otherString == ab || ab == otherView || otherView == ab ||
                 ab == other || other == ab);
    EXPECT_TRUE(otherString < ab && otherView < ab && other < ab);
    EXPECT_FALSE(ab < otherString || ab < otherView || ab < other);
  }
  EXPECT_TRUE(ab < std::wstring(L"b") && ab < std::wstring_view(L"abc") && ab < L"b");
  // Zero characters are compared like any other, in the counted forms.
  const oxString withZero(std::wstring(L"a\0b", 3));
  EXPECT_TRUE(withZero == std::wstring(L"a\0b", 3));
  EXPECT_TRUE(withZero != std::wstring_view(L"a\0c", 3));
  EXPECT_TRUE(withZero != L"a");  // A pointer ends at its zero.

  const struct {
    oxString result;
    const wchar_t* text;
  } sums[] = {
      {ab + std::wstring(L"cd"), L"abcd"},
      {std::wstring(L"cd") + ab, L"cdab"},
      {ab + std::wstring_view(L"cd"), L"abcd"},
      {std::wstring_view(L"cd") + ab, L"cdab"},
      {ab + L"cd", L"abcd"},
      {L"cd" + ab, L"cdab"},
      {ab + std::wstring(), L"ab"},
      {std::wstring_view() + ab, L"ab"},
  };
  for (const auto& sum : sums) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(sum.text)));
    EXPECT_EQ(sum.result.GetWideString(), sum.text);
    EXPECT_EQ(sum.result.GetNarrowCopy(), "");
  }
  EXPECT_EQ(ab.GetWideString(), L"ab");  // The operands are left as they were.
  EXPECT_EQ(abString, L"ab");
}

TEST(oxString, Utf8OnEveryPlatform) {
  const struct {
    std::string utf8;
    std::wstring text;
  } cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE2\x82\xAC 12", L"\u20AC 12"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},  // A surrogate pair where wchar_t is 16 bits.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.utf8));
    EXPECT_EQ(oxString::FromUtf8(c.utf8).GetWideString(), c.text);
    EXPECT_EQ(oxString(c.text).ToUtf8(), c.utf8);
  }
  // Only the bytes of the view, though more follow.
  EXPECT_EQ(oxString::FromUtf8(std::string_view("abcdef", 3)).GetWideString(), L"abc");

  // Each maximal ill-formed subpart becomes one U+FFFD.
  const struct {
    std::string utf8;
    std::wstring text;
  } invalid[] = {
      {"caf\xE9", L"caf\uFFFD"},
      {"\xE2\x82", L"\uFFFD"},
      {"\xE2\x82x", L"\uFFFDx"},
      {"\xC0\xAF", L"\uFFFD\uFFFD"},
      {"\x80", L"\uFFFD"},
      // Truncated sequences keep what follows; a byte that cannot continue
      // its lead is a subpart of its own, on every platform.
      {"\xE2\x41", L"\uFFFDA"},
      {"\xF0\x9F\x41", L"\uFFFDA"},
      {"\xE0\x80\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(::testing::PrintToString(c.utf8));
    EXPECT_EQ(oxString::FromUtf8(c.utf8).GetWideString(), c.text);
  }
  // An unpaired surrogate is no scalar value and cannot be encoded.
  oxString lone(std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x");
  EXPECT_EQ(lone.ToUtf8(),
            "\xEF\xBF\xBD"
            "x");
  EXPECT_EQ(lone.GetNarrowCopy(), "");  // ToUtf8 leaves the narrow copy alone.
}

// A text long enough that its storage is on the heap, so that AddressSanitizer
// sees a use after it is freed.
const wchar_t kLong[] = L"a text well beyond the size of any short-string buffer";
const char kLongNarrow[] = "a text well beyond the size of any short-string buffer";

TEST(oxString, AccessorsOfATemporaryDoNotDangle) {
  // Of a value that lives on: references, no copy.
  static_assert(std::is_same_v<decltype(std::declval<const oxString&>().GetWideString()),
                               const std::wstring&>);
  static_assert(
      std::is_same_v<decltype(std::declval<oxString&>().GetNarrowString()), const std::string&>);
  static_assert(std::is_same_v<decltype(std::declval<const oxString&>().GetNarrowCopy()),
                               const std::string&>);
  // Of a temporary, const or not: the strings themselves.
  static_assert(std::is_same_v<decltype(std::declval<oxString>().GetWideString()), std::wstring>);
  static_assert(
      std::is_same_v<decltype(std::declval<const oxString>().GetWideString()), std::wstring>);
  static_assert(std::is_same_v<decltype(std::declval<oxString>().GetNarrowString()), std::string>);
  static_assert(std::is_same_v<decltype(std::declval<oxString>().GetNarrowCopy()), std::string>);
  static_assert(
      std::is_same_v<decltype(std::declval<const oxString>().GetNarrowCopy()), std::string>);

  // The pattern that dangled: a reference bound to the accessor of a
  // temporary. The result now lives as long as the reference.
  const std::string& narrow = oxString(kLong).GetNarrowString();
  const std::wstring& wide = oxString(kLong).GetWideString();
  const std::string& copy = WithNarrowCopy(kLong).GetNarrowCopy();
  const oxString constant(kLong);
  const std::wstring& fromConst = std::move(constant).GetWideString();
  EXPECT_EQ(narrow, kLongNarrow);
  EXPECT_EQ(wide, kLong);
  EXPECT_EQ(copy, kLongNarrow);
  EXPECT_EQ(fromConst, kLong);
  EXPECT_EQ(constant.GetWideString(), kLong);  // A const value is copied from, not moved.
  const oxString constantFilled = WithNarrowCopy(kLong);
  const std::string& narrowFromConst = std::move(constantFilled).GetNarrowCopy();
  EXPECT_EQ(narrowFromConst, kLongNarrow);
  EXPECT_EQ(constantFilled.GetNarrowCopy(), kLongNarrow);

  // A value moved from through the accessor is left empty, as after a move.
  oxString moved = WithNarrowCopy(kLong);
  const std::wstring taken = std::move(moved).GetWideString();
  EXPECT_EQ(taken, kLong);
  EXPECT_TRUE(moved.empty());            // NOLINT(bugprone-use-after-move): documented.
  EXPECT_EQ(moved.GetNarrowCopy(), "");  // NOLINT(bugprone-use-after-move)
}

TEST(oxString, OperandsInsideTheValueItself) {
  // Each grows the content past its capacity, so the old storage is released
  // while the operand still points into it.
  oxString doubled(kLong);
  doubled += doubled;
  EXPECT_EQ(doubled.GetWideString(), std::wstring(kLong) + kLong);

  oxString tail(kLong);
  tail += tail.GetWideString().c_str() + 2;
  EXPECT_EQ(tail.GetWideString(), std::wstring(kLong) + (kLong + 2));

  oxString viewed(kLong);
  viewed += std::wstring_view(viewed.GetWideString()).substr(1);
  EXPECT_EQ(viewed.GetWideString(), std::wstring(kLong) + (kLong + 1));

  oxString shifted = WithNarrowCopy(kLong);
  shifted = shifted.GetWideString().c_str() + 1;
  EXPECT_EQ(shifted.GetWideString(), kLong + 1);
  EXPECT_EQ(shifted.GetNarrowCopy(), "");

  oxString same(kLong);
  const oxString& alias = same;  // Self-assignment, without the compiler's warning about it.
  same = alias;
  EXPECT_EQ(same.GetWideString(), kLong);

  const oxString both(kLong);
  EXPECT_EQ((both + both.GetWideString().c_str()).GetWideString(), std::wstring(kLong) + kLong);
  EXPECT_EQ((both.GetWideString().c_str() + both).GetWideString(), std::wstring(kLong) + kLong);

  // The standard forms, as views and strings of the value's own content.
  const std::wstring_view inside = std::wstring_view(both.GetWideString()).substr(2);
  EXPECT_EQ((both + inside).GetWideString(), std::wstring(kLong) + (kLong + 2));
  EXPECT_EQ((inside + both).GetWideString(), (kLong + 2) + std::wstring(kLong));
  EXPECT_EQ((both + both.GetWideString()).GetWideString(), std::wstring(kLong) + kLong);
  EXPECT_EQ((both.GetWideString() + both).GetWideString(), std::wstring(kLong) + kLong);
  EXPECT_EQ(both.GetWideString(), kLong);
  EXPECT_TRUE(both == both.GetWideString() && both.GetWideString() == both);
  EXPECT_TRUE(both == std::wstring_view(both.GetWideString()));
  EXPECT_TRUE(both == both.GetWideString().c_str());
  EXPECT_FALSE(both < both.GetWideString() || both < both.GetWideString().c_str());
  EXPECT_TRUE(inside != both && both < inside);  // "a text..." before "text...".
}

// Where a piece of narrow text ends. A misplaced end still on a character
// boundary of UTF-8 converts to the same text, so the ends are checked here
// themselves: in a double-byte code page only the rule's own ends are safe.
TEST(oxString, NarrowPiecesEndWhereTheRuleSays) {
  using internal::kBoundaryWindow;
  const std::string euro = "\xE2\x82\xAC";
  const std::string face = "\xF0\x9F\x98\x80";
  // A text longer than the window, a space at `at` and letters elsewhere.
  const auto spaced = [](std::size_t size, std::size_t at) {
    std::string text(size, 'A');
    text[at] = ' ';
    return text;
  };
  const std::size_t wide = kBoundaryWindow + 10;  // A piece longer than the window.
  const struct {
    std::string text;
    std::size_t piece;
    std::size_t length;
    const char* why;
  } cases[] = {
      {"ABC", 5, 3, "what fits is one piece"},
      {"AB CD", 5, 5, "all of it fits, though a space could end a piece"},
      {"ABCDEFGH", 6, 6, "no byte below 0x40: before the next lead byte"},
      {"AB CDEFGH", 6, 3, "after the last byte below 0x40"},
      {" ABCDEFGH", 6, 1, "the piece's first byte is in the window"},
      {"AB?" + euro + euro, 6, 3, "0x3F is below 0x40"},
      {"AB@" + euro + euro, 6, 6, "0x40 is not"},
      {"AB" + face + "C", 5, 2, "back three bytes, before a four-byte sequence"},
      {"ABC" + std::string(8, '\x80'), 6, 6, "no lead byte among the last four: the piece"},
      {spaced(wide + 10, wide - kBoundaryWindow), wide, wide - kBoundaryWindow + 1,
       "the window's first byte"},
      {spaced(wide + 10, wide - kBoundaryWindow - 1), wide, wide,
       "just before the window: not looked at"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(internal::NarrowPieceLength(c.text.data(), c.text.size(), c.piece), c.length);
  }
}

// Texts converted in small pieces must give what one conversion of the whole
// text gives: no character split at a piece boundary, nothing lost or doubled.
TEST(oxString, PiecesGiveTheWholeConversion) {
  using internal::kMaxNarrowPiece;
  using internal::kMaxWidePiece;
  using internal::kMinPiece;
  using internal::TextEncoding;
  const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  const std::string faces = "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xF0\x9F\x98\x83";
  const struct {
    std::string utf8;
    std::wstring text;
  } cases[] = {
      {"short", L"short"},
      {"a longer text of plain ASCII, split many times",
       L"a longer text of plain ASCII, split many times"},
      {euros, L"\u20AC\u20AC\u20AC\u20AC\u20AC"},  // No byte below 0x40 at all.
      // Bytes below 0x40 right before sequences of every length.
      {"\xC3\xA9 \xE2\x82\xAC 1\xF0\x9F\x98\x80.\xC3\xA9\xE2\x82\xAC,\xE2\x82\xAC",
       L"\u00E9 \u20AC 1\U0001F600.\u00E9\u20AC,\u20AC"},
      {"x" + euros + "y\xC3\xA9z" + euros,
       L"x\u20AC\u20AC\u20AC\u20AC\u20ACy\u00E9z\u20AC\u20AC\u20AC\u20AC\u20AC"},
      {faces + faces,
       L"\U0001F600\U0001F601\U0001F602\U0001F603\U0001F600\U0001F601\U0001F602\U0001F603"},
      {"ab" + faces + "c" + faces,
       L"ab\U0001F600\U0001F601\U0001F602\U0001F603c\U0001F600\U0001F601\U0001F602\U0001F603"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece = kMinPiece; piece <= 13; ++piece) {
      SCOPED_TRACE(::testing::PrintToString(c.utf8) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(internal::WidenInPieces(c.utf8.data(), c.utf8.size(), TextEncoding::kUtf8, piece),
                c.text);
      EXPECT_EQ(internal::NarrowInPieces(c.text.data(), c.text.size(), TextEncoding::kUtf8, piece),
                c.utf8);
      // The narrow encoding, whatever it is here, gives what one call gives.
      EXPECT_EQ(internal::WidenInPieces(c.utf8.data(), c.utf8.size(), TextEncoding::kNarrow, piece),
                internal::WidenInPieces(c.utf8.data(), c.utf8.size(), TextEncoding::kNarrow,
                                        kMaxNarrowPiece));
      EXPECT_EQ(
          internal::NarrowInPieces(c.text.data(), c.text.size(), TextEncoding::kNarrow, piece),
          oxString::ToNarrow(c.text));
    }
  }
  // Ill-formed input is replaced as by one conversion, wherever a piece ends.
  const std::string invalid =
      "\xE2\x82\xE2\x82\xAC\x80\x80\x80\x80\x80\xF0\x9F\x98\xC3\xA9\xED\xA0\x80";
  const std::wstring whole = oxString::FromUtf8(invalid).GetWideString();
  ASSERT_EQ(whole, L"\uFFFD\u20AC\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u00E9\uFFFD\uFFFD\uFFFD");
  for (std::size_t piece = kMinPiece; piece <= 13; ++piece) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(internal::WidenInPieces(invalid.data(), invalid.size(), TextEncoding::kUtf8, piece),
              whole);
  }
  static_assert(kMaxWidePiece * 4 <= static_cast<std::size_t>(INT32_MAX));
}

}  // namespace
}  // namespace misc
