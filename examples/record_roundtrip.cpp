// The library's typical use from end to end: a record of several kinds of
// value is written into a memory stream, read back with the basic-types
// reader in two stored encodings, and a record cut short ends in the
// catalogue's error, which the caller wraps in its own exception.
//
// Prints what it reads and the error report; exits with 0 when every value
// came back as written and the short record failed as it should.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "misc/misc.h"

namespace {

// The stored encoding a record is written in, as the reader's flags name it.
struct Encoding {
  const char* name;
  bool compactNumbers;
  bool chars16;
  bool sizes64;
};

// Appends little-endian stored values to a byte buffer (the example's own
// small writer, so that it needs nothing beyond the library).
class RecordBytes {
 public:
  explicit RecordBytes(const Encoding& encoding) : mEncoding(encoding) {}

  void Unsigned(std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) mBytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void Int32(std::int32_t value) {
    Unsigned(static_cast<std::uint32_t>(value), mEncoding.compactNumbers ? 2 : 4);
  }
  void UInt32(std::uint32_t value) { Unsigned(value, mEncoding.compactNumbers ? 2 : 4); }
  void Double(double value) {
    if (mEncoding.compactNumbers) {
      const auto single = static_cast<float>(value);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &single, sizeof bits);
      Unsigned(bits, 4);
    } else {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      Unsigned(bits, 8);
    }
  }
  void Size(std::uint64_t size) {
    Unsigned(size, mEncoding.sizes64 ? 8 : mEncoding.compactNumbers ? 2 : 4);
  }
  void Text(const std::wstring& text) {
    Size(text.size());
    for (wchar_t unit : text) Unsigned(static_cast<std::uint64_t>(unit), mEncoding.chars16 ? 2 : 1);
  }

  const std::vector<std::uint8_t>& Bytes() const { return mBytes; }

 private:
  Encoding mEncoding;
  std::vector<std::uint8_t> mBytes;
};

struct Record {
  std::uint32_t id;
  std::int32_t delta;
  double ratio;
  std::wstring name;
  std::uint64_t stamp;
};

std::vector<std::uint8_t> Encode(const Record& record, const Encoding& encoding) {
  RecordBytes out(encoding);
  out.UInt32(record.id);
  out.Int32(record.delta);
  out.Double(record.ratio);
  out.Text(record.name);
  out.Unsigned(record.stamp, 8);
  return out.Bytes();
}

// Writes the bytes into a new memory stream and sets its position back to 0.
void Fill(misc::oxMemoryIOStream& stream, const std::vector<std::uint8_t>& bytes) {
  std::uint64_t count = bytes.size();
  stream.Write(bytes.data(), count);
  stream.SetPosition(0);
}

Record Decode(misc::oxBinInputStream& stream, const Encoding& encoding) {
  misc::oxCompilerBIBasicTypes reader(&stream, encoding.compactNumbers, encoding.chars16,
                                      encoding.sizes64);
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
  const std::vector<std::uint8_t> bytes = Encode(record, encoding);
  misc::oxMemoryIOStream stream(64);
  Fill(stream, bytes);
  const Record back = Decode(stream, encoding);
  misc::oxString name(back.name);
  std::printf("%-8s %2zu bytes: id=%u delta=%d ratio=%.6f name=\"%s\" stamp=%llu\n", encoding.name,
              bytes.size(), back.id, back.delta, back.ratio, name.GetNarrowString().c_str(),
              static_cast<unsigned long long>(back.stamp));
  // The compact encoding keeps a double as a float, read back rounded to six
  // decimal places, so the ratio is chosen to survive that exactly.
  return back.id == record.id && back.delta == record.delta && back.ratio == record.ratio &&
         back.name == record.name && back.stamp == record.stamp;
}

// A record whose last value is cut short: the reader raises the catalogue's
// error 2018, and the caller reports it as the cause of its own failure.
bool ShortRecordFails(const Record& record, const Encoding& encoding) {
  std::vector<std::uint8_t> bytes = Encode(record, encoding);
  bytes.resize(bytes.size() - 3);
  misc::oxMemoryIOStream stream(64);
  Fill(stream, bytes);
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
  const Encoding plain{"plain", false, false, false};
  const Encoding compact{"compact", true, true, true};

  bool ok = RoundTrip(record, plain);
  ok = RoundTrip(record, compact) && ok;
  ok = ShortRecordFails(record, plain) && ok;
  std::printf("%s\n", ok ? "all values read back; the short record failed with 2018"
                         : "FAILED: a value did not come back as written");
  return ok ? 0 : 1;
}
