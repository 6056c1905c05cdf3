// The record layout of misc-dump: the list of fields that one record of a
// file holds, in stored order, parsed from text such as
//
//   "u32 i16 f64 str wstr size u64"
//   "id:u32 delta:i32 name:str"
//
// Tokens are separated by white space. Each is a type, or a field name, a
// colon and a type. A name starts with a letter or '_' and goes on with
// letters, digits and '_'; a field without a name is called f1, f2, ... by
// its position. Names are unique within a layout.
//
// Layouts are plain values; any number of threads may read one at once.

#ifndef MISC_TOOLS_MISC_DUMP_LAYOUT_H_
#define MISC_TOOLS_MISC_DUMP_LAYOUT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace misc::dump {

// The stored kinds of value a field can hold; each is read with the reader's
// operation of the same type.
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
};

// The token that names `type` in a layout ("u32", "str", ...).
const char* TypeName(FieldType type) noexcept;

// Every type token, separated by single spaces, in the order above.
std::string TypeList();

struct Field {
  std::string name;  // As given, or "f<position>".
  FieldType type;
};

struct Layout {
  std::vector<Field> fields;  // Never empty once parsed.
};

// Why a layout text was refused, and where.
struct LayoutError {
  std::string token;   // The offending token as written (empty for an empty layout).
  std::size_t index;   // Its number among the tokens, from 1 (0 for an empty layout).
  std::size_t column;  // The column of its first character, from 1.
  std::string reason;  // What is wrong with it.

  // "token 3 'u33' at column 9: unknown type (known types: ...)".
  std::string Describe() const;
};

// Parses `text`. THROWS LayoutError for an empty layout, an unknown type, a
// bad or duplicate name, or an empty name or type around the colon.
Layout ParseLayout(const std::string& text);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_LAYOUT_H_
