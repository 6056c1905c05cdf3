// The error catalogue of docs/errors.md must say what the library does: the same
// rows in the same order, each with the code, the name of its constant in
// misc::error and the exact message, as GetErrorCatalogue() gives them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "misc/exceptions/oxmiscException.h"
#include "tests/docs/markdown_table.h"

namespace {

struct DocumentedRow {
  std::string code;
  std::string constant;
  std::string message;
};

std::string WithoutBackticks(std::string text) {
  if (text.size() >= 2 && text.front() == '`' && text.back() == '`')
    text = text.substr(1, text.size() - 2);
  return text;
}

// The rows of the first table after the heading "# Error catalogue": lines
// of the form "| code | `constant` | message |", header and rule skipped.
std::vector<DocumentedRow> DocumentedCatalogue(const std::string& page) {
  std::vector<DocumentedRow> rows;
  for (const std::vector<std::string>& cells : misc::test::TableAfter(page, "# Error catalogue")) {
    if (cells.size() != 3) {
      ADD_FAILURE() << "not a row of three cells: " << ::testing::PrintToString(cells);
      continue;
    }
    rows.push_back({cells[0], WithoutBackticks(cells[1]), cells[2]});
  }
  return rows;
}

// The catalogue's texts are ASCII; a wider character would show as '?'.
std::string Narrow(const wchar_t* text) {
  std::string narrow;
  for (; *text != L'\0'; ++text)
    narrow += (*text >= 0x20 && *text < 0x7F) ? static_cast<char>(*text) : '?';
  return narrow;
}

TEST(DocumentedCatalogue, AgreesWithTheLibraryRowByRow) {
  const std::string page = misc::test::ReadFile(MISC_ERRORS_DOC_PATH);
  ASSERT_FALSE(page.empty()) << "cannot read " << MISC_ERRORS_DOC_PATH;

  const std::vector<DocumentedRow> documented = DocumentedCatalogue(page);
  const misc::oxErrorCatalogue catalogue = misc::GetErrorCatalogue();
  ASSERT_EQ(documented.size(), catalogue.size)
      << "rows in the documented table vs rows in the catalogue";

  std::size_t i = 0;
  for (const misc::oxErrorCatalogueRow& row : catalogue) {
    SCOPED_TRACE("documented row " + std::to_string(i + 1) + ", catalogue code " +
                 std::to_string(row.code));
    const DocumentedRow& doc = documented[i++];
    EXPECT_EQ(doc.code, std::to_string(row.code));
    EXPECT_EQ(doc.message, Narrow(row.message));
    EXPECT_EQ(doc.constant, std::string("misc::error::") + row.name);
  }
}

}  // namespace
