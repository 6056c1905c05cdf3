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
#include "misc/exceptions/oxException.h"
#include "tools/misc-dump/file_input.h"
#include "tools/misc-dump/layout.h"

namespace misc::dump {

// The number of items of an array, which goes before its items' values.
struct ArrayCount {
  std::uint64_t items;
  bool operator==(const ArrayCount& other) const { return items == other.items; }
};

// A decoded value: integers widened to 64 bits of their signedness, floats
// and doubles as read (a compact f64 already rounded by the reader),
// characters and strings as their code units, raw bytes (a bytes field) as
// they are stored, and the count of an array.
//
// A record is the values of its layout's scalars in stored order: for a
// flat layout one per field; a group adds the values of its members, and an
// array its ArrayCount, then the values of each item in turn.
using Value =
    std::variant<std::uint64_t, std::int64_t, float, double, std::wstring, std::string, ArrayCount>;

// A value of a flat record as RecordDecoder::DecodeFlat reads it, holding no
// storage of its own: `type` is its field's. For the integers (size among
// them) `bits` holds the value, a signed one as its 64-bit two's complement;
// for f32 and f64 the bits of the float or double as read (a compact f64
// already rounded); for char and wchar the code unit, with `units` 1; for str
// and wstr the offset of its stored characters in FlatRecord::text and their
// number in `units`, each of `unitBytes` bytes (1, or 2 little-endian).
struct FlatValue {
  FieldType type;
  std::uint8_t unitBytes;
  std::size_t units;
  std::uint64_t bits;
};

// One record of a flat layout: a value per field in stored order, and the
// stored characters of its strings one after the other. Both point into the
// decoder, valid until its next Decode or DecodeFlat.
struct FlatRecord {
  const FlatValue* values;
  std::size_t count;
  const std::uint8_t* text;
  std::size_t textUnits;  // The characters of its str and wstr values together.
};

struct DecodeSettings {
  // The reader's three flags, which name the stored encoding.
  oxStoredEncoding encoding;
  // The largest stored string size (in characters), array count or byte
  // count accepted from an input that cannot tell how many bytes it has
  // left (standard input, a pipe).
  std::uint64_t maxStringSize = std::uint64_t{1} << 20;
};

// Decodes records of one input, one after the other.
class RecordDecoder {
 public:
  // Decodes `input`, which must outlive the decoder, with a reader of its
  // own that has the flags of `settings`.
  RecordDecoder(DumpInput& input, const DecodeSettings& settings)
      : mReader(&input, settings.encoding),
        mInput(input),
        mSettings(settings),
        mEncoding(internal::StoredEncodingIndex(settings.encoding)) {}

  RecordDecoder(const RecordDecoder&) = delete;
  RecordDecoder& operator=(const RecordDecoder&) = delete;

  // Reads the fields of `layout` into `values` (see Value), replacing what it
  // held and reusing its strings' storage. `record` counts from 1; 0 is the
  // header. Every value and
  // every stored size is read with the reader; the characters of a string
  // whose size passed the check are then taken in one read of the input and
  // widened as the reader's string reads widen them (a 16-bit unit
  // little-endian, a byte as the code unit of the same value).
  // THROWS misc::oxException, code 0, with the message
  //   "record 3, field 2 'name' (str) at byte offset 17: cannot decode"
  // when a field cannot be read, with the reader's error (2018 for a short
  // input, also inside a string) or the refused stored size or count as its
  // cause; "header, field ..." for record 0. A field inside a group or an
  // array is named by its path, "points[2].x" (items counted from 0), after
  // the number of its top-level field. An array's count, from the layout or
  // from the file, is checked against the bytes left (or --max-string)
  // before any of its items is read. FileError passes unchanged. After a
  // failure the values of a flat layout's fields before the failing one are
  // left in `values`; for any other layout `values` holds no useful record.
  void Decode(const Layout& layout, std::uint64_t record, std::vector<Value>& values);

  // Decode for a flat layout (Layout::flat), with the values left as the
  // file stores them instead of widened into a Value each: what the tool
  // prints records from (the DumpProcess/text row). Reads, checks and fails
  // as Decode does, with the same messages; after a failure the record
  // holds nothing useful.
  // REQUIRES: layout.flat.
  FlatRecord DecodeFlat(const Layout& layout, std::uint64_t record);

  // After Decode failed: the byte offset where the value that could not be
  // read starts (or the array or bytes whose count was refused).
  std::uint64_t FailureOffset() const noexcept { return mLeafOffset; }

 private:
  void DecodeField(FieldType type, Value& slot);
  void DecodeFlatField(FieldType type, FlatValue& slot);
  void DecodeFlatText(FieldType type, FlatValue& slot);  // str, wstr.
  // Appends the values of `fields` (one group or the record), naming a
  // failure by `path`.
  void DecodeMembers(const std::vector<Field>& fields, std::vector<Value>& values);
  void DecodeItem(const Field& field, std::vector<Value>& values, std::size_t base);
  void DecodeOne(const Field& field, std::vector<Value>& values);  // One item.
  Value& Next(std::vector<Value>& values);  // The next slot, reused across records.
  // The count of an array or bytes field of `fields`, checked against the
  // bytes left; `base` is where the group's own field values start in
  // mSlots. THROWS misc::oxException code 0 naming the count.
  std::uint64_t CheckedCount(const Field& field, const std::vector<Value>& values,
                             std::size_t base);
  [[noreturn]] void ThrowNestedError(std::uint64_t record, std::size_t top, const Field& leaf,
                                     std::uint64_t offset, const oxException& cause);
  std::size_t ReadStringSize(std::uint64_t unitBytes);  // unitBytes: 1 or 2.
  void ReadCharacters(std::wstring& text, std::size_t size, std::size_t unitBytes);
  // Reads the `size` characters of a string whose size passed the check into
  // mBytes from mBytes[at] on, growing it as needed. THROWS as Decode.
  void ReadStoredUnits(std::size_t at, std::size_t size, std::size_t unitBytes);

  // A member, not a reference: its type is known, so its reads are inlined.
  oxCompilerBIBasicTypes mReader;
  DumpInput& mInput;
  DecodeSettings mSettings;
  // The stored characters of the current string (Decode) or of the
  // record's strings (DecodeFlat, from 0 to mBytesUsed). Grown only: a
  // resize down and up again would fill the bytes each time.
  std::vector<std::uint8_t> mBytes;
  std::size_t mBytesUsed = 0;
  std::size_t mTextUnits = 0;    // DecodeFlat's characters of str and wstr so far.
  std::vector<FlatValue> mFlat;  // DecodeFlat's values.
  std::size_t mEncoding;         // EncodingIndex of the settings.
  // While a nested record is decoded: for each group being decoded, the
  // index in `values` of each of its fields' value (for counts); after a
  // failure, the path to the failing field, innermost first, for messages.
  std::vector<std::size_t> mSlots;
  struct PathStep {
    const Field* field;
    std::uint64_t item;  // The item being read, for an array.
  };
  std::vector<PathStep> mPath;
  std::size_t mUsed = 0;          // Slots of `values` filled so far.
  std::uint64_t mLeafOffset = 0;  // Where the value being read starts.
};

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_DECODER_H_
