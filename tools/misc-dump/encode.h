// The way back of misc-dump: records as --json writes them (JSON Lines, one
// object per line, or the one array of --json-array), read and stored with
// the library's writer in the layout's stored form, so that decoding the
// result gives the same JSON again.
//
// Each value of the input is an object {"record":N,"offset":O,"fields":{...}}
// ("record" and "offset" are not needed and not checked), or, first and
// only with a header layout, {"header":true,...,"fields":{...}}. "fields"
// holds every field of the layout by name, nothing else: integers as JSON
// integers (or strings of decimal digits, as I-JSON output writes the large
// ones), floats as numbers or "nan", "inf", "-inf", characters as strings of
// one code unit, strings as strings (\uXXXX escapes are code units, a lone
// surrogate too), raw bytes as a string of hex digits, groups as objects and
// arrays as arrays, whose length must be the count the layout says.
//
// Each record is encoded whole into memory and only then handed to the
// output, so a record that fails leaves nothing of itself in the output.
//
// Thread safety: none; one thread encodes.

#ifndef MISC_TOOLS_MISC_DUMP_ENCODE_H_
#define MISC_TOOLS_MISC_DUMP_ENCODE_H_

#include <cstdint>
#include <string>

#include "misc/basictypes/oxStoredEncoding.h"
#include "misc/streams/oxBinStream.h"
#include "tools/misc-dump/file_input.h"
#include "tools/misc-dump/layout.h"

namespace misc::dump {

// Why the input could not be encoded, and where.
struct EncodeError {
  std::uint64_t line;  // The input's line of the offending value, from 1.
  std::string field;   // Its field's path ("readings[1].value"); empty for the record itself.
  std::string reason;  // What was wrong.

  // "line 3, field 'readings[1].value': expected a number, got a string".
  std::string Describe() const;
};

// Reads every record of `input` and stores it into `out` as `layout` (and
// first `header`, unless null) says, under `encoding`. Returns the number of
// values encoded, the header included.
// THROWS EncodeError at the first value that cannot be encoded (bad JSON, a
// missing, unknown or ill-typed field, a value out of its type's range or
// refused by the writer, an array whose length is not its count); the
// records before it are in `out`, nothing of it or after it. FileError when
// `input` cannot be read; what `out` throws passes unchanged.
std::uint64_t EncodeJson(DumpInput& input, const Layout& layout, const Layout* header,
                         oxStoredEncoding encoding, oxBinOutputStream& out);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_ENCODE_H_
