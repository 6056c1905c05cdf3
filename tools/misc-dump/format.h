// Output of misc-dump: one line per record, as text for people or as a JSON
// object for scripts. Both are plain ASCII whatever the data: every code unit
// outside printable ASCII is escaped, so that each one can be seen.
//
// The Write forms write into room the caller has made (at least RecordBound
// characters) and return the end of what they wrote; they are what the tool
// runs. The Append forms add the same text to a string, the Format forms
// return it.

#ifndef MISC_TOOLS_MISC_DUMP_FORMAT_H_
#define MISC_TOOLS_MISC_DUMP_FORMAT_H_

#include <cstdint>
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

// The most characters that WriteRecordText or WriteRecordJson write for
// `values`.
std::size_t RecordBound(const Layout& layout, const std::vector<Value>& values);

// "record 1 @0: id=42 name=\"Ann\"": the record's number (from 1), the byte
// offset where it starts, and name=value for each field. No newline.
char* WriteRecordText(char* to, std::uint64_t record, std::uint64_t offset, const Layout& layout,
                      const std::vector<Value>& values);
void AppendRecordText(std::string& out, std::uint64_t record, std::uint64_t offset,
                      const Layout& layout, const std::vector<Value>& values);
std::string FormatRecordText(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values);

// {"record":1,"offset":0,"fields":{"id":42,"name":"Ann"}}. No newline.
char* WriteRecordJson(char* to, std::uint64_t record, std::uint64_t offset, const Layout& layout,
                      const std::vector<Value>& values);
void AppendRecordJson(std::string& out, std::uint64_t record, std::uint64_t offset,
                      const Layout& layout, const std::vector<Value>& values);
std::string FormatRecordJson(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_FORMAT_H_
