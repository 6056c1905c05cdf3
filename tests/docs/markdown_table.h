// Reading the project's pages in the docs tests: a whole file, and the cells
// of the first Markdown table that follows a given line.

#ifndef TESTS_DOCS_MARKDOWN_TABLE_H_
#define TESTS_DOCS_MARKDOWN_TABLE_H_

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace misc::test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` without the characters of `blanks` at either end.
inline std::string Trim(const std::string& text, const char* blanks = " \t\r") {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The rows of the first table after the first line of `page` that starts
// (after blanks) with `start`: each row's cells, trimmed with `blanks`, the
// header and the rule under it skipped. The table ends at its first line
// that is not a row, or at a heading.
inline std::vector<std::vector<std::string>> TableAfter(const std::string& page,
                                                        const std::string& start,
                                                        const char* blanks = " \t\r") {
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line) && Trim(line).rfind(start, 0) != 0) {
  }
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  int tableLine = 0;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.rfind('#', 0) == 0) break;
    if (line.empty() || line.front() != '|') {
      if (inTable) break;
      continue;
    }
    inTable = true;
    if (++tableLine <= 2) continue;  // The header and the rule under it.
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream fields(line.substr(1));
    while (std::getline(fields, cell, '|')) cells.push_back(Trim(cell, blanks));
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace misc::test

#endif  // TESTS_DOCS_MARKDOWN_TABLE_H_
