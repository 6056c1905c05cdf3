// The record layout of misc-dump: the fields that one record of a file holds,
// in stored order, parsed from text such as
//
//   "u32 i16 f64 str wstr size u64"
//   "id:u32 delta:i32 name:str"
//   "n:u16 points:{x:f64 y:f64}[n] v:f32[3] pad:bytes[4] len:u32 blob:bytes[len]"
//
// Items are separated by white space. Each is a type, or a field name, a
// colon and a type, optionally followed by a count in brackets:
//   - a type token (u32, str, ...: TypeList()), or `bytes`, which needs a
//     count and is one value of that many raw bytes;
//   - a group `{ ITEMS }` of fields of its own, nestable;
//   - `[N]`, a fixed count, or `[name]`, a count read from an earlier integer
//     field of the same group (or of the record, at the top), makes the item
//     an array of that many values.
// A name starts with a letter or '_' and goes on with letters, digits and
// '_'; an item without a name is called f1, f2, ... by its position in its
// group. Names are unique within a group. The text may span lines (a layout
// file): line breaks are white space and `#` starts a comment to the end of
// the line.
//
// Layouts are plain values; any number of threads may read one at once.

#ifndef MISC_TOOLS_MISC_DUMP_LAYOUT_H_
#define MISC_TOOLS_MISC_DUMP_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace misc::dump {

// The stored kinds of value a field can hold; each scalar kind is read with
// the reader's operation of the same type. The scalars are
// misc::internal::StoredKind, in its order (oxStoredEncoding.h), which gives
// their widths.
enum class FieldType {
  kU8,     // u8: unsigned 8-bit
  kI8,     // i8: signed 8-bit
  kChar,   // char: one 1-byte character
  kU16,    // u16
  kI16,    // i16
  kWchar,  // wchar: one 16-bit character
  kU32,    // u32: 2 bytes with compact numbers
  kI32,    // i32: 2 bytes with compact numbers
  kU64,    // u64
  kI64,    // i64
  kF32,    // f32: binary32
  kF64,    // f64: binary64, or binary32 with compact numbers
  kSize,   // size: 8 bytes with 64-bit sizes, else as u32
  kStr,    // str: a text value (size, then 1- or 2-byte characters)
  kWstr,   // wstr: a wide string (size, then 2-byte characters)
  kBytes,  // bytes[count]: raw bytes, one value
  kGroup,  // {...}: the fields of Field::members
};

// The token that names a scalar `type` in a layout ("u32", "str", ...);
// "bytes" and "{}" for the other two.
const char* TypeName(FieldType type) noexcept;

// Every scalar type token, separated by single spaces, in the order above.
std::string TypeList();

// True for the integer types, whose value may count an array.
bool IsInteger(FieldType type) noexcept;

// How many items an array field holds.
struct Count {
  enum class Kind { kNone, kFixed, kField };
  Kind kind = Kind::kNone;  // kNone: not an array (never for kBytes).
  std::uint64_t fixed = 0;  // kFixed: the count.
  std::size_t source = 0;   // kField: the index of the counting field among the siblings.
  std::string sourceName;   // kField: its name.
};

// The index of an encoding among the eight: compact numbers 1, 16-bit
// characters 2, 64-bit sizes 4, the bits of
// misc::internal::StoredEncodingFromBits.
inline std::size_t EncodingIndex(bool compact, bool chars16, bool sizes64) noexcept {
  return (compact ? 1U : 0U) | (chars16 ? 2U : 0U) | (sizes64 ? 4U : 0U);
}

struct Field {
  std::string name;  // As given, or "f<position>".
  FieldType type;
  std::vector<Field> members;  // kGroup: its fields, never empty.
  Count count;                 // An array's count; kBytes' length.
  // The fewest bytes one item takes in each encoding (EncodingIndex): one
  // element of an array, the whole of any other field. At least 1 for the
  // items of an array, so that a count from the file can be checked against
  // the bytes left before anything is set aside for it.
  std::uint64_t minItemBytes[8] = {};

  bool IsArray() const noexcept {
    return type != FieldType::kBytes && count.kind != Count::Kind::kNone;
  }
};

struct Layout {
  std::vector<Field> fields;  // Never empty once parsed.
  // True when every field is a scalar, not an array: one value per field.
  bool flat = true;
  // The longest field name, and how deeply groups and arrays nest (0 when
  // flat): what a record's formatted text may add around each value.
  std::size_t longestName = 0;
  std::size_t depth = 0;
};

// The bytes every record of `fields` takes in the encoding of `index`
// (EncodingIndex) when that is the same for every record: no string, no
// counted array or bytes. Nothing otherwise.
std::optional<std::uint64_t> FixedRecordBytes(const std::vector<Field>& fields, std::size_t index);

// "u32", "f64[3]", "bytes[len]", "{...}[n]": a field's type as messages show it.
std::string DescribeType(const Field& field);

// Why a layout text was refused, and where.
struct LayoutError {
  std::string token;     // The offending token as written (empty for an empty layout).
  std::size_t index;     // Its number among the items, from 1 (0 for an empty layout).
  std::size_t column;    // The column of its first character, from 1.
  std::string reason;    // What is wrong with it.
  std::size_t line = 0;  // Its line, from 1, when the text has several; else 0.

  // "token 3 'u33' at column 9: unknown type (known types: ...)", with
  // "at line 2, column 9" for a text of several lines.
  std::string Describe() const;
};

// Parses `text`. THROWS LayoutError for an empty layout or group, an unknown
// type, a bad or duplicate name, an empty name or type around the colon, an
// unbalanced brace or bracket, a count that is not a number or an earlier
// integer field, `bytes` without a count, an array whose items may take no
// bytes, or a layout that may take no bytes at all.
Layout ParseLayout(const std::string& text);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_LAYOUT_H_
