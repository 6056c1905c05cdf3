#include "tools/misc-dump/hex_view.h"

namespace misc::dump {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, std::uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += kDigits[(value >> (4 * i)) & 0xF];
}

// The column of byte `j` of a line after the indent: the offset, two
// spaces, then three characters a byte with one more space after the 8th.
std::size_t Column(std::uint64_t j, int offsetDigits) {
  return static_cast<std::size_t>(offsetDigits) + 2 + 3 * static_cast<std::size_t>(j) +
         (j >= 8 ? 1 : 0);
}

}  // namespace

std::uint64_t HexViewStart(std::uint64_t mark) noexcept {
  const std::uint64_t line = mark - mark % kHexLineBytes;
  return line >= 2 * kHexLineBytes ? line - 2 * kHexLineBytes : 0;
}

std::string HexView(const std::vector<std::uint8_t>& bytes, std::uint64_t first, std::uint64_t mark,
                    const std::string& indent) {
  const std::uint64_t end = first + bytes.size();
  const int digits = end > 0xFFFFFFFF ? 16 : 8;
  std::string out;
  // The lines of the bytes, and of the mark when it lies past them.
  const std::uint64_t stop = mark >= end ? mark + 1 : end;
  for (std::uint64_t line = first; line < stop; line += kHexLineBytes) {
    out += indent;
    AppendHex(out, line, digits);
    out += "  ";
    std::string ascii;
    for (std::uint64_t j = 0; j < kHexLineBytes; ++j) {
      const std::uint64_t at = line + j;
      if (j == 8) out += ' ';
      if (at < end) {
        const std::uint8_t byte = bytes[static_cast<std::size_t>(at - first)];
        AppendHex(out, byte, 2);
        ascii += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
      } else {
        out += "  ";
      }
      out += ' ';
    }
    out += " |" + ascii + "|";
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
    if (mark >= line && mark < line + kHexLineBytes) {
      out += indent + std::string(Column(mark - line, digits), ' ') + "^^ offset " +
             std::to_string(mark) + (mark >= end ? " (end of data)" : "") + "\n";
    }
  }
  return out;
}

}  // namespace misc::dump
