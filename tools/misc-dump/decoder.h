// Decoding of misc-dump's records: the fields of a layout, read one by one
// with the library's basic-types reader, and the error that names where a
// record ran short.

#ifndef MISC_TOOLS_MISC_DUMP_DECODER_H_
#define MISC_TOOLS_MISC_DUMP_DECODER_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "tools/misc-dump/file_input.h"
#include "tools/misc-dump/layout.h"

namespace misc::dump {

// A decoded field: integers widened to 64 bits of their signedness, floats
// and doubles as read (a compact f64 already rounded by the reader), and
// characters and strings as their code units.
using Value = std::variant<std::uint64_t, std::int64_t, float, double, std::wstring>;

// Reads one value of `type`. THROWS what the reader throws.
Value DecodeField(oxCompilerBIBasicTypes& reader, FieldType type);

// Reads the fields of `layout` from `input` through `reader` (which reads
// `input`) into `values`, replacing what it held. `record` counts from 1.
// THROWS misc::oxException, code 0, with the message
//   "record 3, field 2 'name' (str) at byte offset 17: cannot decode"
// when a field cannot be read, with the reader's error (2018 for a short
// file) as its cause; FileError passes unchanged. The fields before the
// failing one are left in `values`.
void DecodeRecord(oxCompilerBIBasicTypes& reader, DumpInput& input, const Layout& layout,
                  std::uint64_t record, std::vector<Value>& values);

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_DECODER_H_
