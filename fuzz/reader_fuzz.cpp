// Fuzzing of misc::oxCompilerBIBasicTypes over a memory stream.
//
// Input layout: one byte of flags (as misc::internal::StoredEncodingFromBits
// reads them), one byte giving the number of reads n (modulo 65), n bytes each
// choosing a slot (modulo kChoices: the reader's kSlotCount slots and the
// template for the other 64-bit spelling), then the stored data, attached to
// a memory stream of exactly its size. The reads run in order, whatever the
// data holds. The committed seeds were made for 19 slots; a static_assert
// below keeps them meaning what they did.
//
// For every read the harness checks, against a plain little-endian decoding
// of the same bytes kept beside the stream:
//   - success: the read took exactly the bytes of its stored form, and fixed
//     and integer values (and the characters of strings) decode as stored;
//   - failure: only oxmiscException 2018 (the data ran out; the stream is then
//     at its end and a non-string destination is unchanged) or
//     std::length_error (a string size beyond max_size()) comes out;
//   - memory: a string holds storage for at most the characters read plus the
//     reader's fixed presize, whatever size the data claims.
// The sanitizers add: no out-of-bounds read (the attached block has no slack),
// no leak, no undefined behaviour; the fuzz leg's -malloc_limit_mb catches a
// single allocation sized from a hostile count.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "misc/basictypes/oxCompilerBIBasicTypes.h"
#include "misc/exceptions/oxmiscException.h"
#include "misc/streams/oxMemoryIOStream.h"

namespace misc::fuzz {
namespace {

using Reader = oxCompilerBIBasicTypes;
using internal::StoredKind;
using internal::StoredWidth;

// What a slot byte chooses among: every slot, then the template.
constexpr int kChoices = static_cast<int>(Reader::kSlotCount) + 1;
static_assert(kChoices == 20, "a new slot changes what every committed seed reads: remake them");

// The stored data as the harness sees it: the same bytes, its own cursor.
class Expected {
 public:
  Expected(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

  std::uint64_t Position() const { return mPosition; }
  std::uint64_t Left() const { return mSize - mPosition; }

  // The next `width` bytes as an unsigned little-endian number; false when
  // fewer are left.
  bool Next(std::size_t width, std::uint64_t& value) {
    if (Left() < width) return false;
    value = internal::LoadLittleEndian(mData + mPosition, width);
    mPosition += width;
    return true;
  }

  void ToEnd() { mPosition = mSize; }

 private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::uint64_t mPosition = 0;
};

template <typename T>
bool AllBytesAre(const T& value, std::uint8_t byte) {
  std::uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (const std::uint8_t b : bytes) {
    if (b != byte) return false;
  }
  return true;
}

// Bit patterns, not values: a NaN must come back as the very NaN stored.
template <typename T>
bool SameBits(const T& a, const T& b) {
  std::uint8_t x[sizeof(T)];
  std::uint8_t y[sizeof(T)];
  std::memcpy(x, &a, sizeof(T));
  std::memcpy(y, &b, sizeof(T));
  return std::equal(x, x + sizeof(T), y);
}

template <typename T>
bool Matches(const T& got, const T& want) {
  return SameBits(got, want);
}

// A long double has padding bytes, so it is compared by value; a NaN stored
// as a double stays a NaN.
bool Matches(const long double& got, const long double& want) {
  return got == want || (std::isnan(got) && std::isnan(want));
}

long double WidenedDouble(std::uint64_t stored) {
  double value = 0;
  std::memcpy(&value, &stored, sizeof value);
  return static_cast<long double>(value);
}

// Runs one fixed-width read of `width` stored bytes. `decode` turns the
// stored bits into the value the read must deliver; null skips the value
// check (the compact double's rounding has its own unit tests).
template <typename T, typename Read>
void FixedRead(oxMemoryIOStream& stream, Expected& expected, std::size_t width, Read&& read,
               T (*decode)(std::uint64_t)) {
  // Every byte of the destination gets a known value, padding included (a
  // long double has some), so "left as it was" is checked byte by byte.
  T value;
  std::memset(&value, 0x5A, sizeof value);
  std::uint64_t stored = 0;
  if (!expected.Next(width, stored)) {
    try {
      read(value);
    } catch (const oxmiscException& e) {
      MISC_FUZZ_CHECK(e.GetErrorCode() == error::kUnexpectedEndOfBinaryLogStream);
      MISC_FUZZ_CHECK(AllBytesAre(value, 0x5A));  // Left as it was.
      expected.ToEnd();
      MISC_FUZZ_CHECK(stream.GetPosition() == expected.Position());
      return;
    }
    Fail("a read past the end of the data returned", __FILE__, __LINE__);
  }
  read(value);
  MISC_FUZZ_CHECK(stream.GetPosition() == expected.Position());
  if (decode != nullptr) MISC_FUZZ_CHECK(Matches(value, decode(stored)));
}

// The T whose bits are the low sizeof(T) bytes of the stored number: cut to
// the unsigned integer of T's width first, then reinterpreted between two
// objects of one size, so the result does not depend on the host's byte
// order.
template <typename T>
T Bits(std::uint64_t stored) {
  using Unsigned = std::conditional_t<
      sizeof(T) == 1, std::uint8_t,
      std::conditional_t<sizeof(T) == 2, std::uint16_t,
                         std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  static_assert(sizeof(Unsigned) == sizeof(T));
  const auto narrow = static_cast<Unsigned>(stored);
  T value;
  std::memcpy(&value, &narrow, sizeof value);
  return value;
}

template <typename T>
T SignExtended16(std::uint64_t stored) {
  return static_cast<T>(static_cast<std::int16_t>(static_cast<std::uint16_t>(stored)));
}

template <typename T>
T Unchanged(std::uint64_t stored) {
  return static_cast<T>(stored);
}

// A string read: a size, then that many characters of `unitWidth` bytes.
template <typename Text, typename Read>
void StringRead(oxMemoryIOStream& stream, Expected& expected, const oxStoredEncoding& f,
                std::size_t unitWidth, Text& text, Read&& read) {
  std::uint64_t size = 0;
  if (!expected.Next(StoredWidth(StoredKind::kSize, f), size)) {
    // A snapshot: `read` changes `text` through the reader.
    const Text before = text;  // NOLINT(performance-unnecessary-copy-initialization)
    try {
      read();
    } catch (const oxmiscException& e) {
      MISC_FUZZ_CHECK(e.GetErrorCode() == error::kUnexpectedEndOfBinaryLogStream);
      MISC_FUZZ_CHECK(text == before);  // The size never arrived: untouched.
      expected.ToEnd();
      MISC_FUZZ_CHECK(stream.GetPosition() == expected.Position());
      return;
    }
    Fail("a string read without its size returned", __FILE__, __LINE__);
  }
  const std::uint64_t available = expected.Left() / unitWidth;
  try {
    read();
  } catch (const std::length_error&) {
    // Only for a size the string cannot hold, and before any character.
    MISC_FUZZ_CHECK(size > text.max_size());
    MISC_FUZZ_CHECK(stream.GetPosition() == expected.Position());
    return;
  } catch (const oxmiscException& e) {
    MISC_FUZZ_CHECK(e.GetErrorCode() == error::kUnexpectedEndOfBinaryLogStream);
    MISC_FUZZ_CHECK(size > available);  // Only when the characters ran out.
    expected.ToEnd();
    MISC_FUZZ_CHECK(stream.GetPosition() == expected.Position());
    // Storage follows the characters read, not the size claimed.
    MISC_FUZZ_CHECK(text.capacity() <= 2 * (available + Reader::kPresizeLimit) + 16);
    return;
  }
  MISC_FUZZ_CHECK(size <= available);
  MISC_FUZZ_CHECK(text.size() == size);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint64_t unit = 0;
    MISC_FUZZ_CHECK(expected.Next(unitWidth, unit));
    MISC_FUZZ_CHECK(static_cast<std::uint64_t>(text[i]) == unit);
  }
  MISC_FUZZ_CHECK(stream.GetPosition() == expected.Position());
}

void ReadSlot(int slot, Reader& reader, oxMemoryIOStream& stream, Expected& expected,
              const oxStoredEncoding& f) {
  // The width of the form that the slot reads; the template reads an i64.
  const std::size_t width = StoredWidth(slot <= static_cast<int>(Reader::kSlotCount)
                                            ? internal::kReaderSlotKinds[slot - 1]
                                            : StoredKind::kI64,
                                        f);
  switch (slot) {
    case 1:
      FixedRead<std::uint64_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Unchanged<std::uint64_t>);
      break;
    case 2: {
      std::wstring text(3, L'k');
      StringRead(stream, expected, f, width, text, [&] { reader.Read(text); });
      break;
    }
    case 3: {
      oxString value(L"kept");
      StringRead(stream, expected, f, width, value.GetMutableWideString(),
                 [&] { reader.Read(value); });
      MISC_FUZZ_CHECK(value.GetNarrowCopy().empty());
      break;
    }
    case 4:
      FixedRead<std::uint64_t>(
          stream, expected, width, [&](auto& v) { reader.ReadUInt64(v); },
          Unchanged<std::uint64_t>);
      break;
    case 5:
      FixedRead<std::uint64_t>(
          stream, expected, width, [&](auto& v) { reader.ReadSize(v); }, Unchanged<std::uint64_t>);
      break;
    case 6:
      FixedRead<std::int64_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Bits<std::int64_t>);
      break;
    case 7:
      FixedRead<long double>(
          stream, expected, width, [&](auto& v) { reader.Read(v); },
          f.compactNumbers ? nullptr : WidenedDouble);
      break;
    case 8:
      FixedRead<std::uint32_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Unchanged<std::uint32_t>);
      break;
    case 9:
      FixedRead<wchar_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Unchanged<wchar_t>);
      break;
    case 10:
      FixedRead<std::uint16_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Unchanged<std::uint16_t>);
      break;
    case 11:
      FixedRead<std::uint8_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Unchanged<std::uint8_t>);
      break;
    case 12:
      FixedRead<std::int32_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); },
          f.compactNumbers ? SignExtended16<std::int32_t> : Bits<std::int32_t>);
      break;
    case 13:
      FixedRead<std::int16_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Bits<std::int16_t>);
      break;
    case 14:
      FixedRead<std::int8_t>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Bits<std::int8_t>);
      break;
    case 15:
      FixedRead<char>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Bits<char>);
      break;
    case 16:
      FixedRead<float>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Bits<float>);
      break;
    case 17:
      FixedRead<double>(
          stream, expected, width, [&](auto& v) { reader.Read(v); },
          f.compactNumbers ? nullptr : Bits<double>);
      break;
    case 18:
      FixedRead<std::uint64_t>(
          stream, expected, width, [&](auto& v) { v = reader.ReadSize(); },
          Unchanged<std::uint64_t>);
      break;
    case 19:
      FixedRead<std::uint64_t>(
          stream, expected, width, [&](auto& v) { v = reader.ReadUInt64(); },
          Unchanged<std::uint64_t>);
      break;
    default:  // The 64-bit spelling that is neither std::int64_t nor std::uint64_t.
      FixedRead<long long>(
          stream, expected, width, [&](auto& v) { reader.Read(v); }, Bits<long long>);
      break;
  }
}

}  // namespace
}  // namespace misc::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace misc::fuzz;
  Input in(data, size);
  const std::uint8_t flagBits = in.Byte();
  const misc::oxStoredEncoding flags = misc::internal::StoredEncodingFromBits(flagBits);
  std::vector<int> slots(in.Byte() % 65);
  for (int& slot : slots) slot = in.Byte() % kChoices + 1;

  // The data is a block of exactly its size, so any read past it is caught.
  std::vector<std::uint8_t> stored(in.Left());
  in.Copy(stored.data(), stored.size());
  std::uint8_t nothing = 0;  // Attach needs memory even for no data.
  misc::oxMemoryIOStream stream;
  stream.Attach(stored.empty() ? &nothing : stored.data(), stored.size());
  Expected expected(stored.data(), stored.size());

  Reader reader(&stream, flags);
  for (const int slot : slots) ReadSlot(slot, reader, stream, expected, flags);
  return 0;
}
