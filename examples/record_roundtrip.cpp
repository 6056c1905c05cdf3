// The library's typical use from end to end: a record of several kinds of
// value is written into a memory stream with the basic-types writer and read
// back with the reader, in two stored encodings (every flag clear, and compact
// numbers alone), and a record cut short ends in the
// catalogue's error, which the caller wraps in its own exception.
//
// Prints what it reads and the error report; exits with 0 when every value
// came back as written and the short record failed as it should.

#include <cstdint>
#include <cstdio>
#include <string>

#include "misc/misc.h"

namespace {

// A stored encoding and the name it is printed under.
struct Encoding {
  const char* name;
  misc::oxStoredEncoding flags;
};

struct Record {
  std::uint32_t id;
  std::int32_t delta;
  double ratio;
  std::wstring name;
  std::uint64_t stamp;
};

// Writes the record at the stream's position with the library's writer.
void Encode(misc::oxBinOutputStream& stream, const Record& record, const Encoding& encoding) {
  misc::oxBasicTypesWriter writer(&stream, encoding.flags);
  writer.Write(record.id);
  writer.Write(record.delta);
  writer.Write(record.ratio);
  writer.Write(misc::oxString(record.name));
  writer.WriteUInt64(record.stamp);
}

Record Decode(misc::oxBinInputStream& stream, const Encoding& encoding) {
  misc::oxCompilerBIBasicTypes reader(&stream, encoding.flags);
  Record record{};
  misc::oxString name;
  reader.Read(record.id);
  reader.Read(record.delta);
  reader.Read(record.ratio);
  reader.Read(name);
  record.stamp = reader.ReadUInt64();
  record.name = name.GetWideString();
  return record;
}

bool RoundTrip(const Record& record, const Encoding& encoding) {
  misc::oxMemoryIOStream stream(64);
  Encode(stream, record, encoding);
  const std::uint64_t size = stream.GetSize();
  stream.SetPosition(0);
  const Record back = Decode(stream, encoding);
  misc::oxString name(back.name);
  std::printf("%-8s %2llu bytes: id=%u delta=%d ratio=%.6f name=\"%s\" stamp=%llu\n", encoding.name,
              static_cast<unsigned long long>(size), back.id, back.delta, back.ratio,
              name.GetNarrowString().c_str(), static_cast<unsigned long long>(back.stamp));
  // The compact encoding keeps a double as a float, read back rounded to six
  // decimal places, so the ratio is chosen to survive that exactly.
  return back.id == record.id && back.delta == record.delta && back.ratio == record.ratio &&
         back.name == record.name && back.stamp == record.stamp;
}

// A record whose last value is cut short: the reader raises the catalogue's
// error 2018, and the caller reports it as the cause of its own failure.
bool ShortRecordFails(const Record& record, const Encoding& encoding) {
  misc::oxMemoryIOStream full(64);
  Encode(full, record, encoding);
  // The same bytes less the last 3, in a stream of their own.
  misc::oxMemoryIOStream stream(64);
  std::uint64_t count = full.GetSize() - 3;
  stream.Write(full.GetBuffer(), count);
  stream.SetPosition(0);
  try {
    try {
      Decode(stream, encoding);
    } catch (const misc::oxException& cause) {
      std::printf("reader: code %d: %s\n", cause.GetErrorCode(),
                  misc::oxString::ToNarrow(cause.GetErrorMessage().GetWideString()).c_str());
      misc::oxException(0, L"Cannot load the record", &cause).Throw();
    }
  } catch (const misc::oxException& failure) {
    misc::oxString report = failure.GetErrorReport();
    std::printf("caller's report:\n%s\n", report.GetNarrowString().c_str());
    const auto& history = failure.GetErrorHistory();
    return history.size() == 1 && history[0].mCode == 2018;
  }
  return false;
}

}  // namespace

int main() {
  const Record record{42, -7, 0.25, L"Sensor A", 1767225600};
  misc::oxStoredEncoding compactNumbers;  // C++20: {.compactNumbers = true}
  compactNumbers.compactNumbers = true;
  const Encoding plain{"plain", misc::oxStoredEncoding{}};
  const Encoding compact{"compact", compactNumbers};

  bool ok = RoundTrip(record, plain);
  ok = RoundTrip(record, compact) && ok;
  ok = ShortRecordFails(record, plain) && ok;
  std::printf("%s\n", ok ? "all values read back; the short record failed with 2018"
                         : "FAILED: a value did not come back as written");
  return ok ? 0 : 1;
}
