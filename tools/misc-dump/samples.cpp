/*
 * Builds the bytes of the sample files by passing fixed records through the library's writer into
 * a memory stream. The log and all-types samples go through EncodeRecords, where the parsed layout
 * decides how WriteField stores each value; WriteNestedLog writes its nested records by hand
 * instead. MakeSamples gathers them and makes the two damaged samples from copies of good ones.
 * The offsets it cuts and patches at depend on the records, so a change to the records means
 * checking those offsets too.
 */
#include "tools/misc-dump/samples.h"

#include <limits>
#include <type_traits>

#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tools/misc-dump/layout.h"

namespace misc::dump {
namespace {

// Writes `value` as a field of `type`, narrowing it to the type's C++ type.
void WriteField(oxBasicTypesWriter& writer, FieldType type, const Value& value) {
  // Accepts either integer alternative. A negative value wraps, so -1 in a u8 field is passed on
  // as 255.
  const auto integer = [&]() -> std::uint64_t {
    if (const auto* u = std::get_if<std::uint64_t>(&value)) return *u;
    return static_cast<std::uint64_t>(std::get<std::int64_t>(value));
  };
  const auto text = [&]() -> const std::wstring& { return std::get<std::wstring>(value); };
  switch (type) {
    case FieldType::kU8:
      // The cast picks the writer's overload, here and below, and narrows without a range check.
      writer.Write(static_cast<std::uint8_t>(integer()));
      break;
    case FieldType::kI8:
      writer.Write(static_cast<std::int8_t>(std::get<std::int64_t>(value)));
      break;
    case FieldType::kChar:
      // at() throws std::out_of_range for an empty text; characters after the first are ignored.
      writer.Write(static_cast<char>(text().at(0)));
      break;
    case FieldType::kU16:
      writer.Write(static_cast<std::uint16_t>(integer()));
      break;
    case FieldType::kI16:
      writer.Write(static_cast<std::int16_t>(std::get<std::int64_t>(value)));
      break;
    case FieldType::kWchar:
      writer.Write(text().at(0));
      break;
    case FieldType::kU32:
      writer.Write(static_cast<std::uint32_t>(integer()));
      break;
    case FieldType::kI32:
      writer.Write(static_cast<std::int32_t>(std::get<std::int64_t>(value)));
      break;
    case FieldType::kU64:
      writer.Write(integer());
      break;
    case FieldType::kI64:
      writer.Write(std::get<std::int64_t>(value));
      break;
    case FieldType::kF32:
      writer.Write(std::get<float>(value));
      break;
    case FieldType::kF64:
      writer.Write(std::get<double>(value));
      break;
    case FieldType::kSize:
      // A size is held as a u64 too, so Write would treat it like a kU64 field; WriteSize keeps
      // the two apart.
      writer.WriteSize(integer());
      break;
    case FieldType::kStr:
      writer.Write(oxString(text()));
      break;
    case FieldType::kWstr:
      writer.Write(text());
      break;
    case FieldType::kBytes:
    case FieldType::kGroup:
      break;  // Not scalars: read and written by their callers.
  }
}

// One record, its values in the order of kAllTypesLayout, a to o. The literals' types matter,
// since WriteField fetches float and double by exact type: 1.5F for the f32 field, 0.25 for the
// f64. The last text states its length of 3 because it begins with a zero character, which would
// otherwise end it at once.
std::vector<std::vector<Value>> AllTypesRecords() {
  using U = std::uint64_t;
  using I = std::int64_t;
  return {
      {U{255}, I{-128}, std::wstring(L"A"), U{65535}, I{-32768}, std::wstring(L"\u20AC"), U{65535},
       I{-32768}, U{std::numeric_limits<std::uint64_t>::max()},
       I{std::numeric_limits<std::int64_t>::min()}, 1.5F, 0.25, U{7},
       std::wstring(L"tab\there \"quoted\" \\ caf\u00E9"), std::wstring(L"\0\x1F\xFFFF", 3)},
  };
}

}  // namespace

// MakeSamples cuts the fourth record inside its message, so that record must stay last and its
// message must not become too short to cut.
std::vector<std::vector<Value>> LogRecords() {
  using U = std::uint64_t;
  using I = std::int64_t;
  return {
      {U{1}, I{0}, 0.25, std::wstring(L"loader"), std::wstring(L"started"), U{1767225600000}},
      {U{2}, I{2}, 3.14159, std::wstring(L"net"), std::wstring(L"price \u20AC 12, line\nbreak"),
       U{1767225600125}},
      {U{3}, I{-1}, -0.001, std::wstring(L"caf\u00E9"), std::wstring(L""), U{1767225601000}},
      {U{4}, I{1}, 1234.5, std::wstring(L"loader"), std::wstring(L"done \"ok\""), U{1767225602500}},
  };
}

// The offsets are the stream's size after each write, appended to whatever the vector already
// holds. A record with too few values throws from at(); extra values are ignored.
std::vector<std::uint8_t> EncodeRecords(const std::string& layout, const Encoding& encoding,
                                        const std::vector<std::vector<Value>>& records,
                                        std::vector<std::uint64_t>* fieldEnds) {
  const Layout parsed = ParseLayout(layout);
  oxMemoryIOStream stream(256);
  oxBasicTypesWriter writer(&stream, encoding);
  for (const std::vector<Value>& record : records) {
    for (std::size_t i = 0; i < parsed.fields.size(); ++i) {
      WriteField(writer, parsed.fields[i].type, record.at(i));
      if (fieldEnds != nullptr) fieldEnds->push_back(stream.GetSize());
    }
  }
  const std::uint8_t* data = stream.GetBuffer();
  return data == nullptr ? std::vector<std::uint8_t>{}
                         : std::vector<std::uint8_t>(data, data + stream.GetSize());
}

// Each count goes before its elements, and the order of the writes must match kNestedHeader and
// kNestedLayout. Members are written one by one, which keeps the padding of Reading out: in the
// plain encoding a reading takes 8 + 8 + 2 = 18 bytes.
std::vector<std::uint8_t> WriteNestedLog(const Encoding& encoding) {
  oxMemoryIOStream stream(256);
  oxBasicTypesWriter writer(&stream, encoding);
  writer.Write(std::uint32_t{0x4E53});  // The header.
  writer.Write(std::uint16_t{2});
  writer.Write(oxString(L"plant \u00B5"));
  struct Reading {
    std::uint64_t at;
    double value;
    std::uint8_t flags[2];
  };
  struct Record {
    std::uint32_t id;
    const wchar_t* source;
    std::vector<Reading> readings;
    std::vector<const wchar_t*> tags;
  };
  const std::vector<Record> records = {
      {7,
       L"pump",
       {{1767225600000, 0.5, {0x01, 0xFF}}, {1767225600250, -2.25, {0x00, 0x7F}}},
       {L"ok", L"day"}},
      {8, L"valve", {}, {}},
      {9, L"tank", {{1767225601000, 1234.5, {0xA5, 0x5A}}}, {L"low \"level\""}},
  };
  for (const Record& record : records) {
    writer.Write(record.id);
    writer.Write(oxString(record.source));
    writer.Write(static_cast<std::uint16_t>(record.readings.size()));
    for (const Reading& reading : record.readings) {
      writer.Write(reading.at);
      writer.Write(reading.value);
      writer.Write(reading.flags[0]);
      writer.Write(reading.flags[1]);
    }
    writer.Write(static_cast<std::uint8_t>(record.tags.size()));
    for (const wchar_t* tag : record.tags) writer.Write(oxString(tag));
  }
  const std::uint8_t* data = stream.GetBuffer();
  return std::vector<std::uint8_t>(data, data + stream.GetSize());
}

std::string LogFileName(const Encoding& encoding) {
  std::string name = "log";
  if (encoding.compactNumbers) name += "-compact";
  if (encoding.chars16) name += "-chars16";
  if (encoding.sizes64) name += "-sizes64";
  return name + ".bin";
}

std::vector<Sample> MakeSamples() {
  std::vector<Sample> samples;
  for (unsigned bits = 0; bits < internal::kStoredEncodingCount; ++bits) {
    const Encoding encoding = internal::StoredEncodingFromBits(bits);
    samples.push_back({LogFileName(encoding), kLogLayout, encoding, true,
                       EncodeRecords(kLogLayout, encoding, LogRecords())});
  }
  const Encoding plain{false, false, false};
  const Encoding all{true, true, true};
  samples.push_back({"alltypes.bin", kAllTypesLayout, plain, false,
                     EncodeRecords(kAllTypesLayout, plain, AllTypesRecords())});
  samples.push_back({"alltypes-compact-chars16-sizes64.bin", kAllTypesLayout, all, false,
                     EncodeRecords(kAllTypesLayout, all, AllTypesRecords())});
  // The plain log with its last record cut in the middle of its message.
  Sample cut = samples.front();
  cut.fileName = "log-truncated.bin";
  std::vector<std::uint64_t> ends;
  // Encoded again only for the offsets, which fit the copy because the first sample has the same
  // encoding.
  EncodeRecords(kLogLayout, plain, LogRecords(), &ends);
  const std::size_t fields = ParseLayout(kLogLayout).fields.size();
  // Counting from 0, 3 * 6 + 3 = 21 is the source of the fourth record. Its end is where the
  // message begins, and 6 bytes of the message field are kept.
  const std::uint64_t messageStart = ends[3 * fields + 3];
  cut.bytes.resize(static_cast<std::size_t>(messageStart + 6));
  samples.push_back(cut);
  Sample nested{"nested.bin", kNestedLayout, plain, true, WriteNestedLog(plain), kNestedHeader};
  samples.push_back(nested);
  // The nested sample with record 3's count of readings (a u16 at 109)
  // made 0x7FFF, more than the bytes left can hold.
  nested.fileName = "nested-bad-count.bin";
  // The low byte comes first, so the count reads 32767 readings of 18 bytes, with 34 bytes left
  // after it. Offset 109 is the header's 17 bytes, 64 and 16 for the first two records, then 4 for
  // the id and 8 for the source; a change to any earlier text moves it.
  nested.bytes[109] = 0xFF;
  nested.bytes[110] = 0x7F;
  samples.push_back(nested);
  return samples;
}

}  // namespace misc::dump
