// Fuzz target: write-then-read round trips of the basic-types writer.
//
// The input is a program: its first byte picks the three flags (bits 0, 1
// and 2: compact numbers, 16-bit characters, 64-bit sizes), and every
// following byte picks a kind of value, whose bits come from the bytes after
// it (a string: a length byte, then two bytes per code unit). Each value is
// written; the writer must refuse exactly the values that do not fit their
// stored width, with the right code and without touching the stream. At the
// end a reader with the same flags reads every accepted value back, which
// must give the value written (compact doubles as the reader rounds them) and
// end exactly at the end of the data. Any difference aborts.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "misc/basictypes/oxBasicTypesWriter.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/streams/oxMemoryIOStream.h"
#include "tests/support/compact_rounding.h"

namespace {

enum class Kind : std::uint8_t {
  kU8,
  kI8,
  kChar,
  kU16,
  kI16,
  kWchar,
  kU32,
  kI32,
  kU64,
  kI64,
  kFloat,
  kDouble,
  kSize,
  kUInt64,
  kText,
  kWide,
  kCount
};

struct Flags {
  bool compact;
  bool chars16;
  bool sizes64;
};

// One value as written: its kind, its integer or floating bits, its units.
struct Written {
  Kind kind;
  std::uint64_t bits;
  std::wstring text;
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  bool Take(std::size_t count, std::uint64_t& bits) {
    if (mSize - mUsed < count) return false;
    bits = 0;
    for (std::size_t i = 0; i < count; ++i) bits |= std::uint64_t{mData[mUsed + i]} << (8 * i);
    mUsed += count;
    return true;
  }

 private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mUsed = 0;
};

[[noreturn]] void Fail() { std::abort(); }

double AsDouble(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

float AsFloat(std::uint64_t bits) {
  const auto narrow = static_cast<std::uint32_t>(bits);
  float f;
  std::memcpy(&f, &narrow, sizeof f);
  return f;
}

bool Same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The code the writer must raise for `w` under `flags`, or 0 when it fits.
std::int32_t ExpectedRefusal(const Written& w, const Flags& f) {
  const std::int32_t range = misc::error::kValueOutOfRange;
  const std::int32_t size = misc::error::kConversion64To32BitFailed;
  const std::uint64_t sizeMax = f.sizes64 ? ~std::uint64_t{0} : f.compact ? 0xFFFF : 0xFFFFFFFF;
  switch (w.kind) {
    case Kind::kU32:
      return f.compact && w.bits > 0xFFFF ? range : 0;
    case Kind::kI32: {
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.bits));
      return f.compact && (v < -32768 || v > 32767) ? range : 0;
    }
    case Kind::kDouble: {
      // Round to nearest takes a double to the float infinity from the
      // largest float plus half its last place on, 2^128 - 2^103.
      const double d = AsDouble(w.bits);
      return f.compact && std::isfinite(d) && std::fabs(d) >= 0x1.ffffffp127 ? range : 0;
    }
    case Kind::kSize:
      return w.bits > sizeMax ? size : 0;
    case Kind::kText:
    case Kind::kWide: {
      if (w.text.size() > sizeMax) return size;
      const std::uint32_t unitMax = w.kind == Kind::kText && !f.chars16 ? 0xFF : 0xFFFF;
      for (wchar_t unit : w.text) {
        if (static_cast<std::uint32_t>(unit) > unitMax) return range;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void WriteOne(misc::oxBasicTypesWriter& writer, const Written& w) {
  switch (w.kind) {
    case Kind::kU8:
      writer.Write(static_cast<std::uint8_t>(w.bits));
      break;
    case Kind::kI8:
      writer.Write(static_cast<std::int8_t>(static_cast<std::uint8_t>(w.bits)));
      break;
    case Kind::kChar:
      writer.Write(static_cast<char>(static_cast<std::uint8_t>(w.bits)));
      break;
    case Kind::kU16:
      writer.Write(static_cast<std::uint16_t>(w.bits));
      break;
    case Kind::kI16:
      writer.Write(static_cast<std::int16_t>(static_cast<std::uint16_t>(w.bits)));
      break;
    case Kind::kWchar:
      writer.Write(static_cast<wchar_t>(static_cast<std::uint16_t>(w.bits)));
      break;
    case Kind::kU32:
      writer.Write(static_cast<std::uint32_t>(w.bits));
      break;
    case Kind::kI32:
      writer.Write(static_cast<std::int32_t>(static_cast<std::uint32_t>(w.bits)));
      break;
    case Kind::kU64:
      writer.Write(w.bits);
      break;
    case Kind::kI64:
      writer.Write(static_cast<std::int64_t>(w.bits));
      break;
    case Kind::kFloat:
      writer.Write(AsFloat(w.bits));
      break;
    case Kind::kDouble:
      writer.Write(AsDouble(w.bits));
      break;
    case Kind::kSize:
      writer.WriteSize(w.bits);
      break;
    case Kind::kUInt64:
      writer.WriteUInt64(w.bits);
      break;
    case Kind::kText:
      writer.Write(misc::oxString(w.text));
      break;
    case Kind::kWide:
      writer.Write(w.text);
      break;
    case Kind::kCount:
      break;
  }
}

template <typename T>
T ReadAs(misc::oxCompilerBIBasicTypes& reader) {
  T value{};
  reader.Read(value);
  return value;
}

void CheckOne(misc::oxCompilerBIBasicTypes& reader, const Written& w, const Flags& f) {
  bool same = true;
  switch (w.kind) {
    case Kind::kU8:
      same = ReadAs<std::uint8_t>(reader) == static_cast<std::uint8_t>(w.bits);
      break;
    case Kind::kI8:
      same = ReadAs<std::int8_t>(reader) ==
             static_cast<std::int8_t>(static_cast<std::uint8_t>(w.bits));
      break;
    case Kind::kChar:
      same = ReadAs<char>(reader) == static_cast<char>(static_cast<std::uint8_t>(w.bits));
      break;
    case Kind::kU16:
      same = ReadAs<std::uint16_t>(reader) == static_cast<std::uint16_t>(w.bits);
      break;
    case Kind::kI16:
      same = ReadAs<std::int16_t>(reader) ==
             static_cast<std::int16_t>(static_cast<std::uint16_t>(w.bits));
      break;
    case Kind::kWchar:
      same = ReadAs<wchar_t>(reader) == static_cast<wchar_t>(static_cast<std::uint16_t>(w.bits));
      break;
    case Kind::kU32:
      same = ReadAs<std::uint32_t>(reader) == static_cast<std::uint32_t>(w.bits);
      break;
    case Kind::kI32:
      same = ReadAs<std::int32_t>(reader) ==
             static_cast<std::int32_t>(static_cast<std::uint32_t>(w.bits));
      break;
    case Kind::kU64:
      same = ReadAs<std::uint64_t>(reader) == w.bits;
      break;
    case Kind::kI64:
      same = ReadAs<std::int64_t>(reader) == static_cast<std::int64_t>(w.bits);
      break;
    case Kind::kFloat:
      same = Same(static_cast<double>(ReadAs<float>(reader)), static_cast<double>(AsFloat(w.bits)));
      break;
    case Kind::kDouble: {
      const double d = AsDouble(w.bits);
      same = Same(ReadAs<double>(reader),
                  f.compact ? misc::test::ReferenceCompactRounding(static_cast<float>(d)) : d);
      break;
    }
    case Kind::kSize:
      same = reader.ReadSize() == w.bits;
      break;
    case Kind::kUInt64:
      same = reader.ReadUInt64() == w.bits;
      break;
    case Kind::kText:
      same = ReadAs<misc::oxString>(reader).GetWideString() == w.text;
      break;
    case Kind::kWide:
      same = ReadAs<std::wstring>(reader) == w.text;
      break;
    case Kind::kCount:
      break;
  }
  if (!same) Fail();
}

std::size_t WidthOf(Kind kind) {
  switch (kind) {
    case Kind::kU8:
    case Kind::kI8:
    case Kind::kChar:
      return 1;
    case Kind::kU16:
    case Kind::kI16:
    case Kind::kWchar:
      return 2;
    case Kind::kU32:
    case Kind::kI32:
    case Kind::kFloat:
      return 4;
    default:
      return 8;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Flags flags{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
  Input input(data + 1, size - 1);

  misc::oxMemoryIOStream stream(64);
  misc::oxBasicTypesWriter writer(&stream, flags.compact, flags.chars16, flags.sizes64);
  std::vector<Written> accepted;
  std::uint64_t tag = 0;
  while (input.Take(1, tag)) {
    Written w{static_cast<Kind>(tag % static_cast<std::uint64_t>(Kind::kCount)), 0, {}};
    if (w.kind == Kind::kText || w.kind == Kind::kWide) {
      std::uint64_t length = 0;
      if (!input.Take(1, length)) break;
      std::uint64_t unit = 0;
      while (w.text.size() < length && input.Take(2, unit))
        w.text.push_back(static_cast<wchar_t>(unit));
    } else if (!input.Take(WidthOf(w.kind), w.bits)) {
      break;
    }

    const std::int32_t refusal = ExpectedRefusal(w, flags);
    const std::uint64_t sizeBefore = stream.GetSize();
    try {
      WriteOne(writer, w);
    } catch (const oxmiscException& e) {
      if (refusal == 0 || e.GetErrorCode() != refusal) Fail();
      if (stream.GetSize() != sizeBefore || stream.GetPosition() != sizeBefore) Fail();
      continue;
    }
    if (refusal != 0) Fail();
    accepted.push_back(w);
  }

  stream.SetPosition(0);
  misc::oxCompilerBIBasicTypes reader(&stream, flags.compact, flags.chars16, flags.sizes64);
  for (const Written& w : accepted) CheckOne(reader, w, flags);
  if (stream.GetPosition() != stream.GetSize()) Fail();
  return 0;
}
