#include "misc/basictypes/oxStoredEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace misc::internal {
namespace {

// The widths written out by hand, form by form, under each flag alone: the
// table that the reader, the writer, misc-dump and the fuzzers take theirs
// from must say what the format says.
TEST(StoredForms, WidthOfEachFormUnderEachFlag) {
  struct Row {
    StoredKind kind;
    std::size_t clear, compact, chars16, sizes64;
  };
  const Row rows[] = {
      {StoredKind::kU8, 1, 1, 1, 1},   {StoredKind::kI8, 1, 1, 1, 1},
      {StoredKind::kChar, 1, 1, 1, 1}, {StoredKind::kU16, 2, 2, 2, 2},
      {StoredKind::kI16, 2, 2, 2, 2},  {StoredKind::kWchar, 2, 2, 2, 2},
      {StoredKind::kU32, 4, 2, 4, 4},  {StoredKind::kI32, 4, 2, 4, 4},
      {StoredKind::kU64, 8, 8, 8, 8},  {StoredKind::kI64, 8, 8, 8, 8},
      {StoredKind::kF32, 4, 4, 4, 4},  {StoredKind::kF64, 8, 4, 8, 8},
      {StoredKind::kSize, 4, 2, 4, 8}, {StoredKind::kStr, 1, 1, 2, 1},
      {StoredKind::kWstr, 2, 2, 2, 2},
  };
  static_assert(sizeof rows / sizeof rows[0] == kStoredKindCount);
  for (const Row& row : rows) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(row.kind)));
    EXPECT_EQ(StoredWidth(row.kind, StoredEncodingFromBits(0)), row.clear);
    EXPECT_EQ(StoredWidth(row.kind, StoredEncodingFromBits(1)), row.compact);
    EXPECT_EQ(StoredWidth(row.kind, StoredEncodingFromBits(2)), row.chars16);
    EXPECT_EQ(StoredWidth(row.kind, StoredEncodingFromBits(4)), row.sizes64);
  }
  // 64-bit sizes win over compact numbers.
  EXPECT_EQ(StoredWidth(StoredKind::kSize, StoredEncodingFromBits(5)), 8U);
}

TEST(StoredForms, EncodingFromBitsTakesTheConstructorsOrder) {
  for (unsigned bits = 0; bits < 2 * kStoredEncodingCount; ++bits) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    const oxStoredEncoding e = StoredEncodingFromBits(bits);
    EXPECT_EQ(e.compactNumbers, (bits & 1U) != 0);
    EXPECT_EQ(e.chars16, (bits & 2U) != 0);
    EXPECT_EQ(e.sizes64, (bits & 4U) != 0);
    EXPECT_EQ(StoredEncodingIndex(e), bits % kStoredEncodingCount);
  }
}

// Least significant byte first, for every width, whatever the host.
TEST(StoredForms, LittleEndianBytesByWidth) {
  const std::uint64_t value = 0x0807060504030201;
  for (std::size_t width = 1; width <= 8; ++width) {
    SCOPED_TRACE("width " + std::to_string(width));
    std::uint8_t bytes[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0xEE};
    StoreLittleEndian(value, bytes, width);
    for (std::size_t i = 0; i < width; ++i) EXPECT_EQ(bytes[i], i + 1);
    EXPECT_EQ(bytes[width], width == 8 ? 0xEE : 0);  // Nothing past the width.
    const std::uint64_t kept = width == 8 ? value : value & ((std::uint64_t{1} << (8 * width)) - 1);
    EXPECT_EQ(LoadLittleEndian(bytes, width), kept);
  }
  std::uint8_t b[8];
  StoreU16(0x0201, b);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 2);
  EXPECT_EQ(LoadU16(b), 0x0201);
  StoreU32(0x04030201, b);
  EXPECT_EQ(b[3], 4);
  EXPECT_EQ(LoadU32(b), 0x04030201U);
  StoreU64(value, b);
  EXPECT_EQ(b[7], 8);
  EXPECT_EQ(LoadU64(b), value);
}

}  // namespace
}  // namespace misc::internal
