// The error catalogue of docs/errors.md must say what the library does: the same
// rows in the same order, each with the code, the name of its constant in
// misc::error and the exact message, as GetErrorCatalogue() gives them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "misc/exceptions/oxmiscException.h"

namespace {

struct DocumentedRow {
  std::string code;
  std::string constant;
  std::string message;
};

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string WithoutBackticks(std::string text) {
  if (text.size() >= 2 && text.front() == '`' && text.back() == '`')
    text = text.substr(1, text.size() - 2);
  return text;
}

// The rows of the first table after the heading "# Error catalogue": lines
// of the form "| code | `constant` | message |", header and rule skipped.
std::vector<DocumentedRow> DocumentedCatalogue(const std::string& page) {
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line) && Trim(line) != "# Error catalogue") {
  }
  std::vector<DocumentedRow> rows;
  bool inTable = false;
  int tableLine = 0;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.rfind("#", 0) == 0) break;
    if (line.empty() || line.front() != '|') {
      if (inTable) break;
      continue;
    }
    inTable = true;
    if (++tableLine <= 2) continue;  // The header and the rule under it.
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream fields(line.substr(1));
    while (std::getline(fields, cell, '|')) cells.push_back(Trim(cell));
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    if (cells.size() != 3) {
      ADD_FAILURE() << "not a row of three cells: " << line;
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
  const std::string page = ReadFile(MISC_ERRORS_DOC_PATH);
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
