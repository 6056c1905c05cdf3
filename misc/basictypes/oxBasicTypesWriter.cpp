#include "misc/basictypes/oxBasicTypesWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "misc/basictypes/oxStoredEncoding.h"
#include "misc/exceptions/oxmiscException.h"

namespace misc {
namespace {

using internal::kPlainWidth;
using internal::StoredKind;

// A code unit as a number, whatever the signedness and width of wchar_t, so
// that one range check serves every host without comparisons that a compiler
// sees as always true.
std::int64_t UnitValue(wchar_t unit) { return static_cast<std::int64_t>(unit); }

bool FitsUnit(wchar_t unit, std::int64_t max) {
  const std::int64_t value = UnitValue(unit);
  return value >= 0 && value <= max;
}

[[noreturn]] void ThrowOutOfRange() { ThrowMiscError(error::kValueOutOfRange); }

[[noreturn]] void ThrowSizeTooLarge() { ThrowMiscError(error::kConversion64To32BitFailed); }

// The Narrow number nearest to `value` (round to nearest, ties to even).
// THROWS oxmiscException 8006 for a finite value whose nearest Narrow is an
// infinity. Infinities and not-a-number convert as they are.
//
// A finite magnitude above Narrow's largest number `max` is never converted:
// the conversion of a value outside the destination's finite range is
// undefined in C++ and would follow the rounding mode. Round to nearest
// takes such a magnitude to `max` while it lies less than half of max's last
// place above it; from half a place on it goes to infinity, the tie included,
// since max's last significand bit is odd. `magnitude - max` is exact below
// 2 * max (the two are within a factor of 2), and above that it is larger
// than half a place anyway.
template <typename Narrow, typename Wide>
Narrow NearestOrRefuse(Wide value) {
  using Limits = std::numeric_limits<Narrow>;
  constexpr auto kMax = static_cast<Wide>(Limits::max());
  const Wide magnitude = std::fabs(value);
  if (!std::isfinite(value) || magnitude <= kMax) return static_cast<Narrow>(value);
  const Wide halfLastPlace = std::ldexp(Wide{1}, Limits::max_exponent - Limits::digits - 1);
  if (magnitude - kMax >= halfLastPlace) ThrowOutOfRange();
  return std::signbit(value) ? -Limits::max() : Limits::max();
}

}  // namespace

oxBinOutputStream& oxBasicTypesWriter::Put(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t written = count;
  mStream->Write(bytes, written);
  return *mStream;
}

std::size_t oxBasicTypesWriter::EncodeSize(std::uint64_t size, std::uint8_t (&bytes)[8]) const {
  const std::size_t width = internal::StoredWidth(StoredKind::kSize, Encoding());
  if (width < sizeof size && size >> (8 * width) != 0) ThrowSizeTooLarge();
  internal::StoreLittleEndian(size, bytes, width);
  return width;
}

oxBinOutputStream& oxBasicTypesWriter::WriteText(const std::wstring& text, StoredKind kind) {
  const std::size_t unitBytes = internal::StoredWidth(kind, Encoding());
  std::uint8_t sizeBytes[8];
  const std::size_t sizeCount = EncodeSize(text.size(), sizeBytes);
  const std::int64_t max = unitBytes == 1 ? 0xFF : 0xFFFF;
  for (wchar_t unit : text) {
    if (!FitsUnit(unit, max)) ThrowOutOfRange();
  }
  // The whole stored form in one buffer, so that the stream receives it in a
  // single Write and a stream that writes all or nothing leaves no part of it.
  std::vector<std::uint8_t> stored(sizeCount + text.size() * unitBytes);
  std::memcpy(stored.data(), sizeBytes, sizeCount);
  std::uint8_t* out = stored.data() + sizeCount;
  for (wchar_t unit : text) {
    const auto value = static_cast<std::uint16_t>(UnitValue(unit));
    if (unitBytes == 1) {
      *out++ = static_cast<std::uint8_t>(value);
    } else {
      internal::StoreU16(value, out);
      out += 2;
    }
  }
  return Put(stored.data(), stored.size());
}

oxBinOutputStream& oxBasicTypesWriter::Write(std::uint64_t value) {
  std::uint8_t bytes[kPlainWidth<StoredKind::kU64>];
  internal::StoreU64(value, bytes);
  return Put(bytes, sizeof bytes);
}

oxBinOutputStream& oxBasicTypesWriter::Write(std::int64_t value) {
  return Write(internal::BitCast<std::uint64_t>(value));
}

oxBinOutputStream& oxBasicTypesWriter::WriteUInt64(std::uint64_t value) { return Write(value); }

oxBinOutputStream& oxBasicTypesWriter::WriteSize(std::uint64_t size) {
  std::uint8_t bytes[8];
  const std::size_t count = EncodeSize(size, bytes);
  return Put(bytes, count);
}

oxBinOutputStream& oxBasicTypesWriter::Write(std::uint32_t value) {
  if (mCompactNumbers) {
    if (value > 0xFFFF) ThrowOutOfRange();
    return Write(static_cast<std::uint16_t>(value));
  }
  std::uint8_t bytes[kPlainWidth<StoredKind::kU32>];
  internal::StoreU32(value, bytes);
  return Put(bytes, sizeof bytes);
}

oxBinOutputStream& oxBasicTypesWriter::Write(std::int32_t value) {
  if (mCompactNumbers) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
      ThrowOutOfRange();
    }
    return Write(static_cast<std::int16_t>(value));
  }
  return Write(internal::BitCast<std::uint32_t>(value));
}

oxBinOutputStream& oxBasicTypesWriter::Write(std::uint16_t value) {
  std::uint8_t bytes[kPlainWidth<StoredKind::kU16>];
  internal::StoreU16(value, bytes);
  return Put(bytes, sizeof bytes);
}

oxBinOutputStream& oxBasicTypesWriter::Write(std::int16_t value) {
  return Write(internal::BitCast<std::uint16_t>(value));
}

oxBinOutputStream& oxBasicTypesWriter::Write(wchar_t value) {
  if (!FitsUnit(value, 0xFFFF)) ThrowOutOfRange();
  return Write(static_cast<std::uint16_t>(UnitValue(value)));
}

oxBinOutputStream& oxBasicTypesWriter::Write(std::uint8_t value) { return Put(&value, 1); }

oxBinOutputStream& oxBasicTypesWriter::Write(std::int8_t value) {
  return Write(internal::BitCast<std::uint8_t>(value));
}

oxBinOutputStream& oxBasicTypesWriter::Write(char value) {
  return Write(internal::BitCast<std::uint8_t>(value));
}

oxBinOutputStream& oxBasicTypesWriter::Write(float value) {
  std::uint8_t bytes[kPlainWidth<StoredKind::kF32>];
  internal::StoreU32(internal::BitCast<std::uint32_t>(value), bytes);
  return Put(bytes, sizeof bytes);
}

oxBinOutputStream& oxBasicTypesWriter::Write(double value) {
  if (mCompactNumbers) return Write(NearestOrRefuse<float>(value));
  std::uint8_t bytes[kPlainWidth<StoredKind::kF64>];
  internal::StoreU64(internal::BitCast<std::uint64_t>(value), bytes);
  return Put(bytes, sizeof bytes);
}

oxBinOutputStream& oxBasicTypesWriter::Write(long double value) {
  return Write(NearestOrRefuse<double>(value));
}

oxBinOutputStream& oxBasicTypesWriter::Write(const oxString& value) {
  return WriteText(value.GetWideString(), StoredKind::kStr);
}

oxBinOutputStream& oxBasicTypesWriter::Write(const std::wstring& value) {
  return WriteText(value, StoredKind::kWstr);
}

}  // namespace misc
