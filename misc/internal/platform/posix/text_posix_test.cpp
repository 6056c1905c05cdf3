// The POSIX narrow encoding is UTF-8: the narrow pair of platform.h is the
// library's UTF-8 codec, whose own rules misc/internal/platform/utf8/utf8_test.cpp
// checks over every form of wide text.

#include <gtest/gtest.h>

#include <string>

#include "misc/internal/platform/platform.h"

namespace misc::platform {
namespace {

TEST(TextPosix, TheNarrowPairIsTheUtf8Pair) {
  // Well-formed and ill-formed input, and a unit that is no scalar value.
  const std::string bytes = "caf\xC3\xA9 \xE2\x41\xE0\x80\x80\xF0\x9F\x98\x80";
  const int length = static_cast<int>(bytes.size());
  wchar_t narrowWide[32];
  wchar_t utf8Wide[32];
  const int narrowUnits = NarrowToWide(bytes.data(), length, narrowWide, 32);
  ASSERT_EQ(narrowUnits, Utf8ToWide(bytes.data(), length, utf8Wide, 32));
  EXPECT_EQ(std::wstring(narrowWide, static_cast<std::size_t>(narrowUnits)),
            std::wstring(utf8Wide, static_cast<std::size_t>(narrowUnits)));
  EXPECT_EQ(std::wstring(narrowWide, static_cast<std::size_t>(narrowUnits)),
            L"caf\u00E9 \uFFFDA\uFFFD\uFFFD\uFFFD\U0001F600");

  const std::wstring text = std::wstring(L"\u00E9") + static_cast<wchar_t>(0xD800) + L"\U0001F600";
  char narrow[32];
  const int count = WideToNarrow(text.data(), static_cast<int>(text.size()), narrow, 32);
  EXPECT_EQ(std::string(narrow, static_cast<std::size_t>(count)),
            "\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80");
  EXPECT_EQ(NarrowToWide("ab", -1, nullptr, 0), 3);  // The same convention.
  EXPECT_EQ(WideToNarrow(L"ab", 0, nullptr, 0), 0);
}

}  // namespace
}  // namespace misc::platform
