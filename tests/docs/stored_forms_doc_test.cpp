// The README's table of stored forms must give the widths the library uses,
// form by form, and its statements on compact doubles and narrow text must
// hold as written.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/basictypes/oxStoredEncoding.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "misc/strings/oxString.h"
#include "tests/docs/markdown_table.h"

namespace misc::internal {
namespace {

// The cells of the README's table of stored forms, backticks trimmed.
std::vector<std::vector<std::string>> StoredFormsTable(const std::string& readme) {
  return test::TableAfter(readme, "**Stored forms.**", " \t\r`");
}

TEST(DocumentedStoredForms, TableGivesTheLibrarysWidths) {
  const std::string readme = test::ReadFile(MISC_README_PATH);
  ASSERT_FALSE(readme.empty()) << "cannot read " << MISC_README_PATH;
  const std::vector<std::vector<std::string>> rows = StoredFormsTable(readme);
  ASSERT_EQ(rows.size(), kStoredKindCount) << "one row per form, in the library's order";
  // The columns after the form and its types: every flag clear, then each
  // flag alone.
  const unsigned columns[] = {0, 1, 2, 4};
  const char* const names[] = {"u8",  "i8",  "char", "u16", "i16",  "wchar", "u32", "i32",
                               "u64", "i64", "f32",  "f64", "size", "str",   "wstr"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto kind = static_cast<StoredKind>(i);
    SCOPED_TRACE("README row " + std::to_string(i + 1));
    ASSERT_EQ(rows[i].size(), 6U);
    EXPECT_EQ(rows[i][0], names[i]);
    for (std::size_t c = 0; c < 4; ++c) {
      const std::size_t width = StoredWidth(kind, StoredEncodingFromBits(columns[c]));
      const bool text = kind == StoredKind::kStr || kind == StoredKind::kWstr;
      EXPECT_EQ(rows[i][2 + c], text ? "size + " + std::to_string(width) + " per character"
                                     : std::to_string(width));
    }
  }
}

double CompactRoundTrip(double value) {
  oxStoredEncoding encoding;
  encoding.compactNumbers = true;
  oxMemoryIOStream stream(64);
  oxBasicTypesWriter(&stream, encoding).Write(value);
  stream.SetPosition(0);
  double read = 1.0;
  oxCompilerBIBasicTypes(&stream, encoding).Read(read);
  return read;
}

TEST(DocumentedStoredForms, CompactDoublesReadBackRoundedToSixDecimals) {
  EXPECT_EQ(CompactRoundTrip(0.1234567), 0.123457);
  EXPECT_EQ(CompactRoundTrip(1e-07), 0.0);
  EXPECT_FALSE(std::signbit(CompactRoundTrip(1e-07)));
  EXPECT_EQ(CompactRoundTrip(-1e-07), 0.0);
  EXPECT_TRUE(std::signbit(CompactRoundTrip(-1e-07)));
}

std::vector<std::uint8_t> Stored(const oxString& text) {
  oxMemoryIOStream stream(64);
  oxBasicTypesWriter(&stream, oxStoredEncoding{}).Write(text);
  const auto* bytes = static_cast<const std::uint8_t*>(stream.GetBuffer());
  return {bytes, bytes + stream.GetSize()};
}

TEST(DocumentedStoredForms, NarrowTextFollowsTheNarrowEncodingAndFromUtf8DoesNot) {
  const std::vector<std::uint8_t> utf8 = Stored(oxString::FromUtf8("caf\xc3\xa9"));
  EXPECT_EQ(utf8, (std::vector<std::uint8_t>{0x04, 0, 0, 0, 0x63, 0x61, 0x66, 0xE9}));

  const oxString narrow("caf\xc3\xa9");
  const std::vector<std::uint8_t> stored = Stored(narrow);
  if (narrow == oxString::FromUtf8("caf\xc3\xa9")) {
    EXPECT_EQ(stored, utf8);  // A UTF-8 narrow encoding: Linux.
  } else {
    // The ANSI code page of Windows, 1252 here: five characters, 9 bytes.
    EXPECT_EQ(narrow.GetWideString(), L"caf\u00C3\u00A9");
    EXPECT_EQ(stored.size(), 9U);
  }
}

}  // namespace
}  // namespace misc::internal
