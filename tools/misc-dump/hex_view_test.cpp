#include "tools/misc-dump/hex_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace misc::dump {
namespace {

TEST(HexView, StartsTwoLinesBeforeTheMarkNeverBeforeZero) {
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
      {0, 0}, {15, 0}, {31, 0}, {32, 0}, {47, 0}, {48, 16}, {111, 64}, {0x100000000, 0xFFFFFFE0}};
  for (const auto& [mark, start] : cases) {
    SCOPED_TRACE(mark);
    EXPECT_EQ(HexViewStart(mark), start);
  }
}

TEST(HexView, CaretUnderTheMarkedByteOnEitherHalfOfTheLine) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<std::uint8_t>('a' + i));
  bytes[1] = 0x00;
  bytes[2] = 0x7F;
  EXPECT_EQ(HexView(bytes, 0, 1, ""),
            "00000000  61 00 7F 64 65 66 67 68  69 6A 6B 6C 6D 6E 6F 70  |a..defghijklmnop|\n"
            "             ^^ offset 1\n"
            "00000010  71 72 73 74                                       |qrst|\n");
  // Past the 8th byte the columns move by the extra space of the middle.
  const std::string view = HexView(bytes, 0, 9, "  ");
  const std::string caret = view.substr(view.find('\n') + 1);
  EXPECT_EQ(caret.substr(0, caret.find('\n')),
            std::string(2 + 10 + 3 * 9 + 1, ' ') + "^^ offset 9");
}

// The data ran out at the mark: it gets a line of its own when it starts
// one, and says so.
TEST(HexView, MarkAtTheEndOfTheData) {
  const std::vector<std::uint8_t> line(16, 0x41);
  EXPECT_EQ(HexView(line, 0, 16, ""),
            "00000000  41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41  |AAAAAAAAAAAAAAAA|\n"
            "00000010                                                    ||\n"
            "          ^^ offset 16 (end of data)\n");
  EXPECT_EQ(HexView({}, 0, 0, ""),
            "00000000                                                    ||\n"
            "          ^^ offset 0 (end of data)\n");
  // Beyond 4 GiB the offsets take 16 digits.
  EXPECT_EQ(HexView({0x42}, 0x100000000, 0x100000000, ""),
            "0000000100000000  42                                                |B|\n"
            "                  ^^ offset 4294967296\n");
}

}  // namespace
}  // namespace misc::dump
