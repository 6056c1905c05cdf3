// Decoding of misc-dump's records: the fields of a layout, read one by one
// with the library's basic-types reader, and the error that names where a
// record ran short.
//
// A stored string size is believed only as far as the input can hold it:
// against the bytes left when the input knows its length, otherwise against
// a bound the caller sets. A corrupt size so fails at once, before any
// character is read or any memory is set aside for it.

#ifndef MISC_TOOLS_MISC_DUMP_DECODER_H_
#define MISC_TOOLS_MISC_DUMP_DECODER_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/basictypes/oxStoredEncoding.h"
#include "tools/misc-dump/file_input.h"
#include "tools/misc-dump/layout.h"

namespace misc::dump {

// A decoded field: integers widened to 64 bits of their signedness, floats
// and doubles as read (a compact f64 already rounded by the reader), and
// characters and strings as their code units.
using Value = std::variant<std::uint64_t, std::int64_t, float, double, std::wstring>;

struct DecodeSettings {
  // The reader's three flags, which name the stored encoding.
  oxStoredEncoding encoding;
  // The largest stored string size (in characters) accepted from an input
  // that cannot tell how many bytes it has left (standard input, a pipe).
  std::uint64_t maxStringSize = std::uint64_t{1} << 20;
};

// Decodes records of one input, one after the other.
class RecordDecoder {
 public:
  // Decodes `input`, which must outlive the decoder, with a reader of its
  // own that has the flags of `settings`.
  RecordDecoder(DumpInput& input, const DecodeSettings& settings)
      : mReader(&input, settings.encoding), mInput(input), mSettings(settings) {}

  RecordDecoder(const RecordDecoder&) = delete;
  RecordDecoder& operator=(const RecordDecoder&) = delete;

  // Reads the fields of `layout` into `values`, replacing what it held and
  // reusing its strings' storage. `record` counts from 1. Every value and
  // every stored size is read with the reader; the characters of a string
  // whose size passed the check are then taken in one read of the input and
  // widened as the reader's string reads widen them (a 16-bit unit
  // little-endian, a byte as the code unit of the same value).
  // THROWS misc::oxException, code 0, with the message
  //   "record 3, field 2 'name' (str) at byte offset 17: cannot decode"
  // when a field cannot be read, with the reader's error (2018 for a short
  // input, also inside a string) or the refused stored size as its cause;
  // FileError passes unchanged. The fields before the failing one are left
  // in `values`.
  void Decode(const Layout& layout, std::uint64_t record, std::vector<Value>& values);

 private:
  void DecodeField(FieldType type, Value& slot);
  std::size_t ReadStringSize(std::uint64_t unitBytes);  // unitBytes: 1 or 2.
  void ReadCharacters(std::wstring& text, std::size_t size, std::size_t unitBytes);

  // A member, not a reference: its type is known, so its reads are inlined.
  oxCompilerBIBasicTypes mReader;
  DumpInput& mInput;
  DecodeSettings mSettings;
  std::vector<std::uint8_t> mBytes;  // The stored characters of the current string.
};

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_DECODER_H_
