// The sample files of examples/data, made with the library's writer: a small
// log of records in each of the eight stored encodings, a record of every
// field type, and a log cut short in its last record. make_samples writes
// them; a test checks that the committed files are what this code makes.

#ifndef MISC_TOOLS_MISC_DUMP_SAMPLES_H_
#define MISC_TOOLS_MISC_DUMP_SAMPLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/misc-dump/decoder.h"

namespace misc::dump {

using Encoding = oxStoredEncoding;

struct Sample {
  std::string fileName;  // Within examples/data.
  std::string layout;    // The layout that decodes it.
  Encoding encoding;
  bool repeat;  // The records repeat to the end of the file.
  std::vector<std::uint8_t> bytes;
  std::string header = {};  // The layout of the header before the records, if any.
};

// The layout of the log samples.
inline constexpr const char* kLogLayout =
    "seq:u32 level:i16 value:f64 source:str message:wstr stamp:u64";

// The layout of the every-type samples.
inline constexpr const char* kAllTypesLayout =
    "a:u8 b:i8 c:char d:u16 e:i16 f:wchar g:u32 h:i32 i:u64 j:i64 k:f32 l:f64 m:size n:str "
    "o:wstr";

// The nested sample, as a program of nested records writes it: a header,
// then records that each hold a counted array of readings (groups with
// bytes inside) and a counted array of tags.
inline constexpr const char* kNestedHeader = "magic:u32 version:u16 name:str";
inline constexpr const char* kNestedLayout =
    "id:u32 source:str n:u16 readings:{at:u64 value:f64 flags:bytes[2]}[n] ntags:u8 "
    "tags:str[ntags]";

// The nested sample's bytes under `encoding`, written with the writer one
// value at a time, as its program would.
std::vector<std::uint8_t> WriteNestedLog(const Encoding& encoding);

// The records of the log samples, one value per field of kLogLayout. Chosen
// so that they fit every encoding and that the compact double rounds back to
// the value written, so every log sample decodes to the same text.
std::vector<std::vector<Value>> LogRecords();

// Stores `records` (each matching the fields of `layout`) with the writer
// under `encoding`. When `fieldEnds` is not null it receives, for every field
// in order, the offset just past its stored bytes.
// THROWS what the writer throws for a value that does not fit.
std::vector<std::uint8_t> EncodeRecords(const std::string& layout, const Encoding& encoding,
                                        const std::vector<std::vector<Value>>& records,
                                        std::vector<std::uint64_t>* fieldEnds = nullptr);

// The file name of the log sample in `encoding`: "log.bin",
// "log-compact-chars16.bin", ...
std::string LogFileName(const Encoding& encoding);

// Every sample file.
std::vector<Sample> MakeSamples();

}  // namespace misc::dump

#endif  // MISC_TOOLS_MISC_DUMP_SAMPLES_H_
