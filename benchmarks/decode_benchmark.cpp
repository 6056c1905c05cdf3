// Decoding a stream of records with the basic-types reader over a memory
// stream, against cereal's PortableBinaryInputArchive, QDataStream over a
// QBuffer, a decoder built on std::istringstream::read and a raw
// little-endian loop over the bytes (the limit).
//
// A record is ten unsigned 32-bit integers, a signed 16-bit integer, a double
// and a string of 1 to 16 characters: thirteen values. Every figure is per
// record stream; items_per_second counts values. The reader, the
// istringstream decoder and the raw loop decode the library's stored forms in
// each of the eight encodings that the reader's three flags name; cereal and
// QDataStream decode the same records in their own formats (little-endian,
// doubles in 8 bytes). Every run checks the sum of what it decoded.

#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QString>
#include <cereal/archives/portable_binary.hpp>
#include <cereal/types/string.hpp>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/decode_opaque.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "misc/strings/oxString.h"

namespace {

constexpr int kRecords = 2048;
constexpr int kIntegers = 10;
constexpr int kValuesPerRecord = kIntegers + 3;

struct Record {
  std::uint32_t integers[kIntegers];
  std::int16_t small;
  double real;
  std::string text;
};

using Encoding = misc::oxStoredEncoding;
using misc::internal::StoredKind;

// The bytes of one value of `kind` under `e`.
int Width(StoredKind kind, const Encoding& e) {
  return static_cast<int>(misc::internal::StoredWidth(kind, e));
}

// What every decoder adds up from a record, so that each run can be checked.
std::uint64_t Digest(const std::uint32_t (&integers)[kIntegers], std::int16_t small, double real,
                     std::uint64_t textSize, std::uint64_t lastChar) {
  std::uint64_t sum = 0;
  for (const std::uint32_t v : integers) sum += v;
  return sum + static_cast<std::uint64_t>(small) +
         static_cast<std::uint64_t>(static_cast<std::int64_t>(real * 4)) + textSize * 1000 +
         lastChar;
}

// The records, made once from a fixed seed. Integers fit 16 bits and doubles
// are multiples of 1/4 that a float holds, so that the compact encodings
// store the same values.
const std::vector<Record>& Records() {
  static const std::vector<Record> records = [] {
    std::vector<Record> made(kRecords);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return seed >> 8;
    };
    for (Record& r : made) {
      for (std::uint32_t& v : r.integers) v = next() % 65536;
      r.small = static_cast<std::int16_t>(static_cast<int>(next() % 65536) - 32768);
      r.real = static_cast<double>(static_cast<int>(next() % 400000) - 200000) / 4;
      const std::size_t length = 1 + next() % 16;
      for (std::size_t i = 0; i < length; ++i) r.text += static_cast<char>('a' + next() % 26);
    }
    return made;
  }();
  return records;
}

std::uint64_t ExpectedDigest() {
  std::uint64_t sum = 0;
  for (const Record& r : Records()) {
    sum += Digest(r.integers, r.small, r.real, r.text.size(),
                  static_cast<std::uint8_t>(r.text.back()));
  }
  return sum;
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The records in the library's stored forms.
std::vector<std::uint8_t> Encode(const Encoding& e) {
  std::vector<std::uint8_t> out;
  for (const Record& r : Records()) {
    for (const std::uint32_t v : r.integers) Put(out, v, Width(StoredKind::kU32, e));
    Put(out, static_cast<std::uint16_t>(r.small), Width(StoredKind::kI16, e));
    if (e.compactNumbers) {
      const float f = static_cast<float>(r.real);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &f, 4);
      Put(out, bits, 4);
    } else {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &r.real, 8);
      Put(out, bits, 8);
    }
    Put(out, r.text.size(), Width(StoredKind::kSize, e));
    for (const char c : r.text) Put(out, static_cast<std::uint8_t>(c), Width(StoredKind::kStr, e));
  }
  return out;
}

void Finish(benchmark::State& state, std::uint64_t digest) {
  if (digest != ExpectedDigest()) state.SkipWithError("decoded values differ from the records");
  state.SetItemsProcessed(state.iterations() * kRecords * kValuesPerRecord);
}

void DecodeReader(benchmark::State& state, Encoding e) {
  std::vector<std::uint8_t> bytes = Encode(e);
  misc::oxMemoryIOStream stream;
  stream.Attach(bytes.data(), bytes.size());
  std::uint64_t digest = 0;
  std::uint32_t integers[kIntegers];
  std::int16_t small = 0;
  double real = 0;
  misc::oxString text;
  for (auto _ : state) {
    stream.SetPosition(0);
    misc::oxCompilerBIBasicTypes reader(&stream, e);
    digest = 0;
    for (int r = 0; r < kRecords; ++r) {
      for (std::uint32_t& v : integers) reader.Read(v);
      reader.Read(small);
      reader.Read(real);
      reader.Read(text);
      const std::wstring& wide = text.GetWideString();
      digest += Digest(integers, small, real, wide.size(), static_cast<std::uint64_t>(wide.back()));
    }
    benchmark::DoNotOptimize(digest);
  }
  Finish(state, digest);
}

// The same records read by a loop in another file that sees the stream only
// as an oxBinInputStream (decode_opaque.cpp). The memory stream's Read is
// still inlined there, behind the compiler's speculative check, because the
// reader's header includes the memory stream's; without that include this
// row is 1.5-3x slower than DecodeReader.
void DecodeReaderOpaque(benchmark::State& state, Encoding e) {
  std::vector<std::uint8_t> bytes = Encode(e);
  misc::oxMemoryIOStream stream;
  stream.Attach(bytes.data(), bytes.size());
  const Encoding encoding = e;
  std::uint64_t digest = 0;
  for (auto _ : state) {
    stream.SetPosition(0);
    digest = misc::bench::DecodeThroughInterface(stream, encoding, kRecords, kIntegers);
    benchmark::DoNotOptimize(digest);
  }
  Finish(state, digest);
}

BENCHMARK_CAPTURE(DecodeReaderOpaque, plain, Encoding{false, false, false});
BENCHMARK_CAPTURE(DecodeReaderOpaque, all, Encoding{true, true, true});

// The decoder a user would write over std::istringstream: one read() per
// stored value, and one for a string's characters.
class IstreamDecoder {
 public:
  IstreamDecoder(std::istream& in, const Encoding& e) : mIn(in), mEncoding(e) {}

  std::uint64_t Unsigned(int bytes) {
    std::uint8_t b[8];
    Bytes(b, bytes);
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{b[i]} << (8 * i);
    return value;
  }
  std::uint32_t U32() {
    return static_cast<std::uint32_t>(Unsigned(Width(StoredKind::kU32, mEncoding)));
  }
  std::int16_t I16() { return static_cast<std::int16_t>(Unsigned(2)); }
  double Double() {
    if (mEncoding.compactNumbers) {
      const auto bits = static_cast<std::uint32_t>(Unsigned(4));
      float f = 0;
      std::memcpy(&f, &bits, 4);
      return static_cast<double>(f);
    }
    const std::uint64_t bits = Unsigned(8);
    double d = 0;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  void Text(std::wstring& text) {
    const std::uint64_t size = Unsigned(Width(StoredKind::kSize, mEncoding));
    const int unit = Width(StoredKind::kStr, mEncoding);
    mScratch.resize(size * static_cast<std::uint64_t>(unit));
    Bytes(mScratch.data(), static_cast<int>(mScratch.size()));
    text.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
      text[i] = unit == 2 ? static_cast<wchar_t>(mScratch[2 * i] | (mScratch[2 * i + 1] << 8))
                          : static_cast<wchar_t>(mScratch[i]);
    }
  }
  bool Ok() const { return mOk; }

 private:
  void Bytes(std::uint8_t* b, int n) {
    mIn.read(reinterpret_cast<char*>(b), n);
    mOk = mOk && mIn.gcount() == n;
  }

  std::istream& mIn;
  Encoding mEncoding;
  std::vector<std::uint8_t> mScratch;
  bool mOk = true;
};

void DecodeIstringstream(benchmark::State& state, Encoding e) {
  const std::vector<std::uint8_t> bytes = Encode(e);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  IstreamDecoder decoder(in, e);
  std::uint64_t digest = 0;
  std::uint32_t integers[kIntegers];
  std::wstring text;
  for (auto _ : state) {
    in.clear();
    in.seekg(0);
    digest = 0;
    for (int r = 0; r < kRecords; ++r) {
      for (std::uint32_t& v : integers) v = decoder.U32();
      const std::int16_t small = decoder.I16();
      const double real = decoder.Double();
      decoder.Text(text);
      digest += Digest(integers, small, real, text.size(), static_cast<std::uint64_t>(text.back()));
    }
    benchmark::DoNotOptimize(digest);
  }
  if (!decoder.Ok()) state.SkipWithError("the stream ran short");
  Finish(state, digest);
}

// N bytes at p, little-endian (the host's order), and p moved past them.
template <int N>
std::uint64_t LoadLE(const std::uint8_t*& p) {
  std::uint64_t value = 0;
  std::memcpy(&value, p, N);
  p += N;
  return value;
}

void DecodeRaw(benchmark::State& state, Encoding e) {
  const std::vector<std::uint8_t> bytes = Encode(e);
  std::uint64_t digest = 0;
  std::uint32_t integers[kIntegers];
  std::wstring text;
  for (auto _ : state) {
    const std::uint8_t* p = bytes.data();
    digest = 0;
    for (int r = 0; r < kRecords; ++r) {
      for (std::uint32_t& v : integers) {
        v = static_cast<std::uint32_t>(e.compactNumbers ? LoadLE<2>(p) : LoadLE<4>(p));
      }
      const auto small = static_cast<std::int16_t>(LoadLE<2>(p));
      double real = 0;
      if (e.compactNumbers) {
        const auto bits = static_cast<std::uint32_t>(LoadLE<4>(p));
        float f = 0;
        std::memcpy(&f, &bits, 4);
        real = static_cast<double>(f);
      } else {
        const std::uint64_t bits = LoadLE<8>(p);
        std::memcpy(&real, &bits, 8);
      }
      const std::uint64_t size = e.sizes64          ? LoadLE<8>(p)
                                 : e.compactNumbers ? LoadLE<2>(p)
                                                    : LoadLE<4>(p);
      text.resize(size);
      for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<wchar_t>(e.chars16 ? LoadLE<2>(p) : LoadLE<1>(p));
      }
      digest += Digest(integers, small, real, text.size(), static_cast<std::uint64_t>(text.back()));
    }
    benchmark::DoNotOptimize(digest);
  }
  Finish(state, digest);
}

#define MISC_DECODE_ENCODINGS(function)                                      \
  BENCHMARK_CAPTURE(function, plain, Encoding{false, false, false});         \
  BENCHMARK_CAPTURE(function, compact, Encoding{true, false, false});        \
  BENCHMARK_CAPTURE(function, chars16, Encoding{false, true, false});        \
  BENCHMARK_CAPTURE(function, sizes64, Encoding{false, false, true});        \
  BENCHMARK_CAPTURE(function, compact_chars16, Encoding{true, true, false}); \
  BENCHMARK_CAPTURE(function, compact_sizes64, Encoding{true, false, true}); \
  BENCHMARK_CAPTURE(function, chars16_sizes64, Encoding{false, true, true}); \
  BENCHMARK_CAPTURE(function, all, Encoding{true, true, true})

MISC_DECODE_ENCODINGS(DecodeReader);
MISC_DECODE_ENCODINGS(DecodeIstringstream);
MISC_DECODE_ENCODINGS(DecodeRaw);

void DecodeCereal(benchmark::State& state) {
  std::stringstream data;
  {
    cereal::PortableBinaryOutputArchive out(data);
    for (const Record& r : Records()) {
      for (const std::uint32_t v : r.integers) out(v);
      out(r.small, r.real, r.text);
    }
  }
  std::istringstream in(data.str());
  std::uint64_t digest = 0;
  std::uint32_t integers[kIntegers];
  std::string text;
  for (auto _ : state) {
    in.clear();
    in.seekg(0);
    cereal::PortableBinaryInputArchive archive(in);  // Reads the byte-order tag first.
    digest = 0;
    for (int r = 0; r < kRecords; ++r) {
      for (std::uint32_t& v : integers) archive(v);
      std::int16_t small = 0;
      double real = 0;
      archive(small, real, text);
      digest += Digest(integers, small, real, text.size(), static_cast<std::uint8_t>(text.back()));
    }
    benchmark::DoNotOptimize(digest);
  }
  Finish(state, digest);
}

void DecodeQDataStream(benchmark::State& state) {
  QByteArray data;
  {
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setByteOrder(QDataStream::LittleEndian);
    for (const Record& r : Records()) {
      for (const std::uint32_t v : r.integers) out << static_cast<quint32>(v);
      out << static_cast<qint16>(r.small) << r.real << QString::fromLatin1(r.text.c_str());
    }
  }
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QDataStream in(&buffer);
  in.setByteOrder(QDataStream::LittleEndian);
  std::uint64_t digest = 0;
  std::uint32_t integers[kIntegers];
  QString text;
  for (auto _ : state) {
    buffer.seek(0);
    digest = 0;
    for (int r = 0; r < kRecords; ++r) {
      for (std::uint32_t& v : integers) {
        quint32 value = 0;
        in >> value;
        v = value;
      }
      qint16 small = 0;
      double real = 0;
      in >> small >> real >> text;
      digest += Digest(integers, small, real, static_cast<std::uint64_t>(text.size()),
                       text.back().unicode());
    }
    benchmark::DoNotOptimize(digest);
  }
  if (in.status() != QDataStream::Ok) state.SkipWithError("QDataStream ran short");
  Finish(state, digest);
}

BENCHMARK(DecodeCereal);
BENCHMARK(DecodeQDataStream);

}  // namespace
