// Output of misc-dump: one line per record, as text for people or as a JSON
// object for scripts. Both are plain ASCII whatever the data: every code unit
// outside printable ASCII is escaped, so that each one can be seen.
//
// RecordForm writes records into room the caller has made and returns the
// end of what it wrote; it is what the tool runs. The Append forms add text
// to a string, the Format forms return it.

#ifndef MISC_TOOLS_MISC_DUMP_FORMAT_H_
#define MISC_TOOLS_MISC_DUMP_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/misc-dump/decoder.h"
#include "tools/misc-dump/layout.h"

namespace misc::dump {

// `text` in double quotes, escaped as JSON strings are: \" \\ \n \r \t, and
// \uXXXX (four hex digits, upper case) for every other unit below 0x20 or
// from 0x7F up. A unit above 0xFFFF (possible only where wchar_t is wider)
// is written as \u{XXXXXX}.
void AppendQuoted(std::string& out, const std::wstring& text);
std::string QuoteText(const std::wstring& text);

// A value as text: integers in decimal; characters and strings quoted;
// floats and doubles as the shortest decimal that reads back to the same
// float or double: in plain notation when the decimal exponent lies in
// [-6, 20] (100000, 0.000123, -0), else in scientific notation with the
// exponent's sign and at least two digits (1e+21, 1.5e-07). Not-a-number and
// the infinities are nan, inf and -inf; with `json`, which has no literal
// for them, they are the strings "nan", "inf" and "-inf".
void AppendValue(std::string& out, const Value& value, bool json);
std::string FormatValue(const Value& value, bool json);

// The records of one layout in one form, text or JSON, with the text around
// each field (" name=" or ",\"name\":") made once, so that a record copies it
// in place. Text: "record 1 @0: id=42 name=\"Ann\"": the record's number
// (from 1), the byte offset where it starts, and name=value for each field.
// JSON: {"record":1,"offset":0,"fields":{"id":42,"name":"Ann"}}. No newline.
// A header (`header`) starts "header @0:" and {"header":true,"offset":0,...}.
// In a nested layout a group is {x=1 y=2} in text and an object in JSON, an
// array [a, b, c] in text and a JSON array, and raw bytes upper-case hex
// digits, <0AFF> in text and "0AFF" in JSON.
class RecordForm {
 public:
  // `iJson` (with `json`) keeps to I-JSON (RFC 7493), which every JSON
  // parser reads alike: a surrogate that is not half of a pair is written as
  // \uFFFD, and an integer beyond +-(2^53 - 1) as a string of its digits.
  RecordForm(const Layout& layout, bool json, bool header = false, bool iJson = false);

  // The most characters that Write writes for `values`.
  std::size_t Bound(const std::vector<Value>& values) const;

  // Writes the record from `to`, which has room for Bound(values)
  // characters, and returns the end of what it wrote. Characters past that
  // end, within the room, may have been written over.
  char* Write(char* to, std::uint64_t record, std::uint64_t offset,
              const std::vector<Value>& values) const;

  // Bound and Write for a record that DecodeFlat read, when the layout is
  // flat: the same text as for the Values that Decode makes of it.
  std::size_t Bound(const FlatRecord& values) const;
  char* Write(char* to, std::uint64_t record, std::uint64_t offset, const FlatRecord& values) const;

  // The same record as a string. THROWS std::bad_alloc.
  std::string Format(std::uint64_t record, std::uint64_t offset,
                     const std::vector<Value>& values) const;

 private:
  // Labels up to this size are copied as a block of this size.
  static constexpr std::size_t kLabelRoom = 32;
  struct Label {
    std::string text;  // The label, padded to at least kLabelRoom characters.
    std::size_t size;  // Its own length.
  };
  // Copies `label` to `to` (its whole room where it fits) and returns the end
  // of the label itself, where the value goes.
  static char* WriteLabel(char* to, const Label& label);

  // "record N @OFFSET:" or its JSON, up to the first field.
  char* WriteStart(char* to, std::uint64_t record, std::uint64_t offset) const;

  bool mJson;
  bool mIJson;
  bool mHeader;
  std::vector<Label> mLabels;  // A flat layout's labels, one per field.
  // A flat record's bound without the characters of its strings: the start
  // of the line, every label's room and kNumberBound for every value.
  std::size_t mFlatBound = 0;
  std::optional<Layout> mNested;  // Any other layout, walked per record.
};

// One record as text or JSON, as RecordForm writes it.
std::string FormatRecordText(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values);
std::string FormatRecordJson(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_FORMAT_H_
