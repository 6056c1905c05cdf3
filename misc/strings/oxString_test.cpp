#include "misc/strings/oxString.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(value.GetWideString(), L"abcdef");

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

}  // namespace
}  // namespace misc
