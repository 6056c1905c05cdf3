// Fuzz target: write-then-read round trips of the basic-types writer.
//
// The input is a program: its first byte picks the three flags (as
// misc::internal::StoredEncodingFromBits reads them), and every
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

using misc::internal::StoredKind;
using misc::internal::StoredWidth;

// What a program byte picks: a stored form, or WriteUInt64 (the u64 form
// through its own operation). The order is the one the committed seeds were
// made for: the forms up to size, WriteUInt64, then the two strings.
constexpr std::uint64_t kOperations = misc::internal::kStoredKindCount + 1;
static_assert(kOperations == 16,
              "a new form changes what every committed seed writes: remake them");

// One value as written: its kind, its integer or floating bits, its units.
struct Written {
  StoredKind kind;
  bool viaWriteUInt64;  // The u64 form through WriteUInt64 and ReadUInt64.
  std::uint64_t bits;
  std::wstring text;
};

Written Pick(std::uint64_t tag) {
  const std::uint64_t index = tag % kOperations;
  const auto size = static_cast<std::uint64_t>(StoredKind::kSize);
  if (index <= size) return {static_cast<StoredKind>(index), false, 0, {}};
  if (index == size + 1) return {StoredKind::kU64, true, 0, {}};
  return {static_cast<StoredKind>(index - 1), false, 0, {}};
}

// The largest unsigned number of `width` bytes.
std::uint64_t MaxOfWidth(std::size_t width) {
  return width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
}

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
std::int32_t ExpectedRefusal(const Written& w, const misc::oxStoredEncoding& f) {
  const std::int32_t range = misc::error::kValueOutOfRange;
  const std::int32_t size = misc::error::kConversion64To32BitFailed;
  const std::uint64_t sizeMax = MaxOfWidth(StoredWidth(StoredKind::kSize, f));
  const std::size_t width = StoredWidth(w.kind, f);
  switch (w.kind) {
    case StoredKind::kU32:
      return w.bits > MaxOfWidth(width) ? range : 0;
    case StoredKind::kI32: {
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.bits));
      const auto half = static_cast<std::int64_t>(MaxOfWidth(width) / 2);
      return v < -half - 1 || v > half ? range : 0;
    }
    case StoredKind::kF64: {
      // Round to nearest takes a double to the float infinity from the
      // largest float plus half its last place on, 2^128 - 2^103.
      const double d = AsDouble(w.bits);
      return f.compactNumbers && std::isfinite(d) && std::fabs(d) >= 0x1.ffffffp127 ? range : 0;
    }
    case StoredKind::kSize:
      return w.bits > sizeMax ? size : 0;
    case StoredKind::kStr:
    case StoredKind::kWstr: {
      if (w.text.size() > sizeMax) return size;
      const std::uint64_t unitMax = MaxOfWidth(width);
      for (wchar_t unit : w.text) {
        if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(unit)) > unitMax) return range;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void WriteOne(misc::oxBasicTypesWriter& writer, const Written& w) {
  switch (w.kind) {
    case StoredKind::kU8:
      writer.Write(static_cast<std::uint8_t>(w.bits));
      break;
    case StoredKind::kI8:
      writer.Write(static_cast<std::int8_t>(static_cast<std::uint8_t>(w.bits)));
      break;
    case StoredKind::kChar:
      writer.Write(static_cast<char>(static_cast<std::uint8_t>(w.bits)));
      break;
    case StoredKind::kU16:
      writer.Write(static_cast<std::uint16_t>(w.bits));
      break;
    case StoredKind::kI16:
      writer.Write(static_cast<std::int16_t>(static_cast<std::uint16_t>(w.bits)));
      break;
    case StoredKind::kWchar:
      writer.Write(static_cast<wchar_t>(static_cast<std::uint16_t>(w.bits)));
      break;
    case StoredKind::kU32:
      writer.Write(static_cast<std::uint32_t>(w.bits));
      break;
    case StoredKind::kI32:
      writer.Write(static_cast<std::int32_t>(static_cast<std::uint32_t>(w.bits)));
      break;
    case StoredKind::kU64:
      if (w.viaWriteUInt64) {
        writer.WriteUInt64(w.bits);
      } else {
        writer.Write(w.bits);
      }
      break;
    case StoredKind::kI64:
      writer.Write(static_cast<std::int64_t>(w.bits));
      break;
    case StoredKind::kF32:
      writer.Write(AsFloat(w.bits));
      break;
    case StoredKind::kF64:
      writer.Write(AsDouble(w.bits));
      break;
    case StoredKind::kSize:
      writer.WriteSize(w.bits);
      break;
    case StoredKind::kStr:
      writer.Write(misc::oxString(w.text));
      break;
    case StoredKind::kWstr:
      writer.Write(w.text);
      break;
  }
}

template <typename T>
T ReadAs(misc::oxCompilerBIBasicTypes& reader) {
  T value{};
  reader.Read(value);
  return value;
}

void CheckOne(misc::oxCompilerBIBasicTypes& reader, const Written& w,
              const misc::oxStoredEncoding& f) {
  bool same = true;
  switch (w.kind) {
    case StoredKind::kU8:
      same = ReadAs<std::uint8_t>(reader) == static_cast<std::uint8_t>(w.bits);
      break;
    case StoredKind::kI8:
      same = ReadAs<std::int8_t>(reader) ==
             static_cast<std::int8_t>(static_cast<std::uint8_t>(w.bits));
      break;
    case StoredKind::kChar:
      same = ReadAs<char>(reader) == static_cast<char>(static_cast<std::uint8_t>(w.bits));
      break;
    case StoredKind::kU16:
      same = ReadAs<std::uint16_t>(reader) == static_cast<std::uint16_t>(w.bits);
      break;
    case StoredKind::kI16:
      same = ReadAs<std::int16_t>(reader) ==
             static_cast<std::int16_t>(static_cast<std::uint16_t>(w.bits));
      break;
    case StoredKind::kWchar:
      same = ReadAs<wchar_t>(reader) == static_cast<wchar_t>(static_cast<std::uint16_t>(w.bits));
      break;
    case StoredKind::kU32:
      same = ReadAs<std::uint32_t>(reader) == static_cast<std::uint32_t>(w.bits);
      break;
    case StoredKind::kI32:
      same = ReadAs<std::int32_t>(reader) ==
             static_cast<std::int32_t>(static_cast<std::uint32_t>(w.bits));
      break;
    case StoredKind::kU64:
      same = (w.viaWriteUInt64 ? reader.ReadUInt64() : ReadAs<std::uint64_t>(reader)) == w.bits;
      break;
    case StoredKind::kI64:
      same = ReadAs<std::int64_t>(reader) == static_cast<std::int64_t>(w.bits);
      break;
    case StoredKind::kF32:
      same = Same(static_cast<double>(ReadAs<float>(reader)), static_cast<double>(AsFloat(w.bits)));
      break;
    case StoredKind::kF64: {
      const double d = AsDouble(w.bits);
      same =
          Same(ReadAs<double>(reader),
               f.compactNumbers ? misc::test::ReferenceCompactRounding(static_cast<float>(d)) : d);
      break;
    }
    case StoredKind::kSize:
      same = reader.ReadSize() == w.bits;
      break;
    case StoredKind::kStr:
      same = ReadAs<misc::oxString>(reader).GetWideString() == w.text;
      break;
    case StoredKind::kWstr:
      same = ReadAs<std::wstring>(reader) == w.text;
      break;
  }
  if (!same) Fail();
}

// The bytes of the program that hold a value of `kind`: the width of its C++
// value, which is that of its form with 64-bit sizes and nothing compact.
std::size_t WidthOf(StoredKind kind) {
  return StoredWidth(kind, misc::internal::StoredEncodingFromBits(4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const misc::oxStoredEncoding flags = misc::internal::StoredEncodingFromBits(data[0]);
  Input input(data + 1, size - 1);

  misc::oxMemoryIOStream stream(64);
  misc::oxBasicTypesWriter writer(&stream, flags);
  std::vector<Written> accepted;
  std::uint64_t tag = 0;
  while (input.Take(1, tag)) {
    Written w = Pick(tag);
    if (w.kind == StoredKind::kStr || w.kind == StoredKind::kWstr) {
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
  misc::oxCompilerBIBasicTypes reader(&stream, flags);
  for (const Written& w : accepted) CheckOne(reader, w, flags);
  if (stream.GetPosition() != stream.GetSize()) Fail();
  return 0;
}
