// Output of misc-dump: one line per record, as text for people or as a JSON
// object for scripts. Both are plain ASCII whatever the data: every code unit
// outside printable ASCII is escaped, so that each one can be seen.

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
std::string QuoteText(const std::wstring& text);

// A value as text: integers in decimal; floats and doubles in the shortest
// form that reads back to the same number ("nan", "inf" and "-inf" for the
// non-finite ones); characters and strings quoted. With `json` the
// non-finite numbers are quoted too, since JSON has no literal for them.
std::string FormatValue(const Value& value, bool json);

// "record 1 @0: id=42 name=\"Ann\"": the record's number (from 1), the byte
// offset where it starts, and name=value for each field. No newline.
std::string FormatRecordText(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values);

// {"record":1,"offset":0,"fields":{"id":42,"name":"Ann"}}. No newline.
std::string FormatRecordJson(std::uint64_t record, std::uint64_t offset, const Layout& layout,
                             const std::vector<Value>& values);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_FORMAT_H_
