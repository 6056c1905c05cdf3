// The Win32 text conversions made to fail through the table of
// text_calls_win32.h: a failed conversion to wide text gives an empty text, a
// failed conversion to narrow text throws std::range_error, and neither ever
// gives a part of the text, whichever call of a conversion in pieces fails.
// UTF-8 takes none of these calls: it is the library's own codec.

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

#include "misc/internal/platform/win32/text_calls_win32.h"
#include "misc/strings/internal/text_pieces.h"
#include "misc/strings/oxString.h"

namespace misc::platform {
namespace {

using internal::TextEncoding;

// The system call that fails on the gFailAt-th call from now (counting from
// 1), and on none when gFailAt is 0; the others are the real calls.
int gFailAt = 0;
int gCalls = 0;

bool FailsNow() {
  ++gCalls;
  if (gCalls != gFailAt) return false;
  ::SetLastError(ERROR_INVALID_PARAMETER);
  return true;
}

int WINAPI FailingMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length,
                                      LPWSTR out, int capacity) {
  if (FailsNow()) return 0;
  return ::MultiByteToWideChar(codePage, flags, text, length, out, capacity);
}

int WINAPI FailingWideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int length,
                                      LPSTR out, int capacity, LPCCH defaultChar,
                                      LPBOOL usedDefaultChar) {
  if (FailsNow()) return 0;
  return ::WideCharToMultiByte(codePage, flags, text, length, out, capacity, defaultChar,
                               usedDefaultChar);
}

// A conversion that writes one unit less than its size query announced.
int WINAPI ShortMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR out,
                                    int capacity) {
  const int n = ::MultiByteToWideChar(codePage, flags, text, length, out, capacity);
  return out != nullptr && n > 0 ? n - 1 : n;
}

int WINAPI ShortWideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH text, int length, LPSTR out,
                                    int capacity, LPCCH defaultChar, LPBOOL usedDefaultChar) {
  const int n = ::WideCharToMultiByte(codePage, flags, text, length, out, capacity, defaultChar,
                                      usedDefaultChar);
  return out != nullptr && n > 0 ? n - 1 : n;
}

// Counts the calls a conversion makes with the real functions in the table.
template <typename Convert>
int CallsOf(Convert convert) {
  gFailAt = 0;
  gCalls = 0;
  convert();
  return gCalls;
}

constexpr char kText[] = "a text of several pieces";
constexpr wchar_t kWide[] = L"a text of several pieces";
constexpr std::size_t kSize = sizeof kText - 1;
constexpr std::size_t kPiece = internal::kMinPiece;

TEST(TextWin32, FailedWideningGivesAnEmptyText) {
  ScopedTextCall seam(&TextCalls::multiByteToWideChar, &FailingMultiByteToWideChar);
  const auto widen = [&] {
    return internal::WidenInPieces(kText, kSize, TextEncoding::kNarrow, kPiece);
  };
  const int calls = CallsOf(widen);
  ASSERT_GT(calls, 2) << "the text must take several pieces";
  // Every call in turn: a size query or a conversion, first piece or last.
  for (gFailAt = 1; gFailAt <= calls; ++gFailAt) {
    SCOPED_TRACE(::testing::Message() << "call " << gFailAt << " of " << calls);
    gCalls = 0;
    EXPECT_EQ(widen(), L"");
  }
  // UTF-8 calls nothing of the system.
  EXPECT_EQ(CallsOf([] { return oxString::FromUtf8("a\xE2\x41"); }), 0);
  EXPECT_EQ(
      CallsOf([] { return internal::WidenInPieces(kText, kSize, TextEncoding::kUtf8, kPiece); }),
      0);
  gFailAt = 1;
  gCalls = 0;
  EXPECT_EQ(oxString::FromUtf8("abc").GetWideString(), L"abc");
  gCalls = 0;
  EXPECT_EQ(oxString::ToWide("abc", 3), L"");
  gCalls = 0;
  EXPECT_TRUE(oxString("abc").empty());
  gCalls = 0;
  gFailAt = 2;  // The size query holds, the conversion fails.
  EXPECT_EQ(oxString::ToWide("abc", -1), L"");
}

TEST(TextWin32, FailedNarrowingThrows) {
  ScopedTextCall seam(&TextCalls::wideCharToMultiByte, &FailingWideCharToMultiByte);
  const auto narrow = [&] {
    return internal::NarrowInPieces(kWide, kSize, TextEncoding::kNarrow, kPiece);
  };
  const int calls = CallsOf(narrow);
  ASSERT_GT(calls, 2) << "the text must take several pieces";
  for (gFailAt = 1; gFailAt <= calls; ++gFailAt) {
    SCOPED_TRACE(::testing::Message() << "call " << gFailAt << " of " << calls);
    gCalls = 0;
    EXPECT_THROW(narrow(), std::range_error);
  }
  // UTF-8 calls nothing of the system.
  EXPECT_EQ(CallsOf([] { return oxString(L"caf\u00E9").ToUtf8(); }), 0);
  EXPECT_EQ(
      CallsOf([] { return internal::NarrowInPieces(kWide, kSize, TextEncoding::kUtf8, kPiece); }),
      0);

  // The narrow copy is left as it was.
  oxString text(L"abc");
  gFailAt = 0;
  EXPECT_EQ(text.GetNarrowString(), "abc");
  text.GetMutableWideString() = L"changed";
  text.GetNarrowString();
  for (const int failAt : {1, 2}) {
    gFailAt = failAt;
    gCalls = 0;
    EXPECT_THROW(text.GetNarrowString(), std::range_error);
    EXPECT_EQ(text.GetNarrowCopy(), "changed");
    gCalls = 0;
    EXPECT_THROW(oxString::ToNarrow(L"abc"), std::range_error);
    gCalls = 0;
    EXPECT_EQ(text.ToUtf8(), "changed");
  }
}

TEST(TextWin32, CountsThatDisagreeGiveNoPartOfTheText) {
  {
    ScopedTextCall seam(&TextCalls::multiByteToWideChar, &ShortMultiByteToWideChar);
    EXPECT_EQ(internal::WidenInPieces(kText, kSize, TextEncoding::kNarrow, kPiece), L"");
    EXPECT_EQ(oxString::ToWide("abc", 3), L"");
  }
  {
    ScopedTextCall seam(&TextCalls::wideCharToMultiByte, &ShortWideCharToMultiByte);
    EXPECT_THROW(internal::NarrowInPieces(kWide, kSize, TextEncoding::kNarrow, kPiece),
                 std::range_error);
    EXPECT_THROW(oxString::ToNarrow(L"abc"), std::range_error);
  }
  // The real calls are back once the replacements have gone.
  EXPECT_EQ(oxString::ToWide("abc", 3), L"abc");
  EXPECT_EQ(oxString::ToNarrow(L"abc"), "abc");
}

}  // namespace
}  // namespace misc::platform
