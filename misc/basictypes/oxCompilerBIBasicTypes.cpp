#include "misc/basictypes/oxCompilerBIBasicTypes.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "misc/exceptions/oxmiscException.h"

namespace misc {
namespace {

// Little-endian decoding by shifts, so the result does not depend on the
// host's byte order. Compilers turn each into a single load on x86-64.
std::uint16_t LoadU16(const std::uint8_t* b) {
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t LoadU32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint64_t LoadU64(const std::uint8_t* b) {
  return static_cast<std::uint64_t>(LoadU32(b)) |
         (static_cast<std::uint64_t>(LoadU32(b + 4)) << 32);
}

// Two's complement reinterpretation, well defined for every bit pattern.
template <typename Signed, typename Unsigned>
Signed AsSigned(Unsigned bits) {
  Signed value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

template <typename Float, typename Bits>
Float AsFloat(Bits bits) {
  static_assert(sizeof(Float) == sizeof(Bits));
  Float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The compact double: a binary32 value rounded to six decimal places, step by
// step in double precision exactly as the stored format defines it. The
// steps differ from a plain round() for some inputs and for negative zero, so
// they are kept literally.
double RoundCompact(float stored) {
  constexpr double kScaleUp = 10000000.0;   // 10^7
  constexpr double kScaleDown = 1000000.0;  // 10^6
  const auto x = static_cast<double>(stored);
  double y = kScaleUp * x;
  if (0.0 > x) {
    y += -5.0;
  } else {
    y += 5.0;  // Zero of either sign, positive and not-a-number.
  }
  y /= 10.0;
  double integral = 0.0;
  std::modf(y, &integral);
  return integral / kScaleDown;
}

[[noreturn]] void ThrowEndOfData() { ThrowMiscError(error::kUnexpectedEndOfBinaryLogStream); }

[[noreturn]] void ThrowTooLong() {
  throw std::length_error("oxCompilerBIBasicTypes: stored string size exceeds max_size()");
}

}  // namespace

template <std::size_t N>
void oxCompilerBIBasicTypes::ReadStored(std::uint8_t (&bytes)[N]) {
  std::uint64_t count = N;
  mStream->Read(bytes, count);
  if (count != N) ThrowEndOfData();
}

template <typename ReadUnit>
void oxCompilerBIBasicTypes::ReadCharacters(std::wstring& text, std::uint64_t size,
                                            ReadUnit readUnit) {
  if (size > text.max_size()) ThrowTooLong();
  const auto count = static_cast<std::size_t>(size);
  const std::size_t presized =
      size <= kPresizeLimit ? count : static_cast<std::size_t>(kPresizeLimit);
  text.resize(presized);
  for (std::size_t i = 0; i < presized; ++i) text[i] = readUnit();
  for (std::size_t i = presized; i < count; ++i) text.push_back(readUnit());
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint64_t& value) {
  std::uint8_t bytes[8];
  ReadStored(bytes);
  value = LoadU64(bytes);
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::wstring& value) {
  const std::uint64_t size = ReadSize();
  ReadCharacters(value, size, [this] {
    std::int16_t unit = 0;
    Read(unit);
    return static_cast<wchar_t>(static_cast<std::uint16_t>(unit));
  });
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(oxString& value) {
  const std::uint64_t size = ReadSize();
  std::wstring& text = value.GetMutableWideString();
  if (m16BitChars) {
    ReadCharacters(text, size, [this] {
      wchar_t unit = 0;
      Read(unit);
      return unit;
    });
  } else {
    ReadCharacters(text, size, [this] {
      std::uint8_t unit = 0;
      Read(unit);
      return static_cast<wchar_t>(unit);
    });
  }
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::ReadUInt64(std::uint64_t& value) {
  std::uint64_t stored = 0;
  Read(stored);
  value = stored;
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::ReadSize(std::uint64_t& value) {
  if (m64BitSizes) {
    std::uint64_t stored = 0;
    Read(stored);
    value = stored;
  } else {
    std::uint32_t stored = 0;
    Read(stored);
    value = stored;
  }
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int64_t& value) {
  std::uint8_t bytes[8];
  ReadStored(bytes);
  value = AsSigned<std::int64_t>(LoadU64(bytes));
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(long double& value) {
  double stored = 0.0;
  oxBinInputStream& stream = Read(stored);
  value = static_cast<long double>(stored);
  return stream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint32_t& value) {
  if (mCompactNumbers) {
    std::uint16_t stored = 0;
    Read(stored);
    value = stored;
    return *mStream;
  }
  std::uint8_t bytes[4];
  ReadStored(bytes);
  value = LoadU32(bytes);
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(wchar_t& value) {
  std::uint8_t bytes[2];
  ReadStored(bytes);
  value = static_cast<wchar_t>(LoadU16(bytes));
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint16_t& value) {
  std::uint8_t bytes[2];
  ReadStored(bytes);
  value = LoadU16(bytes);
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::uint8_t& value) {
  std::uint8_t bytes[1];
  ReadStored(bytes);
  value = bytes[0];
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int32_t& value) {
  if (mCompactNumbers) {
    std::int16_t stored = 0;
    Read(stored);
    value = stored;
    return *mStream;
  }
  std::uint8_t bytes[4];
  ReadStored(bytes);
  value = AsSigned<std::int32_t>(LoadU32(bytes));
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int16_t& value) {
  std::uint8_t bytes[2];
  ReadStored(bytes);
  value = AsSigned<std::int16_t>(LoadU16(bytes));
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(std::int8_t& value) {
  std::uint8_t bytes[1];
  ReadStored(bytes);
  value = AsSigned<std::int8_t>(bytes[0]);
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(char& value) {
  std::uint8_t bytes[1];
  ReadStored(bytes);
  value = AsSigned<char>(bytes[0]);
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(float& value) {
  std::uint8_t bytes[4];
  ReadStored(bytes);
  value = AsFloat<float>(LoadU32(bytes));
  return *mStream;
}

oxBinInputStream& oxCompilerBIBasicTypes::Read(double& value) {
  if (mCompactNumbers) {
    float stored = 0.0F;
    Read(stored);
    value = RoundCompact(stored);
    return *mStream;
  }
  std::uint8_t bytes[8];
  ReadStored(bytes);
  value = AsFloat<double>(LoadU64(bytes));
  return *mStream;
}

std::uint64_t oxCompilerBIBasicTypes::ReadSize() {
  std::uint64_t size = 0;
  ReadSize(size);
  return size;
}

std::uint64_t oxCompilerBIBasicTypes::ReadUInt64() {
  std::uint64_t value = 0;
  ReadUInt64(value);
  return value;
}

}  // namespace misc
